// How a decoder is fed and drained.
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

#endif
