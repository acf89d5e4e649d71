// The size limits the builder enforces, checked where they are decided: an
// image at the limit would take 2 GiB.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "mksfx/build_image.h"
#include "mksfx/span_set.h"
#include "mksfx/zip_input.h"
#include "support/fixture.h"
#include "support/process.h"
#include "support/zip_builder.h"

namespace {

// The stub seeks to the end record from the start of the file with a signed
// 32-bit offset; one more byte and the image could never be checked.
TEST(MksfxLimits, EndRecordMustLieWithinTheStubsSeek) {
  const struct {
    uint64_t offset;
    bool refused;
  } cases[] = {
      {0, false},
      {38483, false},
      {0x7FFFFFFFull, false},
      {0x80000000ull, true},
      {0xFFFFFFFFull, true},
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
      {"2147483647", 0x7FFFFFFF},
      {"2097151k", 2097151ull * 1024},
      {"2047m", 2047ull << 20},
      {"2147483648", 0},
      {"2097152k", 0},
      {"2048m", 0},
      {"4095m", 0},
      {"1440k", 1440 * 1024},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    uint64_t size = 0;
    EXPECT_EQ(mksfx::ParseDiskSize(c.text, &size), c.size != 0);
    if (c.size != 0) EXPECT_EQ(size, c.size);
  }
}

void Put16(std::string& b, uint16_t v) { b.append({char(v), char(v >> 8)}); }
void Put32(std::string& b, uint32_t v) {
  b.append({char(v), char(v >> 8), char(v >> 16), char(v >> 24)});
}

// One stored entry `name` of `size` bytes, written sparse: its header, a
// hole for the data, then the directory and the end record.
void WriteSparseArchive(const std::string& path, const std::string& name, uint32_t size) {
  std::string local, central;
  Put32(local, 0x04034B50);
  Put16(local, 20);
  for (int i = 0; i < 4; i++) Put16(local, 0);  // flags, method, time, date
  Put32(local, 0);                              // CRC: never read
  Put32(local, size);
  Put32(local, size);
  Put16(local, uint16_t(name.size()));
  Put16(local, 0);
  local += name;
  Put32(central, 0x02014B50);
  Put16(central, 20);
  central += local.substr(4, 26);
  for (int i = 0; i < 3; i++) Put16(central, 0);  // comment, disk, attributes
  Put32(central, 0);
  Put32(central, 0);  // the entry's offset
  central += name;
  std::string end;
  Put32(end, 0x06054B50);
  Put32(end, 0);
  Put16(end, 1);
  Put16(end, 1);
  Put32(end, uint32_t(central.size()));
  Put32(end, uint32_t(local.size() + size));
  Put16(end, 0);
  std::ofstream out(path, std::ios::binary);
  out << local;
  out.seekp(std::streamoff(local.size()) + size);
  out << central << end;
}

// Bytes this process has read through read() so far; -1 when the kernel
// does not say.
long long BytesRead() {
  std::ifstream io("/proc/self/io");
  std::string key;
  long long value;
  while (io >> key >> value)
    if (key == "rchar:") return value;
  return -1;
}

// An archive over the limits is refused from what its end record and
// directory say, before the rest of it is read: a 2.4 GB entry of a sparse
// file, whose reading whole took most of a minute. Only the end of the file
// is read, and the refusal says where the end record would lie at least.
TEST(MksfxLimits, AnArchiveOverTheLimitsIsRefusedFromItsEnd) {
  fixture::TempDir dir;
  const uint32_t kSize = 0x90000000u;
  std::string big = dir / "big.zip";
  WriteSparseArchive(big, "big.bin", kSize);
  long long before = BytesRead();
  mksfx::ArchiveExtent extent = mksfx::MeasureArchiveFile(big);
  long long after = BytesRead();
  EXPECT_EQ(extent.beforeEndRecord, 30 + 7 + uint64_t(kSize) + 46 + 7);
  if (before >= 0) EXPECT_LT(after - before, 1 << 20);

  std::string stub = std::string(SFX_BIN_DIR) + "/sfxstub32.exe";
  if (fixture::FileExists(stub)) {
    std::string image = dir / "big.exe";
    fixture::RunOutput r = fixture::RunCapturing(
        std::string(SFX_BIN_DIR) + "/mksfx --stub " + proc::ShellQuote(stub) + " -o " +
        proc::ShellQuote(image) + " " + proc::ShellQuote(big) + " 2>&1");
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.output.find("too large for one image: its end record would start at byte "),
              std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find(" or later, and the stub cannot seek past byte 2147483647"),
              std::string::npos)
        << r.output;
    EXPECT_FALSE(fixture::FileExists(image));
  }

  // What the directory and the end record alone refuse.
  using fixture::StoredEntry;
  fixture::RawEntry huge = StoredEntry("a.bin", fixture::Bytes(3, 'a'));
  huge.uncompressedGiven = true;
  huge.uncompressedSize = 0xF0000000u;
  fixture::RawEntry huge2 = huge;
  huge2.name = "b.bin";
  fixture::Bytes plain = fixture::BuildArchive({StoredEntry("x.txt", fixture::Bytes(1, 'x'))});
  fixture::Bytes zip64 = plain;
  zip64.insert(zip64.end() - 22, {'P', 'K', 6, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0});
  fixture::Bytes split = plain;
  split[split.size() - 22 + 4] = 1;  // the end record's disk number
  struct Case {
    const char* what;
    fixture::Bytes archive;
    const char* refusal;
  } cases[] = {
      {"more than 4 GiB uncompressed", fixture::BuildArchive({huge, huge2}),
       "more than 4 GiB uncompressed"},
      {"a Zip64 end locator", zip64, "Zip64 archive (it has a Zip64 end record)"},
      {"a multi-disk archive", split, "multi-disk (split or spanned) archive"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fixture::WriteFile(dir / "small.zip", c.archive);
    std::string message;
    try {
      mksfx::MeasureArchiveFile(dir / "small.zip");
    } catch (const mksfx::BuildError& e) {
      message = e.what();
    }
    EXPECT_NE(message.find(c.refusal), std::string::npos) << message;
  }
}

}  // namespace
