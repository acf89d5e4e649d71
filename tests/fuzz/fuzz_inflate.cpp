// Arbitrary bytes as a raw Deflate stream, decoded in both modes:
//  - from memory into a bounded block: nothing may be written past it;
//  - streaming, as an entry's data comes from the byte source: blocks of up
//    to IO_BLOCK bytes in through the source, windows out through the sink.
// Both must deliver the same bytes with the same result, decoding must ask
// for no memory (the decoder is the only block, and freeing it leaves none),
// and whatever zlib decodes completely must decode to the same bytes.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <zlib.h>

#include <vector>

#include "core/session.h"
#include "extract/pace.h"
#include "inflate/inflate.h"
#include "platform/native/native_control.h"
#include "core/report.h"
#include "startup/startup.h"

namespace {

const size_t kRoom = 1 << 20;  // resource block; streaming only below it
const size_t kGuard = 64;

std::vector<uint8_t> gBlock(kRoom + kGuard);
std::vector<uint8_t> gZlibOut(kRoom);
std::vector<uint8_t> gStreamed;

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

// A fresh state with a decoder of its own, as each of the stub's decoding
// owners has.
InflateState* StartState() {
  ResetProcessState();
  native::Reset();
  AllocateMessageBuffer();  // as start-up has it, for the reports
  InflateState* decoder = NewInflateState();
  Require(decoder != nullptr);
  return decoder;
}

// Frees the decoder and the message buffer: then nothing may be left
// allocated.
void EndState(InflateState* decoder) {
  Require(native::OutstandingAllocations() == 2);
  FreeInflateState(decoder);
  FreeMessageBuffer();
  Require(native::OutstandingAllocations() == 0);
}

// Returns the result; the output is gBlock up to the returned end.
int DecodeResource(const uint8_t* data, size_t size, size_t* produced) {
  InflateState* decoder = StartState();
  memset(gBlock.data() + kRoom, 0xa5, kGuard);
  uint8_t* end = gBlock.data();
  int result = InflateInMemory(decoder, data, (uint32_t)size, &end, gBlock.data() + kRoom);
  Require(end >= gBlock.data() && end <= gBlock.data() + kRoom);
  for (size_t i = 0; i < kGuard; i++) Require(gBlock[kRoom + i] == 0xa5);
  EndState(decoder);
  *produced = (size_t)(end - gBlock.data());
  return result;
}

// The input handed over in blocks of up to IO_BLOCK bytes.
struct BlockSource {
  const uint8_t* data;
  size_t size;
  size_t at;  // bytes handed over so far
};

uint32_t HandOverBlock(void* context, const uint8_t** block) {
  BlockSource* source = (BlockSource*)context;
  size_t count = source->size - source->at;
  if (count > IO_BLOCK) count = IO_BLOCK;
  *block = source->data + source->at;
  source->at += count;
  return (uint32_t)count;
}

bool KeepDecoded(void*, const uint8_t* bytes, uint32_t count) {
  gStreamed.insert(gStreamed.end(), bytes, bytes + count);
  return true;
}

void DecodeStreaming(const uint8_t* data, size_t size, int resourceResult, size_t produced) {
  InflateState* decoder = StartState();
  BlockSource source = {data, size, 0};
  DecoderStream stream = {HandOverBlock, KeepDecoded, &source};
  gStreamed.clear();
  int result = Inflate(decoder, &stream);
  EndState(decoder);
  Require(result == resourceResult);
  Require(source.at <= size);
  Require(gStreamed.size() == produced);
  Require(produced == 0 || memcmp(gStreamed.data(), gBlock.data(), produced) == 0);
}

// zlib's verdict: true with the size when it decodes the whole stream.
bool ZlibDecodes(const uint8_t* data, size_t size, size_t* produced) {
  z_stream s;
  memset(&s, 0, sizeof s);
  if (inflateInit2(&s, -15) != Z_OK) return false;
  s.next_in = (Bytef*)data;
  s.avail_in = (uInt)size;
  s.next_out = gZlibOut.data();
  s.avail_out = (uInt)gZlibOut.size();
  int status = inflate(&s, Z_FINISH);
  *produced = s.total_out;
  inflateEnd(&s);
  return status == Z_STREAM_END;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  size_t produced = 0;
  int result = DecodeResource(data, size, &produced);
  Require(result >= 0 && result <= 2);

  size_t zlibProduced = 0;
  if (ZlibDecodes(data, size, &zlibProduced) && zlibProduced < kRoom) {
    Require(result == 0);
    Require(produced == zlibProduced);
    Require(produced == 0 || memcmp(gBlock.data(), gZlibOut.data(), produced) == 0);
  }

  // Output that reached the bound was cut short; keep streaming small.
  if (produced < kRoom) DecodeStreaming(data, size, result, produced);
  native::Reset();
  return 0;
}
