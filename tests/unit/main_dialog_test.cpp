// The main dialog on the native window model: initialisation, the Unzip
// sequence with its boxes and the meter's timer, the result of a run, auto
// mode, and the way out after a stopped run.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/exit_code.h"
#include "core/messages.h"
#include "core/recovery.h"
#include "core/session.h"
#include "core/recovery.h"
#include "platform/native/native_control.h"
#include "platform/native/ui_hooks.h"
#include "support/extract_harness.h"
#include "support/zip_builder.h"
#include "ui/main_dialog.h"
#include "ui/meter.h"
#include "ui/ui.h"

namespace {

using fixture::BoxTexts;
using fixture::BuildArchive;
using fixture::Bytes;
using fixture::ExtractHarness;
using fixture::StoredEntry;

std::string ItemText(HWND dialog, int item) {
  char text[600];
  GetDlgItemTextA(dialog, item, text, sizeof text);
  return text;
}

std::string Title(HWND dialog) {
  char text[600];
  GetWindowTextA(dialog, text, sizeof text);
  return text;
}

bool Shown(HWND dialog, int item) { return IsWindowVisible(GetDlgItem(dialog, item)) != 0; }

UINT ButtonType(HWND dialog, int item) {
  return native::WindowStyle(GetDlgItem(dialog, item)) & BS_TYPEMASK;
}

// The archive of most cases: three stored files, 30000 bytes in all.
const Bytes& Archive() {
  static const Bytes archive =
      BuildArchive({StoredEntry("a.txt", fixture::MakeData("text", 1000)),
                    StoredEntry("sub/b.bin", fixture::MakeData("random", 25000)),
                    StoredEntry("c.txt", fixture::MakeData("text", 4000))});
  return archive;
}

class MainDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(harness_.Prepare(Archive(), "C:\\out", false), 0);
    RegisterMeterClass(nullptr);
    native::ClearBoxes();
  }

  // Runs the dialog with the user's actions, as start-up does with the
  // header's caption; true unless the program is to end at once.
  bool Run(const std::vector<native::UserAction>& actions) {
    native::ScriptDialog(actions);
    return RunMainDialog(nullptr, caption_);
  }

  // An action that fails the test if the dialog ever waits for it.
  static native::UserAction NeverReached() {
    return native::Inspect([](HWND) { ADD_FAILURE() << "the dialog waited for the user"; });
  }

  bool Extracted() { return fixture::FileExists(harness_.Host("out/c.txt")); }

  ExtractHarness harness_;
  const char* caption_ = "";
};

TEST_F(MainDialog, InitialisationSetsEveryControl) {
  gSession.overwriteAll = true;
  bool looked = false;
  Run({native::Inspect([&](HWND dialog) {
    looked = true;
    EXPECT_EQ(MainDialogWindow(), dialog);
    EXPECT_EQ(Title(dialog), "Folvex Self-Extractor - sfx.exe");
    EXPECT_EQ(ItemText(dialog, IDC_PROMPT),
              "To unzip all files in sfx.exe to the specified folder press the Unzip button.");
    EXPECT_EQ(ItemText(dialog, IDC_FOLDER), "C:\\out");
    EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_OVERWRITE), (UINT)BST_CHECKED);
    EXPECT_FALSE(Shown(dialog, IDC_METER));
    EXPECT_FALSE(Shown(dialog, IDC_HIDDEN_CHECK));
    EXPECT_TRUE(Shown(dialog, IDC_STATUS));
    EXPECT_EQ(ItemText(dialog, IDC_STATUS), "");
    // The native platform has no shell functions: no Browse button.
    EXPECT_EQ(GetDlgItem(dialog, IDC_BROWSE), nullptr);
    EXPECT_EQ(ButtonType(dialog, IDC_UNZIP), (UINT)BS_DEFPUSHBUTTON);
    EXPECT_EQ(native::ActiveWindow(), dialog);
    // Centred on the 1024 x 768 screen.
    RECT frame;
    GetWindowRect(dialog, &frame);
    EXPECT_EQ(frame.left, (1024 - (frame.right - frame.left)) / 2);
    EXPECT_EQ(frame.top, (768 - (frame.bottom - frame.top)) / 2);
  })});
  EXPECT_TRUE(looked);
  EXPECT_FALSE(Extracted());
  EXPECT_TRUE(native::Boxes().empty());
}

