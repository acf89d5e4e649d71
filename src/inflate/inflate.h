// Raw Deflate (RFC 1951) decoding through a 32768-byte window.
#ifndef SFX_INFLATE_INFLATE_H
#define SFX_INFLATE_INFLATE_H

#include <stdint.h>

#include "core/stream.h"
#include "inflate/huffman.h"

enum {
  WINDOW_SIZE = 32768,  // the longest distance of the format
  // The window and the 8 bytes past it that a match's whole-word copy may
  // run over, putting them back as found.
  WINDOW_BUFFER_SIZE = WINDOW_SIZE + 8,
  // Every table of a decoder: the fixed code's two sets (9 and 5 bits, one
  // level each), the code length set (7 bits) and room for the largest sets
  // of one dynamic block.
  INFLATE_TABLE_ENTRIES =
      (1 << 9) + (1 << 5) + (1 << 7) + LITERAL_TABLE_ENTRIES + DISTANCE_TABLE_ENTRIES,
};

enum InflateResult {
  INFLATE_OK = 0,
  // Truncated input, an invalid or incomplete code, a bad stored length, a
  // distance reaching before the stream's first byte, and output the sink
  // refused.
  INFLATE_BAD_DATA = 1,
  INFLATE_BAD_CODES = 2,  // bad block type or an over-subscribed code set
};

// One decoder: whoever runs decodes owns one, for one stream at a time.
// The fields above the tables are the stream in progress, set by Inflate.
struct InflateState {
  DecoderStream stream;  // the source and sink of the stream in progress
  const uint8_t* in;     // next unread byte of the source's current block
  uint32_t inAvail;      // bytes left there
  uint32_t bitBuffer;    // bits fetched and not yet used, the next in bit 0
  uint16_t bitCount;     // how many: bits delivered, never made up
  uint16_t windowPos;    // where the next decoded byte goes in window
  // Where the older stretch of this stream's bytes, from windowPos on,
  // ends: WINDOW_SIZE once the window has been full, so that every distance
  // reaches a byte of the stream; 0 before, when a distance beyond windowPos
  // is damage.
  uint32_t olderEnd;
  // The fixed code's sets, built once by NewInflateState, then the code
  // length set and the two sets of the current dynamic block.
  HuffmanEntry tables[INFLATE_TABLE_ENTRIES];
  // The last bytes decoded; each time it is full it goes to the sink.
  uint8_t window[WINDOW_BUFFER_SIZE];
};

// A decoder in one block of memory, its fixed tables built; null when the
// block cannot be had.
InflateState* NewInflateState();
// Frees what NewInflateState made; null is none.
void FreeInflateState(InflateState* state);
// Decodes one stream from `stream`'s source to its sink. Reports nothing:
// the caller acts on the result.
int Inflate(InflateState* state, const DecoderStream* stream);
// The memory source and sink: the `length` bytes at `in` decoded to *out,
// never at or beyond `limit` (null: nothing may be written). *out is left
// where the decoded bytes end, state->in after the input taken.
int InflateInMemory(InflateState* state, const uint8_t* in, uint32_t length, uint8_t** out,
                    uint8_t* limit);

#endif
