// Lookup tables built from code lengths: results, widths, the shape of the
// tables, and that every symbol's code leads to its own leaf.
#include <gtest/gtest.h>

#include <stdint.h>

#include <random>
#include <vector>

#include "core/state.h"
#include "inflate/huffman.h"
#include "platform/native/native_control.h"
#include "core/report.h"
#include "support/fixture.h"

namespace {

using Lengths = std::vector<uint16_t>;

// Canonical codes of RFC 1951 section 3.2.2, bit-reversed so that the first
// bit of a code is bit 0, as the tables are indexed.
std::vector<uint32_t> ReversedCodes(const Lengths& lengths) {
  uint32_t counts[17] = {0};
  for (uint16_t length : lengths) counts[length]++;
  counts[0] = 0;
  uint32_t next[17] = {0};
  uint32_t code = 0;
  for (int bits = 1; bits <= 16; bits++) {
    code = (code + counts[bits - 1]) << 1;
    next[bits] = code;
  }
  std::vector<uint32_t> codes(lengths.size(), 0);
  for (size_t i = 0; i < lengths.size(); i++) {
    int length = lengths[i];
    if (!length) continue;
    uint32_t value = next[length]++;
    uint32_t reversed = 0;
    for (int b = 0; b < length; b++) reversed |= ((value >> b) & 1u) << (length - 1 - b);
    codes[i] = reversed;
  }
  return codes;
}

struct Resolved {
  const HuffmanEntry* leaf;
  int dropped;  // bits dropped on the way, the leaf's own included
};

// Follows `stream` (first bit in bit 0) through the levels as the decoder does.
Resolved Lookup(const HuffmanEntry* table, int lookupBits, uint32_t stream) {
  const HuffmanEntry* entry = &table[stream & bitMasks[lookupBits]];
  int dropped = 0;
  while (entry->op > OP_LITERAL && entry->op != OP_INVALID) {
    dropped += entry->bits;
    stream >>= entry->bits;
    entry = &entry->subTable[stream & bitMasks[entry->op - 16]];
  }
  return {entry, dropped + entry->bits};
}

int CountBlocks(HuffmanEntry* table) {
  int blocks = 0;
  for (HuffmanEntry* at = table; at; at = at[-1].subTable) blocks++;
  return blocks;
}

Lengths FixedLiteralLengths() {
  Lengths lengths(288);
  for (int i = 0; i < 288; i++) lengths[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
  return lengths;
}

class HuffmanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetExtractState();
    native::Reset();
    baseline_ = native::OutstandingAllocations();
  }
  void TearDown() override { native::Reset(); }

  // Builds, then checks that every symbol's code reaches its own leaf with
  // exactly its length dropped, whatever bits follow the code.
  void ExpectEverySymbolResolves(const Lengths& lengths, uint16_t simpleCount, int requested) {
    HuffmanEntry* table = nullptr;
    int bits = requested;
    ASSERT_EQ(BuildHuffmanTable(lengths.data(), (uint16_t)lengths.size(), simpleCount,
                                lengthBase, lengthExtra, &table, &bits),
              0);
    std::vector<uint32_t> codes = ReversedCodes(lengths);
    std::mt19937 random(lengths.size() * 31 + requested);
    for (size_t symbol = 0; symbol < lengths.size(); symbol++) {
      if (!lengths[symbol]) continue;
      for (int trial = 0; trial < 4; trial++) {
        uint32_t stream = codes[symbol] | (uint32_t)(random() << lengths[symbol]);
        Resolved found = Lookup(table, bits, stream);
        ASSERT_EQ(found.dropped, lengths[symbol]) << "symbol " << symbol;
        if (symbol < simpleCount)
          ASSERT_EQ(found.leaf->value, symbol);
        else
          ASSERT_EQ(found.leaf->value, lengthBase[symbol - simpleCount]);
      }
    }
    FreeHuffmanTable(table);
    EXPECT_EQ(native::OutstandingAllocations(), baseline_);
  }

  long baseline_ = 0;
};

