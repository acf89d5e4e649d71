// Start-up: the command tail, the options, and the main body run natively on
// built images (version gate, -info, complete marker, start prompt, -AUTO,
// teardown).
#include <gtest/gtest.h>
#include <string.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/exit_code.h"
#include "core/report.h"
#include "core/session.h"
#include "core/recovery.h"
#include "crypt/crypt.h"
#include "extract/archive_input.h"
#include "platform/native/native_control.h"
#include "platform/native/ui_hooks.h"
#include "core/config.h"
#include "resources/catalog.h"
#include "startup/startup.h"
#include "support/fixture.h"
#include "support/zip_builder.h"
#include "ui/main_dialog.h"
#include "ui/ui.h"
#include "ui/folder.h"

namespace {

using fixture::Bytes;

// Runs start-up code in three layers: the command-tail search alone, the option parser on a
// prepared state, and the whole main body on an image written to a temporary drive. For the main
// body a test adjusts the image specification, scripts the dialog clicks or box answers, calls
// Run, and then compares boxes, extracted files and the state left in gState. Scripts and fault
// injection have to be in place before the run they are meant for. A test that runs the main body
// again first clears the boxes and releases the state, because each run starts by zeroing gState.
const char kHeaderCorrupt[] =
    "Folvex Self-Extractor header corrupt.  Possible cause:  bad disk or file transfer error";
const char kDamaged[] =
    "Zip file is damaged, truncated, or has been changed since it was created.   If you "
    "downloaded this file, try downloading again.";

// --- FindCommandTail ------------------------------------------------------

struct TailCase {
  const char* commandLine;
  const char* tail;
};

// The result depends on the first character: a quoted name ends at the next quote, another name at
// the next blank. For two blanks and an x, the first blank counts as the start of the name, the
// second one ends it, and the tail is x.
TEST(FindCommandTail, QuotedAndUnquotedProgramNames) {
  const TailCase cases[] = {
      // After a quoted name the blank behind the closing quote stays.
      {"\"C:\\Program Files\\setup.exe\" -AUTO \"D:\\my out\"", " -AUTO \"D:\\my out\""},
      {"\"C:\\setup.exe\"-info", "-info"},
      {"\"C:\\setup.exe\"", ""},
      // Unclosed quote: the name runs to the end.
      {"\"C:\\a b.exe -AUTO D:\\x", ""},
      // After an unquoted name exactly one blank is skipped.
      {"C:\\setup.exe -auto d:\\out", "-auto d:\\out"},
      {"C:\\setup.exe  two", " two"},
      {"C:\\setup.exe", ""},
      // The search starts at the second character.
      {"\"\"", ""},
      {"\"\" x", " x"},
      {"  x", "x"},
      {"", ""},
  };
  for (const TailCase& c : cases) {
    EXPECT_STREQ(FindCommandTail(c.commandLine), c.tail) << "command line: " << c.commandLine;
  }
}

// --- ParseOptions ---------------------------------------------------------

// Prepares a small image so that the catalog (which holds the option words)
// is loaded.
class StartupOptions : public ::testing::Test {
 protected:
  void SetUp() override {
    // The platform layer is reset before the drive is created, so nothing from an earlier test
    // mixes with this one.
    native::Reset();
    drive_ = std::make_unique<fixture::TempDrive>('C');
    fixture::ImageSpec spec;
    // Static, so the archive is built once and shared by all tests of this class.
    static const Bytes archive =
        fixture::ZipWithPython({{"a.txt", fixture::MakeData("text", 100), 8}});
    spec.archive = archive;
    fixture::Image image = fixture::BuildImage(spec);
    fixture::WriteFile(drive_->HostPath("SFX.EXE"), image.bytes);
    ASSERT_EQ(fixture::PrepareForTest("C:\\SFX.EXE", image.config), 0);
    // Drops whatever preparation may have shown, so the box checks in the tests count only their
    // own.
    native::ClearBoxes();
  }
  // The prepared state holds the image open, so it is released before the drive underneath goes
  // away.
  void TearDown() override {
    fixture::ReleaseTestState();
    drive_.reset();
    native::Reset();
  }
  std::unique_ptr<fixture::TempDrive> drive_;
};

struct OptionCase {
  const char* tail;
  // The flag's value before the call lets a row tell a switch that clears or sets it from one that
  // leaves it alone.
  bool autoBefore;
  bool autoAfter;
  const char* folderAfter;  // the header gave "HDR"
};

TEST_F(StartupOptions, FirstSwitchDecides) {
  const OptionCase cases[] = {
      {" -AUTO \"D:\\my out\"", false, true, "D:\\my out"},
      // Only the option word is capitalised; the folder keeps its case.
      {"-auto d:\\Out", false, true, "d:\\Out"},
      {"/AUTO d:\\out", false, true, "d:\\out"},
      // Without a blank the folder comes from the capitalised word: bit 5
      // goes in every byte, so ':' (0x3A) becomes 0x1A.
      {"-AUTOd:\\out", false, true, "D\x1a\\OUT"},
      {"-AUTOMATIC", false, true, "MATIC"},
      {"-AUTO", false, true, "HDR"},
      {"-auto    ", false, true, "HDR"},
      // Unquoted: the whole rest, blanks and later words included.
      {"-AUTO D:\\Out more words", false, true, "D:\\Out more words"},
      // Quoted: ends at the closing quote, what follows is dropped.
      {"-AUTO \"D:\\a b\" rest", false, true, "D:\\a b"},
      {"-AUTO \"D:\\no close", false, true, "D:\\no close"},
      {"-NOAUTO", true, false, "HDR"},
      {"/noauto D:\\x", true, false, "HDR"},
      {"-NoAutoMatic", true, false, "HDR"},
      // Only the first switch is examined.
      {"/x -AUTO D:\\x", false, false, "HDR"},
      {"/x -AUTO D:\\x", true, true, "HDR"},
      {"-AUT", false, false, "HDR"},
      {"x -AU", false, false, "HDR"},
      {"no switch at all", true, true, "HDR"},
      {"", false, false, "HDR"},
      {"-info", false, false, "HDR"},
  };
  for (const OptionCase& c : cases) {
    gSession.autoUnzip = c.autoBefore;
    lstrcpyA(gSession.targetFolder, "HDR");
    ParseOptions(c.tail);
    EXPECT_EQ(gSession.autoUnzip, c.autoAfter) << "tail: " << c.tail;
    EXPECT_STREQ(gSession.targetFolder, c.folderAfter) << "tail: " << c.tail;
  }
  EXPECT_TRUE(native::Boxes().empty());
}

// The recovery wrapper is given a function without arguments, so the tail travels to the parser
// through this global.
std::string gTail;
void ParseTail() { ParseOptions(gTail.c_str()); }

TEST_F(StartupOptions, FolderLongerThanTheFieldIsRefused) {
  std::string longest = "D:\\" + std::string(257, 'x');  // 260 characters
  const struct {
    std::string tail;
    bool refused;
  } cases[] = {
      {"-AUTO " + longest, false},        {"-AUTO \"" + longest + "\" trailing words", false},
      {"-AUTO " + longest + "y", true},   {"-AUTO \"" + longest + "y\"", true},
      {"-AUTO \"" + longest + "y", true},
  };
  for (const auto& c : cases) {
    lstrcpyA(gSession.targetFolder, "HDR");
    native::ClearBoxes();
    gTail = c.tail;
    int code = fixture::RunWithRecovery(ParseTail);
    SCOPED_TRACE(c.tail.size());
    if (c.refused) {
      EXPECT_EQ(code, 2);
      ASSERT_EQ(native::Boxes().size(), 1u);
      EXPECT_EQ(native::Boxes()[0].text, "Error in folder name specfied on the command line.");
      EXPECT_EQ(native::Boxes()[0].style, (UINT)(MB_OK | MB_ICONERROR));
      EXPECT_STREQ(gSession.targetFolder, "HDR");
    } else {
      EXPECT_EQ(code, 0);
      EXPECT_TRUE(native::Boxes().empty());
      EXPECT_EQ(std::string(gSession.targetFolder), longest);
    }
  }
}

// A quoted folder is read as Windows programs read a quoted argument
// (CommandLineToArgvW, the C runtime): \" is a literal quote, 2n
// backslashes before a quote are n, and the quote delimits. A folder that
// then holds a quote names no folder and is refused (exit 3); one a script
// quoted again must never come out as the root.
TEST_F(StartupOptions, QuotedFolderReadByTheArgumentRules) {
  const struct {
    const char* what;
    const char* tail;
    const char* folder;  // null: refused
  } cases[] = {
      {"quoted again (list2cmdline)", "-AUTO \"\\\"M:\\target dir\\\"\"", nullptr},
      {"quoted again, no blank", "-AUTO \\\"M:\\dir\\\"", nullptr},
      // "" opens and closes at once: as for any Windows program, the folder
      // is M:\target and "dir" a word after it.
      {"quoted twice by hand", "-AUTO \"\"M:\\target dir\"\"", "M:\\target"},
      {"trailing backslash doubled", "-AUTO \"C:\\dir\\\\\"", "C:\\dir\\"},
      {"blank inside", "-AUTO \"C:\\my dir\"", "C:\\my dir"},
      {"unquoted with a blank", "-AUTO C:\\my dir", "C:\\my dir"},
      {"unquoted, a quote inside", "-AUTO C:\\my \"dir\"", nullptr},
      {"backslashes not before a quote", "-AUTO \"\\\\server\\share\\a\\\\b\"",
       "\\\\server\\share\\a\\\\b"},
      {"literal quote inside", "-AUTO \"C:\\a\\\"b\"", nullptr},
      {"three backslashes, literal quote", "-AUTO \"C:\\a\\\\\\\"b\"", nullptr},
      {"words after the closing quote", "-AUTO \"C:\\a b\" -x y", "C:\\a b"},
      {"the argument goes on after the quote", "-AUTO \"C:\\a\"b c", "C:\\ab"},
      {"tab ends it", "-AUTO \"C:\\a\"\tb", "C:\\a"},
      {"empty quotes", "-AUTO \"\"", ""},
      // The batch form "%~dp0": a final \" is a backslash and the closing
      // quote.
      {"final backslash quote", "-AUTO \"C:\\my dir\\\"", "C:\\my dir\\"},
      {"final backslash quote, blanks after", "-AUTO \"C:\\my dir\\\"  ", "C:\\my dir\\"},
      // The root only where the caller wrote it.
      {"root, unquoted", "-AUTO \\", "\\"},
      {"root, quoted", "-AUTO \"\\\\\"", "\\"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    lstrcpyA(gSession.targetFolder, "HDR");
    gSession.exitCode = 0;
    native::ClearBoxes();
    gTail = c.tail;
    fixture::RunWithRecovery(ParseTail);
    if (!c.folder) {
      EXPECT_EQ(gSession.exitCode, EXIT_SYSTEM) << gSession.targetFolder;
      ASSERT_EQ(native::Boxes().size(), 1u);
      EXPECT_EQ(native::Boxes()[0].text, "Error in folder name specfied on the command line.");
      EXPECT_STREQ(gSession.targetFolder, "HDR");
    } else {
      EXPECT_TRUE(native::Boxes().empty());
      EXPECT_STREQ(gSession.targetFolder, c.folder);
    }
  }
}

// The path is looked up on disk and its name replaced in place by the spelling found there. If the
// search finds nothing, the path stays as it was given.
TEST_F(StartupOptions, ExpandLongFileNameTakesTheFoundName) {
  fixture::WriteFile(drive_->HostPath("Setup Long Name.exe"), std::string("x"));
  char path[PATH_TEXT_SIZE] = "C:\\SETUP LONG NAME.EXE";
  ExpandLongFileName(path);
  EXPECT_STREQ(path, "C:\\Setup Long Name.exe");

  char missing[PATH_TEXT_SIZE] = "C:\\NOT~1.EXE";
  ExpandLongFileName(missing);
  EXPECT_STREQ(missing, "C:\\NOT~1.EXE");
}

TEST_F(StartupOptions, ReleaseIoResourcesFreesAndForgets) {
  ASSERT_NE(ArchiveFile(), 0);
  long held = native::OutstandingAllocations();
  ReleaseIoResources();
  // The decoder, the output and the input block; the image closed.
  EXPECT_EQ(held - native::OutstandingAllocations(), 3);
  EXPECT_EQ(ArchiveFile(), 0);
  EXPECT_EQ(fixture::OpenFileCount(), 0);
  ReleaseIoResources();  // a second call finds nothing to do
  EXPECT_EQ(held - native::OutstandingAllocations(), 3);
}

// --- SfxMain on built images ------------------------------------------------

class StartupMain : public ::testing::Test {
 protected:
  void SetUp() override {
    native::Reset();
    native::ResetUiHooks();
    drive_ = std::make_unique<fixture::TempDrive>('C');
    spec_.archive = Archive();
    // As the tests below use them, the first text is the target folder, the third the start
    // prompt, the fourth its caption and the fifth the text shown by -info.
    spec_.headerStrings = {"C:\\out", "", "", "", "-win32 -le -overwrite"};
  }
  void TearDown() override {
    fixture::ReleaseTestState();
    drive_.reset();
    native::Reset();
  }

  // Made once: running the zipper is the slow part of these tests.
  static const Bytes& Archive() {
    static const Bytes archive =
        fixture::ZipWithPython({{"one.txt", fixture::MakeData("text", 3000), 8},
                                {"sub/two.bin", fixture::MakeData("random", 5000), 0}});
    return archive;
  }

  // Writes the image as C:\dir\SETUP.EXE and runs the main body on `tail`.
  int Run(const std::string& tail) {
    fixture::Image image = fixture::BuildImage(spec_);
    return RunImage(image, tail);
  }
  int RunImage(const fixture::Image& image, const std::string& tail) {
    std::filesystem::create_directories(drive_->HostPath("dir"));
    fixture::WriteFile(drive_->HostPath("dir/SETUP.EXE"), image.bytes);
    native::SetModuleFileName("C:\\dir\\SETUP.EXE");
    ResetProcessState();  // as a new process finds it
    sfxConfig = image.config;
    return SfxMain(nullptr, tail.c_str());
  }
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> texts;
    for (const native::ShownBox& box : native::Boxes()) texts.push_back(box.text);
    return texts;
  }
  bool Extracted(const std::string& folder) const {
    return fixture::FileExists(drive_->HostPath(folder + "/one.txt")) &&
           fixture::FileExists(drive_->HostPath(folder + "/sub/two.bin"));
  }

  std::unique_ptr<fixture::TempDrive> drive_;
  fixture::ImageSpec spec_;
};

TEST_F(StartupMain, InfoShowsBuildTextAndEnds) {
  EXPECT_EQ(Run("x -info"), 0);
  ASSERT_EQ(BoxTexts(), std::vector<std::string>{"-win32 -le -overwrite\n\nUnzips to: C:\\out"});
  EXPECT_EQ(native::Boxes()[0].caption, "Folvex Self-Extractor");
  EXPECT_EQ(native::Boxes()[0].style, (UINT)MB_OK);
  EXPECT_EQ(native::Boxes()[0].owner, nullptr);
  EXPECT_FALSE(fixture::FileExists(drive_->HostPath("out")));

  // Case-sensitive: -Info is no option (and no switch either: the dialog
  // comes up, and Unzip runs).
  native::ClearBoxes();
  fixture::ReleaseTestState();
  native::ScriptDialog({native::Click(IDC_UNZIP)});
  Run("-Info");
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"2 file(s) unzipped successfully"});
}

