// Lookup tables built from canonical code lengths, in storage the caller owns.
#ifndef SFX_INFLATE_HUFFMAN_H
#define SFX_INFLATE_HUFFMAN_H

#include <stdint.h>

enum {
  OP_END_OF_BLOCK = 15,
  OP_LITERAL = 16,
  OP_INVALID = 99,
};

// One table entry, looked up by the next bits of the stream (first bit of a
// code in bit 0 of the index):
//
//   op          meaning                       bits             value
//   0..13       length or distance base       code bits here   base; op = extra bits to read
//   15          end of block                  code bits here   256
//   16          literal                       code bits here   the byte
//   17..32      link: sub-table of op-16      index width of   where the sub-table starts,
//               index bits                    this table       counted from the set's table
//   99          invalid code (no symbol)      code bits here   0
//
// "Code bits here" is the code's length minus the bits the tables above it
// already dropped. Four bytes, so that a table stays small in the cache.
struct HuffmanEntry {
  uint8_t op;
  uint8_t bits;
  uint16_t value;
};

// First-level widths of the sets of dynamic blocks.
enum { LITERAL_LOOKUP_BITS = 10, DISTANCE_LOOKUP_BITS = 8 };

enum {
  MAX_CODE_BITS = 16,
  // Longest code a Deflate stream can describe.
  MAX_STREAM_CODE_BITS = 15,
};

// Table entries the largest dynamic sets can need at the widths above: the
// worst cases zlib's examples/enough.c counts, `enough 286 10 15` for the
// literal/length set and `enough 30 8 15` for the distances. They hold for
// this builder because it sizes each sub-table as zlib's does: the fewest
// index bits whose patterns the codes that follow in canonical order fill.
// Incomplete sets are built only when they fit the first level.
enum { LITERAL_TABLE_ENTRIES = 1332, DISTANCE_TABLE_ENTRIES = 400 };
static_assert(LITERAL_LOOKUP_BITS == 10 && DISTANCE_LOOKUP_BITS == 8,
              "the table entries are counted for these widths");

extern const uint16_t bitMasks[17];
extern const uint16_t codeLengthOrder[19];
extern const uint16_t lengthBase[31];
extern const uint16_t lengthExtra[31];
extern const uint16_t distanceBase[30];
extern const uint16_t distanceExtra[30];

enum HuffmanResult {
  HUFFMAN_COMPLETE = 0,        // also a set whose only code has 1 bit
  HUFFMAN_INCOMPLETE = 1,      // built only when every code fits the first level
  HUFFMAN_OVERSUBSCRIBED = 2,  // nothing written
  HUFFMAN_TOO_BIG = 3,         // the storage ran out; what was written is no table
};

// Builds the lookup tables of one code set into `storage`, `capacity`
// entries, first-level table at its start. A set whose lengths are all 0 gets
// one invalid entry and width 0. *lookupBits in: the width asked for, out:
// the width used.
int BuildHuffmanTable(const uint16_t* lengths, uint16_t count, uint16_t simpleCount,
                      const uint16_t* base, const uint16_t* extra, HuffmanEntry* storage,
                      unsigned capacity, int* lookupBits);

#endif
