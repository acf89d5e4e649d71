// Multi-disk sets: the archive cut into pieces that fit the disks, with the
// spanning signature first and the disk numbers of the ZIP spanning
// convention in the central directory and the end record. Every stretch the
// stub reads without moving on to the next disk (a record signature, a local
// header with its name, extra field and encryption header, a data
// descriptor, a central header, the end record) lies whole on one disk;
// entry data may run on from one disk to the next.
#ifndef MKSFX_SPAN_SET_H
#define MKSFX_SPAN_SET_H

#include <stdint.h>

#include <string>
#include <vector>

#include "mksfx/build_image.h"
#include "mksfx/bytes.h"
#include "mksfx/zip_input.h"

namespace mksfx {

// Labels run from "PKBACK# 001" to "PKBACK# 999", the most a FAT volume
// label of 11 characters holds.
enum { SET_MAX_DISKS = 999 };

struct SpanOptions {
  uint64_t diskSize = 0;  // room on each disk in bytes; 0: one image, no set
  bool exeParts = true;   // pieces named ".EXE" (else ".ZIP")
};

// "1457664", "1440k" (x 1024) or "2m" (x 1048576); false when the text is
// no size or the size is above 2 GiB - 1 (the stub takes positions in a
// piece as signed 32-bit numbers).
bool ParseDiskSize(const std::string& text, uint64_t* size);

struct SetFile {
  int disk;          // 1 for the first disk
  std::string name;  // "NAME.EXE" or "NAME.ZIP"
  Bytes bytes;
};

struct SpanSet {
  std::vector<SetFile> files;  // in disk order; on disk 1 the image first
  int disks = 0;
  bool single = false;  // everything fits on disk 1: one plain image
  bool exeParts = true;
};

// The mark a copied set is checked against (kept in the image's
// configuration block): the CRC-32 of each piece's first
// SET_MARK_HEAD_BYTES bytes and size (4 bytes, low byte first), in disk
// order, over the pieces the stub opens by name: every one but the image
// itself. The pieces lie in `bytes` between the `bounds` (each piece's
// start, then the end); with .EXE pieces the first one is the image's.
uint32_t SetMark(const uint8_t* bytes, const std::vector<uint64_t>& bounds, bool exeParts);
// The pieces the mark covers.
inline uint16_t SetMarkPieces(const std::vector<uint64_t>& bounds, bool exeParts) {
  return uint16_t(bounds.size() - 1 - (exeParts ? 1 : 0));
}

// The piece table of the set (kept before the image's header strings):
// the size and SHA-256 of every piece's archive bytes, in disk order, the
// pieces lying in `bytes` between the `bounds` as for SetMark. With .EXE
// pieces the first entry is the image's own share, from archiveStart on.
std::vector<SetPiece> PieceTable(const uint8_t* bytes, const std::vector<uint64_t>& bounds);

// Builds the set for an image whose name without its extension is `stem`.
// Refuses a disk size that leaves no room for a stretch the stub reads whole.
SpanSet BuildSpanSet(const Bytes& stub, const SourceArchive& archive, const Bytes& archiveFile,
                     const ImageOptions& options, const SpanOptions& span, const std::string& stem);

std::string DiskLabel(int disk);   // "PKBACK# 001"
std::string DiskFolder(int disk);  // "disk1"
// The name the stub opens on every disk: `stem` with ".EXE" or ".ZIP".
std::string PieceName(const std::string& stem, bool exe);

}  // namespace mksfx

#endif