// -info names the folder the image unzips to, which its text may not: the
// header's folder, "." as the image's own folder, or the default one. The
// -AUTO folder is no part of it, and nothing is made.
TEST_F(StartupMain, InfoNamesTheTargetFolder) {
  native::SetEnvironment("TMP", "C:\\temp files");
  const struct {
    const char* headerFolder;
    const char* info;
    const char* shown;
  } cases[] = {
      {"C:\\out", "Unzips 100% %s of it.", "Unzips 100% %s of it.\n\nUnzips to: C:\\out"},
      {".", "What it does.", "What it does.\n\nUnzips to: C:\\dir"},
      {"", "What it does.", "What it does.\n\nUnzips to: C:\\temp files"},
      {"C:\\100% %s", "", "Unzips to: C:\\100% %s"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.headerFolder);
    spec_.headerStrings = {c.headerFolder, "", "", "", c.info};
    native::ClearBoxes();
    EXPECT_EQ(Run("-info -AUTO C:\\elsewhere"), EXIT_COMPLETE);
    ASSERT_EQ(BoxTexts(), std::vector<std::string>{c.shown});
    EXPECT_FALSE(native::Boxes()[0].wide);
    EXPECT_EQ(native::Boxes()[0].style, (UINT)MB_OK);
    EXPECT_FALSE(fixture::FileExists(drive_->HostPath("elsewhere")));
    EXPECT_FALSE(fixture::FileExists(drive_->HostPath("temp files")));
    fixture::ReleaseTestState();
  }
}

