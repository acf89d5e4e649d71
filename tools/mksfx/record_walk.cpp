#include "mksfx/record_walk.h"

#include <string.h>

#include <algorithm>

#include "mksfx/names.h"
#include "mksfx/zip_input.h"

namespace mksfx {

namespace {

std::string At(uint64_t offset) { return " at offset " + std::to_string(offset); }

bool WalkLocalEntry(const Bytes& image, uint64_t& at, Walk& walk, uint32_t nameMax) {
  WalkedEntry e;
  e.offset = uint32_t(at);
  // The header structs leave out the four signature bytes, hence the + 4 here and in the other
  // record reads.
  if (!Fits(at + 4, sizeof e.header, image.size())) {
    walk.problem = "local header cut short" + At(at);
    return false;
  }
  memcpy(&e.header, &image[at + 4], sizeof e.header);
  uint64_t nameAt = at + ZIP_LOCAL_SIZE;
  if (e.header.nameLength > nameMax) {
    walk.problem = "entry name longer than " + std::to_string(nameMax) + " bytes" + At(at);
    return false;
  }
  uint64_t dataAt = nameAt + e.header.nameLength + e.header.extraLength;
  // The local header must hold the true compressed size even when a descriptor follows, for
  // nothing here searches for the end of the data. An entry at 0 with a 5-byte name, no extra
  // field and 100 data bytes has its data at 35 and the next record at 135, or at 151 with a
  // descriptor.
  uint64_t next = dataAt + e.header.compressedSize;
  if (e.header.generalFlags & ZIP_FLAG_DESCRIPTOR) next += sizeof(ZipDataDescriptor);
  // Tested before the name is copied, so this one check covers name, extra field, data and
  // descriptor.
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

bool SkipCentralHeader(const Bytes& image, uint64_t& at, Walk& walk, uint32_t nameMax) {
  if (!Fits(at + 4, sizeof(ZipCentralHeader), image.size())) {
    walk.problem = "central header cut short" + At(at);
    return false;
  }
  ZipCentralHeader c;
  memcpy(&c, &image[at + 4], sizeof c);
  if (c.nameLength > nameMax) {
    walk.problem = "central header name longer than " + std::to_string(nameMax) + " bytes" + At(at);
    return false;
  }
  // The new position may lie past the end of the image; the check at the top of WalkImage's loop
  // catches that.
  at += ZIP_CENTRAL_SIZE + uint64_t(c.nameLength) + c.extraLength + c.commentLength;
  return true;
}

}  // namespace

Walk WalkImage(const Bytes& image, uint32_t archiveStart, uint32_t nameMax) {
  Walk walk;
  uint64_t at = archiveStart;
  // Every pass either returns or moves `at` forward by at least four bytes, so the loop ends on
  // any input.
  for (;;) {
    if (!Fits(at, 4, image.size())) {
      walk.problem = "the archive ends" + At(at) + " before its end record";
      return walk;
    }
    uint32_t signature = Get32(&image[at]);
    if (signature == ZIP_SIG_LOCAL) {
      if (!WalkLocalEntry(image, at, walk, nameMax)) return walk;
    } else if (signature == ZIP_SIG_CENTRAL) {
      if (!SkipCentralHeader(image, at, walk, nameMax)) return walk;
    } else if (signature == ZIP_SIG_END) {
      if (!Fits(at + 4, sizeof(ZipEndRecord), image.size())) {
        walk.problem = "end record cut short" + At(at);
        return walk;
      }
      walk.reachedEnd = true;
      walk.endRecord = uint32_t(at);
      // The comment length is the last two-byte field of the end record. The comment itself is not
      // read or measured against the image.
      walk.commentLength = Get16(&image[at + ZIP_END_SIZE - 2]);
      return walk;
    } else if (signature == ZIP_SIG_SPANNING_TEMP) {
      // This marker is a bare signature with no fields, so the next record starts right after it.
      at += 4;
    } else {
      walk.problem = "no ZIP record" + At(at);
      return walk;
    }
  }
}

CentralListing ReadCentralListing(const Bytes& image, uint32_t endRecord) {
  CentralListing listing;
  if (!Fits(endRecord, ZIP_END_SIZE, image.size()) || Get32(&image[endRecord]) != ZIP_SIG_END) {
    listing.problem = "no end record" + At(endRecord);
    return listing;
  }
  ZipEndRecord end;
  memcpy(&end, &image[endRecord + 4], sizeof end);
  uint64_t at = end.centralDirectoryOffset;
  if (uint64_t(end.centralDirectoryOffset) + end.centralDirectorySize != endRecord) {
    listing.problem = "the central directory does not end at the end record";
    return listing;
  }
  for (uint32_t i = 0; i < end.totalEntries; i++) {
    ZipCentralHeader c;
    if (!Fits(at, ZIP_CENTRAL_SIZE, endRecord) || Get32(&image[at]) != ZIP_SIG_CENTRAL) {
      listing.problem = "central header " + std::to_string(i + 1) + " is missing or cut short";
      return listing;
    }
    memcpy(&c, &image[at + 4], sizeof c);
    uint64_t nameAt = at + ZIP_CENTRAL_SIZE;
    uint64_t next = nameAt + uint64_t(c.nameLength) + c.extraLength + c.commentLength;
    if (next > endRecord) {
      listing.problem = "central header " + std::to_string(i + 1) + " runs past the directory";
      return listing;
    }
    listing.items.push_back(
        {c.localHeaderOffset,
         std::string(reinterpret_cast<const char*>(&image[nameAt]), c.nameLength)});
    at = next;
  }
  if (at != endRecord)
    listing.problem = "the end record counts " + std::to_string(end.totalEntries) +
                      " entries, but the central directory holds more bytes than those";
  return listing;
}

std::string CompareWalkWithCentral(const Walk& walk, const CentralListing& central) {
  // Other tools list the entries in directory order; the stub meets them in
  // file order.
  std::vector<CentralListing::Item> items = central.items;
  std::stable_sort(items.begin(), items.end(),
                   [](const CentralListing::Item& a, const CentralListing::Item& b) {
                     return a.localOffset < b.localOffset;
                   });
  size_t walked = walk.entries.size(), listed = items.size();
  for (size_t i = 0; i < walked && i < listed; i++) {
    const WalkedEntry& w = walk.entries[i];
    const CentralListing::Item& c = items[i];
    if (w.offset != c.localOffset || w.name != c.name)
      return "the record walk meets " + Quoted(w.name) + At(w.offset) +
             " where the central directory lists " + Quoted(c.name) + At(c.localOffset);
  }
  if (walked != listed)
    return "the record walk finds " + std::to_string(walked) +
           " entries, the central directory lists " + std::to_string(listed);
  return "";
}

}  // namespace mksfx
