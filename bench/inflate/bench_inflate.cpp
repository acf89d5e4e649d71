// Decoder throughput, beside zlib's inflate and libdeflate's decompressor on
// the same raw Deflate streams.
//
// The decoder runs from memory into one bounded output block (its memory
// source and sink), so the figure is the decoder's own: no file writes, no
// CRC.
// Rates are output bytes per CPU second, best of five rounds each.
// Usage: bench_inflate [file...]  (default: generated text, records, a
// system binary when present). Reports MB/s of decoded output.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <zlib.h>
#ifdef BENCH_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif

#include <chrono>
#include <string>
#include <vector>

#include "inflate/inflate.h"

using Bytes = std::vector<uint8_t>;

namespace {

uint32_t gSeed = 12345;
uint32_t NextRandom() {
  gSeed ^= gSeed << 13;
  gSeed ^= gSeed >> 17;
  gSeed ^= gSeed << 5;
  return gSeed;
}

// Words with a skewed frequency, like prose.
Bytes MakeText(size_t size) {
  std::vector<std::string> words;
  for (int i = 0; i < 2000; i++) {
    std::string w;
    int len = 2 + NextRandom() % 9;
    for (int j = 0; j < len; j++) w += (char)('a' + NextRandom() % 26);
    words.push_back(w);
  }
  Bytes out;
  out.reserve(size);
  while (out.size() < size) {
    uint32_t r = NextRandom() % 2000;
    const std::string& w = words[r * r / 2000];
    out.insert(out.end(), w.begin(), w.end());
    out.push_back(NextRandom() % 12 == 0 ? '\n' : ' ');
  }
  out.resize(size);
  return out;
}

// Fixed-width binary records with counters and small noise.
Bytes MakeRecords(size_t size) {
  Bytes out(size);
  for (size_t i = 0; i < size; i += 32) {
    uint32_t id = (uint32_t)(i / 32);
    for (size_t j = 0; j < 32 && i + j < size; j++) {
      uint8_t b = j < 4    ? (uint8_t)(id >> (8 * j))
                  : j < 12 ? (uint8_t)(NextRandom() % 4)
                           : (uint8_t)(j * 7);
      out[i + j] = b;
    }
  }
  return out;
}

bool ReadWholeFile(const char* path, Bytes* data) {
  FILE* f = fopen(path, "rb");
  if (!f) return false;
  uint8_t buffer[65536];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, f)) > 0)
    data->insert(data->end(), buffer, buffer + got);
  fclose(f);
  return true;
}

Bytes Deflate(const Bytes& data, int level) {
  z_stream s;
  memset(&s, 0, sizeof s);
  deflateInit2(&s, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  Bytes out(deflateBound(&s, data.size()));
  s.next_in = (Bytef*)data.data();
  s.avail_in = (uInt)data.size();
  s.next_out = out.data();
  s.avail_out = (uInt)out.size();
  deflate(&s, Z_FINISH);
  out.resize(s.total_out);
  deflateEnd(&s);
  return out;
}

// One decoder for the whole run, as the stub keeps one for its entries.
InflateState* gDecoder;

size_t DecodeOurs(const Bytes& stream, uint8_t* out, size_t room) {
  uint8_t* end = out;
  int result = InflateInMemory(gDecoder, stream.data(), (uint32_t)stream.size(), &end, out + room);
  return result == 0 ? (size_t)(end - out) : 0;
}

size_t DecodeZlib(const Bytes& stream, uint8_t* out, size_t room) {
  z_stream s;
  memset(&s, 0, sizeof s);
  inflateInit2(&s, -15);
  s.next_in = (Bytef*)stream.data();
  s.avail_in = (uInt)stream.size();
  s.next_out = out;
  s.avail_out = (uInt)room;
  int result = inflate(&s, Z_FINISH);
  size_t done = s.total_out;
  inflateEnd(&s);
  return result == Z_STREAM_END ? done : 0;
}

#ifdef BENCH_HAVE_LIBDEFLATE
libdeflate_decompressor* gLibdeflate;

// One decompressor for the whole run, as a program decoding many entries
// would keep it.
size_t DecodeLibdeflate(const Bytes& stream, uint8_t* out, size_t room) {
  size_t done = 0;
  libdeflate_result result =
      libdeflate_deflate_decompress(gLibdeflate, stream.data(), stream.size(), out, room, &done);
  return result == LIBDEFLATE_SUCCESS ? done : 0;
}
#endif

double CpuSeconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

typedef size_t (*Decoder)(const Bytes&, uint8_t*, size_t);

// MB/s of one round: repeated decodes for at least 0.15 s of CPU time.
double RoundRate(Decoder decode, const Bytes& stream, uint8_t* out, size_t room, size_t expected) {
  double begin = CpuSeconds(), seconds = 0;
  size_t total = 0;
  do {
    if (decode(stream, out, room) != expected) return -1;
    total += expected;
    seconds = CpuSeconds() - begin;
  } while (seconds < 0.15);
  return (double)total / seconds / 1e6;
}

// Best rate of each over several rounds, the decoders taking turns so that
// all see the same machine. CPU time, not wall time: the figures hold on a
// busy machine. A decoder that is absent has rate 0.
void Measure(const Bytes& stream, uint8_t* out, size_t room, size_t expected, double* ours,
             double* zlib, double* libdeflate) {
  *ours = *zlib = *libdeflate = 0;
  for (int round = 0; round < 5; round++) {
    double a = RoundRate(DecodeOurs, stream, out, room, expected);
    double b = RoundRate(DecodeZlib, stream, out, room, expected);
    if (a > *ours) *ours = a;
    if (b > *zlib) *zlib = b;
#ifdef BENCH_HAVE_LIBDEFLATE
    double c = RoundRate(DecodeLibdeflate, stream, out, room, expected);
    if (c > *libdeflate) *libdeflate = c;
#endif
  }
}

}  // namespace

