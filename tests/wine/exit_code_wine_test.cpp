// The process exit code of an unattended run, as a script sees it: 0 when
// everything was unzipped, 1 when the user stopped, 2 for damage in the
// image or the archive, 3 when a file or folder could not be made.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/exit_code.h"
#include "wine/dialog_session.h"
#include "wine/wine_harness.h"

namespace fs = std::filesystem;

namespace {

TEST(ExitCodesUnderWine, UnattendedRuns) {
  std::string why;
  if (!wine::Ready(&why)) GTEST_SKIP() << why;
  wine::MappedDrive drive;
  const std::string content = "A line of text that is stored, not compressed, in the archive.\r\n";
  wine::WriteFile(drive.Host("src/note.txt"), content);
  wine::WriteFile(drive.Host("src/sub/other.txt"), std::string("other\r\n"));
  std::string zip = drive.Host("payload.zip");
  wine::ZipFiles(drive.Host("src"), zip, {"note.txt", "sub/other.txt"}, /*store=*/true);
  wine::Bytes good = wine::BuildImage(zip, {"--folder", "T:\\out"});
  // A byte of the stored entry changed: only its CRC notices.
  wine::Bytes damaged = good;
  auto at = std::search(damaged.begin(), damaged.end(), content.begin(), content.end());
  ASSERT_NE(at, damaged.end());
  at[2] ^= 0x20;
  wine::Bytes asking = wine::BuildImage(
      zip, {"--folder", "T:\\out", "--prompt", "Unzip the notes?", "--prompt-buttons", "okcancel"});

  const struct {
    const char* what;
    const wine::Bytes* image;
    std::string folder;
    std::vector<std::string> answers;
    int exitCode;
    const char* box;  // the start of the last box shown, or none
  } cases[] = {
      {"everything unzipped", &good, "T:\\out", {}, EXIT_COMPLETE, nullptr},
      {"CRC error",
       &damaged,
       "T:\\out",
       {"ok"},
       EXIT_DAMAGED,
       "ZIP damaged: file T:\\out\\note.txt: Bad CRC"},
      {"Cancel at the start prompt",
       &asking,
       "T:\\out",
       {"cancel"},
       EXIT_STOPPED,
       "Unzip the notes?"},
      {"folder that cannot be made",
       &good,
       "T:\\blocked\\out",
       {"ok"},
       EXIT_SYSTEM,
       "Could not create"},
      // A folder in the way of the first file: replace it? Yes, and it fails.
      {"file that cannot be made",
       &good,
       "T:\\out",
       {"yes", "ok"},
       EXIT_SYSTEM,
       "Can't create output file"},
  };
  wine::WriteFile(drive.Host("blocked"), std::string("a file where a folder should be"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(drive.Host("out"));
    if (std::string(c.what) == "file that cannot be made")
      fs::create_directories(drive.Host("out/note.txt"));
    wine::WriteFile(drive.Host("setup.exe"), *c.image);
    wine::Transcript t = wine::RunStub({"T:\\setup.exe", "-AUTO", c.folder}, c.answers);
    EXPECT_EQ(t.driverStatus, 0) << t.raw;
    EXPECT_TRUE(t.exited) << t.raw;
    EXPECT_EQ(t.exitCode, c.exitCode) << t.raw;
    if (c.box) {
      ASSERT_EQ(t.boxes.size(), c.answers.size()) << t.raw;
      EXPECT_EQ(t.boxes.back().text.rfind(c.box, 0), 0u) << t.boxes.back().text;
    } else {
      EXPECT_TRUE(t.boxes.empty()) << t.raw;
    }
  }
}

}  // namespace
