// The target folder: its default when neither the image nor the command line
// names one, the check for folders the system cannot take, and the browser.
#ifndef SFX_UI_FOLDER_H
#define SFX_UI_FOLDER_H

#include "platform/platform.h"

// Puts the default folder into `target` (PATH_TEXT_SIZE bytes) and returns
// true, or returns false and leaves `target` alone when there is none.
bool DefaultTargetFolder(char* target);
// True when a character of `path` that takes two bytes in the ANSI code page
// has '/' or '\' as one of them; false for an empty or absent path.
bool HasDbcsSeparator(const char* path);
// The Browse button: lets the user pick a folder and puts it into the field.
void BrowseForTargetFolder(HWND dialog);

#endif
