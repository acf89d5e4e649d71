// Raw Deflate (RFC 1951) decoding: block headers, the three block kinds, and
// the 32768-byte sliding window delivered to the output area.
//
// Input is taken straight from the current input block, which the stream's
// source fills with this stream's bytes only, a block per call; nothing past
// the block is ever read. The hot loop loads whole words from the block and,
// when it stops, gives back the whole bytes it loaded but did not use.
//
// Bits that never arrived (a truncated stream) are not made up: bitCount
// counts delivered bits only, and dropping more bits than were delivered ends
// decoding with INFLATE_BAD_DATA. A valid stream only ever looks ahead into
// them.
#include "inflate/inflate.h"

#include <string.h>

#include "core/state.h"
#include "platform/platform.h"

enum { BLOCK_STORED = 0, BLOCK_FIXED = 1, BLOCK_DYNAMIC = 2 };
enum {
  CODE_LENGTH_CODES = 19,
  MAX_LITERAL_CODES = 286,
  MAX_DISTANCE_CODES = 30,
  FIXED_LITERAL_CODES = 288,
  CODE_LENGTH_LOOKUP_BITS = 7,
  // The fixed codes fit one level each: no code is longer than 9 bits.
  FIXED_LITERAL_BITS = 9,
  FIXED_DISTANCE_BITS = 5,
  // Bytes the fast loop wants left in the input block: one whole word to load.
  FAST_INPUT_MARGIN = 8,
};

// Where each set lives in the run's table storage. Dynamic sets are complete
// when they are used, so their bound holds; the fixed sets and the code length
// set have a single level.
enum {
  FIXED_LITERAL_AT = 0,
  FIXED_DISTANCE_AT = FIXED_LITERAL_AT + (1 << FIXED_LITERAL_BITS),
  CODE_LENGTH_AT = FIXED_DISTANCE_AT + (1 << FIXED_DISTANCE_BITS),
  LITERAL_AT = CODE_LENGTH_AT + (1 << CODE_LENGTH_LOOKUP_BITS),
  DISTANCE_AT = LITERAL_AT + HuffmanStorageBound(MAX_LITERAL_CODES, LITERAL_LOOKUP_BITS),
  TABLE_ENTRIES = DISTANCE_AT + HuffmanStorageBound(MAX_DISTANCE_CODES, DISTANCE_LOOKUP_BITS),
};
static_assert(2 * LITERAL_LOOKUP_BITS >= MAX_STREAM_CODE_BITS &&
                  2 * DISTANCE_LOOKUP_BITS >= MAX_STREAM_CODE_BITS,
              "the storage bound assumes two levels at most");

// The code loops' own result besides INFLATE_OK and INFLATE_BAD_DATA: the
// block goes on (the slow step decoded a symbol, or the fast loop ran low on
// input).
constexpr int CODES_GO_ON = -1;

// The stream of the call in progress: copied at the start of each call to
// Inflate and read only below it.
static InflateStream current;

// --- bit input, one byte at a time ---

// The source's next block once the current one is used up; false when the
// input has ended.
static bool NextBlock() {
  uint32_t got = current.nextInput();
  gState.inAvail = (int32_t)got;
  return got != 0;
}

static inline bool FetchByte() {
  if (gState.inAvail <= 0 && !NextBlock()) return false;
  gState.inAvail--;
  gState.inputByte = *gState.inPtr++;
  return true;
}

// Fetches whole bytes until n bits are held; stops short when input runs out.
static inline void NeedBits(unsigned n) {
  while (gState.bitCount < n) {
    if (!FetchByte()) return;
    gState.bitBuffer |= (uint32_t)gState.inputByte << gState.bitCount;
    gState.bitCount = (uint16_t)(gState.bitCount + 8);
  }
}

static inline unsigned PeekBits(unsigned n) { return gState.bitBuffer & bitMasks[n]; }

// False when the stream ended before these bits.
static inline bool DropBits(unsigned n) {
  if (n > gState.bitCount) return false;
  gState.bitBuffer >>= n;
  gState.bitCount = (uint16_t)(gState.bitCount - n);
  return true;
}

static bool ReadBits(unsigned n, unsigned* value) {
  NeedBits(n);
  *value = PeekBits(n);
  return DropBits(n);
}

// --- output through the window ---

