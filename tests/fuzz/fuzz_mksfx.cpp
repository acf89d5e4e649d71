// Arbitrary bytes as the builder's input archive: parsing, the checks before
// an image is written and the build itself may refuse them, but an image the
// builder does write must pass its own --verify and list. The same bytes
// placed behind a stub as a finished image go through --list and --verify,
// which must report, never crash. --verify is also given the password of
// the encrypted seeds, "pw", so that it decrypts what it can (a changed byte
// may make it fail, never crash).
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "mksfx/archive_checks.h"
#include "mksfx/build_image.h"
#include "mksfx/entry_names.h"
#include "mksfx/inspect.h"
#include "mksfx/sfx_layout.h"
#include "mksfx/zip_input.h"

namespace {

using mksfx::Bytes;

// The password of the encrypted seeds (make_mksfx_seeds.py).
const char kSeedPassword[] = "pw";

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

void Put16(Bytes& b, size_t at, uint16_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}

void Put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; i++) b[at + i] = uint8_t(v >> (8 * i));
}

enum : uint32_t { STUB_CONFIG_AT = 0x420, STUB_SIZE = 0x600, STUB_ENTRY_POINT = 0x1010 };

// A small PE32 program with .text and .data of 512 bytes each; .data holds
// the configuration block.
Bytes MakeStub() {
  Bytes b(STUB_SIZE, 0);
  b[0] = 'M';
  b[1] = 'Z';
  Put32(b, 60, 64);
  memcpy(&b[64], "PE\0\0", 4);
  Put16(b, 68, 0x14C);
  Put16(b, 70, 2);  // sections
  Put16(b, 84, 224);
  Put16(b, 86, 0x0102);
  size_t opt = 88;
  Put16(b, opt, 0x10B);
  Put32(b, opt + 16, STUB_ENTRY_POINT);
  Put32(b, opt + 32, 0x1000);  // section alignment
  Put32(b, opt + 36, 0x200);
  Put32(b, opt + 56, 0x3000);  // SizeOfImage
  Put32(b, opt + 60, 0x200);   // SizeOfHeaders
  Put16(b, opt + 68, 2);
  struct Section {
    const char* name;
    uint32_t virtualAddress, rawOffset, characteristics;
  } sections[] = {{".text", 0x1000, 0x200, 0x60000020}, {".data", 0x2000, 0x400, 0xC0000040}};
  size_t at = opt + 224;
  for (const Section& s : sections) {
    memcpy(&b[at], s.name, strlen(s.name));
    Put32(b, at + 8, 0x80);
    Put32(b, at + 12, s.virtualAddress);
    Put32(b, at + 16, 0x200);
    Put32(b, at + 20, s.rawOffset);
    Put32(b, at + 36, s.characteristics);
    at += 40;
  }
  b[0x200] = 0xC3;
  memcpy(&b[STUB_CONFIG_AT], SFX_CONFIG_SIGNATURE, 8);
  return b;
}

const Bytes& Stub() {
  static const Bytes stub = MakeStub();
  return stub;
}

void BuildAndVerify(const Bytes& input) {
  Bytes image;
  try {
    mksfx::SourceArchive archive = mksfx::ParseArchive(input);
    mksfx::ConvertEntryNames(archive, mksfx::NameOptions());
    mksfx::CheckArchiveData(archive, input);
    mksfx::ImageOptions options;
    options.strings.buildInfo = "fuzz";
    image = mksfx::BuildImage(Stub(), archive, input, options);
  } catch (const mksfx::BuildError&) {
    return;
  }
  Require(mksfx::VerifyImageBytes(image, "built") == 0);
  Require(mksfx::ListImageBytes(image, "built") == 0);
  mksfx::VerifyImageBytes(image, "built", kSeedPassword);
}

// The input as the archive of a finished image, with the block pointing at
// it and at its last end record.
Bytes RawImage(const Bytes& input) {
  Bytes image = Stub();
  const char strings[] = "\0\0\0\0raw";
  image.insert(image.end(), strings, strings + sizeof strings);
  uint32_t archiveStart = uint32_t(image.size());
  image.insert(image.end(), input.begin(), input.end());
  uint32_t endRecord = 0;
  for (size_t at = input.size(); at-- > 0 && at + 4 <= input.size();) {
    if (memcmp(&input[at], "PK\5\6", 4) == 0) {
      endRecord = archiveStart + uint32_t(at);
      break;
    }
  }
  size_t block = STUB_CONFIG_AT;
  Put32(image, block + mksfx::CFG_ARCHIVE_START, archiveStart);
  Put32(image, block + mksfx::CFG_HEADER_START, STUB_SIZE);
  Put32(image, block + mksfx::CFG_END_RECORD, endRecord);
  Put16(image, block + mksfx::CFG_COMPLETE_MARKER, mksfx::SFX_COMPLETE_MARKER);
  Put32(image, block + mksfx::CFG_ENTRY_POINT, STUB_ENTRY_POINT);
  return image;
}

void Inspect(const Bytes& image) {
  try {
    mksfx::ListImageBytes(image, "raw");
    mksfx::VerifyImageBytes(image, "raw");
    mksfx::VerifyImageBytes(image, "raw", kSeedPassword);
  } catch (const mksfx::BuildError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // --list and --verify print their findings; only crashes matter here.
  Require(freopen("/dev/null", "w", stdout) != nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Bytes input(data, data + size);
  BuildAndVerify(input);
  Inspect(RawImage(input));
  return 0;
}
