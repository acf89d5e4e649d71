// Lookup tables built from code lengths: results, widths, the shape of the
// tables, the decoder's table entries, and that every symbol's code leads to
// its own leaf.
#include <gtest/gtest.h>

#include <stdint.h>

#include <string.h>

#include <algorithm>
#include <random>
#include <vector>

#include "core/session.h"
#include "inflate/huffman.h"
#include "startup/startup.h"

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
    entry = &table[entry->value + (stream & bitMasks[entry->op - 16])];
  }
  return {entry, dropped + entry->bits};
}

// Storage with a guard after `capacity` entries, to see what a build wrote.
struct Storage {
  explicit Storage(unsigned capacity) : capacity(capacity), entries(capacity + 64, kUnwritten) {}
  HuffmanEntry* table() { return entries.data(); }
  unsigned Written() const {
    unsigned last = 0;
    for (unsigned i = 0; i < entries.size(); i++)
      if (memcmp(&entries[i], &kUnwritten, sizeof kUnwritten) != 0) last = i + 1;
    return last;
  }
  static constexpr HuffmanEntry kUnwritten = {0xee, 0xee, 0xeeee};
  unsigned capacity;
  std::vector<HuffmanEntry> entries;
};

int Build(const std::vector<uint16_t>& lengths, uint16_t simpleCount, Storage& storage, int* bits) {
  return BuildHuffmanTable(lengths.data(), (uint16_t)lengths.size(), simpleCount, lengthBase,
                           lengthExtra, storage.table(), storage.capacity, bits);
}

Lengths FixedLiteralLengths() {
  Lengths lengths(288);
  for (int i = 0; i < 288; i++) lengths[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
  return lengths;
}

class HuffmanTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetProcessState(); }

  // Builds, then checks that every symbol's code reaches its own leaf with
  // exactly its length dropped, whatever bits follow the code.
  void ExpectEverySymbolResolves(const Lengths& lengths, uint16_t simpleCount, int requested) {
    Storage storage(1u << 16);
    const HuffmanEntry* table = storage.table();
    int bits = requested;
    ASSERT_EQ(Build(lengths, simpleCount, storage, &bits), 0);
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
  }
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
  EXPECT_EQ(LITERAL_LOOKUP_BITS, 10);
  EXPECT_EQ(DISTANCE_LOOKUP_BITS, 8);
}

TEST_F(HuffmanTest, AllLengthsZeroGiveOneInvalidEntry) {
  Lengths lengths(19, 0);
  Storage storage(128);
  int bits = 7;
  EXPECT_EQ(Build(lengths, 19, storage, &bits), 0);
  EXPECT_EQ(bits, 0);
  EXPECT_EQ(storage.table()[0].op, OP_INVALID);
  EXPECT_EQ(storage.Written(), 1u);
}

TEST_F(HuffmanTest, SingleOneBitCodeIsAcceptedWithAnInvalidOtherHalf) {
  Lengths lengths(19, 0);
  lengths[5] = 1;
  Storage storage(128);
  const HuffmanEntry* table = storage.table();
  int bits = 7;
  EXPECT_EQ(Build(lengths, 19, storage, &bits), 0);
  EXPECT_EQ(bits, 1);
  EXPECT_EQ(table[0].op, OP_LITERAL);
  EXPECT_EQ(table[0].value, 5);
  EXPECT_EQ(table[0].bits, 1);
  EXPECT_EQ(table[1].op, OP_INVALID);
  EXPECT_EQ(storage.Written(), 2u);
}

