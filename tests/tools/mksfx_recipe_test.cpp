// --config: a recipe file gives the same image as the same options on the
// command line, the command line overrides it, and every refusal names the
// file and the line.
#include <filesystem>
#include <string>
#include <vector>

#include "tools/mksfx_support.h"

namespace mksfx_test {
namespace {

namespace fs = std::filesystem;

const std::string kStub32 = SFX_BIN_DIR "/sfxstub32.exe";

class RecipeTest : public MksfxTest {
 protected:
  void SetUp() override {
    MksfxTest::SetUp();
    if (IsSkipped()) return;
    if (!fs::exists(kStub32)) GTEST_SKIP() << "sfxstub32.exe is not built";
    project_ = scratch_ / "project";
    fs::create_directories(project_ + "/stub");
    fs::create_directories(scratch_ / "elsewhere");
    fs::copy_file(kStub32, project_ + "/stub/sfxstub32.exe");
    MakeSourceFolder(project_ + "/payload");
    MakeSourceFolder(project_ + "/other");
    WriteFile(project_ + "/other/more.txt", TextData(3));
    WriteFile(project_ + "/app.ico", Icon());
  }

  // A 16 x 16 icon of one 32-bit image.
  static Bytes Icon() {
    Bytes ico = {0, 0, 1, 0, 1, 0, 16, 16, 0, 0, 1, 0, 32, 0};
    Bytes bitmap(40 + 16 * 16 * 4 + 64, 0x5A);
    Put32(bitmap, 0, 40);
    Put32(bitmap, 4, 16);
    Put32(bitmap, 8, 32);
    Put16(bitmap, 12, 1);
    Put16(bitmap, 14, 32);
    Add32(ico, uint32_t(bitmap.size()));
    Add32(ico, 22);
    ico.insert(ico.end(), bitmap.begin(), bitmap.end());
    return ico;
  }

  // Runs mksfx from the folder `cwd`; the status and what it printed on stderr.
  RunResult Mksfx(const std::string& args, const std::string& cwd) {
    return Shell("cd " + Quote(cwd) + " && SOURCE_DATE_EPOCH=1700000000 " + kMksfx + " " + args +
                 " 2>&1 >/dev/null");
  }

  std::string Recipe(const std::string& text, const std::string& name = "setup.recipe") {
    std::string path = project_ + "/" + name;
    WriteFile(path, text);
    return path;
  }

