// Block decoding: hand-made streams for each block kind and each failure,
// streams and archives from real encoders decoded bit-exactly, input in
// blocks of any size, truncated streams, the bound on resource output,
// distances before a stream's start, and input taken: never beyond what
// byte-wise fetching would take.
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>
#include <zlib.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "extract/pace.h"
#include "core/exit_code.h"
#include "core/recovery.h"
#include "core/session.h"
#include "inflate/inflate.h"
#include "platform/native/native_control.h"
#include "core/report.h"
#include "support/extract_harness.h"
#include "support/fixture.h"
#include "support/zip_builder.h"
#include "startup/startup.h"

namespace {

using fixture::Bytes;

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// --- writing streams by hand ---

class BitWriter {
 public:
  // Fields go in first bit first (RFC 1951, section 3.1.1).
  void Put(uint32_t value, int bits) {
    // The lowest bit of `value` is written first, and bits above `bits` are dropped: Put(2, 2)
    // writes 0, then 1.
    for (int i = 0; i < bits; i++) PutBit((value >> i) & 1);
  }
  // Huffman codes go in from their most significant bit.
  void PutCode(uint32_t code, int length) {
    // The opposite order to Put: PutCode(6, 3) writes 1, 1, 0. A length of 0 writes nothing, which
    // is what happens to a symbol without a code.
    for (int i = length - 1; i >= 0; i--) PutBit((code >> i) & 1);
  }
  // Pads with zero bits and does nothing when the count is already a multiple of 8, so calling it
  // twice is harmless.
  void AlignToByte() {
    while (count_ % 8) PutBit(0);
  }
  // The bytes start on a byte boundary even if the caller left a byte half filled.
  void PutBytes(const Bytes& bytes) {
    AlignToByte();
    for (uint8_t b : bytes) Put(b, 8);
  }
  // Pads the last byte and returns a copy; the writer keeps its bits.
  Bytes Finish() {
    AlignToByte();
    return bytes_;
  }