TEST_F(StartupMain, StateStartsFromItsInitialValues) {
  Run("x -info");
  EXPECT_TRUE(gSession.overwriteAll);
}

TEST_F(StartupMain, ShellLibraryComesFromTheSystemFolderOnly) {
  Run("x -info");
  EXPECT_EQ(native::LibraryLoads(), std::vector<std::string>{"C:\\WINDOWS\\system32\\Shell32.dll"});
}

TEST_F(StartupMain, InfoComesBeforeTheCompleteMarker) {
  spec_.completeMarker = 0;
  Run("-info");
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"-win32 -le -overwrite\n\nUnzips to: C:\\out"});

  native::ClearBoxes();
  fixture::ReleaseTestState();
  Run("");
  ASSERT_EQ(BoxTexts(), std::vector<std::string>{
                            "This is an incomplete self-extractor;\nplease re-create the file "
                            "and try again."});
  EXPECT_EQ(native::Boxes()[0].style, (UINT)MB_ICONERROR);
  EXPECT_FALSE(fixture::FileExists(drive_->HostPath("out")));
}

// The file keeps the entry point it was built with and only the configuration in memory differs.
// The single box shows that this comparison comes before -info is looked at.
TEST_F(StartupMain, ChangedEntryPointShowsMsgDamagedBeforeInfo) {
  fixture::Image image = fixture::BuildImage(spec_);
  image.config.entryPoint = 0x4321;  // what the running stub holds differs from the file
  RunImage(image, "-info");
  ASSERT_EQ(BoxTexts(), std::vector<std::string>{kDamaged});
  EXPECT_EQ(native::Boxes()[0].style, (UINT)MB_ICONERROR);
}

