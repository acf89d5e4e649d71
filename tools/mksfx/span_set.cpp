#include "mksfx/span_set.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "crypt/sha256.h"
#include "mksfx/encryption.h"
#include "mksfx/names.h"
#include "mksfx/span_view.h"

namespace mksfx {

namespace {

// A stretch of the archive that must not be cut.
struct Whole {
  // Half-open: `to` is the first byte after the stretch.
  uint64_t from, to;
  std::string what;
};

// The archive as a set holds it, before it is cut: offsets count from its
// first byte, the spanning signature.
struct SpanArchive {
  Bytes bytes;
  std::vector<uint64_t> centrals;  // central headers, in directory order
  uint64_t endRecord = 0;
  std::vector<Whole> wholes;  // in file order, never overlapping
  uint32_t totalUncompressed = 0;
};

std::string Size(uint64_t bytes) { return std::to_string(bytes) + " bytes"; }

void AddLocalWholes(SpanArchive& a, uint64_t centralStart) {
  uint64_t at = 4;
  while (at < centralStart) {
    ZipLocalHeader h;
    memcpy(&h, &a.bytes[at + 4], sizeof h);
    std::string name(reinterpret_cast<const char*>(&a.bytes[at + ZIP_LOCAL_SIZE]), h.nameLength);
    uint64_t data = at + ZIP_LOCAL_SIZE + h.nameLength + h.extraLength;
    uint32_t front, back;
    EncryptionStretches(h, &a.bytes[data - h.extraLength], &front, &back);
    a.wholes.push_back({at, data + front,
                        "the local header of entry " + Quoted(name) +
                            " with its name, extra field" +
                            (front ? " and encryption header" : "")});
    at = data + h.compressedSize;
    if (back)
      a.wholes.push_back({at - back, at, "the authentication code of entry " + Quoted(name)});
    if (h.generalFlags & ZIP_FLAG_DESCRIPTOR) {
      a.wholes.push_back(
          {at, at + sizeof(ZipDataDescriptor), "the data descriptor of entry " + Quoted(name)});
      at += sizeof(ZipDataDescriptor);
    }
  }
}

// The rebuilt archive behind a spanning signature, and the stretches in it
// that the stub reads whole.
SpanArchive MakeSpanArchive(const SourceArchive& archive, const Bytes& file) {
  RebuiltArchive rebuilt = RebuildArchive(archive, file, 0);
  SpanArchive a;
  a.totalUncompressed = rebuilt.totalUncompressed;
  // The spanning signature has the same value as a data descriptor's signature, which is why that
  // constant serves here.
  Append32(a.bytes, ZIP_SIG_DESCRIPTOR);
  AppendBytes(a.bytes, rebuilt.bytes.data(), rebuilt.bytes.size());
  // Offsets in the rebuilt archive do not count the signature put before it, so 4 is added to each
  // one used here and in FillDiskNumbers.
  a.endRecord = 4 + uint64_t(rebuilt.endRecordOffset);
  ZipEndRecord end;
  memcpy(&end, &a.bytes[a.endRecord + 4], sizeof end);

  // Stretches are added from front to back, because CutPieces finds them by binary search.
  a.wholes.push_back({0, 4, "the spanning signature"});
  uint64_t centralStart = 4 + uint64_t(end.centralDirectoryOffset);
  AddLocalWholes(a, centralStart);
  uint64_t at = centralStart;
  for (uint16_t i = 0; i < end.totalEntries; i++) {
    ZipCentralHeader c;
    memcpy(&c, &a.bytes[at + 4], sizeof c);
    uint64_t next = at + ZIP_CENTRAL_SIZE + c.nameLength + c.extraLength + c.commentLength;
    a.wholes.push_back({at, next, "a central header"});
    a.centrals.push_back(at);
    at = next;
  }
  a.wholes.push_back({a.endRecord, a.bytes.size(), "the end record with its comment"});
  return a;
}

[[noreturn]] void RefuseSize(const SpanOptions& span, const Whole& whole) {
  Fail("--span " + std::to_string(span.diskSize) + " is too small: " + whole.what + " takes " +
       Size(whole.to - whole.from) + ", which the stub reads from one disk");
}

// Where each piece begins in the archive: as much on every disk as fits,
// cut only between the stretches that must stay whole.
std::vector<uint64_t> CutPieces(const SpanArchive& a, uint64_t firstRoom, const SpanOptions& span) {
  std::vector<uint64_t> starts;
  uint64_t start = 0, room = firstRoom;
  for (;;) {
    starts.push_back(start);
    if (starts.size() > SET_MAX_DISKS)
      Fail("--span " + std::to_string(span.diskSize) + " would need more than " +
           std::to_string(int(SET_MAX_DISKS)) + " disks");
    uint64_t limit = start + room;
    if (limit >= a.bytes.size()) return starts;
    auto after = std::partition_point(a.wholes.begin(), a.wholes.end(),
                                      [limit](const Whole& w) { return w.to <= limit; });
    uint64_t cut = after != a.wholes.end() && after->from < limit ? after->from : limit;
    if (cut <= start) {
      if (starts.size() == 1 && after->from == start)
        Fail("--span " + std::to_string(span.diskSize) + " is too small: disk 1 has room for " +
             Size(room) + " of the archive after the stub and header strings, not even for " +
             after->what);
      RefuseSize(span, *after);
    }
    start = cut;
    room = span.diskSize;
  }
}

// Takes the last start not beyond `at`, counting from 0: with starts 0, 1000 and 2440, position
// 999 is in piece 0 and 1000 in piece 1.
size_t PieceOf(const std::vector<uint64_t>& starts, uint64_t at) {
  return size_t(std::upper_bound(starts.begin(), starts.end(), at) - starts.begin()) - 1;
}

// Disk numbers and offsets on each disk, by the spanning convention: disks
// count from 0, offsets from the start of the disk's file (on disk 1 with
// .EXE pieces, from the start of the image).
void FillDiskNumbers(SpanArchive& a, const std::vector<uint64_t>& starts, uint64_t firstBase) {
  // With starts 0 and 1000 and a firstBase of 50000, position 200 becomes 50200 on disk 0 and
  // position 1300 becomes 300 on disk 1.
  auto offsetOnDisk = [&](uint64_t at) {
    size_t disk = PieceOf(starts, at);
    return uint32_t(at - starts[disk] + (disk == 0 ? firstBase : 0));
  };
  for (uint64_t at : a.centrals) {
    uint8_t* c = &a.bytes[at + 4];
    // Reads the offset that is replaced two lines on, so this function must run just once on an
    // archive.
    uint64_t local = 4 + uint64_t(Get32(c + offsetof(ZipCentralHeader, localHeaderOffset)));
    Put16(c + offsetof(ZipCentralHeader, diskNumberStart), uint16_t(PieceOf(starts, local)));
    Put32(c + offsetof(ZipCentralHeader, localHeaderOffset), offsetOnDisk(local));
  }
  size_t lastDisk = PieceOf(starts, a.endRecord);
  uint16_t onLastDisk = 0;
  // Counts the central headers that share a disk with the end record; the total count in that
  // record stays as it was.
  for (uint64_t at : a.centrals) onLastDisk += PieceOf(starts, at) == lastDisk;
  uint8_t* end = &a.bytes[a.endRecord + 4];
  // Needs at least one entry, which BuildSpanSet makes sure of at its start.
  uint64_t central = a.centrals.front();
  Put16(end + offsetof(ZipEndRecord, diskNumber), uint16_t(lastDisk));
  Put16(end + offsetof(ZipEndRecord, centralDirectoryDisk), uint16_t(PieceOf(starts, central)));
  Put16(end + offsetof(ZipEndRecord, entriesOnDisk), onLastDisk);
  Put32(end + offsetof(ZipEndRecord, centralDirectoryOffset), offsetOnDisk(central));
}

Bytes Slice(const Bytes& bytes, uint64_t from, uint64_t to) {
  return Bytes(bytes.begin() + long(from), bytes.begin() + long(to));
}

// The built set must read back as the stub reads it and agree with its own
// central directory.
void CheckSetReadsBack(const SpanSet& set, uint32_t archiveStart, size_t entries) {
  std::vector<Bytes> pieces;
  for (size_t i = set.exeParts ? 0 : 1; i < set.files.size(); i++)
    pieces.push_back(set.files[i].bytes);
  SetView view = JoinSet(set.files[0].bytes, archiveStart, pieces, set.exeParts);
  SetWalk walk = WalkSet(view);
  std::string problem = walk.walk.problem;
  if (problem.empty()) {
    for (const SetCheck& check : CheckSetDirectory(view, walk))
      if (!check.ok && problem.empty()) problem = check.text;
  }
  if (problem.empty() && walk.walk.entries.size() != entries)
    problem = "the set holds " + std::to_string(walk.walk.entries.size()) + " entries instead of " +
              std::to_string(entries);
  if (!problem.empty()) Fail("the finished set does not read back as built: " + problem);
}

}  // namespace

bool ParseDiskSize(const std::string& text, uint64_t* size) {
  // strtoull would skip leading blanks and accept a sign, turning -1 into a huge number; asking
  // for a digit first rules that out.
  if (text.empty() || text[0] < '0' || text[0] > '9') return false;
  char* end = nullptr;
  unsigned long long number = strtoull(text.c_str(), &end, 10);
  // `1440k` means 1440 * 1024 = 1474560 bytes.
  uint64_t unit = 1;
  if (*end == 'k' || *end == 'K') {
    unit = 1024;
    end++;
  } else if (*end == 'm' || *end == 'M') {
    unit = 1024 * 1024;
    end++;
  }
  // Dividing the limit, rather than multiplying the number, keeps the product below from wrapping.
  // Text after the one unit letter, as in `1mb`, is refused.
  if (*end != '\0' || number > SFX_FARTHEST_SEEK / unit) return false;
  *size = uint64_t(number) * unit;
  return *size != 0;
}

// `bounds` holds one more element than there are pieces. With .EXE pieces the one inside the image
// is left out, so bounds 0, 900, 1500 mark only the second piece, by its head and its size of 600.
uint32_t SetMark(const uint8_t* bytes, const std::vector<uint64_t>& bounds, bool exeParts) {
  Bytes marked;
  for (size_t k = exeParts ? 1 : 0; k + 1 < bounds.size(); k++) {
    uint64_t size = bounds[k + 1] - bounds[k];
    uint8_t sizeBytes[4];
    Put32(sizeBytes, uint32_t(size));
    // A piece shorter than the head contributes all its bytes.
    AppendBytes(marked, bytes + bounds[k], size_t(std::min<uint64_t>(size, SET_MARK_HEAD_BYTES)));
    AppendBytes(marked, sizeBytes, 4);
  }
  return Crc32(marked.data(), marked.size());
}

std::vector<SetPiece> PieceTable(const uint8_t* bytes, const std::vector<uint64_t>& bounds) {
  std::vector<SetPiece> pieces;
  for (size_t k = 0; k + 1 < bounds.size(); k++) {
    SetPiece piece;
    piece.size = uint32_t(bounds[k + 1] - bounds[k]);
    Sha256 sha;
    Sha256Start(&sha);
    Sha256Update(&sha, bytes + bounds[k], piece.size);
    Sha256Finish(&sha, piece.digest);
    pieces.push_back(piece);
  }
  return pieces;
}

// Labels count disks from 1, the zip records from 0: the disk labelled `PKBACK# 002` is number 1
// in the directory.
std::string DiskLabel(int disk) {
  char label[16];
  snprintf(label, sizeof label, "PKBACK# %03d", disk);
  return label;
}

std::string DiskFolder(int disk) { return "disk" + std::to_string(disk); }

std::string PieceName(const std::string& stem, bool exe) { return stem + (exe ? ".EXE" : ".ZIP"); }

SpanSet BuildSpanSet(const Bytes& stub, const SourceArchive& archive, const Bytes& archiveFile,
                     const ImageOptions& options, const SpanOptions& span,
                     const std::string& stem) {
  if (archive.entries.empty()) Fail("the archive holds no entries; an image needs at least one");
  SpanSet set;
  set.exeParts = span.exeParts;
  Bytes single = BuildImageUpTo(stub, archive, archiveFile, options, span.diskSize);
  if (!single.empty()) {
    // No disk change: the image asks for no label at all.
    set.single = true;
    set.disks = 1;
    set.files.push_back({1, PieceName(stem, true), single});
    return set;
  }

  ImageOptions setOptions = options;
  setOptions.flags |= SFX_MULTI_DISK | (span.exeParts ? uint32_t(SFX_PARTS_ARE_EXE) : 0u);
  SpanArchive a = MakeSpanArchive(archive, archiveFile);

  // With .ZIP pieces disk 1 holds the image (stub, piece table and header
  // strings) and the first piece; with .EXE pieces the image is the first
  // piece. The table takes room on disk 1, which may take a disk more: cut
  // again until the table has an entry for every disk.
  ImageStart start;
  Bytes image;
  std::vector<uint64_t> starts;
  for (uint16_t tablePieces = 1;; tablePieces = uint16_t(starts.size())) {
    start = StartImage(stub, options.strings, tablePieces);
    image = start.bytes;
    if (!span.exeParts) image.resize(size_t(RoundUp(image.size(), PE_RAW_ALIGNMENT)), 0);
    uint64_t used = span.exeParts ? start.archiveStart : image.size();
    if (span.diskSize <= used)
      Fail("--span " + std::to_string(span.diskSize) + " is too small: the image alone takes " +
           Size(used) + " on disk 1");
    starts = CutPieces(a, span.diskSize - used, span);
    if (starts.size() == tablePieces) break;
  }
  FillDiskNumbers(a, starts, span.exeParts ? start.archiveStart : 0);
  starts.push_back(a.bytes.size());

  set.disks = int(starts.size() - 1);
  ImageFields fields = {0, a.totalUncompressed};  // the stub tests no end record on a set
  fields.setPieces = SetMarkPieces(starts, span.exeParts);
  fields.setMark = SetMark(a.bytes.data(), starts, span.exeParts);
  fields.pieces = PieceTable(a.bytes.data(), starts);
  if (span.exeParts) AppendBytes(image, &a.bytes[0], size_t(starts[1]));
  FinishImage(image, start, fields, setOptions);
  set.files.push_back({1, PieceName(stem, true), image});
  for (int disk = 1; disk <= set.disks; disk++) {
    if (span.exeParts && disk == 1) continue;
    set.files.push_back(
        {disk, PieceName(stem, span.exeParts), Slice(a.bytes, starts[disk - 1], starts[disk])});
  }
  CheckSetReadsBack(set, start.archiveStart, archive.entries.size());
  return set;
}

}  // namespace mksfx
