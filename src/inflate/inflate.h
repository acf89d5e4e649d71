// Raw Deflate (RFC 1951) decoding through the 32768-byte window.
#ifndef SFX_INFLATE_INFLATE_H
#define SFX_INFLATE_INFLATE_H

#include <stdint.h>

#include "inflate/huffman.h"

// Decodes one stream from the input reader (or, in resource mode, from
// inPtr/inAvail) through gState.window, a block of WINDOW_BUFFER_SIZE bytes:
// match copies may touch the bytes past WINDOW_SIZE but leave them as found.
// 0 done, 1 bad data (truncated input and, in resource mode, output that
// would reach outLimit included), 2 bad block type or over-subscribed code set.
int Inflate();
int DecodeBlock(int* lastBlock);
int DecodeStoredBlock();
int DecodeFixedBlock();
int DecodeDynamicBlock();
int DecodeCodes(const HuffmanEntry* literals, const HuffmanEntry* distances,
                int literalBits, int distanceBits);
// Delivers the first count bytes of the window to the output area. 0, or 1
// when in resource mode the bytes would pass outLimit.
int FlushWindow(uint16_t count);

#endif
