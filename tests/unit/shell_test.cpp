// The default target folder, double-byte separators, the folder browser,
// the archiver launch, and the help and about boxes.
#include <string.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/config.h"
#include "core/messages.h"
#include "core/session.h"
#include "core/recovery.h"
#include "platform/native/native_control.h"
#include "platform/shell_types.h"
#include "resources/catalog.h"
#include "support/fixture.h"
#include "support/platform_fixture.h"
#include "startup/startup.h"
#include "ui/folder.h"
#include "ui/help_about.h"
#include "ui/launcher.h"
#include "ui/main_dialog.h"
#include "ui/ui.h"

namespace {

// Covers the parts of the program that talk to the shell and the environment: choosing a default
// folder, browsing for one, starting the registered archiver, and showing the help and about
// boxes. Each test scripts the native layer (code page, variables, registry value, Shift key),
// calls one function, and compares its result with the calls and boxes that layer recorded.
// ShellTest supplies the loaded messages, an owner window and an image path. BrowseTest builds on
// it and replaces three shell functions with fakes, which take their orders from gBrowser and log
// into it.
const char kCaption[] = "Folvex Self-Extractor";
// Key below the classes root whose value the launch tests set or remove.
const char kOpenCommand[] = "folvex\\shell\\open\\command";
const HWND kDialog = (HWND)(intptr_t)0xD1A;

// The shared state with the real message catalog loaded, drive C: mapped.
class ShellTest : public PlatformFixture {
 protected:
  // The base fixture and the state reset come first, since the catalog, dialog window and image
  // path set afterwards are what the tests rely on. The catalog loads inside RunWithRecovery, so
  // an abort while loading shows up as a nonzero code and the test body is not run.
  void SetUp() override {
    PlatformFixture::SetUp();
    ResetProcessState();
    ASSERT_EQ(fixture::RunWithRecovery(LoadMessageCatalog), 0);
    SetMainDialogWindow(kDialog);
    lstrcpyA(gSession.imagePath, "C:\\dl\\setup.exe");
  }
  void TearDown() override {
    fixture::ReleaseTestState();
    PlatformFixture::TearDown();
  }
};

// --- double-byte separators ---

TEST_F(ShellTest, DbcsSeparatorFollowsTheCodePage) {
  // The answer depends on reading whole characters from the start of the path. In code page 932
  // the byte 0x95 takes the following 0x5C with it, so that byte is half a character although it
  // equals a backslash; a plain byte search would mistake it for a separator.
  struct Case {
    UINT codePage;
    const char* path;
    bool expected;
  };
  const Case cases[] = {
      {932, "C:\\\x95\x5C\\x", true},      // trail byte 0x5C
      {932, "C:\\a\x95\x5C", true},        // at the very end
      {932, "C:\\\x82\xA0\\x", false},     // a double-byte character without one
      {932, "\x82\xA0\\\x82\xA0", false},  // a real separator between two
      {932, "C:\\x\x95", false},           // a lead byte with nothing after it
      {932, "C:\\\xA5\x5C", false},        // 0xA5 is a single-byte character there
      {936, "C:\\\xA5\x5C", true},         // but a lead byte in Chinese
      {1252, "C:\\\x95\x5C", false},       // single-byte code page: two characters
      {932, "", false},
  };
  for (const Case& c : cases) {
    native::SetCodePage(c.codePage);
    EXPECT_EQ(HasDbcsSeparator(c.path), c.expected) << c.codePage << " " << c.path;
  }
  // A null path is accepted and counts as having no such separator.
  EXPECT_FALSE(HasDbcsSeparator(nullptr));
}

// --- default folder ---

TEST_F(ShellTest, DefaultFolderTriesTmpThenTempThenTheWindowsFolder) {
  // Needed by the last case, which falls back to a TEMP folder inside it. The folders named by TMP
  // and TEMP are not created by this test.
  MakeFolder("WINDOWS");
  struct Case {
    const char* tmp;  // nullptr: not set
    const char* temp;
    UINT codePage;
    const char* expected;
  };
  const std::string longValue = "C:\\" + std::string(258, 'x');  // 261 characters
  const Case cases[] = {
      {"C:\\tmpdir", "C:\\tempdir", 1252, "C:\\tmpdir"},
      {"", "C:\\tempdir", 1252, "C:\\tempdir"},  // empty TMP
      {nullptr, "C:\\tempdir", 1252, "C:\\tempdir"},
      {"C:\\TEMP\\", nullptr, 1252, "C:\\TEMP"},  // trailing backslash goes
      {"C:\\", nullptr, 1252, "C:\\"},            // a root keeps it
      {"\\\\srv\\share\\", nullptr, 1252, "\\\\srv\\share"},
      {"C:\\\x95\x5C", "C:\\tempdir", 932, "C:\\tempdir"},      // separator inside a character
      {longValue.c_str(), "C:\\tempdir", 1252, "C:\\tempdir"},  // does not fit the read
      {nullptr, nullptr, 1252, "C:\\WINDOWS\\TEMP"},
  };
  for (const Case& c : cases) {
    // Both variables are removed first, so a nullptr in the table really means "not set" and not
    // the value of the previous case.
    native::RemoveEnvironment("TMP");
    native::RemoveEnvironment("TEMP");
    if (c.tmp) native::SetEnvironment("TMP", c.tmp);
    if (c.temp) native::SetEnvironment("TEMP", c.temp);
    native::SetCodePage(c.codePage);
    char target[PATH_TEXT_SIZE] = "unchanged";
    EXPECT_TRUE(DefaultTargetFolder(target)) << c.expected;
    EXPECT_STREQ(target, c.expected);
  }
  // The test never makes this folder itself; the fallback in the last case has to create it.
  EXPECT_TRUE(fixture::IsDirectory(Host("WINDOWS/TEMP")));
}

TEST_F(ShellTest, WindowsTempFolderIsMadeOnceAndKept) {
  MakeFolder("WINDOWS");
  char target[PATH_TEXT_SIZE] = "";
  ASSERT_TRUE(DefaultTargetFolder(target));
  ASSERT_TRUE(fixture::IsDirectory(Host("WINDOWS/TEMP")));
  // The log of path calls keeps growing, so its length is noted here and only calls made by the
  // second DefaultTargetFolder are searched for a mkdir.
  size_t callsBefore = native::PathCalls().size();
  ASSERT_TRUE(DefaultTargetFolder(target));
  EXPECT_STREQ(target, "C:\\WINDOWS\\TEMP");
  for (size_t i = callsBefore; i < native::PathCalls().size(); i++)
    EXPECT_NE(native::PathCalls()[i].op, "mkdir") << native::PathCalls()[i].path;
}

TEST_F(ShellTest, NoUsableCandidateLeavesTheTargetAlone) {
  struct Case {
    const char* what;
    std::string windowsFolder;
    bool temPIsFile;
  };
  // TMP and TEMP are not set here, which leaves the Windows folder as the candidate. The last path
  // has 3 + 247 = 250 characters.
  const Case cases[] = {
      {"a file named TEMP", "C:\\WINDOWS", true},
      {"a Windows folder that is not there", "C:\\NOWIN", false},
      {"a Windows folder too long to read", "C:\\" + std::string(247, 'w'), false},
  };
  MakeFolder("WINDOWS");
  MakeFile("WINDOWS/TEMP", "not a folder");
  for (const Case& c : cases) {
    native::SetWindowsFolder(c.windowsFolder);
    char target[PATH_TEXT_SIZE] = "unchanged";
    EXPECT_FALSE(DefaultTargetFolder(target)) << c.what;
    EXPECT_STREQ(target, "unchanged") << c.what;
  }
  // The file named TEMP must not be replaced or deleted, and a missing Windows folder must not be
  // created just to put TEMP into it.
  EXPECT_TRUE(HostExists("WINDOWS/TEMP"));
  EXPECT_FALSE(HostExists("NOWIN"));
}

TEST_F(ShellTest, WindowsTempWithADbcsSeparatorIsRefusedButStays) {
  // The Windows folder C:\<0x95 0x5C> is one folder in code page 932, as on
  // Windows: TEMP is made inside it, and then refused. (The fixture's Host()
  // would turn the 0x5C into '/': the host path is joined here.)
  std::string windows = Host("") + "\x95\x5C";
  std::filesystem::create_directories(windows);
  native::SetWindowsFolder("C:\\\x95\x5C");
  // The native code page and the session's double-byte flag are separate settings; this test skips
  // start-up and has to set both.
  native::SetCodePage(932);
  gSession.doubleByteCodePage = true;  // as start-up sets it for 932
  char target[PATH_TEXT_SIZE] = "unchanged";
  EXPECT_FALSE(DefaultTargetFolder(target));
  EXPECT_STREQ(target, "unchanged");
  EXPECT_TRUE(fixture::IsDirectory(windows + "/TEMP"));
}

// --- folder browser ---

struct BrowserScript {
  // The fields down to chosenPath steer the fakes, and their defaults describe a successful
  // choice. A test changes one of them to provoke a single failure.
  HRESULT mallocResult = S_OK;
  bool choose = true;
  bool convert = true;
  const char* chosenPath = "C:\\Users\\me\\Unzipped";
  // What the stub did.
  int browses = 0;
  BROWSEINFOA request = {};
  // Copied as text during the call, because the request holds only a pointer that need not outlive
  // it.
  std::string title;
  std::vector<void*> freed;
  int releases = 0;
};
// Global because the fakes are plain functions with no argument through which a test could pass
// its script.
BrowserScript gBrowser;
// A made-up address that serves as a token: it is compared and logged but must never be
// dereferenced.
ITEMIDLIST* const kChosenList = (ITEMIDLIST*)(intptr_t)0x1D1;

// Frees nothing and only logs into gBrowser, so a test can check that the chosen list is handed
// back and the allocator released. Release returns the number of calls so far, not a remaining
// reference count.
struct FakeAllocator : IMalloc {
  ULONG Release() override { return (ULONG)++gBrowser.releases; }
  void Free(void* block) override { gBrowser.freed.push_back(block); }
};
FakeAllocator gAllocator;

// On a scripted failure the caller's pointer is left untouched.
HRESULT FakeGetMalloc(IMalloc** allocator) {
  if (FAILED(gBrowser.mallocResult)) return gBrowser.mallocResult;
  *allocator = &gAllocator;
  return S_OK;
}

// A null result plays the part of the user cancelling. The request is copied so that its fields
// can be checked after the browser call has returned.
LPITEMIDLIST FakeBrowse(BROWSEINFOA* request) {
  gBrowser.browses++;
  gBrowser.request = *request;
  gBrowser.title = request->lpszTitle ? request->lpszTitle : "";
  return gBrowser.choose ? kChosenList : nullptr;
}

// Any list other than the token from FakeBrowse also fails, so passing on the wrong list is
// noticed. Failure writes an empty path, which would show up in the field if the caller ignored
// the result.
BOOL FakePathFromIdList(LPCITEMIDLIST list, LPSTR path) {
  if (list != kChosenList || !gBrowser.convert) {
    path[0] = '\0';
    return FALSE;
  }
  lstrcpyA(path, gBrowser.chosenPath);
  return TRUE;
}

class BrowseTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    // The script outlives a test, so each one starts from a fresh copy with its counters at zero.
    gBrowser = BrowserScript();
    UseShellFunctions(&FakeBrowse, &FakeGetMalloc, &FakePathFromIdList);
    // A known starting value, so that an unchanged target can be told from one that was
    // overwritten.
    lstrcpyA(gSession.targetFolder, "C:\\before");
  }
  // Picks from all recorded window calls the texts written to the folder field, in order. An empty
  // list means the field was not touched.
  std::vector<std::string> FieldTexts() {
    std::vector<std::string> texts;
    for (const native::WindowCall& call : native::WindowCalls())
      if (call.op == "SetDlgItemTextA" && call.item == IDC_FOLDER) texts.push_back(call.text);
    return texts;
  }
};

