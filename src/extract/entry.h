// One local entry: classify, create, fill, stamp, close, verify.
#ifndef SFX_EXTRACT_ENTRY_H
#define SFX_EXTRACT_ENTRY_H

#include <stdint.h>

void ReadLocalEntry();
// Decodes the current entry's Deflate data from the reader into its output
// file through gState.entryDecoder; Inflate's result.
int InflateEntry();

#endif
