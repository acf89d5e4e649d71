// The files a run has written, by the file system's own identity of each
// (its file index), so that two entries whose names Windows takes
// for one file (case, trailing dots and blanks, an 8.3 alias) are found
// whatever the folding of the volume they land on.
#ifndef SFX_EXTRACT_WRITTEN_H
#define SFX_EXTRACT_WRITTEN_H

#include "platform/platform.h"

// Notes a file the run has written, before its handle is closed: the
// handle has done its work by then, and the query finds it ready.
void NoteWrittenFile(HFILE file);
// Whether the existing file at `path` (a name in the run's form) is one
// this run has written: always, in a target folder the run made.
bool WrittenThisRun(const char* path);
// Empties the list; every run ends with it, however it ends.
void ForgetWrittenFiles();

#endif
