// Raw Deflate (RFC 1951) decoding through the 32768-byte window.
#ifndef SFX_INFLATE_INFLATE_H
#define SFX_INFLATE_INFLATE_H

#include <stdint.h>

#include "inflate/huffman.h"

enum InflateResult {
  INFLATE_OK = 0,
  // Truncated input, an invalid or incomplete code, a bad stored length, and
  // output that would reach the sink's limit.
  INFLATE_BAD_DATA = 1,
  INFLATE_BAD_CODES = 2,  // bad block type or an over-subscribed code set
  INFLATE_NO_MEMORY = 3,  // the table storage could not be had
};

// Where a stream's bytes come from and where its output goes, in the manner
// of zlib's inflateBack: the decoder calls back once per input block and
// once per full output block, never per byte.
struct InflateStream {
  // The source. The decoder takes bytes from gState.inPtr and inAvail; when
  // they are used up it calls nextInput, which points inPtr at the next
  // block and returns its length, 0 when the input has ended.
  uint32_t (*nextInput)();
  // The sink. The decoder writes at gState.outPtr and counts outCount; at
  // IO_BLOCK bytes it calls flush, which hands them on and sets outPtr and
  // outCount for the next block.
  void (*flush)();
  // The decoder never writes at or beyond it: output that would is cut
  // there and ends decoding with INFLATE_BAD_DATA. Null: nothing may be
  // written.
  uint8_t* outLimit;
};

// Decodes one stream from `stream`'s source to its sink through
// gState.window, a block of WINDOW_BUFFER_SIZE bytes: match copies may touch
// the bytes past WINDOW_SIZE but leave them as found. Reports nothing: the
// caller acts on the result, INFLATE_NO_MEMORY included.
int Inflate(const InflateStream* stream);
// The memory source and sink: the `length` bytes at `in` decoded into the
// block at `out`, never at or beyond `limit`. outPtr is left where the
// decoded bytes end, inPtr after the input taken.
int InflateInMemory(const uint8_t* in, uint32_t length, uint8_t* out, uint8_t* limit);
// Frees the run's table storage, which Inflate obtains at the first block
// with Huffman codes and keeps for the rest of the run.
void FreeDecoderTables();

#endif
