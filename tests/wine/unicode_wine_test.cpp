// Names in any script end to end: images made with mksfx --unicode hold
// UTF-8 names, and on Windows NT the stub makes a wide run, whose paths
// reach Windows through wide calls whatever the ANSI code page. Each case
// runs in the code page 1252, where an ANSI call would turn Japanese into
// '?', and in 932, where it would turn Greek, Arabic, an emoji or 'é' into
// '?' and where 表 and ソ end in the byte of '\'. The texts the driver reads
// back are UTF-8 through wide calls too, so a box or field shown through an
// ANSI call shows up as a different text.
#include <gtest/gtest.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/exit_code.h"
#include "dialog_ids.h"
#include "support/process.h"
#include "wine/dialog_session.h"
#include "wine/wine_harness.h"

namespace fs = std::filesystem;

namespace {

using wine::Bytes;
using wine::kCaption;
using wine::Noise;
using wine::Prose;
using wine::ReadText;
using wine::Text;
using wine::TitleFor;

const char kNotAllowed[] = ".  Windows does not allow this name for a file or folder.";
const char kWesternLocale[] = "C.UTF-8";       // code page 1252
const char kJapaneseLocale[] = "ja_JP.UTF-8";  // code page 932

// Time for Wine to paint what just changed before a screenshot.
void LetPaint(wine::Arch arch) { usleep(arch == wine::Arch::Win32 ? 2000 * 1000 : 500 * 1000); }

// Writes `files` under `root` (a host folder); a name ending in '/' is an
// empty folder.
void WriteTree(const std::string& root, const std::map<std::string, Bytes>& files) {
  for (const auto& f : files) {
    if (f.first.back() == '/')
      fs::create_directories(root + "/" + f.first);
    else
      wine::WriteFile(root + "/" + f.first, f.second);
  }
}

// Every case runs in both.
const char* const kLocales[] = {kWesternLocale, kJapaneseLocale};

class UnicodeNames : public wine::OnBothStubs {
 protected:
  void SetUp() override {
    wine::OnBothStubs::SetUp();
    if (IsSkipped()) return;
    std::string why;
    if (!wine::PrepareLocale(kJapaneseLocale, "ja_JP", &why)) GTEST_SKIP() << why;
  }

