// Output paths and folders: the small helpers, the join below the target
// folder, the name check, and the folder chain with its drive and UNC rules.
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/exit_code.h"
#include "extract/made_folders.h"
#include "extract/paths.h"
#include "core/session.h"
#include "core/recovery.h"
#include "platform/native/native_control.h"
#include "support/extract_harness.h"
#include "support/name_rule_cases.h"
#include "support/zip_builder.h"

namespace {

using fixture::BoxTexts;
using fixture::ExtractHarness;
using Bytes = std::vector<uint8_t>;

TEST(FileNamePart, ReturnsThePositionAfterTheLastSeparator) {
  struct Case {
    const char* path;
    size_t offset;
  };
  const Case cases[] = {
      {"C:\\dir\\", 7},  // the empty text at the end
      {"a.txt", 0},      // no separator: the whole path
      {"C:\\dir\\a.txt", 7},
      {"dir/sub/a.txt", 8},  // '/' counts too
      {"\\a.txt", 0},        // the first character is never looked at
      {"", 0},
  };
  for (const Case& c : cases) {
    char text[64];
    strcpy(text, c.path);
    EXPECT_EQ(FileNamePart(text), text + c.offset) << c.path;
    const char* constant = text;
    EXPECT_EQ(FileNamePart(constant), text + c.offset) << c.path;
  }
}

TEST(AppendSeparator, AddsOneBackslashUnlessOneIsThere) {
  const char* cases[][2] = {
      {"C:\\out/", "C:\\out/"},   {"", "\\"},     {"C:\\out", "C:\\out\\"},
      {"C:\\out\\", "C:\\out\\"}, {"C:", "C:\\"},
  };
  for (auto& c : cases) {
    char text[64];
    strcpy(text, c[0]);
    AppendSeparator(text);
    EXPECT_STREQ(text, c[1]) << c[0];
  }
}

TEST(StripTrailingSeparator, KeepsRootsAndForwardSlashes) {
  const char* cases[][2] = {
      {"C:\\", "C:\\"}, {"\\\\", "\\\\"}, {"C:\\TEMP\\", "C:\\TEMP"}, {"C:\\TEMP/", "C:\\TEMP/"},
      {"a\\", "a\\"},   {"ab\\", "ab"},   {"C:\\a\\\\", "C:\\a\\\\"}, {"", ""},
  };
  for (auto& c : cases) {
    char text[64];
    strcpy(text, c[0]);
    StripTrailingSeparator(text);
    EXPECT_STREQ(text, c[1]) << c[0];
  }
}

class PathsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(harness_.Prepare(fixture::BuildArchive({})), 0); }
  // What a run's end does with the folders it noted, here outside a run:
  // the list's block goes back before the platform is reset.
  void TearDown() override { ForgetMadeFolders(); }

  // A run's start for `folder`: the paths take the target and the system's
  // code page there.
  void SetTarget(const std::string& folder) {
    strcpy(target_, folder.c_str());
    BeginRun();
  }
  static void BeginRun() {
    RunSettings run = {};
    run.targetFolder = target_;
    BeginPaths(run);
  }
  // The entry's path, as the entry keeps it: the stored name, then joined.
  static void SetEntryPath(const std::string& name) { strcpy(path_, name.c_str()); }
  static const char* Path() { return path_; }
  static bool IsSafe(const char* name) {
    return JudgeStoredName(name, (int)strlen(name)) == NAME_ALLOWED;
  }

  // JoinTargetPath then CreateFolderChain, as for a file entry.
  int PrepareFile(const std::string& name) {
    SetEntryPath(name);
    return fixture::RunWithRecovery([] {
      JoinTargetPath(path_);
      CreateFolderChain(path_);
    });
  }
  int PrepareFolder(const std::string& name) {
    SetEntryPath(name);
    return fixture::RunWithRecovery([] { CreateFolderChain(path_); });
  }

  static std::vector<std::string> Calls() {
    std::vector<std::string> calls;
    for (const native::PathCall& call : native::PathCalls())
      calls.push_back(call.op + " " + call.path);
    return calls;
  }

  ExtractHarness harness_;
  static char target_[NAME_TEXT_SIZE];
  static char path_[NAME_TEXT_SIZE];
};

char PathsTest::target_[NAME_TEXT_SIZE];
char PathsTest::path_[NAME_TEXT_SIZE];

