// The native window model: windows, classes, the posted-message queue,
// timers and modal dialogs built from in-memory templates (see ui_hooks.h).
#include <string.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/native/internal.h"
#include "platform/native/native_control.h"
#include "platform/native/ui_hooks.h"

#include "dialog_ids.h"  // the status line's item

namespace native {
namespace detail {
namespace {

// Handles: made-up dialog items, then model windows, four apart.
const intptr_t kItemWindowBase = 0x10000;
// The item handles end at 0x1FFFF, below this base, so the two ranges cannot overlap and a
// handle's value alone tells which kind it is.
const intptr_t kWindowBase = 0x100000;
const int kStatusItem = IDC_STATUS;
const int kScreenWidth = 1024;
const int kScreenHeight = 768;
// Dialog base units of an 8-point dialog font.
const int kBaseUnitX = 6;
const int kBaseUnitY = 13;
// Also what EM_LIMITTEXT goes back to when it is sent with 0.
const int kEditDefaultLimit = 0x7FFE;

// One model window, a dialog's controls included. Each is allocated on its own, so a Window
// pointer stays good while gWindows grows in the middle of a call.
struct Window {
  HWND handle = nullptr;
  std::string className;  // lower case
  WNDPROC procedure = nullptr;
  DLGPROC dialogProcedure = nullptr;
  bool isDialog = false;
  HWND parent = nullptr;
  int id = 0;
  DWORD style = 0;
  std::string text;
  bool utf8Text = false;  // set by a W call: UTF-8, else the ANSI code page's bytes
  // Read and written through GetWindowWord and SetWindowWord; the size comes from the class's
  // cbWndExtra.
  std::vector<uint8_t> extra;
  int x = 0, y = 0, width = 0, height = 0;
  int check = BST_UNCHECKED;
  int limit = kEditDefaultLimit;
  HGDIOBJ font = nullptr;
  bool visible = false;
  // A paint is due. Only the default WM_PAINT handling and ValidateWindow clear it, so a procedure
  // that handles WM_PAINT itself must do one or the other, or the same window is found for
  // painting again and again.
  bool invalid = false;
  // Destroyed windows keep their place in gWindows, because a handle is worked out from the index.
  bool destroyed = false;
  // Dialogs only.
  bool ended = false;
  // Meaningful once the dialog has ended; RunDialog hands it back as the dialog box's return
  // value.
  INT_PTR result = 0;
  int defaultId = IDOK;
};

struct WindowClass {
  std::string name;  // lower case
  WNDPROC procedure;
  int extraBytes;
};

// Neither the interval nor the callback is kept: model timers do not follow a clock but fire when
// PostTimers runs.
struct Timer {
  HWND window;
  UINT_PTR id;
};

// Entry i belongs to handle kWindowBase + 4 * i. Erasing a single entry would make every later
// handle name the wrong window, so the list is only emptied as a whole, by ResetWindows.
std::vector<std::unique_ptr<Window>> gWindows;
std::vector<WindowClass> gClasses;
// Shared by PeekMessageA and the modal loop in RunDialog; whichever runs takes the next message,
// whatever window it is for.
std::deque<MSG> gQueue;
std::vector<Timer> gTimers;
// Taken from the front by whichever dialog is running, so a dialog opened by an action uses up the
// actions that follow it.
std::deque<UserAction> gScript;
std::vector<WindowCall> gWindowCalls;
HWND gActive = nullptr;
std::string gStatusText;
// Counts the PeekMessageA calls that found neither a queued message nor a window to paint.
int gDrains = 0;
std::vector<DWORD> gDrainTimes;
// An absolute value of gDrains, not a distance from now; 0 means no input is planned. gTimersAt
// works the same way.
int gClickAt = 0;
HWND gClickTarget = nullptr;
UINT gClickMessage = WM_LBUTTONDOWN;  // the input found at gClickAt
int gTimersAt = 0;
bool gFailTimers = false;
bool gFailDialogs = false;
int gAbandoned = 0;
// The form of the text the WM_SETTEXT being handled carries: the W calls
// hand UTF-8 on; anything else is an A call's.
bool gIncomingUtf8 = false;

// Folds ASCII letters only, which is enough for class names to match whatever their case; null
// becomes an empty string.
std::string Lower(const char* text) {
  std::string out = text ? text : "";
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
  return out;
}

// Turns a handle back into its window: 0x100008 is 8 past the base, so index 2. Null, made-up item
// handles, misaligned values and destroyed windows all give null. Look a window up again after
// running any procedure, since it may have destroyed the window.
Window* Find(HWND handle) {
  intptr_t value = (intptr_t)handle - kWindowBase;
  if (value < 0 || value % 4 != 0) return nullptr;
  size_t index = (size_t)(value / 4);
  if (index >= gWindows.size() || gWindows[index]->destroyed) return nullptr;
  return gWindows[index].get();
}

// The dialog item a window stands for, -1 for any other window.
int ItemOf(HWND window) {
  // Model windows answer with their own id. A made-up handle carries the item in its low part:
  // 0x10064 gives 100.
  if (Window* w = Find(window)) return w->id;
  intptr_t value = (intptr_t)window;
  if (value >= kItemWindowBase && value < kItemWindowBase + 0x10000)
    return (int)(value - kItemWindowBase);
  return -1;
}

void Record(const char* op, int item, UINT message, WPARAM wParam, const char* text = "") {
  if (KeepingCallRecords()) gWindowCalls.push_back({op, item, message, wParam, text});
}

// Looks at direct children only; if two share an id, the one created first wins.
Window* Child(HWND dialog, int id) {
  for (const std::unique_ptr<Window>& w : gWindows)
    if (!w->destroyed && w->parent == dialog && w->id == id) return w.get();
  return nullptr;
}

// A window counts as visible only if every ancestor found is shown too. The walk ends at a parent
// that is null or destroyed.
bool Visible(const Window* w) {
  for (; w; w = Find(w->parent))
    if (!w->visible) return false;
  return true;
}

bool Enabled(const Window* w) { return !(w->style & WS_DISABLED); }

int BorderOf(const Window* w) { return (w->style & WS_BORDER) ? 1 : 0; }

bool IsButton(const Window* w) { return w->className == "button"; }

// The size includes the terminator: "hello" with size 4 stores "hel" and returns 3. With size 0
// the buffer is not touched, which also keeps size - 1 from wrapping round.
LRESULT CopyText(const std::string& text, WPARAM size, LPARAM buffer) {
  if (size == 0 || !buffer) return 0;
  size_t count = text.size() < size - 1 ? text.size() : size - 1;
  memcpy((char*)buffer, text.data(), count);
  ((char*)buffer)[count] = '\0';
  return (LRESULT)count;
}

// What the predefined classes and the default procedures do.
LRESULT DefaultHandling(Window* w, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SETTEXT:
      w->text = lParam ? (const char*)lParam : "";
      // The flag is used up here, so that a plain WM_SETTEXT sent later is taken for ANSI text.
      w->utf8Text = gIncomingUtf8;
      gIncomingUtf8 = false;
      // Only the status item of a real model dialog counts; another window that happens to have
      // the same id leaves the status text alone.
      if (w->id == kStatusItem && Find(w->parent) && Find(w->parent)->isDialog)
        gStatusText = w->text;
      if (w->visible) w->invalid = true;
      return TRUE;
    case WM_GETTEXT:
      // Converted before it is cut, so the size and the returned count are in ANSI bytes even when
      // the text is kept in UTF-8.
      return CopyText(AnsiOf(w->text, w->utf8Text), wParam, lParam);
    case WM_GETTEXTLENGTH:
      return (LRESULT)AnsiOf(w->text, w->utf8Text).size();
    case WM_PAINT:
      w->invalid = false;
      return 0;
    case WM_SETFONT:
      w->font = (HGDIOBJ)wParam;
      return 0;
    case BM_GETCHECK:
      return IsButton(w) ? w->check : 0;
    case BM_SETCHECK:
      if (IsButton(w)) w->check = (int)wParam;
      return 0;
    case BM_SETSTYLE:
      // Button styles live in the low 16 bits. The high half, with WS_VISIBLE, WS_DISABLED and the
      // like, must survive the change.
      if (IsButton(w)) w->style = (w->style & ~0xFFFFu) | (DWORD)(wParam & 0xFFFF);
      return 0;
    case EM_LIMITTEXT:
      if (w->className == "edit") w->limit = wParam ? (int)wParam : kEditDefaultLimit;
      return 0;
    case DM_SETDEFID:
      if (w->isDialog) w->defaultId = (int)wParam;
      return w->isDialog;
    case DM_GETDEFID:
      // The id is in the low word and the flag in the high word, so callers take LOWORD to get the
      // id.
      return w->isDialog ? (LRESULT)MAKEWPARAM(w->defaultId, DC_HASDEFID) : 0;
    default:
      return 0;
  }
}

// Calls the window's code directly and returns its answer. A dialog procedure that returns 0 falls
// through to the default handling; a class procedure gets no such fallback and has to call
// DefWindowProcA itself.
LRESULT Deliver(Window* w, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND handle = w->handle;
  if (w->isDialog) {
    INT_PTR handled = w->dialogProcedure ? w->dialogProcedure(handle, message, wParam, lParam) : 0;
    if (handled) return handled;
    // The dialog procedure may have destroyed its window, so the old pointer cannot be relied on
    // to mean a live one.
    w = Find(handle);
    return w ? DefaultHandling(w, message, wParam, lParam) : 0;
  }
  if (w->procedure) return w->procedure(handle, message, wParam, lParam);
  return DefaultHandling(w, message, wParam, lParam);
}

// WM_SETTEXT has no room for the encoding, so it travels beside the message in gIncomingUtf8. It
// is cleared again afterwards because a procedure may swallow the message before the default
// handling uses the flag up.
LRESULT SetTextOf(Window* w, const std::string& text, bool isUtf8) {
  gIncomingUtf8 = isUtf8;
  LRESULT result = Deliver(w, WM_SETTEXT, 0, (LPARAM)text.c_str());
  gIncomingUtf8 = false;
  return result;
}

// Goes in creation order, so a dialog is painted before its controls. Invalid windows under a
// hidden parent wait until the parent is shown.
Window* FirstToPaint() {
  for (const std::unique_ptr<Window>& w : gWindows)
    if (!w->destroyed && w->invalid && Visible(w.get())) return w.get();
  return nullptr;
}

void PaintNow(Window* w) {
  HWND handle = w->handle;
  if (w->invalid && Visible(w)) Deliver(w, WM_PAINT, 0, 0);
  // Goes by index because a paint procedure may create windows and so move the vector's storage.
  // Children are visited even when the parent itself had nothing to paint.
  for (size_t i = 0; i < gWindows.size(); i++) {
    Window* child = gWindows[i].get();
    if (!child->destroyed && child->parent == handle) PaintNow(child);
  }
}

// Queues one WM_TIMER for each running timer. lParam stays 0, so DispatchMessageA hands the
// message to the window and not to a callback.
void PostTimers() {
  for (const Timer& t : gTimers) gQueue.push_back({t.window, WM_TIMER, t.id, 0, 0, {0, 0}});
}

// --- Templates ---

// A template's text: UTF-8 for a W dialog; for an A one, characters past
// U+00FF become '?'.
const uint8_t* SkipWide(const uint8_t* p, std::string* text, bool toUtf8 = false) {
  // Returns the position just after the terminating zero. The text is appended to, not replaced,
  // and a null `text` only steps over the string.
  WideText units;
  for (;;) {
    // Put together from two bytes, low one first, so the position need not be aligned.
    uint16_t c = (uint16_t)(p[0] | p[1] << 8);
    p += 2;
    if (c == 0) break;
    units.push_back(c);
  }
  if (!text) return p;
  if (toUtf8) {
    *text += ShownUtf8(units.data(), (int)units.size());
  } else {
    // U+00E9 is kept as the byte 0xE9, while U+20AC becomes '?'.
    for (WCHAR c : units) *text += c < 0x100 ? (char)c : '?';
  }
  return p;
}

// A name or ordinal: 0 none, 0xFFFF and a 16-bit ordinal, or a string.
const uint8_t* ReadNameOrOrdinal(const uint8_t* p, std::string* name, int* ordinal,
                                 bool toUtf8 = false) {
  // The bytes FF FF 80 00 give ordinal 0x80 and move on by 4; a first word of 0 moves on by 2. In
  // both cases `name` is left as it was, so callers tell the forms apart by a nonzero ordinal.
  uint16_t first = (uint16_t)(p[0] | p[1] << 8);
  *ordinal = 0;
  if (first == 0) return p + 2;
  if (first == 0xFFFF) {
    *ordinal = p[2] | p[3] << 8;
    return p + 4;
  }
  return SkipWide(p, name, toUtf8);
}

// The class ordinals that dialog templates use. Any other gives an empty name, which matches none
// of the predefined classes.
const char* AtomClass(int atom) {
  switch (atom) {
    case 0x80:
      return "button";
    case 0x81:
      return "edit";
    case 0x82:
      return "static";
    default:
      return "";
  }
}

// Four horizontal units make one base width: 10 units are 10 * 6 / 4 = 15 pixels.
int PixelsX(int units) { return units * kBaseUnitX / 4; }
// Eight vertical units make one base height: 10 units are 130 / 8, cut down to 16 pixels.
int PixelsY(int units) { return units * kBaseUnitY / 8; }

// Carries out one scripted action through the messages a user's input would cause, so the dialog's
// own procedure does the rest. An action on a control that is missing or disabled does nothing,
// and a click also needs the control to be visible.
void Perform(const UserAction& action, Window* dialog) {
  HWND handle = dialog->handle;
  switch (action.kind) {
    case UserAction::CLICK: {
      Window* c = Child(handle, action.item);
      if (!c || !Visible(c) || !Enabled(c)) return;
      // An auto checkbox changes before the dialog hears of the click, so a handler that asks for
      // the state already sees the new one.
      if (IsButton(c) && (c->style & BS_TYPEMASK) == BS_AUTOCHECKBOX) c->check = !c->check;
      SendMessageA(handle, WM_COMMAND, MAKEWPARAM(action.item, BN_CLICKED), (LPARAM)c->handle);
      return;
    }
    case UserAction::TYPE: {
      Window* c = Child(handle, action.item);
      if (!c || !Enabled(c)) return;
      // The limit counts 16-bit units for UTF-8 input and bytes for ANSI input. Typing replaces
      // the whole text; text set by the program is not cut to the limit.
      if (action.utf8) {
        WideText units = WideOf(action.text, true);
        if (units.size() > (size_t)c->limit) units.resize((size_t)c->limit);
        SetTextOf(c, ShownUtf8(units.data(), (int)units.size()), true);
        return;
      }
      std::string text = action.text.substr(0, (size_t)c->limit);
      SendMessageA(c->handle, WM_SETTEXT, 0, (LPARAM)text.c_str());
      return;
    }
    case UserAction::ENTER: {
      // Asks by message, so the dialog procedure can answer before the stored default id is used.
      int id = LOWORD(SendMessageA(handle, DM_GETDEFID, 0, 0));
      Window* c = Child(handle, id);
      // A disabled default button swallows Enter. With no such control the command is still sent,
      // with a null handle.
      if (c && !Enabled(c)) return;
      SendMessageA(handle, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)(c ? c->handle : 0));
      return;
    }
    case UserAction::ESCAPE: {
      // The command goes out whether or not a cancel button exists or is enabled; the button only
      // supplies the handle.
      Window* c = Child(handle, IDCANCEL);
      SendMessageA(handle, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                   (LPARAM)(c ? c->handle : 0));
      return;
    }
    case UserAction::FIRE_TIMERS:
      // This only queues the messages; the dialog loop delivers them before it takes the next
      // action.
      PostTimers();
      return;
    case UserAction::INSPECT:
      if (action.look) action.look(handle);
      return;
  }
}

}  // namespace

