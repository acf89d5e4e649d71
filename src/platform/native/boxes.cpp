// Message boxes answered from a test's script, and a record of the few
// window calls the extraction logic makes.
#include <deque>
#include <string>
#include <vector>

#include "platform/native/internal.h"
#include "platform/native/native_control.h"

namespace native {
namespace detail {
namespace {

std::deque<int> gAnswers;
std::deque<DiskChange> gDiskChanges;
std::vector<ShownBox> gBoxes;
std::vector<WindowCall> gWindowCalls;
HCURSOR gCursor = nullptr;

// Dialog items are fake windows whose value tells the item back.
const intptr_t kItemWindowBase = 0x10000;
const intptr_t kCursorBase = 0x20000;

int FirstButton(UINT style) {
  switch (style & 0x0F) {
    case MB_ABORTRETRYIGNORE: return IDABORT;
    case MB_YESNO:
    case MB_YESNOCANCEL: return IDYES;
    case MB_RETRYCANCEL: return IDRETRY;
    case 6: return IDCANCEL;  // Cancel, Try Again, Continue
    default: return IDOK;
  }
}

// The dialog item a window stands for, -1 for any other window.
int ItemOf(HWND window) {
  intptr_t value = (intptr_t)window;
  if (value >= kItemWindowBase && value < kItemWindowBase + 0x10000)
    return (int)(value - kItemWindowBase);
  return -1;
}

void Record(const char* op, int item, UINT message, WPARAM wParam, const char* text = "") {
  if (KeepingCallRecords()) gWindowCalls.push_back({op, item, message, wParam, text});
}

}  // namespace

void ResetBoxes() {
  gAnswers.clear();
  gDiskChanges.clear();
  gBoxes.clear();
  gWindowCalls.clear();
  gCursor = nullptr;
}

}  // namespace detail

void ScriptAnswers(const std::vector<int>& answers) {
  detail::gAnswers.assign(answers.begin(), answers.end());
}

void ScriptDiskChanges(const std::vector<DiskChange>& changes) {
  detail::gDiskChanges.assign(changes.begin(), changes.end());
}

const std::vector<ShownBox>& Boxes() { return detail::gBoxes; }

void ClearBoxes() { detail::gBoxes.clear(); }

const std::vector<WindowCall>& WindowCalls() { return detail::gWindowCalls; }

}  // namespace native

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT style) {
  int answer = native::detail::FirstButton(style);
  if (!native::detail::gAnswers.empty()) {
    answer = native::detail::gAnswers.front();
    native::detail::gAnswers.pop_front();
  }
  // Windows shows "Error" when no caption is given.
  native::detail::gBoxes.push_back(
      {owner, text ? text : "", caption ? caption : "Error", style, answer});
  if (!native::detail::gDiskChanges.empty()) {
    native::DiskChange change = native::detail::gDiskChanges.front();
    native::detail::gDiskChanges.pop_front();
    if (change.letter) {
      native::MapDrive(change.letter, change.hostFolder, true);
      native::SetVolumeLabel(change.letter, change.label);
    }
  }
  return answer;
}

LRESULT SendDlgItemMessageA(HWND dialog, int item, UINT message, WPARAM wParam,
                            LPARAM lParam) {
  (void)dialog;
  (void)lParam;
  native::detail::Record("SendDlgItemMessageA", item, message, wParam);
  return 0;
}

HWND GetDlgItem(HWND dialog, int item) {
  (void)dialog;
  native::detail::Record("GetDlgItem", item, 0, 0);
  return (HWND)(native::detail::kItemWindowBase + (item & 0xFFFF));
}

BOOL SetDlgItemTextA(HWND dialog, int item, LPCSTR text) {
  (void)dialog;
  native::detail::Record("SetDlgItemTextA", item, 0, 0, text ? text : "");
  return TRUE;
}

BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase) {
  (void)rect;
  native::detail::Record("InvalidateRect", native::detail::ItemOf(window), 0, (WPARAM)erase);
  return TRUE;
}

BOOL UpdateWindow(HWND window) {
  native::detail::Record("UpdateWindow", native::detail::ItemOf(window), 0, 0);
  return TRUE;
}

HCURSOR SetCursor(HCURSOR cursor) {
  HCURSOR previous = native::detail::gCursor;
  native::detail::gCursor = cursor;
  return previous;
}

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name) {
  (void)instance;
  return (HCURSOR)(native::detail::kCursorBase + ((intptr_t)name & 0xFFFF));
}
