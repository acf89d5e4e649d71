// The size limits the builder enforces, checked where they are decided: an
// image at the limit would take 2 GiB.
#include <gtest/gtest.h>

#include "mksfx/build_image.h"
#include "mksfx/span_set.h"

namespace {

// The stub seeks to the end record from the start of the file with a signed
// 32-bit offset; one more byte and the image could never be checked.
TEST(MksfxLimits, EndRecordMustLieWithinTheStubsSeek) {
  const struct {
    uint64_t offset;
    bool refused;
  } cases[] = {
      {0, false}, {38483, false}, {0x7FFFFFFFull, false}, {0x80000000ull, true}, {0xFFFFFFFFull, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offset);
    std::string message;
    try {
      mksfx::CheckStubReaches(c.offset);
    } catch (const mksfx::BuildError& e) {
      message = e.what();
    }
    EXPECT_EQ(!message.empty(), c.refused) << message;
    if (c.refused) {
      EXPECT_NE(message.find("too large for one image"), std::string::npos) << message;
      EXPECT_NE(message.find(std::to_string(c.offset)), std::string::npos) << message;
      EXPECT_NE(message.find("2147483647 (2 GiB - 1)"), std::string::npos) << message;
    }
  }
}

// Positions inside a disk's piece are signed 32-bit numbers to the stub too.
TEST(MksfxLimits, DiskSizesStopBelow2GiB) {
  const struct {
    const char* text;
    uint64_t size;  // 0: refused
  } cases[] = {
      {"2147483647", 0x7FFFFFFF}, {"2097151k", 2097151ull * 1024}, {"2047m", 2047ull << 20},
      {"2147483648", 0},          {"2097152k", 0},                 {"2048m", 0},
      {"4095m", 0},               {"1440k", 1440 * 1024},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    uint64_t size = 0;
    EXPECT_EQ(mksfx::ParseDiskSize(c.text, &size), c.size != 0);
    if (c.size != 0) EXPECT_EQ(size, c.size);
  }
}

}  // namespace