TEST_F(MainDialog, PromptSpellsOutNamesOfUpTo24Characters) {
  const struct {
    const char* image;
    const char* prompt;
  } cases[] = {
      {"C:\\img\\abcdefghijklmnopqrst.exe",
       "To unzip all files in abcdefghijklmnopqrst.exe to the specified folder press the Unzip "
       "button."},
      {"C:\\img\\abcdefghijklmnopqrstu.exe",
       "To unzip all files in this self-extractor file to the specified folder press the Unzip "
       "button."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.image);
    lstrcpyA(gSession.imagePath, c.image);
    Run({native::Inspect([&](HWND dialog) {
      EXPECT_EQ(ItemText(dialog, IDC_PROMPT), c.prompt);
      EXPECT_EQ(Title(dialog), std::string("Folvex Self-Extractor - ") + (c.image + 7));
    })});
  }
}

TEST_F(MainDialog, TitleOfItsOwn) {
  const struct {
    uint32_t flags;
    const char* caption;
    const char* title;
  } cases[] = {
      {SFX_CUSTOM_TITLE, "", "Setup"},
      {SFX_CUSTOM_TITLE | SFX_CUSTOM_CAPTION, "Demo Setup", "Demo Setup"},
      {SFX_CUSTOM_CAPTION, "Demo Setup", "Folvex Self-Extractor - sfx.exe"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    sfxConfig.flags = c.flags;
    caption_ = c.caption;
    Run({native::Inspect([&](HWND dialog) { EXPECT_EQ(Title(dialog), c.title); })});
  }
}

TEST_F(MainDialog, FolderFieldStartsFromTheTargetFolder) {
  const struct {
    const char* target;
    const char* field;
  } cases[] = {
      {".", "C:\\img"},  // the current directory: start-up made it the image's folder
      {"", ""},          // no default folder yet
      {"D:\\Some Folder", "D:\\Some Folder"},
  };
  SetCurrentDirectoryA("C:\\img");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    lstrcpyA(gSession.targetFolder, c.target);
    Run({native::Inspect([&](HWND dialog) { EXPECT_EQ(ItemText(dialog, IDC_FOLDER), c.field); })});
  }
  // The field takes at most 260 characters.
  Run({native::Type(IDC_FOLDER, "C:\\" + std::string(300, 'f')),
       native::Inspect([](HWND dialog) { EXPECT_EQ(ItemText(dialog, IDC_FOLDER).size(), 260u); })});
}

TEST_F(MainDialog, UnzipRunsReportsAndLeavesCloseTheDefault) {
  bool looked = false;
  ASSERT_TRUE(Run({native::Click(IDC_UNZIP), native::Inspect([&](HWND dialog) {
                     looked = true;
                     EXPECT_EQ(ItemText(dialog, IDC_STATUS), "3 file(s) unzipped successfully");
                     EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, IDC_UNZIP)));
                     EXPECT_EQ(ButtonType(dialog, IDC_UNZIP), (UINT)BS_PUSHBUTTON);
                     EXPECT_EQ(ButtonType(dialog, IDC_CLOSE), (UINT)BS_DEFPUSHBUTTON);
                     EXPECT_EQ(LOWORD(SendMessageA(dialog, DM_GETDEFID, 0, 0)), IDC_CLOSE);
                     EXPECT_FALSE(Shown(dialog, IDC_METER));
                   }),
                   // Enter now closes the dialog instead of unzipping again.
                   native::PressEnter(), NeverReached()}));
  EXPECT_TRUE(looked);
  EXPECT_TRUE(Extracted());
  ASSERT_EQ(BoxTexts(), std::vector<std::string>{"3 file(s) unzipped successfully"});
  const native::ShownBox& box = native::Boxes()[0];
  EXPECT_EQ(box.caption, "Folvex Self-Extractor");
  EXPECT_EQ(box.style, (UINT)MB_OK);
  EXPECT_NE(box.owner, nullptr);
  EXPECT_EQ(box.owner, MainDialogWindow());
}

TEST_F(MainDialog, ASecondRunCountsAfresh) {
  gSession.overwriteAll = true;
  Run({native::Click(IDC_UNZIP), native::Click(IDC_UNZIP)});
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"3 file(s) unzipped successfully",
                                                  "3 file(s) unzipped successfully"}));
}