 private:
  void PutBit(uint32_t bit) {
    // A fresh zero byte is opened before its first bit is set, so `bytes_.back()` exists and its
    // unwritten bits are 0. With `count_` at 10, the bit lands in bit 2 of the second byte.
    if (count_ % 8 == 0) bytes_.push_back(0);
    bytes_.back() |= (uint8_t)(bit << (count_ % 8));
    count_++;
  }
  Bytes bytes_;
  // Bits written so far, padding included; `bytes_` holds this number divided by 8, rounded up.
  size_t count_ = 0;
};

// A canonical code (RFC 1951, section 3.2.2) given by its lengths.
struct Code {
  std::vector<int> lengths;
  std::vector<uint32_t> codes;
  // Lengths may be 0 to 16, with 0 for a symbol without a code. Whether the set is complete isn't
  // checked, so the tests can also pass incomplete and over-subscribed sets through here.
  explicit Code(const std::vector<int>& lengthsIn) : lengths(lengthsIn), codes(lengthsIn.size()) {
    int counts[17] = {0};
    for (int l : lengths) counts[l]++;
    // Unused symbols were counted under length 0; left in, they would shift the first code of
    // every length.
    counts[0] = 0;
    uint32_t next[17] = {0}, code = 0;
    // The first code of each length is the end of the previous length's range, doubled. For {1, 0,
    // 0, 1}, next[1] is 0, so symbol 0 gets code 0 and symbol 3 gets code 1. Symbols of equal
    // length take codes in index order.
    for (int bits = 1; bits <= 16; bits++) next[bits] = code = (code + counts[bits - 1]) << 1;
    for (size_t i = 0; i < lengths.size(); i++)
      if (lengths[i]) codes[i] = next[lengths[i]]++;
  }
  void Put(BitWriter& out, int symbol) const { out.PutCode(codes[symbol], lengths[symbol]); }
};

Code FixedLiterals() {
  std::vector<int> l(288);
  // All 288 symbols get a length, though 286 and 287 stand for no match length: they take part in
  // the numbering of the 8-bit codes, and a test writes them on purpose.
  for (int i = 0; i < 288; i++) l[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
  return Code(l);
}
// 32 codes rather than 30, so that the codes for the invalid symbols 30 and 31 can be written too.
Code FixedDistances() { return Code(std::vector<int>(32, 5)); }

// Finds the last base not above `length` and writes its symbol, then the rest in the extra bits.
// Length 20 has base 19, so symbol 269 goes out, followed by 1 in two bits. `length` must be 3 to
// 258; below 3 the search would run off the front of the table.
void PutLength(BitWriter& out, const Code& literals, int length) {
  // Starting from the top gives 258 its own symbol, 285, instead of the range below it.
  int i = 28;
  while (lengthBase[i] > length) i--;
  literals.Put(out, 257 + i);
  out.Put(length - lengthBase[i], lengthExtra[i]);
}

// Works like PutLength, with distance symbols counted from 0: distance 32700 has base 24577, so
// symbol 29 is followed by 8123 in 13 bits. `distance` must be at least 1.
void PutDistance(BitWriter& out, const Code& distances, int distance) {
  int i = 29;
  while (distanceBase[i] > distance) i--;
  distances.Put(out, i);
  out.Put(distance - distanceBase[i], distanceExtra[i]);
}

// `data` may hold at most 65535 bytes, as its size goes into a 16-bit field.
void PutStoredBlock(BitWriter& out, bool last, const Bytes& data) {
  out.Put(last, 1);
  out.Put(0, 2);
  // The three header bits can start anywhere in a byte; the length fields must start on the next
  // boundary.
  out.AlignToByte();
  out.Put((uint32_t)data.size(), 16);
  // The complement of the size: 3 gives 0xfffc, and 0 gives 0xffff.
  out.Put(~(uint32_t)data.size() & 0xffff, 16);
  out.PutBytes(data);
}

// One code-length symbol of a dynamic header, with its repeat field.
struct LengthSymbol {
  // 0 to 15 are code lengths themselves; 16 repeats the previous length, and 17 and 18 stand for
  // runs of zeros.
  int symbol;
  // The repeat count less its minimum: 3 for symbols 16 and 17, 11 for 18. So {18, 127} means 138
  // zeros. Ignored for symbols below 16.
  uint32_t extra = 0;
};

// A code length code able to say every length and every repeat.
const std::vector<int> kAllLengthSymbols = {5, 5, 5, 5, 5, 5, 5, 5, 5, 5,
                                            5, 5, 5, 5, 5, 5, 2, 3, 3};

// The header of a dynamic block: counts, code length code, code lengths.
void PutDynamicHeader(BitWriter& out, bool last, int literalCount, int distanceCount,
                      const std::vector<int>& lengthCode,
                      const std::vector<LengthSymbol>& symbols) {
  // Nothing here compares the symbols with the two counts, so callers can build headers whose
  // lengths stop short or run over.
  out.Put(last, 1);
  out.Put(2, 2);
  // The counts are sent less their minimum: 259 literal/length codes go out as 2, and 4 distance
  // codes as 3.
  out.Put(literalCount - 257, 5);
  out.Put(distanceCount - 1, 5);
  out.Put(19 - 4, 4);
  // All 19 lengths are sent, in the order of `codeLengthOrder` rather than by symbol, while
  // `lengthCode` itself is indexed by symbol.
  for (int i = 0; i < 19; i++) out.Put(lengthCode[codeLengthOrder[i]], 3);
  Code code(lengthCode);
  for (const LengthSymbol& s : symbols) {
    code.Put(out, s.symbol);
    if (s.symbol == 16) out.Put(s.extra, 2);
    if (s.symbol == 17) out.Put(s.extra, 3);
    if (s.symbol == 18) out.Put(s.extra, 7);
  }
}

// Plain length symbols for the given lengths, no repeats.
std::vector<LengthSymbol> Plain(const std::vector<int>& lengths) {
  std::vector<LengthSymbol> symbols;
  for (int l : lengths) symbols.push_back({l});
  return symbols;
}

// Literal/length and distance lengths form one continuous run in a dynamic header, so the tests
// join them before writing. `a` is taken by value and the caller's vector stays as it was.
std::vector<int> Concat(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Literal/length lengths: 'a' to 'd', end of block and symbol 257 (length 3)
// at 3 bits, symbol 258 (length 4) at 2 bits: a complete set.
std::vector<int> SmallLiteralLengths() {
  // Size 259 covers symbols 0 to 258. One 2-bit code and six 3-bit codes fill the code space: 1/4
  // + 6/8 = 1. Symbol 258 gets 00, 'a' to 'd' get 010 to 101, 256 gets 110 and 257 gets 111.
  std::vector<int> l(259, 0);
  for (int c = 'a'; c <= 'd'; c++) l[c] = 3;
  l[256] = 3;
  l[257] = 3;
  l[258] = 2;
  return l;
}

// --- real encoders ---

Bytes Deflate(const Bytes& data, int level, int strategy = Z_DEFAULT_STRATEGY) {
  z_stream s;
  memset(&s, 0, sizeof s);
  // Negative window bits make zlib write a raw deflate stream, with no header or checksum around
  // it, which is the form the decoder reads.
  EXPECT_EQ(deflateInit2(&s, level, Z_DEFLATED, -15, 8, strategy), Z_OK);
  // The whole stream must fit, because deflate is called once with Z_FINISH and is expected to end
  // there.
  Bytes out(deflateBound(&s, data.size()) + 16);
  s.next_in = (Bytef*)data.data();
  s.avail_in = (uInt)data.size();
  s.next_out = out.data();
  s.avail_out = (uInt)out.size();
  EXPECT_EQ(deflate(&s, Z_FINISH), Z_STREAM_END);
  out.resize(s.total_out);
  deflateEnd(&s);
  return out;
}

// Structured binary: little-endian counters, small fields, a repeated tail.
Bytes MakeBinary(size_t size, uint32_t seed) {
  Bytes noise = fixture::MakeData("random", size, seed);
  Bytes out(size);
  for (size_t i = 0; i < size; i++) {
    size_t field = i % 24;
    out[i] = field < 4    ? (uint8_t)((i / 24) >> (8 * field))
             : field < 10 ? (uint8_t)(noise[i] & 3)
                          : (uint8_t)(field * 11);
  }
  return out;
}

Bytes MakeKind(const std::string& kind, size_t size, uint32_t seed = 1) {
  if (kind == "binary") return MakeBinary(size, seed);
  return fixture::MakeData(kind, size, seed);
}

// --- the byte-wise model of input consumption ---

// Takes a byte only when a field needs more bits than are held, the way the
// reader hands bytes to the decoder; tells how many bytes a valid stream
// takes in all, look-ahead included: the most the decoder may take.
class ByteWiseModel {
 public:
  // Keeps a reference, so the input must outlive the model.
  explicit ByteWiseModel(const Bytes& in) : in_(in) {}

  // Follows the stream without producing output or checking it, so the stream must be valid.
  // `taken_` isn't reset, so each run needs a new model.
  size_t Run() {
    unsigned last;
    do {
      last = Read(1);
      unsigned type = Read(2);
      if (type == 0) {
        // Skips to the next byte boundary but keeps whole bytes already fetched as look-ahead:
        // with 13 bits held, 5 are dropped and 8 remain for the length field.
        Drop(count_ & 7);
        unsigned length = Read(16);
        Read(16);
        while (length--) Read(8);
      } else if (type == 1) {
        std::vector<uint16_t> l(288);
        for (int i = 0; i < 288; i++) l[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
        std::vector<uint16_t> d(30, 5);
        // With these lookup widths, 9 bits are fetched before a literal/length code is looked up,
        // although the end-of-block code has 7. Such look-ahead is why the model can take bytes
        // behind the stream.
        Codes(l, 288, d, 30, 9, 5);
      } else {
        // The three declarators are evaluated from left to right, so the fields are read in stream
        // order.
        unsigned nl = Read(5) + 257, nd = Read(5) + 1, nb = Read(4) + 4;
        std::vector<uint16_t> cl(19, 0);
        // Lengths not sent stay 0, meaning no code.
        for (unsigned i = 0; i < nb; i++) cl[codeLengthOrder[i]] = (uint16_t)Read(3);
        std::vector<HuffmanEntry> t(128);
        int bits = 7;
        // `bits` is passed by address, and the decoding loop below uses the value it holds after
        // the call.
        BuildHuffmanTable(cl.data(), 19, 19, nullptr, nullptr, t.data(), 128, &bits);
        std::vector<uint16_t> lengths;
        // Starts at 0, so a 16 as the first symbol repeats zeros.
        uint16_t previous = 0;
        while (lengths.size() < nl + nd) {
          unsigned symbol = Decode(t.data(), bits)->value;
          if (symbol < 16) {
            lengths.push_back(previous = (uint16_t)symbol);
          } else {
            // Just one arm runs, so only the extra bits of the symbol at hand are read.
            unsigned count = symbol == 16 ? 3 + Read(2) : symbol == 17 ? 3 + Read(3) : 11 + Read(7);
            uint16_t fill = symbol == 16 ? previous : 0;
            // After a run of zeros the length to repeat is 0, not the last nonzero one.
            previous = fill;
            lengths.insert(lengths.end(), count, fill);
          }
        }
        // The distance lengths lie behind the first `nl` entries and must be copied out before
        // `lengths` is cut down.
        std::vector<uint16_t> d(lengths.begin() + nl, lengths.end());
        lengths.resize(nl);
        Codes(lengths, nl, d, nd, LITERAL_LOOKUP_BITS, DISTANCE_LOOKUP_BITS);
      }
    } while (!last);
    return taken_;
  }

 private:
  // Stops fetching as soon as `n` bits are held, which makes the count of bytes the byte-wise one.
  // A request for 16 bits with 15 held ends at 23, well within the 32-bit buffer.
  void Need(unsigned n) {
    while (count_ < n) {
      // Past the end of the input, zeros are supplied and `taken_` stays put, so the result can't
      // exceed the input size.
      uint32_t byte = taken_ < in_.size() ? in_[taken_++] : 0;
      buffer_ |= byte << count_;
      count_ += 8;
    }
  }
  void Drop(unsigned n) {
    buffer_ >>= n;
    count_ -= n;
  }
  unsigned Read(unsigned n) {
    Need(n);
    unsigned value = buffer_ & bitMasks[n];
    Drop(n);
    return value;
  }
  // Looks up the next `bits` bits, then follows links into subtables until an entry is final. Only
  // the bits of the code itself are dropped; bits fetched beyond it stay in the buffer for the
  // next field.
  const HuffmanEntry* Decode(const HuffmanEntry* table, int bits) {
    Need(bits);
    const HuffmanEntry* e = &table[buffer_ & bitMasks[bits]];
    // In a link entry, `op` less 16 is the number of bits that index the subtable and `value` is
    // where it starts, counted from `table`. The bits of the first step must be dropped before the
    // subtable index is read.
    while (e->op > OP_LITERAL && e->op != OP_INVALID) {
      Drop(e->bits);
      Need(e->op - 16);
      e = &table[e->value + (buffer_ & bitMasks[e->op - 16])];
    }
    Drop(e->bits);
    return e;
  }
  // Builds both tables and walks the symbols to the end of the block. Results of the table builds
  // aren't looked at, since the stream is taken to be valid.
  void Codes(std::vector<uint16_t>& l, unsigned nl, std::vector<uint16_t>& d, unsigned nd,
             int literalBits, int distanceBits) {
    std::vector<HuffmanEntry> literals(4096), distances(1024);
    const HuffmanEntry* lt = literals.data();
    const HuffmanEntry* dt = distances.data();
    BuildHuffmanTable(l.data(), (uint16_t)nl, 257, lengthBase, lengthExtra, literals.data(), 4096,
                      &literalBits);
    BuildHuffmanTable(d.data(), (uint16_t)nd, 0, distanceBase, distanceExtra, distances.data(),
                      1024, &distanceBits);
    for (;;) {
      const HuffmanEntry* e = Decode(lt, literalBits);
      // Order of the checks matters: an end of block or a literal has nothing after it, while for
      // a length `op` is the number of its extra bits, followed by a distance code and that code's
      // extra bits.
      if (e->op == OP_END_OF_BLOCK) break;
      if (e->op == OP_LITERAL) continue;
      Read(e->op);
      e = Decode(dt, distanceBits);
      Read(e->op);
    }
  }

  const Bytes& in_;
  size_t taken_ = 0;
  // Bits fetched but not used, the next one lowest; `count_` tells how many are held.
  uint32_t buffer_ = 0;
  unsigned count_ = 0;
};

// --- entries of real archives ---

struct ArchiveEntry {
  std::string name;
  int method;
  // Position of the compressed data, counted from the start of the archive.
  uint32_t dataOffset;
  uint32_t compressedSize;
};

uint32_t Le32(const Bytes& b, size_t at) {
  // The top byte is widened before the shift; as a promoted int, a byte of 0x80 or more would be
  // shifted into the sign bit.
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | (uint32_t)b[at + 3] << 24;
}
uint16_t Le16(const Bytes& b, size_t at) { return (uint16_t)(b[at] | b[at + 1] << 8); }

// Entries through the central directory; the data follows each local header.
std::vector<ArchiveEntry> ListEntries(const Bytes& zip) {
  std::vector<ArchiveEntry> entries;
  // The end record has 22 fixed bytes and may have a comment after them, so its signature is
  // searched backwards from the last place it can be. The archive must contain one.
  size_t end = zip.size() - 22;
  while (Le32(zip, end) != 0x06054b50) end--;
  size_t at = Le32(zip, end + 16);
  for (int i = 0, n = Le16(zip, end + 10); i < n; i++) {
    EXPECT_EQ(Le32(zip, at), 0x02014b50u);
    ArchiveEntry e;
    e.method = Le16(zip, at + 10);
    // Taken from the central directory because a local header may leave its sizes at 0 when they
    // follow the data.
    e.compressedSize = Le32(zip, at + 20);
    uint16_t nameLength = Le16(zip, at + 28);
    e.name.assign((const char*)&zip[at + 46], nameLength);
    uint32_t local = Le32(zip, at + 42);
    // The name and extra field lengths are read again from the local header: its extra field can
    // differ in length from the one in the central directory.
    e.dataOffset = local + 30 + Le16(zip, local + 26) + Le16(zip, local + 28);
    entries.push_back(e);
    // Each directory entry is 46 fixed bytes plus name, extra field and comment.
    at += 46 + nameLength + Le16(zip, at + 30) + Le16(zip, at + 32);
  }
  return entries;
}

// --- the fixture ---

struct Decoded {
  int result;
  Bytes out;
  size_t taken;  // input bytes taken
};

// A source that hands a stream over `step` bytes at a time and a sink that
// keeps every byte, counting the blocks that are not a whole window.
struct SteppedStream {
  const Bytes* in;
  size_t at;    // bytes handed over so far
  size_t step;  // bytes per block
  Bytes out;
  int partialBlocks;  // output blocks of less than WINDOW_SIZE bytes
};

uint32_t HandOverStep(void* context, const uint8_t** block) {
  SteppedStream* stream = (SteppedStream*)context;
  size_t size = std::min(stream->step, stream->in->size() - stream->at);
  *block = stream->in->data() + stream->at;
  stream->at += size;
  return (uint32_t)size;
}

bool KeepEveryByte(void* context, const uint8_t* bytes, uint32_t count) {
  SteppedStream* stream = (SteppedStream*)context;
  stream->out.insert(stream->out.end(), bytes, bytes + count);
  if (count != WINDOW_SIZE) stream->partialBlocks++;
  return true;
}

class InflateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProcessState();
    native::Reset();
    decoder_ = NewInflateState();
    ASSERT_NE(decoder_, nullptr);
    baseline_ = native::OutstandingAllocations();
  }
  void TearDown() override {
    FreeInflateState(decoder_);
    native::Reset();
  }

  // From memory into a block of `room` bytes followed by guard bytes.
  Decoded DecodeInMemory(const Bytes& stream, size_t room = 1 << 22) {
    Bytes block(room + 64, 0xa5);
    Decoded d;
    uint8_t* end = block.data();
    d.result = InflateInMemory(decoder_, stream.data(), (uint32_t)stream.size(), &end,
                               block.data() + room);
    d.out.assign(block.data(), end);
    d.taken = (size_t)(decoder_->in - stream.data());
    for (size_t i = room; i < block.size(); i++)
      if (block[i] != 0xa5) ADD_FAILURE() << "byte written past the limit at " << i;
    EXPECT_EQ(native::OutstandingAllocations(), baseline_) << "decoding allocated a block";
    return d;
  }

  // Through the source and sink above, `step` input bytes per block.
  Decoded DecodeInSteps(const Bytes& stream, size_t step) {
    SteppedStream stepped = {&stream, 0, step, {}, 0};
    DecoderStream callbacks = {HandOverStep, KeepEveryByte, &stepped};
    Decoded d;
    d.result = Inflate(decoder_, &callbacks);
    d.out = stepped.out;
    d.taken = stepped.at - decoder_->inAvail;
    // Every block but the last is a whole window.
    EXPECT_LE(stepped.partialBlocks, 1);
    return d;
  }

  InflateState* decoder_ = nullptr;
  long baseline_ = 0;
};

void ExpectOutput(const Decoded& d, int result, const Bytes& out) {
  EXPECT_EQ(d.result, result);
  // Comparing inside EXPECT_TRUE keeps large buffers out of the failure message; the sizes are
  // printed instead.
  EXPECT_TRUE(d.out == out) << "got " << d.out.size() << " bytes, want " << out.size();
}

// --- hand-made streams ---

TEST_F(InflateTest, StoredBlocks) {
  struct Case {
    const char* name;
    Bytes stream;
    int result;
    Bytes out;
  };
  BitWriter empty;
  PutStoredBlock(empty, true, {});
  BitWriter two;
  PutStoredBlock(two, false, Text("abc"));
  PutStoredBlock(two, true, Text("de"));
  BitWriter badComplement;
  PutStoredBlock(badComplement, false, Text("xyz"));
  badComplement.Put(1, 1);
  badComplement.Put(0, 2);
  badComplement.AlignToByte();
  badComplement.Put(3, 16);
  badComplement.Put(0xfffb, 16);  // not ~3
  badComplement.PutBytes(Text("uvw"));
  const Case cases[] = {
      {"LEN 0 with NLEN 65535", empty.Finish(), 0, {}},
      {"two blocks", two.Finish(), 0, Text("abcde")},
      {"NLEN not the complement", badComplement.Finish(), 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectOutput(DecodeInMemory(c.stream), c.result, c.out);
  }
  // The failed block put nothing into the window over what the stream
  // before left there; the block before it did.
  EXPECT_EQ(memcmp(decoder_->window, "xyzde", 5), 0);
}

TEST_F(InflateTest, FixedBlocks) {
  Code lit = FixedLiterals(), dist = FixedDistances();
  struct Case {
    const char* name;
    Bytes stream;
    int result;
    Bytes out;
  };
  std::vector<Case> cases;
  {
    BitWriter w;
    w.Put(1, 1);
    w.Put(1, 2);
    lit.Put(w, 256);
    cases.push_back({"end of block only", w.Finish(), 0, {}});
  }
  {
    BitWriter w;
    w.Put(1, 1);
    w.Put(1, 2);
    lit.Put(w, 'q');
    // The source is a single byte, so the copy must read bytes it has just written; one literal
    // and 258 copies make 259.
    PutLength(w, lit, 258);
    PutDistance(w, dist, 1);
    lit.Put(w, 256);
    cases.push_back({"one literal and 258 at distance 1", w.Finish(), 0, Bytes(259, 'q')});
  }
  {
    BitWriter w;
    w.Put(1, 1);
    w.Put(1, 2);
    for (char ch : std::string("abcab")) lit.Put(w, ch);
    // Position 5 takes the 'c' from position 2; five literals and ten copied bytes make 15.
    PutLength(w, lit, 10);  // overlapping: repeats "ab..." from distance 3
    PutDistance(w, dist, 3);
    lit.Put(w, 256);
    cases.push_back({"overlapping match", w.Finish(), 0, Text("abcabcabcabcabc")});
  }
  for (int symbol : {286, 287}) {
    BitWriter w;
    w.Put(1, 1);
    w.Put(1, 2);
    lit.Put(w, 'a');
    lit.Put(w, symbol);
    // Running out of input also gives result 1, so these extra bits keep the failure down to the
    // symbol. The 'a' before it is not delivered.
    w.Put(0, 16);
    cases.push_back({"literal/length symbol 286 or 287", w.Finish(), 1, {}});
  }
  for (int symbol : {30, 31}) {
    BitWriter w;
    w.Put(1, 1);
    w.Put(1, 2);
    lit.Put(w, 'a');
    PutLength(w, lit, 3);
    dist.Put(w, symbol);
    w.Put(0, 16);
    cases.push_back({"distance symbol 30 or 31", w.Finish(), 1, {}});
  }
  {
    BitWriter w;
    w.Put(1, 1);
    w.Put(3, 2);
    w.Put(0, 16);
    cases.push_back({"block type 3", w.Finish(), 2, {}});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectOutput(DecodeInMemory(c.stream), c.result, c.out);
  }
}

TEST_F(InflateTest, DynamicBlocks) {
  const std::vector<int> literalLengths = SmallLiteralLengths();
  const Code lit(literalLengths);
  struct Case {
    const char* name;
    Bytes stream;
    int result;
    Bytes out;
  };
  std::vector<Case> cases;

  // Writes "abcd", then a match of 4 at distance 4 when distances exist,
  // then the end of block.
  auto body = [&](BitWriter& w, const Code* dist) {
    for (char ch : std::string("abcd")) lit.Put(w, ch);
    if (dist) {
      lit.Put(w, 258);  // length 4
      dist->Put(w, 3);  // distance 4
    }
    lit.Put(w, 256);
  };
  const std::vector<int> distanceLengths = {1, 0, 0, 1};
  const Code dist(distanceLengths);
  {
    BitWriter w;
    PutDynamicHeader(w, true, 259, 4, kAllLengthSymbols,
                     Plain(Concat(literalLengths, distanceLengths)));
    body(w, &dist);
    w.Put(0, 16);
    cases.push_back({"literals and a match", w.Finish(), 0, Text("abcdabcd")});
  }
  {
    // A 16 as the very first length repeats 0; zeros by 18 and 17; a 16
    // repeating the 3 of 'a' for 'b' to 'd'.
    const std::vector<LengthSymbol> s = {{16, 0}, {18, 83}, {3}, {16, 0}, {18, 127}, {18, 6}, {3},
                                         {3},     {2},      {1}, {0},     {0},       {1}};
    BitWriter w;
    PutDynamicHeader(w, true, 259, 4, kAllLengthSymbols, s);
    body(w, &dist);
    w.Put(0, 16);
    cases.push_back({"repeat codes, 16 first", w.Finish(), 0, Text("abcdabcd")});
  }
  {
    BitWriter w;
    std::vector<LengthSymbol> s = Plain(literalLengths);
    s.push_back({18, 127});  // 138 zeros where 4 distance lengths are left
    PutDynamicHeader(w, true, 259, 4, kAllLengthSymbols, s);
    w.Put(0, 32);
    cases.push_back({"repeat past the end of the lengths", w.Finish(), 1, {}});
  }
  {
    BitWriter w;
    std::vector<LengthSymbol> s = Plain(literalLengths);
    for (int i = 0; i < 4; i++) s.push_back({0});
    PutDynamicHeader(w, true, 259, 4, kAllLengthSymbols, s);
    body(w, nullptr);
    w.Put(0, 16);
    cases.push_back({"no distance codes, literals only", w.Finish(), 0, Text("abcd")});
  }
  {
    BitWriter w;
    std::vector<LengthSymbol> s = Plain(literalLengths);
    for (int i = 0; i < 4; i++) s.push_back({0});
    PutDynamicHeader(w, true, 259, 4, kAllLengthSymbols, s);
    body(w, &dist);  // a length code with no distance code to follow it
    w.Put(0, 16);
    cases.push_back({"match without distance codes", w.Finish(), 1, {}});
  }
  {
    BitWriter w;
    PutDynamicHeader(w, true, 257, 2, kAllLengthSymbols, {{18, 127}, {18, 108}, {1}, {1}});
    w.Put(0, 32);
    cases.push_back({"no literal/length codes", w.Finish(), 1, {}});
  }
  {
    BitWriter w;
    PutDynamicHeader(w, true, 259, 4, std::vector<int>(19, 0), {});
    w.Put(0, 32);
    cases.push_back({"no code length codes", w.Finish(), 1, {}});
  }
  {
    // Only code length symbol 3 has a code (1 bit, "0"); a "1" has no symbol.
    std::vector<int> single(19, 0);
    single[3] = 1;
    BitWriter w;
    PutDynamicHeader(w, true, 259, 4, single, {{3}, {3}});
    w.Put(1, 1);
    w.Put(0, 32);
    cases.push_back({"unused half of a single 1-bit length code", w.Finish(), 1, {}});
  }
  for (int hlit : {30, 31}) {
    BitWriter w;
    w.Put(1, 1);
    w.Put(2, 2);
    w.Put(hlit, 5);
    w.Put(0, 5);
    w.Put(0, 4);
    w.Put(0, 32);
    cases.push_back({"HLIT 30 or 31", w.Finish(), 1, {}});
  }
  for (int hdist : {30, 31}) {
    BitWriter w;
    w.Put(1, 1);
    w.Put(2, 2);
    w.Put(0, 5);
    w.Put(hdist, 5);
    w.Put(0, 4);
    w.Put(0, 32);
    cases.push_back({"HDIST 30 or 31", w.Finish(), 1, {}});
  }
  {
    std::vector<int> l = literalLengths;
    l['d'] = 0;  // one 3-bit code short
    BitWriter w;
    PutDynamicHeader(w, true, 259, 4, kAllLengthSymbols, Plain(Concat(l, distanceLengths)));
    w.Put(0, 32);
    cases.push_back({"incomplete literal/length code", w.Finish(), 1, {}});
  }
  {
    std::vector<int> l = literalLengths;
    l['e'] = 3;
    BitWriter w;
    PutDynamicHeader(w, true, 259, 4, kAllLengthSymbols, Plain(Concat(l, distanceLengths)));
    w.Put(0, 32);
    cases.push_back({"over-subscribed literal/length code", w.Finish(), 2, {}});
  }
  {
    BitWriter w;
    PutDynamicHeader(w, true, 259, 4, kAllLengthSymbols,
                     Plain(Concat(literalLengths, {2, 0, 0, 2})));
    w.Put(0, 32);
    cases.push_back({"incomplete distance code", w.Finish(), 1, {}});
  }
  {
    BitWriter w;
    PutDynamicHeader(w, true, 259, 4, kAllLengthSymbols,
                     Plain(Concat(literalLengths, {1, 1, 0, 1})));
    w.Put(0, 32);
    cases.push_back({"over-subscribed distance code", w.Finish(), 2, {}});
  }
  {
    // A single 1-bit distance code is accepted.
    const std::vector<int> one = {0, 0, 0, 1};
    BitWriter w;
    PutDynamicHeader(w, true, 259, 4, kAllLengthSymbols, Plain(Concat(literalLengths, one)));
    Code single(one);
    body(w, &single);
    w.Put(0, 16);
    cases.push_back({"single 1-bit distance code", w.Finish(), 0, Text("abcdabcd")});
  }
  {
    std::vector<int> over = kAllLengthSymbols;
    over[0] = 1;
    over[1] = 1;
    BitWriter w;
    PutDynamicHeader(w, true, 259, 4, over, {});
    w.Put(0, 32);
    cases.push_back({"over-subscribed code length code", w.Finish(), 2, {}});
  }
  {
    std::vector<int> incomplete(19, 0);
    incomplete[0] = 2;
    incomplete[3] = 2;
    incomplete[2] = 2;
    BitWriter w;
    PutDynamicHeader(w, true, 259, 4, incomplete, {});
    w.Put(0, 32);
    cases.push_back({"incomplete code length code", w.Finish(), 1, {}});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectOutput(DecodeInMemory(c.stream), c.result, c.out);
  }
}

TEST_F(InflateTest, MatchesCrossingTheWindowEndAreSplit) {
  Code lit = FixedLiterals(), dist = FixedDistances();
  // Ends 8 bytes before the end of the 32768-byte window, so the match of 20 puts 8 bytes there
  // and 12 at the window's start.
  Bytes start(32760);
  for (size_t i = 0; i < start.size(); i++) start[i] = (uint8_t)(i * 7 % 251);
  BitWriter w;
  PutStoredBlock(w, false, start);
  w.Put(1, 1);
  w.Put(1, 2);
  PutLength(w, lit, 20);  // destination runs over the window end
  PutDistance(w, dist, 32700);
  // Written at position 32780 and read from 32755: the source reaches the window end after 13
  // bytes, and as the length exceeds the distance, the last five bytes come from the copy itself.
  PutLength(w, lit, 30);  // source starts before the end, destination after
  PutDistance(w, dist, 25);
  // Position 32810 less 32768 is 42, the same place in the window, so source and destination
  // coincide.
  PutLength(w, lit, 258);  // the whole window back
  PutDistance(w, dist, 32768);
  lit.Put(w, 256);
  Bytes expected = start;
  // Reference copy on a flat buffer, byte by byte, so overlapping matches come out right without
  // any wrapping.
  auto copy = [&](size_t length, size_t distance) {
    for (size_t i = 0; i < length; i++) expected.push_back(expected[expected.size() - distance]);
  };
  copy(20, 32700);
  copy(30, 25);
  copy(258, 32768);
  ExpectOutput(DecodeInMemory(w.Finish()), 0, expected);
}

// A fixed block of `before` literals, then a match of `length` bytes from
// `distance` back, then 40 literals: enough input after the match for the
// fast loop to take it.
Bytes MatchAfterLiterals(size_t before, int length, int distance) {
  Code lit = FixedLiterals(), dist = FixedDistances();
  BitWriter w;
  w.Put(1, 1);
  w.Put(1, 2);
  for (size_t i = 0; i < before; i++) lit.Put(w, 'a' + (int)(i % 26));
  PutLength(w, lit, length);
  PutDistance(w, dist, distance);
  for (int i = 0; i < 40; i++) lit.Put(w, '0' + i % 10);
  lit.Put(w, 256);
  return w.Finish();
}

// The bytes MatchAfterLiterals decodes to when the match is valid.
Bytes MatchAfterLiteralsOutput(size_t before, int length, int distance) {
  Bytes out;
  for (size_t i = 0; i < before; i++) out.push_back((uint8_t)('a' + i % 26));
  for (int i = 0; i < length; i++) out.push_back(out[out.size() - distance]);
  for (int i = 0; i < 40; i++) out.push_back((uint8_t)('0' + i % 10));
  return out;
}

// Each stream stands alone: a distance reaching before its first byte is
// damage, also when an earlier stream left bytes in the window there; once
// the stream has made that many bytes, or filled the window, the distance
// is sound.
TEST_F(InflateTest, DistancesBeforeTheStreamsStartAreDamage) {
  Code lit = FixedLiterals(), dist = FixedDistances();
  BitWriter back;  // reaches 8 bytes behind its own start
  back.Put(1, 1);
  back.Put(1, 2);
  PutLength(back, lit, 8);
  PutDistance(back, dist, 8);
  lit.Put(back, 'z');
  lit.Put(back, 256);
  Bytes reachBack = back.Finish();

  ExpectOutput(DecodeInMemory(reachBack), 1, {});
  // After a stream that filled the whole window.
  Bytes full = fixture::MakeData("random", 32768, 5);
  BitWriter first;
  PutStoredBlock(first, true, full);
  ExpectOutput(DecodeInMemory(first.Finish()), 0, full);
  ExpectOutput(DecodeInMemory(reachBack), 1, {});

  struct Case {
    const char* name;
    size_t before;
    int length;
    int distance;
    bool sound;
  };
  const Case cases[] = {
      {"back to the first byte", 100, 10, 100, true},
      {"one byte before it", 100, 10, 101, false},
      {"well before it", 100, 10, 200, false},
      {"the longest distance", 100, 258, 32768, false},
      {"a match longer than what is behind it", 3, 258, 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes stream = MatchAfterLiterals(c.before, c.length, c.distance);
    Decoded d = DecodeInMemory(stream);
    if (c.sound) {
      ExpectOutput(d, 0, MatchAfterLiteralsOutput(c.before, c.length, c.distance));
    } else {
      // Nothing reached the sink: the window was never full.
      ExpectOutput(d, 1, {});
    }
  }

  // Once the stream itself filled the window, every distance is in it.
  Bytes start = fixture::MakeData("random", 32868, 6);
  BitWriter filled;
  PutStoredBlock(filled, false, start);
  filled.Put(1, 1);
  filled.Put(1, 2);
  PutLength(filled, lit, 258);
  PutDistance(filled, dist, 32768);
  for (int i = 0; i < 40; i++) lit.Put(filled, 'q');
  lit.Put(filled, 256);
  Bytes expected = start;
  for (int i = 0; i < 258; i++) expected.push_back(expected[expected.size() - 32768]);
  expected.insert(expected.end(), 40, 'q');
  ExpectOutput(DecodeInMemory(filled.Finish()), 0, expected);
}

// Input in blocks of any size decodes to the same bytes, with the same
// result and the same input taken, as the whole stream in one block.
TEST_F(InflateTest, InputInBlocksOfAnySizeDecodesTheSame) {
  struct Case {
    std::string name;
    Bytes stream;
  };
  std::vector<Case> cases;
  for (const char* kind : {"text", "binary", "random"}) {
    Bytes data = MakeKind(kind, 70000, 17);
    for (int level : {0, 1, 6, 9})
      cases.push_back(
          {std::string(kind) + " level " + std::to_string(level), Deflate(data, level)});
    cases.push_back({std::string(kind) + " fixed", Deflate(data, 6, Z_FIXED)});
  }
  cases.push_back({"empty", Deflate({}, 6)});
  cases.push_back({"match before the start", MatchAfterLiterals(100, 10, 200)});
  Bytes truncated = Deflate(MakeKind("text", 50000, 3), 9);
  truncated.resize(truncated.size() / 2);
  cases.push_back({"truncated", truncated});
  for (const Case& c : cases) {
    // Bytes after the stream may be looked at, never decoded.
    Bytes padded = c.stream;
    padded.insert(padded.end(), {0xff, 0x00, 0xff, 0x00});
    Decoded whole = DecodeInMemory(padded);
    for (size_t step : {(size_t)1, (size_t)7, (size_t)64, (size_t)4096}) {
      SCOPED_TRACE(c.name + ", " + std::to_string(step) + " bytes at a time");
      Decoded d = DecodeInSteps(padded, step);
      EXPECT_EQ(d.result, whole.result);
      ASSERT_TRUE(d.out == whole.out)
          << "got " << d.out.size() << " bytes, want " << whole.out.size();
      if (whole.result == INFLATE_OK) EXPECT_EQ(d.taken, whole.taken);
    }
  }
}

// --- real encoders ---

TEST_F(InflateTest, ZlibStreamsDecodeExactlyAndTakeNoInputBeyondByteWise) {
  struct Setting {
    int level;
    int strategy;
  };
  std::vector<Setting> settings;
  for (int level = 0; level <= 9; level++) settings.push_back({level, Z_DEFAULT_STRATEGY});
  settings.push_back({6, Z_FIXED});
  settings.push_back({9, Z_FIXED});
  settings.push_back({6, Z_HUFFMAN_ONLY});
  settings.push_back({6, Z_RLE});
  const size_t sizes[] = {0, 1, 100, 32767, 32768, 32769, 65535, 65536, 65537, 150000};
  const char* kinds[] = {"text", "binary", "zero", "random"};
  for (const char* kind : kinds) {
    for (size_t size : sizes) {
      Bytes data = MakeKind(kind, size, (uint32_t)size + 3);
      for (const Setting& s : settings) {
        SCOPED_TRACE(::testing::Message() << kind << " " << size << " bytes, level " << s.level
                                          << ", strategy " << s.strategy);
        Bytes stream = Deflate(data, s.level, s.strategy);
        // Bytes after the stream may be looked at, never decoded.
        Bytes padded = stream;
        padded.insert(padded.end(), {0xff, 0x00, 0xff, 0x00});
        size_t mostTaken = ByteWiseModel(padded).Run();
        Decoded d = DecodeInMemory(padded);
        ASSERT_EQ(d.result, 0);
        ASSERT_TRUE(d.out == data);
        // At least the stream itself, at most the byte-wise look-ahead.
        EXPECT_GE(d.taken, stream.size());
        EXPECT_LE(d.taken, mostTaken);
        EXPECT_EQ(decoder_->inAvail, padded.size() - d.taken);
      }
    }
  }
}

// Archives from two different encoders, each entry decoded from its raw data.
TEST_F(InflateTest, ArchiveEntriesFromRealZippersDecodeExactly) {
  fixture::TempDir dir;
  std::map<std::string, Bytes> files;
  std::vector<std::string> names;
  const size_t sizes[] = {0, 1000, 32767, 32768, 32769, 65535, 65536, 65537, 300000};
  for (const char* kind : {"text", "binary", "zero", "random"}) {
    for (size_t size : sizes) {
      std::string name = std::string(kind) + "_" + std::to_string(size);
      files[name] = MakeKind(kind, size, (uint32_t)size + 11);
      fixture::WriteFile(dir / name, files[name]);
      names.push_back(name);
    }
  }
  struct Archiver {
    std::string label;
    Bytes zip;
  };
  std::vector<Archiver> archives;
  for (int level = 1; level <= 9; level++)
    archives.push_back({"zip -" + std::to_string(level),
                        fixture::ZipWithInfoZip(dir.path(), names, "-" + std::to_string(level))});
  archives.push_back({"7z -mx=9", fixture::ZipWith7z(dir.path(), names, "-mx=9")});
  archives.push_back({"7z -mx=1", fixture::ZipWith7z(dir.path(), names, "-mx=1")});
  for (const Archiver& archive : archives) {
    ASSERT_FALSE(archive.zip.empty()) << archive.label;
    int deflated = 0;
    for (const ArchiveEntry& entry : ListEntries(archive.zip)) {
      SCOPED_TRACE(archive.label + " " + entry.name);
      // Zip programs store entries that don't shrink, such as empty ones; these have no deflate
      // stream to decode.
      if (entry.method != 8) continue;
      deflated++;
      // Exactly the compressed bytes with nothing behind them, so the decoder must finish without
      // any look-ahead to spare.
      Bytes stream(archive.zip.begin() + entry.dataOffset,
                   archive.zip.begin() + entry.dataOffset + entry.compressedSize);
      Decoded d = DecodeInMemory(stream);
      ASSERT_EQ(d.result, 0);
      ASSERT_TRUE(d.out == files[entry.name]);
    }
    // Each archive holds 36 files; this keeps the test from passing with nearly all of them
    // skipped.
    EXPECT_GT(deflated, 20) << archive.label;
  }
}

// An entry's stream that reaches into the entry before it is damage, though
// the CRC is that of the bytes the reach would copy. The
// entry before is a whole window, so that its last bytes lie just behind
// the window position where the next stream starts.
TEST(InflateRun, AnEntryReachingIntoTheEntryBeforeIsDamage) {
  Bytes first = fixture::MakeData("random", WINDOW_SIZE, 8);
  Code lit = FixedLiterals(), dist = FixedDistances();
  BitWriter back;
  back.Put(1, 1);
  back.Put(1, 2);
  PutLength(back, lit, 8);
  PutDistance(back, dist, 8);
  lit.Put(back, 'z');
  lit.Put(back, 256);
  Bytes carried(first.end() - 8, first.end());
  carried.push_back('z');
  fixture::RawEntry second;
  second.name = "second.bin";
  second.data = back.Finish();
  second.method = 8;
  second.crcGiven = true;
  second.crc = fixture::Crc32(carried.data(), carried.size());
  second.uncompressedGiven = true;
  second.uncompressedSize = (uint32_t)carried.size();

  fixture::ExtractHarness harness;
  EXPECT_EQ(
      harness.Extract(fixture::BuildArchive({fixture::DeflatedEntry("first.bin", first), second})),
      ABORT_STOP);
  ASSERT_EQ(fixture::BoxTexts().size(), 1u);
  // The stream stops at the distance: its output falls short of the size.
  EXPECT_EQ(
      fixture::BoxTexts()[0].rfind("ZIP damaged: file C:\\out\\second.bin: less data than", 0), 0u)
      << fixture::BoxTexts()[0];
  EXPECT_EQ(gSession.exitCode, EXIT_DAMAGED);
  EXPECT_FALSE(fixture::FileExists(harness.Host("out/second.bin")));
  EXPECT_TRUE(fixture::ReadFile(harness.Host("out/first.bin")) == first);
}

// The whole run in file mode: reader, output blocks, CRC check, files.
TEST(InflateRun, DeflatedEntriesExtractThroughTheReader) {
  fixture::TempDir dir;
  std::map<std::string, Bytes> files;
  std::vector<std::string> names;
  for (const char* kind : {"text", "binary", "random"}) {
    for (size_t size : {0, 2047, 2048, 40000, 70000}) {
      std::string name = std::string(kind) + "_" + std::to_string(size);
      files[name] = MakeKind(kind, size, (uint32_t)size + 2);
      fixture::WriteFile(dir / name, files[name]);
      names.push_back(name);
    }
  }
  for (const std::string& options : {std::string("-9"), std::string("-1")}) {
    // Each option gets a harness of its own.
    fixture::ExtractHarness harness;
    ASSERT_EQ(harness.Extract(fixture::ZipWithInfoZip(dir.path(), names, options)), 0)
        << ::testing::PrintToString(fixture::BoxTexts());
    for (const std::string& name : names)
      EXPECT_TRUE(fixture::ReadFile(harness.Host("out/" + name)) == files[name]) << name;
  }
}

// An entry's data comes from the byte source in blocks of up to IO_BLOCK
// bytes: the decoder must take the whole stream and never more, so never
// refill further, than fetching byte by byte would, however its blocks
// fall.
TEST_F(InflateTest, BlocksOfEntryDataTakeNoInputBeyondByteWiseFetching) {
  Bytes data = MakeKind("text", 120000, 9);
  Bytes binary = MakeKind("binary", 50000, 4);
  data.insert(data.end(), binary.begin(), binary.end());
  AllocateMessageBuffer();  // as start-up has it, for the reports
  for (int level : {1, 6, 9}) {
    Bytes stream = Deflate(data, level);
    // Entry data sized to end exactly at the stream, one byte after, and
    // with a whole block more.
    for (size_t junk : {(size_t)0, (size_t)1, (size_t)2048}) {
      SCOPED_TRACE(::testing::Message() << "level " << level << ", " << junk << " extra");
      Bytes entryData = stream;
      entryData.insert(entryData.end(), junk, 0x77);
      size_t fetched = ByteWiseModel(entryData).Run();
      Decoded d = DecodeInSteps(entryData, IO_BLOCK);
      ASSERT_EQ(d.result, 0);
      ASSERT_TRUE(d.out == data);
      size_t mostRead = std::min((fetched + IO_BLOCK - 1) / IO_BLOCK * IO_BLOCK, entryData.size());
      size_t read = d.taken + decoder_->inAvail;
      EXPECT_LE(read, mostRead);
      EXPECT_GE(d.taken, stream.size());
      EXPECT_LE(d.taken, fetched);
    }
  }
}

// --- damaged input ---

TEST_F(InflateTest, TruncatedStreamsEndWithResultOne) {
  Code lit = FixedLiterals(), dist = FixedDistances();
  BitWriter stored;
  PutStoredBlock(stored, false, Text("stored part"));
  stored.Put(1, 1);
  stored.Put(1, 2);
  for (char ch : std::string("fixed")) lit.Put(stored, ch);
  PutLength(stored, lit, 100);
  PutDistance(stored, dist, 1);
  lit.Put(stored, 256);
  struct Case {
    const char* name;
    Bytes stream;
  };
  const Case cases[] = {
      {"stored then fixed", stored.Finish()},
      {"dynamic", Deflate(MakeKind("text", 3000), 9)},
      {"several dynamic blocks", Deflate(MakeKind("binary", 70000), 6)},
  };
  for (const Case& c : cases) {
    // The uncut stream must decode first; otherwise the failures below would prove nothing about
    // the cuts.
    ASSERT_EQ(DecodeInMemory(c.stream).result, 0) << c.name;
    // Short streams are cut at every byte, longer ones at every 37th; both start with an empty
    // input.
    size_t step = c.stream.size() > 1000 ? 37 : 1;
    for (size_t cut = 0; cut < c.stream.size(); cut += step) {
      SCOPED_TRACE(::testing::Message() << c.name << " cut to " << cut);
      Bytes part(c.stream.begin(), c.stream.begin() + cut);
      Decoded d = DecodeInMemory(part);
      ASSERT_EQ(d.result, 1);
      // Nothing but whole windows left the decoder.
      EXPECT_EQ(d.out.size() % WINDOW_SIZE, 0u);
    }
  }
}

TEST_F(InflateTest, ResourceOutputStopsAtTheLimit) {
  Bytes data = MakeKind("text", 5000, 3);
  Bytes stream = Deflate(data, 9);
  struct Case {
    size_t room;
    int result;
    size_t written;
  };
  const Case cases[] = {
      {5000, 0, 5000},                     // exactly enough
      {100000, 0, 5000}, {4999, 1, 4999},  // filled up to the limit, then stopped
      {2048, 1, 2048},   {10, 1, 10},     {0, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.room);
    Decoded d = DecodeInMemory(stream, c.room);
    EXPECT_EQ(d.result, c.result);
    ASSERT_EQ(d.out.size(), c.written);
    EXPECT_TRUE(std::equal(d.out.begin(), d.out.end(), data.begin()));
  }

  // Without a limit nothing may be written.
  Bytes block(100, 0xa5);
  uint8_t* end = block.data();
  EXPECT_EQ(InflateInMemory(decoder_, stream.data(), (uint32_t)stream.size(), &end, nullptr), 1);
  EXPECT_EQ(end, block.data());
  EXPECT_EQ(block, Bytes(100, 0xa5));
}

// A decoder is one block, its tables in it: decoding asks for no memory,
// stream after stream. When the block cannot be had there is no decoder,
// nothing is left allocated and nothing is reported: its owners report it.
TEST_F(InflateTest, DecoderIsOneBlockAndDecodingAsksForNoMemory) {
  Bytes data = MakeKind("text", 20000);
  struct Case {
    const char* name;
    Bytes stream;
  };
  const Case cases[] = {
      {"dynamic", Deflate(data, 9)},
      {"fixed", Deflate(data, 6, Z_FIXED)},
      {"stored", Deflate(data, 0)},
  };
  Bytes block(30000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int run = 0; run < 2; run++) {
      native::FailAllocation(1000000);  // counts without failing
      uint8_t* end = block.data();
      ASSERT_EQ(InflateInMemory(decoder_, c.stream.data(), (uint32_t)c.stream.size(), &end,
                                block.data() + block.size()),
                INFLATE_OK);
      EXPECT_EQ(native::AllocationsSinceFailSet(), 0);
      native::FailAllocation(0);
      EXPECT_TRUE(std::equal(data.begin(), data.end(), block.begin()));
    }
  }
  EXPECT_EQ(native::OutstandingAllocations(), baseline_);

  native::FailAllocation(1000000);
  InflateState* another = NewInflateState();
  EXPECT_EQ(native::AllocationsSinceFailSet(), 1);
  native::FailAllocation(0);
  ASSERT_NE(another, nullptr);
  FreeInflateState(another);
  EXPECT_EQ(native::OutstandingAllocations(), baseline_);

  native::ClearBoxes();
  native::FailAllocation(1);
  EXPECT_EQ(NewInflateState(), nullptr);
  native::FailAllocation(0);
  EXPECT_TRUE(native::Boxes().empty());
  EXPECT_EQ(native::OutstandingAllocations(), baseline_);
}

}  // namespace