TEST_F(BrowseTest, ChosenFolderGoesIntoTheField) {
  BrowseForTargetFolder(kDialog, gSession.targetFolder);
  ASSERT_EQ(gBrowser.browses, 1);
  EXPECT_EQ(gBrowser.request.hwndOwner, kDialog);
  EXPECT_EQ(gBrowser.request.pidlRoot, nullptr);
  EXPECT_NE(gBrowser.request.pszDisplayName, nullptr);
  EXPECT_EQ(gBrowser.title, "Unzip to Folder:");
  EXPECT_EQ(gBrowser.request.ulFlags, 9u);
  EXPECT_EQ(gBrowser.request.lpfn, nullptr);
  EXPECT_EQ(gBrowser.request.lParam, 0);
  EXPECT_EQ(FieldTexts(), std::vector<std::string>{"C:\\Users\\me\\Unzipped"});
  EXPECT_STREQ(gSession.targetFolder, "C:\\Users\\me\\Unzipped");
  // The list belongs to the caller once the browser returns it: it has to be freed exactly once
  // through the allocator, and the allocator released once.
  EXPECT_EQ(gBrowser.freed, std::vector<void*>{kChosenList});
  EXPECT_EQ(gBrowser.releases, 1);
}

TEST_F(BrowseTest, CancelOrAFailedConversionLeavesTheField) {
  gBrowser.choose = false;
  BrowseForTargetFolder(kDialog, gSession.targetFolder);
  EXPECT_EQ(gBrowser.browses, 1);
  EXPECT_TRUE(FieldTexts().empty());
  EXPECT_STREQ(gSession.targetFolder, "C:\\before");
  // Cancelling yields no list, so there is nothing to free, but the allocator was obtained and
  // must still be released.
  EXPECT_TRUE(gBrowser.freed.empty());
  EXPECT_EQ(gBrowser.releases, 1);

  gBrowser = BrowserScript();
  gBrowser.convert = false;
  BrowseForTargetFolder(kDialog, gSession.targetFolder);
  EXPECT_TRUE(FieldTexts().empty());
  // A list was returned even though its conversion failed, so it still has to be freed.
  EXPECT_EQ(gBrowser.freed, std::vector<void*>{kChosenList});
  EXPECT_EQ(gBrowser.releases, 1);
}