  // Places the files under `folder` of T: and builds an image of them with
  // --unicode; `zipOrder` given: from an Info-ZIP archive of those names in
  // that order, else from the folder itself.
  Bytes BuildFrom(const std::string& folder, const std::map<std::string, Bytes>& files,
                  const std::vector<std::string>& zipOrder = {}) {
    WriteTree(Host(folder), files);
    if (zipOrder.empty()) return Build(Host(folder), {"--unicode"});
    std::string zip = Host(folder + ".zip");
    fs::remove(zip);
    wine::ZipFiles(Host(folder), zip, zipOrder);
    // Info-ZIP stores the folder's UTF-8 names unmarked.
    return Build(zip, {"--unicode", "--from-codepage", "65001"});
  }
};

// Files in six scripts and accented Latin, inside folders named in scripts
// too, unzipped unattended into a Hangul folder named on the command line:
// every name and every byte as stored. In the Japanese locale, an image of
// Shift-JIS names (--codepage 932, no --unicode) is unzipped as well: it
// shows that this Wine really runs in 932, and that such images still work.
TEST_P(UnicodeNames, SixScriptsUnattendedIntoAHangulFolder) {
  const std::map<std::string, Bytes> files = {
      {"Ελληνικά/αρχείο.txt", Text("greek\r\n")},
      {"Ελληνικά/Кириллица/файл данных.bin", Noise(3000, 1)},
      {"日本語/表ソ.txt", Text("japanese, 0x5C trail bytes\r\n")},
      {"日本語/予定表/能力.txt", Prose(200000, 3)},
      {"日本語/空のフォルダ/", {}},
      {"عربي/ملف.txt", Text("arabic\r\n")},
      {"😀 smile/🎉 party.txt", Text("emoji, surrogate pairs in UTF-16\r\n")},
      {"café crème/Straße Ärger.txt", Text("latin\r\n")},
  };
  Bytes image = BuildFrom("src", files);
  std::string exe = Place(image, "setup.exe");
  const std::string target = "목표 폴더";
  for (const std::string locale : kLocales) {
    SCOPED_TRACE(locale);
    wine::LocaleScope scope(locale);
    wine::Transcript t = Run({exe, "-y", "-AUTO", "T:\\" + target});
    EXPECT_EQ(t.driverStatus, 0) << t.raw;
    EXPECT_TRUE(t.boxes.empty()) << t.raw;
    EXPECT_EQ(t.exitCode, EXIT_COMPLETE) << t.raw;
    ASSERT_TRUE(fs::exists(Host(target))) << t.raw;
    EXPECT_EQ(wine::Tree(Host(target)), wine::Tree(Host("src")));
    fs::remove_all(Host(target));

    if (locale != kJapaneseLocale) continue;
    const std::map<std::string, Bytes> shiftJis = {{"表/ソフト.txt", Text("932\r\n")},
                                                   {"予定表.txt", Text("0x5C\r\n")}};
    WriteTree(Host("sjis"), shiftJis);
    std::string ansiExe = Place(Build(Host("sjis"), {"--codepage", "932"}), "ansi.exe");
    wine::Transcript ansi = Run({ansiExe, "-y", "-AUTO", "T:\\ansi"});
    EXPECT_EQ(ansi.exitCode, EXIT_COMPLETE) << ansi.raw;
    ASSERT_TRUE(fs::exists(Host("ansi"))) << ansi.raw;
    EXPECT_EQ(wine::Tree(Host("ansi")), wine::Tree(Host("sjis")))
        << "the Japanese locale did not reach this Wine";
  }
}

// Names that are no UTF-8, in an image of UTF-8 names, stop the run at that
// entry: nothing is written for it or after it, the entry before stays, and
// the log holds the refusal with the name's bytes as stored. Each image is
// built from placeholder names and patched: mksfx refuses such names.
TEST_P(UnicodeNames, NamesThatAreNoUtf8StopTheRun) {
  struct Case {
    const char* what;
    std::string placeholder;  // as zipped
    std::string stored;       // as patched into both headers
    bool unmarked;            // bit 11 cleared in both headers instead
  } cases[] = {
      {"overlong '/' after '..'", "..XXevil.txt", std::string("..\xC0\xAF") + "evil.txt", false},
      {"UTF-16 surrogate", "sSSS.txt", "s\xED\xA0\x80.txt", false},
      {"sequence cut at the end", "cut.txtXX", "cut.txt\xE8\xA1", false},
      {"continuation byte alone", "lone X.txt", "lone \x80.txt", false},
      {"valid UTF-8 without bit 11", "表.txt", "表.txt", true},
  };
  // In the log, the image's path is UTF-8 as well.
  const std::string exeName = "Entpacken ä.exe";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(Host("src"));
    Bytes image = BuildFrom("src",
                            {{"first.txt", Text("first\r\n")},
                             {c.placeholder, Text("bad\r\n")},
                             {"last.txt", Text("last\r\n")}},
                            {"first.txt", c.placeholder, "last.txt"});
    ASSERT_EQ(c.placeholder.size(), c.stored.size());
    const Bytes placeholder = Text(c.placeholder), stored = Text(c.stored);
    int headers = 0;
    for (auto at = image.begin();
         (at = std::search(at, image.end(), placeholder.begin(), placeholder.end())) != image.end();
         at += (long)stored.size()) {
      size_t offset = (size_t)(at - image.begin());
      std::copy(stored.begin(), stored.end(), at);
      // The name follows the local header (30 bytes) or the central one (46).
      bool local = offset >= 30 && memcmp(&image[offset - 30], "PK\3\4", 4) == 0;
      bool central = offset >= 46 && memcmp(&image[offset - 46], "PK\1\2", 4) == 0;
      ASSERT_TRUE(local || central) << "the name at " << offset << " is in no header";
      if (c.unmarked) image[local ? offset - 30 + 7 : offset - 46 + 9] &= ~0x08;
      headers++;
    }
    ASSERT_EQ(headers, 2);
    std::string exe = Place(image, exeName);

    wine::LocaleScope scope(kWesternLocale);
    wine::Transcript t = Run({exe, "-y", "-log:T:\\run.log", "-AUTO", "T:\\out"});
    EXPECT_EQ(t.driverStatus, 0) << t.raw;
    EXPECT_TRUE(t.boxes.empty()) << t.raw;
    EXPECT_EQ(t.exitCode, EXIT_DAMAGED) << t.raw;
    std::map<std::string, Bytes> expected = {{"first.txt", Text("first\r\n")}};
    EXPECT_TRUE(fs::exists(Host("out"))) << t.raw;
    if (fs::exists(Host("out"))) EXPECT_EQ(wine::Tree(Host("out")), expected);
    EXPECT_FALSE(fs::exists(Host("evil.txt")));
    EXPECT_EQ(ReadText(Host("run.log")),
              "T:\\" + exeName + ": Unsafe file name in ZIP: " + c.stored + kNotAllowed + "\r\n");
    fs::remove_all(Host("out"));
    fs::remove(Host("run.log"));
  }
}