// Whether the dialog would get its Browse button once the shell's three
// functions are there: what the version check leaves for it.
bool BrowseAllowed() {
  UseShellFunctions((BrowseForFolderFn)(intptr_t)1, (GetMallocFn)(intptr_t)1,
                    (GetPathFromIdListFn)(intptr_t)1);
  bool allowed = FolderBrowserAvailable();
  UseShellFunctions(nullptr, nullptr, nullptr);
  return allowed;
}

TEST_F(StartupMain, WindowsVersionGate) {
  // Win32s on Windows 3.1: refused.
  native::SetVersion(0x80000A03);
  Run("");
  ASSERT_EQ(BoxTexts(), std::vector<std::string>{
                            "This 32-bit self-extracting Zip file requires Windows 95, 98 or NT"});
  EXPECT_EQ(native::Boxes()[0].style, (UINT)MB_OK);
  EXPECT_FALSE(fixture::FileExists(drive_->HostPath("out")));

  // Windows 95: runs, with the Browse button allowed.
  native::ClearBoxes();
  fixture::ReleaseTestState();
  native::SetVersion(0xC0000004);
  Run("-AUTO");
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{});
  EXPECT_TRUE(BrowseAllowed());
  EXPECT_TRUE(Extracted("out"));

  // NT 3.51 runs on, without it.
  native::ClearBoxes();
  fixture::ReleaseTestState();
  native::SetVersion(0x04213303);
  Run("-AUTO C:\\nt");
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{});
  EXPECT_TRUE(Extracted("nt"));
  EXPECT_FALSE(BrowseAllowed());
}