// Handles are given out from kWindowBase again after this, so one kept from before may name a
// different, new window.
void ResetWindows() {
  gWindows.clear();
  gClasses.clear();
  gQueue.clear();
  gTimers.clear();
  gScript.clear();
  gWindowCalls.clear();
  gActive = nullptr;
  gStatusText.clear();
  gDrains = 0;
  gDrainTimes.clear();
  gClickAt = 0;
  gClickTarget = nullptr;
  gClickMessage = WM_LBUTTONDOWN;
  gTimersAt = 0;
  gFailTimers = false;
  gFailDialogs = false;
  gAbandoned = 0;
  gIncomingUtf8 = false;
}

// Clears the pending paint without sending WM_PAINT. `client` is left unwritten when the window is
// unknown.
void ValidateWindow(HWND window, RECT* client) {
  Window* w = Find(window);
  if (w) w->invalid = false;
  if (client) GetClientRect(window, client);
}

}  // namespace detail

using detail::Find;
using detail::Window;

UserAction Click(int item) { return {UserAction::CLICK, item, "", nullptr}; }
UserAction Type(int item, const std::string& text) {
  return {UserAction::TYPE, item, text, nullptr};
}
UserAction TypeUtf8(int item, const std::string& text) {
  return {UserAction::TYPE, item, text, nullptr, true};
}
UserAction PressEnter() { return {UserAction::ENTER, 0, "", nullptr}; }
UserAction PressEscape() { return {UserAction::ESCAPE, 0, "", nullptr}; }
UserAction FireTimers() { return {UserAction::FIRE_TIMERS, 0, "", nullptr}; }
UserAction Inspect(std::function<void(HWND)> look) {
  return {UserAction::INSPECT, 0, "", std::move(look)};
}

