// The target folder: its default when neither the image nor the command line
// names one, the check for folders the system cannot take, and the browser.
#ifndef SFX_UI_FOLDER_H
#define SFX_UI_FOLDER_H

#include "core/session.h"

enum { FOLDER_CANDIDATE_SIZE = NAME_TEXT_SIZE };

// Puts the default folder (TMP, TEMP, else the Windows TEMP folder, made when
// missing) into `target` (NAME_TEXT_SIZE bytes) and returns true, or returns
// false and leaves `target` alone when there is none.
bool DefaultTargetFolder(char* target);
// True when a character of `path` that takes two bytes in the ANSI code page
// has '/' or '\' as one of them; false for an empty or absent path.
bool HasDbcsSeparator(const char* path);
// An environment variable as a candidate (`buffer`: FOLDER_CANDIDATE_SIZE).
bool EnvironmentFolder(const char* name, char* buffer);
// The TEMP folder inside the Windows folder as a candidate, made when
// missing (`buffer`: FOLDER_CANDIDATE_SIZE).
bool WindowsTempFolder(char* buffer);
// Whether the dialog gets its Browse button: the shell's three functions
// are there and the system is version 4 or later.
bool FolderBrowserAvailable();
// The Browse button: lets the user pick a folder and puts it into `folder`
// (NAME_TEXT_SIZE bytes: the target folder) and into the field.
void BrowseForTargetFolder(HWND dialog, char* folder);

#endif
