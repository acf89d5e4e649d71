// Arbitrary bytes as a raw Deflate stream, decoded in both modes:
//  - from memory into a bounded block: nothing may be written past it;
//  - file mode through the reader and the output file on the native platform.
// Both must deliver the same bytes with the same result, decoding must ask
// for no memory (the decoder is the only block, and freeing it leaves none),
// and whatever zlib decodes completely must decode to the same bytes.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "extract/entry.h"
#include "extract/reader.h"
#include "core/state.h"
#include "inflate/inflate.h"
#include "platform/native/native_control.h"
#include "core/report.h"
#include "startup/startup.h"

namespace {

const size_t kRoom = 1 << 20;  // resource block; file mode only below it
const size_t kGuard = 64;

std::string gFolder;
std::vector<uint8_t> gBlock(kRoom + kGuard);
std::vector<uint8_t> gZlibOut(kRoom);
std::vector<uint8_t> gInBuf(IO_BUFFER_SIZE);
std::vector<uint8_t> gOutBuf(IO_BUFFER_SIZE);

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

// A fresh state with a decoder of its own, as each of the stub's decoding
// owners has.
InflateState* StartState() {
  ResetProcessState();
  native::Reset();
  native::MapDrive('C', gFolder);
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

int RunWithRecovery(int (*work)()) {
  RecoveryPoint point;
  volatile int result = -1;
  EnterRecoveryPoint(&point);
  if (SFX_SETJMP(point.buffer) == 0) result = work();
  LeaveRecoveryPoint(&point);
  return result;
}

std::vector<uint8_t> ReadHost(const std::string& path) {
  std::vector<uint8_t> bytes;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return bytes;
  uint8_t buffer[65536];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + got);
  fclose(f);
  return bytes;
}

void DecodeFile(const uint8_t* data, size_t size, int resourceResult, size_t produced) {
  gState.entryDecoder = StartState();
  std::string input = gFolder + "/in.bin";
  FILE* f = fopen(input.c_str(), "wb");
  Require(f != nullptr);
  if (size) fwrite(data, 1, size, f);
  fclose(f);
  gState.archiveFile = _lopen("C:\\in.bin", OF_READ);
  Require(gState.archiveFile != HFILE_ERROR);
  EntryRemaining() = (uint32_t)size;
  gState.inBuf = gInBuf.data();
  gState.outBuf = gOutBuf.data();
  gState.entryOutputLeft = UINT32_MAX;  // no declared size to hold it to
  gState.outFile = _lcreat("C:\\out.bin", 0);
  Require(gState.outFile != HFILE_ERROR);
  int result = RunWithRecovery(InflateEntry);
  EndState(gState.entryDecoder);
  gState.entryDecoder = nullptr;
  _lclose(gState.archiveFile);
  _lclose(gState.outFile);
  Require(result == resourceResult);
  std::vector<uint8_t> out = ReadHost(gFolder + "/out.bin");
  Require(out.size() == produced);
  Require(produced == 0 || memcmp(out.data(), gBlock.data(), produced) == 0);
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

void RemoveFolder() {
  unlink((gFolder + "/in.bin").c_str());
  unlink((gFolder + "/out.bin").c_str());
  rmdir(gFolder.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Every input writes two files: keep them in memory where possible.
  char inMemory[] = "/dev/shm/fuzz_inflate_XXXXXX";
  char onDisk[] = "/tmp/fuzz_inflate_XXXXXX";
  const char* folder = mkdtemp(inMemory);
  if (!folder) folder = mkdtemp(onDisk);
  Require(folder != nullptr);
  gFolder = folder;
  atexit(RemoveFolder);
  return 0;
}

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

  // Output that reached the bound was cut short; keep file mode small.
  if (produced < kRoom) DecodeFile(data, size, result, produced);
  native::Reset();
  return 0;
}