// Replaces whatever an earlier script left over.
void ScriptDialog(const std::vector<UserAction>& actions) {
  detail::gScript.assign(actions.begin(), actions.end());
}
int AbandonedDialogs() { return detail::gAbandoned; }

int DrainCount() { return detail::gDrains; }
const std::vector<DWORD>& DrainTimes() { return detail::gDrainTimes; }
// `nth` counts from now: after 5 drains, 2 plans the click for drain 7. 0 cancels it. With a null
// target the window active at that drain receives it.
void ClickDuringDrain(int nth, HWND target) {
  detail::gClickAt = nth ? detail::gDrains + nth : 0;
  detail::gClickTarget = target;
  detail::gClickMessage = WM_LBUTTONDOWN;
}
void KeyDuringDrain(int nth, HWND target) {
  // This sets the message to a mouse click, so the key has to be put in afterwards. Click and key
  // share one slot, and a later call replaces an earlier plan.
  ClickDuringDrain(nth, target);
  detail::gClickMessage = WM_KEYDOWN;
}
void TimersFireAtDrain(int nth) { detail::gTimersAt = nth ? detail::gDrains + nth : 0; }
void FailTimers(bool fail) { detail::gFailTimers = fail; }
void FailDialogCreation(bool fail) { detail::gFailDialogs = fail; }
const std::string& LastStatusText() { return detail::gStatusText; }
const std::vector<WindowCall>& WindowCalls() { return detail::gWindowCalls; }
// Destroyed windows count too, as their text stays in gWindows until the reset. The comparison is
// by bytes, in whichever encoding each window keeps.
int WindowsHoldingText(const std::string& text) {
  int count = 0;
  for (const auto& w : detail::gWindows)
    if (w->text.find(text) != std::string::npos) count++;
  return count;
}

