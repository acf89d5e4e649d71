// Raw Deflate (RFC 1951) decoding: block headers, the three block kinds, and
// the 32768-byte sliding window handed to the sink.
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
//
// Every stream stands alone: a distance that reaches before the stream's
// first byte is damage, as zlib and libdeflate have it, never a look at what
// an earlier stream left in the window. Nothing real needs more: each ZIP
// entry is a stream of its own, which a reader must be able to decode
// without the entries before it (zippers reset their encoder per entry), and
// the catalog's streams are compressed one by one.
#include "inflate/inflate.h"

#include <string.h>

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

// Where each set lives in a decoder's tables. Dynamic sets are complete when
// they are used, so their counts (huffman.h) hold; the fixed sets and the
// code length set have a single level.
enum {
  FIXED_LITERAL_AT = 0,
  FIXED_DISTANCE_AT = FIXED_LITERAL_AT + (1 << FIXED_LITERAL_BITS),
  CODE_LENGTH_AT = FIXED_DISTANCE_AT + (1 << FIXED_DISTANCE_BITS),
  LITERAL_AT = CODE_LENGTH_AT + (1 << CODE_LENGTH_LOOKUP_BITS),
  DISTANCE_AT = LITERAL_AT + LITERAL_TABLE_ENTRIES,
  TABLE_ENTRIES = DISTANCE_AT + DISTANCE_TABLE_ENTRIES,
};
static_assert((int)TABLE_ENTRIES == (int)INFLATE_TABLE_ENTRIES,
              "the tables are laid out as declared");
static_assert(2 * LITERAL_LOOKUP_BITS >= MAX_STREAM_CODE_BITS &&
                  2 * DISTANCE_LOOKUP_BITS >= MAX_STREAM_CODE_BITS,
              "one sub-table level holds the rest of every code");

// The code loops' own result besides INFLATE_OK and INFLATE_BAD_DATA: the
// block goes on (the slow step decoded a symbol, or the fast loop ran low on
// input).
constexpr int CODES_GO_ON = -1;

// --- bit input, one byte at a time ---

// The source's next block once the current one is used up; false when the
// input has ended.
static bool NextBlock(InflateState* s) {
  s->inAvail = s->stream.input(s->stream.context, &s->in);
  return s->inAvail != 0;
}

// Fetches whole bytes until n bits are held; stops short when input runs out.
static inline void NeedBits(InflateState* s, unsigned n) {
  while (s->bitCount < n) {
    if (s->inAvail == 0 && !NextBlock(s)) return;
    s->inAvail--;
    s->bitBuffer |= (uint32_t)*s->in++ << s->bitCount;
    s->bitCount = (uint16_t)(s->bitCount + 8);
  }
}

static inline unsigned PeekBits(const InflateState* s, unsigned n) {
  return s->bitBuffer & bitMasks[n];
}

// False when the stream ended before these bits.
static inline bool DropBits(InflateState* s, unsigned n) {
  if (n > s->bitCount) return false;
  s->bitBuffer >>= n;
  s->bitCount = (uint16_t)(s->bitCount - n);
  return true;
}

static bool ReadBits(InflateState* s, unsigned n, unsigned* value) {
  NeedBits(s, n);
  *value = PeekBits(s, n);
  return DropBits(s, n);
}

// --- output through the window ---

// The first `count` bytes of the window to the sink.
static int FlushWindow(InflateState* s, unsigned count) {
  return s->stream.output(s->stream.context, s->window, count) ? INFLATE_OK : INFLATE_BAD_DATA;
}

