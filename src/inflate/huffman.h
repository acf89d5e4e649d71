// Multi-level Huffman lookup tables built from canonical code lengths.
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
//   op          meaning                       bits             value / subTable
//   0..13       length or distance base       code bits here   base; op = extra bits to read
//   15          end of block                  code bits here   256
//   16          literal                       code bits here   the byte
//   17..32      link: sub-table of op-16      index width of   subTable: the sub-table
//               index bits                    this table
//   99          invalid code (no symbol)      code bits here   -
//
// "Code bits here" is the code's length minus the bits the tables above it
// already dropped. Entry 0 of every table block is its chain entry, whose
// subTable holds the next block built by the same call; the handle of a table
// is the address of its entry 1.
struct HuffmanEntry {
  uint8_t op;
  uint8_t bits;
  union {
    uint16_t value;
    HuffmanEntry* subTable;
  };
};

enum { LITERAL_LOOKUP_BITS = 9, DISTANCE_LOOKUP_BITS = 6 };

extern const uint16_t bitMasks[17];
extern const uint16_t codeLengthOrder[19];
extern const uint16_t lengthBase[31];
extern const uint16_t lengthExtra[31];
extern const uint16_t distanceBase[30];
extern const uint16_t distanceExtra[30];

enum HuffmanResult {
  HUFFMAN_COMPLETE = 0,        // also a set whose only code has 1 bit
  HUFFMAN_INCOMPLETE = 1,      // built; patterns without a symbol are OP_INVALID
  HUFFMAN_OVERSUBSCRIBED = 2,  // nothing allocated, *table untouched
  HUFFMAN_NO_MEMORY = 3,       // this call's blocks freed, *table absent
};

// Builds the lookup tables of one code set into *table (absent when every
// length is 0); *lookupBits in: the width asked for, out: the width used.
int BuildHuffmanTable(const uint16_t* lengths, uint16_t count,
                      uint16_t simpleCount, const uint16_t* base,
                      const uint16_t* extra, HuffmanEntry** table,
                      int* lookupBits);
// Frees every block of a set; 0.
int FreeHuffmanTable(HuffmanEntry* table);

#endif
