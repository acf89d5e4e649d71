// What the main dialog asks of the shell around it: the default target
// folder, the folder browser, the full archiver, and the help and about
// boxes.
#ifndef SFX_UI_SHELL_H
#define SFX_UI_SHELL_H

#include "platform/platform.h"

enum {
  IDC_FOLDER_FIELD = 106,
  CANDIDATE_SIZE = 264,          // a default folder candidate
  ENVIRONMENT_READ_SIZE = 261,   // at most 260 characters from TMP or TEMP
  WINDOWS_FOLDER_READ_SIZE = 250,  // room left for "\TEMP"
  COMMAND_SIZE = 264,            // the archiver's command
  REGISTRY_READ_SIZE = 261,
  COMMAND_LINE_SIZE = 740,       // what RunCommandLine hands to WinExec
  HELP_TEXT_SIZE = 500,
  ABOUT_TEXT_SIZE = 496,
  WINEXEC_SUCCESS_ABOVE = 31,
};

// Puts the default folder (TMP, TEMP, else the Windows TEMP folder, made
// when missing) into `target` (261 bytes). False, and `target` untouched,
// when no candidate is usable.
bool DefaultTargetFolder(char* target);
// Whether a double-byte character of the current ANSI code page has '/' or
// '\' as its first or second byte. False for an empty or absent path.
bool HasDbcsSeparator(const char* path);
// An environment variable as a candidate (`buffer`: 264 bytes).
bool EnvironmentFolder(const char* name, char* buffer);
// The TEMP folder inside the Windows folder as a candidate, made when
// missing (`buffer`: 264 bytes).
bool WindowsTempFolder(char* buffer);
// The Browse button: the shell's folder browser fills the folder field.
void BrowseForTargetFolder(HWND dialog);

// The Run Folvex button. True when the archiver was started; the dialog then
// ends. Shows "not installed" when it is not registered (or Shift is held).
bool LaunchArchiver(HWND dialog);
// Runs `command`, followed by a blank and `parameters` when those are not
// empty; WinExec's result (above 31 on success).
UINT RunCommandLine(const char* command, const char* parameters);
void ShowHelp(HWND dialog);
void ShowAbout(HWND dialog);

#endif
