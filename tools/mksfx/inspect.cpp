/*
 * Prints what an image or a set of disks holds, or verifies it against its own configuration
 * block. Both tasks begin alike: ReadSet tells a set from a single file, the block is located, and
 * a walk over the local headers yields the entries. Listing prints these facts as it meets them.
 * Verifying hands the same bytes and the walk to a row of checks that record their results in one
 * Checks object, which Verdict turns into the return value. A failed check does not stop the rest,
 * unless they depend on what it found missing.
 */
#include "mksfx/inspect.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "core/zip_records.h"
#include "mksfx/bytes.h"
#include "mksfx/codepage.h"
#include "mksfx/encryption.h"
#include "mksfx/entry_data.h"
#include "mksfx/entry_names.h"
#include "mksfx/host.h"
#include "mksfx/names.h"
#include "mksfx/pe_image.h"
#include "mksfx/record_walk.h"
#include "mksfx/sfx_layout.h"
#include "mksfx/span_files.h"
#include "mksfx/span_set.h"
#include "mksfx/span_view.h"
#include "mksfx/stub_resources.h"
#include "mksfx/version_info.h"
#include "mksfx/zip_input.h"

namespace mksfx {

namespace {

// The words fit the seven-character method column of PrintEntryTable.
const char* MethodName(uint16_t method) {
  switch (method) {
    case ZIP_METHOD_STORED:
      return "stored";
    case ZIP_METHOD_DEFLATE:
      return "deflate";
    case ZIP_METHOD_AES:
      return "aes";
    default:
      return "other";
  }
}

// The code page of the header strings and of names not marked as UTF-8:
// recorded in the block by this builder, named in the default -info text
// by earlier ones; else 1252.
int ImageCodePage(const Bytes& image, const SfxConfig& c) {
  // A recorded page that is not known is passed over, and the header strings are searched instead.
  if (c.codePage != 0 && CodePageKnown(c.codePage)) return c.codePage;
  HeaderStrings strings;
  std::string reason;
  // The order of the offsets is tested before the area is parsed: with headerStart behind
  // archiveStart, the unsigned length would wrap to a huge number.
  if (c.headerStart != 0 && c.headerStart <= c.archiveStart && c.archiveStart <= image.size() &&
      ParseHeaderArea(image.data() + c.headerStart, c.archiveStart - c.headerStart, &strings,
                      &reason)) {
    size_t at = strings.buildInfo.find("-codepage ");
    // "-codepage " is 10 characters long, so atoi starts at the digits: "-codepage 850" gives 850.
    // Without the option the page is 0.
    int page = at == std::string::npos ? 0 : atoi(strings.buildInfo.c_str() + at + 10);
    // UTF-8 is not taken from this text, because the result is for names that are not marked as
    // UTF-8.
    if (page != CODEPAGE_UTF8 && CodePageKnown(page)) return page;
  }
  return 1252;
}

// How the names of an image are read: as UTF-8 when the image says so or an
// entry carries bit 11, else in the image's code page.
struct NameReading {
  int codePage;
  bool utf8Names;
  int PageOf(const WalkedEntry& e) const {
    return utf8Names || (e.header.generalFlags & ZIP_FLAG_UTF8) ? int(CODEPAGE_UTF8) : codePage;
  }
};

NameReading ReadingOf(const Bytes& image, const SfxConfig& c) {
  return {ImageCodePage(image, c), (c.flags & SFX_UTF8_NAMES) != 0};
}

// A stored name as the terminal shows it: from its code page to the
// terminal's, control bytes and whatever has no form there as \xNN.
std::string Shown(const std::string& name, int codePage) {
  std::string utf8, text;
  // Control bytes are escaped while the name is still UTF-8, before the conversion to the
  // terminal's encoding can fail or succeed.
  if (CodePageToUtf8(name, codePage, &utf8) && ToTerminalEncoding(Escaped(utf8), &text))
    return text;
  // Reached when the name does not decode or the terminal lacks one of its characters. ASCII stays
  // readable and each other byte appears as its code, so the result can be printed in any terminal
  // encoding that contains ASCII.
  std::string escaped;
  for (char c : Escaped(name)) {
    char code[8];
    // The cast through uint8_t keeps a negative char from being widened: byte E9 prints as \xE9
    // and not as \xFFFFFFE9.
    snprintf(code, sizeof code, "\\x%02X", unsigned(uint8_t(c)));
    escaped += uint8_t(c) < 0x80 ? std::string(1, c) : std::string(code);
  }
  return escaped;
}

std::string ShownQuoted(const std::string& name, int codePage) {
  return "\"" + Shown(name, codePage) + "\"";
}

void PrintEntryTable(const Walk& walk, const NameReading& reading) {
  printf("entries (local headers in file order):\n");
  // The widths here and in the row format below must stay equal, or the columns no longer line up.
  printf("  %-7s %10s %10s %-10s %-6s %s\n", "method", "packed", "size", "crc", "flags", "name");
  for (const WalkedEntry& e : walk.entries) {
    const ZipLocalHeader& h = e.header;
    printf("  %-7s %10u %10u %-10s 0x%04X %s\n", MethodName(h.method), h.compressedSize,
           h.uncompressedSize, Hex32(h.crc32).c_str(), h.generalFlags,
           Shown(e.name, reading.PageOf(e)).c_str());
  }
}

// A walk that stopped early still has its entries listed, followed by the reason it stopped.
void PrintEntries(const Walk& walk, const NameReading& reading) {
  PrintEntryTable(walk, reading);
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
  // With 0 here, ImageCodePage looks for the page in the header strings.
  printf("  codePage           %u%s\n", c.codePage, c.codePage ? "" : " (not recorded)");
  if (c.pieceCount) printf("  pieceTable         %u entries at %u\n", c.pieceCount, c.pieceTable);
  printf("  completeMarker     0x%04X\n", c.completeMarker);
  printf("  entryPoint         %s\n", Hex32(c.entryPoint).c_str());
}

// Checks headerStart <= archiveStart <= file size before a pointer and a length are formed from
// them. The caller handles a headerStart of 0, which would pass here as the start of the file.
bool HeaderArea(const Bytes& image, const SfxConfig& c, HeaderStrings* strings,
                std::string* reason) {
  if (c.headerStart > c.archiveStart || c.archiveStart > image.size()) {
    *reason = "headerStart and archiveStart do not describe an area inside the file";
    return false;
  }
  return ParseHeaderArea(image.data() + c.headerStart, c.archiveStart - c.headerStart, strings,
                         reason);
}

void PrintHeaderStrings(const Bytes& image, const SfxConfig& c) {
  // 0 means that there are no strings, so it must be caught before HeaderArea takes it for an
  // offset.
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

// "requireAdministrator, icon of 3 images (16x16x32 32x32x8 256x256x32)".
std::string DescribeResources(const ResourceFacts& facts) {
  std::string text =
      "manifest level " + (facts.executionLevel.empty() ? "(none)" : facts.executionLevel);
  text += ", icon of " + std::to_string(facts.icon.size()) + " images";
  if (facts.icon.empty()) return text;
  text += " (";
  for (size_t i = 0; i < facts.icon.size(); i++) {
    const GroupEntry& e = facts.icon[i];
    if (i > 0) text += " ";
    // Width and height are single bytes, so 256 is stored as 0 and turned back here.
    text += std::to_string(e.width ? e.width : 256) + "x" +
            std::to_string(e.height ? e.height : 256) + "x" + std::to_string(e.bitCount);
  }
  return text + ")";
}

// "language 0409, code page 1252, fixed part 1.2.3.0 (product 1.2.0.0)".
std::string DescribeVersion(const VersionFacts& v) {
  char table[64];
  snprintf(table, sizeof table, "language %04X, code page %u", unsigned(v.tableLanguage),
           unsigned(v.tableCodePage));
  return std::string(table) + ", fixed part " + DottedVersion(v.fileVersion) + " (product " +
         DottedVersion(v.productVersion) + ")";
}

void PrintVersion(const ResourceFacts& facts) {
  if (!facts.hasVersion) return;
  VersionFacts v;
  std::string reason;
  // The facts in v may be used only after this succeeds; otherwise reason says why the resource
  // could not be read.
  if (!ReadVersionResource(facts.version, &v, &reason)) {
    printf("version information: unreadable: %s\n", reason.c_str());
    return;
  }
  printf("version information: %s\n", DescribeVersion(v).c_str());
  for (const auto& field : v.strings)
    printf("  %-17s %s\n", Shown(field.first, CODEPAGE_UTF8).c_str(),
           ShownQuoted(field.second, CODEPAGE_UTF8).c_str());
}

void PrintResources(const Bytes& image) {
  ResourceFacts facts;
  std::string reason;
  // Three outcomes are kept apart: resources that cannot be read, a stub without resources, and
  // resources to describe. `present` has a meaning only after a successful read.
  if (!ReadResourceFacts(image, &facts, &reason)) {
    printf("resources: unreadable: %s\n", reason.c_str());
  } else if (!facts.present) {
    printf("resources: none\n");
  } else {
    printf("resources: %s\n", DescribeResources(facts).c_str());
    PrintVersion(facts);
  }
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
  // The caller builds both messages whatever the outcome, and one of them is printed.
  void Expect(bool ok, const std::string& good, const std::string& bad) {
    ok ? Pass(good) : Fail(bad);
  }
  // Moves neither counter, so a remark changes neither Verdict's totals nor its result.
  void Note(const std::string& text) { printf("  note    %s\n", text.c_str()); }
};

void CheckStubCrc(const Bytes& image, const SfxConfig& c, uint32_t offset, Checks& checks) {
  // A stored 0 means that no checksum was recorded, which is a remark and not a failure.
  if (c.stubCrc == 0) {
    checks.Note("stub checksum is 0: not part of this image");
    return;
  }
  uint32_t start;
  // The stretch must lie inside the file before the checksum reads it. archiveStart is its end,
  // and StubCrcStart supplies its beginning from the flags.
  if (c.archiveStart > image.size() || !StubCrcStart(image, c.flags, c.archiveStart, &start)) {
    checks.Fail("stub checksum: its stretch lies outside the file");
    return;
  }
  uint32_t crc = ComputeStubCrc(image, offset, start, c.archiveStart, c.flags);
  checks.Expect(crc == c.stubCrc, "stub checksum " + Hex32(crc),
                "stub checksum is " + Hex32(crc) + ", the block says " + Hex32(c.stubCrc));
}

// Two stages: the resource must be readable at all, and then its parts must agree with each other.
// An empty disagreement means that they do.
void CheckVersion(const ResourceFacts& facts, Checks& checks) {
  VersionFacts v;
  std::string reason;
  if (!ReadVersionResource(facts.version, &v, &reason)) {
    checks.Fail("version information is damaged: " + reason);
    return;
  }
  std::string disagreement = VersionDisagreement(v);
  checks.Expect(disagreement.empty(),
                "version information: " + DescribeVersion(v) + ", " +
                    std::to_string(v.strings.size()) + " strings",
                "version information: " + disagreement);
}

void CheckResources(const Bytes& image, Checks& checks) {
  ResourceFacts facts;
  std::string reason;
  if (!ReadResourceFacts(image, &facts, &reason)) {
    checks.Fail("resources: " + reason);
  } else if (!facts.present) {
    checks.Note("the stub carries no resources");
  } else {
    // A stub without an icon passes. One with an icon group must also hold the images which that
    // group lists.
    checks.Expect(facts.icon.empty() || facts.iconsComplete,
                  "resources: " + DescribeResources(facts),
                  "resources: the icon group lists images the file does not hold");
    if (facts.hasVersion) CheckVersion(facts, checks);
  }
}

// The block keeps its own copy of the entry point, so a header changed after the block was filled
// in shows up as a difference.
void CheckEntryPoint(const Bytes& image, const SfxConfig& c, Checks& checks) {
  PeLayout layout;
  std::string reason;
  if (!ReadPeLayout(image, &layout, &reason)) {
    checks.Fail("entry point: the PE headers are unreadable: " + reason);
    return;
  }
  checks.Expect(
      layout.entryPoint == c.entryPoint, "entry point " + Hex32(c.entryPoint),
      "entry point is " + Hex32(layout.entryPoint) + ", the block says " + Hex32(c.entryPoint));
}

// Tests the end record from two sides: whether its signature stands at the offset in the block,
// and whether the walk arrives at that same offset. When the block gives 0, the walk only has to
// reach an end record.
void CheckEndRecord(const Bytes& image, const SfxConfig& c, const Walk& walk, Checks& checks) {
  if (c.endRecordOffset == 0) {
    checks.Note("endRecordOffset is 0: the stub does not test the end record");
  } else {
    // Fits stands first so that Get32 reads four bytes known to lie inside the file.
    bool there =
        Fits(c.endRecordOffset, 4, image.size()) && Get32(&image[c.endRecordOffset]) == ZIP_SIG_END;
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

// The certificate table signing appends: Authenticode hashes the file up to
// it, so it must begin where the image's padded archive ends and end the
// file; then nothing was added after signing.
struct Signature {
  bool present = false;
  uint32_t offset = 0, size = 0;
  std::string problem;
};

// archiveEnd is the offset just after the archive's last byte. Unreadable PE headers, no security
// entry in the directory, or an entry of zeros all count as unsigned. `problem` is filled only
// when a table exists but is misplaced.
Signature FindSignature(const Bytes& image, uint64_t archiveEnd) {
  Signature s;
  PeLayout layout;
  std::string reason;
  if (!ReadPeLayout(image, &layout, &reason) || layout.directoryCount <= PE_DIR_SECURITY) return s;
  DataDirectory table =
      ReadDataDirectory(image, layout, PE_DIR_SECURITY);  // a file offset, not an address
  if (table.rva == 0 && table.size == 0) return s;
  s.present = true;
  s.offset = table.rva;
  s.size = table.size;
  // The furthest place where the table may begin. With a raw alignment of 512, for example, an
  // archive ending at 1000 allows a table as far as 1024, with zeros in between.
  uint64_t paddedEnd = RoundUp(RoundUp(archiveEnd, PE_RAW_ALIGNMENT), 8);
  bool zerosBefore = table.rva >= archiveEnd;
  // The table's offset comes from the file and may point past its end, so the loop is bounded by
  // the image size as well.
  for (uint64_t at = archiveEnd; zerosBefore && at < table.rva && at < image.size(); at++)
    zerosBefore = image[at] == 0;
  // This case comes first because zerosBefore is false here too, and the next branch would wrongly
  // speak of added bytes.
  if (table.rva < archiveEnd)
    s.problem = "the certificate table at " + std::to_string(table.rva) +
                " begins inside the archive, which ends at " + std::to_string(archiveEnd);
  else if (table.rva > paddedEnd || !zerosBefore)
    s.problem = "the certificate table at " + std::to_string(table.rva) +
                " does not follow the archive's end at " + std::to_string(archiveEnd) +
                ": bytes were added before it";
  else if (uint64_t(table.rva) + table.size != image.size())
    s.problem = "the certificate table at " + std::to_string(table.rva) + " of " +
                std::to_string(table.size) + " bytes does not end the file of " +
                std::to_string(image.size()) + " bytes: bytes were added after signing";
  return s;
}

// Records after the archive's end record belong to no entry the stub or the
// other tools agree on: a second end record or directory there, in the
// comment, in bytes appended or in a certificate table, is what a tool that
// takes the last end record lists instead, and the stub refuses the image.
// Only padding and a certificate table that hold no record may follow.
void CheckAfterArchive(const Bytes& image, const Walk& walk, Checks& checks) {
  // Without an end record there is no archive end to measure from. CheckEndRecord, which runs
  // earlier, has then reported the walk's problem.
  if (!walk.reachedEnd) return;
  uint64_t commentStart = uint64_t(walk.endRecord) + ZIP_END_SIZE;
  uint64_t archiveEnd = commentStart + walk.commentLength;
  // Where the bytes between the archive and a certificate table end. Without a well-placed table,
  // everything up to the end of the file counts as such bytes.
  uint64_t trailingEnd = image.size();
  Signature signature = FindSignature(image, archiveEnd);
  if (!signature.present) {
    checks.Note("not signed (no certificate table)");
  } else if (!signature.problem.empty()) {
    checks.Fail("signed, but " + signature.problem);
  } else {
    checks.Pass("signed: a certificate table of " + std::to_string(signature.size) + " bytes at " +
                std::to_string(signature.offset) + " right after the archive, ending the file");
    trailingEnd = signature.offset;
  }
  const std::string consequence =
      "the stub refuses the image, and other tools would list other entries";
  uint32_t word = 0;
  // The search begins after the end record's own four signature bytes, which it would otherwise
  // find first. It covers the rest of that record, the comment and all that follows.
  int64_t found = FindRecordSignature(image, walk.endRecord + 4, image.size(), &word);
  // When nothing was found, `found` is negative and these values mean nothing; the branches that
  // use them test it first.
  uint64_t at = uint64_t(found);
  std::string record = "a ZIP record (" + Hex32(word) + ") at " + std::to_string(at);
  // The branches go through the file in order. With the archive ending at 1000 and a table at
  // 1024, a record at 990 lies in the comment, one at 1010 in the bytes between, and one at 1030
  // in the table.
  if (found >= 0 && at < archiveEnd) {
    checks.Fail("the end record's comment holds " + record + ": " + consequence);
  } else if (found >= 0 && at < trailingEnd) {
    checks.Fail("the " + std::to_string(trailingEnd - archiveEnd) +
                " bytes after the archive hold " + record + ": another archive appended? " +
                consequence);
  } else if (found >= 0) {
    checks.Fail("the certificate table holds " + record +
                ": added after signing, where the signature does not "
                "reach? " +
                consequence);
  } else {
    // An image that ends with its archive has no such bytes, so nothing is printed for them.
    if (trailingEnd > archiveEnd)
      checks.Pass("the " + std::to_string(trailingEnd - archiveEnd) +
                  " bytes after the archive hold no ZIP record");
    if (trailingEnd < image.size()) checks.Pass("the certificate table holds no ZIP record");
  }
}

// What the stub would refuse or misread in one entry, before its data.
std::string EntryProblem(const WalkedEntry& e, const NameReading& reading) {
  // The first problem found is returned, and empty text means none. UTF-8 validity is settled
  // before NameProblem interprets the name in that code page.
  int codePage = reading.PageOf(e);
  std::string problem = codePage == CODEPAGE_UTF8 ? Utf8Problem(e.name) : "";
  if (!problem.empty()) return "its name is not valid UTF-8: " + problem;
  // An entry without bit 11 still counts as UTF-8 when the image's flag says so, so the missing
  // bit has to be reported separately.
  if (reading.utf8Names && !(e.header.generalFlags & ZIP_FLAG_UTF8))
    return "the image's names are UTF-8, but this one lacks the language-encoding flag (bit 11), "
           "so other tools "
           "read it in a code page";
  problem = NameProblem(e.name, codePage);
  if (!problem.empty()) return "the stub refuses its name: " + problem;
  if (IsFolderName(e.name) && e.header.uncompressedSize != 0)
    return "a folder entry that carries " + std::to_string(e.header.uncompressedSize) +
           " bytes of data";
  return "";
}

// "AES-256 (AE-2) deflate" or "traditional encryption".
std::string EncryptionName(bool aes, const ZipAesField& field) {
  if (!aes) return "traditional encryption";
  // Strengths 1, 2 and 3 give 128, 192 and 256 bits: 64 + 64 * 3 = 256.
  return "AES-" + std::to_string(64 + 64 * field.strength) + " (AE-" +
         std::to_string(field.version) + ") " + MethodName(field.method);
}

// An encrypted entry, or one that claims AES encryption: its form always,
// its data when the password is known.
void CheckEncryptedEntry(const Bytes& image, const WalkedEntry& e, const std::string& what,
                         const std::string& password, Checks& checks) {
  // The extra field ends where the data begins, so going back extraLength bytes from dataOffset
  // finds its start.
  const uint8_t* extra = &image[e.dataOffset - e.header.extraLength];
  bool aes;
  ZipAesField field;
  // The form is judged before the password matters, and this call also sets `aes` and `field`,
  // which the texts below depend on.
  std::string problem = EncryptedEntryProblem(e.header, extra, &aes, &field);
  if (!problem.empty()) {
    checks.Fail(what + ": " + problem);
    return;
  }
  std::string kind = EncryptionName(aes, field);
  if (password.empty()) {
    checks.Pass(what + ": encrypted, " + kind +
                ", checked structurally only (no password to test the data)");
    return;
  }
  problem = CheckEncryptedEntryData(&image[e.dataOffset], e.header, extra, password);
  // The message names what was really compared. AE-2 relies on its MAC and not on a CRC, so the
  // CRC is left out for it; traditional encryption has no MAC and is reported with size and CRC.
  checks.Expect(problem.empty(),
                what + ": " + kind + ", decrypted and checked" + (aes ? " (MAC, size" : " (size") +
                    (aes && field.version == ZIP_AES_AE2 ? ")" : ", CRC)"),
                what + ": " + kind + ": " + problem);
}

// Any one of the three signs is enough. An entry whose flag, method and extra field contradict
// each other is then judged by CheckEncryptedEntry and not unpacked as plain data.
bool ClaimsEncryption(const Bytes& image, const WalkedEntry& e) {
  ZipAesField field;
  return (e.header.generalFlags & ZIP_FLAG_ENCRYPTED) || e.header.method == ZIP_METHOD_AES ||
         FindAesField(&image[e.dataOffset - e.header.extraLength], e.header.extraLength, &field) !=
             0;
}

void CheckEntries(const Bytes& image, const SfxConfig& c, const Walk& walk,
                  const std::string& password, Checks& checks) {
  // Wider than the 32-bit field it is compared with: sizes that add up to 4294967301 would wrap to
  // 5 in 32 bits and could match by accident.
  uint64_t total = 0;
  NameReading reading = ReadingOf(image, c);
  for (const WalkedEntry& e : walk.entries) {
    // Added before the checks, so that entries left early by `continue` still count towards the
    // total.
    total += e.header.uncompressedSize;
    std::string what = "entry " + ShownQuoted(e.name, reading.PageOf(e));
    std::string problem = EntryProblem(e, reading);
    // An entry that fails here gets this one verdict, and its data is not tested.
    if (!problem.empty()) {
      checks.Fail(what + ": " + problem);
      continue;
    }
    if (ClaimsEncryption(image, e)) {
      CheckEncryptedEntry(image, e, what, password, checks);
      continue;
    }
    const ZipLocalHeader& h = e.header;
    problem = CheckEntryData(&image[e.dataOffset],
                             {h.method, h.crc32, h.compressedSize, h.uncompressedSize});
    checks.Expect(problem.empty(), what + " " + MethodName(h.method) + " " + Hex32(h.crc32),
                  what + ": " + problem);
  }
  checks.Expect(total == c.totalUncompressed, "totalUncompressed " + std::to_string(total),
                "the entries hold " + std::to_string(total) + " bytes, totalUncompressed says " +
                    std::to_string(c.totalUncompressed));
}

// Other tools list the central directory; the stub extracts what its walk
// meets. The two must agree.
void CheckCentralAgreesWithWalk(const Bytes& image, const Walk& walk, Checks& checks) {
  // The directory is located from the end record, so a walk that never reached one leaves nothing
  // to compare.
  if (!walk.reachedEnd) return;
  CentralListing central = ReadCentralListing(image, walk.endRecord);
  if (!central.problem.empty()) {
    checks.Fail("central directory: " + central.problem);
    return;
  }
  std::string difference = CompareWalkWithCentral(walk, central);
  checks.Expect(difference.empty(),
                "the central directory lists the " + std::to_string(walk.entries.size()) +
                    " entries the walk finds",
                difference);
}

// Copies of the signature that count: those in front of the archive, where
// the stub searches. Entries may hold the bytes, for instance another image.
size_t SignaturesBeforeArchive(const std::vector<uint32_t>& found, const SfxConfig& c) {
  size_t count = 0;
  // The first copy counts wherever it lies, because the block and its archiveStart were read from
  // there. With copies at 500 and 9000 and archiveStart 4000 the count is 1; another copy at 800
  // makes it 2.
  for (uint32_t at : found) count += at == found[0] || at < c.archiveStart;
  return count;
}

// The configuration block and header strings, as every image and the
// first disk of a set begin.
SfxConfig PrintHead(const Bytes& image, const std::string& path, const std::string& title) {
  std::vector<uint32_t> found = FindConfigSignatures(image);
  // Comes before the title is printed, so a file without a block gives only the error. The code
  // below uses found[0] and needs Fail not to return.
  if (found.empty()) mksfx::Fail(path + " holds no configuration block");
  printf("%s", title.c_str());
  SfxConfig c = ReadConfig(image, found[0]);
  size_t copies = SignaturesBeforeArchive(found, c);
  // Listing only warns about further copies, while CheckHead counts them as a failure.
  if (copies > 1)
    printf("warning: the block's signature occurs %zu times in the stub; showing the first\n",
           copies);
  PrintConfig(c, found[0]);
  PrintHeaderStrings(image, c);
  PrintResources(image);
  return c;
}

// Everything before the archive; false when there is no block to check.
bool CheckHead(const Bytes& image, SfxConfig* config, Checks& checks) {
  std::vector<uint32_t> found = FindConfigSignatures(image);
  // The later checks compare the file with this block, so without a whole one the callers go
  // straight to the verdict. Other failures in this function are recorded and the checking goes
  // on.
  if (found.empty() || !Fits(found[0], sizeof(SfxConfig), image.size())) {
    checks.Fail(
        "configuration block: its signature is missing or cut short by the end of the file");
    return false;
  }
  SfxConfig c = ReadConfig(image, found[0]);
  size_t copies = SignaturesBeforeArchive(found, c);
  checks.Expect(copies == 1, "configuration block at " + std::to_string(found[0]),
                "configuration block: its signature occurs " + std::to_string(copies) +
                    " times in the stub; the stub takes the first, a builder needs exactly one");
  CheckStubCrc(image, c, found[0], checks);
  CheckEntryPoint(image, c, checks);
  CheckResources(image, checks);
  checks.Expect(c.completeMarker != 0, "complete marker",
                "complete marker is 0: the stub refuses to run");
  // 0 is tested first because HeaderArea would read it as an offset to the start of the file.
  if (c.headerStart == 0) {
    checks.Note("headerStart is 0: the image has no header strings");
  } else {
    HeaderStrings strings;
    std::string reason;
    checks.Expect(HeaderArea(image, c, &strings, &reason), "header strings",
                  "header strings: " + reason);
  }
  *config = c;
  return true;
}

// Returns 0 when nothing failed and 1 otherwise. Remarks made with Note are not part of the
// totals.
int Verdict(const Checks& checks) {
  if (checks.failed == 0) {
    printf("verify: all %d checks passed\n", checks.passed);
    return 0;
  }
  printf("verify: %d of %d checks failed\n", checks.failed, checks.failed + checks.passed);
  return 1;
}

void PrintSetFiles(const SetView& set) {
  printf("a set of %zu disks:\n", set.pieceStart.size());
  std::string shown;
  for (size_t i = 0; i < set.files.size(); i++) {
    std::string folder = set.files[i].substr(0, set.files[i].find('/'));
    // The disk number is read after the folder name's first four characters, so a folder "disk12"
    // gives 12.
    int disk = atoi(folder.c_str() + 4);
    // The label stands beside the first file of a folder and is left blank for the files that
    // directly follow from the same folder.
    std::string label = folder != shown ? "\"" + DiskLabel(disk) + "\"" : "";
    printf("  %-24s %10llu bytes  %s\n", set.files[i].c_str(), (unsigned long long)set.fileSizes[i],
           label.c_str());
    shown = folder;
  }
}

// Two views of the set are used here. set.bytes joins the pieces of all disks, so the head and the
// walk read it like a single image, while set.image is disk 1's own file, the one that can carry a
// signature.
int ListSet(const SetView& set, const std::string& path) {
  printf("set %s\n", path.c_str());
  PrintSetFiles(set);
  SfxConfig c = PrintHead(set.bytes, path, "");
  SetWalk walk = WalkSet(set);
  PrintEntryTable(walk.walk, ReadingOf(set.bytes, c));
  // DiskOf counts from 0 and the output from 1.
  if (walk.walk.problem.empty())
    printf("central directory on disk %zu\n", DiskOf(set, walk.central) + 1);
  else
    printf("the walk stopped: %s\n", walk.walk.problem.c_str());
  // The search starts at the end of disk 1's share, since the archive itself goes on in other
  // files.
  Signature signature = FindSignature(set.image, set.imageArchiveEnd);
  if (signature.present)
    printf("disk 1 signed: certificate table of %u bytes at %u%s%s\n", signature.size,
           signature.offset, signature.problem.empty() ? "" : "; ", signature.problem.c_str());
  return 0;
}

// The mark that lets the stub take the pieces of a copied set from their
// folders: it must be the one of the pieces as they are.
void CheckSetMark(const SetView& set, const SfxConfig& c, Checks& checks) {
  if (c.setPieces == 0) {
    checks.Note(
        "no mark for copies of the set: copied to folders, its pieces go by the folders' numbers "
        "alone");
    return;
  }
  // The starts of the pieces followed by the end of the last one, so piece k runs from bounds[k]
  // to bounds[k + 1]. Starts 0, 1000 and 2000 with 2500 bytes in all make the last piece 500 bytes
  // long.
  std::vector<uint64_t> bounds = set.pieceStart;
  bounds.push_back(set.bytes.size());
  uint16_t pieces = SetMarkPieces(bounds, set.exeParts);
  // Both the number of pieces and the mark must agree; the mark is computed only when the number
  // does.
  checks.Expect(
      c.setPieces == pieces && c.setMark == SetMark(set.bytes.data(), bounds, set.exeParts),
      "the mark for copies of the set matches its pieces (" + std::to_string(pieces) +
          (pieces == 1 ? " file" : " files") + " besides the image)",
      "the mark for copies of the set does not match its pieces: copied to folders, the set "
      "would be asked for disk by disk");
}

// The table the stub checks each piece by before it takes a byte of it:
// it must hold every piece as it is.
void CheckPieceTable(const SetView& set, const SfxConfig& c, Checks& checks) {
  if (c.pieceCount == 0) {
    checks.Note(
        "no piece table: the stub takes the pieces unchecked (a set of an earlier builder)");
    return;
  }
  // Read from disk 1's own file, where the table has to lie before archiveStart.
  std::vector<SetPiece> table = ReadPieceTable(set.image, c);
  size_t disks = set.pieceStart.size();
  // The loop below indexes both tables by disk, so their lengths must agree first. An empty result
  // although the block announces entries means that the table could not be read at its offset.
  if (table.size() != disks) {
    checks.Fail(table.empty() ? "the piece table at " + std::to_string(c.pieceTable) +
                                    " does not lie before archiveStart"
                              : "the piece table has " + std::to_string(table.size()) +
                                    " entries for a set of " + std::to_string(disks) + " disks");
    return;
  }
  std::vector<uint64_t> bounds = set.pieceStart;
  bounds.push_back(set.bytes.size());
  std::vector<SetPiece> actual = PieceTable(set.bytes.data(), bounds);
  bool ok = true;
  // Goes through all disks and does not stop at the first bad piece, so one run names each damaged
  // disk. A piece of the wrong size is not reported a second time for its digest.
  for (size_t k = 0; k < disks; k++) {
    std::string which = "disk " + std::to_string(k + 1) + "'s piece";
    if (actual[k].size != table[k].size) {
      checks.Fail(which + " holds " + std::to_string(actual[k].size) +
                  " bytes of the archive, the piece table says " + std::to_string(table[k].size) +
                  ": the stub ends the run as damaged there");
      ok = false;
    } else if (memcmp(actual[k].digest, table[k].digest, sizeof table[k].digest) != 0) {
      checks.Fail(which +
                  " is not the one the piece table vouches for (SHA-256): the stub ends the run as "
                  "damaged there");
      ok = false;
    }
  }
  if (ok)
    checks.Pass("the piece table vouches for the " + std::to_string(disks) +
                " pieces as they are (size and SHA-256)");
}

// Signing disk 1 appends a certificate table after its share of the
// archive, where the stub stops reading it.
void CheckDiskOneSignature(const SetView& set, Checks& checks) {
  Signature signature = FindSignature(set.image, set.imageArchiveEnd);
  if (signature.present) {
    // FindSignature measures from the end of disk 1's share, so this applies to one file of a set
    // the same rules that a single image has to meet.
    checks.Expect(signature.problem.empty(),
                  "disk 1 signed: a certificate table of " + std::to_string(signature.size) +
                      " bytes at " + std::to_string(signature.offset) +
                      " right after its share of the archive, ending the file",
                  "disk 1 signed, but " + signature.problem);
    return;
  }
  // Without a certificate table, zeros after the share pass as padding. One other byte turns this
  // false for good and leads to the failure below.
  bool zeros = true;
  for (uint64_t at = set.imageArchiveEnd; at < set.image.size(); at++)
    zeros = zeros && set.image[at] == 0;
  if (zeros)
    checks.Note("disk 1 not signed (no certificate table)");
  else
    checks.Fail(
        "the " + std::to_string(set.image.size() - set.imageArchiveEnd) +
        " bytes after disk 1's share of the archive are no certificate table: bytes were added");
}

// Follows the plan of VerifyImageBytes, with checks made for sets in place of those on the end
// record and the bytes after it. The head and the entries go through the same functions as in a
// single image.
int VerifySet(const SetView& set, const std::string& path, const std::string& password) {
  printf("verifying the set %s\n", path.c_str());
  PrintSetFiles(set);
  Checks checks;
  SfxConfig c;
  if (!CheckHead(set.bytes, &c, checks)) return Verdict(checks);
  if (c.endRecordOffset != 0)
    checks.Note("endRecordOffset is not 0: the stub does not test it on a set");
  SetWalk walk = WalkSet(set);
  // A problem in the walk is recorded and the checks go on; CheckEntries then judges the entries
  // met up to that point.
  if (!walk.walk.problem.empty()) {
    checks.Fail("record walk: " + walk.walk.problem);
  } else {
    size_t disk = DiskOf(set, walk.central);
    checks.Pass("record walk from the spanning signature meets the central directory on disk " +
                std::to_string(disk + 1));
  }
  // Each text is already worded for its own outcome, so it serves as both messages.
  for (const SetCheck& check : CheckSetDirectory(set, walk))
    checks.Expect(check.ok, check.text, check.text);
  CheckSetMark(set, c, checks);
  CheckPieceTable(set, c, checks);
  CheckDiskOneSignature(set, checks);
  CheckEntries(set.bytes, c, walk.walk, password, checks);
  return Verdict(checks);
}

}  // namespace

int ListImage(const std::string& path) {
  SetView set;
  std::string single;
  // When ReadSet returns false, `single` names the one file to read as an ordinary image.
  if (ReadSet(path, &set, &single)) return ListSet(set, path);
  return ListImageBytes(ReadWholeFile(single), single);
}

// With an empty password, encrypted entries are checked for their form but not decrypted.
int VerifyImage(const std::string& path, const std::string& password) {
  SetView set;
  std::string single;
  if (ReadSet(path, &set, &single)) return VerifySet(set, path, password);
  return VerifyImageBytes(ReadWholeFile(single), single, password);
}

int ListImageBytes(const Bytes& image, const std::string& path) {
  std::string title = "image " + path + ", " + std::to_string(image.size()) + " bytes\n";
  SfxConfig c = PrintHead(image, path, title);
  // The block has been printed by now, so the wrong offset can be seen above the error.
  if (c.archiveStart > image.size()) mksfx::Fail("archiveStart lies beyond the end of the file");
  // The limit on name length depends on the UTF-8 flag. VerifyImageBytes chooses it the same way,
  // so listing and verifying walk an image alike.
  Walk walk = WalkImage(image, c.archiveStart,
                        (c.flags & SFX_UTF8_NAMES) ? ZIP_UTF8_NAME_MAX : ZIP_NAME_MAX);
  PrintEntries(walk, ReadingOf(image, c));
  // Only a finished walk tells where the archive ends: the end record's offset, its fixed size and
  // the length of its comment added together.
  if (walk.reachedEnd) {
    Signature signature =
        FindSignature(image, uint64_t(walk.endRecord) + ZIP_END_SIZE + walk.commentLength);
    if (!signature.present)
      printf("not signed\n");
    else
      printf("signed: certificate table of %u bytes at %u%s%s\n", signature.size, signature.offset,
             signature.problem.empty() ? "" : "; ", signature.problem.c_str());
  }
  return 0;
}

int VerifyImageBytes(const Bytes& image, const std::string& path, const std::string& password) {
  printf("verifying %s\n", path.c_str());
  Checks checks;
  SfxConfig c;
  if (!CheckHead(image, &c, checks)) return Verdict(checks);
  // CheckHead returns true even when archiveStart is out of range, so it is tested again before
  // the walk starts there.
  if (c.archiveStart > image.size()) {
    checks.Fail("archiveStart lies beyond the end of the file");
  } else {
    Walk walk = WalkImage(image, c.archiveStart,
                          (c.flags & SFX_UTF8_NAMES) ? ZIP_UTF8_NAME_MAX : ZIP_NAME_MAX);
    // CheckEndRecord comes first because it reports a walk that stopped early. The next two checks
    // then return without a word, while CheckEntries still tests the entries that were found.
    CheckEndRecord(image, c, walk, checks);
    CheckCentralAgreesWithWalk(image, walk, checks);
    CheckAfterArchive(image, walk, checks);
    CheckEntries(image, c, walk, password, checks);
  }
  return Verdict(checks);
}

}  // namespace mksfx