// The allocator is obtained before the browser opens, and without it no browser appears. Nothing
// was acquired, so nothing is released either.
TEST_F(BrowseTest, NoAllocatorNoBrowser) {
  gBrowser.mallocResult = E_FAIL;
  BrowseForTargetFolder(kDialog, gSession.targetFolder);
  EXPECT_EQ(gBrowser.browses, 0);
  EXPECT_EQ(gBrowser.releases, 0);
  EXPECT_TRUE(FieldTexts().empty());
}

// --- archiver launch ---

std::string NotInstalledText() { return GetMessageText(MSG_NOT_INSTALLED); }

TEST_F(ShellTest, ArchiverCommandFromTheRegisteredValue) {
  struct Case {
    const char* value;
    const char* imagePath;
    bool multiDisk;
    bool partsAreExe;
    const char* expected;
  };
  // An unquoted program ends at its first blank, a quoted one at its closing quote. Of the last
  // three rows only the first changes the extension: that takes the multi-disk flag without the
  // flag for .exe parts, so A:\DATA.EXE becomes A:\DATA.zip.
  const Case cases[] = {
      // The placeholder gives way to the quoted image path.
      {"C:\\ARC\\ARC32.EXE \"%1\"", "C:\\dl\\setup.exe", false, false,
       "C:\\ARC\\ARC32.EXE \"C:\\dl\\setup.exe\""},
      // Everything after the program goes, not only the placeholder.
      {"C:\\ARC\\ARC32.EXE /open \"%1\" /x", "C:\\dl\\setup.exe", false, false,
       "C:\\ARC\\ARC32.EXE \"C:\\dl\\setup.exe\""},
      {"C:\\ARC\\ARC32.EXE \"%1\"", "C:\\My Downloads\\my setup.exe", false, false,
       "C:\\ARC\\ARC32.EXE \"C:\\My Downloads\\my setup.exe\""},
      // A quoted program path keeps its blanks.
      {"\"C:\\Program Files\\Arc\\arc.exe\" \"%1\"", "C:\\dl\\setup.exe", false, false,
       "\"C:\\Program Files\\Arc\\arc.exe\" \"C:\\dl\\setup.exe\""},
      {"\"C:\\Program Files\\Arc\\arc.exe\"", "C:\\dl\\setup.exe", false, false,
       "\"C:\\Program Files\\Arc\\arc.exe\" \"C:\\dl\\setup.exe\""},
      // No blank at all: one is added.
      {"C:\\ARC\\ARC32.EXE", "C:\\dl\\setup.exe", false, false,
       "C:\\ARC\\ARC32.EXE \"C:\\dl\\setup.exe\""},
      {"  C:\\ARC\\ARC32.EXE %1", "C:\\dl\\setup.exe", false, false,
       "C:\\ARC\\ARC32.EXE \"C:\\dl\\setup.exe\""},
      // A set of .zip pieces opens the piece of the same name.
      {"C:\\ARC\\ARC32.EXE \"%1\"", "A:\\DATA.EXE", true, false,
       "C:\\ARC\\ARC32.EXE \"A:\\DATA.zip\""},
      {"C:\\ARC\\ARC32.EXE \"%1\"", "A:\\DATA.EXE", true, true,
       "C:\\ARC\\ARC32.EXE \"A:\\DATA.EXE\""},
      {"C:\\ARC\\ARC32.EXE \"%1\"", "A:\\DATA.EXE", false, true,
       "C:\\ARC\\ARC32.EXE \"A:\\DATA.EXE\""},
  };
  for (const Case& c : cases) {
    native::SetClassesRootValue(kOpenCommand, c.value);
    lstrcpyA(gSession.imagePath, c.imagePath);
    sfxConfig.flags = (c.multiDisk ? SFX_MULTI_DISK : 0) | (c.partsAreExe ? SFX_PARTS_ARE_EXE : 0);
    // Started programs add up over the cases, so each case is measured against the count before
    // it.
    size_t before = native::ProgramsStarted().size();
    EXPECT_TRUE(LaunchArchiver()) << c.value;
    ASSERT_EQ(native::ProgramsStarted().size(), before + 1) << c.value;
    EXPECT_EQ(native::ProgramsStarted().back(), c.expected);
  }
  EXPECT_TRUE(native::Boxes().empty());
}

