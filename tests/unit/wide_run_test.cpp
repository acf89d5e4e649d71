// Images whose names are UTF-8. On Windows NT the run is a wide run: every
// path stays UTF-8 and reaches files, boxes, fields and the meter through the
// wide calls. On the 9x family (or without the wide calls) each name goes to
// the ANSI code page where it has an exact form, and stops the run where it
// has none. Start-up's choice is driven through SfxMain; the finer cases run
// below it, with the form chosen as start-up chooses it.
#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/exit_code.h"
#include "core/report.h"
#include "core/session.h"
#include "core/recovery.h"
#include "core/wide_calls.h"
#include "core/zip_records.h"
#include "platform/native/native_control.h"
#include "platform/native/ui_hooks.h"
#include "platform/shell_types.h"
#include "resources/catalog.h"
#include "startup/image.h"
#include "startup/startup.h"
#include "support/extract_harness.h"
#include "support/fixture.h"
#include "support/zip_builder.h"
#include "ui/main_dialog.h"
#include "ui/meter.h"
#include "ui/ui.h"

namespace {

namespace fs = std::filesystem;
using fixture::BoxTexts;
using fixture::BuildArchive;
using fixture::Bytes;
using fixture::ListTree;
using fixture::RawEntry;

const DWORD kWindows95 = 0xC0000004;
const DWORD kWindowsNt4 = 0x05650004;
const char kNeedsNt[] = " here: its name needs Windows NT or later.";
const char kUnsafePrefix[] = "Unsafe file name in ZIP: ";
const char kNotAllowed[] = ".  Windows does not allow this name for a file or folder.";
const char kDamaged[] =
    "Zip file is damaged, truncated, or has been changed since it was created.   If you "
    "downloaded this file, try downloading again.";

Bytes Data(const std::string& text) { return Bytes(text.begin(), text.end()); }

std::string Repeat(const std::string& piece, int count) {
  std::string text;
  for (int i = 0; i < count; i++) text += piece;
  return text;
}

bool StartsWith(const std::string& text, const std::string& start) {
  return text.compare(0, start.size(), start) == 0;
}
bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// An entry as the builder writes one into an image of UTF-8 names.
RawEntry Marked(RawEntry entry) {
  entry.flags |= ZIP_FLAG_UTF8;
  return entry;
}
RawEntry MarkedFile(const std::string& name, const std::string& contents) {
  return Marked(fixture::StoredEntry(name, Data(contents)));
}

std::string Utf8Of(const WCHAR* text) {
  char out[4096];
  int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, out, sizeof out, nullptr, nullptr);
  return length > 0 ? std::string(out, (size_t)length - 1) : std::string();
}

// A box's text as the user reads it: an ANSI box's in the ANSI code page.
std::string Seen(const native::ShownBox& box) {
  if (box.wide) return box.text;
  WCHAR wide[2048];
  int units = MultiByteToWideChar(CP_ACP, 0, box.text.c_str(), -1, wide, 2048);
  return units > 0 ? Utf8Of(wide) : std::string();
}

std::string ItemTextW(HWND dialog, int item) {
  WCHAR text[1024] = {0};
  GetDlgItemTextW(dialog, item, text, 1024);
  return Utf8Of(text);
}

// --- The six scripts --------------------------------------------------------

// Each folder ends in a character whose last UTF-8 byte leads a pair in code
// page 932 where it can (ς = CF 82, т = D1 82): walked as Shift-JIS, the
// separator after it would vanish. 表 (E8 A1 A8) is 95 5C in Shift-JIS.
const char* const kSixScripts[] = {
    "Θησαυρός/αρχείο.txt",        // Greek
    "Шрифт/файл.txt",             // Cyrillic
    "表示/表.txt",                // Japanese
    "العربية/ملف.txt",            // Arabic
    "😀/🎉 party.txt",              // emoji, beyond the BMP
    "Àccéntué/naïve façade.txt",  // Latin with accents
};

std::string ContentsOf(const std::string& name) { return Repeat("contents of " + name + "\n", 40); }

Bytes SixScriptArchive() {
  std::vector<RawEntry> entries;
  bool deflate = false;
  for (const char* name : kSixScripts) {
    Bytes data = Data(ContentsOf(name));
    entries.push_back(
        Marked(deflate ? fixture::DeflatedEntry(name, data) : fixture::StoredEntry(name, data)));
    deflate = !deflate;
  }
  return BuildArchive(entries);
}

std::vector<std::string> SixScriptTree() {
  std::vector<std::string> tree;
  for (std::string name : kSixScripts) {
    tree.push_back(name);
    tree.push_back(name.substr(0, name.find('/') + 1));
  }
  std::sort(tree.begin(), tree.end());
  return tree;
}

// --- Runs through the main body ----------------------------------------------

class Utf8Startup : public ::testing::Test {
 protected:
  void SetUp() override {
    native::Reset();
    native::ResetUiHooks();
    native::LoadShellModule(true);
    drive_ = std::make_unique<fixture::TempDrive>('C');
    spec_.flags = SFX_UTF8_NAMES;
    spec_.headerStrings = {"C:\\out", "", "", "", "info"};
  }
  void TearDown() override {
    Release();
    drive_.reset();
    native::Reset();
    native::ResetUiHooks();
  }
  void Release() {
    fixture::ReleaseTestState();
    ResetWideCalls();
    gSession.wideRun = false;
    native::ClearBoxes();
  }

  // The image as the file `imageHost` below C:\ whose name GetModuleFileNameA
  // gives as `module`; `ansiTail` is what WinMain passes, `wideTail` what
  // follows the program's name on the wide command line.
  int Run(const std::string& ansiTail, const std::string& wideTail,
          const std::string& imageHost = "dir/SETUP.EXE",
          const std::string& module = "C:\\dir\\SETUP.EXE") {
    fixture::Image image = fixture::BuildImage(spec_);
    fs::create_directories(drive_->HostPath("dir"));
    fixture::WriteFile(drive_->HostPath(imageHost), image.bytes);
    native::SetModuleFileName(module);
    native::SetCommandLine("\"C:\\dir\\SETUP.EXE\"" + wideTail);
    ResetProcessState();  // as a new process finds it
    sfxConfig = image.config;
    return SfxMain(nullptr, ansiTail.c_str());
  }
  std::string Host(const std::string& relative) const { return drive_->HostPath(relative); }

