// Raw Deflate (RFC 1951) decoding through the 32768-byte window.
#ifndef SFX_INFLATE_INFLATE_H
#define SFX_INFLATE_INFLATE_H

#include <stdint.h>

#include "inflate/huffman.h"

enum InflateResult {
  INFLATE_OK = 0,
  // Truncated input, an invalid or incomplete code, a bad stored length, and
  // in resource mode output that would reach outLimit.
  INFLATE_BAD_DATA = 1,
  INFLATE_BAD_CODES = 2,  // bad block type or an over-subscribed code set
  INFLATE_NO_MEMORY = 3,  // the table storage could not be had
};

// Decodes one stream from the input reader (or, in resource mode, from
// inPtr/inAvail) through gState.window, a block of WINDOW_BUFFER_SIZE bytes:
// match copies may touch the bytes past WINDOW_SIZE but leave them as found.
// Running out of memory for a table reports "not enough memory" and does
// not return; the other results come back.
int Inflate();
// Frees the run's table storage, which Inflate obtains at the first block
// with Huffman codes and keeps for the rest of the run.
void FreeDecoderTables();

#endif
