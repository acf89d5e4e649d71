// Process start, command line and teardown.
#ifndef SFX_STARTUP_STARTUP_H
#define SFX_STARTUP_STARTUP_H

#include "platform/platform.h"

// The command tail of a full command line: after a quoted program name the
// blank that follows the closing quote stays; after an unquoted one exactly
// one blank is skipped.
const char* FindCommandTail(const char* commandLine);
// Every room's state as a new process finds it: each module's own initial
// values, set by its own function. The process entry calls it once before
// SfxMain, and tests before each run.
void ResetProcessState();
int SfxMain(HINSTANCE instance, const char* commandTail);
void ParseOptions(const char* commandTail);
// The switches for runs with nobody at the screen, in any order before the
// others: -y, -log:PATH, -pwfile:PATH (a path with blanks in double quotes).
// All are read before a path too long is reported. The -pwfile: path goes
// to `passwordFile` (PATH_TEXT_SIZE bytes, "" for none), for
// ReadPasswordFile once the image is checked. Returns the rest of the tail,
// for ParseOptions.
const char* ParseRunSwitches(const char* commandTail, char* passwordFile);
// Stores the first line of the file as the password; a file that cannot be
// read, or a device, is the unreadable-password-file report.
void ReadPasswordFile(const char* path);
void ExpandLongFileName(char* path);
void ReleaseIoResources();

#endif