  std::string project_;
};

// Every kind of key, with a byte-order mark, comments, blank and indented
// lines and a CRLF ending, read from another folder: the same bytes as the
// command line, whose version-info comes in another order.
TEST_F(RecipeTest, SameOptionsGiveTheSameImage) {
  Recipe(
      "\xEF\xBB\xBF# The demo's image\n"
      "input = payload\n"
      "output = setup.exe\r\n"
      "stub = stub/sfxstub32.exe\n"
      "icon = app.ico\n"
      "\n"
      "  # header strings\n"
      "folder = C:\\Program Files\\D\xC3\xA9mo  \n"
      "prompt = \"Install \\\"Demo\\\"?\\nIt takes\\ta minute.\"\n"
      "prompt-buttons = yesno\n"
      "caption =   D\xC3\xA9mo set-up\n"
      "title = yes\n"
      "overwrite = true\n"
      "auto = no\n"
      "admin = yes\n"
      "codepage = 1252\n"
      "from-codepage = 437\n"
      "no-check = no\n"
      "version-info = FileVersion=1.2.3\n"
      "version-info = ProductName=D\xC3\xA9mo\n"
      "version-info = CompanyName=M\xC3\xBCller = and sons\n"
      "quiet = yes\n");
  RunResult fromRecipe = Mksfx("--config ../project/setup.recipe", scratch_ / "elsewhere");
  ASSERT_EQ(fromRecipe.status, 0) << fromRecipe.output;

  std::string commandLine =
      "--stub project/stub/sfxstub32.exe --icon project/app.ico --folder " +
      Quote("C:\\Program Files\\D\xC3\xA9mo") + " --prompt " +
      Quote("Install \"Demo\"?\nIt takes\ta minute.") + " --prompt-buttons yesno --caption " +
      Quote("D\xC3\xA9mo set-up") +
      " --title --overwrite --admin --codepage 1252 --from-codepage 437 --version-info " +
      Quote("CompanyName=M\xC3\xBCller = and sons") + " --version-info " +
      Quote("ProductName=D\xC3\xA9mo") +
      " --version-info FileVersion=1.2.3 -q -o project/cli.exe project/payload";
  RunResult fromCommandLine = Mksfx(commandLine, scratch_.path());
  ASSERT_EQ(fromCommandLine.status, 0) << fromCommandLine.output;

  Bytes image = ReadFile(project_ + "/setup.exe");
  ASSERT_FALSE(image.empty());
  EXPECT_TRUE(image == ReadFile(project_ + "/cli.exe")) << "the recipe gave other bytes";
  SfxConfig c = ConfigOf(image);
  const uint32_t set =
      SFX_OVERWRITE_DEFAULT | SFX_PROMPT_ASKS | SFX_CUSTOM_TITLE | SFX_CUSTOM_CAPTION;
  EXPECT_EQ(c.flags & (set | SFX_AUTO_UNZIP), set);
  RunResult list = Shell(kMksfx + " --list " + Quote(project_ + "/setup.exe"));
  EXPECT_NE(list.output.find("  3 prompt    \"Install \"Demo\"?\nIt takes\ta minute.\""),
            std::string::npos)
      << list.output;
  EXPECT_NE(list.output.find("  CompanyName       \"M\xC3\xBCller = and sons\""), std::string::npos)
      << list.output;
  EXPECT_NE(list.output.find("requireAdministrator, icon of 1 images (16x16x32)"),
            std::string::npos)
      << list.output;
}

// Options on the command line win, version-info key by key; a switch the
// recipe turns on, --SWITCH=no turns off; an absolute path stays as it is.
TEST_F(RecipeTest, TheCommandLineOverridesTheRecipe) {
  Recipe(
      "input = payload\n"
      "output = setup.exe\n"
      "stub = " +
      kStub32 +
      "\n"
      "folder = C:\\From recipe\n"
      "caption = Kept\n"
      "auto = yes\n"
      "overwrite = yes\n"
      "version-info = FileVersion=1.0\n"
      "version-info = ProductName=Kept\n");
  RunResult over = Mksfx(
      "--config project/setup.recipe --folder 'C:\\From command line' --auto=no "
      "--version-info FileVersion=2.0 -o project/over.exe project/other",
      scratch_.path());
  ASSERT_EQ(over.status, 0) << over.output;
  EXPECT_FALSE(fs::exists(project_ + "/setup.exe"));
  RunResult expected = Mksfx("--stub " + Quote(kStub32) +
                                 " --folder 'C:\\From command line' --caption Kept --overwrite "
                                 "--version-info ProductName=Kept --version-info FileVersion=2.0 "
                                 "-o project/expected.exe project/other",
                             scratch_.path());
  ASSERT_EQ(expected.status, 0) << expected.output;
  Bytes image = ReadFile(project_ + "/over.exe");
  ASSERT_FALSE(image.empty());
  EXPECT_TRUE(image == ReadFile(project_ + "/expected.exe"));
  EXPECT_EQ(ConfigOf(image).flags & SFX_AUTO_UNZIP, 0u);
}

// A switch on the command line takes =yes and =no as well.
TEST_F(RecipeTest, SwitchesTakeYesOrNo) {
  struct Case {
    const char* given;
    const char* same;
  } cases[] = {
      {"--auto=no", ""},   {"--auto=yes", "--auto"},      {"--auto --auto=false", ""},
      {"--no-crc=no", ""}, {"--no-crc=true", "--no-crc"}, {"--unicode=yes", "--unicode"},
  };
  std::string base = "--stub " + Quote(kStub32) + " project/payload -o ";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    ASSERT_EQ(Mksfx(base + "project/a.exe " + c.given, scratch_.path()).status, 0);
    ASSERT_EQ(Mksfx(base + "project/b.exe " + c.same, scratch_.path()).status, 0);
    EXPECT_TRUE(ReadFile(project_ + "/a.exe") == ReadFile(project_ + "/b.exe"));
  }
  RunResult bad = Mksfx(base + "project/a.exe --auto=maybe", scratch_.path());
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.output.find("mksfx: --auto takes yes or no after =, not \"maybe\""),
            std::string::npos)
      << bad.output;
  RunResult shortOne = Mksfx(base + "project/a.exe -q=yes", scratch_.path());
  EXPECT_EQ(shortOne.status, 2);
  EXPECT_NE(shortOne.output.find("unknown option -q=yes"), std::string::npos) << shortOne.output;
}

