// -y: a run with nobody at the screen. Every question takes its safe answer,
// no box is ever shown, each failure reaches only the exit code and, with
// -log:, one line of the log; -pwfile: gives the password without leaving it
// on the command line or in the log.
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
#include "crypt/crypt.h"
#include "platform/native/native_control.h"
#include "platform/native/ui_hooks.h"
#include "startup/startup.h"
#include "support/fixture.h"
#include "support/zip_builder.h"
#include "ui/main_dialog.h"
#include "ui/ui.h"

namespace {

using fixture::Bytes;

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A missing file reads as "", the same as an empty one, so a caller may ask for a log that the run
// never made. An expected "" therefore can't tell the two apart.
std::string ReadText(const std::string& hostPath) {
  if (!std::filesystem::exists(hostPath)) return "";
  Bytes bytes = fixture::ReadFile(hostPath);
  return std::string(bytes.begin(), bytes.end());
}

// Counts line feeds, so a last line without one is not counted: "a\r\nb" gives 1. A count of 1 for
// a log with a single report thus also demands that the line is ended.
int CountLines(const std::string& text) {
  int lines = 0;
  for (char c : text) lines += c == '\n';
  return lines;
}

class Unattended : public ::testing::Test {
 protected:
  void SetUp() override { Fresh(); }
  // The table tests release the state at the end of each case and this releases it once more, so
  // ReleaseTestState must bear a second call in a row.
  void TearDown() override {
    fixture::ReleaseTestState();
    drive_.reset();
    native::Reset();
  }
  // Called by SetUp and again for each table case, so that files and logs of one case can't
  // satisfy the checks of the next.
  void Fresh() {
    native::Reset();
    native::ResetUiHooks();
    // The assignment constructs the new drive before it destroys the old one, so two objects for
    // C: exist for a moment and the old destructor runs last.
    drive_ = std::make_unique<fixture::TempDrive>('C');
    std::filesystem::create_directories(drive_->HostPath("dir"));
  }

  int Run(const fixture::ImageSpec& spec, const std::string& tail) {
    fixture::Image image = fixture::BuildImage(spec);
    fixture::WriteFile(drive_->HostPath("dir/SETUP.EXE"), image.bytes);
    native::SetModuleFileName("C:\\dir\\SETUP.EXE");
    ResetProcessState();
    sfxConfig = image.config;
    int code = SfxMain(nullptr, tail.c_str());
    return code;
  }