  std::unique_ptr<fixture::TempDrive> drive_;
  fixture::ImageSpec spec_;
};

// The whole run in the wide form, also where the ANSI code page is
// double-byte: the folder from the wide command line, every name exact.
TEST_F(Utf8Startup, SixScriptsLandUnderTheirOwnNames) {
  spec_.archive = SixScriptArchive();
  for (UINT codePage : {1252u, 932u}) {
    SCOPED_TRACE(codePage);
    native::SetCodePage(codePage);
    fs::remove_all(Host("대상 폴더"));
    EXPECT_EQ(Run("-AUTO C:\\ansi", " -AUTO \"C:\\대상 폴더\""), EXIT_COMPLETE);
    EXPECT_TRUE(gSession.wideRun);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{});
    EXPECT_EQ(ListTree(Host("대상 폴더")), SixScriptTree());
    for (const char* name : kSixScripts)
      EXPECT_EQ(fixture::ReadFile(Host(std::string("대상 폴더/") + name)), Data(ContentsOf(name)))
          << name;
    EXPECT_FALSE(fs::exists(Host("ansi")));
    Release();
  }
}

// Where the run is not wide, each name takes its exact ANSI form or stops
// the run before anything is made for it; the entries before it stay.
TEST_F(Utf8Startup, WithoutTheWideRunNamesTakeTheirAnsiForm) {
  const std::vector<RawEntry> greek = {MarkedFile("Θησαυρός/αρχείο.txt", "greek")};
  const std::string greekFolder = "\xC8\xE7\xF3\xE1\xF5\xF1\xFC\xF2";  // in 1253
  const std::vector<std::string> greekTree = {greekFolder + "/",
                                              greekFolder + "/\xE1\xF1\xF7\xE5\xDF\xEF.txt"};
  const struct {
    const char* what;
    UINT codePage;
    DWORD version;
    bool wideCalls;
    bool shell;
    std::vector<RawEntry> entries;
    std::vector<std::string> tree;  // host names below C:\out, in the code page's bytes
    int exitCode;
  } cases[] = {
      {"Windows 95, Greek in 1253", 1253, kWindows95, false, true, greek, greekTree, EXIT_COMPLETE},
      // 表 is 95 5C: its trail byte is no separator.
      {"Windows 95, Japanese in 932",
       932,
       kWindows95,
       false,
       true,
       {MarkedFile("表示/表.txt", "japanese")},
       {"\x95\x5C\x8E\xA6/", "\x95\x5C\x8E\xA6/\x95\x5C.txt"},
       EXIT_COMPLETE},
      {"Windows 95, Japanese in 1252",
       1252,
       kWindows95,
       false,
       true,
       {MarkedFile("first.txt", "1"), MarkedFile("café.txt", "2"), MarkedFile("日本語/表.txt", "3"),
        MarkedFile("last.txt", "4")},
       {"caf\xE9.txt", "first.txt"},
       EXIT_DAMAGED},
      // 1252 has only a look-alike for U+0100 (best fit gives 'A').
      {"Windows 95, best fit only",
       1252,
       kWindows95,
       false,
       true,
       {MarkedFile("a.txt", "1"), MarkedFile("Ābc.txt", "2")},
       {"a.txt"},
       EXIT_DAMAGED},
      {"NT without the wide calls", 1253, kWindowsNt4, false, true, greek, greekTree,
       EXIT_COMPLETE},
      {"NT without shell32", 1253, kWindowsNt4, true, false, greek, greekTree, EXIT_COMPLETE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    native::SetCodePage(c.codePage);
    native::SetVersion(c.version);
    native::SetWideFunctionsPresent(c.wideCalls);
    native::LoadShellModule(c.shell);
    fs::remove_all(Host("out"));
    spec_.archive = BuildArchive(c.entries);
    EXPECT_EQ(Run("-AUTO", " -AUTO C:\\wide"), c.exitCode);
    EXPECT_FALSE(gSession.wideRun);
    EXPECT_EQ(ListTree(Host("out")), c.tree);
    EXPECT_FALSE(fs::exists(Host("wide")));
    if (c.exitCode == EXIT_COMPLETE) {
      EXPECT_EQ(BoxTexts(), std::vector<std::string>{});
    } else {
      ASSERT_EQ(native::Boxes().size(), 1u);
      const std::string& text = native::Boxes()[0].text;
      EXPECT_TRUE(StartsWith(text, "Cannot unzip ") && EndsWith(text, kNeedsNt)) << text;
      EXPECT_FALSE(native::Boxes()[0].wide);
    }
    Release();
  }
}

// Windows' conversion gives a look-alike for a character the code page
// lacks, and says nothing of it: the fullwidth forms become ASCII letters,
// a division slash a separator, an Omega an 'O'. Only a name whose way
// back is the same name is taken; the report shows '?' for what has no
// form. Where the code page has the character itself, the name unzips.
TEST_F(Utf8Startup, LookAlikesOnTheNineXFamilyAreNoExactForm) {
  const DWORD kWindows98 = 0xC0000A04;
  const struct {
    const char* name;
    UINT codePage;
    const char* shown;  // in the report; null: unzipped as `hostName`
    const char* hostName;
  } cases[] = {
      {"ｆｕｌｌ.txt", 1252, "????.txt", nullptr},
      {"a∕b.txt", 1252, "a?b.txt", nullptr},
      {"Ω.txt", 1252, "?.txt", nullptr},
      {"ĀΩ.txt", 1252, "??.txt", nullptr},
      {"Ω.txt", 1253, nullptr, "\xD9.txt"},
      {"ｆｕｌｌ.txt", 932, nullptr, "\x82\x86\x82\x95\x82\x8C\x82\x8C.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " in " + std::to_string(c.codePage));
    native::SetCodePage(c.codePage);
    native::SetVersion(kWindows98);
    native::SetWideFunctionsPresent(false);
    fs::remove_all(Host("out"));
    spec_.archive = BuildArchive({MarkedFile("first.txt", "1"), MarkedFile(c.name, "2")});
    int code = Run("-AUTO", "");
    EXPECT_FALSE(gSession.wideRun);
    if (c.shown) {
      EXPECT_EQ(code, EXIT_DAMAGED);
      EXPECT_EQ(BoxTexts(),
                std::vector<std::string>{std::string("Cannot unzip ") + c.shown + kNeedsNt});
      EXPECT_EQ(ListTree(Host("out")), std::vector<std::string>{"first.txt"});
    } else {
      EXPECT_EQ(code, EXIT_COMPLETE);
      EXPECT_EQ(BoxTexts(), std::vector<std::string>{});
      EXPECT_EQ(ListTree(Host("out")), (std::vector<std::string>{"first.txt", c.hostName}));
    }
    Release();
  }
}

// Windows 95 has no CP_UTF8 in its conversions (98 and NT 4 have): the stub
// decodes the UTF-8 itself, so ASCII names and names the code page holds
// still unzip there, and a name that stops the run is named.
TEST_F(Utf8Startup, Windows95WithoutUtf8ConversionsTakesAsciiNames) {
  native::SetVersion(kWindows95);
  native::SetWideFunctionsPresent(false);
  native::SetUtf8Conversions(false);
  spec_.archive = BuildArchive({MarkedFile("readme.txt", "1"), MarkedFile("sub/setup.ini", "2")});
  EXPECT_EQ(Run("-AUTO", ""), EXIT_COMPLETE);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{});
  EXPECT_EQ(ListTree(Host("out")),
            (std::vector<std::string>{"readme.txt", "sub/", "sub/setup.ini"}));
  Release();

  // café.txt fits 1252: unzipped under its 1252 name, or stopped with a
  // report that names it.
  spec_.archive = BuildArchive({MarkedFile("café.txt", "3")});
  fs::remove_all(Host("out"));
  if (Run("-AUTO", "") == EXIT_COMPLETE) {
    EXPECT_EQ(ListTree(Host("out")), std::vector<std::string>{"caf\xE9.txt"});
  } else {
    ASSERT_EQ(native::Boxes().size(), 1u);
    EXPECT_TRUE(StartsWith(native::Boxes()[0].text, "Cannot unzip caf")) << native::Boxes()[0].text;
  }
}

// -AUTO's folder comes from the wide command line, not from the ANSI tail,
// and may take more bytes than an ANSI folder could.
TEST_F(Utf8Startup, AutoFolderFromTheWideCommandLine) {
  spec_.archive = BuildArchive({MarkedFile("Θησαυρός/αρχείο.txt", "greek")});
  const std::string longFolder = Repeat("Ж", 100) + "\\" + Repeat("Ж", 100);  // 403 bytes
  const struct {
    const char* what;
    std::string wideTail;
    std::string hostFolder;
  } cases[] = {
      {"unquoted", " -AUTO C:\\Папка назначения", "Папка назначения"},
      {"quoted, words after", " -auto \"C:\\Папка\\вложенная\" more", "Папка/вложенная"},
      {"201 characters", " -AUTO C:\\" + longFolder, Repeat("Ж", 100) + "/" + Repeat("Ж", 100)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(Host("Папка назначения"));
    fs::remove_all(Host("Папка"));
    EXPECT_EQ(Run("-AUTO C:\\ansi", c.wideTail), EXIT_COMPLETE);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{});
    EXPECT_EQ(fixture::ReadFile(Host(c.hostFolder + "/Θησαυρός/αρχείο.txt")), Data("greek"));
    EXPECT_FALSE(fs::exists(Host("ansi")));
    EXPECT_FALSE(fs::exists(Host("out")));
    Release();
  }
}

// The default folder read through the wide calls: TMP or TEMP in UTF-8,
// else the ANSI Windows folder in its UTF-8 form. The ANSI forms of these
// texts would hold question marks.
TEST_F(Utf8Startup, DefaultFolderInTheWideForm) {
  spec_.archive = BuildArchive({MarkedFile("表.txt", "japanese")});
  spec_.headerStrings = {"", "", "", "", "info"};
  const struct {
    const char* what;
    UINT codePage;
    const char* tmp;            // UTF-8; null: not set
    const char* temp;           // UTF-8; null: not set
    const char* windowsFolder;  // ANSI
    const char* hostFolder;
  } cases[] = {
      {"TMP in Greek", 1252, "C:\\Προσωρινά", "C:\\unused", "C:\\WINDOWS", "Προσωρινά"},
      {"TEMP in Arabic", 1252, nullptr, "C:\\مؤقت", "C:\\WINDOWS", "مؤقت"},
      {"Windows folder in 1253", 1253, nullptr, nullptr, "C:\\\xD0\xE1\xF1\xDC\xE8\xF5\xF1\xE1",
       "Παράθυρα/TEMP"},
  };
  fs::create_directories(Host("Παράθυρα"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    native::SetCodePage(c.codePage);
    native::RemoveEnvironment("TMP");
    native::RemoveEnvironment("TEMP");
    if (c.tmp) native::SetEnvironmentUtf8("TMP", c.tmp);
    if (c.temp) native::SetEnvironmentUtf8("TEMP", c.temp);
    native::SetWindowsFolder(c.windowsFolder);
    EXPECT_EQ(Run("-AUTO", " -AUTO"), EXIT_COMPLETE);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{});
    EXPECT_EQ(fixture::ReadFile(Host(std::string(c.hostFolder) + "/表.txt")), Data("japanese"));
    Release();
  }
}

// The title names the image by its own name, converted from its ANSI form;
// a title of the publisher's from the header likewise.
TEST_F(Utf8Startup, TitleShowsTheImageName) {
  native::SetCodePage(1253);
  spec_.archive = BuildArchive({MarkedFile("a.txt", "a")});
  const std::string ansiName =
      "\xC5\xE3\xEA\xE1\xF4\xDC\xF3\xF4\xE1\xF3\xE7.exe";  // Εγκατάσταση.exe
  const struct {
    const char* what;
    uint32_t flags;
    std::string caption;
    std::string title;  // as GetWindowTextA gives it in 1253
  } cases[] = {
      {"the image's name", 0, "", "Folvex Self-Extractor - " + ansiName},
      {"the header's title", SFX_CUSTOM_TITLE | SFX_CUSTOM_CAPTION,
       "\xD1\xF5\xE8\xEC\xDF\xF3\xE5\xE9\xF2",
       "\xD1\xF5\xE8\xEC\xDF\xF3\xE5\xE9\xF2"},  // Ρυθμίσεις
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    spec_.flags = SFX_UTF8_NAMES | c.flags;
    spec_.headerStrings = {"C:\\out", "", "", c.caption, "info"};
    std::string title = "(no dialog)";
    native::ScriptDialog({native::Inspect([&](HWND dialog) {
      char text[600];
      GetWindowTextA(dialog, text, sizeof text);
      title = text;
    })});
    Run("", "", "dir/Εγκατάσταση.exe", "C:\\dir\\" + ansiName);
    EXPECT_TRUE(gSession.wideRun);
    EXPECT_EQ(title, c.title);
    Release();
  }
}

// The prompt spells out names of up to 24 characters: a wide run counts the
// characters of the name's UTF-8 form, not its bytes.
TEST_F(Utf8Startup, PromptCountsCharactersOfTheImageName) {
  native::SetCodePage(1253);
  spec_.archive = BuildArchive({MarkedFile("a.txt", "a")});
  const struct {
    std::string ansiName;
    std::string hostName;
    std::string shown;
  } cases[] = {
      {"\xC5\xE3\xEA\xE1\xF4\xDC\xF3\xF4\xE1\xF3\xE7.exe", "Εγκατάσταση.exe", "Εγκατάσταση.exe"},
      {Repeat("\xC1", 20) + ".exe", Repeat("Α", 20) + ".exe", Repeat("Α", 20) + ".exe"},
      {Repeat("\xC1", 21) + ".exe", Repeat("Α", 21) + ".exe", "this self-extractor file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hostName);
    std::string prompt = "(no dialog)";
    native::ScriptDialog(
        {native::Inspect([&](HWND dialog) { prompt = ItemTextW(dialog, IDC_PROMPT); })});
    Run("", "", "dir/" + c.hostName, "C:\\dir\\" + c.ansiName);
    EXPECT_TRUE(gSession.wideRun);
    EXPECT_EQ(prompt, "To unzip all files in " + c.shown +
                          " to the specified folder press the Unzip button.");
    Release();
  }
}

// The Help box names the image through the wide box in a wide run, whose
// image path is UTF-8.
TEST_F(Utf8Startup, HelpBoxNamesTheImage) {
  native::SetCodePage(1253);
  spec_.archive = BuildArchive({MarkedFile("a.txt", "a")});
  native::ScriptDialog({native::Click(IDC_HELP_BUTTON)});
  Run("", "", "dir/Εγκατάσταση.exe", "C:\\dir\\\xC5\xE3\xEA\xE1\xF4\xDC\xF3\xF4\xE1\xF3\xE7.exe");
  EXPECT_TRUE(gSession.wideRun);
  ASSERT_EQ(native::Boxes().size(), 1u);
  EXPECT_TRUE(StartsWith(Seen(native::Boxes()[0]),
                         "To unzip all files in Εγκατάσταση.exe press the \"Unzip\" button."))
      << Seen(native::Boxes()[0]);
}

// The archiver's command line, which WinExec takes in the ANSI code page,
// names the image by the ANSI path the system gave.
TEST_F(Utf8Startup, ArchiverCommandNamesTheImageInAnsi) {
  native::SetCodePage(1253);
  spec_.archive = BuildArchive({MarkedFile("a.txt", "a")});
  const std::string ansiName = "\xC5\xE3\xEA\xE1\xF4\xDC\xF3\xF4\xE1\xF3\xE7.exe";
  native::SetClassesRootValue("folvex\\shell\\open\\command",
                              "\"C:\\Program Files\\Folvex\\folvex.exe\" \"%1\"");
  native::ScriptDialog({native::Click(IDC_RUN_ARCHIVER)});
  Run("", "", "dir/Εγκατάσταση.exe", "C:\\dir\\" + ansiName);
  EXPECT_TRUE(gSession.wideRun);
  EXPECT_EQ(native::ProgramsStarted(),
            std::vector<std::string>{"\"C:\\Program Files\\Folvex\\folvex.exe\" \"C:\\dir\\" +
                                     ansiName + "\""});
}

// -log: and -pwfile: take their paths from the wide command line and reach
// the files through the wide calls.
TEST_F(Utf8Startup, SwitchPathsInTheWideForm) {
  fixture::WriteFile(Host("пароль.txt"), std::string("secret\r\n"));
  spec_.archive = BuildArchive(
      {Marked(fixture::Encrypted(fixture::StoredEntry("Θησαυρός.txt", Data("greek")), "secret")),
       MarkedFile(std::string("\xC0\xAF") + "bad.txt", "bad")});
  EXPECT_EQ(Run("-y", " -y -log:\"C:\\журнал событий.txt\" -pwfile:C:\\пароль.txt -AUTO C:\\Папка"),
            EXIT_DAMAGED);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{});
  EXPECT_EQ(fixture::ReadFile(Host("Папка/Θησαυρός.txt")), Data("greek"));
  Bytes log = fixture::ReadFile(Host("журнал событий.txt"));
  std::string line(log.begin(), log.end());
  EXPECT_TRUE(StartsWith(line, "C:\\dir\\SETUP.EXE: Unsafe file name in ZIP: ")) << line;
  EXPECT_TRUE(EndsWith(line, kNotAllowed + std::string("\r\n"))) << line;
}

// An image in a folder beyond the ANSI code page (Ωmega in 1252, whose ANSI
// form holds '?'): its folder is entered through the wide calls, so "." is
// that folder, and the relative paths of -log: and -pwfile: are taken from
// it; -info names it.
TEST_F(Utf8Startup, ImageFolderBeyondTheCodePage) {
  fixture::WriteFile(Host("Ωmega/пароль.txt"), std::string("secret\r\n"));
  spec_.headerStrings = {".", "", "", "", "info"};
  spec_.archive = BuildArchive(
      {Marked(fixture::Encrypted(fixture::StoredEntry("Θησαυρός.txt", Data("greek")), "secret")),
       MarkedFile(std::string("\xC0\xAF") + "bad.txt", "bad")});
  fixture::Image image = fixture::BuildImage(spec_);
  fixture::WriteFile(Host("Ωmega/SETUP.EXE"), image.bytes);
  const std::string module = "C:\\Ωmega\\SETUP.EXE";
  auto run = [&](const std::string& wideTail) {
    native::SetModuleFileName(module, true);
    native::SetCommandLine("\"" + module + "\"" + wideTail);
    ResetProcessState();
    sfxConfig = image.config;
    return SfxMain(nullptr, "ansi tail");
  };
  EXPECT_EQ(run(" -y -log:журнал.txt -pwfile:пароль.txt"), EXIT_DAMAGED);
  EXPECT_TRUE(gSession.wideRun);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{});
  EXPECT_EQ(fixture::ReadFile(Host("Ωmega/Θησαυρός.txt")), Data("greek"));
  Bytes log = fixture::ReadFile(Host("Ωmega/журнал.txt"));
  std::string line(log.begin(), log.end());
  EXPECT_TRUE(StartsWith(line, module + ": Unsafe file name in ZIP: ")) << line;
  EXPECT_EQ(ListTree(Host("")),
            (std::vector<std::string>{"Ωmega/", "Ωmega/SETUP.EXE", "Ωmega/Θησαυρός.txt",
                                      "Ωmega/журнал.txt", "Ωmega/пароль.txt"}));
  Release();

  EXPECT_EQ(run(" -info"), EXIT_COMPLETE);
  ASSERT_EQ(native::Boxes().size(), 1u);
  EXPECT_TRUE(native::Boxes()[0].wide);
  EXPECT_EQ(native::Boxes()[0].text, "info\n\nUnzips to: C:\\Ωmega");
}

