// Multi-level Huffman lookup tables built from canonical code lengths.
#ifndef SFX_INFLATE_HUFFMAN_H
#define SFX_INFLATE_HUFFMAN_H

#include <stdint.h>

enum {
  OP_END_OF_BLOCK = 15,
  OP_LITERAL = 16,
  OP_INVALID = 99,
};

struct HuffmanEntry {
  uint8_t op;    // extra-bit count, OP_*, or 16 + index bits of a sub-table
  uint8_t bits;  // bits to drop when this entry is taken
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

// 0 complete (or a single 1-bit code), 1 incomplete, 2 over-subscribed.
int BuildHuffmanTable(const uint16_t* lengths, uint16_t count,
                      uint16_t simpleCount, const uint16_t* base,
                      const uint16_t* extra, HuffmanEntry** table,
                      int* lookupBits);
int FreeHuffmanTable(HuffmanEntry* table);

#endif
