#include "mksfx/inspect.h"

#include <stdio.h>
#include <string.h>
#include <zlib.h>

#include "core/zip_records.h"
#include "mksfx/bytes.h"
#include "mksfx/pe_image.h"
#include "mksfx/sfx_layout.h"
#include "mksfx/zip_input.h"

namespace mksfx {

namespace {

// One local header as the stub meets it.
struct LocalEntry {
  uint32_t offset;
  ZipLocalHeader header;
  std::string name;
  uint32_t dataOffset;
};

// The record walk of the stub over a single image: local headers in file
// order, central headers passed over, the end record ends it.
struct Walk {
  std::vector<LocalEntry> entries;
  bool reachedEnd = false;
  uint32_t endRecord = 0;
  uint16_t commentLength = 0;
  std::string problem;  // why the walk stopped early
};

std::string At(uint64_t offset) { return " at offset " + std::to_string(offset); }

bool WalkLocalEntry(const Bytes& image, uint64_t& at, Walk& walk) {
  LocalEntry e;
  e.offset = uint32_t(at);
  if (!Fits(at + 4, sizeof e.header, image.size())) {
    walk.problem = "local header cut short" + At(at);
    return false;
  }
  memcpy(&e.header, &image[at + 4], sizeof e.header);
  uint64_t nameAt = at + ZIP_LOCAL_SIZE;
  if (e.header.nameLength > ZIP_NAME_MAX) {
    walk.problem = "entry name longer than 200 bytes" + At(at);
    return false;
  }
  uint64_t dataAt = nameAt + e.header.nameLength + e.header.extraLength;
  uint64_t next = dataAt + e.header.compressedSize;
  if (e.header.generalFlags & ZIP_FLAG_DESCRIPTOR) next += sizeof(ZipDataDescriptor);
  if (next > image.size()) {
    walk.problem = "entry" + At(at) + " runs past the end of the file";
    return false;
  }
  e.name.assign(reinterpret_cast<const char*>(&image[nameAt]), e.header.nameLength);
  e.dataOffset = uint32_t(dataAt);
  walk.entries.push_back(e);
  at = next;
  return true;
}

bool SkipCentralHeader(const Bytes& image, uint64_t& at, Walk& walk) {
  if (!Fits(at + 4, sizeof(ZipCentralHeader), image.size())) {
    walk.problem = "central header cut short" + At(at);
    return false;
  }
  ZipCentralHeader c;
  memcpy(&c, &image[at + 4], sizeof c);
  if (c.nameLength > ZIP_NAME_MAX) {
    walk.problem = "central header name longer than 200 bytes" + At(at);
    return false;
  }
  at += ZIP_CENTRAL_SIZE + uint64_t(c.nameLength) + c.extraLength + c.commentLength;
  return true;
}

Walk WalkArchive(const Bytes& image, uint32_t archiveStart) {
  Walk walk;
  uint64_t at = archiveStart;
  for (;;) {
    if (!Fits(at, 4, image.size())) {
      walk.problem = "the archive ends" + At(at) + " before its end record";
      return walk;
    }
    uint32_t signature = Get32(&image[at]);
    if (signature == ZIP_SIG_LOCAL) {
      if (!WalkLocalEntry(image, at, walk)) return walk;
    } else if (signature == ZIP_SIG_CENTRAL) {
      if (!SkipCentralHeader(image, at, walk)) return walk;
    } else if (signature == ZIP_SIG_END) {
      if (!Fits(at + 4, sizeof(ZipEndRecord), image.size())) {
        walk.problem = "end record cut short" + At(at);
        return walk;
      }
      walk.reachedEnd = true;
      walk.endRecord = uint32_t(at);
      walk.commentLength = Get16(&image[at + ZIP_END_SIZE - 2]);
      return walk;
    } else if (signature == 0x30304B50) {  // temporary spanning marker: passed over
      at += 4;
    } else {
      walk.problem = "no ZIP record" + At(at);
      return walk;
    }
  }
}

const char* MethodName(uint16_t method) {
  switch (method) {
    case ZIP_METHOD_STORED:
      return "stored";
    case ZIP_METHOD_DEFLATE:
      return "deflate";
    default:
      return "other";
  }
}

// Decompresses one entry and compares count and CRC with its local header;
// returns an empty text on success.
std::string CheckEntryData(const Bytes& image, const LocalEntry& e) {
  const ZipLocalHeader& h = e.header;
  const uint8_t* data = &image[e.dataOffset];
  if (h.method == ZIP_METHOD_STORED) {
    if (h.compressedSize != h.uncompressedSize) return "stored sizes differ";
    uint32_t crc = Crc32(data, h.compressedSize);
    return crc == h.crc32 ? "" : "CRC " + Hex32(crc) + ", header says " + Hex32(h.crc32);
  }
  if (h.method != ZIP_METHOD_DEFLATE) {
    if (h.compressedSize == 0 && h.uncompressedSize == 0) return "";
    return "compression method " + std::to_string(h.method) + " cannot be extracted";
  }
  z_stream z;
  memset(&z, 0, sizeof z);
  if (inflateInit2(&z, -15) != Z_OK) return "zlib failed to start";
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = h.compressedSize;
  uint8_t chunk[65536];
  uLong crc = crc32(0L, Z_NULL, 0);
  uint64_t count = 0;
  int result;
  do {
    z.next_out = chunk;
    z.avail_out = sizeof chunk;
    result = inflate(&z, Z_NO_FLUSH);
    size_t produced = sizeof chunk - z.avail_out;
    crc = crc32(crc, chunk, uInt(produced));
    count += produced;
  } while (result == Z_OK && (z.avail_in > 0 || z.avail_out == 0));
  inflateEnd(&z);
  if (result != Z_STREAM_END) return "the Deflate data is damaged or cut short";
  if (count != h.uncompressedSize)
    return std::to_string(count) + " bytes inflated, header says " + std::to_string(h.uncompressedSize);
  if (uint32_t(crc) != h.crc32) return "CRC " + Hex32(uint32_t(crc)) + ", header says " + Hex32(h.crc32);
  return "";
}

void PrintEntries(const Walk& walk) {
  printf("entries (local headers in file order):\n");
  printf("  %-7s %10s %10s %-10s %-6s %s\n", "method", "packed", "size", "crc", "flags", "name");
  for (const LocalEntry& e : walk.entries) {
    const ZipLocalHeader& h = e.header;
    printf("  %-7s %10u %10u %-10s 0x%04X %s\n", MethodName(h.method), h.compressedSize, h.uncompressedSize,
           Hex32(h.crc32).c_str(), h.generalFlags, e.name.c_str());
  }
  if (walk.reachedEnd)
    printf("end record at %u, comment of %u bytes\n", walk.endRecord, walk.commentLength);
  else
    printf("the walk stopped: %s\n", walk.problem.c_str());
}

void PrintConfig(const SfxConfig& c, uint32_t offset) {
  printf("configuration block at %u:\n", offset);
  printf("  stubCrc            %s\n", Hex32(c.stubCrc).c_str());
  printf("  archiveStart       %u\n", c.archiveStart);
  printf("  headerStart        %u\n", c.headerStart);
  printf("  endRecordOffset    %u\n", c.endRecordOffset);
  printf("  totalUncompressed  %u\n", c.totalUncompressed);
  printf("  flags              %s %s\n", Hex32(c.flags).c_str(), FlagNames(c.flags).c_str());
  printf("  completeMarker     0x%04X\n", c.completeMarker);
  printf("  entryPoint         %s\n", Hex32(c.entryPoint).c_str());
}

bool HeaderArea(const Bytes& image, const SfxConfig& c, HeaderStrings* strings, std::string* reason) {
  if (c.headerStart > c.archiveStart || c.archiveStart > image.size()) {
    *reason = "headerStart and archiveStart do not describe an area inside the file";
    return false;
  }
  return ParseHeaderArea(image.data() + c.headerStart, c.archiveStart - c.headerStart, strings, reason);
}

void PrintHeaderStrings(const Bytes& image, const SfxConfig& c) {
  if (c.headerStart == 0) {
    printf("header strings: none (headerStart is 0)\n");
    return;
  }
  HeaderStrings s;
  std::string reason;
  if (!HeaderArea(image, c, &s, &reason)) {
    printf("header strings: unreadable: %s\n", reason.c_str());
    return;
  }
  printf("header strings:\n");
  printf("  1 folder    \"%s\"\n", s.defaultFolder.c_str());
  printf("  2 reserved  \"%s\"\n", s.reservedText.c_str());
  printf("  3 prompt    \"%s\"\n", s.startPrompt.c_str());
  printf("  4 caption   \"%s\"\n", s.caption.c_str());
  printf("  5 info      \"%s\"\n", s.buildInfo.c_str());
}

// Collects the verdicts of --verify.
struct Checks {
  int failed = 0;
  int passed = 0;
  void Pass(const std::string& text) {
    passed++;
    printf("  ok      %s\n", text.c_str());
  }
  void Fail(const std::string& text) {
    failed++;
    printf("  FAILED  %s\n", text.c_str());
  }
  void Expect(bool ok, const std::string& good, const std::string& bad) { ok ? Pass(good) : Fail(bad); }
  void Note(const std::string& text) { printf("  note    %s\n", text.c_str()); }
};

void CheckStubCrc(const Bytes& image, const SfxConfig& c, uint32_t offset, Checks& checks) {
  if (c.stubCrc == 0) {
    checks.Note("stub checksum is 0: not part of this image");
    return;
  }
  uint32_t start;
  if (c.archiveStart > image.size() || !StubCrcStart(image, c.flags, c.archiveStart, &start)) {
    checks.Fail("stub checksum: its stretch lies outside the file");
    return;
  }
  uint32_t crc = ComputeStubCrc(image, offset, start, c.archiveStart);
  checks.Expect(crc == c.stubCrc, "stub checksum " + Hex32(crc),
                "stub checksum is " + Hex32(crc) + ", the block says " + Hex32(c.stubCrc));
}

void CheckEntryPoint(const Bytes& image, const SfxConfig& c, Checks& checks) {
  PeLayout layout;
  std::string reason;
  if (!ReadPeLayout(image, &layout, &reason)) {
    checks.Fail("entry point: the PE headers are unreadable: " + reason);
    return;
  }
  checks.Expect(layout.entryPoint == c.entryPoint, "entry point " + Hex32(c.entryPoint),
                "entry point is " + Hex32(layout.entryPoint) + ", the block says " + Hex32(c.entryPoint));
}

void CheckEndRecord(const Bytes& image, const SfxConfig& c, const Walk& walk, Checks& checks) {
  if (c.endRecordOffset == 0) {
    checks.Note("endRecordOffset is 0: the stub does not test the end record");
  } else {
    bool there = Fits(c.endRecordOffset, 4, image.size()) && Get32(&image[c.endRecordOffset]) == ZIP_SIG_END;
    checks.Expect(there, "end record at " + std::to_string(c.endRecordOffset),
                  "no end record at endRecordOffset " + std::to_string(c.endRecordOffset));
  }
  if (!walk.reachedEnd) {
    checks.Fail("record walk: " + walk.problem);
  } else if (c.endRecordOffset != 0 && walk.endRecord != c.endRecordOffset) {
    checks.Fail("record walk ends at an end record at " + std::to_string(walk.endRecord) +
                ", not at endRecordOffset");
  } else {
    checks.Pass("record walk from archiveStart reaches the end record");
  }
}

void CheckEntries(const Bytes& image, const SfxConfig& c, const Walk& walk, Checks& checks) {
  uint64_t total = 0;
  for (const LocalEntry& e : walk.entries) {
    total += e.header.uncompressedSize;
    std::string what = "entry \"" + e.name + "\"";
    if (e.header.generalFlags & ZIP_FLAG_ENCRYPTED) {
      bool room = e.header.compressedSize >= 12;
      checks.Expect(room, what + ": encrypted, checked structurally only (no password to test the data)",
                    what + ": encrypted, but shorter than its 12-byte encryption header");
      continue;
    }
    std::string problem = CheckEntryData(image, e);
    checks.Expect(problem.empty(), what + " " + MethodName(e.header.method) + " " + Hex32(e.header.crc32),
                  what + ": " + problem);
  }
  checks.Expect(total == c.totalUncompressed, "totalUncompressed " + std::to_string(total),
                "the entries hold " + std::to_string(total) + " bytes, totalUncompressed says " +
                    std::to_string(c.totalUncompressed));
}

}  // namespace

int ListImage(const std::string& path) {
  Bytes image = ReadWholeFile(path);
  std::vector<uint32_t> found = FindConfigSignatures(image);
  if (found.empty()) mksfx::Fail(path + " holds no configuration block");
  printf("image %s, %zu bytes\n", path.c_str(), image.size());
  if (found.size() > 1)
    printf("warning: the block's signature occurs %zu times; showing the first\n", found.size());
  SfxConfig c = ReadConfig(image, found[0]);
  PrintConfig(c, found[0]);
  PrintHeaderStrings(image, c);
  if (c.archiveStart > image.size()) mksfx::Fail("archiveStart lies beyond the end of the file");
  PrintEntries(WalkArchive(image, c.archiveStart));
  return 0;
}

int VerifyImage(const std::string& path) {
  Bytes image = ReadWholeFile(path);
  printf("verifying %s\n", path.c_str());
  Checks checks;
  std::vector<uint32_t> found = FindConfigSignatures(image);
  if (found.size() != 1 || !Fits(found[0], sizeof(SfxConfig), image.size())) {
    checks.Fail("configuration block: its signature occurs " + std::to_string(found.size()) +
                " times; the stub takes the first, a builder needs exactly one");
    if (found.empty() || !Fits(found[0], sizeof(SfxConfig), image.size())) {
      printf("verify: failed\n");
      return 1;
    }
  } else {
    checks.Pass("configuration block at " + std::to_string(found[0]));
  }
  SfxConfig c = ReadConfig(image, found[0]);
  CheckStubCrc(image, c, found[0], checks);
  CheckEntryPoint(image, c, checks);
  checks.Expect(c.completeMarker != 0, "complete marker", "complete marker is 0: the stub refuses to run");
  if (c.headerStart == 0) {
    checks.Note("headerStart is 0: the image has no header strings");
  } else {
    HeaderStrings strings;
    std::string reason;
    checks.Expect(HeaderArea(image, c, &strings, &reason), "header strings", "header strings: " + reason);
  }
  if (c.archiveStart > image.size()) {
    checks.Fail("archiveStart lies beyond the end of the file");
  } else {
    Walk walk = WalkArchive(image, c.archiveStart);
    CheckEndRecord(image, c, walk, checks);
    CheckEntries(image, c, walk, checks);
  }
  if (checks.failed == 0) {
    printf("verify: all %d checks passed\n", checks.passed);
    return 0;
  }
  printf("verify: %d of %d checks failed\n", checks.failed, checks.failed + checks.passed);
  return 1;
}

}  // namespace mksfx
