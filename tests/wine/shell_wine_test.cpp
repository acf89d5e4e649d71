// The main dialog's ways out to the shell under Wine: the default folder
// from the user's TMP (and the Windows TEMP folder without TMP and TEMP),
// the folder browser, Run Folvex with and without the archiver registered,
// and the Help and About boxes, with screenshots of the browser and About.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/exit_code.h"
#include "wine/dialog_session.h"
#include "wine/wine_harness.h"

#include "dialog_ids.h"

namespace fs = std::filesystem;

namespace {

using wine::Bytes;
using wine::kCaption;
using wine::TitleFor;

const char kOpenCommandKey[] = "HKCR\\folvex\\shell\\open\\command";
const char kArchiverKey[] = "HKCR\\folvex";
const char kNotInstalled[] =
    "Folvex is not installed on this computer.\n\n"
    "Folvex is an archiver for Windows. It creates, opens, tests and extracts "
    "Zip files, and makes self-extracting files like this one.\n\n"
    "You can obtain Folvex from the Folvex web site or from the distributor "
    "who supplied this file.";
const char kAbout[] =
    "Folvex Self-Extractor\n"
    "Made by the Folvex developers.\n\n"
    "This self-extractor unzips the files it carries into the folder you choose. "
    "It may be passed on freely together with the archives it extracts, "
    "but it may not be changed or sold on its own.\n\n"
    "Copyright (C) The Folvex developers. All rights reserved. "
    "This program is provided \"as is\", without warranty of any kind.";

std::string HelpFor(const std::string& name) {
  return "To unzip all files in " + name +
         " press the \"Unzip\" button. Files will be unzipped to the folder specified in the "
         "\"Unzip To Folder\" field. This folder will be created if it does not exist.\n\n"
         "You can also unzip this file with a standard zip utility like Folvex or PKUNZIP.";
}

// The folder browser's OK and Cancel: the dialog manager's own IDOK and
// IDCANCEL. The main dialog's controls come from dialog_ids.h.
enum {
  ID_OK = 1,
  ID_CANCEL = 2,
};
// The shell's folder browser: its caption and the static text that shows
// the caller's title.
const char kBrowserCaption[] = "Browse for Folder";
const int kBrowserTitleText = 0x3742;

std::string TrimLineEnd(std::string text) {
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
  return text;
}

// The archiver's open command registered for the life of the object.
class RegisteredArchiver {
 public:
  explicit RegisteredArchiver(const std::string& command) {
    EXPECT_EQ(wine::RunWine({"reg", "add", kOpenCommandKey, "/ve", "/d", command, "/f"}), 0);
  }
  ~RegisteredArchiver() { Unregister(); }
  static void Unregister() { wine::RunWine({"reg", "delete", kArchiverKey, "/f"}); }
};

// The folder field once the stub answers again. Wine, with no window
// manager on the virtual display, waits up to two seconds for a window it
// hides to be withdrawn, so a read right after the browser went away can
// come back empty.
std::string FieldAfterBrowser(wine::DialogSession& s, const std::string& dialog,
                              const std::string& expected) {
  std::string text;
  for (int i = 0; i < 10; i++) {
    text = s.Text(dialog, IDC_FOLDER);
    if (text == expected) break;
    usleep(200 * 1000);
  }
  return text;
}

class ShellUnderWine : public wine::OnStubUnderTest {
 protected:
  void SetUp() override {
    wine::OnStubUnderTest::SetUp();
    if (IsSkipped()) return;
    wine::WriteFile(Host("src/readme.txt"), std::string("first line\r\n"));
    zip_ = Host("payload.zip");
    wine::ZipFiles(Host("src"), zip_, {"readme.txt"});
  }

  // An image of the payload written as T:\<name>; its Windows path.
  std::string Place(const std::vector<std::string>& options,
                    const std::string& name = "setup.exe") {
    wine::WriteFile(Host(name), wine::BuildImageOn(GetParam(), zip_, options));
    return wine::DrivePath(name);
  }

