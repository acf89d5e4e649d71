// winedriver: runs a program with a given command line, watches its windows,
// answers every message box from a script and prints a transcript. Built for
// Windows (x86-64) and run under Wine by the tests; it never waits forever.
//
//   winedriver [--timeout SECONDS] [--answer BUTTON]... -- COMMAND LINE
//   winedriver --drive LETTER: HOSTFOLDER|-   (see drive.h)
//
// Everything after the first " -- " of the driver's own command line is the
// child's command line, passed on unchanged. BUTTON is ok, cancel, abort,
// retry, ignore, yes or no; the answers are used in order, one per box.
//
// Transcript on stdout, one line per event, fields separated by tabs; texts
// escape backslash, tab, carriage return and line feed as \\ \t \r \n:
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

#include <set>
#include <string>
#include <vector>

#include "drive.h"

namespace {

struct ButtonName {
  int id;
  const char* name;
};

const ButtonName kButtons[] = {
    {IDOK, "ok"},       {IDCANCEL, "cancel"}, {IDABORT, "abort"}, {IDRETRY, "retry"},
    {IDIGNORE, "ignore"}, {IDYES, "yes"},     {IDNO, "no"},
};

int ButtonId(const std::string& name) {
  for (const ButtonName& b : kButtons)
    if (name == b.name) return b.id;
  return 0;
}

const char* ButtonText(int id) {
  for (const ButtonName& b : kButtons)
    if (id == b.id) return b.name;
  return "?";
}

std::string Escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      default: out += c;
    }
  }
  return out;
}

void Emit(const std::string& line) {
  fputs(line.c_str(), stdout);
  fputc('\n', stdout);
  fflush(stdout);
}

std::string ClassOf(HWND window) {
  char name[256] = "";
  GetClassNameA(window, name, sizeof name);
  return name;
}

// The text of a window of another process, through the system's marshalling.
std::string TextOf(HWND window) {
  char text[4096] = "";
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutA(window, WM_GETTEXT, sizeof text, (LPARAM)text, SMTO_ABORTIFHUNG,
                           2000, &length))
    return "";
  text[sizeof text - 1] = '\0';
  return text;
}

struct BoxView {
  std::string text;
  std::vector<int> buttons;
  bool icon = false;
  bool hasEdit = false;
};

BOOL CALLBACK CollectChild(HWND child, LPARAM context) {
  BoxView* view = (BoxView*)context;
  std::string cls = ClassOf(child);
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
      SendMessageTimeoutA(child, STM_GETICON, 0, 0, SMTO_ABORTIFHUNG, 2000, &icon);
      if (icon) view->icon = true;
    } else {
      std::string text = TextOf(child);
      if (text.size() > view->text.size()) view->text = text;
    }
  }
  return TRUE;
}

struct Driver {
  DWORD childPid = 0;
  std::vector<std::string> answers;
  size_t nextAnswer = 0;
  std::set<HWND> seen;
  int scriptFault = 0;
  std::vector<HWND> found;
};

BOOL CALLBACK CollectTopLevel(HWND window, LPARAM context) {
  Driver* driver = (Driver*)context;
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  if (pid == driver->childPid && IsWindowVisible(window)) driver->found.push_back(window);
  return TRUE;
}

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
  std::string buttons;
  for (int id : view.buttons) {
    if (!buttons.empty()) buttons += ",";
    buttons += ButtonText(id);
  }
  Emit("BOX\t" + Escape(TextOf(box)) + "\t" + Escape(view.text) + "\t" + buttons + "\t" +
       (view.icon ? "1" : "0") + "\t" + ButtonText(answer));
  PostMessageA(box, WM_COMMAND, MAKEWPARAM(answer, BN_CLICKED), 0);
}

void LookAtWindows(Driver* driver) {
  driver->found.clear();
  EnumWindows(CollectTopLevel, (LPARAM)driver);
  for (HWND window : driver->found) {
    if (driver->seen.count(window)) continue;
    std::string cls = ClassOf(window);
    BoxView view;
    if (cls == "#32770") EnumChildWindows(window, CollectChild, (LPARAM)&view);
    if (cls == "#32770" && !view.hasEdit && !view.buttons.empty()) {
      driver->seen.insert(window);
      AnswerBox(driver, window, view);
    } else {
      driver->seen.insert(window);
      Emit("WINDOW\t" + Escape(cls) + "\t" + Escape(TextOf(window)));
    }
  }
}

int Usage() {
  fputs("usage: winedriver [--timeout SECONDS] [--answer BUTTON]... -- COMMAND LINE\n", stderr);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && strcmp(argv[1], "--drive") == 0) return RunDriveChange(argc, argv);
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
  const char* own = GetCommandLineA();
  const char* marker = strstr(own, " -- ");
  if (!marker) return Usage();
  std::string childLine = marker + 4;

  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  std::vector<char> line(childLine.begin(), childLine.end());
  line.push_back('\0');
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    Emit("ERROR\tcannot start (" + std::to_string(GetLastError()) + "): " + Escape(childLine));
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