TEST_F(HuffmanTest, FixedDistanceSetIsIncompleteWithTwoInvalidPatterns) {
  Lengths lengths(30, 5);
  Storage storage(32);
  const HuffmanEntry* table = storage.table();
  int bits = 5;
  EXPECT_EQ(BuildHuffmanTable(lengths.data(), 30, 0, distanceBase, distanceExtra, storage.table(),
                              32, &bits),
            1);
  EXPECT_EQ(bits, 5);
  std::vector<uint32_t> codes = ReversedCodes(lengths);
  for (int symbol = 0; symbol < 30; symbol++) {
    EXPECT_EQ(table[codes[symbol]].op, distanceExtra[symbol]);
    EXPECT_EQ(table[codes[symbol]].value, distanceBase[symbol]);
  }
  // Codes 11110 and 11111, reversed.
  EXPECT_EQ(table[0x0f].op, OP_INVALID);
  EXPECT_EQ(table[0x1f].op, OP_INVALID);
}

TEST_F(HuffmanTest, FixedLiteralSetFitsOneLevelOfNineBits) {
  Lengths lengths = FixedLiteralLengths();
  Storage storage(512);
  int bits = 9;
  ASSERT_EQ(Build(lengths, 257, storage, &bits), 0);
  EXPECT_EQ(bits, 9);
  EXPECT_EQ(storage.Written(), 512u);
  for (uint32_t index = 0; index < 512; index++) EXPECT_LE(storage.table()[index].op, OP_INVALID);
  ExpectEverySymbolResolves(lengths, 257, 9);
}

