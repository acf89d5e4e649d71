#include "mksfx/sfx_layout.h"

#include <string.h>

#include "mksfx/pe_image.h"

namespace mksfx {

std::vector<uint32_t> FindConfigSignatures(const Bytes& bytes) {
  std::vector<uint32_t> found;
  const char* signature = SFX_CONFIG_SIGNATURE;
  for (size_t at = 0; at + SFX_SIGNATURE_SIZE <= bytes.size(); at++) {
    if (bytes[at] == uint8_t(signature[0]) &&
        memcmp(&bytes[at], signature, SFX_SIGNATURE_SIZE) == 0)
      found.push_back(uint32_t(at));
  }
  return found;
}

SfxConfig ReadConfig(const Bytes& image, uint32_t offset) {
  SfxConfig config;
  memset(&config, 0, sizeof config);
  if (!Fits(offset, sizeof config, image.size())) return config;
  const uint8_t* p = &image[offset];
  memcpy(config.signature, p, sizeof config.signature);
  config.stubCrc = Get32(p + CFG_STUB_CRC);
  config.archiveStart = Get32(p + CFG_ARCHIVE_START);
  config.headerStart = Get32(p + CFG_HEADER_START);
  config.endRecordOffset = Get32(p + CFG_END_RECORD);
  config.totalUncompressed = Get32(p + CFG_TOTAL_UNCOMPRESSED);
  config.flags = Get32(p + CFG_FLAGS);
  config.codePage = Get16(p + CFG_CODE_PAGE);
  config.setPieces = Get16(p + CFG_SET_PIECES);
  config.setMark = Get32(p + CFG_SET_MARK);
  config.pieceCount = Get16(p + CFG_PIECE_COUNT);
  config.pieceTable = Get32(p + CFG_PIECE_TABLE);
  config.completeMarker = Get16(p + CFG_COMPLETE_MARKER);
  config.entryPoint = Get32(p + CFG_ENTRY_POINT);
  return config;
}

std::vector<SetPiece> ReadPieceTable(const Bytes& image, const SfxConfig& c) {
  std::vector<SetPiece> pieces;
  uint64_t end = uint64_t(c.pieceTable) + uint64_t(c.pieceCount) * sizeof(SetPiece);
  if (c.pieceCount == 0 || end > c.archiveStart || end > image.size()) return pieces;
  for (uint32_t at = c.pieceTable; at < end; at += sizeof(SetPiece)) {
    SetPiece piece;
    piece.size = Get32(&image[at]);
    memcpy(piece.digest, &image[at + 4], sizeof piece.digest);
    pieces.push_back(piece);
  }
  return pieces;
}

Bytes PieceTableBytes(const std::vector<SetPiece>& pieces) {
  Bytes bytes;
  for (const SetPiece& piece : pieces) {
    Append32(bytes, piece.size);
    AppendBytes(bytes, piece.digest, sizeof piece.digest);
  }
  return bytes;
}

namespace {

struct StringSlot {
  // A pointer to member lets one loop fill or read whichever string the slot stands for.
  std::string HeaderStrings::*field;
  const char* what;
  size_t limit;  // 0: no limit of its own
};

// The order of the rows is the order of the strings in the area, so moving a row changes the
// format.
const StringSlot kSlots[SFX_HEADER_STRINGS] = {
    {&HeaderStrings::defaultFolder, "folder", SFX_DEFAULT_FOLDER_MAX},
    {&HeaderStrings::reservedText, "reserved text", 0},
    {&HeaderStrings::startPrompt, "prompt", SFX_START_PROMPT_MAX},
    {&HeaderStrings::caption, "caption", SFX_CAPTION_MAX},
    {&HeaderStrings::buildInfo, "info text", SFX_BUILD_INFO_MAX},
};

std::string TooLong(const StringSlot& slot, size_t length) {
  return "the " + std::string(slot.what) + " is " + std::to_string(length) +
         " characters long; the stub takes at most " + std::to_string(slot.limit);
}

}  // namespace

Bytes MakeHeaderArea(const HeaderStrings& strings) {
  Bytes area;
  for (const StringSlot& slot : kSlots) {
    const std::string& text = strings.*slot.field;
    // A NUL inside a text would end it early on reading and shift each later string by one slot.
    if (text.find('\0') != std::string::npos)
      Fail("the " + std::string(slot.what) + " must not contain a NUL character");
    // This size leaves out the terminator, which only the limit on the whole area counts.
    if (slot.limit != 0 && text.size() > slot.limit) Fail(TooLong(slot, text.size()));
    AppendBytes(area, text.data(), text.size());
    area.push_back(0);
  }
  if (area.size() > SFX_HEADER_MAX_BYTES)
    Fail("the header strings take " + std::to_string(area.size()) +
         " bytes with their terminators; the stub takes at most " +
         std::to_string(int(SFX_HEADER_MAX_BYTES)));
  return area;
}

bool ParseHeaderArea(const uint8_t* area, size_t size, HeaderStrings* strings,
                     std::string* reason) {
  if (size > SFX_HEADER_MAX_BYTES) {
    *reason = "the header area holds " + std::to_string(size) + " bytes, more than " +
              std::to_string(int(SFX_HEADER_MAX_BYTES));
    return false;
  }
  size_t at = 0;
  for (const StringSlot& slot : kSlots) {
    const void* nul = at < size ? memchr(area + at, 0, size - at) : nullptr;
    if (!nul) {
      *reason = "the header area ends before the " + std::string(slot.what);
      return false;
    }
    size_t end = size_t(static_cast<const uint8_t*>(nul) - area);
    std::string& text = strings->*slot.field;
    text.assign(reinterpret_cast<const char*>(area + at), end - at);
    if (slot.limit != 0 && text.size() > slot.limit) {
      *reason = TooLong(slot, text.size());
      return false;
    }
    at = end + 1;
  }
  if (at != size) {
    *reason = std::to_string(size - at) + " bytes follow the five header strings";
    return false;
  }
  return true;
}

bool StubCrcStart(const Bytes& image, uint32_t flags, uint32_t archiveStart, uint32_t* start) {
  *start = 0;
  if (!(flags & SFX_CRC_AFTER_PE_HEADERS)) return true;
  if (image.size() < PE_LFANEW_OFFSET + 4) return false;
  // Added in 64 bits, since a PE offset near 0xFFFFFFFF would wrap in 32 and pass the next test.
  uint64_t after = uint64_t(Get32(&image[PE_LFANEW_OFFSET])) + SFX_PE_HEADERS_SIZE;
  // Staying within archiveStart also makes the narrowing to 32 bits lossless. Equality is allowed
  // and leaves an empty stretch.
  if (after > archiveStart) return false;
  *start = uint32_t(after);
  return true;
}

std::vector<FieldSpan> SigningFields(const Bytes& image, uint32_t end) {
  std::vector<FieldSpan> fields;
  if (end > image.size() || end < PE_LFANEW_OFFSET + 4) return fields;
  uint64_t pe = Get32(&image[PE_LFANEW_OFFSET]);
  if (pe >= end || end - pe < SFX_PE32_SECURITY_ENTRY_AT + SFX_PE32_PLUS_EXTRA) return fields;
  fields.push_back({uint32_t(pe + SFX_PE_CHECKSUM_AT), SFX_PE_CHECKSUM_SIZE});
  uint32_t extra =
      Get16(&image[pe + SFX_PE_MAGIC_AT]) == SFX_PE_MAGIC_PE32_PLUS ? SFX_PE32_PLUS_EXTRA : 0;
  if (Get32(&image[pe + SFX_PE32_DIRECTORY_COUNT_AT + extra]) > SFX_PE_SECURITY_DIRECTORY)
    fields.push_back(
        {uint32_t(pe + SFX_PE32_SECURITY_ENTRY_AT + extra), SFX_PE_SECURITY_ENTRY_SIZE});
  return fields;
}

uint32_t ComputeStubCrc(const Bytes& image, uint32_t configOffset, uint32_t start,
                        uint32_t archiveStart, uint32_t flags) {
  Bytes copy(image.begin() + start, image.begin() + archiveStart);
  std::vector<FieldSpan> cleared = {{configOffset + uint32_t(CFG_STUB_CRC), 4}};
  if (flags & SFX_CRC_SKIPS_SIGNING_FIELDS) {
    std::vector<FieldSpan> signing = SigningFields(image, archiveStart);
    cleared.insert(cleared.end(), signing.begin(), signing.end());
  }
  // A field may lie before `start` (then it is outside the stretch anyway).
  for (const FieldSpan& field : cleared) {
    for (uint64_t i = field.offset; i < uint64_t(field.offset) + field.size; i++) {
      if (i >= start && i < archiveStart) copy[i - start] = 0;
    }
  }
  return Crc32(copy.data(), copy.size());
}

std::string FlagNames(uint32_t flags) {
  static const struct {
    uint32_t bit;
    const char* name;
  } kNames[] = {
      {SFX_OVERWRITE_DEFAULT, "SFX_OVERWRITE_DEFAULT"},
      {SFX_CUSTOM_CAPTION, "SFX_CUSTOM_CAPTION"},
      {SFX_ASK_PASSWORD, "SFX_ASK_PASSWORD"},
      {SFX_AUTO_UNZIP, "SFX_AUTO_UNZIP"},
      {SFX_CRC_AFTER_PE_HEADERS, "SFX_CRC_AFTER_PE_HEADERS"},
      {SFX_MULTI_DISK, "SFX_MULTI_DISK"},
      {SFX_PARTS_ARE_EXE, "SFX_PARTS_ARE_EXE"},
      {SFX_CUSTOM_TITLE, "SFX_CUSTOM_TITLE"},
      {SFX_PROMPT_ASKS, "SFX_PROMPT_ASKS"},
      {SFX_PROMPT_OKCANCEL, "SFX_PROMPT_OKCANCEL"},
      {SFX_CRC_SKIPS_SIGNING_FIELDS, "SFX_CRC_SKIPS_SIGNING_FIELDS"},
      {SFX_UTF8_NAMES, "SFX_UTF8_NAMES"},
  };
  std::string names;
  // Collects each listed bit whether set or not, so what remains of `flags` outside it has no name
  // and is shown as one hex value.
  uint32_t known = 0;
  for (const auto& entry : kNames) {
    known |= entry.bit;
    if (!(flags & entry.bit)) continue;
    if (!names.empty()) names += " ";
    names += entry.name;
  }
  if (flags & ~known) {
    if (!names.empty()) names += " ";
    names += "other:" + Hex32(flags & ~known);
  }
  return names.empty() ? "(none)" : names;
}

}  // namespace mksfx