TEST_F(StartupMain, StartPromptButtonsCaptionAndAnswers) {
  const struct {
    uint32_t flags;
    UINT buttons;
    int answer;
    bool goesOn;
  } cases[] = {
      {0, MB_OK, IDOK, true},
      {SFX_PROMPT_ASKS, MB_YESNO, IDYES, true},
      {SFX_PROMPT_ASKS, MB_YESNO, IDNO, false},
      {SFX_PROMPT_ASKS | SFX_PROMPT_OKCANCEL, MB_OKCANCEL, IDCANCEL, false},
      {SFX_PROMPT_ASKS | SFX_PROMPT_OKCANCEL | SFX_CUSTOM_CAPTION, MB_OKCANCEL, IDOK, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags);
    spec_.flags = c.flags | SFX_AUTO_UNZIP;
    spec_.headerStrings = {"C:\\out", "", "Install the demo?", "Demo Setup", "info"};
    std::filesystem::remove_all(drive_->HostPath("out"));
    native::ClearBoxes();
    native::ScriptAnswers({c.answer});
    Run("");
    ASSERT_EQ(native::Boxes().size(), 1u);
    const native::ShownBox& box = native::Boxes()[0];
    EXPECT_EQ(box.text, "Install the demo?");
    EXPECT_EQ(box.style, c.buttons | MB_TASKMODAL);
    EXPECT_EQ(box.owner, nullptr);
    EXPECT_EQ(box.caption, (c.flags & SFX_CUSTOM_CAPTION) ? "Demo Setup" : "Folvex Self-Extractor");
    EXPECT_EQ(Extracted("out"), c.goesOn);
    fixture::ReleaseTestState();
  }
}