TEST_F(MainDialog, OverwriteIsReadFromTheCheckbox) {
  fixture::WriteFile(harness_.Host("out/a.txt"), Bytes{'o', 'l', 'd'});
  // Checked by the user: no question.
  Run({native::Click(IDC_OVERWRITE), native::Click(IDC_UNZIP)});
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"3 file(s) unzipped successfully"});
  EXPECT_TRUE(gSession.overwriteAll);
}

TEST_F(MainDialog, FoldersThatCannotBeUsedAreRefused) {
  const struct {
    UINT codePage;
    const char* folder;
    const char* text;
  } cases[] = {
      {1252, "", "No folder specified."},
      {932, "C:\\\x95\x5c",
       "The selected folder contains unsupported\ncharacters, please choose a different folder."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    native::ClearBoxes();
    native::SetCodePage(c.codePage);
    bool looked = false;
    Run({native::Type(IDC_FOLDER, c.folder), native::Click(IDC_UNZIP),
         native::Inspect([&](HWND dialog) {
           looked = true;
           EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, IDC_UNZIP)));
           EXPECT_EQ(ButtonType(dialog, IDC_CLOSE), (UINT)BS_DEFPUSHBUTTON);
         })});
    EXPECT_TRUE(looked);
    ASSERT_EQ(BoxTexts(), std::vector<std::string>{c.text});
    EXPECT_EQ(native::Boxes()[0].style, (UINT)(MB_OK | MB_ICONSTOP));
    EXPECT_EQ(native::Boxes()[0].caption, "Folvex Self-Extractor");
  }
  native::SetCodePage(1252);
  EXPECT_FALSE(Extracted());
}

