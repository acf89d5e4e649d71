/*
 * Looks at the windows of another process and turns what it finds into UTF-8 text and button
 * names. IsMessageBox checks the class, then has ViewOf enumerate the child controls; CollectChild
 * fills the BoxView whose address travels through the LPARAM. VisibleWindowsOf collects handles
 * the same way through a WindowList. Nothing is cached between calls, so two looks at a changing
 * window can differ.
 */
#include "view.h"

#include <stdio.h>

namespace {

struct ButtonName {
  int id;
  const char* name;
};

const ButtonName kButtons[] = {
    {IDOK, "ok"},         {IDCANCEL, "cancel"}, {IDABORT, "abort"}, {IDRETRY, "retry"},
    {IDIGNORE, "ignore"}, {IDYES, "yes"},       {IDNO, "no"},
};

BOOL CALLBACK CollectChild(HWND child, LPARAM context) {
  BoxView* view = (BoxView*)context;
  std::string cls = ClassOf(child);
  // Tested before visibility, so even a hidden edit field keeps a dialog from counting as a
  // message box.
  if (lstrcmpiA(cls.c_str(), "Edit") == 0) view->hasEdit = true;
  if (!IsWindowVisible(child)) return TRUE;
  if (lstrcmpiA(cls.c_str(), "Button") == 0) {
    view->buttons.push_back(GetDlgCtrlID(child));
  } else if (lstrcmpiA(cls.c_str(), "Static") == 0) {
    LONG style = GetWindowLongA(child, GWL_STYLE);
    if ((style & SS_TYPEMASK) == SS_ICON) {
      // The icon control stays in every box; it holds an icon only when the
      // style asked for one.
      DWORD_PTR icon = 0;
      // If the control does not reply in time, icon stays 0 and the box is reported without one.
      SendMessageTimeoutA(child, STM_GETICON, 0, 0, SMTO_NORMAL, kReplyTimeoutMs, &icon);
      if (icon) view->icon = true;
    } else {
      std::string text = TextOf(child);
      // The longest text wins, measured in UTF-8 bytes; on a tie the one enumerated first stays.
      if (text.size() > view->text.size()) view->text = text;
    }
  }
  return TRUE;
}

struct WindowList {
  DWORD processId;
  std::vector<HWND> windows;
};

BOOL CALLBACK CollectTopLevel(HWND window, LPARAM context) {
  WindowList* list = (WindowList*)context;
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  if (pid == list->processId && IsWindowVisible(window)) list->windows.push_back(window);
  return TRUE;
}

}  // namespace

void Emit(const std::string& line) {
  fputs(line.c_str(), stdout);
  fputc('\n', stdout);
  fflush(stdout);
}

std::string ClassOf(HWND window) {
  char name[256] = "";
  // On failure, as for a destroyed window, the name stays empty.
  GetClassNameA(window, name, sizeof name);
  return name;
}

std::string Utf8(const WCHAR* text, int units) {
  int size = WideCharToMultiByte(CP_UTF8, 0, text, units, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return "";
  std::string out((size_t)size, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, units, &out[0], size, nullptr, nullptr);
  // With units -1 the size counts the terminator: "ab" gives 3, cut to 2 here. An explicit count
  // adds none.
  if (units < 0) out.pop_back();  // the NUL
  return out;
}

std::wstring Wide(const std::string& text) {
  if (text.empty()) return L"";
  int units = MultiByteToWideChar(CP_UTF8, 0, text.data(), (int)text.size(), nullptr, 0);
  std::wstring out((size_t)(units > 0 ? units : 0), L'\0');
  if (units > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), (int)text.size(), &out[0], units);
  return out;
}

// Text beyond 4095 UTF-16 units is cut, and a timeout gives the same empty string as an untitled
// window.
std::string TextOf(HWND window) {
  const int kUnits = 4096;
  WCHAR text[kUnits] = L"";
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXT, kUnits, (LPARAM)text, SMTO_NORMAL, kReplyTimeoutMs,
                           &length))
    return "";
  text[kUnits - 1] = L'\0';
  return Utf8(text);
}

int ButtonId(const std::string& name) {
  for (const ButtonName& b : kButtons)
    if (name == b.name) return b.id;
  // No button in the table has id 0, so callers can test the result as a boolean.
  return 0;
}

const char* ButtonText(int id) {
  for (const ButtonName& b : kButtons)
    if (id == b.id) return b.name;
  return "?";
}

BoxView ViewOf(HWND dialog) {
  BoxView view;
  EnumChildWindows(dialog, CollectChild, (LPARAM)&view);
  return view;
}

// The view is overwritten only when the class matches, even if the answer is then false.
bool IsMessageBox(HWND window, BoxView* view) {
  if (ClassOf(window) != "#32770") return false;
  *view = ViewOf(window);
  return !view->hasEdit && !view->buttons.empty();
}

std::string ButtonList(const std::vector<int>& buttons) {
  std::string list;
  for (int id : buttons) {
    if (!list.empty()) list += ",";
    list += ButtonText(id);
  }
  return list;
}

std::vector<HWND> VisibleWindowsOf(DWORD processId) {
  WindowList list = {processId, {}};
  EnumWindows(CollectTopLevel, (LPARAM)&list);
  return list.windows;
}