// A run that ends at the start-up abort releases nothing: its blocks, its
// wide calls, its options and its font stay as they were. ResetProcessState,
// which the process entry calls once and each test before its run, gives
// every module its initial values again.
TEST_F(Utf8Startup, ResetProcessStateGivesWhatANewProcessFinds) {
  spec_.archive = BuildArchive({MarkedFile("a.txt", "a")});
  EXPECT_EQ(Run("-y -pwfile:C:\\none.txt", " -y -pwfile:C:\\none.txt"), EXIT_DAMAGED);
  ASSERT_TRUE(gSession.wideRun);
  ASSERT_TRUE(gSession.unattended);
  ASSERT_NE(DialogFont(), nullptr);
  const char* const kept[] = {CatalogBlock(), MessageBuffer(), HeaderCaption(), BuildInfoText()};
  for (const char* block : kept) ASSERT_NE(block, nullptr);

  ResetProcessState();
  EXPECT_FALSE(WideRun());
  EXPECT_FALSE(Unattended());
  EXPECT_FALSE(DoubleByteCodePage());
  EXPECT_TRUE(gSession.overwriteAll);
  EXPECT_EQ(gSession.exitCode, EXIT_STOPPED);
  EXPECT_STREQ(gSession.imagePath, "");
  const char* const left[] = {CatalogBlock(), MessageBuffer(), HeaderCaption(), BuildInfoText(),
                              StartPromptText()};
  for (const char* block : left) EXPECT_EQ(block, nullptr);
  EXPECT_EQ(InnermostRecoveryPoint(), nullptr);
  EXPECT_EQ(DialogFont(), nullptr);
  EXPECT_EQ(MainDialogWindow(), nullptr);
  // The ANSI calls are back: a box is an ANSI box again.
  native::ClearBoxes();
  ShowMessageBox(nullptr, "ansi", MB_OK);
  ASSERT_EQ(native::Boxes().size(), 1u);
  EXPECT_FALSE(native::Boxes()[0].wide);
  for (const char* block : kept) GlobalFree((HGLOBAL)block);
}

