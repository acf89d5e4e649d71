// The Run Folvex button: the archiver's registered open command is started
// on this self-extractor (or on the .zip piece of a set of .zip pieces).
#include "core/config.h"
#include "core/messages.h"
#include "core/report.h"
#include "core/session.h"
#include "core/wide_calls.h"
#include "ui/launcher.h"
#include "ui/ui.h"

enum {
  COMMAND_SIZE = 264,        // the archiver's command
  REGISTRY_READ_SIZE = 261,  // the registered value, its NUL included
  COMMAND_LINE_SIZE = 740,   // what WinExec is given
  WINEXEC_SUCCESS_ABOVE = 31,
};

static const char kOpenCommandKey[] = "folvex\\shell\\open\\command";

static bool ShiftIsDown() { return GetKeyState(VK_SHIFT) < 0; }

// The default value of the archiver's open command, whole and terminated.
static bool ReadOpenCommand(char* value) {
  LONG size = REGISTRY_READ_SIZE;
  if (RegQueryValueA(HKEY_CLASSES_ROOT, kOpenCommandKey, value, &size) != ERROR_SUCCESS)
    return false;
  for (int i = 0; i < REGISTRY_READ_SIZE; i++)
    if (value[i] == '\0') return true;
  return false;
}

// Where the program part ends: the first blank outside double quotes, so
// that a quoted program path with blanks stays whole. Absent when a quote is
// left open.
static char* ProgramEnd(char* command) {
  bool quoted = false;
  for (char* p = command;; p++) {
    if (*p == '\0') return quoted ? nullptr : p;
    if (*p == '"') quoted = !quoted;
    if (*p == ' ' && !quoted) return p;
  }
}

// Keeps the program part of `command` and gives it the quoted image path as
// its only argument. False when no program is named or the path does not fit.
static bool BuildArchiverCommand(char* command) {
  int start = 0;
  while (command[start] == ' ') start++;
  if (command[start] == '\0') return false;
  int i = 0;
  do command[i] = command[i + start];
  while (command[i++] != '\0');
  char* end = ProgramEnd(command);
  if (!end) return false;

  // WinExec takes ANSI text.
  const char* path = AnsiImagePath();
  int pathLength = lstrlenA(path);
  // Program, blank, quote, path, quote, NUL.
  if ((end - command) + 1 + 1 + pathLength + 1 + 1 > COMMAND_SIZE) return false;
  char* argument = end + 1;
  *end = ' ';
  argument[0] = '"';
  lstrcpyA(argument + 1, path);
  char* closingQuote = argument + 1 + pathLength;
  closingQuote[0] = '"';
  closingQuote[1] = '\0';
  // A set of .zip pieces: the archiver opens the piece of the same name.
  if ((sfxConfig.flags & (SFX_MULTI_DISK | SFX_PARTS_ARE_EXE)) == SFX_MULTI_DISK &&
      pathLength >= 3) {
    closingQuote[-3] = 'z';
    closingQuote[-2] = 'i';
    closingQuote[-1] = 'p';
  }
  return true;
}

UINT RunCommandLine(const char* command, const char* parameters) {
  char line[COMMAND_LINE_SIZE];
  int parametersLength = lstrlenA(parameters);
  int length = lstrlenA(command) + (parametersLength > 0 ? 1 + parametersLength : 0);
  if (length >= COMMAND_LINE_SIZE) return 0;
  lstrcpyA(line, command);
  if (parametersLength > 0) {
    lstrcatA(line, " ");
    lstrcatA(line, parameters);
  }
  return WinExec(line, SW_SHOWNORMAL);
}

bool LaunchArchiver() {
  char command[COMMAND_SIZE];
  if (!ShiftIsDown() && ReadOpenCommand(command) && BuildArchiverCommand(command))
    return RunCommandLine(command, "") > WINEXEC_SUCCESS_ABOVE;
  MessageBoxA(MainDialogWindow(), GetMessageText(MSG_NOT_INSTALLED), kCaption, MB_OK);
  return false;
}