TEST_F(ShellTest, ArchiverNotAvailableShowsTheNotInstalledBox) {
  const std::string longProgram = "C:\\" + std::string(240, 'p') + ".exe";  // 247 characters
  struct Case {
    const char* what;
    const char* value;  // nullptr: key missing
    bool shift;
  };
  const std::string tooLongToRead = "C:\\ARC.EXE " + std::string(250, 'a');  // 261 characters
  // The value has 247 + 3 = 250 characters. The command would need the 247 of the program, a blank
  // and the 17 of the quoted image path, 265 in all.
  const std::string tooLongToRun = longProgram + " %1";  // fits the read, not the command
  const Case cases[] = {
      {"key missing", nullptr, false},
      {"Shift held", "C:\\ARC\\ARC32.EXE \"%1\"", true},
      {"empty value", "", false},
      {"only blanks", "   ", false},
      {"a quote left open", "\"C:\\Program Files\\Arc\\arc.exe %1", false},
      {"longer than the read", tooLongToRead.c_str(), false},
      {"no room for the path", tooLongToRun.c_str(), false},
  };
  for (const Case& c : cases) {
    native::ClearBoxes();
    if (c.value)
      native::SetClassesRootValue(kOpenCommand, c.value);
    else
      native::RemoveClassesRootValue(kOpenCommand);
    // Set in every case, so the Shift key held in the second one is up again for the rest.
    native::SetKeyDown(VK_SHIFT, c.shift);
    EXPECT_FALSE(LaunchArchiver()) << c.what;
    // This list is not cleared between cases: one program started by any of them would fail all
    // that follow.
    EXPECT_TRUE(native::ProgramsStarted().empty()) << c.what;
    ASSERT_EQ(native::Boxes().size(), 1u) << c.what;
    const native::ShownBox& box = native::Boxes()[0];
    EXPECT_EQ(box.owner, kDialog);
    EXPECT_EQ(box.text, NotInstalledText());
    EXPECT_EQ(box.caption, kCaption);
    EXPECT_EQ(box.style, (UINT)MB_OK);
  }
}