// Whether the meter was shown during a run: at once, after the delay timer,
// or never (the status line names the files instead).
TEST_F(MainDialog, MeterIsShownAtOnceOrAfterTheDelay) {
  const uint32_t kMultiDisk = SFX_MULTI_DISK;
  const char kDamaged[] =
      "Zip file is damaged, truncated, or has been changed since it was created.   If you "
      "downloaded this file, try downloading again.";
  const struct {
    const char* what;
    uint32_t endRecordOffset;
    uint32_t flags;
    bool failTimers;
    int timerAtDrain;  // 0: the timer never fires during the run
    bool shown;
  } cases[] = {
      {"small image, run ends first", 0x7FFFF, 0, false, 0, false},
      {"end record at 0x80000", 0x80000, 0, false, 0, true},
      {"multi-disk set", 0x7FFFF, kMultiDisk, false, 0, true},
      {"no timer to be had", 0x7FFFF, 0, true, 0, true},
      // 30000 bytes, a third is 10000. One block holds the whole archive,
      // so each file is one write and one drain: 1000 bytes counted by the
      // first, 26000 by the second.
      {"timer while under a third", 0x7FFFF, 0, false, 1, true},
      {"timer after a third", 0x7FFFF, 0, false, 2, false},
      // Compared as a signed value, an offset of 2 GiB or more is small.
      {"end record at 0x80000000", 0x80000000u, 0, false, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The run takes the end record where the block places it: the image
    // holds it there, but for an offset no test image reaches, which the
    // run then refuses as damage after the meter was decided.
    bool reachable = c.endRecordOffset < 0x80000000u;
    fixture::ReleaseTestState();
    harness_.endRecordAt = reachable ? c.endRecordOffset : 0;
    ASSERT_EQ(harness_.Prepare(Archive(), "C:\\out", true), 0);
    RegisterMeterClass(nullptr);
    native::ClearBoxes();
    if (!reachable) sfxConfig.endRecordOffset = c.endRecordOffset;
    sfxConfig.flags = c.flags;
    native::FailTimers(c.failTimers);
    native::TimersFireAtDrain(c.timerAtDrain);
    Run({native::Click(IDC_UNZIP), native::Inspect([&](HWND dialog) {
           EXPECT_EQ(RunProgress().meterShown, c.shown);
           EXPECT_EQ(RunProgress().delayTimer, 0u);
           // After the run the meter is gone, and the status line it replaced
           // stays hidden.
           EXPECT_FALSE(Shown(dialog, IDC_METER));
           EXPECT_EQ(Shown(dialog, IDC_STATUS), !c.shown);
           EXPECT_EQ(SendDlgItemMessageA(dialog, IDC_METER, MTR_GETPOS, 0, 0), 100);
         })});
    EXPECT_EQ(BoxTexts(),
              std::vector<std::string>{reachable ? "3 file(s) unzipped successfully" : kDamaged});
  }
  native::FailTimers(false);
}

// The texts the meter painted, in order, each once in a row.
std::vector<std::string> MeterTexts(HWND meter) {
  std::vector<std::string> texts;
  for (const native::TextDraw& draw : native::TextDraws())
    if (draw.window == meter && (texts.empty() || texts.back() != draw.text))
      texts.push_back(draw.text);
  return texts;
}

// A 100 MB archive moves the meter one percent per MB; the name of each
// entry still shows on it, at the first 64 KiB step of the entry's data,
// although three entries of 100 KB never move it off 0.
TEST_F(MainDialog, MeterNamesEveryEntryOfALargeArchive) {
  fixture::ReleaseTestState();
  harness_.endRecordAt = 0x80000;  // the meter is shown at once
  ASSERT_EQ(harness_.Prepare(
                BuildArchive({StoredEntry("first.bin", fixture::MakeData("random", 100000, 1)),
                              StoredEntry("second.bin", fixture::MakeData("random", 100000, 2)),
                              StoredEntry("third.bin", fixture::MakeData("random", 100000, 3))})),
            0);
  RegisterMeterClass(nullptr);
  sfxConfig.totalUncompressed = 100000000;
  HWND meter = nullptr;
  Run({native::Inspect([&](HWND d) {
         meter = GetDlgItem(d, IDC_METER);
         native::ClearTextDraws();
       }),
       native::Click(IDC_UNZIP)});
  EXPECT_EQ(MeterTexts(meter),
            (std::vector<std::string>{"Unzipping first.bin", "Unzipping second.bin",
                                      "Unzipping third.bin"}));
}

// A meter the delay timer shows starts at the run's percentage, not at the
// 0 it was left at before the run.
TEST_F(MainDialog, MeterShownByTheTimerStartsWhereTheRunIs) {
  std::vector<fixture::RawEntry> entries;
  for (int i = 0; i < 4; i++)
    entries.push_back(StoredEntry("f" + std::to_string(i) + ".bin",
                                  fixture::MakeData("random", 100000, (uint32_t)i + 1)));
  ASSERT_EQ(harness_.Prepare(BuildArchive(entries)), 0);
  RegisterMeterClass(nullptr);
  ASSERT_LT(sfxConfig.endRecordOffset, 0x80000u);  // the meter waits for the timer
  HWND meter = nullptr;
  // The first write holds 65499 of 400000 bytes: 16 per cent, under a third.
  native::TimersFireAtDrain(1);
  Run({native::Inspect([&](HWND d) {
         meter = GetDlgItem(d, IDC_METER);
         native::ClearTextDraws();
       }),
       native::Click(IDC_UNZIP)});
  std::vector<LONG> filled;  // the right edge of each paint's filled part
  for (const native::TextDraw& draw : native::TextDraws())
    if (draw.window == meter && draw.clip.left == 0) filled.push_back(draw.clip.right);
  ASSERT_FALSE(filled.empty());
  EXPECT_GT(filled.front(), 0) << testing::PrintToString(filled);
}

TEST_F(MainDialog, AutoModeUnzipsAndClosesWithoutABox) {
  gSession.autoUnzip = true;
  EXPECT_TRUE(Run({NeverReached()}));
  EXPECT_TRUE(Extracted());
  EXPECT_TRUE(native::Boxes().empty());
  EXPECT_EQ(native::LastStatusText(), "3 file(s) unzipped successfully");
}

// A stopped run leaves "Unzip Aborted" in the status line and ends the
// dialog; the program then goes on to its teardown.
TEST_F(MainDialog, AStoppedRunEndsTheDialog) {
  const struct {
    const char* what;
    bool existing;
    int clickAtDrain;
    std::vector<int> answers;
    std::vector<std::string> boxes;
  } cases[] = {
      {"Cancel in the overwrite question",
       true,
       0,
       {IDCANCEL},
       {"File C:\\out\\a.txt already exists.  Overwrite file?"}},
      // The drain after b.bin's only write.
      {"Yes to the abort question", false, 2, {IDYES}, {"Abort unzip operation?"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    native::ClearBoxes();
    std::filesystem::remove_all(harness_.Host("out"));
    if (c.existing) fixture::WriteFile(harness_.Host("out/a.txt"), Bytes{'o', 'l', 'd'});
    native::ClickDuringDrain(c.clickAtDrain);
    native::ScriptAnswers(c.answers);
    EXPECT_TRUE(Run({native::Click(IDC_UNZIP), NeverReached()}));
    EXPECT_EQ(BoxTexts(), c.boxes);
    EXPECT_EQ(native::LastStatusText(), "Unzip Aborted");
    EXPECT_FALSE(Extracted());
  }
}

// A report outside a run (here: no block for the password dialog's
// template) cannot jump across the dialog manager: the dialog catches it at
// its own boundary, ends, and RunMainDialog returns false, normally.
bool guardedResult;
void RunDialogUnderOuterPoint() { guardedResult = RunMainDialog(nullptr, ""); }

TEST_F(MainDialog, AReportOutsideARunEndsTheDialogAtItsBoundary) {
  gSession.askPassword = true;  // Unzip asks for the password first
  HWND dialog = nullptr;
  native::ScriptDialog({native::Inspect([&](HWND d) {
                          dialog = d;
                          native::FailAllocation(1);  // the template's block
                        }),
                        native::Click(IDC_UNZIP), NeverReached()});
  guardedResult = true;
  int code = fixture::RunWithRecovery(RunDialogUnderOuterPoint);
  native::FailAllocation(0);
  EXPECT_EQ(code, 0) << "the report jumped through the dialog manager";
  EXPECT_FALSE(guardedResult);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"no memory for resources"});
  EXPECT_EQ(gSession.exitCode, EXIT_SYSTEM);
  // The dialog manager ran to its end: the dialog is gone, and the abort
  // left no recovery point of the dialog's behind.
  ASSERT_NE(dialog, nullptr);
  EXPECT_FALSE(IsWindowVisible(dialog));
  EXPECT_EQ(InnermostRecoveryPoint(), nullptr);
  EXPECT_FALSE(Extracted());
}

// Run Folvex (no archiver registered here), Help and About each show their
// own box, owned by the dialog, which then stays open.
TEST_F(MainDialog, ButtonsOfOtherHelpersLeaveTheDialogOpen) {
  HWND looked = nullptr;
  Run({native::Click(IDC_RUN_ARCHIVER), native::Click(IDC_HELP_BUTTON),
       native::Click(IDC_ABOUT_BUTTON), native::Inspect([&](HWND d) { looked = d; })});
  ASSERT_NE(looked, nullptr);
  EXPECT_FALSE(Extracted());
  const std::vector<native::ShownBox>& boxes = native::Boxes();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].text, GetMessageText(MSG_NOT_INSTALLED));
  EXPECT_EQ(boxes[1].text.rfind("To unzip all files in sfx.exe press the \"Unzip\" button.", 0), 0u)
      << boxes[1].text;
  EXPECT_EQ(boxes[2].text, GetMessageText(MSG_ABOUT));
  for (const native::ShownBox& box : boxes) {
    EXPECT_EQ(box.owner, looked);
    EXPECT_EQ(box.caption, "Folvex Self-Extractor");
    EXPECT_EQ(box.style, (UINT)MB_OK);
  }
}

TEST_F(MainDialog, DoubleByteFontReachesThePromptAndTheStatusLine) {
  gSession.doubleByteCodePage = true;
  SetDialogFont((HFONT)(intptr_t)0xF047);
  Run({native::Inspect([](HWND dialog) {
    EXPECT_EQ(native::WindowFont(GetDlgItem(dialog, IDC_PROMPT)), (HGDIOBJ)(intptr_t)0xF047);
    EXPECT_EQ(native::WindowFont(GetDlgItem(dialog, IDC_STATUS)), (HGDIOBJ)(intptr_t)0xF047);
    EXPECT_EQ(native::WindowFont(GetDlgItem(dialog, IDC_FOLDER)), nullptr);
  })});
}

TEST_F(MainDialog, NoTemplateBlockNoDialog) {
  native::FailAllocation(1);
  EXPECT_TRUE(Run({NeverReached()}));
  native::FailAllocation(0);
  EXPECT_EQ(MainDialogWindow(), nullptr);
}

}  // namespace
