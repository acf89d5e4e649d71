// Output paths and folders, and the small path helpers other code shares.
#ifndef SFX_EXTRACT_PATHS_H
#define SFX_EXTRACT_PATHS_H

enum { PATH_WORK_SIZE = 520 };

// False when the stored name would place anything outside the target
// folder: a ".." step, a ':' (drive or stream), a reserved device name in
// any component, or a leading separator that would make the joined path
// start at a root or a network share.
bool EntryNameIsSafe(const char* name);
// The character after the one at `p` (itself at the end): two bytes on for
// a lead byte of a double-byte code page, else one.
char* NextPathChar(const char* p);
// The last character is '\' or '/'.
bool EndsInSeparator(const char* text);
void JoinTargetPath();
void CreateFolderChain();
bool DriveIsValid(const char* path);
// A floppy, a CD or a share (a drive letter's type, or a UNC path).
bool PathOnSlowMedium(const char* path);
char* FileNamePart(char* path);
const char* FileNamePart(const char* path);
bool PathExists(const char* path, bool* isFolder = nullptr);
bool CreateFolder(const char* path);
void AppendSeparator(char* text);
void StripTrailingSeparator(char* text);
// What lstrlenA and lstrcpynA do, done here: they run several times for
// every entry. CopyText copies at most size - 1 bytes and always ends the
// copy with a NUL (size above 0).
int TextLength(const char* text);
void CopyText(char* to, const char* from, int size);

#endif
