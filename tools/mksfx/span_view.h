// A multi-disk set read back as one stretch of bytes, walked the way the
// stub reads a set and checked against its central directory.
#ifndef MKSFX_SPAN_VIEW_H
#define MKSFX_SPAN_VIEW_H

#include <stdint.h>

#include <string>
#include <vector>

#include "mksfx/bytes.h"
#include "mksfx/record_walk.h"

namespace mksfx {

struct SetView {
  // The disk-1 image up to archiveStart, then the archive's pieces in disk
  // order.
  Bytes bytes;
  uint32_t archiveStart = 0;
  bool exeParts = true;
  std::vector<uint64_t> pieceStart;  // where disk k + 1's piece begins in `bytes`
  std::vector<uint64_t> diskBase;    // what offsets on disk k + 1 count from
  std::vector<std::string> files;    // "disk1/NAME.EXE", ... in disk order
  std::vector<uint64_t> fileSizes;
  // The disk-1 image as read, and where disk 1's share of the archive ends
  // in it (with .ZIP pieces, archiveStart): a signature may follow.
  Bytes image;
  uint64_t imageArchiveEnd = 0;
};

// `image` is the disk-1 image, `pieces` the archive's pieces disk by disk;
// with .EXE pieces the first piece is the image itself.
SetView JoinSet(const Bytes& image, uint32_t archiveStart, const std::vector<Bytes>& pieces,
                bool exeParts);

// The disk (counted from 0, as the records count) whose piece holds `at`.
size_t DiskOf(const SetView& set, uint64_t at);

struct SetWalk {
  Walk walk;             // reachedEnd: the walk met the first central header
  uint64_t central = 0;  // where, in the joined bytes
};

// Spanning signature, then local entries until the first central header,
// every stretch the stub reads whole lying on one disk.
SetWalk WalkSet(const SetView& set);

struct SetCheck {
  bool ok;
  std::string text;
};

// The end record's disk fields and the central headers' disks and offsets
// against what the walk met.
std::vector<SetCheck> CheckSetDirectory(const SetView& set, const SetWalk& walk);

}  // namespace mksfx

#endif
