// The password dialog on the native window model: when it is shown, what OK
// and Cancel do with the typed text, the 254-character limit, and the Unzip
// command of the main dialog going on or stopping after it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/config.h"
#include "core/recovery.h"
#include "core/session.h"
#include "core/recovery.h"
#include "crypt/crypt.h"
#include "platform/native/native_control.h"
#include "platform/native/ui_hooks.h"
#include "support/extract_harness.h"
#include "support/zip_builder.h"
#include "ui/main_dialog.h"
#include "ui/password_dialog.h"
#include "ui/ui.h"

namespace {

using fixture::BoxTexts;
using fixture::Bytes;
using fixture::ExtractHarness;

std::string Title(HWND dialog) {
  char text[600];
  GetWindowTextA(dialog, text, sizeof text);
  return text;
}

class PasswordDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    Bytes archive = fixture::BuildArchive({fixture::StoredEntry("a.txt", {'a'})});
    ASSERT_EQ(harness_.Prepare(archive), 0);
    gSession.askPassword = true;  // as SFX_ASK_PASSWORD sets it at start-up
  }
  ExtractHarness harness_;
};

TEST_F(PasswordDialog, OkStoresTheTypedTextAndCancelGoesBack) {
  std::string title;
  native::ScriptDialog({native::Inspect([&](HWND d) { title = Title(d); }),
                        native::Type(IDC_PASSWORD_FIELD, "secret"), native::Click(IDOK)});
  EXPECT_TRUE(PromptForPassword(nullptr));
  EXPECT_EQ(title, "Folvex Self-Extractor - Password");
  ASSERT_NE(StoredPassword(), nullptr);
  EXPECT_STREQ(StoredPassword(), "secret");

  // Cancel keeps what was stored before.
  native::ScriptDialog({native::Type(IDC_PASSWORD_FIELD, "other"), native::Click(IDCANCEL)});
  EXPECT_FALSE(PromptForPassword(nullptr));
  EXPECT_STREQ(StoredPassword(), "secret");
  EXPECT_EQ(native::AbandonedDialogs(), 0);
}

// What is typed lives on in one place only, the stored password: the copy
// read from the field and a replaced password are wiped before their blocks
// go back, and the field is emptied before the dialog ends.
TEST_F(PasswordDialog, TypedTextIsWipedEverywhereButTheStoredCopy) {
  native::WatchText("first-secret");
  native::ScriptDialog({native::Type(IDC_PASSWORD_FIELD, "first-secret"), native::Click(IDOK)});
  EXPECT_TRUE(PromptForPassword(nullptr));
  EXPECT_EQ(native::FreedBlocksHoldingWatchedText(), 0);
  EXPECT_EQ(native::LiveBlocksHoldingWatchedText(), 1);  // the stored password
  EXPECT_EQ(native::WindowsHoldingText("first-secret"), 0);

  // Cancel empties the field too.
  native::ScriptDialog(
      {native::Type(IDC_PASSWORD_FIELD, "typed-then-cancelled"), native::Click(IDCANCEL)});
  EXPECT_FALSE(PromptForPassword(nullptr));
  EXPECT_EQ(native::WindowsHoldingText("typed-then-cancelled"), 0);

  // A new password replaces the first, which is wiped on its way out.
  native::ScriptDialog({native::Type(IDC_PASSWORD_FIELD, "second"), native::Click(IDOK)});
  EXPECT_TRUE(PromptForPassword(nullptr));
  EXPECT_EQ(native::FreedBlocksHoldingWatchedText(), 0);
  EXPECT_EQ(native::LiveBlocksHoldingWatchedText(), 0);

  native::WatchText("second");
  ForgetPassword();
  EXPECT_EQ(StoredPassword(), nullptr);
  EXPECT_EQ(native::FreedBlocksHoldingWatchedText(), 0);
  EXPECT_EQ(native::LiveBlocksHoldingWatchedText(), 0);
  native::WatchText("");
}