// A wide command line longer than any cut would leave whole is still taken
// whole, not replaced by the ANSI tail (whose folder is a look-alike).
TEST_F(Utf8Startup, LongWideCommandLineIsTakenWhole) {
  spec_.archive = BuildArchive({MarkedFile("Θησαυρός/αρχείο.txt", "greek")});
  std::string words;
  while (words.size() < 20000) words += " слово";
  EXPECT_EQ(Run("-y -AUTO C:\\ansi", " -y -AUTO \"C:\\Папка\"" + words), EXIT_COMPLETE);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{});
  EXPECT_EQ(fixture::ReadFile(Host("Папка/Θησαυρός/αρχείο.txt")), Data("greek"));
  EXPECT_FALSE(fs::exists(Host("ansi")));
}

// --- Runs below the main body -------------------------------------------------

enum class Form { ANSI, WIDE, NINE_X };

// What start-up does for an image of UTF-8 names: on NT with every wide call
// a wide run, whose paths are walked byte by byte; on Windows 95 none.
void ChooseForm(Form form) {
  if (form == Form::ANSI) return;
  gSession.utf8Names = true;
  if (form == Form::NINE_X) {
    native::SetVersion(kWindows95);
    native::SetWideFunctionsPresent(false);
    return;
  }
  ASSERT_TRUE(StartWideRun(native::kShellModule));
  gSession.wideRun = true;  // as start-up makes the run wide
  gSession.doubleByteCodePage = false;
  AnsiToRunText(gSession.imagePath, NAME_TEXT_SIZE);
}

