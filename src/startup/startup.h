// Process start, command line and teardown.
#ifndef SFX_STARTUP_STARTUP_H
#define SFX_STARTUP_STARTUP_H

#include "platform/platform.h"

// The command tail of a full command line: after a quoted program name the
// blank that follows the closing quote stays; after an unquoted one exactly
// one blank is skipped.
const char* FindCommandTail(const char* commandLine);
int SfxMain(HINSTANCE instance, const char* commandTail);
void ParseOptions(const char* commandTail);
// The switches for runs with nobody at the screen, in any order before the
// others: -y, -log:PATH, -pwfile:PATH (a path with blanks in double quotes).
// Returns the rest of the tail, for ParseOptions.
const char* ParseRunSwitches(const char* commandTail);
void ExpandLongFileName(char* path);
void ReleaseIoResources();

#endif