  std::string zip_;
};

// With no folder in the image, the field starts with the user's TMP; with
// TMP and TEMP gone from the environment, with the Windows TEMP folder.
TEST_P(ShellUnderWine, DefaultFolderIsTmpElseTheWindowsTempFolder) {
  std::string tmp;
  ASSERT_EQ(wine::RunWine({"cmd", "/c", "echo %TMP%"}, &tmp), 0);
  tmp = TrimLineEnd(tmp);
  ASSERT_FALSE(tmp.empty());
  std::string exe = Place({});
  {
    wine::DialogSession s({exe});
    std::string dialog = s.WaitWindow(TitleFor("setup.exe"));
    ASSERT_FALSE(dialog.empty());
    EXPECT_EQ(s.Text(dialog, IDC_FOLDER), tmp);
    s.Click(dialog, IDC_CLOSE);
    EXPECT_EQ(s.WaitExit(), EXIT_STOPPED);  // nothing unzipped
  }
  {
    wine::DialogSession s({exe}, 120, {"TMP", "TEMP"});
    std::string dialog = s.WaitWindow(TitleFor("setup.exe"));
    ASSERT_FALSE(dialog.empty());
    EXPECT_EQ(s.Text(dialog, IDC_FOLDER), "C:\\windows\\TEMP");
    s.Click(dialog, IDC_CLOSE);
    EXPECT_EQ(s.WaitExit(), EXIT_STOPPED);  // nothing unzipped
  }
}

// Browse opens the shell's folder browser with the dialog's title; Cancel
// there leaves the field as it was, OK puts the folder chosen (the browser
// starts on the user's desktop) into it.
TEST_P(ShellUnderWine, BrowseOpensTheFolderBrowserAndFillsTheFieldOnOk) {
  std::string profile;
  ASSERT_EQ(wine::RunWine({"cmd", "/c", "echo %USERPROFILE%"}, &profile), 0);
  profile = TrimLineEnd(profile);
  wine::DialogSession s({Place({"--folder", "T:\\out"})});
  std::string dialog = s.WaitWindow(TitleFor("setup.exe"));
  ASSERT_FALSE(dialog.empty());
  s.Click(dialog, IDC_BROWSE);
  std::string browser = s.WaitWindow(kBrowserCaption);
  ASSERT_FALSE(browser.empty());
  EXPECT_EQ(s.Text(browser, kBrowserTitleText), "Unzip to Folder:");
  wine::ScreenRect area = wine::Union(wine::WithFrame(s.ClientRect(dialog, 0)),
                                      wine::WithFrame(s.ClientRect(browser, 0)));
  wine::Screenshot("folder-browser", &area);
  s.Click(browser, ID_CANCEL);
  EXPECT_TRUE(s.WaitGone(browser));
  EXPECT_EQ(FieldAfterBrowser(s, dialog, "T:\\out"), "T:\\out");

  s.Click(dialog, IDC_BROWSE);
  browser = s.WaitWindow(kBrowserCaption);
  ASSERT_FALSE(browser.empty());
  s.Click(browser, ID_OK);
  EXPECT_TRUE(s.WaitGone(browser));
  EXPECT_EQ(FieldAfterBrowser(s, dialog, profile + "\\Desktop"), profile + "\\Desktop");
  s.Click(dialog, IDC_CLOSE);
  EXPECT_EQ(s.WaitExit(), EXIT_STOPPED);  // nothing unzipped
  EXPECT_FALSE(fs::exists(Host("out")));
}

// The archiver registered with a quoted path holding blanks gets the quoted
// path of the image, itself under a folder with a blank; the dialog ends.
TEST_P(ShellUnderWine, RunFolvexStartsTheRegisteredArchiverAndCloses) {
  const std::string recorderDir = "Program Files/Rec";
  wine::WriteFile(Host(recorderDir + "/recorder.exe"),
                  wine::ReadFile(wine::BinPath("recorder.exe")));
  const std::string recorder = "T:\\Program Files\\Rec\\recorder.exe";
  RegisteredArchiver registered("\"" + recorder + "\" \"%1\"");
  std::string exe = Place({"--folder", "T:\\out"}, "my files/setup.exe");

  wine::DialogSession s({exe});
  std::string dialog = s.WaitWindow(TitleFor("setup.exe"));
  ASSERT_FALSE(dialog.empty());
  s.Click(dialog, IDC_RUN_ARCHIVER);
  EXPECT_EQ(s.WaitExit(), EXIT_STOPPED);  // nothing unzipped

  std::string recorded = Host(recorderDir + "/recorded.txt");
  for (int i = 0; i < 200 && !fs::exists(recorded); i++) usleep(50 * 1000);
  ASSERT_TRUE(fs::exists(recorded));
  Bytes line = wine::ReadFile(recorded);
  EXPECT_EQ(std::string(line.begin(), line.end()),
            "\"" + recorder + "\" \"T:\\my files\\setup.exe\"");
  EXPECT_FALSE(fs::exists(Host("out")));
}

TEST_P(ShellUnderWine, RunFolvexWithoutTheArchiverSaysSoAndTheDialogStays) {
  RegisteredArchiver::Unregister();
  wine::DialogSession s({Place({"--folder", "T:\\out"})});
  std::string dialog = s.WaitWindow(TitleFor("setup.exe"));
  ASSERT_FALSE(dialog.empty());
  s.Click(dialog, IDC_RUN_ARCHIVER);
  wine::SeenBox box = s.WaitBox();
  EXPECT_EQ(box.caption, kCaption);
  EXPECT_EQ(box.text, kNotInstalled);
  EXPECT_EQ(box.buttons, "ok");
  EXPECT_FALSE(box.icon);
  s.Answer(box, "ok");
  EXPECT_TRUE(s.State(dialog, 0).visible);
  EXPECT_EQ(s.Text(dialog, IDC_FOLDER), "T:\\out");
  s.Click(dialog, IDC_CLOSE);
  EXPECT_EQ(s.WaitExit(), EXIT_STOPPED);  // nothing unzipped
}

TEST_P(ShellUnderWine, HelpAndAboutShowTheirTexts) {
  wine::DialogSession s({Place({"--folder", "T:\\out"})});
  std::string dialog = s.WaitWindow(TitleFor("setup.exe"));
  ASSERT_FALSE(dialog.empty());

  s.Click(dialog, IDC_HELP_BUTTON);
  wine::SeenBox help = s.WaitBox();
  EXPECT_EQ(help.caption, kCaption);
  EXPECT_EQ(help.text, HelpFor("setup.exe"));
  EXPECT_EQ(help.buttons, "ok");
  EXPECT_FALSE(help.icon);
  s.Answer(help, "ok");

  s.Click(dialog, IDC_ABOUT_BUTTON);
  wine::SeenBox about = s.WaitBox();
  EXPECT_EQ(about.caption, kCaption);
  EXPECT_EQ(about.text, kAbout);
  EXPECT_EQ(about.buttons, "ok");
  EXPECT_FALSE(about.icon);
  wine::ScreenRect area = wine::Union(wine::WithFrame(s.ClientRect(dialog, 0)),
                                      wine::WithFrame(s.ClientRect(about.window, 0)));
  wine::Screenshot("about-box", &area);
  s.Answer(about, "ok");

  s.Click(dialog, IDC_CLOSE);
  EXPECT_EQ(s.WaitExit(), EXIT_STOPPED);  // nothing unzipped
}

SFX_ON_STUB64(ShellUnderWine);

}  // namespace