const char* FormName(Form form) {
  return form == Form::WIDE ? "wide run" : form == Form::NINE_X ? "Windows 95" : "ANSI image";
}

class Utf8Run : public ::testing::Test {
 protected:
  void SetUp() override { ResetWideCalls(); }
  void TearDown() override {
    ResetWideCalls();
    gSession.wideRun = false;
  }

  // The image prepared in `form`; the target folder in the run's form.
  int Prepare(const Bytes& archive, Form form, const std::string& target,
              bool overwriteAll = true) {
    harness_.imageFlags = form == Form::ANSI ? 0 : SFX_UTF8_NAMES;
    harness_.beforePrepare = [form] { ChooseForm(form); };
    int code = harness_.Prepare(archive, "", overwriteAll);
    lstrcpynA(gSession.targetFolder, target.c_str(), NAME_TEXT_SIZE);
    return code;
  }
  int Extract(const Bytes& archive, Form form, const std::string& target = "C:\\out",
              bool overwriteAll = true) {
    int prepared = Prepare(archive, form, target, overwriteAll);
    EXPECT_EQ(prepared, 0) << testing::PrintToString(BoxTexts());
    if (prepared != 0) return -1;
    harness_.Run();
    return gSession.exitCode;
  }
  std::string Host(const std::string& relative) const { return harness_.Host(relative); }