TEST_F(PathsTest, JoinPutsTheNameBelowTheTargetWithBackslashes) {
  struct Case {
    const char* target;
    const char* name;
    const char* path;
  };
  const Case cases[] = {
      {"C:\\out", "dir/sub/a.txt", "C:\\out\\dir\\sub\\a.txt"},
      {"C:\\out\\", "/a.txt", "C:\\out\\a.txt"},   // one leading separator dropped
      {"C:\\out", "//a.txt", "C:\\out\\\\a.txt"},  // only one
      {"C:\\out/", "a.txt", "C:\\out\\a.txt"},
      {"", "dir/a.txt", "dir\\a.txt"},
  };
  for (const Case& c : cases) {
    SetTarget(c.target);
    SetEntryPath(c.name);
    JoinTargetPath(path_);
    EXPECT_STREQ(Path(), c.path) << c.target << " + " << c.name;
  }
}

TEST_F(PathsTest, NameCheckRefusesEveryWayOutOfTheTarget) {
  struct Case {
    const char* target;
    const char* name;
    bool safe;
  };
  const Case cases[] = {
      {"C:\\out", "a.txt", true},
      {"C:\\out", "dir/sub/a.txt", true},
      {"C:\\out", "./a.txt", true},
      {"C:\\out", "..a/b.txt", true},
      {"C:\\out", "a..b.txt", true},
      {"C:\\out", "docs/", true},
      {"C:\\out", "../a.txt", false},
      {"C:\\out", "..\\a.txt", false},
      {"C:\\out", "a/../../b.txt", false},
      {"C:\\out", "a\\..\\..\\b.txt", false},
      {"C:\\out", "a/..", false},
      {"C:\\out", "../", false},
      {"C:\\out", "d/../../", false},
      {"C:\\out", "a/.../b.txt", false},  // the grandparent on Windows 9x
      {"C:\\out", "a/.. /b.txt", false},  // trailing blanks are dropped
      {"C:\\out", "C:/a.txt", false},
      {"C:\\out", "C:a.txt", false},
      {"C:\\out", "a.txt:stream", false},
      {"C:\\out", "a.txt::$DATA", false},
      // Reserved device names open the device, not a file in the folder.
      {"C:\\out", "COM1", false},
      {"C:\\out", "aux", false},
      {"C:\\out", "NUL", false},
      {"C:\\out", "COM1.txt", false},
      {"C:\\out", "sub/COM1", false},
      {"C:\\out", "COM1 ", false},
      {"C:\\out", "COM1.", false},
      {"C:\\out", "con .tar.gz", false},
      {"C:\\out", "Lpt9/a.txt", false},
      {"C:\\out", "PRN\\", false},
      {"C:\\out", "conin$", false},
      {"C:\\out", "CONOUT$.log", false},
      {"C:\\out", "COM\xB9", false},
      {"C:\\out", "COM0", true},
      {"C:\\out", "LPT10", true},
      {"C:\\out", "CONSOLE", true},
      {"C:\\out", "auxiliary.txt", true},
      {"C:\\out", "my.con", true},
      {"C:\\out", "a/xnul", true},
      // Below a real folder a leading separator only doubles the one after
      // the folder; such paths end in a failed folder creation.
      {"C:\\out", "/a.txt", true},
      {"C:\\out", "//a.txt", true},
      {"C:\\out", "\\\\srv\\sh\\a.txt", true},
      // With no folder, or a bare root, it would reach a root or a share.
      {"", "a.txt", true},
      {"", "docs/", true},
      {"", "/a.txt", false},
      {"", "\\a.txt", false},
      {"", "//srv/sh/a.txt", false},
      {"", "/docs/", false},
      {"\\", "/a.txt", true},
      {"\\", "a.txt", true},
      {"\\", "//srv/sh/a.txt", false},
      {"\\", "/docs/", false},
      {"/", "\\\\a.txt", false},
  };
  for (const Case& c : cases) {
    SetTarget(c.target);
    EXPECT_EQ(IsSafe(c.name), c.safe) << "'" << c.target << "' + '" << c.name << "'";
  }
}

// The shared table, as the stub judges names in the system's code page;
// the builder's tests take the same table.
TEST_F(PathsTest, StoredNamesAreJudgedByTheSharedRules) {
  SetTarget("C:\\out");
  for (const fixture::NameRuleCase& c : fixture::NameRuleCases()) {
    native::SetCodePage(c.codePage);
    BeginRun();  // a run takes the code page as it begins
    EXPECT_EQ(JudgeStoredName(c.name.data(), (int)c.name.size()), c.verdict)
        << "'" << c.name << "' in " << c.codePage;
  }
  native::SetCodePage(1252);
}

