// The process exit code: 0 when every entry was unzipped (or -info shown),
// 1 when the user stopped, 2 for a damaged image or archive, 3 when the
// files could not be written. Every way a run ends, through SfxMain.
#include <gtest/gtest.h>
#include <string.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/report.h"
#include "core/session.h"
#include "platform/native/native_control.h"
#include "platform/native/ui_hooks.h"
#include "startup/startup.h"
#include "support/extract_harness.h"
#include "support/fixture.h"
#include "support/zip_builder.h"
#include "ui/main_dialog.h"
#include "ui/ui.h"

namespace {

using fixture::Bytes;

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

class ExitCodes : public ::testing::Test {
 protected:
  void SetUp() override {
    native::Reset();
    native::ResetUiHooks();
    drive_ = std::make_unique<fixture::TempDrive>('C');
  }
  void TearDown() override {
    fixture::ReleaseTestState();
    drive_.reset();
    native::Reset();
  }

  // Writes the image as C:\dir\SETUP.EXE and runs the main body on `tail`.
  int Run(const fixture::ImageSpec& spec, const std::string& tail) {
    return RunImage(fixture::BuildImage(spec), tail);
  }
  int RunImage(const fixture::Image& image, const std::string& tail) {
    std::filesystem::create_directories(drive_->HostPath("dir"));
    fixture::WriteFile(drive_->HostPath("dir/SETUP.EXE"), image.bytes);
    native::SetModuleFileName("C:\\dir\\SETUP.EXE");
    ResetProcessState();  // as a new process finds it
    sfxConfig = image.config;
    return SfxMain(nullptr, tail.c_str());
  }

