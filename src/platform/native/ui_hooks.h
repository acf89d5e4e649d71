// Test-side control of the native window model: the user at a modal dialog,
// input that arrives while a run drains the queue, and records of what the
// user interface drew.
//
// The model is the smallest faithful picture of the Win32 calls the user
// interface makes: windows with a class, parent, identifier, text (in UTF-8
// when a W call set it, else in the ANSI code page), style,
// visibility, enabled state, check state and extra bytes; the predefined
// button, edit and static classes and the dialog class; registered classes
// whose window procedure receives what is sent to them; one posted-message
// queue; timers that fire only when a test says so; modal dialogs built from
// in-memory templates. Message boxes answer at once (native_control.h), so
// no popup is ever open while a window procedure runs.
//
// Handles a test makes up (not created through the model) still work as
// dialogs: GetDlgItem on them gives a stand-in handle that tells the item
// back, so extraction tests need no dialog.
#ifndef SFX_PLATFORM_NATIVE_UI_HOOKS_H
#define SFX_PLATFORM_NATIVE_UI_HOOKS_H

#include <functional>
#include <string>
#include <vector>

#include "platform/native/win32_shim.h"

namespace native {

// --- The user at a modal dialog ----------------------------------------------

struct UserAction {
  enum Kind { CLICK, TYPE, ENTER, ESCAPE, FIRE_TIMERS, INSPECT } kind;
  int item = 0;
  std::string text;
  std::function<void(HWND dialog)> look;
  bool utf8 = false;  // TYPE: the text is UTF-8, as typed into a W dialog
};

// A click on a button (checkboxes toggle first); a click on a control that is
// missing, hidden or disabled does nothing.
UserAction Click(int item);
// Replaces the text of an edit control as typing would: at most its limit.
UserAction Type(int item, const std::string& text);
// The same with UTF-8 text, which GetDlgItemTextW then reads as typed (the
// limit counts UTF-16 units).
UserAction TypeUtf8(int item, const std::string& text);
// Enter runs the default button's command, Escape the Cancel command.
UserAction PressEnter();
UserAction PressEscape();
// Every running timer fires once.
UserAction FireTimers();
// Calls `look` with the dialog, to check its state at that moment.
UserAction Inspect(std::function<void(HWND dialog)> look);

// The actions are taken in order, one each time a modal dialog's loop finds
// its queue empty. When they have run out, the user presses Escape; a dialog
// that still does not end is abandoned with result 0.
void ScriptDialog(const std::vector<UserAction>& actions);
// Dialogs abandoned because they would not end.
int AbandonedDialogs();
// While set, DialogBoxIndirectParamA makes no dialog and returns -1.
void FailDialogCreation(bool fail);

// --- Input while a run drains the queue --------------------------------------

// PeekMessageA calls that found the queue empty: one per queue drain.
int DrainCount();
// The clock (GetTickCount) at each of them, while call records are kept.
const std::vector<DWORD>& DrainTimes();
// The n-th following such call (1-based) finds a left click on `target`
// instead (the active window when none is given); 0 never.
void ClickDuringDrain(int nth, HWND target = nullptr);
// The same with a key pressed (the space bar) instead of a click.
void KeyDuringDrain(int nth, HWND target = nullptr);
// The n-th following such call finds the running timers' messages instead.
void TimersFireAtDrain(int nth);
// SetTimer fails while set.
void FailTimers(bool fail);

// --- What was shown and drawn ------------------------------------------------

// Windows, destroyed ones included (they keep their last text), whose text
// holds `text`.
int WindowsHoldingText(const std::string& text);
// The last text put into item IDC_STATUS (the status line) of any dialog.
const std::string& LastStatusText();

struct CreatedFont {
  HFONT handle;
  LOGFONTA description;
};
const std::vector<CreatedFont>& FontsCreated();
// Fonts created with the face "Helv" (the double-byte dialog font).
int DialogFontsCreated();
const std::vector<HGDIOBJ>& ObjectsDeleted();
void FailFontCreation(bool fail);
void FailTextExtent(bool fail);
void SetDisplayDpi(int dotsPerInch);

// ExtTextOutW's text is recorded in UTF-8.
struct TextDraw {
  HWND window;
  int x, y;
  UINT options;
  RECT clip;
  std::string text;
  COLORREF background, foreground;
  UINT align;
  HGDIOBJ font;
  bool wide = false;  // drawn by ExtTextOutW
};
const std::vector<TextDraw>& TextDraws();
void ClearTextDraws();

// The system colours the model reports.
enum : COLORREF { HIGHLIGHT_COLOUR = 0x00C56A31, HIGHLIGHT_TEXT_COLOUR = 0x00FFFFFF };

// --- Windows -----------------------------------------------------------------

DWORD WindowStyle(HWND window);
// The font WM_SETFONT last gave a window of a predefined class.
HGDIOBJ WindowFont(HWND window);
HWND ActiveWindow();
// Sets a window's outer size in pixels (its client area is smaller by a
// one-pixel border on each side when it has WS_BORDER).
void SetWindowSize(HWND window, int width, int height);
// Windows, queue, timers, script, records: back to a fresh process.
void ResetUiHooks();

}  // namespace native

#endif
