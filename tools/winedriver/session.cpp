#include "session.h"

#include <windows.h>
#include <shellapi.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include <set>
#include <string>
#include <vector>

#include "view.h"

namespace {

const DWORD kPollMs = 20;

// Neither flag is ever cleared. killed is set only when the driver ended the child, so childEnded
// without it means the child ended by itself.
struct Session {
  PROCESS_INFORMATION child = {};
  DWORD started = 0;
  DWORD timeoutMs = 60000;
  bool childEnded = false;
  bool killed = false;
  std::set<HWND> reportedBoxes;
};

std::string Hex(unsigned long long value) {
  char text[32];
  snprintf(text, sizeof text, "%llx", value);
  return text;
}

// Reads back what Hex wrote. Text that is no hexadecimal number gives a null handle.
HWND ParseWindow(const std::string& text) {
  return (HWND)(uintptr_t)strtoull(text.c_str(), nullptr, 16);
}

// Base 0 takes the base from the prefix: "0x10" is 16, and "010" is octal 8.
long long ParseNumber(const std::string& text) { return strtoll(text.c_str(), nullptr, 0); }

// Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is 32 ms.
bool TimedOut(Session* s) { return GetTickCount() - s->started > s->timeoutMs; }

bool ChildRunning(Session* s) {
  if (s->childEnded) return false;
  if (WaitForSingleObject(s->child.hProcess, 0) == WAIT_OBJECT_0) s->childEnded = true;
  return !s->childEnded;
}

// Does nothing to a child that has already ended, so killed stays false then. The wait is needed
// because TerminateProcess returns before the process is gone.
void KillChild(Session* s) {
  if (!ChildRunning(s)) return;
  TerminateProcess(s->child.hProcess, 255);
  WaitForSingleObject(s->child.hProcess, 5000);
  s->childEnded = true;
  s->killed = true;
}

// Waits until `found` holds or `seconds` pass; false on timeout (also the
// session's own).
template <typename Check>
bool WaitFor(Session* s, double seconds, Check found) {
  DWORD begin = GetTickCount();
  for (;;) {
    // Tested before either time limit, so a condition that already holds succeeds even with 0
    // seconds.
    if (found()) return true;
    if (TimedOut(s)) {
      KillChild(s);
      return false;
    }
    if (GetTickCount() - begin > (DWORD)(seconds * 1000)) return false;
    Sleep(kPollMs);
  }
}

// The window itself for ID 0, else its control.
HWND Target(const std::vector<std::string>& f, size_t at) {
  // Callers check the number of fields first; both f[at] and f[at + 1] must exist.
  HWND window = ParseWindow(f[at]);
  int id = (int)ParseNumber(f[at + 1]);
  return id == 0 ? window : GetDlgItem(window, id);
}

std::string SeenTitles(Session* s) {
  std::string list;
  for (HWND w : VisibleWindowsOf(s->child.dwProcessId)) list += " [" + Escape(TextOf(w)) + "]";
  return list;
}

// The title must match exactly. If several windows have it, the last one listed is returned.
std::string WaitWindow(Session* s, double seconds, const std::string& title) {
  HWND match = nullptr;
  bool ok = WaitFor(s, seconds, [&] {
    for (HWND w : VisibleWindowsOf(s->child.dwProcessId))
      if (TextOf(w) == title) match = w;
    return match != nullptr;
  });
  if (!ok) return "ERR\ttimeout; visible:" + SeenTitles(s);
  return "OK\t" + Hex((uintptr_t)match);
}

bool SameView(const BoxView& a, const BoxView& b) {
  return a.text == b.text && a.buttons == b.buttons && a.icon == b.icon;
}

std::string WaitBox(Session* s, double seconds) {
  HWND match = nullptr;
  HWND candidate = nullptr;
  BoxView view, candidateView;
  // A box counts once it looks the same on two looks in a row: a dialog
  // being torn down loses its edit field before it goes and, for a moment,
  // looks like a box without text.
  bool ok = WaitFor(s, seconds, [&] {
    for (HWND w : VisibleWindowsOf(s->child.dwProcessId)) {
      // A reported box is skipped for the rest of the session, so the next call waits for a
      // different one.
      if (s->reportedBoxes.count(w) || !IsMessageBox(w, &view)) continue;
      if (w == candidate && SameView(view, candidateView)) {
        match = w;
        return true;
      }
      candidate = w;
      candidateView = view;
      // Ends this look; the comparison needs a second one, at least kPollMs later.
      return false;
    }
    // With no box in sight the candidate is dropped, so that the two equal looks must follow each
    // other.
    candidate = nullptr;
    return false;
  });
  if (!ok) return "ERR\tno box; visible:" + SeenTitles(s);
  s->reportedBoxes.insert(match);
  return "OK\t" + Hex((uintptr_t)match) + "\t" + Escape(TextOf(match)) + "\t" + Escape(view.text) +
         "\t" + ButtonList(view.buttons) + "\t" + (view.icon ? "1" : "0");
}

std::string PostTo(const std::vector<std::string>& f, size_t at);

std::string Answer(HWND box, const std::string& button, const std::vector<std::string>& f) {
  int id = ButtonId(button);
  BoxView view = ViewOf(box);
  bool offered = false;
  for (int b : view.buttons) offered = offered || b == id;
  if (!id || !offered) return "ERR\tthe box offers " + ButtonList(view.buttons);
  PostMessageA(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
  // Eight fields are the command, box and button plus the five that PostTo takes. That message is
  // posted right behind the click, without waiting for another command line.
  return f.size() == 8 ? PostTo(f, 3) : "OK";
}

// Posts the message of fields at..at+4 (window, id, message, wParam, lParam).
std::string PostTo(const std::vector<std::string>& f, size_t at) {
  HWND w = Target(f, at);
  if (!IsWindow(w)) return "ERR\tno such window";
  bool posted = PostMessageA(w, (UINT)ParseNumber(f[at + 2]), (WPARAM)ParseNumber(f[at + 3]),
                             (LPARAM)ParseNumber(f[at + 4]));
  return posted ? "OK" : "ERR\tnot posted";
}

// Input that keeps arriving for as long as the child runs, as from a person
// clicking at a busy window: counts the posts the window took.
std::string PostUntilExit(Session* s, double seconds, const std::vector<std::string>& f) {
  UINT message = (UINT)ParseNumber(f[4]);
  WPARAM wParam = (WPARAM)ParseNumber(f[5]);
  LPARAM lParam = (LPARAM)ParseNumber(f[6]);
  int posted = 0;
  bool boxShown = false;
  BoxView view;
  bool ended = WaitFor(s, seconds, [&] {
    if (!ChildRunning(s)) return true;
    for (HWND w : VisibleWindowsOf(s->child.dwProcessId))
      if (IsMessageBox(w, &view)) return boxShown = true;
    HWND target = Target(f, 2);
    if (IsWindow(target) && PostMessageA(target, message, wParam, lParam)) posted++;
    return false;
  });
  if (boxShown) return "ERR\ta box: " + Escape(view.text);
  if (!ended || s->killed) return "ERR\tstill running; visible:" + SeenTitles(s);
  DWORD code = 0;
  GetExitCodeProcess(s->child.hProcess, &code);
  return "OK\t" + std::to_string(posted) + "\t" + std::to_string(code);
}

std::string State(HWND control) {
  if (!IsWindow(control)) return "ERR\tno such window";
  DWORD_PTR checked = 0;
  SendMessageTimeoutA(control, BM_GETCHECK, 0, 0, SMTO_NORMAL, kReplyTimeoutMs, &checked);
  // The cast to DWORD below stops sign extension: a style of 0x80000000 would otherwise print as
  // ffffffff80000000.
  LONG style = GetWindowLongA(control, GWL_STYLE);
  return std::string("OK\t") + (IsWindowVisible(control) ? "1" : "0") + "\t" +
         (IsWindowEnabled(control) ? "1" : "0") + "\t" + std::to_string((int)checked) + "\t" +
         Hex((DWORD)style);
}

// As typing would: select everything, clear it, then one character at a time
// (one UTF-16 unit at a time: the system turns them into the edit's own
// form).
std::string Type(HWND edit, const std::string& text) {
  if (!IsWindow(edit)) return "ERR\tno such window";
  DWORD_PTR ignored;
  SendMessageTimeoutA(edit, EM_SETSEL, 0, -1, SMTO_NORMAL, kReplyTimeoutMs, &ignored);
  SendMessageTimeoutA(edit, WM_CLEAR, 0, 0, SMTO_NORMAL, kReplyTimeoutMs, &ignored);
  // Sent, not posted, so each character is handled or times out before the next one goes out.
  for (wchar_t c : Wide(text))
    SendMessageTimeoutW(edit, WM_CHAR, c, 1, SMTO_NORMAL, kReplyTimeoutMs, &ignored);
  return "OK";
}

std::string ClientOnScreen(HWND window) {
  RECT r;
  if (!IsWindow(window) || !GetClientRect(window, &r)) return "ERR\tno such window";
  POINT corner = {0, 0};
  ClientToScreen(window, &corner);
  // A client rectangle starts at 0,0, so right and bottom are its width and height. A corner at
  // 100,50 with a size of 300 by 200 gives 100, 50, 400, 250.
  return "OK\t" + std::to_string(corner.x) + "\t" + std::to_string(corner.y) + "\t" +
         std::to_string(corner.x + r.right) + "\t" + std::to_string(corner.y + r.bottom);
}

// A colour value holds red in its lowest byte, while the text puts red first: 0x00D77800 becomes
// 0078d7.
std::string Colour(DWORD bgr) {
  char text[16];
  snprintf(text, sizeof text, "%02x%02x%02x", (unsigned)GetRValue(bgr), (unsigned)GetGValue(bgr),
           (unsigned)GetBValue(bgr));
  return text;
}

std::string Perform(Session* s, const std::vector<std::string>& f) {
  const std::string& op = f[0];
  size_t n = f.size();
  if (op == "window" && n == 3) return WaitWindow(s, atof(f[1].c_str()), Unescape(f[2]));
  if (op == "box" && n == 2) return WaitBox(s, atof(f[1].c_str()));
  if (op == "answer" && (n == 3 || n == 8)) return Answer(ParseWindow(f[1]), f[2], f);
  if (op == "text" && n == 3) {
    HWND w = Target(f, 1);
    if (!IsWindow(w)) return "ERR\tno such window";
    return "OK\t" + Escape(TextOf(w));
  }
  if (op == "state" && n == 3) return State(Target(f, 1));
  if (op == "type" && n == 4) return Type(Target(f, 1), Unescape(f[3]));
  if (op == "click" && n == 3) {
    HWND w = Target(f, 1);
    if (!IsWindow(w)) return "ERR\tno such window";
    PostMessageA(w, BM_CLICK, 0, 0);
    return "OK";
  }
  if (op == "post" && n == 6) return PostTo(f, 1);
  if (op == "send" && n == 6) {
    HWND w = Target(f, 1);
    if (!IsWindow(w)) return "ERR\tno such window";
    UINT message = (UINT)ParseNumber(f[3]);
    WPARAM wParam = (WPARAM)ParseNumber(f[4]);
    LPARAM lParam = (LPARAM)ParseNumber(f[5]);
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutA(w, message, wParam, lParam, SMTO_NORMAL, kReplyTimeoutMs, &result))
      return "ERR\tno answer";
    return "OK\t" + std::to_string((long long)(LRESULT)result);
  }
  if (op == "rect" && n == 3) return ClientOnScreen(Target(f, 1));
  if (op == "colours" && n == 1)
    return "OK\t" + Colour(GetSysColor(COLOR_HIGHLIGHT)) + "\t" +
           Colour(GetSysColor(COLOR_HIGHLIGHTTEXT));
  if (op == "move" && n == 4) {
    SetWindowPos(ParseWindow(f[1]), nullptr, (int)ParseNumber(f[2]), (int)ParseNumber(f[3]), 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return "OK";
  }
  if (op == "gone" && n == 3) {
    HWND w = ParseWindow(f[2]);
    bool ok = WaitFor(s, atof(f[1].c_str()), [&] { return !IsWindow(w) || !IsWindowVisible(w); });
    return ok ? "OK" : "ERR\tstill there";
  }
  if (op == "exit" && n == 2) {
    bool ok = WaitFor(s, atof(f[1].c_str()), [&] { return !ChildRunning(s); });
    if (!ok || s->killed) return "ERR\tstill running; visible:" + SeenTitles(s);
    DWORD code = 0;
    GetExitCodeProcess(s->child.hProcess, &code);
    return "OK\t" + std::to_string(code);
  }
  if (op == "postuntilexit" && n == 7) return PostUntilExit(s, atof(f[1].c_str()), f);
  if (op == "sleep" && n == 2) {
    Sleep((DWORD)ParseNumber(f[1]));
    return "OK";
  }
  return "ERR\tunknown command " + Escape(op);
}

}  // namespace

int RunSession(int, char**) {
  Session s;
  // Wide: names and values beyond the ANSI code page reach the child as
  // they were given.
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  int i = 2;
  for (; argv && i < argc && lstrcmpW(argv[i], L"--") != 0; i++) {
    std::wstring arg = argv[i];
    if (arg == L"--timeout" && i + 1 < argc) {
      s.timeoutMs = (DWORD)(_wtof(argv[++i]) * 1000);
    } else if (arg == L"--unset" && i + 1 < argc) {
      // The child inherits the driver's environment, without this variable.
      SetEnvironmentVariableW(argv[++i], nullptr);
    } else if (arg == L"--set" && i + 1 < argc && wcschr(argv[i + 1], L'=') > argv[i + 1]) {
      std::wstring assignment = argv[++i];
      size_t equals = assignment.find(L'=');
      SetEnvironmentVariableW(assignment.substr(0, equals).c_str(),
                              assignment.substr(equals + 1).c_str());
    } else {
      fputs(
          "usage: winedriver --session [--timeout SECONDS] [--unset NAME]..."
          " [--set NAME=VALUE]... -- COMMAND LINE\n",
          stderr);
      return 1;
    }
  }
  const WCHAR* marker = wcsstr(GetCommandLineW(), L" -- ");
  if (!argv || i >= argc || !marker) return 1;
  LocalFree(argv);
  std::wstring childLine = marker + 4;
  std::vector<WCHAR> line(childLine.begin(), childLine.end());
  line.push_back(L'\0');
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &s.child)) {
    Emit("ERR\tcannot start (" + std::to_string(GetLastError()) +
         "): " + Escape(Utf8(childLine.c_str())));
    return 1;
  }
  s.started = GetTickCount();
  Emit("OK\tstarted");

  static char command[16384];
  while (fgets(command, sizeof command, stdin)) {
    std::string text = command;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (text.empty()) continue;
    Emit(TimedOut(&s) ? (KillChild(&s), std::string("ERR\tsession timed out"))
                      : Perform(&s, protocol::SplitTabs(text)));
  }
  KillChild(&s);
  CloseHandle(s.child.hThread);
  CloseHandle(s.child.hProcess);
  return s.killed ? 2 : 0;
}