DWORD WindowStyle(HWND window) {
  Window* w = Find(window);
  return w ? w->style : 0;
}
HGDIOBJ WindowFont(HWND window) {
  Window* w = Find(window);
  return w ? w->font : nullptr;
}
HWND ActiveWindow() { return detail::gActive; }
void SetWindowSize(HWND window, int width, int height) {
  if (Window* w = Find(window)) {
    w->width = width;
    w->height = height;
  }
}

void ResetUiHooks() {
  detail::ResetWindows();
  detail::ResetGdi();
}

}  // namespace native

using native::detail::Find;
using native::detail::Window;

// Returns 0 for a missing name or one already registered in any mix of case. The first class gets
// atom 0xC000, the next 0xC001.
ATOM RegisterClassA(const WNDCLASSA* windowClass) {
  using native::detail::gClasses;
  if (!windowClass || !windowClass->lpszClassName) return 0;
  std::string name = native::detail::Lower(windowClass->lpszClassName);
  for (const native::detail::WindowClass& c : gClasses)
    if (c.name == name) return 0;
  gClasses.push_back({name, windowClass->lpfnWndProc, windowClass->cbWndExtra});
  return (ATOM)(0xC000 + gClasses.size() - 1);
}

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR text, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID param) {
  (void)exStyle;
  (void)instance;
  (void)param;
  // A pointer value below 0x10000 is an atom rather than a string and must not be read as one.
  std::string name = (uintptr_t)className < 0x10000
                         ? native::detail::AtomClass((int)(uintptr_t)className)
                         : native::detail::Lower(className);
  WNDPROC procedure = nullptr;
  int extraBytes = 0;
  bool known = name == "button" || name == "edit" || name == "static" || name == "#32770";
  // Registered classes are searched even for a predefined name, so registering "edit", say, puts a
  // procedure in front of the built-in behaviour.
  for (const native::detail::WindowClass& c : native::detail::gClasses) {
    if (c.name != name) continue;
    known = true;
    procedure = c.procedure;
    extraBytes = c.extraBytes;
  }
  if (!known) return nullptr;
  auto w = std::make_unique<Window>();
  // Worked out before the window is appended, so size() is the index it is about to get: with two
  // windows in the list the handle is 0x100008.
  w->handle = (HWND)(native::detail::kWindowBase + 4 * (intptr_t)native::detail::gWindows.size());
  w->className = name;
  w->procedure = procedure;
  w->isDialog = name == "#32770";
  w->parent = parent;
  // For a child window the menu argument carries the control id; for others it is not an id and is
  // dropped.
  w->id = (style & WS_CHILD) ? (int)(intptr_t)menu : 0;
  w->style = style;
  w->text = text ? text : "";
  w->extra.assign((size_t)extraBytes, 0);
  w->x = x;
  w->y = y;
  w->width = width;
  w->height = height;
  w->visible = (style & WS_VISIBLE) != 0;
  w->invalid = w->visible;
  HWND handle = w->handle;
  native::detail::gWindows.push_back(std::move(w));
  // Sent only once the window is in the list, so the procedure can already use its handle. Both
  // message parameters are 0, so there is no creation data to read; an answer of -1 cancels the
  // window.
  if (procedure && procedure(handle, WM_CREATE, 0, 0) == -1) {
    DestroyWindow(handle);
    return nullptr;
  }
  return handle;
}

