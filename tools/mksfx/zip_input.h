// Reading a ZIP archive made by any zipper through its central directory, and
// rewriting it as the stub reads archives: local headers in file order, each
// one complete, descriptors in their 16-byte signed form.
#ifndef MKSFX_ZIP_INPUT_H
#define MKSFX_ZIP_INPUT_H

#include <stdint.h>

#include <string>

#include "core/zip_records.h"
#include "mksfx/bytes.h"

namespace mksfx {

enum : uint32_t {
  ZIP_SIG_LOCAL = 0x04034B50,
  ZIP_SIG_CENTRAL = 0x02014B50,
  ZIP_SIG_END = 0x06054B50,
  ZIP_SIG_DESCRIPTOR = 0x08074B50,
  ZIP_SIG_ZIP64_END = 0x06064B50,
  ZIP_SIG_ZIP64_LOCATOR = 0x07064B50,
  ZIP_SIG_SPANNING_TEMP = 0x30304B50,
};

enum { ZIP_LOCAL_SIZE = 30, ZIP_CENTRAL_SIZE = 46, ZIP_END_SIZE = 22 };

// The first place in [from, to) of `bytes` where the signature of a record
// that a listing or a streaming tool takes begins (local and central header,
// end record, descriptor, Zip64 end record and locator), or -1. `*found`
// gets the signature.
int64_t FindRecordSignature(const Bytes& bytes, uint64_t from, uint64_t to, uint32_t* found);

// One entry as found in the input. Offsets are into the input file.
struct SourceEntry {
  uint32_t localOffset;
  ZipLocalHeader local;
  std::string name;  // from the local header: the name the stub sees
  Bytes localExtra;
  uint32_t dataOffset;
  uint32_t descriptorSize;  // as found after the data: 0, 12 or 16
  ZipCentralHeader central;
  std::string centralName;
  Bytes centralExtra;
  Bytes centralComment;
};

struct SourceArchive {
  std::vector<SourceEntry> entries;  // in local-header file order
  Bytes comment;
};

// Reads the archive from its end record and central directory; refuses what
// cannot be turned into an archive the stub reads.
SourceArchive ParseArchive(const Bytes& file);

// What the end record and the central directory of an archive file say,
// read from its end without the rest of it.
struct ArchiveExtent {
  // The fewest bytes the rebuilt archive holds before its end record: every
  // entry's local header, name, data and descriptor, and the directory.
  uint64_t beforeEndRecord = 0;
};

// Refuses what those records alone show the stub cannot read (Zip64, a
// multi-disk archive, more than 4 GiB uncompressed), so that such an
// archive is refused before gigabytes are read. A file that is no regular
// one or over 4 GiB, or whose records are damaged, gives an empty extent:
// reading it whole says what is wrong.
ArchiveExtent MeasureArchiveFile(const std::string& path);

struct RebuiltArchive {
  Bytes bytes;
  uint32_t endRecordOffset;    // within `bytes`
  uint32_t totalUncompressed;  // sum of the entries' uncompressed sizes
};

// Writes the entries afresh. Offsets in the central directory and the end
// record count from `base`, the archive's position in the finished file.
RebuiltArchive RebuildArchive(const SourceArchive& archive, const Bytes& file, uint32_t base);

}  // namespace mksfx

#endif