int main(int argc, char** argv) {
  struct Set {
    std::string name;
    Bytes data;
  };
  std::vector<Set> sets;
  for (int i = 1; i < argc; i++) {
    Set set{argv[i], {}};
    if (!ReadWholeFile(argv[i], &set.data)) {
      fprintf(stderr, "cannot read %s\n", argv[i]);
      return 2;
    }
    sets.push_back(set);
  }
  if (sets.empty()) {
    sets.push_back({"text", MakeText(8 << 20)});
    sets.push_back({"records", MakeRecords(8 << 20)});
    Set binary{"/usr/bin/cmake", {}};
    if (ReadWholeFile(binary.name.c_str(), &binary.data)) sets.push_back(binary);
  }

  gDecoder = NewInflateState();
#ifdef BENCH_HAVE_LIBDEFLATE
  gLibdeflate = libdeflate_alloc_decompressor();
#endif
  // Ratios are our throughput over theirs; "-" where libdeflate is absent.
  printf("%-24s %5s %10s %10s %10s %10s %7s %7s\n", "data", "level", "bytes", "ours MB/s",
         "zlib MB/s", "ldef MB/s", "x zlib", "x ldef");
  double sumOurs = 0, sumZlib = 0, sumLibdeflate = 0;
  for (const Set& set : sets) {
    for (int level : {1, 6, 9}) {
      Bytes stream = Deflate(set.data, level);
      Bytes out(set.data.size() + 1);
      if (DecodeOurs(stream, out.data(), out.size()) != set.data.size() ||
          memcmp(out.data(), set.data.data(), set.data.size()) != 0) {
        fprintf(stderr, "%s level %d: decoded data differs\n", set.name.c_str(), level);
        return 1;
      }
      double ours, zlib, libdeflate;
      Measure(stream, out.data(), out.size(), set.data.size(), &ours, &zlib, &libdeflate);
      char versus[16] = "-";
      if (libdeflate > 0) snprintf(versus, sizeof versus, "%.2f", ours / libdeflate);
      printf("%-24s %5d %10zu %10.1f %10.1f %10.1f %7.2f %7s\n", set.name.c_str(), level,
             set.data.size(), ours, zlib, libdeflate, ours / zlib, versus);
      sumOurs += set.data.size() / ours;
      sumZlib += set.data.size() / zlib;
      if (libdeflate > 0) sumLibdeflate += set.data.size() / libdeflate;
    }
  }
  printf("overall: decoder at %.2fx zlib's inflate throughput", sumZlib / sumOurs);
  if (sumLibdeflate > 0) printf(", %.2fx libdeflate's", sumLibdeflate / sumOurs);
  printf("\n");
#ifdef BENCH_HAVE_LIBDEFLATE
  libdeflate_free_decompressor(gLibdeflate);
#endif
  FreeInflateState(gDecoder);
  return 0;
}