static int FlushWindow(uint16_t count) {
  const uint8_t* from = gState.window;
  unsigned left = count;
  while (left) {
    unsigned piece = IO_BLOCK - (unsigned)gState.outCount;
    if (piece > left) piece = left;
    // The sink's block ends at outLimit: fill it up to there and stop.
    uint8_t* limit = current.outLimit;
    size_t room = limit && limit > gState.outPtr ? (size_t)(limit - gState.outPtr) : 0;
    if (piece > room) {
      memcpy(gState.outPtr, from, room);
      gState.outPtr += room;
      return INFLATE_BAD_DATA;
    }
    memcpy(gState.outPtr, from, piece);
    gState.outPtr += piece;
    gState.outCount += (int32_t)piece;
    if (gState.outCount == IO_BLOCK) current.flush();
    left -= piece;
    from += piece;
  }
  return INFLATE_OK;
}

static inline uint64_t LoadWord(const uint8_t* p) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  uint64_t word = 0;
  for (int i = 7; i >= 0; i--) word = word << 8 | p[i];
  return word;
#else
  uint64_t word;
  memcpy(&word, p, sizeof word);
  return word;
#endif
}

// Copies n bytes forward, one at a time in effect: a source just behind the
// destination repeats the bytes just written. The copy never ends past the
// window's 32768 bytes and the window block has 8 spare bytes behind them, so
// whole words may run over the end of the copy as long as the bytes they
// overwrite are put back.
static inline void CopyBytes(uint8_t* to, const uint8_t* from, unsigned n) {
  if (from == to) return;
  if (from > to || to - from >= 8) {
    // Each word is read before it is stored and no read overtakes a store.
    uint8_t* end = to + n;
    uint8_t saved[8];
    memcpy(saved, end, 8);
    do {
      uint8_t word[8];
      memcpy(word, from, 8);
      memcpy(to, word, 8);
      to += 8;
      from += 8;
    } while (to < end);
    memcpy(end, saved, 8);
  } else if (to - from == 1) {
    memset(to, to[-1], n);
  } else {
    while (n--) *to++ = *from++;
  }
}

// Copies a match of `length` bytes from `distance` back, in pieces that cross
// neither the window end nor the source's wrap, flushing a full window.
// FlushWindow's result.
static int CopyMatch(unsigned* position, unsigned distance, unsigned length) {
  uint8_t* window = gState.window;
  unsigned pos = *position;
  unsigned from = (pos - distance) & 0xffff;
  while (length) {
    from &= WINDOW_SIZE - 1;
    unsigned chunk = WINDOW_SIZE - (from > pos ? from : pos);
    if (chunk > length) chunk = length;
    length -= chunk;
    CopyBytes(window + pos, window + from, chunk);
    pos += chunk;
    from += chunk;
    if (pos == WINDOW_SIZE) {
      int result = FlushWindow(WINDOW_SIZE);
      pos = 0;
      if (result != INFLATE_OK) {
        *position = pos;
        return result;
      }
    }
  }
  *position = pos;
  return INFLATE_OK;
}

// FlushWindow's result.
static inline int PutByte(unsigned byte) {
  gState.window[gState.windowPos] = (uint8_t)byte;
  gState.windowPos++;
  if (gState.windowPos < WINDOW_SIZE) return INFLATE_OK;
  int result = FlushWindow(WINDOW_SIZE);
  gState.windowPos = 0;
  return result;
}

// --- codes ---

// Resolves one code through the levels of `table`; false for an invalid
// code or one that needs bits that never arrived.
static bool DecodeSymbol(const HuffmanEntry* table, unsigned bits, const HuffmanEntry** found) {
  NeedBits(bits);
  const HuffmanEntry* entry = table + PeekBits(bits);
  while (entry->op > OP_LITERAL) {
    if (entry->op == OP_INVALID) return false;
    if (!DropBits(entry->bits)) return false;
    unsigned subBits = entry->op - 16u;
    NeedBits(subBits);
    entry = table + entry->value + PeekBits(subBits);
  }
  if (!DropBits(entry->bits)) return false;
  *found = entry;
  return true;
}

