// Message boxes answered from a test's script, and cursors.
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
HCURSOR gCursor = nullptr;

const intptr_t kCursorBase = 0x20000;

int FirstButton(UINT style) {
  switch (style & 0x0F) {
    case MB_ABORTRETRYIGNORE:
      return IDABORT;
    case MB_YESNO:
    case MB_YESNOCANCEL:
      return IDYES;
    case MB_RETRYCANCEL:
      return IDRETRY;
    case 6:
      return IDCANCEL;  // Cancel, Try Again, Continue
    default:
      return IDOK;
  }
}

}  // namespace

void ResetBoxes() {
  gAnswers.clear();
  gDiskChanges.clear();
  gBoxes.clear();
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

}  // namespace native

namespace native {
namespace detail {
namespace {

// Windows shows "Error" when no caption is given.
int ShowBox(HWND owner, const std::string& text, const char* caption, UINT style, bool wide) {
  int answer = FirstButton(style);
  if (!gAnswers.empty()) {
    answer = gAnswers.front();
    gAnswers.pop_front();
  }
  gBoxes.push_back({owner, text, caption ? caption : "Error", style, answer, wide});
  if (!gDiskChanges.empty()) {
    DiskChange change = gDiskChanges.front();
    gDiskChanges.pop_front();
    if (change.letter) {
      MapDrive(change.letter, change.hostFolder, true);
      SetVolumeLabel(change.letter, change.label);
    }
  }
  return answer;
}

}  // namespace
}  // namespace detail
}  // namespace native

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT style) {
  return native::detail::ShowBox(owner, text ? text : "", caption, style, false);
}

// The box is recorded with its texts in UTF-8.
int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT style) {
  std::string captionText = native::detail::ShownUtf8(caption, -1);
  return native::detail::ShowBox(owner, native::detail::ShownUtf8(text, -1),
                                 caption ? captionText.c_str() : nullptr, style, true);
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

// Only a module has icons of its own; the tests' null instance has none.
HICON LoadIconA(HINSTANCE instance, LPCSTR name) {
  if (!instance) return nullptr;
  return (HICON)(native::detail::kCursorBase + 0x10000 + ((intptr_t)name & 0xFFFF));
}