  fixture::ExtractHarness harness_;
};

// Bytes that are no UTF-8, and a name the builder would have marked, stop
// the run with the unsafe-name report before anything is made for them,
// whichever form the run has. Leniently decoded, several would step out of
// the folder.
TEST_F(Utf8Run, NamesThatAreNoUtf8AreRefused) {
  const struct {
    const char* what;
    std::string name;
    bool marked;
  } cases[] = {
      {"overlong '/'", std::string("a\xC0\xAF") + "b.txt", true},
      {"overlong '\\'", std::string("a\xC1\x9C") + "b.txt", true},
      {"overlong '..'", "\xC0\xAE\xC0\xAE/evil.txt", true},
      {"three-byte overlong '..'", "\xE0\x80\xAE\xE0\x80\xAE/evil.txt", true},
      {"surrogate", "\xED\xA0\x80.txt", true},
      {"surrogate pair, each encoded", "\xED\xA0\xBD\xED\xB8\x80.txt", true},
      {"cut at the end", "name\xE8\xA1", true},
      {"cut before a separator", "\xE8\xA1/x.txt", true},
      {"lone continuation byte", "\x80x.txt", true},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80.txt", true},
      {"unmarked ASCII", "plain.txt", false},
      {"unmarked UTF-8", "Θησαυρός.txt", false},
  };
  for (Form form : {Form::WIDE, Form::NINE_X}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(FormName(form)) + ": " + c.what);
      RawEntry bad = fixture::StoredEntry(c.name, Data("bad"));
      if (c.marked) bad = Marked(bad);
      Bytes archive =
          BuildArchive({MarkedFile("ok.txt", "ok"), bad, MarkedFile("after.txt", "after")});
      fs::remove_all(Host("out"));
      EXPECT_EQ(Extract(archive, form), EXIT_DAMAGED);
      ASSERT_EQ(native::Boxes().size(), 1u);
      const std::string& text = native::Boxes()[0].text;
      EXPECT_TRUE(StartsWith(text, kUnsafePrefix) && EndsWith(text, kNotAllowed)) << text;
      EXPECT_EQ(ListTree(harness_.drive().host()),
                (std::vector<std::string>{"img/", "img/sfx.exe", "out/", "out/ok.txt"}));
      ResetWideCalls();
    }
  }
}

// The n-th record whose four bytes are `signature`.
size_t RecordAt(const Bytes& archive, const char* signature, int n) {
  for (size_t at = 0; at + 4 <= archive.size(); at++)
    if (memcmp(&archive[at], signature, 4) == 0 && n-- == 0) return at;
  ADD_FAILURE() << "no such record";
  return 0;
}

// In such an image the mark decides how a name is read: a record and its
// listing that disagree on it are damage.
TEST_F(Utf8Run, LocalAndCentralDisagreeOnTheMark) {
  const Bytes good = BuildArchive({MarkedFile("ok.txt", "ok"), MarkedFile("Θησαυρός.txt", "x")});
  const struct {
    const char* what;
    const char* signature;
    size_t flagsAt;
  } cases[] = {
      {"unmarked record", "PK\x03\x04", 6},
      {"unmarked listing", "PK\x01\x02", 8},
  };
  for (Form form : {Form::WIDE, Form::NINE_X}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(FormName(form)) + ": " + c.what);
      Bytes archive = good;
      archive[RecordAt(archive, c.signature, 1) + c.flagsAt + 1] &= (uint8_t) ~(ZIP_FLAG_UTF8 >> 8);
      fs::remove_all(Host("out"));
      EXPECT_EQ(Extract(archive, form, "C:\\out"), EXIT_DAMAGED);
      EXPECT_EQ(BoxTexts(), std::vector<std::string>{kDamaged});
      EXPECT_EQ(ListTree(Host("out")), std::vector<std::string>{"ok.txt"});
      ResetWideCalls();
    }
  }
}