// Tells the class procedure first, while the handle still works, then marks the window, destroys
// its children and drops its timers. A dialog procedure gets no WM_DESTROY from here.
BOOL DestroyWindow(HWND window) {
  Window* w = Find(window);
  if (!w) return FALSE;
  if (w->procedure) w->procedure(window, WM_DESTROY, 0, 0);
  w = Find(window);
  if (!w) return TRUE;
  // Marked before the children go, so their procedures no longer find the parent.
  w->destroyed = true;
  for (size_t i = 0; i < native::detail::gWindows.size(); i++) {
    Window* child = native::detail::gWindows[i].get();
    if (!child->destroyed && child->parent == window) DestroyWindow(child->handle);
  }
  std::vector<native::detail::Timer>& timers = native::detail::gTimers;
  // Runs backwards so that erasing does not shift entries still to be checked. Messages already
  // queued for the window stay there, and DispatchMessageA discards them.
  for (size_t i = timers.size(); i-- > 0;)
    if (timers[i].window == window) timers.erase(timers.begin() + (long)i);
  if (native::detail::gActive == window) native::detail::gActive = nullptr;
  return TRUE;
}

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* w = Find(window);
  return w ? native::detail::DefaultHandling(w, message, wParam, lParam) : 0;
}

LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* w = Find(window);
  return w ? native::detail::Deliver(w, message, wParam, lParam) : 0;
}

// The window is not checked here; a message for an unknown one is dropped at dispatch.
BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  native::detail::gQueue.push_back({window, message, wParam, lParam, 0, {0, 0}});
  return TRUE;
}

// The whole queue only: the window and range filters are not modelled.
BOOL PeekMessageA(MSG* message, HWND window, UINT first, UINT last, UINT remove) {
  (void)window;
  (void)first;
  (void)last;
  using namespace native::detail;
  // Queued messages come first, then paints, and only then does the call count as a drain. What is
  // planned for that drain is queued at once and returned by this same call.
  if (gQueue.empty()) {
    // The paint message is made up on the spot and not queued, so PM_REMOVE does not take it away;
    // it comes back until the window is validated.
    if (Window* w = FirstToPaint()) {
      *message = {w->handle, WM_PAINT, 0, 0, 0, {0, 0}};
      return TRUE;
    }
    // Counted before the comparisons below, so a plan made with 1 takes effect at the very next
    // drain.
    gDrains++;
    if (KeepingCallRecords()) gDrainTimes.push_back(ClockNow());
    if (gTimersAt != 0 && gDrains == gTimersAt) PostTimers();
    if (gClickAt != 0 && gDrains == gClickAt) {
      HWND target = gClickTarget ? gClickTarget : gActive;
      bool key = gClickMessage == WM_KEYDOWN;
      // Put in front, so the input comes before any timer messages posted at the same drain.
      gQueue.push_front({target, gClickMessage, key ? (WPARAM)' ' : 1, key ? 1 : 0, 0, {0, 0}});
    }
    if (gQueue.empty()) return FALSE;
  }
  *message = gQueue.front();
  if (remove & PM_REMOVE) gQueue.pop_front();
  return TRUE;
}

BOOL TranslateMessage(const MSG* message) {
  (void)message;
  return FALSE;
}

LRESULT DispatchMessageA(const MSG* message) {
  Window* w = Find(message->hwnd);
  if (!w) return 0;
  // A nonzero lParam is a callback, called in place of the window's procedure. The window must
  // still exist for it to run.
  if (message->message == WM_TIMER && message->lParam) {
    ((TIMERPROC)message->lParam)(message->hwnd, WM_TIMER, message->wParam, 0);
    return 0;
  }
  return native::detail::Deliver(w, message->message, message->wParam, message->lParam);
}