// The caption flag alone is not enough: with an empty text the box would have no title, so the
// standard one is used.
TEST_F(StartupMain, EmptyCaptionFallsBackToTheSystemCaption) {
  spec_.flags = SFX_CUSTOM_CAPTION | SFX_AUTO_UNZIP;
  spec_.headerStrings = {"C:\\out", "", "Go?", "", "info"};
  Run("");
  ASSERT_EQ(native::Boxes().size(), 1u);
  EXPECT_EQ(native::Boxes()[0].caption, "Folvex Self-Extractor");
}

TEST_F(StartupMain, AutoUnzipsQuietlyAndReleasesEverything) {
  long before = native::OutstandingAllocations();
  EXPECT_EQ(Run("-AUTO \"C:\\new folder\""), 0);
  EXPECT_TRUE(native::Boxes().empty());
  EXPECT_TRUE(Extracted("new folder"));
  EXPECT_FALSE(fixture::FileExists(drive_->HostPath("out")));
  // Teardown freed the blocks and closed the image.
  EXPECT_EQ(ArchiveFile(), 0);
  EXPECT_EQ(fixture::OpenFileCount(), 0);
  EXPECT_EQ(MessageBuffer(), nullptr);
  EXPECT_EQ(CatalogBlock(), nullptr);
  EXPECT_EQ(native::OutstandingAllocations(), before);
}

// A folder a script quoted again (Python's list2cmdline of "\"C:\\target
// dir\"") ends the run before anything is written, with exit 3: never in
// the root of the drive.
TEST_F(StartupMain, FolderQuotedAgainUnzipsNowhere) {
  const struct {
    const char* tail;
    bool box;
  } cases[] = {
      {"-AUTO \"\\\"C:\\target dir\\\"\"", true},
      {"-y -AUTO \"\\\"C:\\target dir\\\"\"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    native::ClearBoxes();
    EXPECT_EQ(Run(c.tail), EXIT_SYSTEM);
    EXPECT_EQ(BoxTexts(),
              c.box ? std::vector<std::string>{"Error in folder name specfied on the command line."}
                    : std::vector<std::string>{});
    EXPECT_FALSE(fixture::FileExists(drive_->HostPath("one.txt")));
    EXPECT_FALSE(fixture::FileExists(drive_->HostPath("sub")));
    EXPECT_FALSE(fixture::FileExists(drive_->HostPath("out")));
    fixture::ReleaseTestState();
  }
}

TEST_F(StartupMain, HeaderFolderAndCurrentDirectory) {
  // "." is the executable's folder, which is also the current directory.
  spec_.headerStrings = {".", "", "", "", "info"};
  // Without -AUTO the run waits in the dialog, and this click starts the extraction.
  native::ScriptDialog({native::Click(IDC_UNZIP)});
  Run("");
  EXPECT_TRUE(Extracted("dir"));
  char current[MAX_PATH];
  GetCurrentDirectoryA(sizeof current, current);
  EXPECT_STREQ(current, "C:\\dir");
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"2 file(s) unzipped successfully"});

  // No folder anywhere: refused, nothing unzipped.
  native::ClearBoxes();
  fixture::ReleaseTestState();
  spec_.headerStrings = {"", "", "", "", "info"};
  // With -AUTO there is no dialog in which a folder could still be entered, so the run can only
  // report the missing one.
  Run("-AUTO");
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"No folder specified."});
}

// The success box proves that the dialog was used, because an automatic run ends without showing
// any box.
TEST_F(StartupMain, NoAutoOverridesTheFlag) {
  spec_.flags = SFX_AUTO_UNZIP;
  native::ScriptDialog({native::Click(IDC_UNZIP)});
  Run("-NOAUTO");
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"2 file(s) unzipped successfully"});
}

