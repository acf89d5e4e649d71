// Names beyond ASCII end to end: mksfx converts them to the image's code
// page, the stub writes them through the ANSI calls of a Wine process whose
// ANSI code page is that one, and Wine stores them as UTF-8 again. Western
// European names in 1252; Japanese names in 932, several of whose
// characters end in the byte 0x5C of '\'.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "wine/wine_harness.h"

namespace fs = std::filesystem;

namespace {

// Runs the stub in the Unix locale `locale` (C.UTF-8 gives 1252).
wine::Transcript RunInLocale(const std::string& locale, const std::vector<std::string>& commandLine,
                             const std::vector<std::string>& answers = {}) {
  wine::LocaleScope scope(locale);
  return wine::RunStub(commandLine, answers);
}

class CodePagesUnderWine : public wine::OnDriveT {
 protected:
  // Writes the files (UTF-8 names; a name ending in '/' is an empty folder)
  // under src/ and returns the folder.
  std::string Source(const std::vector<std::string>& names) {
    std::string src = drive_->Host("src");
    int n = 0;
    for (const std::string& name : names) {
      if (name.back() == '/')
        fs::create_directories(src + "/" + name);
      else
        wine::WriteFile(src + "/" + name,
                        "contents of " + name + " " + std::to_string(n++) + "\r\n");
    }
    return src;
  }

  // Builds from `input` with mksfx `options`, runs -AUTO into T:\<folder> in
  // `locale`, and compares what came out with the source.
  void ExtractAndCompare(const std::string& input, const std::vector<std::string>& options,
                         const std::string& locale, const std::string& folder,
                         const std::string& hostFolder) {
    wine::WriteFile(drive_->Host("setup.exe"), wine::BuildImage(input, options));
    wine::Transcript t = RunInLocale(locale, {"T:\\setup.exe", "-AUTO", "T:\\" + folder});
    EXPECT_EQ(t.driverStatus, 0) << t.raw;
    EXPECT_TRUE(t.boxes.empty()) << t.raw;
    EXPECT_EQ(t.exitCode, 0);
    ASSERT_TRUE(fs::exists(drive_->Host(hostFolder))) << t.raw;
    EXPECT_EQ(wine::Tree(drive_->Host(hostFolder)), wine::Tree(drive_->Host("src")));
    fs::remove_all(drive_->Host(hostFolder));
  }
};

TEST_F(CodePagesUnderWine, WesternEuropeanNamesIn1252) {
  std::string src =
      Source({"café.txt", "über/straße.txt", "Ärger ß.txt", "naïve/", "façade/öl.bin"});
  // From a folder, and from Info-ZIP's archive of it, whose UTF-8 names are
  // not marked as such without its extra fields (-X).
  ExtractAndCompare(src, {"--codepage", "1252"}, "C.UTF-8", "out", "out");
  std::string zip = drive_->Host("names.zip");
  wine::ZipFolder(src, zip);
  ExtractAndCompare(zip, {"--codepage", "1252", "--from-codepage", "65001"}, "C.UTF-8", "out",
                    "out");
}

TEST_F(CodePagesUnderWine, JapaneseNamesIn932WithTrailBytes5C) {
  std::string why;
  if (!wine::PrepareLocale("ja_JP.UTF-8", "ja_JP", &why)) GTEST_SKIP() << why;
  // 表, ソ, 能 and 予 end in 0x5C in Shift-JIS.
  std::string src = Source({"表.txt", "ソフト/能力.txt", "予定表/表.bin", "表/", "データ/ソ/"});
  // Into an ASCII folder and into a Japanese one named on the command line.
  ExtractAndCompare(src, {"--codepage", "932"}, "ja_JP.UTF-8", "out", "out");
  ExtractAndCompare(src, {"--codepage", "932"}, "ja_JP.UTF-8", "出力", "出力");

  // -info shows its text in the Japanese locale too.
  wine::WriteFile(drive_->Host("setup.exe"), wine::BuildImage(src, {"--codepage", "932"}));
  wine::Transcript info = RunInLocale("ja_JP.UTF-8", {"T:\\setup.exe", "-info"}, {"ok"});
  ASSERT_EQ(info.boxes.size(), 1u) << info.raw;
  EXPECT_NE(info.boxes[0].text.find("Unattended: -y"), std::string::npos) << info.boxes[0].text;
}

}  // namespace
