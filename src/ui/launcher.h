// The Run Folvex button: starts the full archiver on this self-extractor.
#ifndef SFX_UI_LAUNCHER_H
#define SFX_UI_LAUNCHER_H

#include "platform/platform.h"

// True when the archiver was started; the main dialog then ends. Shows
// "not installed" when it is not registered (or Shift is held).
bool LaunchArchiver();
// Runs `command`, followed by a blank and `parameters` when those are not
// empty; WinExec's result (above 31 on success).
UINT RunCommandLine(const char* command, const char* parameters);

#endif