HWND GetParent(HWND window) {
  Window* w = Find(window);
  return w ? w->parent : nullptr;
}

// For a dialog outside the model it returns a made-up handle, so callers get something non-null
// that ItemOf can turn back: item 100 gives 0x10064. A model dialog without the item gives null.
HWND GetDlgItem(HWND dialog, int item) {
  native::detail::Record("GetDlgItem", item, 0, 0);
  if (Find(dialog)) {
    Window* c = native::detail::Child(dialog, item);
    return c ? c->handle : nullptr;
  }
  return (HWND)(native::detail::kItemWindowBase + (item & 0xFFFF));
}

LRESULT SendDlgItemMessageA(HWND dialog, int item, UINT message, WPARAM wParam, LPARAM lParam) {
  native::detail::Record("SendDlgItemMessageA", item, message, wParam);
  if (!Find(dialog)) return 0;
  Window* c = native::detail::Child(dialog, item);
  return c ? native::detail::Deliver(c, message, wParam, lParam) : 0;
}

// Outside the model only the status text is kept, and the call succeeds. In a model dialog the
// text goes through the control's procedure, and the default handling picks up the status text.
BOOL SetDlgItemTextA(HWND dialog, int item, LPCSTR text) {
  native::detail::Record("SetDlgItemTextA", item, 0, 0, text ? text : "");
  if (!Find(dialog)) {
    if (item == native::detail::kStatusItem) native::detail::gStatusText = text ? text : "";
    return TRUE;
  }
  Window* c = native::detail::Child(dialog, item);
  return c ? (BOOL)native::detail::Deliver(c, WM_SETTEXT, 0, (LPARAM)text) : FALSE;
}

// Recorded (and kept) in UTF-8.
BOOL SetDlgItemTextW(HWND dialog, int item, LPCWSTR text) {
  std::string utf8 = native::detail::ShownUtf8(text, -1);
  native::detail::Record("SetDlgItemTextW", item, 0, 0, utf8.c_str());
  if (!Find(dialog)) {
    if (item == native::detail::kStatusItem) native::detail::gStatusText = utf8;
    return TRUE;
  }
  Window* c = native::detail::Child(dialog, item);
  return c ? (BOOL)native::detail::SetTextOf(c, utf8, true) : FALSE;
}

// The control's text as it is kept; no WM_GETTEXT reaches a window procedure.
UINT GetDlgItemTextW(HWND dialog, int item, LPWSTR text, int size) {
  Window* c = Find(dialog) ? native::detail::Child(dialog, item) : nullptr;
  if (!c) {
    if (text && size > 0) text[0] = 0;
    return 0;
  }
  return (UINT)native::detail::CopyWide(native::detail::WideOf(c->text, c->utf8Text), text, size);
}

// Unlike the W call, this sends WM_GETTEXT, so a control's own procedure can supply the text.
UINT GetDlgItemTextA(HWND dialog, int item, LPSTR text, int size) {
  Window* c = Find(dialog) ? native::detail::Child(dialog, item) : nullptr;
  if (!c) {
    if (size > 0) text[0] = '\0';
    return 0;
  }
  return (UINT)native::detail::Deliver(c, WM_GETTEXT, (WPARAM)size, (LPARAM)text);
}

// Reports success even if there is no such control, and is recorded under SendDlgItemMessageA.
BOOL CheckDlgButton(HWND dialog, int item, UINT check) {
  SendDlgItemMessageA(dialog, item, BM_SETCHECK, check, 0);
  return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int item) {
  return (UINT)SendDlgItemMessageA(dialog, item, BM_GETCHECK, 0, 0);
}

BOOL SetWindowTextA(HWND window, LPCSTR text) {
  return (BOOL)SendMessageA(window, WM_SETTEXT, 0, (LPARAM)text);
}

BOOL SetWindowTextW(HWND window, LPCWSTR text) {
  Window* w = Find(window);
  return w ? (BOOL)native::detail::SetTextOf(w, native::detail::ShownUtf8(text, -1), true) : FALSE;
}

// Reads the kept text directly; the window's procedure is not asked.
int GetWindowTextA(HWND window, LPSTR text, int size) {
  Window* w = Find(window);
  if (!w) {
    if (size > 0) text[0] = '\0';
    return 0;
  }
  return (int)native::detail::CopyText(native::detail::AnsiOf(w->text, w->utf8Text), (WPARAM)size,
                                       (LPARAM)text);
}

BOOL ShowWindow(HWND window, int command) {
  Window* w = Find(window);
  if (!w) return FALSE;
  bool was = w->visible;
  w->visible = command != SW_HIDE;
  // Only a change from hidden to shown asks for a paint. Returns whether the window was shown
  // before.
  if (w->visible && !was) w->invalid = true;
  return was;
}

BOOL IsWindowVisible(HWND window) {
  Window* w = Find(window);
  return w && native::detail::Visible(w);
}

