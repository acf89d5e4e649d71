// The built stubs: no complete ZIP record signature anywhere in their bytes
// (a ZIP reader scanning a built image must meet them only in the archive),
// the configuration block exactly once, the PE shape the builder expects, and
// imports from the four system libraries only.
#include <gtest/gtest.h>

#include <ctype.h>

#include <set>
#include <string>
#include <vector>

#include "core/config.h"
#include "support/fixture.h"

using namespace fixture;

namespace {

size_t CountOccurrences(const Bytes& bytes, const std::string& pattern) {
  size_t count = 0;
  for (size_t at = 0; at + pattern.size() <= bytes.size(); at++)
    if (std::equal(pattern.begin(), pattern.end(), bytes.begin() + (long)at)) count++;
  return count;
}

uint32_t Get32(const Bytes& b, size_t at) {
  return (uint32_t)b[at] | (uint32_t)b[at + 1] << 8 | (uint32_t)b[at + 2] << 16 |
         (uint32_t)b[at + 3] << 24;
}
uint16_t Get16(const Bytes& b, size_t at) { return (uint16_t)(b[at] | b[at + 1] << 8); }

void CheckSignatures(const Bytes& stub) {
  const char* const kRecords[] = {"PK\x03\x04", "PK\x01\x02", "PK\x05\x06", "PK\x07\x08",
                                  "PK00"};
  for (const char* record : kRecords)
    EXPECT_EQ(CountOccurrences(stub, std::string(record, 4)), 0u)
        << "record signature " << (int)record[2] << "," << (int)record[3];
  EXPECT_EQ(CountOccurrences(stub, std::string(SFX_CONFIG_SIGNATURE, 8)), 1u);
}

std::string Lower(std::string text) {
  for (char& c : text) c = (char)tolower((unsigned char)c);
  return text;
}

// The DLL names of the import directory, lower case.
std::vector<std::string> ImportedLibraries(const Bytes& stub) {
  uint32_t pe = Get32(stub, 60);
  bool pe32plus = Get16(stub, pe + 24) == 0x20B;
  uint32_t directories = pe + 24 + (pe32plus ? 112 : 96);
  uint32_t importRva = Get32(stub, directories + 8);
  uint16_t sections = Get16(stub, pe + 6);
  uint32_t table = pe + 24 + Get16(stub, pe + 20);
  auto fileOffset = [&](uint32_t rva) -> size_t {
    for (uint16_t i = 0; i < sections; i++) {
      uint32_t at = table + 40u * i;
      uint32_t virtualAddress = Get32(stub, at + 12), rawSize = Get32(stub, at + 16);
      if (rva >= virtualAddress && rva < virtualAddress + rawSize)
        return rva - virtualAddress + Get32(stub, at + 20);
    }
    ADD_FAILURE() << "RVA outside every section: " << rva;
    return 0;
  };
  std::vector<std::string> names;
  if (importRva == 0) return names;
  for (size_t entry = fileOffset(importRva); Get32(stub, entry + 12) != 0; entry += 20)
    names.push_back(Lower((const char*)&stub[fileOffset(Get32(stub, entry + 12))]));
  return names;
}

// kernel32, user32, gdi32 and advapi32 only: shell32 is loaded at run time
// from the system folder, and no C runtime DLL is needed.
void CheckImports(const Bytes& stub) {
  const std::set<std::string> allowed = {"kernel32.dll", "user32.dll", "gdi32.dll",
                                         "advapi32.dll"};
  std::vector<std::string> names = ImportedLibraries(stub);
  EXPECT_FALSE(names.empty());
  for (const std::string& name : names) EXPECT_TRUE(allowed.count(name)) << name;
}

std::string StubPath(const char* name) { return std::string(SFX_BIN_DIR) + "/" + name; }

TEST(StubBinary, Stub32) {
  const std::string path = StubPath("sfxstub32.exe");
  if (!FileExists(path)) GTEST_SKIP() << path << " not built";
  Bytes stub = ReadFile(path);
  CheckSignatures(stub);
  CheckImports(stub);
  ASSERT_GT(stub.size(), 0x200u);
  ASSERT_EQ(stub[0], 'M');
  ASSERT_EQ(stub[1], 'Z');
  uint32_t pe = Get32(stub, 60);
  ASSERT_LT(pe + 248, stub.size());
  EXPECT_EQ(Get32(stub, pe), 0x00004550u);       // "PE\0\0"
  EXPECT_EQ(Get16(stub, pe + 4), 0x14C);         // i386
  EXPECT_EQ(Get16(stub, pe + 20), 224);          // optional header size
  EXPECT_EQ(Get16(stub, pe + 24), 0x10B);        // PE32
  EXPECT_EQ(Get32(stub, pe + 24 + 36), 512u);    // FileAlignment
  EXPECT_EQ(Get16(stub, pe + 24 + 68), 2);       // GUI subsystem
  EXPECT_GT(Get32(stub, pe + 24 + 116), 0u);     // resource directory: the icon
  EXPECT_EQ(stub.size() % 512, 0u);
}

TEST(StubBinary, Stub64) {
  const std::string path = StubPath("sfxstub64.exe");
  if (!FileExists(path)) GTEST_SKIP() << path << " not built";
  Bytes stub = ReadFile(path);
  CheckSignatures(stub);
  CheckImports(stub);
}

}  // namespace
