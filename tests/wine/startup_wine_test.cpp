// The x86-64 stub, built into images by mksfx, run as a Windows program
// under Wine: -info, the image checks, the start prompt and -AUTO.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/exit_code.h"
#include "wine/wine_harness.h"

namespace fs = std::filesystem;

namespace {

using wine::kCaption;
using wine::kDamaged;
using wine::kHeaderCorrupt;

const char kIncomplete[] =
    "This is an incomplete self-extractor;\nplease re-create the file and try again.";

class StubUnderWine : public wine::OnDriveT {
 protected:
  void SetUp() override {
    wine::OnDriveT::SetUp();
    if (IsSkipped()) return;
    // The payload: a text file, a binary one in a folder, an empty file.
    std::string src = drive_->Host("src");
    wine::WriteFile(src + "/readme.txt", std::string("first line\r\nsecond line\r\n"));
    wine::WriteFile(src + "/data/values.bin", wine::Noise(70000, 7));
    wine::WriteFile(src + "/data/empty.txt", std::string());
    zip_ = drive_->Host("payload.zip");
    wine::ZipFolder(src, zip_);
  }

  // Writes `image` as T:\<name> and returns its Windows path.
  std::string Place(const wine::Bytes& image, const std::string& name = "setup.exe") {
    wine::WriteFile(drive_->Host(name), image);
    return wine::DrivePath(name);
  }

  // Whether `folder` (relative to T:) holds exactly the payload.
  void ExpectPayloadIn(const std::string& folder) {
    std::string src = drive_->Host("src");
    std::string out = drive_->Host(folder);
    for (const char* name : {"readme.txt", "data/values.bin", "data/empty.txt"}) {
      ASSERT_TRUE(fs::exists(out + "/" + name)) << name;
      EXPECT_EQ(wine::ReadFile(out + "/" + name), wine::ReadFile(src + "/" + name)) << name;
    }
  }