// One literal, match or end of block through the byte-wise input.
// INFLATE_OK at end of block, INFLATE_BAD_DATA, or CODES_GO_ON.
static int DecodeOneSlowly(const HuffmanEntry* literals, const HuffmanEntry* distances,
                           unsigned literalBits, unsigned distanceBits) {
  const HuffmanEntry* entry;
  if (!DecodeSymbol(literals, literalBits, &entry)) return INFLATE_BAD_DATA;
  if (entry->op == OP_LITERAL)
    return PutByte(entry->value) == INFLATE_OK ? CODES_GO_ON : INFLATE_BAD_DATA;
  if (entry->op == OP_END_OF_BLOCK) return INFLATE_OK;
  unsigned extra;
  if (!ReadBits(entry->op, &extra)) return INFLATE_BAD_DATA;
  unsigned length = entry->value + extra;
  if (!DecodeSymbol(distances, distanceBits, &entry)) return INFLATE_BAD_DATA;
  if (!ReadBits(entry->op, &extra)) return INFLATE_BAD_DATA;
  unsigned distance = entry->value + extra;
  unsigned pos = gState.windowPos;
  int result = CopyMatch(&pos, distance, length);
  gState.windowPos = (uint16_t)pos;
  return result == INFLATE_OK ? CODES_GO_ON : INFLATE_BAD_DATA;
}

// FlushWindow of a full window from the fast loop; false when the output
// must stop.
static bool FlushFullWindow(unsigned* pos) {
  *pos = 0;
  return FlushWindow(WINDOW_SIZE) == INFLATE_OK;
}

// The same decoding while the input block holds at least FAST_INPUT_MARGIN
// bytes, with the bit and window state in locals. Each refill loads a whole
// word and tops `hold` up to 56 or more valid bits without a branch per byte:
// enough for a whole match (at most 48 bits) or for the literals that the
// first-level table resolves, up to three per refill.
// INFLATE_OK at end of block, INFLATE_BAD_DATA, or CODES_GO_ON when the
// input runs low.
static int DecodeFast(const HuffmanEntry* literals, const HuffmanEntry* distances,
                      unsigned literalBits, unsigned distanceBits) {
  if (gState.inAvail < FAST_INPUT_MARGIN) return CODES_GO_ON;
  const uint8_t* const start = gState.inPtr;
  const uint8_t* const end = start + gState.inAvail;
  const uint8_t* in = start;
  uint64_t hold = gState.bitBuffer;
  unsigned have = gState.bitCount;
  uint8_t* const window = gState.window;
  unsigned pos = gState.windowPos;
  const unsigned literalMask = (1u << literalBits) - 1;
  const unsigned distanceMask = (1u << distanceBits) - 1;
  int result = CODES_GO_ON;

// Bytes past `have` that were loaded before are loaded again over the same
// bits, so OR-ing the word in is exact.
#define REFILL()                       \
  do {                                 \
    hold |= LoadWord(in) << have;      \
    in += (63 - have) >> 3;            \
    have |= 56;                        \
  } while (0)
#define DROP(n)     \
  do {              \
    hold >>= (n);   \
    have -= (n);    \
  } while (0)
#define PUT(byte)                                                   \
  do {                                                              \
    window[pos] = (uint8_t)(byte);                                  \
    if (++pos == WINDOW_SIZE && !FlushFullWindow(&pos)) goto bad;   \
  } while (0)
// Follows sub-table links from `entry` to its leaf; an invalid code ends
// the block as bad data.
#define FOLLOW_LINKS(table)                                                    \
  do {                                                                         \
    while (entry.op > OP_LITERAL) {                                            \
      if (entry.op == OP_INVALID) goto bad;                                    \
      DROP(entry.bits);                                                        \
      entry = table[entry.value + ((unsigned)hold & ((1u << (entry.op - 16)) - 1))]; \
    }                                                                          \
  } while (0)

  while (end - in >= FAST_INPUT_MARGIN) {
    REFILL();
    HuffmanEntry entry = literals[hold & literalMask];
    if (entry.op == OP_LITERAL) {
      // A run of literals: each found in the first level takes at most
      // literalBits of the 56 held, so three need no refill between them.
      for (int run = 0; run < 3 && entry.op == OP_LITERAL; run++) {
        DROP(entry.bits);
        PUT(entry.value);
        entry = literals[hold & literalMask];
      }
      if (end - in < FAST_INPUT_MARGIN) break;
      REFILL();
    }
    FOLLOW_LINKS(literals);
    DROP(entry.bits);
    if (entry.op == OP_LITERAL) {
      PUT(entry.value);
      continue;
    }
    if (entry.op == OP_END_OF_BLOCK) {
      result = INFLATE_OK;
      goto done;
    }
    unsigned length = entry.value + ((unsigned)hold & ((1u << entry.op) - 1));
    DROP(entry.op);

    entry = distances[hold & distanceMask];
    FOLLOW_LINKS(distances);
    DROP(entry.bits);
    unsigned distance = entry.value + ((unsigned)hold & ((1u << entry.op) - 1));
    DROP(entry.op);

    unsigned from = (pos - distance) & (WINDOW_SIZE - 1);
    // In place when neither side crosses the window end; a source ahead of
    // the destination (an older stretch of the window) copies forward too.
    if (pos + length < WINDOW_SIZE && (from < pos || from + length <= WINDOW_SIZE)) {
      CopyBytes(window + pos, window + from, length);
      pos += length;
    } else if (CopyMatch(&pos, distance, length) != INFLATE_OK) {
      goto bad;
    }
  }
  goto done;
#undef REFILL
#undef DROP
#undef PUT
#undef FOLLOW_LINKS

bad:
  result = INFLATE_BAD_DATA;
done:
  // Give back the whole bytes loaded but not used, never more than this
  // call took from the block.
  unsigned back = have >> 3;
  if (back > (unsigned)(in - start)) back = (unsigned)(in - start);
  in -= back;
  have -= back * 8;
  gState.inPtr = in;
  gState.inAvail -= (int32_t)(in - start);
  if (in > start) gState.inputByte = in[-1];
  gState.bitBuffer = (uint32_t)hold & (uint32_t)((1ull << have) - 1);
  gState.bitCount = (uint16_t)have;
  gState.windowPos = (uint16_t)pos;
  return result;
}

