// Multi-level Huffman lookup tables built from canonical code lengths, and the
// constant tables of RFC 1951 shared with the block decoder.
#include "inflate/huffman.h"

enum { MAX_SYMBOLS = 288 };

const uint16_t bitMasks[17] = {0x0000, 0x0001, 0x0003, 0x0007, 0x000f, 0x001f,
                               0x003f, 0x007f, 0x00ff, 0x01ff, 0x03ff, 0x07ff,
                               0x0fff, 0x1fff, 0x3fff, 0x7fff, 0xffff};

const uint16_t codeLengthOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                      11, 4,  12, 3, 13, 2, 14, 1, 15};

// Symbols 257..285; 286 and 287 exist only in the fixed code and must fail.
const uint16_t lengthBase[31] = {3,  4,   5,   6,   7,   8,   9,   10, 11, 13, 15,
                                 17, 19,  23,  27,  31,  35,  43,  51, 59, 67, 83,
                                 99, 115, 131, 163, 195, 227, 258, 0,  0};
const uint16_t lengthExtra[31] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,  2, 2,
                                  3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0, 99, 99};

const uint16_t distanceBase[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                   33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                   1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
const uint16_t distanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                    6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// Index width of a new table for a code of length k opened w bits deep: the
// k - w bits the code needs, widened while the codes that follow (counts per
// length in `counts`) still fill the extra patterns, never beyond `limit`.
static int ChooseTableBits(const unsigned* counts, int k, int w, int limit, unsigned left) {
  int j = k - w;
  if (j >= limit) return limit;  // a code this long passes through more levels
  unsigned f = 1u << j;
  if (f <= left) return j;
  f -= left;
  int next = k;
  while (j < limit) {
    j++;
    if (j == limit) break;
    f <<= 1;
    next++;
    if (f <= counts[next]) break;
    f -= counts[next];
  }
  return j;
}

int BuildHuffmanTable(const uint16_t* lengths, uint16_t count, uint16_t simpleCount,
                      const uint16_t* base, const uint16_t* extra, HuffmanEntry* storage,
                      unsigned capacity, int* lookupBits) {
  unsigned counts[MAX_CODE_BITS + 1] = {0};  // codes per length; wide: filler codes may reach 2^16
  for (unsigned i = 0; i < count; i++) counts[lengths[i]]++;
  if (counts[0] == count) {
    storage[0].op = OP_INVALID;  // found by any lookup of width 0
    storage[0].bits = 0;
    storage[0].value = 0;
    *lookupBits = 0;
    return HUFFMAN_COMPLETE;
  }

  int minLength = 1;  // shortest and longest code in use
  while (counts[minLength] == 0) minLength++;
  int maxLength = MAX_CODE_BITS;
  while (counts[maxLength] == 0) maxLength--;
  int l = *lookupBits;  // lookup width of every level
  if (l < minLength) l = minLength;
  if (l > maxLength) l = maxLength;
  *lookupBits = l;

  // Check the code space; fill what is left with codes of the longest length.
  int unused = 1 << minLength;  // code space left; at the end, filler codes of maxLength
  for (int k = minLength; k < maxLength; k++) {
    unused -= counts[k];
    if (unused < 0) return HUFFMAN_OVERSUBSCRIBED;
    unused <<= 1;
  }
  unused -= counts[maxLength];
  if (unused < 0) return HUFFMAN_OVERSUBSCRIBED;
  int result = unused != 0 && maxLength != 1 ? HUFFMAN_INCOMPLETE : HUFFMAN_COMPLETE;
  // Filler codes could outnumber every bound on the storage: an incomplete
  // set is built only where its first level holds every code.
  if (result == HUFFMAN_INCOMPLETE && maxLength > l) return result;
  counts[maxLength] += unused;

  // Used symbols in canonical order: by length, then by symbol number.
  uint16_t start[MAX_CODE_BITS + 2];  // first list place per length
  start[1] = 0;
  for (int k = 1; k <= MAX_CODE_BITS; k++)
    start[k + 1] = (uint16_t)(start[k] + (k == maxLength ? counts[k] - unused : counts[k]));
  uint16_t symbols[MAX_SYMBOLS];  // used symbols in canonical order
  for (unsigned i = 0; i < count; i++)
    if (lengths[i]) symbols[start[lengths[i]]++] = (uint16_t)i;
  unsigned listed = start[maxLength];  // after the pass, the end of the list
  unsigned placed = 0;                 // symbols entered so far

  // Walk every code of the completed set in canonical order, the code kept
  // bit-reversed, opening a table whenever a code reaches past the current one.
  HuffmanEntry* levels[MAX_CODE_BITS];  // open table per level
  unsigned levelCode[MAX_CODE_BITS];    // code current when the level opened
  unsigned used = 0;                    // storage entries handed out
  unsigned tableSize = 0;               // entries of the current table
  unsigned code = 0;                    // current code, bit-reversed
  int h = -1;                           // current level; -1 before the first table
  int w = -l;                           // code bits resolved above the current level
  for (int k = minLength; k <= maxLength; k++) {
    for (unsigned left = counts[k]; left > 0; left--) {
      while (k > w + l) {
        h++;
        w += l;
        int limit = maxLength - w < l ? maxLength - w : l;
        int j = ChooseTableBits(counts, k, w, limit, left);  // index bits of the new table
        tableSize = 1u << j;
        if (tableSize > capacity - used) return HUFFMAN_TOO_BIG;
        HuffmanEntry* fresh = storage + used;
        levels[h] = fresh;
        levelCode[h] = code;
        if (h > 0) {
          HuffmanEntry* link = &levels[h - 1][code >> (w - l)];
          link->op = (uint8_t)(16 + j);
          link->bits = (uint8_t)l;
          link->value = (uint16_t)used;
        }
        used += tableSize;
      }

      HuffmanEntry entry;
      entry.bits = (uint8_t)(k - w);
      if (placed >= listed) {
        entry.op = OP_INVALID;
        entry.value = 0;
      } else {
        unsigned v = symbols[placed++];
        if (v < simpleCount) {
          entry.op = v < 256 ? OP_LITERAL : OP_END_OF_BLOCK;
          entry.value = (uint16_t)v;
        } else {
          entry.op = (uint8_t)extra[v - simpleCount];
          entry.value = base[v - simpleCount];
        }
      }
      HuffmanEntry* current = levels[h];
      for (unsigned i = code >> w; i < tableSize; i += 1u << (k - w)) current[i] = entry;

      // Next canonical code: increment the reversed k-bit counter from its top.
      unsigned bit = 1u << (k - 1);
      while (code & bit) {
        code ^= bit;
        bit >>= 1;
      }
      code ^= bit;

      while ((code & ((1u << w) - 1)) != levelCode[h]) {
        h--;
        w -= l;
      }
    }
  }
  return result;
}
