// winedriver: runs a program with a given command line, watches its windows,
// answers every message box from a script and prints a transcript. Built for
// Windows (x86-64 and i686) and run under Wine by the tests; it never waits
// forever.
//
//   winedriver [--timeout SECONDS] [--answer BUTTON]... -- COMMAND LINE
//   winedriver --session [--timeout SECONDS] -- COMMAND LINE   (see session.h)
//   winedriver --drive LETTER: HOSTFOLDER|-   (see drive.h)
//   winedriver --hold                         (see hold.h)
//
// Everything after the first " -- " of the driver's own command line is the
// child's command line, passed on unchanged. BUTTON is ok, cancel, abort,
// retry, ignore, yes or no; the answers are used in order, one per box.
//
// Transcript on stdout, one line per event, fields separated by tabs; texts
// are UTF-8 and escape backslash, tab, carriage return and line feed as \\ \t \r \n:
//   BOX <caption> <text> <buttons, comma-separated> <icon: 0|1> <answer>
//   WINDOW <class> <title>          (any other visible top-level window)
//   EXIT <code>                     (the child ended by itself)
//   TIMEOUT                         (the child was killed)
//   ERROR <what>
//
// Exit status: 0 when the child ended by itself and every answer was used as
// scripted; 1 usage or start failure; 2 timeout; 3 a box lacked the
// scripted button (it was answered with its first button); 4 answers left
// over; 5 a box came with no answer left (answered with its first button).
#include <windows.h>

#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include <set>
#include <string>
#include <vector>

#include "drive.h"
#include "hold.h"
#include "session.h"
#include "view.h"

namespace {

struct Driver {
  DWORD childPid = 0;
  std::vector<std::string> answers;
  size_t nextAnswer = 0;
  std::set<HWND> seen;
  int scriptFault = 0;
};

void AnswerBox(Driver* driver, HWND box, const BoxView& view) {
  int answer = view.buttons.empty() ? IDOK : view.buttons.front();
  if (driver->nextAnswer < driver->answers.size()) {
    int wanted = ButtonId(driver->answers[driver->nextAnswer++]);
    bool offered = false;
    for (int id : view.buttons) offered = offered || id == wanted;
    if (offered) {
      answer = wanted;
    } else if (!driver->scriptFault) {
      driver->scriptFault = 3;
    }
  } else if (!driver->scriptFault) {
    driver->scriptFault = 5;
  }
  Emit("BOX\t" + Escape(TextOf(box)) + "\t" + Escape(view.text) + "\t" + ButtonList(view.buttons) +
       "\t" + (view.icon ? "1" : "0") + "\t" + ButtonText(answer));
  PostMessageA(box, WM_COMMAND, MAKEWPARAM(answer, BN_CLICKED), 0);
}

void LookAtWindows(Driver* driver) {
  for (HWND window : VisibleWindowsOf(driver->childPid)) {
    if (driver->seen.count(window)) continue;
    driver->seen.insert(window);
    BoxView view;
    if (IsMessageBox(window, &view)) {
      // A dialog being torn down loses its edit field first and can look
      // like a box for a moment: a box counts once it looks the same again.
      Sleep(50);
      BoxView again;
      if (!IsWindow(window) || !IsWindowVisible(window) || !IsMessageBox(window, &again) ||
          again.text != view.text || again.buttons != view.buttons) {
        driver->seen.erase(window);
        continue;
      }
      AnswerBox(driver, window, view);
    } else {
      std::string windowClass = ClassOf(window);
      std::string text = TextOf(window);
      // A window destroyed while it was looked at (a dialog ending) has no
      // class any more: it is not reported, and looked at again if it stays.
      if (windowClass.empty() || !IsWindow(window)) {
        driver->seen.erase(window);
        continue;
      }
      Emit("WINDOW\t" + Escape(windowClass) + "\t" + Escape(text));
    }
  }
}

int Usage() {
  fputs("usage: winedriver [--timeout SECONDS] [--answer BUTTON]... -- COMMAND LINE\n", stderr);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && strcmp(argv[1], "--session") == 0) return RunSession(argc, argv);
  if (argc > 1 && strcmp(argv[1], "--drive") == 0) return RunDriveChange(argc, argv);
  if (argc > 1 && strcmp(argv[1], "--hold") == 0) return RunHold(argc, argv);
  Driver driver;
  DWORD timeoutMs = 60000;
  int i = 1;
  for (; i < argc; i++) {
    std::string arg = argv[i];
    if (arg == "--") break;
    if (i + 1 >= argc) return Usage();
    if (arg == "--timeout") {
      timeoutMs = (DWORD)(atof(argv[++i]) * 1000);
    } else if (arg == "--answer") {
      std::string name = argv[++i];
      if (!ButtonId(name)) return Usage();
      driver.answers.push_back(name);
    } else {
      return Usage();
    }
  }
  if (i >= argc) return Usage();
  // Wide: a command line beyond the ANSI code page reaches the child as it
  // was given.
  const WCHAR* marker = wcsstr(GetCommandLineW(), L" -- ");
  if (!marker) return Usage();
  std::wstring childLine = marker + 4;

  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  std::vector<WCHAR> line(childLine.begin(), childLine.end());
  line.push_back(L'\0');
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    Emit("ERROR\tcannot start (" + std::to_string(GetLastError()) +
         "): " + Escape(Utf8(childLine.c_str())));
    return 1;
  }
  driver.childPid = process.dwProcessId;

  DWORD started = GetTickCount();
  for (;;) {
    LookAtWindows(&driver);
    if (WaitForSingleObject(process.hProcess, 25) == WAIT_OBJECT_0) break;
    if (GetTickCount() - started > timeoutMs) {
      TerminateProcess(process.hProcess, 255);
      WaitForSingleObject(process.hProcess, 5000);
      Emit("TIMEOUT");
      return 2;
    }
  }
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  Emit("EXIT\t" + std::to_string(code));
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  if (driver.scriptFault) return driver.scriptFault;
  if (driver.nextAnswer < driver.answers.size()) return 4;
  return 0;
}