TEST_F(ShellTest, ArchiverThatFailsToStartKeepsTheDialogSilently) {
  native::SetClassesRootValue(kOpenCommand, "C:\\ARC\\MISSING.EXE \"%1\"");
  // WinExec reports success with values above 31, so 31 and 32 lie on either side of the limit.
  const struct {
    UINT result;
    bool started;
  } cases[] = {{0, false}, {2, false}, {31, false}, {32, true}};
  for (const auto& c : cases) {
    native::SetWinExecResult(c.result);
    EXPECT_EQ(LaunchArchiver(), c.started) << c.result;
  }
  // Failed attempts are recorded as well: four cases, four entries. Unlike a missing registration,
  // a failed start shows no box.
  EXPECT_EQ(native::ProgramsStarted().size(), 4u);
  EXPECT_TRUE(native::Boxes().empty());
}

TEST_F(ShellTest, RunCommandLineJoinsParametersWithABlank) {
  // Empty parameters must not leave a trailing blank, as the list of started programs confirms
  // below.
  EXPECT_EQ(RunCommandLine("C:\\A.EXE", ""), 33u);
  EXPECT_EQ(RunCommandLine("C:\\A.EXE", "\"x y\""), 33u);
  // 8 + 1 + 730 characters and the NUL fill the 740 bytes exactly.
  std::string tooLong(731, 'p');
  // One character more needs 8 + 1 + 731 + 1 = 741 bytes. The result is 0 and nothing is started,
  // so this command is absent from the list below.
  EXPECT_EQ(RunCommandLine("C:\\A.EXE", tooLong.c_str()), 0u);
  std::string fitting(730, 'p');
  EXPECT_EQ(RunCommandLine("C:\\A.EXE", fitting.c_str()), 33u);
  EXPECT_EQ(native::ProgramsStarted(),
            (std::vector<std::string>{"C:\\A.EXE", "C:\\A.EXE \"x y\"", "C:\\A.EXE " + fitting}));
}