// On the 9x family (Wine told to be Windows 98 for this image's name) the
// names go to the ANSI code page, and Wine's conversion, as Windows' does,
// gives a look-alike for a character 1252 lacks without a word: a fullwidth
// word becomes ASCII, a division slash a separator, an Omega an 'O'. Each
// such name stops the run, named with '?' for what has no form, and nothing
// is made for it; a name 1252 holds unzips.
TEST_P(UnicodeNames, LookAlikesStopTheRunOnWindows98) {
  const std::string exeName = "setup98.exe";
  ASSERT_EQ(wine::RunWine(arch(), {"reg", "add", "HKCU\\Software\\Wine\\AppDefaults\\" + exeName,
                                   "/v", "Version", "/d", "win98", "/f"}),
            0);
  const struct {
    std::string name;
    const char* shown;  // in the report; null: unzipped under its name
  } cases[] = {
      {"ｆｕｌｌ.txt", "????.txt"},
      {"a∕b.txt", "a?b.txt"},
      {"Ω.txt", "?.txt"},
      {"café.txt", nullptr},
  };
  wine::LocaleScope scope(kWesternLocale);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(Host("src"));
    const std::map<std::string, Bytes> files = {{"first.txt", Text("first\r\n")},
                                                {c.name, Text("second\r\n")}};
    std::string exe = Place(BuildFrom("src", files, {"first.txt", c.name}), exeName);
    wine::Transcript t = Run({exe, "-y", "-log:T:\\run.log", "-AUTO", "T:\\out"});
    EXPECT_EQ(t.driverStatus, 0) << t.raw;
    EXPECT_TRUE(t.boxes.empty()) << t.raw;
    ASSERT_TRUE(fs::exists(Host("out"))) << t.raw;
    if (c.shown) {
      EXPECT_EQ(t.exitCode, EXIT_DAMAGED) << t.raw;
      EXPECT_EQ(wine::Tree(Host("out")),
                (std::map<std::string, Bytes>{{"first.txt", Text("first\r\n")}}));
      EXPECT_EQ(ReadText(Host("run.log")), "T:\\" + exeName + ": Cannot unzip " + c.shown +
                                               " here: its name needs Windows NT or later.\r\n");
    } else {
      EXPECT_EQ(t.exitCode, EXIT_COMPLETE) << t.raw;
      EXPECT_EQ(wine::Tree(Host("out")), files);
      EXPECT_FALSE(fs::exists(Host("run.log")));
    }
    fs::remove_all(Host("out"));
    fs::remove(Host("run.log"));
  }
}

