// One local entry: classify, create, fill, stamp, close, verify.
#ifndef SFX_EXTRACT_ENTRY_H
#define SFX_EXTRACT_ENTRY_H

#include "extract/run_settings.h"

// At start-up: the output block and the Deflate decoder, both attempted;
// false when either cannot be had.
bool AllocateEntryBlocks();
// At teardown.
void FreeEntryBlocks();
// At the start of each run.
void BeginEntries(const RunSettings& run);
// Reads the local entry whose signature the walk has taken, and extracts it.
void ReadLocalEntry();
// At every end of a run: closes and removes a file the run stopped inside
// and wipes the keys. Returns whether the next Unzip asks for a password
// first: the last entry read was encrypted (as the run started when it read
// none).
bool EndEntries();

#endif