  std::string zip_;
};

TEST_F(StubUnderWine, InfoShowsTheBuildTextAndEnds) {
  // Auto mode and a folder are set: -info still wins and nothing is unzipped.
  std::string exe = Place(
      wine::BuildImage(zip_, {"--auto", "--folder", "T:\\out", "--info", "-win32 -le -overwrite"}));
  wine::Transcript t = wine::RunStub({exe, "-info"}, {"ok"});
  EXPECT_EQ(t.driverStatus, 0) << t.raw;
  ASSERT_EQ(t.boxes.size(), 1u) << t.raw;
  EXPECT_EQ(t.boxes[0].caption, kCaption);
  EXPECT_EQ(t.boxes[0].text, "-win32 -le -overwrite\n\nUnzips to: T:\\out");
  EXPECT_EQ(t.boxes[0].buttons, "ok");
  EXPECT_FALSE(t.boxes[0].icon);
  EXPECT_TRUE(t.exited);
  EXPECT_EQ(t.exitCode, EXIT_COMPLETE);
  EXPECT_TRUE(t.windows.empty()) << t.raw;
  EXPECT_FALSE(fs::exists(drive_->Host("out")));
}

// Each damaged image shows its one error box and ends with exit code 2,
// before anything is unzipped.
TEST_F(StubUnderWine, DamagedImagesAreRefused) {
  wine::Bytes good = wine::BuildImage(zip_, {"--auto", "--folder", "T:\\out"});
  long config = wine::ConfigOffset(good);
  ASSERT_GT(config, 0);

  wine::Bytes incomplete = good;
  incomplete[config + 42] = 0;
  incomplete[config + 43] = 0;
  wine::ResealStubCrc(&incomplete);

  wine::Bytes movedEntry = good;
  wine::Write32(&movedEntry, config + 54, wine::Read32(good, config + 54) + 0x10);
  wine::ResealStubCrc(&movedEntry);

  // A byte of the stub that the loader never looks at: the padding after
  // the section table, inside the headers and under the checksum.
  wine::Bytes damagedStub = good;
  uint32_t pe = wine::Read32(good, 60);
  uint32_t sections = good[pe + 6] | good[pe + 7] << 8;
  uint32_t optionalSize = good[pe + 20] | good[pe + 21] << 8;
  uint32_t padding = pe + 24 + optionalSize + 40 * sections + 8;
  ASSERT_LT(padding, wine::Read32(good, pe + 24 + 60));  // SizeOfHeaders
  ASSERT_EQ(good[padding], 0);
  damagedStub[padding] = 0x5A;

  // Cut inside the end record: the loader maps only the stub's sections, so
  // the stub itself finds the loss.
  wine::Bytes truncated = good;
  truncated.resize(wine::Read32(good, config + 20) + 2);

  const struct {
    const char* what;
    const wine::Bytes* image;
    const char* text;
  } cases[] = {
      {"completeMarker 0", &incomplete, kIncomplete},
      {"entry point changed", &movedEntry, kDamaged},
      {"stub byte changed", &damagedStub, kHeaderCorrupt},
      {"image truncated", &truncated, kDamaged},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string exe = Place(*c.image);
    wine::Transcript t = wine::RunStub({exe, "-AUTO", "T:\\out"}, {"ok"});
    EXPECT_EQ(t.driverStatus, 0) << t.raw;
    ASSERT_EQ(t.boxes.size(), 1u) << t.raw;
    EXPECT_EQ(t.boxes[0].caption, kCaption);
    EXPECT_EQ(t.boxes[0].text, c.text);
    EXPECT_EQ(t.boxes[0].buttons, "ok");
    EXPECT_TRUE(t.boxes[0].icon);
    EXPECT_EQ(t.exitCode, EXIT_DAMAGED);
    EXPECT_FALSE(fs::exists(drive_->Host("out")));
  }
}

TEST_F(StubUnderWine, StartPromptAnsweredNoEndsWithoutADialog) {
  std::string exe = Place(wine::BuildImage(
      zip_, {"--auto", "--folder", "T:\\out", "--prompt", "Install the demo files?",
             "--prompt-buttons", "yesno", "--caption", "Demo Setup"}));
  wine::Transcript no = wine::RunStub({exe}, {"no"});
  EXPECT_EQ(no.driverStatus, 0) << no.raw;
  ASSERT_EQ(no.boxes.size(), 1u) << no.raw;
  EXPECT_EQ(no.boxes[0].text, "Install the demo files?");
  EXPECT_EQ(no.boxes[0].buttons, "yes,no");
  EXPECT_FALSE(no.boxes[0].icon);
  // The caption is only used with the custom-caption flag, which --caption
  // sets.
  EXPECT_EQ(no.boxes[0].caption, "Demo Setup");
  EXPECT_TRUE(no.windows.empty()) << no.raw;
  EXPECT_EQ(no.exitCode, EXIT_STOPPED);
  EXPECT_FALSE(fs::exists(drive_->Host("out")));

  // Yes goes on: auto mode unzips without a further box.
  wine::Transcript yes = wine::RunStub({exe}, {"yes"});
  EXPECT_EQ(yes.driverStatus, 0) << yes.raw;
  EXPECT_EQ(yes.boxes.size(), 1u) << yes.raw;
  EXPECT_EQ(yes.exitCode, EXIT_COMPLETE);
  ExpectPayloadIn("out");
}

TEST_F(StubUnderWine, AutoUnzipsIntoTheQuotedFolder) {
  // A quoted program name with a blank, then -AUTO and a quoted folder with
  // a blank: the tail keeps the blank after the closing quote.
  wine::Bytes image = wine::BuildImage(zip_, {"--folder", "T:\\header folder"});
  std::string exe = Place(image, "my setup\\setup.exe");
  wine::Transcript t = wine::RunStub({exe, "-AUTO", "T:\\some folder"});
  EXPECT_EQ(t.driverStatus, 0) << t.raw;
  EXPECT_TRUE(t.boxes.empty()) << t.raw;
  // The main dialog may be seen while it unzips, and nothing else.
  for (const std::string& window : t.windows)
    EXPECT_EQ(window, "#32770 Folvex Self-Extractor - setup.exe") << t.raw;
  EXPECT_EQ(t.exitCode, EXIT_COMPLETE);
  ExpectPayloadIn("some folder");
  EXPECT_FALSE(fs::exists(drive_->Host("header folder")));
}

}  // namespace