// Returns whether the window was disabled before the call, not whether the call worked.
BOOL EnableWindow(HWND window, BOOL enable) {
  Window* w = Find(window);
  if (!w) return FALSE;
  bool wasDisabled = (w->style & WS_DISABLED) != 0;
  if (enable) {
    w->style &= ~WS_DISABLED;
  } else {
    w->style |= WS_DISABLED;
  }
  return wasDisabled;
}

BOOL IsWindowEnabled(HWND window) {
  Window* w = Find(window);
  return w && native::detail::Enabled(w);
}

BOOL GetWindowRect(HWND window, RECT* rect) {
  Window* w = Find(window);
  if (!w) return FALSE;
  int x = 0, y = 0;
  // Positions are relative to the parent, so they add up: a control at (10, 20) sized 30 by 15 in
  // a dialog at (100, 50) gives {110, 70, 140, 85}.
  for (Window* p = w; p; p = Find(p->parent)) {
    x += p->x;
    y += p->y;
  }
  *rect = {x, y, x + w->width, y + w->height};
  return TRUE;
}

BOOL GetClientRect(HWND window, RECT* rect) {
  Window* w = Find(window);
  if (!w) return FALSE;
  // The border takes a pixel from both sides: 100 wide with WS_BORDER leaves 98.
  int border = native::detail::BorderOf(w);
  *rect = {0, 0, w->width - 2 * border, w->height - 2 * border};
  return TRUE;
}

int GetSystemMetrics(int index) {
  switch (index) {
    case SM_CXSCREEN:
      return native::detail::kScreenWidth;
    case SM_CYSCREEN:
      return native::detail::kScreenHeight;
    default:
      return 0;
  }
}

BOOL SetWindowPos(HWND window, HWND after, int x, int y, int width, int height, UINT flags) {
  (void)after;
  Window* w = Find(window);
  if (!w) return FALSE;
  const UINT kNoMove = 0x0002;
  if (!(flags & kNoMove)) {
    w->x = x;
    w->y = y;
  }
  if (!(flags & SWP_NOSIZE)) {
    w->width = width;
    w->height = height;
  }
  return TRUE;
}

BOOL SetForegroundWindow(HWND window) {
  if (!Find(window)) return FALSE;
  native::detail::gActive = window;
  return TRUE;
}

// Returns the window active before, even when the new one is unknown and nothing changes.
HWND SetActiveWindow(HWND window) {
  HWND previous = native::detail::gActive;
  if (Find(window)) native::detail::gActive = window;
  return previous;
}

// Message boxes answer at once, so no popup is ever open.
HWND GetLastActivePopup(HWND window) { return window; }

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT milliseconds, TIMERPROC callback) {
  (void)milliseconds;
  (void)callback;
  if (native::detail::gFailTimers || !Find(window)) return 0;
  // Setting a running timer again adds no second entry, so it still fires once per round.
  for (const native::detail::Timer& t : native::detail::gTimers)
    if (t.window == window && t.id == id) return id;
  native::detail::gTimers.push_back({window, id});
  return id;
}

BOOL KillTimer(HWND window, UINT_PTR id) {
  std::vector<native::detail::Timer>& timers = native::detail::gTimers;
  for (size_t i = 0; i < timers.size(); i++) {
    if (timers[i].window == window && timers[i].id == id) {
      timers.erase(timers.begin() + (long)i);
      return TRUE;
    }
  }
  return FALSE;
}

WORD GetWindowWord(HWND window, int index) {
  Window* w = Find(window);
  // Both bytes must lie inside: with 4 extra bytes index 2 is the last that works. Failure gives
  // 0, just like a stored 0.
  if (!w || index < 0 || (size_t)index + 2 > w->extra.size()) return 0;
  return (WORD)(w->extra[(size_t)index] | w->extra[(size_t)index + 1] << 8);
}

WORD SetWindowWord(HWND window, int index, WORD value) {
  Window* w = Find(window);
  if (!w || index < 0 || (size_t)index + 2 > w->extra.size()) return 0;
  WORD previous = GetWindowWord(window, index);
  w->extra[(size_t)index] = (uint8_t)value;
  w->extra[(size_t)index + 1] = (uint8_t)(value >> 8);
  return previous;
}

