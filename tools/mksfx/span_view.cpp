#include "mksfx/span_view.h"

#include <string.h>

#include <algorithm>

#include "mksfx/encryption.h"
#include "mksfx/names.h"
#include "mksfx/zip_input.h"

namespace mksfx {

namespace {

std::string Where(const SetView& set, uint64_t at) {
  size_t disk = DiskOf(set, at);
  return " on disk " + std::to_string(disk + 1) + " at offset " +
         std::to_string(at - set.diskBase[disk]);
}

// Stretches the stub reads without moving on to the next disk.
bool OnOneDisk(const SetView& set, uint64_t from, uint64_t length, const std::string& what,
               Walk& walk) {
  if (length == 0 || DiskOf(set, from) == DiskOf(set, from + length - 1)) return true;
  walk.problem = what + Where(set, from) + " runs on to the next disk";
  return false;
}

bool WalkLocalEntry(const SetView& set, uint64_t& at, Walk& walk) {
  const Bytes& b = set.bytes;
  WalkedEntry e;
  e.offset = uint32_t(at);
  if (!Fits(at, ZIP_LOCAL_SIZE, b.size())) {
    walk.problem = "local header cut short" + Where(set, at);
    return false;
  }
  memcpy(&e.header, &b[at + 4], sizeof e.header);
  const ZipLocalHeader& h = e.header;
  if (h.nameLength > ZIP_NAME_MAX) {
    walk.problem = "entry name longer than 200 bytes" + Where(set, at);
    return false;
  }
  uint64_t dataAt = at + ZIP_LOCAL_SIZE + h.nameLength + h.extraLength;
  uint64_t descriptor = dataAt + h.compressedSize;
  uint64_t next =
      descriptor + ((h.generalFlags & ZIP_FLAG_DESCRIPTOR) ? sizeof(ZipDataDescriptor) : 0);
  uint32_t front = 0, back = 0;
  if (dataAt <= b.size()) EncryptionStretches(h, &b[dataAt - h.extraLength], &front, &back);
  if (next > b.size() || h.compressedSize < front + back) {
    walk.problem = "entry" + Where(set, at) + " runs past the end of the set";
    return false;
  }
  e.name.assign(reinterpret_cast<const char*>(&b[at + ZIP_LOCAL_SIZE]), h.nameLength);
  std::string what = "the local header of " + Quoted(e.name);
  if (!OnOneDisk(set, at, dataAt - at + front, what, walk) ||
      !OnOneDisk(set, descriptor - back, back, "the authentication code of " + Quoted(e.name),
                 walk) ||
      !OnOneDisk(set, descriptor, next - descriptor, "the data descriptor of " + Quoted(e.name),
                 walk))
    return false;
  e.dataOffset = uint32_t(dataAt);
  walk.entries.push_back(e);
  at = next;
  return true;
}

// The end record at the end of the last disk: the last one whose comment
// reaches exactly to the end.
bool FindSetEndRecord(const SetView& set, uint64_t* found) {
  const Bytes& b = set.bytes;
  // Needs at least one piece, which CheckSetDirectory makes sure of. The test also keeps the
  // subtraction below from wrapping.
  if (b.size() < set.pieceStart.back() + ZIP_END_SIZE) return false;
  uint64_t last = b.size() - ZIP_END_SIZE;
  // A comment length has 16 bits, so the record begins at most 65535 bytes before `last`.
  uint64_t first = std::max<uint64_t>(set.pieceStart.back(), last > 0xFFFF ? last - 0xFFFF : 0);
  // The test precedes the decrement, so `first` is still tried, even when it is 0. In 1000 bytes
  // ending in a 5-byte comment, `last` is 978 and the record is found at 973: 973 + 22 + 5 = 1000.
  for (uint64_t at = last + 1; at-- > first;) {
    if (Get32(&b[at]) == ZIP_SIG_END && at + ZIP_END_SIZE + Get16(&b[at + 20]) == b.size()) {
      *found = at;
      return true;
    }
  }
  return false;
}

struct Checks {
  std::vector<SetCheck> list;
  void Expect(bool ok, const std::string& good, const std::string& bad) {
    list.push_back({ok, ok ? good : bad});
  }
};

// The central headers in directory order, their local headers placed in
// the joined bytes by disk number and offset on that disk.
void ReadSetCentral(const SetView& set, uint64_t central, const ZipEndRecord& end, uint64_t endAt,
                    CentralListing* listing, uint16_t* onLastDisk) {
  const Bytes& b = set.bytes;
  uint64_t at = central;
  size_t disks = set.pieceStart.size();
  for (uint32_t i = 0; i < end.totalEntries; i++) {
    std::string which = "central header " + std::to_string(i + 1);
    if (!Fits(at, ZIP_CENTRAL_SIZE, endAt) || Get32(&b[at]) != ZIP_SIG_CENTRAL) {
      listing->problem = which + " is missing or cut short";
      return;
    }
    ZipCentralHeader c;
    memcpy(&c, &b[at + 4], sizeof c);
    uint64_t next =
        at + ZIP_CENTRAL_SIZE + uint64_t(c.nameLength) + c.extraLength + c.commentLength;
    if (next > endAt) {
      listing->problem = which + " runs past the directory";
      return;
    }
    if (c.diskNumberStart >= disks) {
      listing->problem = which + " places its entry on disk " +
                         std::to_string(c.diskNumberStart + 1) + " of a set of " +
                         std::to_string(disks);
      return;
    }
    *onLastDisk += DiskOf(set, at) == disks - 1;
    uint64_t local = set.diskBase[c.diskNumberStart] + c.localHeaderOffset;
    listing->items.push_back(
        {uint32_t(local),
         std::string(reinterpret_cast<const char*>(&b[at + ZIP_CENTRAL_SIZE]), c.nameLength)});
    at = next;
  }
  if (at != endAt)
    listing->problem = "the end record counts " + std::to_string(end.totalEntries) +
                       " entries, but the central directory holds more bytes than those";
}

}  // namespace

SetView JoinSet(const Bytes& image, uint32_t archiveStart, const std::vector<Bytes>& pieces,
                bool exeParts) {
  SetView set;
  set.archiveStart = archiveStart;
  set.exeParts = exeParts;
  size_t head = std::min<size_t>(archiveStart, image.size());
  set.bytes.assign(image.begin(), image.begin() + long(head));
  for (size_t k = 0; k < pieces.size(); k++) {
    // With .EXE pieces disk 1's offsets count from the image's first byte.
    size_t skip = exeParts && k == 0 ? head : 0;
    set.pieceStart.push_back(set.bytes.size());
    set.diskBase.push_back(set.bytes.size() - skip);
    set.bytes.insert(set.bytes.end(), pieces[k].begin() + long(std::min(skip, pieces[k].size())),
                     pieces[k].end());
  }
  return set;
}

// Picks the last piece that starts at or before `at`: with starts 5000 and 9000, byte 8999 is on
// disk 0 and byte 9000 on disk 1. Bytes before the first piece count as disk 0.
size_t DiskOf(const SetView& set, uint64_t at) {
  auto after = std::upper_bound(set.pieceStart.begin(), set.pieceStart.end(), at);
  return after == set.pieceStart.begin() ? 0 : size_t(after - set.pieceStart.begin()) - 1;
}

SetWalk WalkSet(const SetView& set) {
  SetWalk result;
  Walk& walk = result.walk;
  const Bytes& b = set.bytes;
  uint64_t at = set.archiveStart;
  // The ZIP format gives the spanning signature the same value as the data descriptor's.
  if (set.pieceStart.empty() || !Fits(at, 4, b.size()) || Get32(&b[at]) != ZIP_SIG_DESCRIPTOR) {
    walk.problem = "the archive does not begin with the spanning signature";
    return result;
  }
  at += 4;
  for (;;) {
    if (!Fits(at, 4, b.size())) {
      walk.problem = "the set ends before its central directory";
      return result;
    }
    if (!OnOneDisk(set, at, 4, "a record signature", walk)) return result;
    uint32_t signature = Get32(&b[at]);
    if (signature == ZIP_SIG_LOCAL) {
      if (!WalkLocalEntry(set, at, walk)) return result;
    } else if (signature == ZIP_SIG_CENTRAL) {
      walk.reachedEnd = true;
      result.central = at;
      return result;
    } else if (signature == ZIP_SIG_SPANNING_TEMP) {
      at += 4;
    } else {
      walk.problem = "no ZIP record" + Where(set, at);
      return result;
    }
  }
}

std::vector<SetCheck> CheckSetDirectory(const SetView& set, const SetWalk& walk) {
  Checks checks;
  size_t disks = set.pieceStart.size();
  uint64_t endAt;
  if (!walk.walk.reachedEnd || disks == 0) return checks.list;
  if (!FindSetEndRecord(set, &endAt)) {
    checks.Expect(false, "", "no end record at the end of the last disk");
    return checks.list;
  }
  ZipEndRecord end;
  memcpy(&end, &set.bytes[endAt + 4], sizeof end);
  checks.Expect(
      end.diskNumber == disks - 1,
      "the end record is on disk " + std::to_string(disks) + " of " + std::to_string(disks),
      "the end record says it is on disk " + std::to_string(end.diskNumber + 1) +
          ", it is on disk " + std::to_string(disks));
  uint64_t central = end.centralDirectoryDisk < disks
                         ? set.diskBase[end.centralDirectoryDisk] + end.centralDirectoryOffset
                         : 0;
  bool placed = central == walk.central && central + end.centralDirectorySize == endAt;
  checks.Expect(
      placed,
      "the central directory starts" + Where(set, walk.central) + ", where the walk meets it",
      "the end record places the central directory on disk " +
          std::to_string(end.centralDirectoryDisk + 1) + " at offset " +
          std::to_string(end.centralDirectoryOffset) + ", the walk meets it" +
          Where(set, walk.central));
  if (!placed) return checks.list;
  CentralListing listing;
  uint16_t onLastDisk = 0;
  ReadSetCentral(set, central, end, endAt, &listing, &onLastDisk);
  if (!listing.problem.empty()) {
    checks.Expect(false, "", "central directory: " + listing.problem);
    return checks.list;
  }
  checks.Expect(
      end.entriesOnDisk == onLastDisk && end.totalEntries == listing.items.size(),
      "the end record counts " + std::to_string(onLastDisk) + " central headers on the last disk",
      "the end record counts " + std::to_string(end.entriesOnDisk) +
          " central headers on the last disk, it holds " + std::to_string(onLastDisk));
  std::string difference = CompareWalkWithCentral(walk.walk, listing);
  checks.Expect(difference.empty(),
                "the central directory lists the " + std::to_string(walk.walk.entries.size()) +
                    " entries the walk finds, by disk and offset",
                difference);
  return checks.list;
}

}  // namespace mksfx