  std::unique_ptr<fixture::TempDrive> drive_;
};

fixture::ImageSpec Spec() {
  fixture::ImageSpec spec;
  spec.archive =
      fixture::BuildArchive({fixture::DeflatedEntry("a.txt", fixture::MakeData("text", 5000)),
                             fixture::StoredEntry("sub/b.bin", Text("second"))});
  spec.headerStrings = {"C:\\out", "", "", "", "info"};
  return spec;
}

// Each case ends without any box; the exit code and the log tell how.
TEST_F(Unattended, EveryQuestionAnsweredNoBoxShown) {
  struct Case {
    const char* what;
    std::string tail;
    std::function<void(fixture::ImageSpec&, const fixture::TempDrive&)> setUp;
    int expected;
    const char* logged;  // in the log's one line; "" for an empty log
  };
  auto none = [](fixture::ImageSpec&, const fixture::TempDrive&) {};
  const Case cases[] = {
      {"-y alone unzips into the default folder", "-y -log:C:\\run.log", none, EXIT_COMPLETE, ""},
      {"existing file overwritten", "-y -log:C:\\run.log -AUTO",
       [](fixture::ImageSpec& spec, const fixture::TempDrive& drive) {
         spec.flags &= ~SFX_OVERWRITE_DEFAULT;
         fixture::WriteFile(drive.HostPath("out/a.txt"), std::string("old"));
       },
       EXIT_COMPLETE, ""},
      {"start prompt accepted", "/Y -AUTO",
       [](fixture::ImageSpec& spec, const fixture::TempDrive&) {
         spec.headerStrings[2] = "Go on?";
         spec.flags |= SFX_PROMPT_ASKS;
       },
       EXIT_COMPLETE, ""},
      {"unsafe name", "-y -log:C:\\run.log -AUTO",
       [](fixture::ImageSpec& spec, const fixture::TempDrive&) {
         spec.archive = fixture::BuildArchive({fixture::StoredEntry("../up.txt", Text("x"))});
       },
       EXIT_DAMAGED, "up.txt"},
      {"missing drive", "-y -log:C:\\run.log -AUTO Q:\\out", none, EXIT_SYSTEM, "Q"},
      {"incomplete image, two-line text on one line", "-y -log:\"C:\\my logs.txt\"",
       [](fixture::ImageSpec& spec, const fixture::TempDrive&) { spec.completeMarker = 0; },
       EXIT_DAMAGED, "incomplete self-extractor; please"},
      {"file that cannot be made", "-log:C:\\run.log -y",
       [](fixture::ImageSpec&, const fixture::TempDrive& drive) {
         fixture::Run("mkdir -p '" + drive.HostPath("out/a.txt") + "'");
       },
       EXIT_SYSTEM, "Can't create output file: C:\\out\\a.txt"},
      {"encrypted image, no password", "-y -log:C:\\run.log -AUTO",
       [](fixture::ImageSpec& spec, const fixture::TempDrive&) { spec.flags |= SFX_ASK_PASSWORD; },
       EXIT_DAMAGED, "No password specified"},
      {"unreadable password file", "-y -pwfile:C:\\none.txt -log:C:\\run.log", none, EXIT_DAMAGED,
       "password file"},
      {"-info answers nothing", "-y -info", none, EXIT_COMPLETE, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    fixture::ImageSpec spec = Spec();
    spec.flags |= SFX_OVERWRITE_DEFAULT;
    c.setUp(spec, *drive_);
    EXPECT_EQ(Run(spec, c.tail), c.expected);
    for (const native::ShownBox& box : native::Boxes()) ADD_FAILURE() << "box: " << box.text;
    EXPECT_EQ(native::AbandonedDialogs(), 0);
    std::string log =
        ReadText(drive_->HostPath("run.log")) + ReadText(drive_->HostPath("my logs.txt"));
    if (c.logged[0] == '\0') {
      EXPECT_EQ(log, "");
    } else {
      EXPECT_EQ(CountLines(log), 1) << log;
      EXPECT_EQ(log.rfind("C:\\dir\\SETUP.EXE: ", 0), 0u) << log;
      EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    }
    if (c.expected == EXIT_COMPLETE && c.tail.find("-info") == std::string::npos) {
      EXPECT_EQ(ReadText(drive_->HostPath("out/sub/b.bin")), "second");
    }
    fixture::ReleaseTestState();
  }
}

// The log is appended to: one line for each failed run.
TEST_F(Unattended, LogGrowsByOneLinePerFailure) {
  fixture::WriteFile(drive_->HostPath("run.log"), std::string("earlier line\r\n"));
  for (int run = 0; run < 2; run++) {
    EXPECT_EQ(Run(Spec(), "-y -log:C:\\run.log -AUTO Q:\\out"), EXIT_SYSTEM);
    fixture::ReleaseTestState();
  }
  std::string log = ReadText(drive_->HostPath("run.log"));
  // One earlier line and one from each of the two runs.
  EXPECT_EQ(CountLines(log), 3) << log;
  EXPECT_EQ(log.rfind("earlier line\r\n", 0), 0u);
}

// The first line of the file is the password, for an image that asks for
// one; the password appears neither in the log nor anywhere in memory the
// run leaves behind, and without -y no password box is shown either.
TEST_F(Unattended, PasswordFile) {
  fixture::TempDir source;
  fixture::WriteFile(source / "secret.txt", fixture::MakeData("text", 2000));
  ASSERT_EQ(fixture::Run("cd '" + source.path() + "' && zip -q -X -P right e.zip secret.txt"), 0);
  const struct {
    const char* file;
    const char* tail;
    int expected;
  } cases[] = {
      {"right\r\nsecond line", "-y -pwfile:C:\\pw.txt -log:C:\\run.log -AUTO", EXIT_COMPLETE},
      {"right", "-pwfile:C:\\pw.txt -AUTO", EXIT_COMPLETE},
      {"wrong\n", "-y -pwfile:C:\\pw.txt -log:C:\\run.log -AUTO", EXIT_DAMAGED},
      {"\r\nright", "-y -pwfile:C:\\pw.txt -log:C:\\run.log -AUTO", EXIT_DAMAGED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail + std::string(" / ") + c.file);
    Fresh();
    fixture::WriteFile(drive_->HostPath("pw.txt"), std::string(c.file));
    fixture::ImageSpec spec = Spec();
    spec.archive = fixture::ReadFile(source / "e.zip");
    spec.flags |= SFX_ASK_PASSWORD;
    EXPECT_EQ(Run(spec, c.tail), c.expected);
    EXPECT_TRUE(native::Boxes().empty()) << native::Boxes().front().text;
    EXPECT_EQ(StoredPassword(), nullptr);
    std::string log = ReadText(drive_->HostPath("run.log"));
    EXPECT_EQ(log.find("right"), std::string::npos) << log;
    EXPECT_EQ(log.find("wrong"), std::string::npos) << log;
    if (c.expected == EXIT_COMPLETE)
      EXPECT_TRUE(std::filesystem::exists(drive_->HostPath("out/secret.txt")));
    else
      EXPECT_EQ(CountLines(log), 1) << log;
    fixture::ReleaseTestState();
  }
}

// Every leading switch is read before any is acted on: a path too long for
// -log: or -pwfile: is the same silent exit 3 wherever -y stands among them,
// and it reaches a log named beside it.
TEST_F(Unattended, SwitchOrderDoesNotMatter) {
  const std::string longPath = "C:\\" + std::string(300, 'p') + ".txt";
  const struct {
    std::string tail;
    bool logged;
  } cases[] = {
      {"-log:" + longPath + " -y -AUTO", false},
      {"-pwfile:" + longPath + " -y -AUTO", false},
      {"-pwfile:\"" + longPath + "\" /y -AUTO", false},
      {"-y -log:" + longPath + " -AUTO", false},
      {"-pwfile:" + longPath + " -log:C:\\run.log -y", true},
      {"-log:C:\\run.log -pwfile:" + longPath + " -y", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail.substr(0, 12) + "... " + c.tail.substr(c.tail.size() - 20));
    Fresh();
    EXPECT_EQ(Run(Spec(), c.tail), EXIT_SYSTEM);
    for (const native::ShownBox& box : native::Boxes()) ADD_FAILURE() << "box: " << box.text;
    EXPECT_EQ(native::AbandonedDialogs(), 0);
    std::string log = ReadText(drive_->HostPath("run.log"));
    if (c.logged)
      EXPECT_EQ(log, "C:\\dir\\SETUP.EXE: A path given on the command line is too long.\r\n");
    else
      EXPECT_EQ(log, "");
    EXPECT_FALSE(std::filesystem::exists(drive_->HostPath("out")));
    fixture::ReleaseTestState();
  }
}

// A device is no password file: its read could wait for ever. Refused by
// name (in any folder, with any extension, and \\.\ paths) before it is
// opened, and by what the opened handle is; here a file of a device's name
// stands for the device, which the emulation has none of, and a link to a
// host device for a handle that is no file on disk.
TEST_F(Unattended, DeviceAsPasswordFileIsTheUnreadableReport) {
  const char* const names[] = {"COM1",
                               "com3",
                               "NUL",
                               "nul.txt",
                               "C:\\dir\\LPT1.txt",
                               "C:aux",
                               "CON ",
                               "COM1:",
                               "\\\\.\\C:\\dir\\pw.txt",
                               "\\\\?\\C:\\dir\\pw.txt",
                               "C:\\dir\\device.txt"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    Fresh();
    for (const char* file : {"COM1", "com3", "NUL", "nul.txt", "LPT1.txt", "aux", "CON", "pw.txt"})
      fixture::WriteFile(drive_->HostPath(std::string("dir/") + file), std::string("right\r\n"));
    std::filesystem::create_symlink("/dev/urandom", drive_->HostPath("dir/device.txt"));
    EXPECT_EQ(Run(Spec(), std::string("-y -log:C:\\run.log -pwfile:\"") + name + "\" -AUTO"),
              EXIT_DAMAGED);
    EXPECT_TRUE(native::Boxes().empty());
    EXPECT_EQ(ReadText(drive_->HostPath("run.log")),
              "C:\\dir\\SETUP.EXE: The password file cannot be read.\r\n");
    EXPECT_FALSE(std::filesystem::exists(drive_->HostPath("out")));
    fixture::ReleaseTestState();
  }
  // A file by a name of its own is read, however the path is written.
  for (const char* name :
       {"C:\\dir\\pw.txt", "\\dir\\pw.txt", "pw.txt", "C:pw.txt", "..\\dir\\pw.txt"}) {
    SCOPED_TRACE(name);
    Fresh();
    fixture::WriteFile(drive_->HostPath("dir/pw.txt"), std::string("right\r\n"));
    EXPECT_EQ(Run(Spec(), std::string("-y -log:C:\\run.log -pwfile:") + name + " -AUTO"),
              EXIT_COMPLETE);
    EXPECT_EQ(ReadText(drive_->HostPath("run.log")), "");
    fixture::ReleaseTestState();
  }
}

// The password file is read after the image's own checks and -info: a
// missing one hides neither the build text nor a damaged image's report.
TEST_F(Unattended, PasswordFileIsReadAfterTheImageChecksAndInfo) {
  struct Case {
    const char* what;
    std::string tail;
    std::function<void(fixture::ImageSpec&)> setUp;
    int expected;
    const char* shown;  // the box, or the log line under -y
  };
  const Case cases[] = {
      {"-info", "-pwfile:C:\\none.txt -info", [](fixture::ImageSpec&) {}, EXIT_COMPLETE,
       "info\n\nUnzips to: C:\\out"},
      {"-info under -y", "-y -log:C:\\run.log -pwfile:C:\\none.txt -info",
       [](fixture::ImageSpec&) {}, EXIT_COMPLETE, ""},
      {"incomplete image", "-y -log:C:\\run.log -pwfile:C:\\none.txt",
       [](fixture::ImageSpec& spec) { spec.completeMarker = 0; }, EXIT_DAMAGED,
       "incomplete self-extractor"},
      {"a sound image: the missing file's report", "-y -log:C:\\run.log -pwfile:C:\\none.txt",
       [](fixture::ImageSpec&) {}, EXIT_DAMAGED, "The password file cannot be read."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    fixture::ImageSpec spec = Spec();
    c.setUp(spec);
    EXPECT_EQ(Run(spec, c.tail), c.expected);
    std::string shown = ReadText(drive_->HostPath("run.log"));
    for (const native::ShownBox& box : native::Boxes()) shown += box.text;
    if (c.shown[0] == '\0')
      EXPECT_EQ(shown, "");
    else
      EXPECT_NE(shown.find(c.shown), std::string::npos) << shown;
    fixture::ReleaseTestState();
  }
}

// A damaged image's own report comes first too.
TEST_F(Unattended, DamageComesBeforeTheMissingPasswordFile) {
  fixture::Image image = fixture::BuildImage(Spec());
  image.bytes[100] ^= 0xFF;  // a stub byte under the checksum
  fixture::WriteFile(drive_->HostPath("dir/SETUP.EXE"), image.bytes);
  native::SetModuleFileName("C:\\dir\\SETUP.EXE");
  ResetProcessState();
  sfxConfig = image.config;
  EXPECT_EQ(SfxMain(nullptr, "-y -log:C:\\run.log -pwfile:C:\\none.txt"), EXIT_DAMAGED);
  EXPECT_NE(ReadText(drive_->HostPath("run.log")).find("header corrupt"), std::string::npos)
      << ReadText(drive_->HostPath("run.log"));
}

}  // namespace
