// Output paths below the target folder and the folders on them.
#ifndef SFX_EXTRACT_PATHS_H
#define SFX_EXTRACT_PATHS_H

#include "core/path_text.h"

enum { PATH_WORK_SIZE = 520 };

// False when the stored name would place anything outside the target
// folder: a ".." step, a ':' (drive or stream), a reserved device name in
// any component, or a leading separator that would make the joined path
// start at a root or a network share.
bool EntryNameIsSafe(const char* name);
void JoinTargetPath();
void CreateFolderChain();
bool DriveIsValid(const char* path);

#endif