  std::unique_ptr<fixture::TempDrive> drive_;
};

fixture::ImageSpec Spec(const std::vector<fixture::RawEntry>& entries) {
  fixture::ImageSpec spec;
  spec.archive = fixture::BuildArchive(entries);
  spec.headerStrings = {"C:\\out", "", "", "", "info"};
  return spec;
}

std::vector<fixture::RawEntry> GoodEntries() {
  return {fixture::DeflatedEntry("a.txt", fixture::MakeData("text", 5000)),
          fixture::StoredEntry("sub/b.bin", fixture::MakeData("random", 3000))};
}

TEST_F(ExitCodes, EveryWayARunEnds) {
  fixture::RawEntry badCrc = fixture::StoredEntry("bad.txt", Text("stored data"));
  badCrc.crcGiven = true;
  badCrc.crc = 0x12345678;
  fixture::RawEntry method = fixture::StoredEntry("odd.bin", Text("x"));
  method.method = 12;

  struct Case {
    const char* what;
    std::vector<fixture::RawEntry> entries;
    std::string tail;
    std::function<void(fixture::ImageSpec&, const fixture::TempDrive&)> setUp;
    int expected;
    const char* lastBox;  // the text of the last box shown; "" for none
  };
  auto none = [](fixture::ImageSpec&, const fixture::TempDrive&) {};
  const Case cases[] = {
      {"-AUTO unzips everything", GoodEntries(), "-AUTO", none, EXIT_COMPLETE, ""},
      {"-info", GoodEntries(), "-info", none, EXIT_COMPLETE, "info"},
      {"Unzip, then Close", GoodEntries(), "",
       [](fixture::ImageSpec&, const fixture::TempDrive&) {
         native::ScriptDialog({native::Click(IDC_UNZIP), native::Click(IDC_CLOSE)});
       },
       EXIT_COMPLETE, "2 file(s) unzipped successfully"},
      {"Close without unzipping", GoodEntries(), "",
       [](fixture::ImageSpec&, const fixture::TempDrive&) {
         native::ScriptDialog({native::Click(IDC_CLOSE)});
       },
       EXIT_STOPPED, ""},
      {"No at the start prompt", GoodEntries(), "-AUTO",
       [](fixture::ImageSpec& spec, const fixture::TempDrive&) {
         spec.headerStrings[2] = "Go on?";
         spec.flags |= SFX_PROMPT_ASKS;
         native::ScriptAnswers({IDNO});
       },
       EXIT_STOPPED, "Go on?"},
      {"Cancel in the overwrite question", GoodEntries(), "-AUTO",
       [](fixture::ImageSpec&, const fixture::TempDrive& drive) {
         fixture::WriteFile(drive.HostPath("out/a.txt"), std::string("old"));
         native::ScriptAnswers({IDCANCEL});
       },
       EXIT_STOPPED, "already exists.  Overwrite file?"},
      {"Yes to the abort question", GoodEntries(), "-AUTO",
       [](fixture::ImageSpec&, const fixture::TempDrive&) {
         native::ClickDuringDrain(1);
         native::ScriptAnswers({IDYES});
       },
       EXIT_STOPPED, "Abort unzip operation?"},
      {"No to the abort question", GoodEntries(), "-AUTO",
       [](fixture::ImageSpec&, const fixture::TempDrive&) {
         native::ClickDuringDrain(1);
         native::ScriptAnswers({IDNO});
       },
       EXIT_COMPLETE, "Abort unzip operation?"},
      // Under -y nobody answers: a click or key on the dialog is dropped.
      {"a click during a -y run", GoodEntries(), "-y",
       [](fixture::ImageSpec&, const fixture::TempDrive&) { native::ClickDuringDrain(1); },
       EXIT_COMPLETE, ""},
      {"a key during a -y run", GoodEntries(), "-y",
       [](fixture::ImageSpec&, const fixture::TempDrive&) { native::KeyDuringDrain(1); },
       EXIT_COMPLETE, ""},
      {"incomplete image", GoodEntries(), "-AUTO",
       [](fixture::ImageSpec& spec, const fixture::TempDrive&) { spec.completeMarker = 0; },
       EXIT_DAMAGED, "incomplete self-extractor"},
      {"CRC error",
       {fixture::StoredEntry("a.txt", Text("fine")), badCrc},
       "-AUTO",
       none,
       EXIT_DAMAGED,
       "CRC"},
      {"unsupported method", {method}, "-AUTO", none, EXIT_DAMAGED, "method"},
      {"unsafe name",
       {fixture::StoredEntry("../up.txt", Text("x"))},
       "-AUTO",
       none,
       EXIT_DAMAGED,
       "up.txt"},
      {"missing drive", GoodEntries(), "-AUTO Q:\\out", none, EXIT_SYSTEM, "Q"},
      {"file that cannot be made", GoodEntries(), "-AUTO",
       [](fixture::ImageSpec&, const fixture::TempDrive& drive) {
         fixture::Run("mkdir -p '" + drive.HostPath("out/a.txt") + "'");
       },
       EXIT_SYSTEM, "Can't create output file: C:\\out\\a.txt"},
      {"folder that cannot be made", GoodEntries(), "-AUTO C:\\blocked\\deeper",
       [](fixture::ImageSpec&, const fixture::TempDrive& drive) {
         fixture::WriteFile(drive.HostPath("blocked"), std::string("a file, not a folder"));
       },
       EXIT_SYSTEM, "Could not create"},
      {"disk full", GoodEntries(), "-AUTO",
       [](fixture::ImageSpec&, const fixture::TempDrive&) {
         native::InjectWriteFault(100, native::WriteFault::Short);
       },
       EXIT_SYSTEM, "Error writing to"},
      {"old Windows", GoodEntries(), "-AUTO",
       [](fixture::ImageSpec&, const fixture::TempDrive&) { native::SetVersion(0x80000003); },
       EXIT_SYSTEM, "requires Windows 95"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    native::Reset();
    native::ResetUiHooks();
    drive_ = std::make_unique<fixture::TempDrive>('C');
    fixture::ImageSpec spec = Spec(c.entries);
    c.setUp(spec, *drive_);
    EXPECT_EQ(Run(spec, c.tail), c.expected);
    const std::vector<native::ShownBox>& boxes = native::Boxes();
    if (c.lastBox[0] == '\0') {
      EXPECT_TRUE(boxes.empty()) << boxes.front().text;
    } else if (boxes.empty()) {
      ADD_FAILURE() << "no box";
    } else {
      EXPECT_NE(boxes.back().text.find(c.lastBox), std::string::npos) << boxes.back().text;
    }
    fixture::ReleaseTestState();
  }
}

// A damaged image ends before any dialog: a changed stub byte, a changed
// entry point. The same header-corrupt box for a text block that could not
// be had is a system failure.
TEST_F(ExitCodes, ImageChecksAndMemory) {
  fixture::Image image = fixture::BuildImage(Spec(GoodEntries()));
  fixture::Image damaged = image;
  damaged.bytes[100] ^= 0xFF;  // a stub byte under the checksum
  EXPECT_EQ(RunImage(damaged, "-AUTO"), EXIT_DAMAGED);
  fixture::ReleaseTestState();

  fixture::Image moved = image;
  moved.config.entryPoint += 0x10;  // the block no longer matches the headers
  EXPECT_EQ(RunImage(moved, "-AUTO"), EXIT_DAMAGED);
  fixture::ReleaseTestState();

  for (int nth = 1; nth <= 3; nth++) {
    SCOPED_TRACE(nth);
    native::FailAllocation(nth);
    EXPECT_EQ(RunImage(image, "-AUTO"), EXIT_SYSTEM);
    native::FailAllocation(0);
    fixture::ReleaseTestState();
  }
}

// Encrypted entries: a wrong password is damage as far as the run can tell.
// None at all comes only from an image that never asks for one (the dialog
// asks before the run when the image says so, and Cancel there starts no
// run): it cannot be unzipped as built.
TEST_F(ExitCodes, Passwords) {
  fixture::TempDir source;
  fixture::WriteFile(source / "secret.txt", fixture::MakeData("text", 2000));
  ASSERT_EQ(fixture::Run("cd '" + source.path() + "' && zip -q -X -P right e.zip secret.txt"), 0);
  Bytes archive = fixture::ReadFile(source / "e.zip");
  const struct {
    const char* password;
    int expected;
  } cases[] = {{"right", EXIT_COMPLETE}, {"wrong", EXIT_DAMAGED}, {nullptr, EXIT_DAMAGED}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.password ? c.password : "(none)");
    fixture::ExtractHarness harness;
    ASSERT_EQ(harness.Prepare(archive), 0);
    if (c.password) harness.SetPassword(c.password);
    harness.Run();
    EXPECT_EQ(gSession.exitCode, c.expected);
    fixture::ReleaseTestState();
  }
}

}  // namespace