TEST_F(RecipeTest, RefusalsNameTheFileAndTheLine) {
  struct Case {
    std::string text;
    int line;
    const char* expected;
  } cases[] = {
      {"input = payload\nbogus = 1\n", 2, "unknown key \"bogus\""},
      {"--output = x.exe\n", 1, "write keys without their dashes (output, not --output)"},
      {"# first\nlist = x.exe\n", 2, "\"list\" belongs on the command line, not in a recipe"},
      {"config = other.recipe\n", 1, "\"config\" belongs on the command line, not in a recipe"},
      {"just words\n", 1, "expected \"key = value\""},
      {" = x\n", 1, "a value with no key before its ="},
      {"folder = a\n\nfolder = b\n", 3, "\"folder\" was given before, on line 1"},
      {"auto = yes\r\nauto = no\r\n", 2, "\"auto\" was given before, on line 1"},
      {"version-info = FileVersion=1\nversion-info = ProductName=x\nversion-info = fileversion=2\n",
       3, "\"version-info fileversion\" was given before, on line 1"},
      {"auto = maybe\n", 1, "\"auto\" takes yes or no, not \"maybe\""},
      {"codepage = 12\n", 1,
       "--codepage takes one of 437 850 874 932 936 949 950 1250-1258 65001, not \"12\""},
      {"version-info = FileVersion=1.x\n", 1,
       "--version-info FileVersion takes up to four numbers"},
      {"version-info = Version=1\n", 1, "--version-info knows no key \"Version\""},
      {"span = 3q\n", 1, "--span takes a disk size in bytes"},
      {"parts = rar\n", 1, "--parts takes exe or zip, not \"rar\""},
      {"prompt-buttons = maybe\n", 1, "--prompt-buttons takes ok, yesno or okcancel"},
      {"prompt = \"open\n", 1, "the quoted value has no closing quote"},
      {"prompt = \"a\"b\"\n", 1, "a quote inside a quoted value needs a backslash before it"},
      {"prompt = \"a\\qb\"\n", 1, "unknown escape \\q in a quoted value"},
      {"stub =\n", 1, "\"stub\" needs a path"},
      {"input = payload\ncaption = caf\xE9\n", 2, "the line is not UTF-8 text"},
      {"input = payload\noutput = x.exe\ncaption = \xCE\xA9\n", 3,
       "the text of --caption has no form in code page 1252, the one of the header strings "
       "(--codepage)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string path = Recipe(c.text, "bad.recipe");
    RunResult r =
        Mksfx("--stub " + Quote(kStub32) + " --config " + Quote(path) + " -o project/x.exe",
              scratch_.path());
    EXPECT_EQ(r.status, 2);
    std::string where = "mksfx: " + path + ":" + std::to_string(c.line) + ": ";
    EXPECT_NE(r.output.find(where + c.expected), std::string::npos) << r.output;
    EXPECT_FALSE(fs::exists(project_ + "/x.exe"));
  }

  struct Whole {
    std::string args;
    std::string expected;
  } wholes[] = {
      {"--config project/missing.recipe", "mksfx: project/missing.recipe: no such recipe file"},
      {"--config project/payload", "mksfx: project/payload: a folder, not a recipe file"},
      {"--config project/a.recipe --config project/b.recipe",
       "mksfx: --config names one recipe, not two"},
  };
  for (const Whole& w : wholes) {
    SCOPED_TRACE(w.args);
    RunResult r = Mksfx(w.args, scratch_.path());
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.output.find(w.expected), std::string::npos) << r.output;
  }
}

}  // namespace
}  // namespace mksfx_test
