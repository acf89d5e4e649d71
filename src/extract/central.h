// The central directory as the list of what a run may write. It is found
// through the end record the configuration block places, and read
// alongside the walk through a second handle on the image: a local
// record is extracted only when the directory lists it at its offset with
// the same name.
#ifndef SFX_EXTRACT_CENTRAL_H
#define SFX_EXTRACT_CENTRAL_H

#include <stdint.h>

#include "core/zip_records.h"
#include "extract/run_settings.h"

// At the start of a run on a single image: finds the end record, checks
// that no record follows it and the whole directory, and makes that the
// list the walk is held to. Damage ends the run before anything is written.
void OpenCentralDirectory(const RunSettings& run);
// At every end of a run; nothing when no directory is open.
void CloseCentralDirectory();
// For the local record whose signature starts at `position`, with its
// `header` and stored `name` read: ends the run as damaged unless the
// directory lists that record there with the same name, method and
// encryption. Sizes and CRC come from the directory into `header` when it
// defers them to a data descriptor, and must agree with it otherwise.
void MatchListedEntry(uint32_t position, ZipLocalHeader* header, const char* name);
// The walk reached a central header at `position`: checks that every listed
// entry was reached and that the directory starts there, and returns the
// bytes after the signature to pass over to reach the end record (0 when no
// directory is open).
uint32_t CentralDirectoryReached(uint32_t position);
// The walk reached the end record at `position`.
void EndRecordReached(uint32_t position);

#endif
