// --version-info: the version resource read back by readers that are not the
// builder's (a Python reader of the PE file, wrestool from icoutils), what
// --list and --verify say of it, the refusals, and images without it.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/mksfx_support.h"

namespace mksfx_test {
namespace {

namespace fs = std::filesystem;

std::string BuiltStub(const char* name) { return std::string(SFX_BIN_DIR) + "/" + name; }

const std::string kVersionReader = SFX_SOURCE_DIR "/tests/tools/version_resource.py";

// Non-ASCII text of one, two, three and four UTF-8 bytes (the last a
// surrogate pair in UTF-16).
const char kCompany[] =
    "M\xC3\xBCller & S\xC3\xB8n \xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1 \xE8\xA1\xA8 "
    "\xF0\x9F\x98\x80";

class VersionInfoTest : public MksfxTest {
 protected:
  void SetUp() override {
    MksfxTest::SetUp();
    if (IsSkipped()) return;
    for (const char* name : {"sfxstub32.exe", "sfxstub64.exe"})
      if (!fs::exists(BuiltStub(name))) GTEST_SKIP() << name << " is not built";
    if (!HaveTool("python3")) GTEST_SKIP() << "python3 is not installed";
    zip_ = Zip("zip -q -r ZIP .");
  }

  Build Make(const char* stub, const std::string& options, const std::string& name = "out.exe") {
    return RunMksfx("--stub " + Quote(BuiltStub(stub)) + " " + options + " " + Quote(zip_),
                    scratch_ / name);
  }

  // What the Python reader finds in a file, one fact a line.
  std::string Read(const std::string& path, bool raw = false) {
    RunResult r =
        Shell("python3 " + Quote(kVersionReader) + (raw ? " --raw " : " ") + Quote(path) + " 2>&1");
    EXPECT_EQ(r.status, 0) << r.output;
    return r.output;
  }