// The dialog: the folder field starts with TMP, a path in Cyrillic with an
// 'é'; Unzip unzips there; the question about an existing file names it in
// full; the status line names the entry being unzipped; the title and the
// prompt name the image, named in the locale's own script (an image path
// beyond the code page is a case of its own below). Then, in an image large
// enough for the meter, a Greek folder typed into the field, and the meter
// naming a Japanese entry. Screenshots of each step in build/screenshots.
TEST_P(UnicodeNames, DialogShowsAndTakesNamesInAnyScript) {
  const std::string tmp = "Café Цель";
  const std::map<std::string, Bytes> small = {
      {"日本語/最初のファイル.txt", Prose(4000, 4)},
      {"日本語/表ソ.txt", Text("new\r\n")},
      {"Ελληνικά/αρχείο.txt", Text("greek\r\n")},
  };
  Bytes smallImage = BuildFrom(
      "small", small, {"日本語/最初のファイル.txt", "日本語/表ソ.txt", "Ελληνικά/αρχείο.txt"});
  const std::map<std::string, Bytes> large = {
      {"日本語/大きな表.bin", Noise(700000, 2)},
      {"日本語/表ソ.txt", Text("new\r\n")},
  };
  Bytes largeImage = BuildFrom("large", large, {"日本語/大きな表.bin", "日本語/表ソ.txt"});
  wine::SessionOptions options;
  options.arch = arch();
  options.set = {"TMP=T:\\" + tmp};

  for (const std::string locale : kLocales) {
    SCOPED_TRACE(locale);
    wine::LocaleScope scope(locale);
    bool japanese = locale == kJapaneseLocale;
    std::string shot =
        std::string("unicode-") + wine::ArchName(arch()) + "-" + (japanese ? "932" : "1252") + "-";
    const std::string exeName = japanese ? "セットアップ.exe" : "Café Setup.exe";
    fs::remove_all(Host(tmp));
    wine::WriteFile(Host(tmp + "/日本語/表ソ.txt"), std::string("old\r\n"));
    {
      wine::DialogSession s({Place(smallImage, exeName)}, options);
      std::string dialog = s.WaitWindow(TitleFor(exeName));
      ASSERT_FALSE(dialog.empty());
      EXPECT_EQ(s.Text(dialog, IDC_PROMPT), "To unzip all files in " + exeName +
                                                " to the specified folder press the Unzip button.");
      EXPECT_EQ(s.Text(dialog, IDC_FOLDER), "T:\\" + tmp);
      wine::ScreenRect frame = wine::WithFrame(s.ClientRect(dialog, 0));
      LetPaint(arch());
      wine::Screenshot(shot + "dialog", &frame, arch());

      s.Click(dialog, IDC_UNZIP);
      wine::SeenBox question = s.WaitBox();
      EXPECT_EQ(question.caption, kCaption);
      EXPECT_EQ(question.text,
                "File T:\\" + tmp + "\\日本語\\表ソ.txt already exists.  Overwrite file?");
      EXPECT_EQ(question.buttons, "yes,no,cancel");
      EXPECT_TRUE(s.State(dialog, IDC_STATUS).visible);
      EXPECT_EQ(s.Text(dialog, IDC_STATUS), "Unzipping 最初のファイル.txt");
      s.Move(question.window, frame.left, frame.bottom + 8);
      wine::ScreenRect area = wine::Union(frame, wine::WithFrame(s.ClientRect(question.window, 0)));
      LetPaint(arch());
      wine::Screenshot(shot + "overwrite-question", &area, arch());
      s.Answer(question, "yes");
      wine::SeenBox done = s.WaitBox();
      EXPECT_EQ(done.text, "3 file(s) unzipped successfully");
      s.Answer(done, "ok");
      EXPECT_EQ(wine::Tree(Host(tmp)), wine::Tree(Host("small")));
      s.Click(dialog, IDC_CLOSE);
      EXPECT_EQ(s.WaitExit(), EXIT_COMPLETE);
    }

    const std::string typed = "Ελληνικά προορισμός";
    fs::remove_all(Host(typed));
    wine::WriteFile(Host(typed + "/日本語/表ソ.txt"), std::string("old\r\n"));
    {
      wine::DialogSession s({Place(largeImage, exeName)}, options);
      std::string dialog = s.WaitWindow(TitleFor(exeName));
      ASSERT_FALSE(dialog.empty());
      s.Type(dialog, IDC_FOLDER, "T:\\" + typed);
      EXPECT_EQ(s.Text(dialog, IDC_FOLDER), "T:\\" + typed);
      s.Click(dialog, IDC_UNZIP);
      wine::SeenBox question = s.WaitBox();
      EXPECT_EQ(question.text,
                "File T:\\" + typed + "\\日本語\\表ソ.txt already exists.  Overwrite file?");
      // The end record lies beyond 512 KiB: the meter, not the status line.
      EXPECT_TRUE(s.State(dialog, IDC_METER).visible);
      wine::ScreenRect frame = wine::WithFrame(s.ClientRect(dialog, 0));
      s.Move(question.window, frame.left, frame.bottom + 8);
      wine::ScreenRect area = wine::Union(frame, wine::WithFrame(s.ClientRect(question.window, 0)));
      LetPaint(arch());
      wine::Screenshot(shot + "meter", &area, arch());
      s.Answer(question, "yes");
      wine::SeenBox done = s.WaitBox(60);
      EXPECT_EQ(done.text, "2 file(s) unzipped successfully");
      s.Answer(done, "ok");
      EXPECT_EQ(wine::Tree(Host(typed)), wine::Tree(Host("large")));
      s.Click(dialog, IDC_CLOSE);
      EXPECT_EQ(s.WaitExit(), EXIT_COMPLETE);
    }
    fs::remove_all(Host(typed));
  }
}