// Each kind of refused name has its report; none gets anything made for it,
// and the entries before it stay.
TEST(NameReports, EachRefusedNameSaysWhy) {
  using namespace std::string_literals;
  const char kOutside[] = ".  The entry would be written outside the target folder.";
  const struct {
    std::string name, shown, reason;
  } cases[] = {
      {"CLOCK$", "CLOCK$", ".  The entry names a device, not a file."},
      {"sub/COM\xB9.txt", "sub/COM\xB9.txt", ".  The entry names a device, not a file."},
      {"vis\0ible.txt"s, "vis", ".  Windows does not allow this name for a file or folder."},
      {"a*.txt", "a*.txt", ".  Windows does not allow this name for a file or folder."},
      {". .", ". .", ".  Windows does not allow this name for a file or folder."},
      {"../up.txt", "../up.txt", kOutside},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    ExtractHarness harness;
    Bytes archive = fixture::BuildArchive({fixture::StoredEntry("ok.txt", Bytes{'o', 'k'}),
                                           fixture::StoredEntry(c.name, Bytes{'x'})});
    EXPECT_EQ(harness.Extract(archive), ABORT_STOP);
    EXPECT_EQ(BoxTexts(),
              std::vector<std::string>{"Unsafe file name in ZIP: " + c.shown + c.reason});
    EXPECT_EQ(gSession.exitCode, EXIT_DAMAGED);
    EXPECT_EQ(fixture::ListTree(harness.Host("out")), std::vector<std::string>{"ok.txt"});
  }
}

TEST_F(PathsTest, ChainTestsEveryLevelAndCreatesTheMissingOnes) {
  SetTarget("C:\\out");
  ASSERT_EQ(PrepareFile("dir/sub/a.txt"), 0);
  EXPECT_EQ(Calls(),
            (std::vector<std::string>{"find C:", "find C:\\out", "mkdir C:\\out",
                                      "find C:\\out\\dir", "mkdir C:\\out\\dir",
                                      "find C:\\out\\dir\\sub", "mkdir C:\\out\\dir\\sub"}));
  EXPECT_TRUE(fixture::IsDirectory(harness_.Host("out/dir/sub")));
  EXPECT_FALSE(fixture::FileExists(harness_.Host("out/dir/sub/a.txt")));
  // The chain is known now: another file there costs no probe.
  size_t calls = native::PathCalls().size();
  ASSERT_EQ(PrepareFile("dir/sub/b.txt"), 0);
  EXPECT_EQ(native::PathCalls().size(), calls);
}

TEST_F(PathsTest, TheLastChainIsRememberedWithinARun) {
  SetTarget("C:\\out");
  struct Step {
    const char* name;
    std::vector<std::string> calls;  // the probes this entry adds
  };
  const Step steps[] = {
      {"dir/sub/a.txt",
       {"find C:", "find C:\\out", "mkdir C:\\out", "find C:\\out\\dir", "mkdir C:\\out\\dir",
        "find C:\\out\\dir\\sub", "mkdir C:\\out\\dir\\sub"}},
      {"dir/sub/b.txt", {}},  // same folder: nothing
      {"dir/c.txt", {}},      // a level above
      {"dir/other/d.txt", {"find C:\\out\\dir\\other", "mkdir C:\\out\\dir\\other"}},
      {"dir/sub/e.txt", {"find C:\\out\\dir\\sub"}},  // back: one probe
      {"dir/subway/f.txt", {"find C:\\out\\dir\\subway", "mkdir C:\\out\\dir\\subway"}},
      {"top.txt", {}},
  };
  size_t seen = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    ASSERT_EQ(PrepareFile(step.name), 0);
    std::vector<std::string> all = Calls();
    EXPECT_EQ(std::vector<std::string>(all.begin() + (long)seen, all.end()), step.calls);
    seen = all.size();
  }
  EXPECT_TRUE(fixture::IsDirectory(harness_.Host("out/dir/subway")));
}

TEST_F(PathsTest, FolderEntryIsJoinedInsideTheChainAndCreatedItself) {
  SetTarget("C:\\out");
  ASSERT_EQ(PrepareFolder("docs/"), 0);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"find C:", "find C:\\out", "mkdir C:\\out",
                                               "find C:\\out\\docs", "mkdir C:\\out\\docs"}));
  EXPECT_TRUE(fixture::IsDirectory(harness_.Host("out/docs")));
  EXPECT_STREQ(Path(), "docs/");  // the stored name is left as it was
}

TEST_F(PathsTest, DoubledSeparatorEndsWithTheFolderThatCannotBeCreated) {
  SetTarget("C:\\out");
  // The join gives "C:\\out\\\\a.txt", whose folder part is "C:\\out\\". A search ending in a
  // separator finds nothing, and creating the folder fails because it is already there, so the run
  // stops with "out" made.
  EXPECT_EQ(PrepareFile("//a.txt"), ABORT_STOP);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{
                            "Could not create \"C:\\out\\\" - unzip operation cancelled."});
  EXPECT_EQ(fixture::ListTree(harness_.Host("")),
            (std::vector<std::string>{"img/", "img/sfx.exe", "out/"}));
}

