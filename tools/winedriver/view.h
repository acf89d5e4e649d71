// What the driver sees of another process's windows, and how it writes its
// lines: shared by the scripted run and the interactive session.
#ifndef SFX_TOOLS_WINEDRIVER_VIEW_H
#define SFX_TOOLS_WINEDRIVER_VIEW_H

#include <windows.h>

#include <string>
#include <vector>

#include "protocol.h"

// How long a question to another process's window may take: the box's
// thread answers slowly when the whole of Windows is emulated. Not "abort if
// hung": emulated, a busy thread looks hung and the question would fail.
const UINT kReplyTimeoutMs = 15000;

using protocol::Escape;
using protocol::Unescape;
// One line on stdout, flushed.
void Emit(const std::string& line);

std::string ClassOf(HWND window);
// The text of a window of another process, through the system's marshalling,
// as UTF-8: the same whatever the ANSI code page, and whether the window is
// an ANSI or a Unicode one.
std::string TextOf(HWND window);

// UTF-8 and UTF-16, both ways: every text on the wire is UTF-8.
std::string Utf8(const WCHAR* text, int units = -1);
std::wstring Wide(const std::string& text);

// Button names of message boxes: ok, cancel, abort, retry, ignore, yes, no.
int ButtonId(const std::string& name);
const char* ButtonText(int id);

// A dialog as a message box shows itself: its longest static text, its
// visible buttons, whether it shows an icon, whether it holds an edit field.
struct BoxView {
  std::string text;
  std::vector<int> buttons;
  bool icon = false;
  bool hasEdit = false;
};
BoxView ViewOf(HWND dialog);
// A dialog with buttons and no edit field.
bool IsMessageBox(HWND window, BoxView* view);
std::string ButtonList(const std::vector<int>& buttons);

// The visible top-level windows of a process.
std::vector<HWND> VisibleWindowsOf(DWORD processId);

#endif
