// Path text every room shares, and the probes and folder calls of the file
// system that the dialog and the extraction make (PathAttributes,
// CreateFolder and RemoveFolder are defined with the other calls by a name
// in the run's form, in wide_calls.cpp).
#ifndef SFX_CORE_PATH_TEXT_H
#define SFX_CORE_PATH_TEXT_H

#include "platform/platform.h"

inline bool IsSeparator(char c) { return c == '\\' || c == '/'; }
// The character after the one at `p` (itself at the end): two bytes on for
// a lead byte of a double-byte code page, else one.
char* NextPathChar(const char* p);
// The last character is '\' or '/'.
bool EndsInSeparator(const char* text);
char* FileNamePart(char* path);
const char* FileNamePart(const char* path);
void AppendSeparator(char* text);
void StripTrailingSeparator(char* text);
// What lstrlenA and lstrcpynA do, done here: they run several times for
// every entry. CopyText copies at most size - 1 bytes and always ends the
// copy with a NUL (size above 0).
int TextLength(const char* text);
void CopyText(char* to, const char* from, int size);
// The attributes of what `path` names (the find data's: a link's own, with
// FILE_ATTRIBUTE_REPARSE_POINT), NO_PATH_ATTRIBUTES when nothing is there.
enum : DWORD { NO_PATH_ATTRIBUTES = 0xFFFFFFFF };
DWORD PathAttributes(const char* path);
bool PathExists(const char* path, bool* isFolder = nullptr);
bool CreateFolder(const char* path);
// Removes an empty folder; false where it holds anything or is not there.
bool RemoveFolder(const char* path);

#endif
