// The parts of a self-extractor image that both building and checking rely
// on: the configuration block, the header strings and the stub checksum.
#ifndef MKSFX_SFX_LAYOUT_H
#define MKSFX_SFX_LAYOUT_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "mksfx/bytes.h"
#include "core/config.h"

namespace mksfx {

enum { SFX_SIGNATURE_SIZE = 8, SFX_COMPLETE_MARKER = 0xFFFF };

// Offsets of the SfxConfig fields within the block.
enum {
  CFG_STUB_CRC = offsetof(SfxConfig, stubCrc),
  CFG_ARCHIVE_START = offsetof(SfxConfig, archiveStart),
  CFG_HEADER_START = offsetof(SfxConfig, headerStart),
  CFG_END_RECORD = offsetof(SfxConfig, endRecordOffset),
  CFG_TOTAL_UNCOMPRESSED = offsetof(SfxConfig, totalUncompressed),
  CFG_FLAGS = offsetof(SfxConfig, flags),
  CFG_CODE_PAGE = offsetof(SfxConfig, codePage),
  CFG_SET_PIECES = offsetof(SfxConfig, setPieces),
  CFG_SET_MARK = offsetof(SfxConfig, setMark),
  CFG_PIECE_COUNT = offsetof(SfxConfig, pieceCount),
  CFG_PIECE_TABLE = offsetof(SfxConfig, pieceTable),
  CFG_COMPLETE_MARKER = offsetof(SfxConfig, completeMarker),
  CFG_ENTRY_POINT = offsetof(SfxConfig, entryPoint),
};

// Every offset in `bytes` at which the 8-byte signature starts.
std::vector<uint32_t> FindConfigSignatures(const Bytes& bytes);

// The block at `offset`, fields decoded from the file bytes.
SfxConfig ReadConfig(const Bytes& image, uint32_t offset);

// A set's piece table as the image holds it; empty when there is none or
// it does not lie before archiveStart, where the stub takes it from.
std::vector<SetPiece> ReadPieceTable(const Bytes& image, const SfxConfig& c);
// The table's bytes, entries in order, sizes low byte first.
Bytes PieceTableBytes(const std::vector<SetPiece>& pieces);

// The five header strings, in their order in the header area.
struct HeaderStrings {
  std::string defaultFolder;
  std::string reservedText;
  std::string startPrompt;
  std::string caption;
  std::string buildInfo;
};

// The header area for the strings; refuses strings over their limits and an
// area over 1256 bytes.
Bytes MakeHeaderArea(const HeaderStrings& strings);
// Splits a header area into its strings; false with a reason when the area
// does not hold exactly five NUL-terminated strings within their limits.
bool ParseHeaderArea(const uint8_t* area, size_t size, HeaderStrings* strings, std::string* reason);

// Where the stub checksum starts for these flags; false when the PE header
// offset puts it outside [0, archiveStart].
bool StubCrcStart(const Bytes& image, uint32_t flags, uint32_t archiveStart, uint32_t* start);
// The PE checksum and the certificate-table entry as the stub finds them in
// the first `end` bytes (the fields that do not lie there are left out).
struct FieldSpan {
  uint32_t offset;
  uint32_t size;
};
std::vector<FieldSpan> SigningFields(const Bytes& image, uint32_t end);

// CRC-32 of [start, archiveStart) with the block's stubCrc field taken as 0,
// and under SFX_CRC_SKIPS_SIGNING_FIELDS the signing fields too.
uint32_t ComputeStubCrc(const Bytes& image, uint32_t configOffset, uint32_t start,
                        uint32_t archiveStart, uint32_t flags);

// Flag names for listing, in bit order.
std::string FlagNames(uint32_t flags);

}  // namespace mksfx

#endif