// The overwrite question names the file in a wide box, and its answer holds.
TEST_F(Utf8Run, OverwriteQuestionNamesTheFile) {
  const Bytes archive = BuildArchive({MarkedFile("Θησαυρός/αρχείο.txt", "new")});
  const struct {
    int answer;
    const char* after;
  } cases[] = {{IDNO, "old"}, {IDYES, "new"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    fixture::WriteFile(Host("Цель/Θησαυρός/αρχείο.txt"), std::string("old"));
    native::ScriptAnswers({c.answer});
    EXPECT_EQ(Extract(archive, Form::WIDE, "C:\\Цель", false), EXIT_COMPLETE);
    ASSERT_EQ(native::Boxes().size(), 1u);
    const native::ShownBox& box = native::Boxes()[0];
    EXPECT_TRUE(box.wide);
    EXPECT_EQ(box.text, "File C:\\Цель\\Θησαυρός\\αρχείο.txt already exists.  Overwrite file?");
    EXPECT_EQ(box.caption, "Folvex Self-Extractor");
    EXPECT_EQ(box.style, (UINT)MB_YESNOCANCEL);
    EXPECT_EQ(fixture::ReadFile(Host("Цель/Θησαυρός/αρχείο.txt")), Data(c.after));
    ResetWideCalls();
  }
}

// A report about an entry names it in a wide box; the bad file goes.
TEST_F(Utf8Run, CrcReportNamesTheEntry) {
  RawEntry entry = MarkedFile("Θησαυρός/αρχείο.txt", "contents");
  entry.crcGiven = true;
  entry.crc = 0x12345678;
  EXPECT_EQ(Extract(BuildArchive({entry}), Form::WIDE, "C:\\Цель"), EXIT_DAMAGED);
  ASSERT_EQ(native::Boxes().size(), 1u);
  EXPECT_TRUE(native::Boxes()[0].wide);
  EXPECT_TRUE(StartsWith(native::Boxes()[0].text,
                         "ZIP damaged: file C:\\Цель\\Θησαυρός\\αρχείο.txt: Bad CRC "))
      << native::Boxes()[0].text;
  // The folders the failed run made go too, through the wide call.
  EXPECT_FALSE(fs::exists(Host("Цель")));
  ASSERT_FALSE(native::PathCalls().empty());
  EXPECT_EQ(native::PathCalls().back().op, "rmdir");
  EXPECT_EQ(native::PathCalls().back().path, "C:\\Цель");
}

// The status line names each entry through the wide call.
TEST_F(Utf8Run, StatusLineNamesEachEntry) {
  ASSERT_EQ(Prepare(SixScriptArchive(), Form::WIDE, "C:\\out"), 0);
  SetMainDialogWindow((HWND)(intptr_t)0xD1A1);
  harness_.Run();
  SetMainDialogWindow(nullptr);
  EXPECT_EQ(gSession.exitCode, EXIT_COMPLETE);
  std::vector<std::string> shown, expected;
  for (const native::WindowCall& call : native::WindowCalls()) {
    if (call.item != IDC_STATUS || call.op.compare(0, 14, "SetDlgItemText") != 0) continue;
    EXPECT_EQ(call.op, "SetDlgItemTextW") << call.text;
    shown.push_back(call.text);
  }
  for (std::string name : kSixScripts)
    expected.push_back("Unzipping " + name.substr(name.find('/') + 1));
  EXPECT_EQ(shown, expected);
}

// The meter paints the entry's name in UTF-16, cut (where it is too long)
// after a whole character.
TEST_F(Utf8Run, MeterPaintsTheNameWide) {
  const struct {
    std::string name;
    std::string painted;
  } cases[] = {
      {"表示/表.txt", "Unzipping 表.txt"},
      // 10 + 40 * 3 + 4 bytes: 28 characters fit before the ellipsis.
      {Repeat("表", 40) + ".txt", "Unzipping " + Repeat("表", 28) + "..."},
      {"Θ" + Repeat("😀", 30) + ".txt", "Unzipping Θ" + Repeat("😀", 21) + "..."},
  };
  RegisterMeterClass(nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(
        Prepare(BuildArchive({MarkedFile(c.name, Repeat("x", 200000))}), Form::WIDE, "C:\\out"), 0);
    native::ClearTextDraws();
    native::FailTimers(true);  // no delay: the meter is shown from the start
    native::ScriptDialog({native::Click(IDC_UNZIP), native::PressEscape()});
    RunMainDialog(nullptr, "");
    native::FailTimers(false);
    EXPECT_EQ(gSession.exitCode, EXIT_COMPLETE);
    int named = 0;
    for (const native::TextDraw& draw : native::TextDraws()) {
      if (draw.text.empty() || draw.text == "Unzipping ") continue;
      EXPECT_TRUE(draw.wide) << draw.text;
      EXPECT_EQ(draw.text, c.painted);
      named++;
    }
    EXPECT_GT(named, 0);
    fixture::ReleaseTestState();
    ResetWideCalls();
  }
}

// Fakes of the shell: the wide browser chooses a Japanese folder; the ANSI
// pair must not be used in a wide run.
struct Browser {
  int wideBrowses = 0;
  int ansiCalls = 0;
  std::string title;
  std::vector<void*> freed;
  int releases = 0;
} gBrowser;
_ITEMIDLIST* const kChosen = (_ITEMIDLIST*)(intptr_t)0x1D1;
const char16_t kChosenPath[] = u"C:\\ユーザー\\表計算";

struct Allocator : IMalloc {
  ULONG Release() override { return (ULONG)++gBrowser.releases; }
  void Free(void* block) override { gBrowser.freed.push_back(block); }
} gAllocator;

HRESULT WINAPI GetAllocator(IMalloc** allocator) {
  *allocator = &gAllocator;
  return S_OK;
}
_ITEMIDLIST* WINAPI AnsiBrowse(_browseinfoA*) {
  gBrowser.ansiCalls++;
  return nullptr;
}
BOOL WINAPI AnsiPath(const _ITEMIDLIST*, LPSTR path) {
  gBrowser.ansiCalls++;
  path[0] = '\0';
  return FALSE;
}
_ITEMIDLIST* WINAPI WideBrowse(_browseinfoW* request) {
  gBrowser.wideBrowses++;
  gBrowser.title = Utf8Of(request->lpszTitle);
  return kChosen;
}
BOOL WINAPI WidePath(const _ITEMIDLIST* list, LPWSTR path) {
  if (list != kChosen) return FALSE;
  memcpy(path, kChosenPath, sizeof kChosenPath);
  return TRUE;
}

TEST_F(Utf8Run, BrowsePutsTheWidePathInTheField) {
  gBrowser = Browser();
  native::SetShellWideFunctions(WideBrowse, WidePath);
  ASSERT_EQ(Prepare(BuildArchive({MarkedFile("a.txt", "a")}), Form::WIDE, "C:\\out"), 0);
  UseShellFunctions(AnsiBrowse, GetAllocator, AnsiPath);
  SetWindows4OrLater(true);
  RegisterMeterClass(nullptr);
  std::string field;
  native::ScriptDialog({native::Click(IDC_BROWSE), native::Inspect([&](HWND dialog) {
                          field = ItemTextW(dialog, IDC_FOLDER);
                        }),
                        native::Click(IDC_UNZIP), native::PressEscape()});
  RunMainDialog(nullptr, "");
  EXPECT_EQ(gBrowser.wideBrowses, 1);
  EXPECT_EQ(gBrowser.ansiCalls, 0);
  EXPECT_EQ(gBrowser.title, "Unzip to Folder:");
  EXPECT_EQ(gBrowser.freed, std::vector<void*>{kChosen});
  EXPECT_EQ(gBrowser.releases, 1);
  EXPECT_EQ(field, "C:\\ユーザー\\表計算");
  EXPECT_EQ(fixture::ReadFile(Host("ユーザー/表計算/a.txt")), Data("a"));
}

// A folder typed in any script is read back whole, also where its UTF-8
// form is longer than an ANSI folder could be.
TEST_F(Utf8Run, TypedFolderIsReadBackWhole) {
  const std::string longFolder =
      Repeat("表", 80) + "\\" + Repeat("表", 80) + "\\" + Repeat("表", 80);
  const struct {
    std::string typed;
    std::string hostFolder;
  } cases[] = {
      {"C:\\日本語\\フォルダ", "日本語/フォルダ"},
      {"C:\\" + longFolder, Repeat("表", 80) + "/" + Repeat("表", 80) + "/" + Repeat("表", 80)},
  };
  RegisterMeterClass(nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed.size());
    native::ClearBoxes();
    ASSERT_EQ(Prepare(BuildArchive({MarkedFile("Ελληνικά.txt", "greek")}), Form::WIDE, "C:\\out"),
              0);
    native::ScriptDialog(
        {native::TypeUtf8(IDC_FOLDER, c.typed), native::Click(IDC_UNZIP), native::PressEscape()});
    RunMainDialog(nullptr, "");
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"1 file(s) unzipped successfully"});
    EXPECT_EQ(fixture::ReadFile(Host(c.hostFolder + "/Ελληνικά.txt")), Data("greek"));
    EXPECT_FALSE(fs::exists(Host("out")));
    fixture::ReleaseTestState();
    ResetWideCalls();
  }
}