// The whole window to the sink; from then on every distance reaches a byte
// of this stream. The caller starts the window over.
static int FlushFullWindow(InflateState* s) {
  s->olderEnd = WINDOW_SIZE;
  return FlushWindow(s, WINDOW_SIZE);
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
// FlushWindow's result, or INFLATE_BAD_DATA for a distance before the
// stream's first byte.
static int CopyMatch(InflateState* s, unsigned* position, unsigned distance, unsigned length) {
  uint8_t* window = s->window;
  unsigned pos = *position;
  if (distance > pos && s->olderEnd == 0) return INFLATE_BAD_DATA;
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
      int result = FlushFullWindow(s);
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
static inline int PutByte(InflateState* s, unsigned byte) {
  s->window[s->windowPos] = (uint8_t)byte;
  s->windowPos++;
  if (s->windowPos < WINDOW_SIZE) return INFLATE_OK;
  s->windowPos = 0;
  return FlushFullWindow(s);
}

// --- codes ---

// Resolves one code through the levels of `table`; false for an invalid
// code or one that needs bits that never arrived.
static bool DecodeSymbol(InflateState* s, const HuffmanEntry* table, unsigned bits,
                         const HuffmanEntry** found) {
  NeedBits(s, bits);
  const HuffmanEntry* entry = table + PeekBits(s, bits);
  while (entry->op > OP_LITERAL) {
    if (entry->op == OP_INVALID) return false;
    if (!DropBits(s, entry->bits)) return false;
    unsigned subBits = entry->op - 16u;
    NeedBits(s, subBits);
    entry = table + entry->value + PeekBits(s, subBits);
  }
  if (!DropBits(s, entry->bits)) return false;
  *found = entry;
  return true;
}

// One literal, match or end of block through the byte-wise input.
// INFLATE_OK at end of block, INFLATE_BAD_DATA, or CODES_GO_ON.
static int DecodeOneSlowly(InflateState* s, const HuffmanEntry* literals,
                           const HuffmanEntry* distances, unsigned literalBits,
                           unsigned distanceBits) {
  const HuffmanEntry* entry;
  if (!DecodeSymbol(s, literals, literalBits, &entry)) return INFLATE_BAD_DATA;
  if (entry->op == OP_LITERAL)
    return PutByte(s, entry->value) == INFLATE_OK ? CODES_GO_ON : INFLATE_BAD_DATA;
  if (entry->op == OP_END_OF_BLOCK) return INFLATE_OK;
  unsigned extra;
  if (!ReadBits(s, entry->op, &extra)) return INFLATE_BAD_DATA;
  unsigned length = entry->value + extra;
  if (!DecodeSymbol(s, distances, distanceBits, &entry)) return INFLATE_BAD_DATA;
  if (!ReadBits(s, entry->op, &extra)) return INFLATE_BAD_DATA;
  unsigned distance = entry->value + extra;
  unsigned pos = s->windowPos;
  int result = CopyMatch(s, &pos, distance, length);
  s->windowPos = (uint16_t)pos;
  return result == INFLATE_OK ? CODES_GO_ON : INFLATE_BAD_DATA;
}

// FlushFullWindow from the fast loop; false when the output must stop.
static bool WindowFullInLoop(InflateState* s, unsigned* pos) {
  *pos = 0;
  return FlushFullWindow(s) == INFLATE_OK;
}

// The same decoding while the input block holds at least FAST_INPUT_MARGIN
// bytes, with the bit and window state in locals. Each refill loads a whole
// word and tops `hold` up to 56 or more valid bits without a branch per byte:
// enough for a whole match (at most 48 bits) or for the literals that the
// first-level table resolves, up to three per refill.
// INFLATE_OK at end of block, INFLATE_BAD_DATA, or CODES_GO_ON when the
// input runs low.
static int DecodeFast(InflateState* s, const HuffmanEntry* literals, const HuffmanEntry* distances,
                      unsigned literalBits, unsigned distanceBits) {
  if (s->inAvail < FAST_INPUT_MARGIN) return CODES_GO_ON;
  const uint8_t* const start = s->in;
  const uint8_t* const end = start + s->inAvail;
  const uint8_t* in = start;
  uint64_t hold = s->bitBuffer;
  unsigned have = s->bitCount;
  uint8_t* const window = s->window;
  unsigned pos = s->windowPos;
  const unsigned literalMask = (1u << literalBits) - 1;
  const unsigned distanceMask = (1u << distanceBits) - 1;
  int result = CODES_GO_ON;

// Bytes past `have` that were loaded before are loaded again over the same
// bits, so OR-ing the word in is exact.
#define REFILL()                  \
  do {                            \
    hold |= LoadWord(in) << have; \
    in += (63 - have) >> 3;       \
    have |= 56;                   \
  } while (0)
#define DROP(n)   \
  do {            \
    hold >>= (n); \
    have -= (n);  \
  } while (0)
#define PUT(byte)                                                     \
  do {                                                                \
    window[pos] = (uint8_t)(byte);                                    \
    if (++pos == WINDOW_SIZE && !WindowFullInLoop(s, &pos)) goto bad; \
  } while (0)
// Follows sub-table links from `entry` to its leaf; an invalid code ends
// the block as bad data.
#define FOLLOW_LINKS(table)                                                          \
  do {                                                                               \
    while (entry.op > OP_LITERAL) {                                                  \
      if (entry.op == OP_INVALID) goto bad;                                          \
      DROP(entry.bits);                                                              \
      entry = table[entry.value + ((unsigned)hold & ((1u << (entry.op - 16)) - 1))]; \
    }                                                                                \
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
    // the destination (the older stretch, there once the window has been
    // full) copies forward too. CopyMatch refuses the distances beyond pos
    // before that.
    if (pos + length < WINDOW_SIZE && (from < pos || from + length <= s->olderEnd)) {
      uint8_t* to = window + pos;
      pos += length;
      CopyBytes(to, window + from, length);
    } else if (CopyMatch(s, &pos, distance, length) != INFLATE_OK) {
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
  s->in = in;
  s->inAvail -= (uint32_t)(in - start);
  s->bitBuffer = (uint32_t)hold & (uint32_t)((1ull << have) - 1);
  s->bitCount = (uint16_t)have;
  s->windowPos = (uint16_t)pos;
  return result;
}

// INFLATE_OK at the end of block, else INFLATE_BAD_DATA.
static int DecodeCodes(InflateState* s, const HuffmanEntry* literals, const HuffmanEntry* distances,
                       int literalBits, int distanceBits) {
  for (;;) {
    int result = DecodeFast(s, literals, distances, (unsigned)literalBits, (unsigned)distanceBits);
    if (result != CODES_GO_ON) return result;
    result = DecodeOneSlowly(s, literals, distances, (unsigned)literalBits, (unsigned)distanceBits);
    if (result != CODES_GO_ON) return result;
  }
}

// --- blocks ---

static int DecodeStoredBlock(InflateState* s) {
  DropBits(s, s->bitCount & 7u);
  unsigned length, complement;
  if (!ReadBits(s, 16, &length)) return INFLATE_BAD_DATA;
  NeedBits(s, 16);
  complement = PeekBits(s, 16);
  if (complement != (~length & 0xffffu)) return INFLATE_BAD_DATA;
  if (!DropBits(s, 16)) return INFLATE_BAD_DATA;

  // Whole bytes fetched ahead come first, then the rest straight from input.
  while (length && s->bitCount >= 8) {
    if (PutByte(s, s->bitBuffer & 0xff) != INFLATE_OK) return INFLATE_BAD_DATA;
    DropBits(s, 8);
    length--;
  }
  while (length) {
    if (s->inAvail == 0 && !NextBlock(s)) return INFLATE_BAD_DATA;
    unsigned piece = length;
    if (piece > s->inAvail) piece = s->inAvail;
    if (piece > (unsigned)(WINDOW_SIZE - s->windowPos))
      piece = (unsigned)(WINDOW_SIZE - s->windowPos);
    memcpy(s->window + s->windowPos, s->in, piece);
    s->in += piece;
    s->inAvail -= piece;
    s->windowPos = (uint16_t)(s->windowPos + piece);
    length -= piece;
    if (s->windowPos == WINDOW_SIZE) {
      s->windowPos = 0;
      if (FlushFullWindow(s) != INFLATE_OK) return INFLATE_BAD_DATA;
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

// The fixed code's two sets, into their places in a new decoder's tables.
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

InflateState* NewInflateState() {
  InflateState* state = (InflateState*)LocalAlloc(LMEM_FIXED, sizeof(InflateState));
  if (state) BuildFixedTables(state->tables);
  return state;
}

void FreeInflateState(InflateState* state) {
  if (state) LocalFree((HLOCAL)state);
}

static int DecodeFixedBlock(InflateState* s) {
  return DecodeCodes(s, s->tables + FIXED_LITERAL_AT, s->tables + FIXED_DISTANCE_AT,
                     FIXED_LITERAL_BITS, FIXED_DISTANCE_BITS);
}

// Reads `total` code lengths through the code length code.
static int ReadCodeLengths(InflateState* s, const HuffmanEntry* table, int bits, uint16_t* lengths,
                           unsigned total) {
  unsigned i = 0;
  unsigned previous = 0;
  while (i < total) {
    NeedBits(s, (unsigned)bits);
    const HuffmanEntry* entry = table + PeekBits(s, (unsigned)bits);
    // The unused pattern of a single 1-bit code has no symbol.
    if (entry->op == OP_INVALID) return INFLATE_BAD_DATA;
    if (!DropBits(s, entry->bits)) return INFLATE_BAD_DATA;
    unsigned symbol = entry->value;
    if (symbol < 16) {
      lengths[i++] = (uint16_t)symbol;
      previous = symbol;
      continue;
    }
    unsigned count, fill;
    if (symbol == 16) {
      if (!ReadBits(s, 2, &count)) return INFLATE_BAD_DATA;
      count += 3;
      fill = previous;
    } else if (symbol == 17) {
      if (!ReadBits(s, 3, &count)) return INFLATE_BAD_DATA;
      count += 3;
      fill = previous = 0;
    } else {
      if (!ReadBits(s, 7, &count)) return INFLATE_BAD_DATA;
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
static int ReadDynamicLengths(InflateState* s, uint16_t* lengths, unsigned* literalCount,
                              unsigned* distanceCount) {
  unsigned codeLengthCount;
  if (!ReadBits(s, 5, literalCount) || !ReadBits(s, 5, distanceCount) ||
      !ReadBits(s, 4, &codeLengthCount))
    return INFLATE_BAD_DATA;
  *literalCount += 257;
  *distanceCount += 1;
  codeLengthCount += 4;
  if (*literalCount > MAX_LITERAL_CODES || *distanceCount > MAX_DISTANCE_CODES)
    return INFLATE_BAD_DATA;

  unsigned j = 0;
  for (; j < codeLengthCount; j++) {
    unsigned length;
    if (!ReadBits(s, 3, &length)) return INFLATE_BAD_DATA;
    lengths[codeLengthOrder[j]] = (uint16_t)length;
  }
  for (; j < CODE_LENGTH_CODES; j++) lengths[codeLengthOrder[j]] = 0;

  HuffmanEntry* table = s->tables + CODE_LENGTH_AT;
  int bits = CODE_LENGTH_LOOKUP_BITS;
  int result = BuildCodeSet(lengths, CODE_LENGTH_CODES, CODE_LENGTH_CODES, 0, 0, false, table,
                            1 << CODE_LENGTH_LOOKUP_BITS, &bits);
  if (result != INFLATE_OK) return result;
  return ReadCodeLengths(s, table, bits, lengths, *literalCount + *distanceCount);
}

static int DecodeDynamicBlock(InflateState* s) {
  uint16_t lengths[MAX_LITERAL_CODES + MAX_DISTANCE_CODES];
  unsigned literalCount, distanceCount;
  int result = ReadDynamicLengths(s, lengths, &literalCount, &distanceCount);
  if (result != INFLATE_OK) return result;
  HuffmanEntry* literals = s->tables + LITERAL_AT;
  HuffmanEntry* distances = s->tables + DISTANCE_AT;
  int literalBits = LITERAL_LOOKUP_BITS;
  int distanceBits = DISTANCE_LOOKUP_BITS;
  result = BuildCodeSet(lengths, literalCount, 257, lengthBase, lengthExtra, false, literals,
                        DISTANCE_AT - LITERAL_AT, &literalBits);
  if (result == INFLATE_OK)
    result = BuildCodeSet(lengths + literalCount, distanceCount, 0, distanceBase, distanceExtra,
                          false, distances, TABLE_ENTRIES - DISTANCE_AT, &distanceBits);
  if (result != INFLATE_OK) return result;
  return DecodeCodes(s, literals, distances, literalBits, distanceBits);
}

static int DecodeBlock(InflateState* s, int* lastBlock) {
  unsigned last, type;
  if (!ReadBits(s, 1, &last)) return INFLATE_BAD_DATA;
  *lastBlock = (int)last;
  if (!ReadBits(s, 2, &type)) return INFLATE_BAD_DATA;
  switch (type) {
    case BLOCK_STORED:
      return DecodeStoredBlock(s);
    case BLOCK_FIXED:
      return DecodeFixedBlock(s);
    case BLOCK_DYNAMIC:
      return DecodeDynamicBlock(s);
    default:
      return INFLATE_BAD_CODES;
  }
}

int Inflate(InflateState* state, const DecoderStream* stream) {
  state->stream = *stream;
  state->inAvail = 0;
  state->bitCount = 0;
  state->bitBuffer = 0;
  state->windowPos = 0;
  state->olderEnd = 0;
  int last = 0;
  do {
    int result = DecodeBlock(state, &last);
    if (result != INFLATE_OK) return result;
  } while (!last);
  return FlushWindow(state, state->windowPos);
}

// --- the memory source and sink ---

// Their cursors.
struct MemoryStream {
  const uint8_t* in;  // the input not yet handed over
  uint32_t length;    // its length: all of it at the first call, then 0
  uint8_t* out;       // where the next decoded byte goes
  uint8_t* limit;     // never written at or beyond; null: nothing may be
};

static uint32_t HandOverInput(void* context, const uint8_t** block) {
  MemoryStream* memory = (MemoryStream*)context;
  uint32_t length = memory->length;
  *block = memory->in;
  memory->in += length;
  memory->length = 0;
  return length;
}

// Every byte stays where it was decoded; output that would reach the limit
// fills the block up to it and stops.
static bool KeepOutput(void* context, const uint8_t* bytes, uint32_t count) {
  MemoryStream* memory = (MemoryStream*)context;
  uint8_t* limit = memory->limit;
  size_t room = limit && limit > memory->out ? (size_t)(limit - memory->out) : 0;
  bool fits = count <= room;
  if (!fits) count = (uint32_t)room;
  memcpy(memory->out, bytes, count);
  memory->out += count;
  return fits;
}

int InflateInMemory(InflateState* state, const uint8_t* in, uint32_t length, uint8_t** out,
                    uint8_t* limit) {
  MemoryStream memory = {in, length, *out, limit};
  DecoderStream stream = {HandOverInput, KeepOutput, &memory};
  int result = Inflate(state, &stream);
  *out = memory.out;
  return result;
}