// An image whose own name lies beyond the code page (its ANSI form holds
// '?') opens itself: a wide run takes its path in the wide form, as every
// other path of the run.
TEST_P(UnicodeNames, ImageNamedBeyondTheCodePageOpensItself) {
  Bytes image = BuildFrom("src", {{"日本語/表.txt", Text("japanese\r\n")}});
  for (const std::string locale : kLocales) {
    SCOPED_TRACE(locale);
    wine::LocaleScope scope(locale);
    // Japanese is beyond 1252; the emoji and 'é' beyond both.
    std::string exe = Place(image, "解凍 é😀.exe");
    wine::Transcript t = Run({exe, "-y", "-log:T:\\run.log", "-AUTO", "T:\\out"});
    EXPECT_EQ(t.driverStatus, 0) << t.raw;
    EXPECT_EQ(t.exitCode, EXIT_COMPLETE) << t.raw;
    EXPECT_EQ(ReadText(Host("run.log")), "");
    EXPECT_TRUE(fs::exists(Host("out/日本語/表.txt"))) << t.raw;
    fs::remove_all(Host("out"));
    fs::remove(Host("run.log"));
  }
}

// An image in a folder beyond the code page (Ωmega in 1252, whose ANSI form
// is a look-alike, Omega, or holds '?'), built with --folder ".": a wide run
// enters its folder through the wide calls, so the files land there and the
// relative paths of -log: and -pwfile: are taken from there, not from the
// caller's folder or the look-alike one; -info names the folder.
TEST_P(UnicodeNames, ImageInAFolderBeyondTheCodePage) {
  WriteTree(Host("src"), {{"日本語/表.txt", Text("japanese\r\n")}});
  std::string zip = Host("src.zip");
  proc::SpawnOptions zipIn;
  zipIn.dir = Host("src");
  zipIn.output = proc::Output::Discard;
  zipIn.searchPath = true;
  ASSERT_EQ(proc::Run({"zip", "-q", "-r", "-X", "-P", "right", zip, "日本語"}, zipIn), 0);
  Bytes image = Build(zip, {"--unicode", "--from-codepage", "65001", "--folder", "."});
  wine::WriteFile(Host("Omega/pw.txt"), std::string("wrong\r\n"));
  wine::WriteFile(Host("pw.txt"), std::string("wrong\r\n"));
  wine::WriteFile(Host("Ωmega/pw.txt"), std::string("right\r\n"));
  std::string exe = Place(image, "Ωmega\\setup.exe");
  wine::LocaleScope scope(kWesternLocale);

  wine::Transcript t = Run({exe, "-y", "-log:run.log", "-pwfile:pw.txt"});
  EXPECT_EQ(t.driverStatus, 0) << t.raw;
  EXPECT_EQ(t.exitCode, EXIT_COMPLETE) << t.raw;
  EXPECT_EQ(ReadText(Host("Ωmega/日本語/表.txt")), "japanese\r\n") << t.raw;
  EXPECT_FALSE(fs::exists(Host("日本語")));
  EXPECT_FALSE(fs::exists(Host("Omega/日本語")));

  wine::Transcript failed = Run({exe, "-y", "-log:run.log", "-pwfile:none.txt"});
  EXPECT_EQ(failed.exitCode, EXIT_DAMAGED) << failed.raw;
  EXPECT_EQ(ReadText(Host("Ωmega/run.log")),
            "T:\\Ωmega\\setup.exe: The password file cannot be read.\r\n");
  EXPECT_FALSE(fs::exists(Host("run.log")));
  EXPECT_FALSE(fs::exists(Host("Omega/run.log")));

  wine::Transcript info = Run({exe, "-info"}, {"ok"});
  ASSERT_EQ(info.boxes.size(), 1u) << info.raw;
  const std::string& text = info.boxes[0].text;
  EXPECT_EQ(text.substr(text.rfind('\n') + 1), "Unzips to: T:\\Ωmega") << text;
}