// --- help and about ---

TEST_F(ShellTest, HelpNamesTheFileWhileItFits) {
  std::string format = GetMessageText(MSG_HELP);
  size_t at = format.find("%s");
  ASSERT_NE(at, std::string::npos);
  // Builds the expected text by putting the name in place of the two characters of "%s".
  auto helpWith = [&](const std::string& name) {
    std::string text = format;
    return text.replace(at, 2, name);
  };
  const std::string fits(240, 'n');  // the text is then 499 characters
  const std::string tooLong(241, 'n');
  const std::string names[] = {"setup.exe", fits, tooLong};
  const std::string expected[] = {helpWith("setup.exe"), helpWith(fits),
                                  helpWith(GetMessageText(MSG_THIS_FILE))};
  for (int i = 0; i < 3; i++) {
    native::ClearBoxes();
    // The path includes the folder, but the expected text holds only the file name. At 241
    // characters the name gives way to the general wording from the catalog.
    lstrcpyA(gSession.imagePath, ("C:\\" + names[i]).c_str());
    ShowHelp();
    ASSERT_EQ(native::Boxes().size(), 1u);
    EXPECT_EQ(native::Boxes()[0].text, expected[i]) << names[i].size();
    EXPECT_EQ(native::Boxes()[0].caption, kCaption);
    EXPECT_EQ(native::Boxes()[0].style, (UINT)MB_OK);
    EXPECT_EQ(native::Boxes()[0].owner, kDialog);
  }
  // Ties the 240 above to the catalog: if the help text changes length, the limit tested here
  // moves, and this check says so.
  EXPECT_EQ(expected[1].size(), 499u);
}

TEST_F(ShellTest, AboutShowsItsText) {
  ShowAbout();
  ASSERT_EQ(native::Boxes().size(), 1u);
  EXPECT_EQ(native::Boxes()[0].text, GetMessageText(MSG_ABOUT));
  EXPECT_EQ(native::Boxes()[0].caption, kCaption);
  EXPECT_EQ(native::Boxes()[0].style, (UINT)MB_OK);
  EXPECT_EQ(native::Boxes()[0].owner, kDialog);
  // Checked against a literal too, since comparing with the catalog alone would also accept a
  // wrong catalog entry.
  EXPECT_NE(native::Boxes()[0].text.find("Folvex Self-Extractor"), std::string::npos);
}

}  // namespace