// A W dialog's title and control texts are kept in UTF-8.
static INT_PTR RunDialog(HINSTANCE instance, const DLGTEMPLATE* dialogTemplate, HWND owner,
                         DLGPROC procedure, LPARAM param, bool wide) {
  using namespace native::detail;
  if (gFailDialogs) return -1;
  const uint8_t* start = (const uint8_t*)dialogTemplate;
  const DLGTEMPLATE* header = dialogTemplate;
  // The header is followed by parts of varying length, so `p` walks through them and each has to
  // be stepped over exactly for the next to be found.
  const uint8_t* p = start + sizeof(DLGTEMPLATE);
  std::string ignored, title;
  int ordinal = 0;
  p = ReadNameOrOrdinal(p, &ignored, &ordinal);  // menu
  p = ReadNameOrOrdinal(p, &ignored, &ordinal);  // class
  p = SkipWide(p, &title, wide);
  // The two bytes skipped are the point size that precedes the typeface name.
  if (header->style & DS_SETFONT) p = SkipWide(p + 2, nullptr);

  // Created hidden, whatever the template says, so that nothing is painted before WM_INITDIALOG
  // has run.
  HWND dialog =
      CreateWindowExA(header->dwExtendedStyle, "#32770", title.c_str(), header->style & ~WS_VISIBLE,
                      PixelsX(header->x), PixelsY(header->y), PixelsX(header->cx),
                      PixelsY(header->cy), owner, nullptr, instance, nullptr);
  Find(dialog)->dialogProcedure = procedure;
  Find(dialog)->utf8Text = wide;
  if (header->style & DS_SETFONT) SendMessageA(dialog, WM_SETFONT, 0, FALSE);
  bool defaultFound = false;
  HWND firstTabStop = nullptr;
  for (int i = 0; i < header->cdit; i++) {
    // Each item starts on a 4-byte boundary counted from the template's start, not from its
    // address: offset 45 moves to 48, and 48 stays.
    p = start + ((p - start + 3) & ~3);
    DWORD style, exStyle;
    memcpy(&style, p, 4);
    memcpy(&exStyle, p + 4, 4);
    short rect[4];
    memcpy(rect, p + 8, sizeof rect);
    int id = p[16] | p[17] << 8;
    std::string className, text;
    int atom = 0, textOrdinal = 0;
    p = ReadNameOrOrdinal(p + 18, &className, &atom);
    p = ReadNameOrOrdinal(p, &text, &textOrdinal, wide);
    // Steps over the item's creation data: a 16-bit byte count, then that many bytes.
    p += 2 + (p[0] | p[1] << 8);
    HWND control =
        CreateWindowExA(exStyle, atom ? (LPCSTR)(uintptr_t)atom : className.c_str(), text.c_str(),
                        style, PixelsX(rect[0]), PixelsY(rect[1]), PixelsX(rect[2]),
                        PixelsY(rect[3]), dialog, (HMENU)(intptr_t)id, instance, nullptr);
    // One control of an unknown class fails the whole dialog, before WM_INITDIALOG is sent.
    if (!control) {
      DestroyWindow(dialog);
      return -1;
    }
    Window* c = Find(control);
    c->utf8Text = wide;
    // Only the first default push button counts; without one, defaultId stays IDOK.
    if (!defaultFound && c->className == "button" && (style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) {
      Find(dialog)->defaultId = id;
      defaultFound = true;
    }
    if (!firstTabStop && (style & WS_TABSTOP)) firstTabStop = control;
  }

  SendMessageA(dialog, WM_INITDIALOG, (WPARAM)firstTabStop, param);
  // Looked up again because WM_INITDIALOG may have ended or destroyed the dialog, in which case it
  // is not shown.
  Window* d = Find(dialog);
  if (d && !d->ended && (header->style & WS_VISIBLE)) ShowWindow(dialog, SW_SHOW);
  bool escaped = false;
  // Each round does one thing: a queued message, else a paint, else a scripted action. The script
  // therefore moves on only when the dialog has settled, as a user would see it.
  for (;;) {
    d = Find(dialog);
    if (!d || d->ended) break;
    if (!gQueue.empty()) {
      // Copied and taken off before the dispatch, since the handler may open another dialog that
      // works on the same queue.
      MSG message = gQueue.front();
      gQueue.pop_front();
      DispatchMessageA(&message);
    } else if (Window* w = FirstToPaint()) {
      Deliver(w, WM_PAINT, 0, 0);
    } else if (!gScript.empty()) {
      native::UserAction action = gScript.front();
      gScript.pop_front();
      Perform(action, d);
    } else if (!escaped) {
      // With the script used up, Escape is pressed once. A dialog that is still open and idle
      // after that is counted as abandoned and closed with 0, so the loop cannot wait for input
      // that will not come.
      escaped = true;
      Perform(native::PressEscape(), d);
    } else {
      gAbandoned++;
      d->ended = true;
      d->result = 0;
    }
  }
  // -1 if the window was destroyed and so can no longer be found. Read before DestroyWindow runs
  // the clean-up.
  INT_PTR result = d ? d->result : -1;
  DestroyWindow(dialog);
  return result;
}

INT_PTR DialogBoxIndirectParamA(HINSTANCE instance, LPCDLGTEMPLATEA dialogTemplate, HWND owner,
                                DLGPROC procedure, LPARAM param) {
  return RunDialog(instance, dialogTemplate, owner, procedure, param, false);
}

INT_PTR DialogBoxIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW dialogTemplate, HWND owner,
                                DLGPROC procedure, LPARAM param) {
  return RunDialog(instance, dialogTemplate, owner, procedure, param, true);
}

// Only marks the dialog; RunDialog destroys it after the handler returns, so the handler can go on
// using its controls.
BOOL EndDialog(HWND dialog, INT_PTR result) {
  Window* w = Find(dialog);
  if (!w || !w->isDialog) return FALSE;
  w->ended = true;
  w->result = result;
  return TRUE;
}

BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase) {
  (void)rect;
  native::detail::Record("InvalidateRect", native::detail::ItemOf(window), 0, (WPARAM)erase);
  Window* w = Find(window);
  // A hidden window is not marked here; ShowWindow marks it when it appears.
  if (w && native::detail::Visible(w)) w->invalid = true;
  return TRUE;
}

BOOL UpdateWindow(HWND window) {
  native::detail::Record("UpdateWindow", native::detail::ItemOf(window), 0, 0);
  // Paints before returning, without going through the queue, and includes the children that need
  // it.
  if (Window* w = Find(window)) native::detail::PaintNow(w);
  return TRUE;
}