// INFLATE_OK at the end of block, else INFLATE_BAD_DATA.
static int DecodeCodes(const HuffmanEntry* literals, const HuffmanEntry* distances, int literalBits,
                int distanceBits) {
  for (;;) {
    int result = DecodeFast(literals, distances, (unsigned)literalBits, (unsigned)distanceBits);
    if (result != CODES_GO_ON) return result;
    result = DecodeOneSlowly(literals, distances, (unsigned)literalBits, (unsigned)distanceBits);
    if (result != CODES_GO_ON) return result;
  }
}

// --- blocks ---

static int DecodeStoredBlock() {
  DropBits(gState.bitCount & 7u);
  unsigned length, complement;
  if (!ReadBits(16, &length)) return INFLATE_BAD_DATA;
  NeedBits(16);
  complement = PeekBits(16);
  if (complement != (~length & 0xffffu)) return INFLATE_BAD_DATA;
  if (!DropBits(16)) return INFLATE_BAD_DATA;

  // Whole bytes fetched ahead come first, then the rest straight from input.
  while (length && gState.bitCount >= 8) {
    if (PutByte(gState.bitBuffer & 0xff) != INFLATE_OK) return INFLATE_BAD_DATA;
    DropBits(8);
    length--;
  }
  while (length) {
    if (gState.inAvail <= 0 && !NextBlock()) return INFLATE_BAD_DATA;
    unsigned piece = length;
    if (piece > (unsigned)gState.inAvail) piece = (unsigned)gState.inAvail;
    if (piece > (unsigned)(WINDOW_SIZE - gState.windowPos)) piece = (unsigned)(WINDOW_SIZE - gState.windowPos);
    memcpy(gState.window + gState.windowPos, gState.inPtr, piece);
    gState.inPtr += piece;
    gState.inAvail -= (int32_t)piece;
    gState.inputByte = gState.inPtr[-1];
    gState.windowPos = (uint16_t)(gState.windowPos + piece);
    length -= piece;
    if (gState.windowPos == WINDOW_SIZE) {
      int result = FlushWindow(WINDOW_SIZE);
      gState.windowPos = 0;
      if (result != INFLATE_OK) return INFLATE_BAD_DATA;
    }
  }
  return INFLATE_OK;
}