// Each pass lets a different one of the first three allocations fail, and all of them have to end
// in the same report. With -AUTO a run that overlooked the failure would go on and create the
// target folder.
TEST_F(StartupMain, FailedTextBlockEndsWithHeaderCorrupt) {
  for (int nth = 1; nth <= 3; nth++) {
    SCOPED_TRACE(nth);
    native::ClearBoxes();
    native::FailAllocation(nth);
    Run("-AUTO");
    // Switched off at once, so a failure that was not used up cannot hit the clean-up or the next
    // pass.
    native::FailAllocation(0);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{kHeaderCorrupt});
    EXPECT_FALSE(fixture::FileExists(drive_->HostPath("out")));
    fixture::ReleaseTestState();
  }
}

TEST_F(StartupMain, DamagedImageEndsInItsReport) {
  fixture::Image image = fixture::BuildImage(spec_);
  // Flipping all eight bits changes the byte whatever its value was, so the checksum cannot match
  // by chance.
  image.bytes[100] ^= 0xFF;  // a stub byte under the checksum
  RunImage(image, "-AUTO");
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{kHeaderCorrupt});
  EXPECT_FALSE(fixture::FileExists(drive_->HostPath("out")));
}

// The archive of the password test: one entry, encrypted with "pw-secret".
fixture::Bytes gSecretArchive;

// Whether the keys the run's cipher ends with on that entry, once it has
// decrypted its every byte, are still anywhere in static storage.
bool KeysKept() {
  const fixture::Bytes& a = gSecretArchive;
  uint32_t size = a[18] | a[19] << 8 | a[20] << 16 | (uint32_t)a[21] << 24;
  size_t at = 30 + (a[26] | a[27] << 8) + (a[28] | a[29] << 8);
  fixture::Bytes data(a.begin() + (long)at, a.begin() + (long)(at + size));
  ZipKeys keys;
  InitKeys(&keys, "pw-secret");
  DecryptBytes(&keys, data.data(), size);
  return fixture::StaticStorageHolds(&keys, sizeof keys);
}

// The password and the keys are wiped on every way out of the main body:
// through teardown, and on the start-up abort that skips it (here a report
// while a second run's password dialog is prepared).
TEST_F(StartupMain, PasswordIsWipedOnEveryWayOut) {
  spec_.archive = fixture::BuildArchive({fixture::Encrypted(
      fixture::StoredEntry("one.txt", fixture::MakeData("text", 3000)), "pw-secret")});
  gSecretArchive = spec_.archive;
  spec_.flags = SFX_ASK_PASSWORD | SFX_OVERWRITE_DEFAULT;
  const std::vector<native::UserAction> firstRun = {
      native::Click(IDC_UNZIP), native::Type(402, "pw-secret"), native::Click(IDOK),
      native::Inspect([](HWND) { EXPECT_FALSE(KeysKept()) << "keys kept after the run"; })};
  const struct {
    const char* what;
    std::vector<native::UserAction> then;
    std::vector<std::string> boxes;
  } cases[] = {
      {"Close, then teardown", {native::Click(IDC_CLOSE)}, {"1 file(s) unzipped successfully"}},
      {"start-up abort",
       {native::Inspect([](HWND) { native::FailAllocation(1); }), native::Click(IDC_UNZIP)},
       {"1 file(s) unzipped successfully", "no memory for resources"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    native::ClearBoxes();
    fixture::ReleaseTestState();
    std::vector<native::UserAction> actions = firstRun;
    actions.insert(actions.end(), c.then.begin(), c.then.end());
    native::ScriptDialog(actions);
    native::WatchText("pw-secret");
    Run("");
    native::FailAllocation(0);
    EXPECT_EQ(BoxTexts(), c.boxes);
    EXPECT_EQ(StoredPassword(), nullptr);
    EXPECT_EQ(native::FreedBlocksHoldingWatchedText(), 0);
    EXPECT_EQ(native::LiveBlocksHoldingWatchedText(), 0);
    EXPECT_EQ(native::WindowsHoldingText("pw-secret"), 0);
    EXPECT_FALSE(KeysKept());
  }
  native::WatchText("");
}

TEST_F(StartupMain, DoubleByteCodePageMakesTheDialogFont) {
  native::SetCodePage(932);
  Run("-AUTO");
  EXPECT_TRUE(gSession.doubleByteCodePage);
  EXPECT_EQ(native::DialogFontsCreated(), 1);
  EXPECT_NE(DialogFont(), nullptr);

  fixture::ReleaseTestState();
  native::ResetUiHooks();
  native::SetCodePage(1252);
  Run("-AUTO");
  EXPECT_FALSE(gSession.doubleByteCodePage);
  EXPECT_EQ(native::DialogFontsCreated(), 0);
}

}  // namespace
