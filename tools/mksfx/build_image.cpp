#include "mksfx/build_image.h"

#include <string.h>

#include <algorithm>

#include "mksfx/pe_image.h"
#include "mksfx/record_walk.h"

namespace mksfx {

namespace {

// A finished image, with its archive in a section (older builds) or after
// the sections.
bool CarriesArchive(const Bytes& stub, const PeLayout& layout) {
  for (const SectionHeader& s : layout.sections) {
    if (strcmp(s.name, SFX_SECTION_NAME) == 0) return true;
  }
  std::vector<uint32_t> found = FindConfigSignatures(stub);
  // The marker is read only when the signature is unique. With none or several this returns false,
  // and FindConfigBlock refuses the stub later with a more exact message.
  return found.size() == 1 && ReadConfig(stub, found[0]).completeMarker != 0;
}

PeLayout CheckStub(const Bytes& stub) {
  PeLayout layout;
  std::string reason;
  if (!ReadPeLayout(stub, &layout, &reason)) Fail("the stub is not a usable PE file: " + reason);
  if (CarriesArchive(stub, layout))
    Fail("the stub already carries an archive; give the plain stub");
  if (stub.size() % PE_RAW_ALIGNMENT != 0) Fail("the stub's length is not a multiple of 512 bytes");
  if (layout.rawEnd != stub.size())
    Fail("the stub's last section ends at " + std::to_string(layout.rawEnd) +
         ", not at the end of the file (" + std::to_string(stub.size()) + ")");
  return layout;
}

uint32_t FindConfigBlock(const Bytes& stub) {
  std::vector<uint32_t> found = FindConfigSignatures(stub);
  if (found.empty()) Fail("the stub holds no configuration block (its signature is missing)");
  if (found.size() > 1)
    Fail("the configuration block's signature occurs more than once in the stub");
  if (!Fits(found[0], sizeof(SfxConfig), stub.size()))
    Fail("the stub's configuration block is cut short by the end of the file");
  return found[0];
}

// The stub extracts what its walk meets, other tools what the central
// directory lists: the finished image must give both the same entries.
void CheckWalkAgreesWithCentral(const Bytes& image, uint32_t archiveStart, size_t entries,
                                uint32_t nameMax) {
  Walk walk = WalkImage(image, archiveStart, nameMax);
  std::string problem = walk.problem;
  if (walk.reachedEnd) {
    CentralListing central = ReadCentralListing(image, walk.endRecord);
    problem = central.problem.empty() ? CompareWalkWithCentral(walk, central) : central.problem;
  }
  if (problem.empty() && walk.entries.size() != entries)
    problem = "the image holds " + std::to_string(walk.entries.size()) + " entries instead of " +
              std::to_string(entries);
  if (!problem.empty()) Fail("the finished image does not read back as built: " + problem);
}

}  // namespace

ImageStart StartImage(const Bytes& stub, const HeaderStrings& strings, uint16_t pieceCount) {
  ImageStart start;
  start.layout = CheckStub(stub);
  start.config = FindConfigBlock(stub);
  Bytes header = MakeHeaderArea(strings);
  start.pieceTable = uint32_t(stub.size());
  start.pieceCount = pieceCount;
  start.headerStart = start.pieceTable + uint32_t(pieceCount * sizeof(SetPiece));
  start.archiveStart = start.headerStart + uint32_t(header.size());
  start.bytes = stub;
  start.bytes.resize(start.headerStart, 0);
  AppendBytes(start.bytes, header.data(), header.size());
  return start;
}

void FinishImage(Bytes& image, const ImageStart& start, const ImageFields& fields,
                 const ImageOptions& options) {
  uint8_t* block = &image[start.config];
  uint32_t flags = options.flags | (options.checksum ? uint32_t(SFX_CRC_SKIPS_SIGNING_FIELDS) : 0u);
  Put32(block + CFG_STUB_CRC, 0);
  Put32(block + CFG_ARCHIVE_START, start.archiveStart);
  Put32(block + CFG_HEADER_START, start.headerStart);
  Put32(block + CFG_END_RECORD, fields.endRecordOffset);
  Put32(block + CFG_TOTAL_UNCOMPRESSED, fields.totalUncompressed);
  Put32(block + CFG_FLAGS, flags);
  Put16(block + CFG_CODE_PAGE, options.codePage);
  Put16(block + CFG_SET_PIECES, fields.setPieces);
  Put32(block + CFG_SET_MARK, fields.setMark);
  Bytes table = PieceTableBytes(fields.pieces);
  std::copy(table.begin(), table.end(), image.begin() + start.pieceTable);
  Put16(block + CFG_PIECE_COUNT, start.pieceCount);
  Put32(block + CFG_PIECE_TABLE, start.pieceCount ? start.pieceTable : 0);
  Put16(block + CFG_COMPLETE_MARKER, SFX_COMPLETE_MARKER);
  Put32(block + CFG_ENTRY_POINT, start.layout.entryPoint);

  // The stub checksum covers everything written above, up to the archive,
  // but for the two fields signing rewrites: the PE checksum, computed
  // last over every byte, and the certificate-table entry.
  uint32_t peChecksum = ChecksumField(start.layout);
  Put32(&image[peChecksum], 0);
  if (options.checksum) {
    uint32_t crcStart;
    if (!StubCrcStart(image, options.flags, start.archiveStart, &crcStart))
      Fail("the PE headers do not fit before the archive; cannot start the checksum after them");
    Put32(&image[start.config + CFG_STUB_CRC],
          ComputeStubCrc(image, start.config, crcStart, start.archiveStart, flags));
  }
  Put32(&image[peChecksum], PeChecksum(image, peChecksum));
}

void CheckStubReaches(uint64_t endRecordOffset, bool atLeast) {
  if (endRecordOffset <= SFX_FARTHEST_SEEK) return;
  Fail("the archive is too large for one image: its end record would start at byte " +
       std::to_string(endRecordOffset) + (atLeast ? " or later" : "") +
       ", and the stub cannot seek past byte " + std::to_string(uint32_t(SFX_FARTHEST_SEEK)) +
       " (2 GiB - 1)");
}

Bytes BuildImage(const Bytes& stub, const SourceArchive& archive, const Bytes& archiveFile,
                 const ImageOptions& options) {
  return BuildImageUpTo(stub, archive, archiveFile, options, UINT64_MAX);
}

Bytes BuildImageUpTo(const Bytes& stub, const SourceArchive& archive, const Bytes& archiveFile,
                     const ImageOptions& options, uint64_t sizeLimit) {
  // Other tools take an empty archive behind a preamble for a damaged one.
  if (archive.entries.empty()) Fail("the archive holds no entries; an image needs at least one");
  ImageStart start = StartImage(stub, options.strings);
  RebuiltArchive zip = RebuildArchive(archive, archiveFile, start.archiveStart);
  // Added in 64 bits so that a large archive cannot wrap the sum. With a start of 4196 and 1000
  // archive bytes, 5196 is rounded up to 5632.
  uint64_t padded = RoundUp(uint64_t(start.archiveStart) + zip.bytes.size(), PE_RAW_ALIGNMENT);
  // Tested before CheckStubReaches, so that an image over the limit gives an empty result instead
  // of an exception.
  if (padded > sizeLimit) return Bytes();
  CheckStubReaches(uint64_t(start.archiveStart) + zip.endRecordOffset);

  Bytes image = start.bytes;
  AppendBytes(image, zip.bytes.data(), zip.bytes.size());
  image.resize(size_t(padded), 0);
  // The rebuilt archive counts its end record from its own start, so archiveStart is added. The
  // check above ensures that the sum fits 32 bits. The set fields keep their zero defaults.
  ImageFields fields = {start.archiveStart + zip.endRecordOffset, zip.totalUncompressed};
  FinishImage(image, start, fields, options);
  CheckWalkAgreesWithCentral(image, start.archiveStart, archive.entries.size(),
                             (options.flags & SFX_UTF8_NAMES) ? ZIP_UTF8_NAME_MAX : ZIP_NAME_MAX);
  return image;
}

}  // namespace mksfx
