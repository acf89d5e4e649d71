// Output paths and folders, and the small path helpers other code shares.
#ifndef SFX_EXTRACT_PATHS_H
#define SFX_EXTRACT_PATHS_H

enum { PATH_WORK_SIZE = 520 };

void JoinTargetPath();
void CreateFolderChain();
bool DriveIsValid(const char* path);
char* FileNamePart(char* path);
const char* FileNamePart(const char* path);
bool PathExists(const char* path, bool* isFolder = nullptr);
bool CreateFolder(const char* path);
void AppendSeparator(char* text);
void StripTrailingSeparator(char* text);

#endif