TEST_F(HuffmanTest, ConstantTablesFollowTheFormat) {
  for (int n = 0; n <= 16; n++) EXPECT_EQ(bitMasks[n], (1u << n) - 1);
  // Each base follows from the one before and its extra bits.
  for (int i = 0; i < 27; i++) EXPECT_EQ(lengthBase[i + 1], lengthBase[i] + (1 << lengthExtra[i]));
  EXPECT_EQ(lengthBase[0], 3);
  EXPECT_EQ(lengthBase[28], 258);
  EXPECT_EQ(lengthExtra[28], 0);
  EXPECT_EQ(lengthExtra[29], 99);
  EXPECT_EQ(lengthExtra[30], 99);
  for (int i = 0; i < 29; i++)
    EXPECT_EQ(distanceBase[i + 1], distanceBase[i] + (1 << distanceExtra[i]));
  EXPECT_EQ(distanceBase[0], 1);
  EXPECT_EQ(distanceBase[29] + (1 << distanceExtra[29]) - 1, 32768);
  const uint16_t order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  for (int i = 0; i < 19; i++) EXPECT_EQ(codeLengthOrder[i], order[i]);
  EXPECT_EQ(LITERAL_LOOKUP_BITS, 9);
  EXPECT_EQ(DISTANCE_LOOKUP_BITS, 6);
}

TEST_F(HuffmanTest, AllLengthsZeroGiveNoTable) {
  Lengths lengths(19, 0);
  HuffmanEntry* table = reinterpret_cast<HuffmanEntry*>(&lengths);  // must be overwritten
  int bits = 7;
  EXPECT_EQ(BuildHuffmanTable(lengths.data(), 19, 19, nullptr, nullptr, &table, &bits), 0);
  EXPECT_EQ(table, nullptr);
  EXPECT_EQ(bits, 0);
  EXPECT_EQ(native::OutstandingAllocations(), baseline_);
  EXPECT_EQ(FreeHuffmanTable(nullptr), 0);
}

TEST_F(HuffmanTest, SingleOneBitCodeIsAcceptedWithAnInvalidOtherHalf) {
  Lengths lengths(19, 0);
  lengths[5] = 1;
  HuffmanEntry* table = nullptr;
  int bits = 7;
  EXPECT_EQ(BuildHuffmanTable(lengths.data(), 19, 19, nullptr, nullptr, &table, &bits), 0);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(bits, 1);
  EXPECT_EQ(table[0].op, OP_LITERAL);
  EXPECT_EQ(table[0].value, 5);
  EXPECT_EQ(table[0].bits, 1);
  EXPECT_EQ(table[1].op, OP_INVALID);
  EXPECT_EQ(CountBlocks(table), 1);
  FreeHuffmanTable(table);
  EXPECT_EQ(native::OutstandingAllocations(), baseline_);
}

TEST_F(HuffmanTest, FixedDistanceSetIsIncompleteWithTwoInvalidPatterns) {
  Lengths lengths(30, 5);
  HuffmanEntry* table = nullptr;
  int bits = 5;
  EXPECT_EQ(BuildHuffmanTable(lengths.data(), 30, 0, distanceBase, distanceExtra, &table, &bits),
            1);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(bits, 5);
  std::vector<uint32_t> codes = ReversedCodes(lengths);
  for (int symbol = 0; symbol < 30; symbol++) {
    EXPECT_EQ(table[codes[symbol]].op, distanceExtra[symbol]);
    EXPECT_EQ(table[codes[symbol]].value, distanceBase[symbol]);
  }
  // Codes 11110 and 11111, reversed.
  EXPECT_EQ(table[0x0f].op, OP_INVALID);
  EXPECT_EQ(table[0x1f].op, OP_INVALID);
  FreeHuffmanTable(table);
  EXPECT_EQ(native::OutstandingAllocations(), baseline_);
}