// The joined path's limit: 263 UTF-16 units in a wide run (up to three bytes
// each, a surrogate pair two units), 263 bytes of the run's names elsewhere.
TEST_F(Utf8Run, JoinedPathLimit) {
  // Stored names hold at most 600 bytes (200 in an ANSI image): the target
  // folder makes up the rest.
  const std::string cjkFolder = "C:\\" + Repeat("表", 80) + "\\" + Repeat("表", 50);  // 134 units
  const std::string ansiFolder = "C:\\" + Repeat("t", 60);
  const std::string ansiGreek200 = Repeat("\xE1", 200);
  const struct {
    const char* what;
    Form form;
    UINT codePage;
    std::string target;
    std::string name;
    std::string shownName;  // in the report, in the run's form
    bool refused;
  } cases[] = {
      // 135 + 128 units, 777 bytes.
      {"wide, 263 units", Form::WIDE, 1252, cjkFolder, Repeat("日", 80) + "/" + Repeat("日", 47),
       "", false},
      {"wide, 264 units", Form::WIDE, 1252, cjkFolder, Repeat("日", 80) + "/" + Repeat("日", 48),
       "", true},
      // 7 + 256 units in 136 characters.
      {"wide, pairs, 263 units", Form::WIDE, 1252, "C:\\out",
       Repeat("😀", 60) + "/" + Repeat("😀", 60) + "/" + Repeat("😀", 7), "", false},
      {"wide, pairs, 264 units", Form::WIDE, 1252, "C:\\out",
       Repeat("😀", 60) + "/" + Repeat("😀", 60) + "/" + Repeat("😀", 7) + "x", "", true},
      {"ANSI image, 263 bytes", Form::ANSI, 1252, ansiFolder,
       Repeat("a", 150) + "/" + Repeat("b", 48), "", false},
      {"ANSI image, 264 bytes", Form::ANSI, 1252, ansiFolder,
       Repeat("a", 150) + "/" + Repeat("b", 49), "", true},
      // 7 + 256 bytes of 1253 from 511 bytes of UTF-8.
      {"Windows 95, 263 bytes of 1253", Form::NINE_X, 1253, "C:\\out",
       Repeat("α", 200) + "/" + Repeat("β", 55), "", false},
      {"Windows 95, 264 bytes of 1253", Form::NINE_X, 1253, "C:\\out",
       Repeat("α", 200) + "/" + Repeat("β", 56), ansiGreek200 + "/" + Repeat("\xE2", 56), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    native::SetCodePage(c.codePage);
    fs::remove_all(harness_.drive().host());
    fs::create_directories(harness_.drive().host());
    RawEntry entry = fixture::StoredEntry(c.name, Data("deep"));
    if (c.form != Form::ANSI) entry = Marked(entry);
    int exitCode = Extract(BuildArchive({entry}), c.form, c.target);
    std::vector<std::string> tree = ListTree(harness_.drive().host());
    if (c.refused) {
      EXPECT_EQ(exitCode, EXIT_SYSTEM);
      std::string shown = c.shownName.empty() ? c.name : c.shownName;
      EXPECT_EQ(BoxTexts(), std::vector<std::string>{"File name too long: " + shown});
      EXPECT_EQ(tree, (std::vector<std::string>{"img/", "img/sfx.exe"}));
    } else {
      EXPECT_EQ(exitCode, EXIT_COMPLETE);
      EXPECT_EQ(BoxTexts(), std::vector<std::string>{});
      // The image, the target, the name's folders and the file.
      size_t levels = (size_t)std::count(c.name.begin(), c.name.end(), '/') +
                      (size_t)std::count(c.target.begin(), c.target.end(), '\\');
      EXPECT_EQ(tree.size(), 2u + 1u + levels) << testing::PrintToString(tree);
    }
    ResetWideCalls();
  }
}

}  // namespace