// Builds one code set of a block into `table`. An incomplete set is bad data
// unless the caller can use it (the fixed distance code).
static int BuildCodeSet(const uint16_t* lengths, unsigned count, unsigned simpleCount,
                        const uint16_t* base, const uint16_t* extra, bool incompleteUsable,
                        HuffmanEntry* table, unsigned capacity, int* bits) {
  switch (BuildHuffmanTable(lengths, (uint16_t)count, (uint16_t)simpleCount, base, extra, table,
                            capacity, bits)) {
    case HUFFMAN_COMPLETE:
      return INFLATE_OK;
    case HUFFMAN_INCOMPLETE:
      return incompleteUsable ? INFLATE_OK : INFLATE_BAD_DATA;
    case HUFFMAN_OVERSUBSCRIBED:
      return INFLATE_BAD_CODES;
    default:
      return INFLATE_BAD_DATA;  // beyond the bound: no stream of this format
  }
}

// The fixed code's two sets, into their places in fresh storage.
static void BuildFixedTables(HuffmanEntry* tables) {
  uint16_t lengths[FIXED_LITERAL_CODES];
  unsigned i = 0;
  for (; i < 144; i++) lengths[i] = 8;
  for (; i < 256; i++) lengths[i] = 9;
  for (; i < 280; i++) lengths[i] = 7;
  for (; i < FIXED_LITERAL_CODES; i++) lengths[i] = 8;
  int bits = FIXED_LITERAL_BITS;
  BuildHuffmanTable(lengths, FIXED_LITERAL_CODES, 257, lengthBase, lengthExtra,
                    tables + FIXED_LITERAL_AT, 1 << FIXED_LITERAL_BITS, &bits);
  // Distance codes 30 and 31 have no symbol: they are invalid entries.
  for (i = 0; i < MAX_DISTANCE_CODES; i++) lengths[i] = 5;
  bits = FIXED_DISTANCE_BITS;
  BuildHuffmanTable(lengths, MAX_DISTANCE_CODES, 0, distanceBase, distanceExtra,
                    tables + FIXED_DISTANCE_AT, 1 << FIXED_DISTANCE_BITS, &bits);
}

// The run's table storage, obtained and given the fixed code at first use.
static HuffmanEntry* RunTables() {
  if (!gState.huffmanTables) {
    HuffmanEntry* tables =
        (HuffmanEntry*)LocalAlloc(LMEM_FIXED, TABLE_ENTRIES * sizeof(HuffmanEntry));
    if (!tables) return 0;
    BuildFixedTables(tables);
    gState.huffmanTables = tables;
  }
  return gState.huffmanTables;
}

void FreeDecoderTables() {
  if (gState.huffmanTables) LocalFree((HLOCAL)gState.huffmanTables);
  gState.huffmanTables = 0;
}

static int DecodeFixedBlock() {
  HuffmanEntry* tables = RunTables();
  if (!tables) return INFLATE_NO_MEMORY;
  return DecodeCodes(tables + FIXED_LITERAL_AT, tables + FIXED_DISTANCE_AT, FIXED_LITERAL_BITS,
                     FIXED_DISTANCE_BITS);
}

// Reads `total` code lengths through the code length code.
static int ReadCodeLengths(const HuffmanEntry* table, int bits, uint16_t* lengths,
                           unsigned total) {
  unsigned i = 0;
  unsigned previous = 0;
  while (i < total) {
    NeedBits((unsigned)bits);
    const HuffmanEntry* entry = table + PeekBits((unsigned)bits);
    // The unused pattern of a single 1-bit code has no symbol.
    if (entry->op == OP_INVALID) return INFLATE_BAD_DATA;
    if (!DropBits(entry->bits)) return INFLATE_BAD_DATA;
    unsigned symbol = entry->value;
    if (symbol < 16) {
      lengths[i++] = (uint16_t)symbol;
      previous = symbol;
      continue;
    }
    unsigned count, fill;
    if (symbol == 16) {
      if (!ReadBits(2, &count)) return INFLATE_BAD_DATA;
      count += 3;
      fill = previous;
    } else if (symbol == 17) {
      if (!ReadBits(3, &count)) return INFLATE_BAD_DATA;
      count += 3;
      fill = previous = 0;
    } else {
      if (!ReadBits(7, &count)) return INFLATE_BAD_DATA;
      count += 11;
      fill = previous = 0;
    }
    if (i + count > total) return INFLATE_BAD_DATA;
    while (count--) lengths[i++] = (uint16_t)fill;
  }
  return INFLATE_OK;
}