TEST_F(HuffmanTest, FixedLiteralSetAtSevenBitsLinksLongCodesToSmallSubTables) {
  Lengths lengths = FixedLiteralLengths();
  // One first-level table, a 1-bit table per 7-bit prefix of the 152 8-bit
  // codes, a 2-bit table per prefix of the 112 9-bit codes.
  const unsigned needed = 128 + 76 * 2 + 28 * 4;
  Storage storage(needed);
  const HuffmanEntry* table = storage.table();
  int bits = 7;
  ASSERT_EQ(Build(lengths, 257, storage, &bits), 0);
  EXPECT_EQ(bits, 7);
  EXPECT_EQ(storage.Written(), needed);
  std::vector<uint32_t> codes = ReversedCodes(lengths);
  for (int symbol = 0; symbol < 288; symbol++) {
    const HuffmanEntry& first = table[codes[symbol] & 0x7f];
    if (lengths[symbol] == 7) {
      EXPECT_EQ(first.bits, 7);
      continue;
    }
    ASSERT_EQ(first.op, 16 + lengths[symbol] - 7) << "symbol " << symbol;
    EXPECT_EQ(first.bits, 7);
    EXPECT_GE(first.value, 128);
    const HuffmanEntry& leaf = table[first.value + (codes[symbol] >> 7)];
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

  // One entry less and the build stops without writing past its storage.
  Storage small(needed - 1);
  bits = 7;
  EXPECT_EQ(Build(lengths, 257, small, &bits), HUFFMAN_TOO_BIG);
  EXPECT_LE(small.Written(), needed - 1);
}

TEST_F(HuffmanTest, CodeSpaceChecks) {
  struct Case {
    const char* name;
    Lengths lengths;
    int requested;
    int result;
    bool built;
  };
  const Case cases[] = {
      {"three 1-bit codes", {1, 1, 1}, 9, 2, false},
      {"over-subscribed at the longest length", {1, 2, 3, 3, 3}, 9, 2, false},
      {"over-subscribed in the middle", {2, 2, 2, 2, 2, 3, 3}, 9, 2, false},
      {"complete", {1, 2, 3, 3}, 9, 0, true},
      {"complete with unused symbols", {0, 2, 0, 2, 2, 2, 0}, 9, 0, true},
      {"incomplete", {2, 2, 2}, 9, 1, true},
      {"incomplete, one long code", {0, 3}, 9, 1, true},
      // Its filler codes would need sub-tables: refused unbuilt.
      {"incomplete beyond the first level", {1, 2, 0, 12}, 9, 1, false},
      {"incomplete, a width too small", {2, 2, 3}, 2, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Storage storage(1024);
    int bits = c.requested;
    int result =
        BuildHuffmanTable(c.lengths.data(), (uint16_t)c.lengths.size(), (uint16_t)c.lengths.size(),
                          nullptr, nullptr, storage.table(), storage.capacity, &bits);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(storage.Written() != 0, c.built);
    if (result == 1 && c.built) {
      // Patterns no symbol has are invalid; all others resolve.
      int invalid = 0;
      for (uint32_t index = 0; index < (1u << bits); index++)
        invalid += Lookup(storage.table(), bits, index).leaf->op == OP_INVALID;
      EXPECT_GT(invalid, 0);
    }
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
      {sevens, 9, 7, 0},     // longest code is shorter than asked
      {sevens, 5, 7, 0},     // shortest code is longer than asked
      {mixed, 9, 3, 0},      // longest is 3
      {mixed, 2, 2, 0},      // between shortest and longest: as asked
      {{1, 1, 1}, 9, 1, 2},  // stored back even when over-subscribed
  };
  for (const Case& c : cases) {
    Storage storage(1024);
    int bits = c.requested;
    int result =
        BuildHuffmanTable(c.lengths.data(), (uint16_t)c.lengths.size(), (uint16_t)c.lengths.size(),
                          nullptr, nullptr, storage.table(), storage.capacity, &bits);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(bits, c.used) << "requested " << c.requested;
  }
}

TEST_F(HuffmanTest, SubTablesAreSizedToTheirSubtree) {
  // One code of each length 1 to 14 and two of 15: everything past the
  // 9-bit first level hangs under the all-ones prefix and needs 6 more bits,
  // so a single 6-bit table holds it rather than one of 9.
  Lengths lengths;
  for (uint16_t length = 1; length <= 14; length++) lengths.push_back(length);
  lengths.push_back(15);
  lengths.push_back(15);
  Storage storage(1024);
  int bits = 9;
  ASSERT_EQ(Build(lengths, 16, storage, &bits), 0);
  EXPECT_EQ(bits, 9);
  EXPECT_EQ(storage.Written(), 512u + 64u);
  EXPECT_EQ(storage.table()[0x1ff].op, 16 + 6);
  EXPECT_EQ(storage.table()[0x1ff].bits, 9);
  EXPECT_EQ(storage.table()[0x1ff].value, 512);
  ExpectEverySymbolResolves(lengths, 16, 9);
  ExpectEverySymbolResolves(lengths, 16, 1);  // one level per bit
}

// A complete set of `count` codes no longer than `longest`, from splitting
// random leaves; empty when the split runs out of room.
Lengths RandomCompleteSet(std::mt19937& random, size_t count, int longest) {
  std::vector<int> leaves = {0};
  while (leaves.size() < count) {
    size_t pick = random() % leaves.size();
    if (leaves[pick] >= longest) {
      bool any = false;
      for (size_t i = 0; i < leaves.size() && !any; i++)
        if (leaves[i] < longest) pick = i, any = true;
      if (!any) return {};
    }
    int depth = ++leaves[pick];
    leaves.push_back(depth);
  }
  std::shuffle(leaves.begin(), leaves.end(), random);
  return Lengths(leaves.begin(), leaves.end());
}

TEST_F(HuffmanTest, EveryCodeOfRandomCompleteSetsReachesItsSymbol) {
  std::mt19937 random(7);
  int checked = 0;
  for (int round = 0; round < 60; round++) {
    size_t count = 2 + random() % 285;
    Lengths leaves = RandomCompleteSet(random, count, 7 + (int)(random() % 9));
    if (leaves.empty()) continue;
    Lengths lengths(count + random() % 2, 0);  // a few unused symbols too
    for (size_t i = 0, at = 0; i < leaves.size(); i++) {
      while (at < lengths.size() && random() % 8 == 0 && lengths.size() - at > leaves.size() - i)
        at++;
      lengths[at++] = leaves[i];
    }
    uint16_t simpleCount = (uint16_t)(lengths.size() > 257 ? 257 : lengths.size());
    int requested = 1 + (int)(random() % 10);
    SCOPED_TRACE(::testing::Message() << "round " << round << ", width " << requested);
    ExpectEverySymbolResolves(lengths, simpleCount, requested);
    checked++;
  }
  EXPECT_GT(checked, 40);
}

// The table entries of the decoder's widths hold for sets shaped to need
// many sub-tables: deep codes spread over as many prefixes as the counts
// allow, and random complete sets with long codes.
TEST_F(HuffmanTest, DynamicSetsStayWithinTheTableEntries) {
  struct Kind {
    unsigned symbols;
    int lookupBits;
    unsigned entries;
  };
  const Kind kinds[] = {{286, LITERAL_LOOKUP_BITS, LITERAL_TABLE_ENTRIES},
                        {30, DISTANCE_LOOKUP_BITS, DISTANCE_TABLE_ENTRIES}};
  std::mt19937 random(11);
  for (const Kind& kind : kinds) {
    const unsigned bound = kind.entries;
    SCOPED_TRACE(bound);
    std::vector<Lengths> sets;
    // Pairs of 15-bit codes under each of many prefixes, the rest short.
    for (int deep = 1; deep <= 15 - kind.lookupBits; deep++) {
      Lengths lengths;
      double space = 0;
      while (lengths.size() + 2 + 16 < kind.symbols) {
        int length = 15 - deep + 1;
        lengths.push_back((uint16_t)length);
        space += 1.0 / (1 << length);
      }
      // Complete the code with the fewest short codes.
      for (int length = 1; length <= 15 && space < 1.0; length++)
        while (space + 1.0 / (1 << length) <= 1.0 && lengths.size() < kind.symbols) {
          lengths.push_back((uint16_t)length);
          space += 1.0 / (1 << length);
        }
      if (space == 1.0) sets.push_back(lengths);
    }
    for (int round = 0; round < 300; round++) {
      Lengths lengths = RandomCompleteSet(random, kind.symbols - random() % 8, 15);
      if (!lengths.empty()) sets.push_back(lengths);
    }
    ASSERT_GT(sets.size(), 200u);
    unsigned most = 0;
    for (const Lengths& lengths : sets) {
      Storage storage(bound);
      int bits = kind.lookupBits;
      ASSERT_EQ(
          BuildHuffmanTable(lengths.data(), (uint16_t)lengths.size(), (uint16_t)lengths.size(),
                            nullptr, nullptr, storage.table(), bound, &bits),
          0);
      most = std::max(most, storage.Written());
    }
    EXPECT_LE(most, bound);
  }
}

// The counts are reached, so no smaller storage would do: these complete
// sets (found by a search over the codes per length) need every entry, and
// one entry less is too little.
TEST_F(HuffmanTest, TheWorstSetsNeedEveryTableEntry) {
  struct Case {
    int lookupBits;
    unsigned entries;
    int perLength[16];  // codes of each length 0 to 15
  };
  const Case cases[] = {
      {LITERAL_LOOKUP_BITS,
       LITERAL_TABLE_ENTRIES,
       {0, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 49, 117, 65, 17, 34}},
      {DISTANCE_LOOKUP_BITS,
       DISTANCE_TABLE_ENTRIES,
       {0, 1, 1, 1, 1, 1, 0, 1, 0, 5, 13, 1, 1, 1, 1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entries);
    Lengths lengths;
    for (uint16_t length = 1; length <= 15; length++)
      lengths.insert(lengths.end(), (size_t)c.perLength[length], length);
    Storage enough(c.entries);
    int bits = c.lookupBits;
    ASSERT_EQ(Build(lengths, (uint16_t)lengths.size(), enough, &bits), HUFFMAN_COMPLETE);
    EXPECT_EQ(bits, c.lookupBits);
    EXPECT_EQ(enough.Written(), c.entries);
    Storage less(c.entries - 1);
    bits = c.lookupBits;
    EXPECT_EQ(Build(lengths, (uint16_t)lengths.size(), less, &bits), HUFFMAN_TOO_BIG);
    ExpectEverySymbolResolves(lengths, (uint16_t)lengths.size(), c.lookupBits);
  }
}

}  // namespace
