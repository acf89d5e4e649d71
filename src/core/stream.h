// How a decoder is fed and drained, and the reader's byte source for the
// code below it that takes archive bytes (the decryption). The reader
// defines TakeArchiveBytes.
#ifndef SFX_CORE_STREAM_H
#define SFX_CORE_STREAM_H

#include <stdint.h>

// A decoder's source: points *block at the stream's next bytes and returns
// how many, 0 once the input has ended. The bytes stay put until the next
// call.
typedef uint32_t (*DecoderInput)(void* context, const uint8_t** block);
// A decoder's sink: takes the next `count` decoded bytes; false stops the
// decoding.
typedef bool (*DecoderOutput)(void* context, const uint8_t* bytes, uint32_t count);

// One stream to decode, in the manner of zlib's inflateBack: the decoder
// calls back once per input block and once per full window, never per byte.
struct DecoderStream {
  DecoderInput input;    // where the stream's bytes come from
  DecoderOutput output;  // where the decoded bytes go
  void* context;         // the caller's cursors, handed to both
};

// Copies the next `size` bytes of the archive to `to`; false when the file
// (the piece) holds fewer. Never follows onto another disk.
bool TakeArchiveBytes(void* to, uint32_t size);

#endif
