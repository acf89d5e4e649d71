// Output paths below the target folder and the folders on them.
#ifndef SFX_EXTRACT_PATHS_H
#define SFX_EXTRACT_PATHS_H

#include "core/path_text.h"
#include "core/state.h"

enum { PATH_WORK_SIZE = 2 * NAME_TEXT_SIZE };

#include "extract/name_rules.h"

// The verdict on the `length` stored bytes of a name: the shared name rules
// in the system's code page (a ".." step, a ':', a device, characters and
// names Windows does not allow, a NUL inside), then NAME_FROM_ROOT for a
// leading separator that would make the joined path start at a root or a
// network share.
NameVerdict JudgeStoredName(const char* name, int length);
// The same for a name without NULs inside: true when it is allowed.
bool EntryNameIsSafe(const char* name);
void JoinTargetPath();
// Makes the folders on the entry's path; notes in targetIsNew when one of
// them is the target folder. A folder below the target that is a link
// stops the run (RefuseLink).
void CreateFolderChain();
// A path inside the target whose `attributes` (PathAttributes) mark a link
// (a symbolic link, junction or mount point, which the run never makes) is
// never written through: the run stops with the report naming it.
void RefuseLink(const char* path, DWORD attributes);
bool DriveIsValid(const char* path);
// A floppy, a CD or a share (a drive letter's type, or a UNC path).
bool PathOnSlowMedium(const char* path);

#endif