TEST_F(PathsTest, EmptyTargetWorksBelowTheCurrentFolder) {
  fixture::WriteFile(harness_.Host("cur/keep"), std::string("x"));
  ASSERT_TRUE(SetCurrentDirectoryA("C:\\cur"));
  SetTarget("");
  ASSERT_EQ(PrepareFile("dir/a.txt"), 0);
  EXPECT_STREQ(Path(), "dir\\a.txt");
  EXPECT_TRUE(fixture::IsDirectory(harness_.Host("cur/dir")));
}

TEST_F(PathsTest, ServerAndShareOfAUncTargetAreNeverTouched) {
  fixture::TempDir share;
  // The calls expected below begin at "out", under the share: server and share are no folders that
  // could be searched for or created.
  native::MapShare("\\\\server\\share", share.path());
  SetTarget("\\\\server\\share\\out");
  ASSERT_EQ(PrepareFile("sub/a.txt"), 0);
  EXPECT_EQ(Calls(), (std::vector<std::string>{
                         "find \\\\server\\share\\out", "mkdir \\\\server\\share\\out",
                         "find \\\\server\\share\\out\\sub", "mkdir \\\\server\\share\\out\\sub"}));
  EXPECT_TRUE(fixture::IsDirectory(share / "out/sub"));
}

TEST_F(PathsTest, MissingDriveIsReportedWithItsLetterBeforeAnythingIsMade) {
  SetTarget("Q:\\x");
  EXPECT_EQ(PrepareFile("a.txt"), ABORT_STOP);
  EXPECT_EQ(BoxTexts(),
            std::vector<std::string>{"Drive Q is not a valid drive, unzip operation cancelled."});
  EXPECT_TRUE(Calls().empty());
}

TEST_F(PathsTest, JoinedPathLongerThanTheBufferIsRefused) {
  std::string target = "C:\\" + std::string(60, 't');  // 63 characters
  SetTarget(target);
  // 63 + 1 + 199 = 263: the longest path an entry's path holds.
  ASSERT_EQ(PrepareFile(std::string(199, 'n')), 0);
  EXPECT_EQ(strlen(Path()), 263u);

  native::ClearBoxes();
  std::string name(200, 'm');
  EXPECT_EQ(PrepareFile(name), ABORT_STOP);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"File name too long: " + name});
  EXPECT_STREQ(Path(), name.c_str());

  // A folder entry is joined inside the chain, with the same limit.
  native::ClearBoxes();
  std::string folder = std::string(199, 'f') + "/";
  size_t callsBefore = native::PathCalls().size();
  EXPECT_EQ(PrepareFolder(folder), ABORT_STOP);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"File name too long: " + folder});
  EXPECT_EQ(native::PathCalls().size(), callsBefore);
  EXPECT_EQ(PrepareFolder(std::string(198, 'f') + "/"), 0);
}

TEST_F(PathsTest, LongestTargetAndNameStayInsideTheBuffers) {
  // 260 + 1 + 200 characters: far over the limit, refused without overflow.
  SetTarget("C:\\" + std::string(257, 'x'));
  std::string name(200, 'y');
  EXPECT_EQ(PrepareFile(name), ABORT_STOP);
  EXPECT_EQ(PrepareFolder(std::string(199, 'z') + "\\"), ABORT_STOP);
  // One box for each refusal, as nothing clears them in between.
  EXPECT_EQ(BoxTexts().size(), 2u);
}

TEST_F(PathsTest, PathExistsReportsFoldersAndTakesPatterns) {
  fixture::WriteFile(harness_.Host("out/a.txt"), std::string("x"));
  bool isFolder = true;
  EXPECT_TRUE(PathExists("C:\\out\\a.txt", &isFolder));
  EXPECT_FALSE(isFolder);
  EXPECT_TRUE(PathExists("C:\\out", &isFolder));
  EXPECT_TRUE(isFolder);
  EXPECT_TRUE(PathExists("C:\\out\\*.txt"));
  EXPECT_FALSE(PathExists("C:\\out\\b.txt"));
  EXPECT_FALSE(PathExists("C:\\out\\"));  // a search may not end in a separator
  EXPECT_TRUE(CreateFolder("C:\\out\\new"));
  EXPECT_FALSE(CreateFolder("C:\\out\\new"));
}

}  // namespace