// A wide command line of more than 4,096 bytes is taken whole: the folder
// comes from it, not from the ANSI line, whose folder holds '?'.
TEST_P(UnicodeNames, LongCommandLineIsTakenWhole) {
  Bytes image = BuildFrom("src", {{"a.txt", Text("a\r\n")}});
  std::string exe = Place(image, "setup.exe");
  std::vector<std::string> commandLine = {exe, "-y", "-AUTO", "T:\\Цель папка"};
  for (int i = 0; i < 800; i++) commandLine.push_back("слово");
  wine::LocaleScope scope(kWesternLocale);
  wine::Transcript t = Run(commandLine);
  EXPECT_EQ(t.driverStatus, 0) << t.raw;
  EXPECT_EQ(t.exitCode, EXIT_COMPLETE) << t.raw;
  EXPECT_EQ(ReadText(Host("Цель папка/a.txt")), "a\r\n") << t.raw;
}

// The header strings (--folder, --caption) are text of the image's code
// page, converted by mksfx from the command line's UTF-8; a wide run reads
// them in that code page, whatever the system's: the files land in the
// folder given to mksfx, and the title reads as given.
TEST_P(UnicodeNames, DefaultFolderOfTheImageIsTheOneGiven) {
  WriteTree(Host("src"), {{"a.txt", Text("a\r\n")}});
  Bytes image =
      Build(Host("src"), {"--unicode", "--folder", "T:\\Café", "--title", "--caption", "Café"});
  std::string exe = Place(image, "setup.exe");
  for (const std::string locale : kLocales) {
    SCOPED_TRACE(locale);
    wine::LocaleScope scope(locale);
    wine::Transcript t = Run({exe, "-y", "-AUTO"});
    EXPECT_EQ(t.exitCode, EXIT_COMPLETE) << t.raw;
    EXPECT_TRUE(fs::exists(Host("Café/a.txt"))) << t.raw;
    // The dialog shows for a moment, when the driver catches it at all.
    for (const std::string& window : t.windows) EXPECT_EQ(window, "#32770 Café") << t.raw;
    for (const auto& item : fs::directory_iterator(Host("")))
      if (item.is_directory() && item.path().filename() != "src") fs::remove_all(item.path());
  }
}

SFX_ON_BOTH_STUBS(UnicodeNames);

}  // namespace
