#include "mksfx/zip_input.h"

#include "mksfx/encryption.h"
#include "mksfx/host.h"
#include "mksfx/names.h"

#include <string.h>

#include <algorithm>

namespace mksfx {

// The record structs are copied straight from the file.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "little-endian host expected");

namespace {

// All ones in a 32-bit size or offset field means that the real value stands in a Zip64 field
// elsewhere.
const uint32_t kZip64Marker = 0xFFFFFFFF;
const uint16_t kZip64ExtraTag = 0x0001;
// Traditional ZIP encryption puts these bytes before the data and counts them in the compressed
// size.
const uint32_t kEncryptionHeaderSize = 12;

struct EndRecord {
  uint32_t offset;  // of its signature
  ZipEndRecord fields;
};

// The bounds test must come first, so that the four bytes are read only where they exist. The
// limit can be lower than the file size, which keeps a look at the directory out of the end
// record.
bool SignatureAt(const Bytes& file, uint64_t at, uint32_t limit, uint32_t signature) {
  return Fits(at, 4, limit) && Get32(&file[at]) == signature;
}

// The last end record whose comment reaches exactly to the end of the file;
// failing that, the last one whose comment fits (trailing junk).
EndRecord FindEndRecord(const Bytes& file) {
  if (file.size() < ZIP_END_SIZE) Fail("not a ZIP archive: too short to hold an end record");
  size_t last = file.size() - ZIP_END_SIZE;
  // The comment length is a 16-bit field, so the record starts at most 65535 bytes before the last
  // possible place. For a file of 100000 bytes, last is 99978 and first is 34443.
  size_t first = last > 0xFFFF ? last - 0xFFFF : 0;
  int64_t loose = -1;
  // Runs from last down to first, both included. The decrement sits in the condition because at is
  // unsigned: with a 22-byte file it visits 0 once, and then 0 > 0 ends the loop.
  for (size_t at = last + 1; at-- > first;) {
    if (Get32(&file[at]) != ZIP_SIG_END) continue;
    size_t end = at + ZIP_END_SIZE + Get16(&file[at + 20]);
    // An exact match replaces a loose one found nearer the end, since a signature inside the
    // comment can look like a record.
    if (end == file.size()) {
      loose = int64_t(at);
      break;
    }
    // Only the first loose match of the backward walk is kept, which is the one nearest the end of
    // the file.
    if (loose < 0 && end <= file.size()) loose = int64_t(at);
  }
  if (loose < 0) Fail("not a ZIP archive: no end of central directory record found");
  EndRecord record;
  record.offset = uint32_t(loose);
  memcpy(&record.fields, &file[record.offset + 4], sizeof record.fields);
  return record;
}

// `file` may be the end of a longer file that starts `base` bytes earlier.
void CheckEndRecord(const Bytes& file, const EndRecord& end, uint64_t base = 0) {
  const ZipEndRecord& f = end.fields;
  if (end.offset >= 20 && Get32(&file[end.offset - 20]) == ZIP_SIG_ZIP64_LOCATOR)
    Fail("Zip64 archive (it has a Zip64 end record); the stub reads only 32-bit ZIP archives");
  if (f.centralDirectoryOffset == kZip64Marker || f.centralDirectorySize == kZip64Marker)
    Fail(
        "Zip64 archive (its end record defers to Zip64 fields); the stub reads only 32-bit ZIP "
        "archives");
  if (f.diskNumber != 0 || f.centralDirectoryDisk != 0 || f.entriesOnDisk != f.totalEntries)
    Fail("multi-disk (split or spanned) archive; give a single-file archive");
  if (f.centralDirectorySize > base + end.offset)
    Fail("damaged archive: the central directory would start before the file");
}

// Extra data is a chain of fields, each a 2-byte tag, a 2-byte size and that many bytes; a field
// of size 5 moves the position on by 9. The size is only added, never used to read, so one that
// points past the end just ends the walk.
bool HasZip64Extra(const Bytes& extra) {
  size_t at = 0;
  while (at + 4 <= extra.size()) {
    uint16_t tag = Get16(&extra[at]);
    uint16_t size = Get16(&extra[at + 2]);
    if (tag == kZip64ExtraTag) return true;
    at += 4 + size_t(size);
  }
  return false;
}

void CheckCentralEntry(const SourceEntry& e) {
  const ZipCentralHeader& c = e.central;
  if (c.compressedSize == kZip64Marker || c.uncompressedSize == kZip64Marker ||
      c.localHeaderOffset == kZip64Marker || c.diskNumberStart == 0xFFFF)
    Fail("entry " + Quoted(e.centralName) +
         " needs Zip64 fields; the stub reads only 32-bit ZIP archives");
  if (c.diskNumberStart != 0)
    Fail("multi-disk (split or spanned) archive: entry " + Quoted(e.centralName) +
         " starts on another disk");
}

// An AES entry must be one the stub decrypts: its field in both headers,
// alike, the encryption flag, a method it knows under the encryption, and
// room for salt, verifier and MAC. A field on an entry of another method
// is refused too: readers would disagree on what the entry is.
void CheckAesEntry(const SourceEntry& e, uint32_t* overhead) {
  bool aes;
  ZipAesField local, central;
  if (e.local.method != ZIP_METHOD_AES &&
      FindAesField(e.localExtra.data(), e.localExtra.size(), &local) == 0)
    return;
  // Streaming writers leave the local sizes to the central directory.
  ZipLocalHeader header = e.local;
  header.compressedSize = e.central.compressedSize;
  std::string problem = EncryptedEntryProblem(header, e.localExtra.data(), &aes, &local);
  if (!problem.empty()) Fail("entry " + Quoted(e.name) + ": " + problem);
  if (!aes) return;
  if (FindAesField(e.centralExtra.data(), e.centralExtra.size(), &central) != 1 ||
      central.version != local.version || central.strength != local.strength ||
      central.method != local.method)
    Fail("damaged archive: the central header of entry " + Quoted(e.name) +
         " disagrees with its local header on its AES encryption");
  *overhead = ZipAesOverhead(local.strength);
}

void CheckLocalEntry(const SourceEntry& e) {
  const ZipLocalHeader& l = e.local;
  const ZipCentralHeader& c = e.central;
  std::string name = Quoted(e.name);
  if (l.compressedSize == kZip64Marker || l.uncompressedSize == kZip64Marker)
    Fail("entry " + name +
         " has Zip64 sizes in its local header; the stub reads only 32-bit ZIP archives");
  if ((l.generalFlags & ZIP_FLAG_DESCRIPTOR) && HasZip64Extra(e.localExtra))
    Fail("entry " + name + " has a Zip64 data descriptor; the stub reads only 32-bit ZIP archives");
  bool hasData = c.compressedSize != 0 || c.uncompressedSize != 0;
  if (hasData && l.method != ZIP_METHOD_STORED && l.method != ZIP_METHOD_DEFLATE &&
      l.method != ZIP_METHOD_AES)
    Fail("entry " + name + " uses compression method " + std::to_string(l.method) +
         "; the stub extracts only stored and Deflate entries");
  if (l.generalFlags & 0x0040)
    Fail("entry " + name +
         " uses strong encryption (flag bit 6); the stub knows only traditional ZIP encryption "
         "and AES entries");
  // The stub reads the local header, other tools the central one: what they
  // see must be the same entry.
  if (e.name != e.centralName)
    Fail("damaged archive: entry " + Quoted(e.centralName) + " is named " + name +
         " in its local header");
  if (l.method != c.method ||
      (l.generalFlags & ZIP_FLAG_ENCRYPTED) != (c.generalFlags & ZIP_FLAG_ENCRYPTED) ||
      (!(l.generalFlags & ZIP_FLAG_DESCRIPTOR) &&
       (l.crc32 != c.crc32 || l.compressedSize != c.compressedSize ||
        l.uncompressedSize != c.uncompressedSize)))
    Fail("damaged archive: the local header of entry " + name +
         " disagrees with the central directory");
  bool encrypted = (l.generalFlags & ZIP_FLAG_ENCRYPTED) != 0;
  uint32_t header = encrypted ? kEncryptionHeaderSize : 0;
  CheckAesEntry(e, &header);
  if (c.compressedSize < header)
    Fail("damaged archive: encrypted entry " + name +
         " is shorter than its 12-byte encryption header");
  // A folder's data would be read as records by a stub that makes the
  // folder and goes on reading.
  if (IsFolderName(e.name) &&
      (c.uncompressedSize != 0 || (l.method == ZIP_METHOD_STORED && c.compressedSize != header)))
    Fail("folder entry " + name + " carries data; a folder entry must be empty");
}

// What follows the data of an entry with bit 3: a signed descriptor (16
// bytes), an unsigned one (12 bytes), or nothing that matches (0).
uint32_t MeasureDescriptor(const Bytes& file, const SourceEntry& e, uint32_t limit) {
  const ZipCentralHeader& c = e.central;
  uint64_t at = uint64_t(e.dataOffset) + c.compressedSize;
  const uint8_t* p = file.data() + at;
  if (Fits(at, 16, limit) && Get32(p) == ZIP_SIG_DESCRIPTOR && Get32(p + 4) == c.crc32 &&
      Get32(p + 8) == c.compressedSize && Get32(p + 12) == c.uncompressedSize)
    return 16;
  if (Fits(at, 24, limit) && Get32(p) == ZIP_SIG_DESCRIPTOR && Get32(p + 4) == c.crc32 &&
      Get32(p + 8) == c.compressedSize && Get32(p + 12) == 0 &&
      Get32(p + 16) == c.uncompressedSize && Get32(p + 20) == 0)
    Fail("entry " + Quoted(e.name) +
         " has a Zip64 data descriptor; the stub reads only 32-bit ZIP archives");
  if (Fits(at, 12, limit) && Get32(p) == c.crc32 && Get32(p + 4) == c.compressedSize &&
      Get32(p + 8) == c.uncompressedSize)
    return 12;
  return 0;
}

// Reads the central header at `at` and the local header it points to.
SourceEntry ReadEntry(const Bytes& file, uint32_t at, uint32_t centralEnd, uint32_t archiveEnd,
                      int64_t bias) {
  if (!SignatureAt(file, at, centralEnd, ZIP_SIG_CENTRAL) ||
      !Fits(at, ZIP_CENTRAL_SIZE, centralEnd))
    Fail("damaged archive: the central directory is cut short or out of place");
  SourceEntry e;
  memcpy(&e.central, &file[at + 4], sizeof e.central);
  const ZipCentralHeader& c = e.central;
  uint64_t tail = uint64_t(c.nameLength) + c.extraLength + c.commentLength;
  if (!Fits(at + ZIP_CENTRAL_SIZE, tail, centralEnd))
    Fail("damaged archive: a central directory header runs past the directory");
  const char* text = reinterpret_cast<const char*>(&file[at + ZIP_CENTRAL_SIZE]);
  e.centralName.assign(text, c.nameLength);
  const uint8_t* extra = &file[at + ZIP_CENTRAL_SIZE + c.nameLength];
  e.centralExtra.assign(extra, extra + c.extraLength);
  e.centralComment.assign(extra + c.extraLength, extra + c.extraLength + c.commentLength);
  CheckCentralEntry(e);

  int64_t local = int64_t(c.localHeaderOffset) + bias;
  if (local < 0 || !Fits(uint64_t(local), ZIP_LOCAL_SIZE, archiveEnd))
    Fail("damaged archive: entry " + Quoted(e.centralName) + " lies outside the archive");
  e.localOffset = uint32_t(local);
  if (Get32(&file[e.localOffset]) != ZIP_SIG_LOCAL)
    Fail("damaged archive: no local header where the central directory places entry " +
         Quoted(e.centralName));
  memcpy(&e.local, &file[e.localOffset + 4], sizeof e.local);
  const ZipLocalHeader& l = e.local;
  uint64_t nameAt = uint64_t(e.localOffset) + ZIP_LOCAL_SIZE;
  uint64_t dataAt = nameAt + l.nameLength + l.extraLength;
  if (!Fits(nameAt, uint64_t(l.nameLength) + l.extraLength, archiveEnd) ||
      !Fits(dataAt, c.compressedSize, archiveEnd))
    Fail("damaged archive: entry " + Quoted(e.centralName) + " lies outside the archive");
  e.name.assign(reinterpret_cast<const char*>(&file[nameAt]), l.nameLength);
  e.localExtra.assign(&file[nameAt + l.nameLength], &file[dataAt]);
  e.dataOffset = uint32_t(dataAt);
  CheckLocalEntry(e);
  e.descriptorSize = 0;
  if (l.generalFlags & ZIP_FLAG_DESCRIPTOR)
    e.descriptorSize = MeasureDescriptor(file, e, archiveEnd);
  return e;
}

// The count in the end record must cover the whole directory: a count that
// wrapped past 65535, or one lowered on purpose, would drop entries.
void CheckDirectoryEnd(const Bytes& file, uint32_t at, const EndRecord& end) {
  if (at == end.offset) return;
  std::string count = std::to_string(end.fields.totalEntries);
  if (SignatureAt(file, at, end.offset, ZIP_SIG_CENTRAL))
    Fail("damaged archive: the end record counts " + count +
         " entries, but the central directory holds more (over 65535 entries need Zip64, which the "
         "stub "
         "cannot read)");
  Fail("damaged archive: " + std::to_string(end.offset - at) + " bytes lie between the " + count +
       " central headers the end record counts and the end record");
}

// Summed in 64 bits, as three 32-bit values could overflow. A descriptor that matched no known
// form counts as 0 bytes.
uint64_t EntryEnd(const SourceEntry& e) {
  return uint64_t(e.dataOffset) + e.central.compressedSize + e.descriptorSize;
}

void CheckNoOverlap(const std::vector<SourceEntry>& entries) {
  for (size_t i = 1; i < entries.size(); i++) {
    if (EntryEnd(entries[i - 1]) > entries[i].localOffset)
      Fail("damaged archive: entries " + Quoted(entries[i - 1].name) + " and " +
           Quoted(entries[i].name) + " overlap");
  }
}

// The comment follows the end record: an end record or directory in it is
// what a tool that looks for the last end record takes instead, and would
// list what the image never extracts.
void CheckComment(const Bytes& file, uint64_t start, uint64_t length) {
  uint32_t found;
  int64_t at = FindRecordSignature(file, start, start + length, &found);
  if (at < 0) return;
  Fail("the archive's comment holds a ZIP record signature (" + Hex32(found) + ") at byte " +
       std::to_string(uint64_t(at) - start) + " of its " + std::to_string(length) +
       ": other tools could take it for the archive's own records and list other entries than the "
       "image unzips; remove or change the comment");
}

}  // namespace

int64_t FindRecordSignature(const Bytes& bytes, uint64_t from, uint64_t to, uint32_t* found) {
  static const uint32_t kRecords[] = {ZIP_SIG_LOCAL,      ZIP_SIG_CENTRAL,   ZIP_SIG_END,
                                      ZIP_SIG_DESCRIPTOR, ZIP_SIG_ZIP64_END, ZIP_SIG_ZIP64_LOCATOR};
  for (uint64_t at = from; at < to && at + 4 <= bytes.size(); at++) {
    if (bytes[at] != 'P' || bytes[at + 1] != 'K') continue;
    uint32_t word = Get32(&bytes[at]);
    for (uint32_t record : kRecords) {
      if (word != record) continue;
      *found = word;
      return int64_t(at);
    }
  }
  return -1;
}

namespace {

const uint32_t kFourGiB = 0xFFFFFFFF;
// A directory larger than this is not read ahead: an archive with one is
// over the limits anyway, or damaged, which reading it whole shows.
const uint32_t kDirectoryReadAhead = 64u << 20;

std::string OverFourGiBUncompressed() {
  return "the entries hold more than 4 GiB uncompressed; the stub counts progress in 32 bits";
}

// Sums what the directory's headers promise the rebuilt archive holds;
// false when the directory is damaged.
bool MeasureDirectory(const Bytes& directory, uint16_t entries, ArchiveExtent* extent) {
  uint64_t at = 0, uncompressed = 0;
  for (uint32_t i = 0; i < entries; i++) {
    if (!SignatureAt(directory, at, uint32_t(directory.size()), ZIP_SIG_CENTRAL) ||
        !Fits(at, ZIP_CENTRAL_SIZE, directory.size()))
      return false;
    SourceEntry e;
    memcpy(&e.central, &directory[at + 4], sizeof e.central);
    const ZipCentralHeader& c = e.central;
    e.centralName.assign(
        reinterpret_cast<const char*>(&directory[at]) + ZIP_CENTRAL_SIZE,
        std::min<uint64_t>(c.nameLength, directory.size() - at - ZIP_CENTRAL_SIZE));
    CheckCentralEntry(e);
    // The local header carries the same name; its extra field may be empty.
    extent->beforeEndRecord += ZIP_LOCAL_SIZE + uint64_t(c.nameLength) + c.compressedSize +
                               ((c.generalFlags & ZIP_FLAG_DESCRIPTOR) ? 16 : 0);
    uncompressed += c.uncompressedSize;
    at += ZIP_CENTRAL_SIZE + uint64_t(c.nameLength) + c.extraLength + c.commentLength;
  }
  if (uncompressed > kFourGiB) Fail(OverFourGiBUncompressed());
  return true;
}

}  // namespace

ArchiveExtent MeasureArchiveFile(const std::string& path) {
  ArchiveExtent extent;
  PathInfo info = ExaminePath(path);
  if (!info.regular || info.size > kFourGiB || info.size < ZIP_END_SIZE) return extent;
  // The end record's search reaches 65,535 bytes of comment back, and the
  // Zip64 locator lies 20 bytes before the record.
  uint64_t tailSize = std::min<uint64_t>(info.size, 0xFFFF + ZIP_END_SIZE + 20);
  uint64_t tailStart = info.size - tailSize;
  Bytes tail = ReadFileRange(path, tailStart, size_t(tailSize));
  if (tail.size() != tailSize) return extent;
  EndRecord end = FindEndRecord(tail);
  CheckEndRecord(tail, end, tailStart);
  const ZipEndRecord& f = end.fields;
  if (f.centralDirectorySize > kDirectoryReadAhead) return extent;
  Bytes directory =
      ReadFileRange(path, tailStart + end.offset - f.centralDirectorySize, f.centralDirectorySize);
  ArchiveExtent measured;
  measured.beforeEndRecord = f.centralDirectorySize;
  if (directory.size() != f.centralDirectorySize ||
      !MeasureDirectory(directory, f.totalEntries, &measured))
    return extent;
  return measured;
}

SourceArchive ParseArchive(const Bytes& file) {
  if (file.size() > 0xFFFFFFFFull)
    Fail("archive larger than 4 GiB; such archives need Zip64, which the stub cannot read");
  EndRecord end = FindEndRecord(file);
  CheckEndRecord(file, end);
  const ZipEndRecord& f = end.fields;

  // Zippers that prepend a preamble without adjusting the offsets leave them
  // counting from the start of the ZIP data; the difference is the bias.
  uint32_t centralStart = end.offset - f.centralDirectorySize;
  int64_t bias = int64_t(centralStart) - int64_t(f.centralDirectoryOffset);
  if (bias < 0)
    Fail("damaged archive: the central directory is not where the end record places it");

  SourceArchive archive;
  uint32_t at = centralStart;
  for (uint32_t i = 0; i < f.totalEntries; i++) {
    SourceEntry e = ReadEntry(file, at, end.offset, centralStart, bias);
    at += ZIP_CENTRAL_SIZE + e.central.nameLength + e.central.extraLength + e.central.commentLength;
    archive.entries.push_back(std::move(e));
  }
  CheckDirectoryEnd(file, at, end);
  std::stable_sort(
      archive.entries.begin(), archive.entries.end(),
      [](const SourceEntry& a, const SourceEntry& b) { return a.localOffset < b.localOffset; });
  CheckNoOverlap(archive.entries);
  CheckComment(file, end.offset + ZIP_END_SIZE, f.commentLength);
  const uint8_t* comment = &file[end.offset + ZIP_END_SIZE];
  archive.comment.assign(comment, comment + f.commentLength);
  return archive;
}

namespace {

// The local header as the stub needs it: with bit 3 the CRC and sizes come
// from the central directory, since streaming writers leave them zero.
void AppendLocalEntry(Bytes& out, const Bytes& file, const SourceEntry& e) {
  ZipLocalHeader local = e.local;
  local.nameLength = uint16_t(e.name.size());
  local.extraLength = uint16_t(e.localExtra.size());
  bool descriptor = (local.generalFlags & ZIP_FLAG_DESCRIPTOR) != 0;
  if (descriptor) {
    local.crc32 = e.central.crc32;
    local.compressedSize = e.central.compressedSize;
    local.uncompressedSize = e.central.uncompressedSize;
  }
  Append32(out, ZIP_SIG_LOCAL);
  AppendBytes(out, &local, sizeof local);
  AppendBytes(out, e.name.data(), e.name.size());
  AppendBytes(out, e.localExtra.data(), e.localExtra.size());
  // The data is copied as it stands, still compressed and, where it applies, still encrypted.
  AppendBytes(out, file.data() + e.dataOffset, e.central.compressedSize);
  // The header copy already holds the central values here, so the descriptor repeats exactly what
  // the local header says.
  if (descriptor) {
    // Bit 3 stays: it decides which byte the password check compares.
    Append32(out, ZIP_SIG_DESCRIPTOR);
    Append32(out, local.crc32);
    Append32(out, local.compressedSize);
    Append32(out, local.uncompressedSize);
  }
}

// The comment length is not set again because the comment was cut to that very length when read.
// The old local offset must be replaced, since entries move when gaps, preambles or descriptors
// change size.
void AppendCentralEntry(Bytes& out, const SourceEntry& e, uint32_t localOffset) {
  ZipCentralHeader central = e.central;
  central.nameLength = uint16_t(e.centralName.size());
  central.extraLength = uint16_t(e.centralExtra.size());
  central.diskNumberStart = 0;
  central.localHeaderOffset = localOffset;
  Append32(out, ZIP_SIG_CENTRAL);
  AppendBytes(out, &central, sizeof central);
  AppendBytes(out, e.centralName.data(), e.centralName.size());
  AppendBytes(out, e.centralExtra.data(), e.centralExtra.size());
  AppendBytes(out, e.centralComment.data(), e.centralComment.size());
}

}  // namespace

RebuiltArchive RebuildArchive(const SourceArchive& archive, const Bytes& file, uint32_t base) {
  RebuiltArchive result;
  Bytes& out = result.bytes;
  uint64_t total = 0;
  std::vector<uint64_t> offsets;
  for (const SourceEntry& e : archive.entries) {
    offsets.push_back(base + uint64_t(out.size()));
    AppendLocalEntry(out, file, e);
    total += e.central.uncompressedSize;
  }
  uint64_t centralOffset = base + uint64_t(out.size());
  for (size_t i = 0; i < archive.entries.size(); i++)
    AppendCentralEntry(out, archive.entries[i], uint32_t(offsets[i]));
  uint64_t centralSize = base + uint64_t(out.size()) - centralOffset;

  result.endRecordOffset = uint32_t(out.size());
  ZipEndRecord end = {};
  end.entriesOnDisk = end.totalEntries = uint16_t(archive.entries.size());
  end.centralDirectorySize = uint32_t(centralSize);
  end.centralDirectoryOffset = uint32_t(centralOffset);
  end.commentLength = uint16_t(archive.comment.size());
  Append32(out, ZIP_SIG_END);
  AppendBytes(out, &end, sizeof end);
  AppendBytes(out, archive.comment.data(), archive.comment.size());

  if (archive.entries.size() > 0xFFFF)
    Fail("more than 65535 entries; such archives need Zip64, which the stub cannot read");
  if (base + uint64_t(out.size()) > 0xFFFFFFFFull)
    Fail(
        "the image would be larger than 4 GiB; such archives need Zip64, which the stub cannot "
        "read");
  if (total > 0xFFFFFFFFull) Fail(OverFourGiBUncompressed());
  result.totalUncompressed = uint32_t(total);
  return result;
}

}  // namespace mksfx
