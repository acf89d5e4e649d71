// Images with the user's icon and with the elevation request in the
// manifest still load and run under Wine.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/process.h"
#include "wine/wine_harness.h"

namespace fs = std::filesystem;

namespace {

TEST(ResourcesUnderWine, ImagesWithIconAndElevationRun) {
  std::string why;
  if (!wine::Ready(&why)) GTEST_SKIP() << why;
  if (proc::Shell("command -v convert", 60).status != 0)
    GTEST_SKIP() << "ImageMagick's convert is not installed";
  wine::MappedDrive drive;
  std::string src = drive.Host("src");
  wine::WriteFile(src + "/readme.txt", std::string("icon test\r\n"));
  std::string zip = drive.Host("payload.zip");
  wine::ZipFolder(src, zip);
  // Big enough that the resources grow and the relocations move.
  std::string ico = drive.Host("app.ico");
  std::string make =
      "convert -size 256x256 gradient:yellow-navy \\( -clone 0 -resize 48x48 \\) "
      "\\( -clone 0 -resize 32x32 -colors 16 \\) \\( -clone 0 -resize 16x16 -colors 2 \\) '" +
      ico + "'";
  ASSERT_EQ(proc::Shell(make, 300).status, 0);

  const struct {
    const char* what;
    std::vector<std::string> options;
  } cases[] = {
      {"icon", {"--icon", ico}},
      {"admin", {"--admin"}},
      {"both", {"--admin", "--icon", ico}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> options = c.options;
    options.insert(options.end(), {"--info", std::string("built with ") + c.what});
    wine::WriteFile(drive.Host("setup.exe"), wine::BuildImage(zip, options));
    std::string verify = proc::ShellQuote(wine::BinPath("mksfx")) + " --verify " +
                         proc::ShellQuote(drive.Host("setup.exe")) + " >/dev/null";
    EXPECT_EQ(proc::Shell(verify, 300).status, 0);

    wine::Transcript info = wine::RunStub({"T:\\setup.exe", "-info"}, {"ok"});
    EXPECT_EQ(info.driverStatus, 0) << info.raw;
    ASSERT_EQ(info.boxes.size(), 1u) << info.raw;
    EXPECT_EQ(info.boxes[0].text.rfind(std::string("built with ") + c.what + "\n\nUnzips to: ", 0),
              0u)
        << info.boxes[0].text;

    wine::Transcript run = wine::RunStub({"T:\\setup.exe", "-AUTO", "T:\\out"});
    EXPECT_EQ(run.driverStatus, 0) << run.raw;
    EXPECT_EQ(wine::ReadFile(drive.Host("out/readme.txt")), wine::ReadFile(src + "/readme.txt"));
    fs::remove_all(drive.Host("out"));
  }
}

}  // namespace