TEST_F(HuffmanTest, FixedLiteralSetLinksLongCodesToSmallSubTables) {
  Lengths lengths = FixedLiteralLengths();
  HuffmanEntry* table = nullptr;
  int bits = 7;
  ASSERT_EQ(BuildHuffmanTable(lengths.data(), 288, 257, lengthBase, lengthExtra, &table, &bits),
            0);
  EXPECT_EQ(bits, 7);
  std::vector<uint32_t> codes = ReversedCodes(lengths);
  for (int symbol = 0; symbol < 288; symbol++) {
    const HuffmanEntry& first = table[codes[symbol] & 0x7f];
    if (lengths[symbol] == 7) {
      EXPECT_EQ(first.bits, 7);
      continue;
    }
    ASSERT_EQ(first.op, 16 + lengths[symbol] - 7) << "symbol " << symbol;
    EXPECT_EQ(first.bits, 7);
    const HuffmanEntry& leaf = first.subTable[codes[symbol] >> 7];
    EXPECT_EQ(leaf.bits, lengths[symbol] - 7);
    if (symbol < 256) {
      EXPECT_EQ(leaf.op, OP_LITERAL);
      EXPECT_EQ(leaf.value, symbol);
    }
  }
  EXPECT_EQ(Lookup(table, 7, codes[256]).leaf->op, OP_END_OF_BLOCK);
  EXPECT_EQ(Lookup(table, 7, codes[285]).leaf->value, 258);
  EXPECT_EQ(Lookup(table, 7, codes[286]).leaf->op, OP_INVALID);
  EXPECT_EQ(Lookup(table, 7, codes[287]).leaf->op, OP_INVALID);
  // One first-level table, a 1-bit table per 7-bit prefix of the 152 8-bit
  // codes, a 2-bit table per prefix of the 112 9-bit codes; all chained.
  EXPECT_EQ(CountBlocks(table), 1 + 76 + 28);
  EXPECT_EQ(native::OutstandingAllocations(), baseline_ + 105);
  EXPECT_EQ(FreeHuffmanTable(table), 0);
  EXPECT_EQ(native::OutstandingAllocations(), baseline_);
}