// The code length code of a dynamic block and, through it, the lengths of
// its two sets.
static int ReadDynamicLengths(HuffmanEntry* tables, uint16_t* lengths, unsigned* literalCount,
                              unsigned* distanceCount) {
  unsigned codeLengthCount;
  if (!ReadBits(5, literalCount) || !ReadBits(5, distanceCount) || !ReadBits(4, &codeLengthCount))
    return INFLATE_BAD_DATA;
  *literalCount += 257;
  *distanceCount += 1;
  codeLengthCount += 4;
  if (*literalCount > MAX_LITERAL_CODES || *distanceCount > MAX_DISTANCE_CODES)
    return INFLATE_BAD_DATA;

  unsigned j = 0;
  for (; j < codeLengthCount; j++) {
    unsigned length;
    if (!ReadBits(3, &length)) return INFLATE_BAD_DATA;
    lengths[codeLengthOrder[j]] = (uint16_t)length;
  }
  for (; j < CODE_LENGTH_CODES; j++) lengths[codeLengthOrder[j]] = 0;

  HuffmanEntry* table = tables + CODE_LENGTH_AT;
  int bits = CODE_LENGTH_LOOKUP_BITS;
  int result = BuildCodeSet(lengths, CODE_LENGTH_CODES, CODE_LENGTH_CODES, 0, 0, false, table,
                            1 << CODE_LENGTH_LOOKUP_BITS, &bits);
  if (result != INFLATE_OK) return result;
  return ReadCodeLengths(table, bits, lengths, *literalCount + *distanceCount);
}

static int DecodeDynamicBlock() {
  HuffmanEntry* tables = RunTables();
  if (!tables) return INFLATE_NO_MEMORY;
  uint16_t lengths[MAX_LITERAL_CODES + MAX_DISTANCE_CODES];
  unsigned literalCount, distanceCount;
  int result = ReadDynamicLengths(tables, lengths, &literalCount, &distanceCount);
  if (result != INFLATE_OK) return result;
  HuffmanEntry* literals = tables + LITERAL_AT;
  HuffmanEntry* distances = tables + DISTANCE_AT;
  int literalBits = LITERAL_LOOKUP_BITS;
  int distanceBits = DISTANCE_LOOKUP_BITS;
  result = BuildCodeSet(lengths, literalCount, 257, lengthBase, lengthExtra, false, literals,
                        DISTANCE_AT - LITERAL_AT, &literalBits);
  if (result == INFLATE_OK)
    result = BuildCodeSet(lengths + literalCount, distanceCount, 0, distanceBase, distanceExtra,
                          false, distances, TABLE_ENTRIES - DISTANCE_AT, &distanceBits);
  if (result != INFLATE_OK) return result;
  return DecodeCodes(literals, distances, literalBits, distanceBits);
}

static int DecodeBlock(int* lastBlock) {
  unsigned last, type;
  if (!ReadBits(1, &last)) return INFLATE_BAD_DATA;
  *lastBlock = (int)last;
  if (!ReadBits(2, &type)) return INFLATE_BAD_DATA;
  switch (type) {
    case BLOCK_STORED:
      return DecodeStoredBlock();
    case BLOCK_FIXED:
      return DecodeFixedBlock();
    case BLOCK_DYNAMIC:
      return DecodeDynamicBlock();
    default:
      return INFLATE_BAD_CODES;
  }
}

int Inflate(const InflateStream* stream) {
  current = *stream;
  gState.windowPos = 0;
  gState.bitCount = 0;
  gState.bitBuffer = 0;
  int last = 0;
  do {
    int result = DecodeBlock(&last);
    if (result != INFLATE_OK) return result;
  } while (!last);
  return FlushWindow(gState.windowPos);
}

// --- the memory source and sink ---

static uint32_t NoMoreInput() { return 0; }

// Every byte stays where it was decoded: the count starts over, the
// position runs on through the block.
static void KeepOutput() { gState.outCount = 0; }

int InflateInMemory(const uint8_t* in, uint32_t length, uint8_t* out, uint8_t* limit) {
  gState.inPtr = in;
  gState.inAvail = (int32_t)length;
  gState.outPtr = out;
  gState.outCount = 0;
  InflateStream memory = {NoMoreInput, KeepOutput, limit};
  return Inflate(&memory);
}
