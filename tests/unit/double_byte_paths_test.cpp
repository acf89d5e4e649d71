// Paths on a double-byte code page: in Shift-JIS (932) many characters end
// in the byte 0x5C, the byte of '\', which must not split a name. The same
// bytes on a single-byte code page keep their byte-by-byte reading.
#include <string.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/session.h"
#include "extract/paths.h"
#include "platform/native/native_control.h"
#include "platform/native/ui_hooks.h"
#include "startup/startup.h"
#include "support/extract_harness.h"
#include "support/zip_builder.h"
#include "ui/ui.h"

namespace {

using fixture::Bytes;

// Shift-JIS characters whose second byte is 0x5C.
const std::string kHyo = "\x95\x5C";            // 表, table
const std::string kSo = "\x83\x5C";             // ソ
const std::string kNo = "\x94\x5C";             // 能
const std::string kYotei = "\x97\x5C\x92\xE8";  // 予定

class DoubleBytePaths : public ::testing::Test {
 protected:
  void SetUp() override { UseCodePage(932); }
  void TearDown() override { native::SetCodePage(1252); }
  static void UseCodePage(unsigned codePage) {
    native::SetCodePage(codePage);
    gSession.doubleByteCodePage = codePage == 932;
  }
};

TEST_F(DoubleBytePaths, HelpersReadCharactersNotBytes) {
  struct Case {
    std::string path;
    size_t nameAt;  // FileNamePart
    bool endsInSeparator;
  };
  const Case cases[] = {
      {"C:\\dir\\" + kHyo, 7, false},  {kHyo, 0, false},
      {kHyo + "\\a.txt", 3, false},    {"dir/" + kSo + kNo + "/b" + kHyo, 9, false},
      {"C:\\" + kHyo + "\\", 6, true}, {"a" + kHyo + "/", 4, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    char text[64];
    strcpy(text, c.path.c_str());
    EXPECT_EQ(FileNamePart(text) - text, (long)c.nameAt);
    EXPECT_EQ(EndsInSeparator(text), c.endsInSeparator);
  }

  const std::string appended[][2] = {
      {"C:\\" + kHyo, "C:\\" + kHyo + "\\"},
      {"C:\\" + kHyo + "\\", "C:\\" + kHyo + "\\"},
  };
  for (const auto& c : appended) {
    char text[64];
    strcpy(text, c[0].c_str());
    AppendSeparator(text);
    EXPECT_EQ(std::string(text), c[1]);
  }
  const std::string stripped[][2] = {
      {"C:\\" + kHyo, "C:\\" + kHyo},  // its trail byte stays
      {"C:\\" + kHyo + "\\", "C:\\" + kHyo},
      {kHyo + "\\", kHyo},
      {"C:\\", "C:\\"},
  };
  for (const auto& c : stripped) {
    char text[64];
    strcpy(text, c[0].c_str());
    StripTrailingSeparator(text);
    EXPECT_EQ(std::string(text), c[1]);
  }
}

// The same bytes, read in 932 and in 1252: "表CON" is one name in Japanese
// and "\x95" then the device CON in Western European.
TEST_F(DoubleBytePaths, NameCheckFollowsTheCodePage) {
  fixture::ExtractHarness harness;
  ASSERT_EQ(harness.Prepare(fixture::BuildArchive({})), 0);
  // A run takes the system's code page as it begins.
  auto safeIn = [](unsigned codePage, const std::string& name) {
    UseCodePage(codePage);
    RunSettings run = {};
    run.targetFolder = "C:\\out";
    BeginPaths(run);
    return JudgeStoredName(name.data(), (int)name.size()) == NAME_ALLOWED;
  };
  struct Case {
    std::string name;
    bool safeIn932, safeIn1252;
  };
  const Case cases[] = {
      {kHyo + "CON", true, false},       {kHyo + "CON.txt", true, false},
      {kHyo + "..", true, false},        {"dir/" + kHyo + "/a.txt", true, true},
      {kHyo + "/../../x", false, false}, {"CON/" + kHyo, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(safeIn(932, c.name), c.safeIn932);
    EXPECT_EQ(safeIn(1252, c.name), c.safeIn1252);
  }
}

// A whole run: folders and files whose names end in 0x5C come out whole,
// and the remembered folder chain compares characters.
TEST_F(DoubleBytePaths, ArchiveWithTrailBytesUnzipsWhole) {
  auto text = [](const std::string& s) { return Bytes(s.begin(), s.end()); };
  Bytes archive = fixture::BuildArchive({
      fixture::StoredEntry(kHyo + "/", {}),
      fixture::StoredEntry(kHyo + "/" + kSo + ".txt", text("so")),
      fixture::StoredEntry(kHyo + "/" + kNo + "/" + kYotei + kHyo + ".txt", text("schedule")),
      fixture::StoredEntry(kHyo + "x/" + kHyo, text("plain")),
      fixture::DeflatedEntry(kYotei + kHyo, text("no extension")),
  });
  fixture::ExtractHarness harness;
  ASSERT_EQ(harness.Prepare(archive), 0);
  UseCodePage(932);
  EXPECT_EQ(harness.Run(), 0) << (fixture::BoxTexts().empty() ? "" : fixture::BoxTexts()[0]);
  EXPECT_EQ(fixture::ListTree(harness.Host("out")),
            (std::vector<std::string>{kHyo + "/", kHyo + "/" + kSo + ".txt", kHyo + "/" + kNo + "/",
                                      kHyo + "/" + kNo + "/" + kYotei + kHyo + ".txt", kHyo + "x/",
                                      kHyo + "x/" + kHyo, kYotei + kHyo}));
  // Host paths joined here: the fixture's helpers turn every 0x5C into '/'.
  EXPECT_EQ(fixture::ReadFile(harness.Host("out") + "/" + kHyo + "/" + kNo + "/" + kYotei + kHyo +
                              ".txt"),
            text("schedule"));
}

// The executable's folder becomes the current folder also when its name
// ends in 0x5C. (As the target folder the dialog refuses such a name.)
TEST_F(DoubleBytePaths, ImageFolderBecomesTheCurrentFolder) {
  native::Reset();
  native::ResetUiHooks();
  UseCodePage(932);
  fixture::TempDrive drive('C');
  std::string folder = "C:\\" + kYotei + kHyo;
  std::string host = drive.host() + "/" + kYotei + kHyo;
  std::filesystem::create_directories(host);
  native::SetModuleFileName(folder + "\\setup.exe");
  fixture::ImageSpec spec;
  spec.archive = fixture::BuildArchive({fixture::StoredEntry("a.txt", {'a'})});
  spec.headerStrings = {"C:\\out", "", "", "", "info"};
  fixture::Image image = fixture::BuildImage(spec);
  fixture::WriteFile(host + "/setup.exe", image.bytes);
  ResetProcessState();
  sfxConfig = image.config;
  SfxMain(nullptr, "-AUTO");
  char current[MAX_PATH];
  GetCurrentDirectoryA(sizeof current, current);
  EXPECT_EQ(std::string(current), folder);
  EXPECT_TRUE(fixture::FileExists(drive.HostPath("out/a.txt")));
  fixture::ReleaseTestState();
}

}  // namespace
