// Output paths below the target folder and the folders on them.
#ifndef SFX_EXTRACT_PATHS_H
#define SFX_EXTRACT_PATHS_H

#include "core/path_text.h"
#include "core/session.h"
#include "extract/name_rules.h"
#include "extract/run_settings.h"

enum { PATH_WORK_SIZE = 2 * NAME_TEXT_SIZE };

// At the start of each run: the run's target folder and form of paths, the
// system's code page, and nothing made or looked at yet.
void BeginPaths(const RunSettings& run);

// The verdict on the `length` stored bytes of a name: the shared name rules
// in the system's code page (a ".." step, a ':', a device, characters and
// names Windows does not allow, a NUL inside), then NAME_FROM_ROOT for a
// leading separator that would make the joined path start at a root or a
// network share.
NameVerdict JudgeStoredName(const char* name, int length);
// Puts the stored name in `path` (NAME_TEXT_SIZE bytes) below the target
// folder, with '\' between its levels. A joined path too long for the run is
// refused, and the report names the stored name.
void JoinTargetPath(char* path);
// Makes the folders on an entry's path: a joined file path, or a folder
// entry's stored name (ending in a separator), joined here. A folder below
// the target that is a link stops the run (RefuseLink).
void CreateFolderChain(const char* path);
// The run made the target folder (CreateFolderChain): all in it is its own.
bool TargetIsNew();
// A path inside the target whose `attributes` (PathAttributes) mark a link
// (a symbolic link, junction or mount point, which the run never makes) is
// never written through: the run stops with the report naming it.
void RefuseLink(const char* path, DWORD attributes);
// A floppy, a CD or a share (a drive letter's type, or a UNC path).
bool PathOnSlowMedium(const char* path);

#endif