TEST_F(HuffmanTest, CodeSpaceChecks) {
  struct Case {
    const char* name;
    Lengths lengths;
    int result;
  };
  const Case cases[] = {
      {"three 1-bit codes", {1, 1, 1}, 2},
      {"over-subscribed at the longest length", {1, 2, 3, 3, 3}, 2},
      {"over-subscribed in the middle", {2, 2, 2, 2, 2, 3, 3}, 2},
      {"complete", {1, 2, 3, 3}, 0},
      {"complete with unused symbols", {0, 2, 0, 2, 2, 2, 0}, 0},
      {"incomplete", {2, 2, 2}, 1},
      {"incomplete, one long code", {0, 3}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HuffmanEntry* sentinel = reinterpret_cast<HuffmanEntry*>(0x10);
    HuffmanEntry* table = sentinel;
    int bits = 9;
    int result = BuildHuffmanTable(c.lengths.data(), (uint16_t)c.lengths.size(),
                                   (uint16_t)c.lengths.size(), nullptr, nullptr, &table, &bits);
    EXPECT_EQ(result, c.result);
    if (result == 2) {
      EXPECT_EQ(table, sentinel);  // nothing built, nothing allocated
      EXPECT_EQ(native::OutstandingAllocations(), baseline_);
      continue;
    }
    ASSERT_NE(table, sentinel);
    if (result == 1) {
      // Patterns no symbol has are invalid; all others resolve.
      int invalid = 0;
      for (uint32_t index = 0; index < (1u << bits); index++)
        invalid += Lookup(table, bits, index).leaf->op == OP_INVALID;
      EXPECT_GT(invalid, 0);
    }
    FreeHuffmanTable(table);
    EXPECT_EQ(native::OutstandingAllocations(), baseline_);
  }
}

TEST_F(HuffmanTest, LookupWidthIsClampedToTheCodeLengths) {
  struct Case {
    Lengths lengths;
    int requested;
    int used;
    int result;
  };
  Lengths sevens(128, 7);
  Lengths mixed(60, 0);
  mixed[3] = 1;
  mixed[10] = 2;
  mixed[20] = 3;
  mixed[30] = 3;
  const Case cases[] = {
      {sevens, 9, 7, 0},      // longest code is shorter than asked
      {sevens, 5, 7, 0},      // shortest code is longer than asked
      {mixed, 9, 3, 0},       // longest is 3
      {mixed, 2, 2, 0},       // between shortest and longest: as asked
      {{1, 1, 1}, 9, 1, 2},   // stored back even when over-subscribed
  };
  for (const Case& c : cases) {
    HuffmanEntry* table = nullptr;
    int bits = c.requested;
    int result = BuildHuffmanTable(c.lengths.data(), (uint16_t)c.lengths.size(),
                                   (uint16_t)c.lengths.size(), nullptr, nullptr, &table, &bits);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(bits, c.used) << "requested " << c.requested;
    if (result != 2) FreeHuffmanTable(table);
  }
  EXPECT_EQ(native::OutstandingAllocations(), baseline_);
}

TEST_F(HuffmanTest, SubTablesAreSizedToTheirSubtree) {
  // One code of each length 1 to 14 and two of 15: everything past the
  // 9-bit first level hangs under the all-ones prefix and needs 6 more bits,
  // so a single 6-bit table holds it rather than one of 9.
  Lengths lengths;
  for (uint16_t length = 1; length <= 14; length++) lengths.push_back(length);
  lengths.push_back(15);
  lengths.push_back(15);
  HuffmanEntry* table = nullptr;
  int bits = 9;
  ASSERT_EQ(BuildHuffmanTable(lengths.data(), 16, 16, nullptr, nullptr, &table, &bits), 0);
  EXPECT_EQ(bits, 9);
  EXPECT_EQ(CountBlocks(table), 2);
  EXPECT_EQ(table[0x1ff].op, 16 + 6);
  EXPECT_EQ(table[0x1ff].bits, 9);
  FreeHuffmanTable(table);
  ExpectEverySymbolResolves(lengths, 16, 9);
  ExpectEverySymbolResolves(lengths, 16, 1);  // one level per bit
}

TEST_F(HuffmanTest, EveryCodeOfRandomCompleteSetsReachesItsSymbol) {
  std::mt19937 random(7);
  int checked = 0;
  for (int round = 0; round < 60; round++) {
    // Split random leaves of a complete code until there are enough symbols.
    size_t count = 2 + random() % 287;
    int longest = 7 + (int)(random() % 9);
    std::vector<int> leaves = {0};
    while (leaves.size() < count) {
      size_t pick = random() % leaves.size();
      if (leaves[pick] >= longest) {
        bool any = false;
        for (size_t i = 0; i < leaves.size() && !any; i++)
          if (leaves[i] < longest) pick = i, any = true;
        if (!any) break;
      }
      int depth = ++leaves[pick];
      leaves.push_back(depth);
    }
    Lengths lengths(count + random() % 3, 0);  // a few unused symbols too
    std::shuffle(leaves.begin(), leaves.end(), random);
    for (size_t i = 0, at = 0; i < leaves.size(); i++) {
      while (at < lengths.size() && random() % 8 == 0 && lengths.size() - at > leaves.size() - i)
        at++;
      lengths[at++] = (uint16_t)leaves[i];
    }
    uint16_t simpleCount = (uint16_t)(lengths.size() > 257 ? 257 : lengths.size());
    if (lengths.size() > 257 + 29) lengths.resize(257 + 29);
    int requested = 1 + (int)(random() % 10);
    SCOPED_TRACE(::testing::Message() << "round " << round << ", width " << requested);
    // Trimming may have cut codes; only complete sets are checked here.
    double space = 0;
    for (uint16_t l : lengths)
      if (l) space += 1.0 / (1u << l);
    if (space != 1.0) continue;
    ExpectEverySymbolResolves(lengths, simpleCount, requested);
    checked++;
  }
  EXPECT_GT(checked, 40);
}

TEST_F(HuffmanTest, RunningOutOfMemoryFreesThisSetAndSaysSo) {
  // An earlier set of the same block stays; the failing call frees its own
  // blocks and leaves no table behind.
  HuffmanEntry* earlier = nullptr;
  int earlierBits = 6;
  Lengths distances(30, 5);
  ASSERT_EQ(BuildHuffmanTable(distances.data(), 30, 0, distanceBase, distanceExtra, &earlier,
                              &earlierBits),
            HUFFMAN_INCOMPLETE);
  long withEarlier = native::OutstandingAllocations();
  const Lengths fixed = FixedLiteralLengths();
  for (int failing : {1, 2, 50, 105}) {
    SCOPED_TRACE(failing);
    native::FailAllocation(failing);
    HuffmanEntry* table = nullptr;
    int bits = 7;
    int result = BuildHuffmanTable(fixed.data(), 288, 257, lengthBase, lengthExtra, &table, &bits);
    native::FailAllocation(0);
    EXPECT_EQ(result, HUFFMAN_NO_MEMORY);
    EXPECT_EQ(table, nullptr);
    EXPECT_TRUE(native::Boxes().empty());
    EXPECT_EQ(native::OutstandingAllocations(), withEarlier);
  }
  FreeHuffmanTable(earlier);
  EXPECT_EQ(native::OutstandingAllocations(), baseline_);
}

}  // namespace