  std::string zip_;
};

std::string Option(const std::string& keyValue) { return "--version-info " + Quote(keyValue); }

TEST_F(VersionInfoTest, EveryFieldReachesReadersThatAreNotOurs) {
  std::string options = Option("FileVersion=1.2.3") + " " + Option("ProductVersion=4.5.6.7") + " " +
                        Option(std::string("CompanyName=") + kCompany) + " " +
                        Option("ProductName=Demo") + " " +
                        Option("FileDescription=Demo installer") + " " +
                        Option("LegalCopyright=(c) 2024 The Demo people") + " " +
                        Option("OriginalFilename=setup.exe") + " " + Option("InternalName=setup") +
                        " " + Option("Comments=line one\nline two");
  const std::string expected =
      "fixed FileVersion=1.2.3.0\n"
      "fixed ProductVersion=4.5.6.7\n"
      "fixed os=00000004 type=00000001\n"
      "table 040904E4\n"
      "string CompanyName=" +
      std::string(kCompany) +
      "\n"
      "string FileDescription=Demo installer\n"
      "string FileVersion=1.2.3\n"
      "string InternalName=setup\n"
      "string LegalCopyright=(c) 2024 The Demo people\n"
      "string OriginalFilename=setup.exe\n"
      "string ProductName=Demo\n"
      "string ProductVersion=4.5.6.7\n"
      "string Comments=line one\nline two\n"
      "translation 0409 04E4\n";
  for (const char* stub : {"sfxstub32.exe", "sfxstub64.exe"}) {
    SCOPED_TRACE(stub);
    std::string out = scratch_ / "out.exe";
    Build b = Make(stub, options);
    ASSERT_EQ(b.status, 0) << b.errors;
    std::string facts = Read(out);
    ASSERT_EQ(facts.rfind("resource 1 1033 ", 0), 0u) << facts;
    EXPECT_EQ(facts.substr(facts.find('\n') + 1), expected);

    if (HaveTool("wrestool")) {
      RunResult listed = Shell("wrestool -l " + Quote(out));
      EXPECT_NE(listed.output.find("--type=16 --name=1 --language=1033 [type=version"),
                std::string::npos)
          << listed.output;
      std::string raw = scratch_ / "version.bin";
      ASSERT_EQ(Shell("wrestool -x --raw --type=16 " + Quote(out) + " > " + Quote(raw)).status, 0);
      EXPECT_EQ(Read(raw, true), expected);
    }

    // The image still unzips, for the stub and for other tools.
    ExpectSourceFiles(StubEntries(b.image), SourceFiles());
    ExpectOtherToolsAccept(out);
    RunResult list = Shell(kMksfx + " --list " + Quote(out));
    EXPECT_NE(
        list.output.find("version information: language 0409, code page 1252, fixed part 1.2.3.0 "
                         "(product 4.5.6.7)\n"),
        std::string::npos)
        << list.output;
    EXPECT_NE(list.output.find("  CompanyName       \"" + std::string(kCompany) + "\"\n"),
              std::string::npos)
        << list.output;
    EXPECT_NE(list.output.find("  FileVersion       \"1.2.3\"\n"), std::string::npos)
        << list.output;
    RunResult verify = Shell(kMksfx + " --verify " + Quote(out));
    EXPECT_EQ(verify.status, 0) << verify.output;
    EXPECT_NE(
        verify.output.find(
            "  ok      version information: language 0409, code page 1252, fixed part 1.2.3.0 "
            "(product 4.5.6.7), 9 strings\n"),
        std::string::npos)
        << verify.output;
  }
}

// The language and the table's code page; a later value of a key replaces
// the earlier one; the icon and the elevation request live beside it.
TEST_F(VersionInfoTest, LanguageCodePageAndOtherResources) {
  std::string ico = scratch_ / "app.ico";
  Bytes icon = {0, 0, 1, 0, 1, 0, 16, 16, 0, 0, 1, 0, 32, 0};
  Bytes bitmap(40 + 16 * 16 * 4 + 64, 0);
  Put32(bitmap, 0, 40);
  Put32(bitmap, 4, 16);
  Put32(bitmap, 8, 32);
  Put16(bitmap, 12, 1);
  Put16(bitmap, 14, 32);
  Add32(icon, uint32_t(bitmap.size()));
  Add32(icon, 22);
  icon.insert(icon.end(), bitmap.begin(), bitmap.end());
  WriteFile(ico, icon);
  struct Case {
    std::string options;
    const char* resource;
    const char* table;
    const char* translation;
  } cases[] = {
      {Option("Language=0407") + " " + Option("CodePage=unicode"), "resource 1 1031 ",
       "table 040704B0\n", "translation 0407 04B0\n"},
      {"--codepage 1250 " + Option("language=0x0415"), "resource 1 1045 ", "table 041504E2\n",
       "translation 0415 04E2\n"},
      {"--codepage 932 " + Option("CodePage=1252"), "resource 1 1033 ", "table 040904E4\n",
       "translation 0409 04E4\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    std::string out = scratch_ / "out.exe";
    Build b =
        Make("sfxstub32.exe", "--admin --icon " + Quote(ico) + " " + Option("ProductVersion=1") +
                                  " " + Option("productversion=2.0") + " " + c.options);
    ASSERT_EQ(b.status, 0) << b.errors;
    std::string facts = Read(out);
    EXPECT_EQ(facts.rfind(c.resource, 0), 0u) << facts;
    EXPECT_NE(facts.find(c.table), std::string::npos) << facts;
    EXPECT_NE(facts.find(c.translation), std::string::npos) << facts;
    EXPECT_NE(facts.find("fixed ProductVersion=2.0.0.0\nfixed"), std::string::npos) << facts;
    EXPECT_NE(facts.find("string ProductVersion=2.0\n"), std::string::npos) << facts;
    RunResult verify = Shell(kMksfx + " --verify " + Quote(out));
    EXPECT_EQ(verify.status, 0) << verify.output;
    EXPECT_NE(verify.output.find("requireAdministrator, icon of 1 images (16x16x32)"),
              std::string::npos)
        << verify.output;
  }
}

// Without --version-info the image holds the stub as built (no version
// resource, the resource section untouched).
TEST_F(VersionInfoTest, ImagesWithoutItKeepTheStub) {
  for (const char* stub : {"sfxstub32.exe", "sfxstub64.exe"}) {
    SCOPED_TRACE(stub);
    Build b = Make(stub, "--info x");
    ASSERT_EQ(b.status, 0) << b.errors;
    ExpectLayout(ReadFile(BuiltStub(stub)), b.image, HeaderArea({"", "", "", "", "x"}), 0, true);
    EXPECT_EQ(Read(scratch_ / "out.exe"), "\n");
    RunResult list = Shell(kMksfx + " --list " + Quote(scratch_ / "out.exe"));
    EXPECT_EQ(list.output.find("version information"), std::string::npos) << list.output;
  }
}

TEST_F(VersionInfoTest, RefusesWhatTheResourceCannotHold) {
  std::string units1024(1024, 'x');
  std::string emoji512;
  for (int i = 0; i < 512; i++) emoji512 += "\xF0\x9F\x98\x80";
  // At the limit: accepted.
  for (const std::string& value : {units1024, emoji512}) {
    Build b = Make("sfxstub32.exe", Option("Comments=" + value));
    EXPECT_EQ(b.status, 0) << b.errors;
    EXPECT_NE(Read(scratch_ / "out.exe").find("string Comments=" + value + "\n"),
              std::string::npos);
  }
  struct Case {
    std::string option;
    const char* expected;
  } cases[] = {
      {"Version=1.0",
       "--version-info knows no key \"Version\"; the keys are CompanyName, FileDescription"},
      {"FileVersion", "--version-info takes KEY=VALUE, not \"FileVersion\""},
      {"ProductName=", "--version-info ProductName needs a value"},
      {"FileVersion=1.2.3.4.5",
       "FileVersion takes up to four numbers of 0 to 65535 joined by dots"},
      {"FileVersion=1..2", "FileVersion takes up to four numbers"},
      {"FileVersion=65536", "FileVersion takes up to four numbers"},
      {"FileVersion=1.2.", "FileVersion takes up to four numbers"},
      {"ProductVersion=1.2b", "ProductVersion takes up to four numbers"},
      {"ProductVersion= 1", "ProductVersion takes up to four numbers"},
      {"ProductVersion=-1", "ProductVersion takes up to four numbers"},
      {"Comments=" + units1024 + "x",
       "the value of --version-info Comments takes 1025 UTF-16 units; at most 1024"},
      {"Comments=" + emoji512 + "x", "takes 1025 UTF-16 units; at most 1024"},
      {"CompanyName=\xFF\xFE", "the value of --version-info CompanyName is not UTF-8"},
      {"CompanyName=\xC0\xAF", "is not UTF-8"},
      {"Language=409", "Language takes a language number of four hex digits"},
      {"Language=04g9", "Language takes a language number of four hex digits"},
      {"CodePage=65001", "CodePage takes unicode (1200) or one of"},
      {"CodePage=12", "CodePage takes unicode (1200) or one of"},
      {"Language=0409", "--version-info gives only the language or code page"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    fs::remove(scratch_ / "out.exe");
    Build b = Make("sfxstub32.exe", Option(c.option));
    EXPECT_EQ(b.status, 2);
    EXPECT_NE(b.errors.find(c.expected), std::string::npos) << b.errors;
    EXPECT_FALSE(fs::exists(scratch_ / "out.exe"));
  }
  // A stub with no resources has no room for it.
  Build b =
      RunMksfx(StubArg() + " " + Option("FileVersion=1") + " " + Quote(zip_), scratch_ / "out.exe");
  EXPECT_EQ(b.status, 1);
  EXPECT_NE(b.errors.find("the stub has no resource section to hold version information"),
            std::string::npos)
      << b.errors;
}

// --verify reads the resource as Windows would and fails one that is
// damaged or disagrees with itself.
TEST_F(VersionInfoTest, VerifyFailsDamagedOrInconsistentResources) {
  Build b = Make("sfxstub32.exe", Option("FileVersion=1.2.3.4") + " " + Option("ProductName=Demo"));
  ASSERT_EQ(b.status, 0) << b.errors;
  // Where the fixed part lies: after the 6-byte header and "VS_VERSION_INFO".
  Bytes key;
  for (char c : std::string("VS_VERSION_INFO")) Add16(key, uint16_t(c));
  Add16(key, 0);
  auto at = std::search(b.image.begin(), b.image.end(), key.begin(), key.end());
  ASSERT_NE(at, b.image.end());
  size_t root = size_t(at - b.image.begin()) - 6;
  size_t fixed = root + 40;
  ASSERT_EQ(Get32(b.image, fixed), 0xFEEF04BDu);
  struct Case {
    const char* what;
    size_t offset;
    uint32_t value;
    const char* expected;
  } cases[] = {
      {"file version", fixed + 8, 0x00010003,
       "FAILED  version information: FileVersion \"1.2.3.4\" is 1.2.3.4, "
       "the fixed part says 1.3.3.4"},
      {"signature", fixed, 0,
       "FAILED  version information is damaged: its fixed part is missing or lacks its "
       "signature"},
      {"length", root, 0x00340FFF,
       "FAILED  version information is damaged: a block's length runs past its parent"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes image = b.image;
    Put32(image, c.offset, c.value);
    WriteFile(scratch_ / "bad.exe", image);
    RunResult verify = Shell(kMksfx + " --verify " + Quote(scratch_ / "bad.exe"));
    EXPECT_NE(verify.status, 0);
    EXPECT_NE(verify.output.find(c.expected), std::string::npos) << verify.output;
  }
}

}  // namespace
}  // namespace mksfx_test