TEST_F(PasswordDialog, EmptyFieldKeepsTheDialogOpen) {
  bool stillOpen = false;
  native::ScriptDialog({native::Click(IDOK),
                        native::Inspect([&](HWND d) { stillOpen = IsWindowVisible(d) != 0; }),
                        native::Type(IDC_PASSWORD_FIELD, "x"), native::PressEnter()});
  EXPECT_TRUE(PromptForPassword(nullptr));
  EXPECT_TRUE(stillOpen);
  EXPECT_STREQ(StoredPassword(), "x");
}

TEST_F(PasswordDialog, LongTextIsTakenAsItsFirst254Characters) {
  std::string typed(300, 'p');
  native::ScriptDialog({native::Type(IDC_PASSWORD_FIELD, typed), native::Click(IDOK)});
  EXPECT_TRUE(PromptForPassword(nullptr));
  EXPECT_EQ(std::string(StoredPassword()), std::string(254, 'p'));
}

// -1, a dialog that cannot be made, counts as OK: the run goes on, and an
// encrypted entry then finds no password.
TEST_F(PasswordDialog, ADialogThatCannotBeMadeCountsAsOk) {
  native::FailDialogCreation(true);
  EXPECT_TRUE(PromptForPassword(nullptr));
  native::FailDialogCreation(false);
  EXPECT_EQ(StoredPassword(), nullptr);
}

// On a double-byte code page the field gets the dialog font, so that what
// is typed there is measured in the right characters; the static text keeps
// the template's font.
TEST_F(PasswordDialog, DoubleByteFontReachesTheField) {
  const HFONT font = (HFONT)(intptr_t)0xF047;
  const struct {
    const char* what;
    bool doubleByte;
    HFONT dialogFont;
    HGDIOBJ fieldFont;
  } cases[] = {
      {"double-byte code page with its font", true, font, font},
      {"no double-byte code page", false, font, nullptr},
      {"the font could not be made", true, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    gSession.doubleByteCodePage = c.doubleByte;
    SetDialogFont(c.dialogFont);
    HGDIOBJ field = (HGDIOBJ)(intptr_t)1, text = (HGDIOBJ)(intptr_t)1;
    native::ScriptDialog({native::Inspect([&](HWND d) {
                            field = native::WindowFont(GetDlgItem(d, IDC_PASSWORD_FIELD));
                            text = native::WindowFont(GetDlgItem(d, 401));
                          }),
                          native::Click(IDCANCEL)});
    EXPECT_FALSE(PromptForPassword(nullptr));
    EXPECT_EQ(field, c.fieldFont);
    EXPECT_EQ(text, nullptr);
  }
  gSession.doubleByteCodePage = false;
  SetDialogFont(nullptr);
}

TEST_F(PasswordDialog, NotShownWhenNothingAsksForIt) {
  gSession.askPassword = false;
  native::ScriptDialog({native::Click(IDCANCEL)});
  EXPECT_TRUE(PromptForPassword(nullptr));
  EXPECT_EQ(StoredPassword(), nullptr);
}

TEST_F(PasswordDialog, BlocksAreGivenBackAndNoMemoryIsReported) {
  long before = native::OutstandingAllocations();
  native::ScriptDialog({native::Click(IDCANCEL)});
  native::FailAllocation(1000000);  // counts without failing
  EXPECT_FALSE(PromptForPassword(nullptr));
  int allocations = native::AllocationsSinceFailSet();  // the hand-over block last
  native::FailAllocation(0);
  EXPECT_EQ(native::OutstandingAllocations(), before);

  // The template's block cannot be had.
  native::FailAllocation(1);
  int code = fixture::RunWithRecovery([] { PromptForPassword(nullptr); });
  native::FailAllocation(0);
  EXPECT_EQ(code, ABORT_STOP);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"no memory for resources"});
  // The hand-over block cannot be had: no dialog, and no run.
  native::ClearBoxes();
  native::FailAllocation(allocations);
  EXPECT_FALSE(PromptForPassword(nullptr));
  EXPECT_TRUE(BoxTexts().empty());
  native::FailAllocation(0);
  EXPECT_EQ(native::OutstandingAllocations(), before);
}

}  // namespace
