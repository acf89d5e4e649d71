// The built stubs: no complete ZIP record signature anywhere in their bytes
// (a ZIP reader scanning a built image must meet them only in the archive),
// the configuration block exactly once, the PE shape the builder expects,
// imports from the four system libraries only, and no wide function among
// them: the stub must load on Windows 95, which lacks nearly all of them, and
// looks the wide calls up by name when it runs on Windows NT.
#include <gtest/gtest.h>

#include <ctype.h>
#include <string.h>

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
  const char* const kRecords[] = {"PK\x03\x04", "PK\x01\x02", "PK\x05\x06", "PK\x07\x08", "PK00"};
  for (const char* record : kRecords)
    EXPECT_EQ(CountOccurrences(stub, std::string(record, 4)), 0u)
        << "record signature " << (int)record[2] << "," << (int)record[3];
  EXPECT_EQ(CountOccurrences(stub, std::string(SFX_CONFIG_SIGNATURE, 8)), 1u);
}

std::string Lower(std::string text) {
  for (char& c : text) c = (char)tolower((unsigned char)c);
  return text;
}

struct Import {
  std::string library;  // lower case
  std::string function;
};

// Every function of the import directory, by library; an import by ordinal
// has the function name "#ordinal".
std::vector<Import> ImportedFunctions(const Bytes& stub) {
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
  std::vector<Import> imports;
  if (importRva == 0) return imports;
  const size_t thunkSize = pe32plus ? 8 : 4;
  for (size_t entry = fileOffset(importRva); Get32(stub, entry + 12) != 0; entry += 20) {
    std::string library = Lower((const char*)&stub[fileOffset(Get32(stub, entry + 12))]);
    // The lookup table, or the address table where a linker left it out.
    uint32_t thunks = Get32(stub, entry) ? Get32(stub, entry) : Get32(stub, entry + 16);
    for (size_t at = fileOffset(thunks);; at += thunkSize) {
      uint32_t low = Get32(stub, at);
      uint32_t high = pe32plus ? Get32(stub, at + 4) : 0;
      bool byOrdinal = pe32plus ? (high & 0x80000000u) != 0 : (low & 0x80000000u) != 0;
      if (low == 0 && high == 0) break;
      if (byOrdinal) {
        imports.push_back({library, "#" + std::to_string(low & 0xFFFF)});
      } else {
        // A hint, then the name.
        imports.push_back({library, (const char*)&stub[fileOffset(low) + 2]});
      }
    }
  }
  return imports;
}

// The DLL names of the import directory, lower case.
std::vector<std::string> ImportedLibraries(const Bytes& stub) {
  std::vector<std::string> names;
  for (const Import& import : ImportedFunctions(stub))
    if (names.empty() || names.back() != import.library) names.push_back(import.library);
  return names;
}

// kernel32, user32, gdi32 and advapi32 only: shell32 is loaded at run time
// from the system folder, and no C runtime DLL is needed.
void CheckImports(const Bytes& stub) {
  const std::set<std::string> allowed = {"kernel32.dll", "user32.dll", "gdi32.dll", "advapi32.dll"};
  std::vector<std::string> names = ImportedLibraries(stub);
  EXPECT_FALSE(names.empty());
  for (const std::string& name : names) EXPECT_TRUE(allowed.count(name)) << name;
}

// Of the wide-character functions only the two conversions, which Windows 95
// has, are imported. The calls of a wide run are looked up by name at run
// time, so their names stand in the image as text, and so do the modules'.
void CheckNoWideImports(const Bytes& stub) {
  const std::set<std::string> allowed = {"MultiByteToWideChar", "WideCharToMultiByte"};
  std::vector<Import> imports = ImportedFunctions(stub);
  EXPECT_GT(imports.size(), 20u);
  bool converts = false;
  for (const Import& import : imports) {
    const std::string& name = import.function;
    EXPECT_NE(name[0], '#') << import.library << " by ordinal";
    if (allowed.count(name)) {
      converts = true;
      continue;
    }
    EXPECT_NE(name.back(), 'W') << import.library << "!" << name << " is wide";
  }
  EXPECT_TRUE(converts) << "no conversion imported";
  const char* const kLookedUp[] = {
      "CreateFileW",      "CreateDirectoryW",   "DeleteFileW",
      "RemoveDirectoryW", "FindFirstFileW",     "GetEnvironmentVariableW",
      "GetCommandLineW",  "MessageBoxW",        "SetDlgItemTextW",
      "SetWindowTextW",   "GetDlgItemTextW",    "DialogBoxIndirectParamW",
      "ExtTextOutW",      "SHBrowseForFolderW", "SHGetPathFromIDListW",
  };
  for (const char* name : kLookedUp) {
    EXPECT_EQ(CountOccurrences(stub, std::string(name, strlen(name) + 1)), 1u) << name;
    for (const Import& import : imports) EXPECT_NE(import.function, name);
  }
  for (const char* library : {"kernel32", "user32", "gdi32"})
    EXPECT_GE(CountOccurrences(stub, std::string(library, strlen(library) + 1)), 1u) << library;
}

std::string StubPath(const char* name) { return std::string(SFX_BIN_DIR) + "/" + name; }

TEST(StubBinary, Stub32) {
  const std::string path = StubPath("sfxstub32.exe");
  if (!FileExists(path)) GTEST_SKIP() << path << " not built";
  Bytes stub = ReadFile(path);
  CheckSignatures(stub);
  CheckImports(stub);
  CheckNoWideImports(stub);
  ASSERT_GT(stub.size(), 0x200u);
  ASSERT_EQ(stub[0], 'M');
  ASSERT_EQ(stub[1], 'Z');
  uint32_t pe = Get32(stub, 60);
  ASSERT_LT(pe + 248, stub.size());
  EXPECT_EQ(Get32(stub, pe), 0x00004550u);     // "PE\0\0"
  EXPECT_EQ(Get16(stub, pe + 4), 0x14C);       // i386
  EXPECT_EQ(Get16(stub, pe + 20), 224);        // optional header size
  EXPECT_EQ(Get16(stub, pe + 24), 0x10B);      // PE32
  EXPECT_EQ(Get32(stub, pe + 24 + 36), 512u);  // FileAlignment
  EXPECT_EQ(Get16(stub, pe + 24 + 68), 2);     // GUI subsystem
  EXPECT_GT(Get32(stub, pe + 24 + 116), 0u);   // resource directory: the icon
  EXPECT_EQ(stub.size() % 512, 0u);
}

TEST(StubBinary, Stub64) {
  const std::string path = StubPath("sfxstub64.exe");
  if (!FileExists(path)) GTEST_SKIP() << path << " not built";
  Bytes stub = ReadFile(path);
  CheckSignatures(stub);
  CheckImports(stub);
  CheckNoWideImports(stub);
}

}  // namespace
