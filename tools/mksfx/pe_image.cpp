#include "mksfx/pe_image.h"

#include <string.h>

namespace mksfx {

namespace {

// Each group counts from its own base: FILE_ from the signature, so 4 more than in the bare COFF
// header, OPT_ from the optional header, SEC_ from one section header. OPT_MIN_SIZE is where the
// SizeOfHeaders field ends, 60 + 4.
enum {
  FILE_NUMBER_OF_SECTIONS = 6,  // from the "PE\0\0" signature
  FILE_POINTER_TO_SYMBOLS = 12,
  FILE_SIZE_OF_OPTIONAL_HEADER = 20,
  OPT_MAGIC = 0,
  OPT_SIZE_OF_INITIALIZED_DATA = 8,
  OPT_ENTRY_POINT = 16,
  OPT_SECTION_ALIGNMENT = 32,
  OPT_FILE_ALIGNMENT = 36,
  OPT_SIZE_OF_IMAGE = 56,
  OPT_SIZE_OF_HEADERS = 60,
  OPT_CHECKSUM = 64,
  OPT_MIN_SIZE = 64,
  OPT_DIRECTORY_COUNT_PE32 = 92,  // NumberOfRvaAndSizes; PE32+ adds 16
  OPT_DIRECTORIES_PE32 = 96,
  PE32_PLUS_EXTRA = 16,
  DIRECTORY_ENTRY_SIZE = 8,
  SEC_VIRTUAL_SIZE = 8,
  SEC_VIRTUAL_ADDRESS = 12,
  SEC_RAW_SIZE = 16,
  SEC_RAW_OFFSET = 20,
  SEC_CHARACTERISTICS = 36,
};

enum : uint16_t { MAGIC_PE32 = 0x10B, MAGIC_PE32_PLUS = 0x20B };

bool Refuse(std::string* reason, const char* text) {
  *reason = text;
  return false;
}

SectionHeader ReadSection(const uint8_t* p) {
  SectionHeader s;
  memcpy(s.name, p, PE_SECTION_NAME_SIZE);
  // A name of eight characters fills its field without a NUL, hence the ninth byte.
  s.name[PE_SECTION_NAME_SIZE] = '\0';
  s.virtualSize = Get32(p + SEC_VIRTUAL_SIZE);
  s.virtualAddress = Get32(p + SEC_VIRTUAL_ADDRESS);
  s.rawSize = Get32(p + SEC_RAW_SIZE);
  s.rawOffset = Get32(p + SEC_RAW_OFFSET);
  s.characteristics = Get32(p + SEC_CHARACTERISTICS);
  return s;
}

// Where the sections end, in the file and in memory.
bool MeasureSections(PeLayout* layout, std::string* reason) {
  layout->rawEnd = 0;
  layout->firstRawData = 0xFFFFFFFF;
  uint64_t virtualEnd = 0;
  for (const SectionHeader& s : layout->sections) {
    if (s.rawSize != 0) {
      uint64_t end = uint64_t(s.rawOffset) + s.rawSize;
      if (end > 0xFFFFFFFFull) return Refuse(reason, "a section's raw data lies beyond 4 GiB");
      if (end > layout->rawEnd) layout->rawEnd = uint32_t(end);
      if (s.rawOffset < layout->firstRawData) layout->firstRawData = s.rawOffset;
    }
    uint32_t size = s.virtualSize != 0 ? s.virtualSize : s.rawSize;
    uint64_t end = RoundUp(uint64_t(s.virtualAddress) + size, layout->sectionAlignment);
    if (end > virtualEnd) virtualEnd = end;
  }
  if (layout->rawEnd == 0) return Refuse(reason, "no section holds raw data");
  if (virtualEnd > 0xFFFFFFFFull)
    return Refuse(reason, "the sections reach beyond 4 GiB in memory");
  layout->virtualEnd = uint32_t(virtualEnd);
  return true;
}

// Where the data directories are and how many of them the optional header
// both declares and holds.
void ReadDirectoryPlace(const uint8_t* opt, PeLayout* layout) {
  uint32_t extra = layout->pe32Plus ? PE32_PLUS_EXTRA : 0;
  uint32_t first = OPT_DIRECTORIES_PE32 + extra;
  layout->dataDirectories = layout->optionalHeader + first;
  layout->directoryCount = 0;
  // Also guards the read below, since the count field is the last four bytes before the first
  // directory.
  if (layout->optionalSize < first) return;
  uint32_t declared = Get32(opt + OPT_DIRECTORY_COUNT_PE32 + extra);
  // A PE32 header of 224 bytes leaves (224 - 96) / 8 = 16 entries; a larger declared count is cut
  // to that, so no index reaches into the section table.
  uint32_t room = (layout->optionalSize - first) / DIRECTORY_ENTRY_SIZE;
  layout->directoryCount = declared < room ? declared : room;
}

}  // namespace

bool ReadPeLayout(const Bytes& file, PeLayout* layout, std::string* reason) {
  if (file.size() < 64 || file[0] != 'M' || file[1] != 'Z') return Refuse(reason, "no MZ header");
  layout->peOffset = Get32(&file[PE_LFANEW_OFFSET]);
  if (!Fits(layout->peOffset, PE_FILE_HEADER_SIZE, file.size()) ||
      memcmp(&file[layout->peOffset], "PE\0\0", 4) != 0)
    return Refuse(reason, "no PE signature where the DOS header points");
  const uint8_t* fileHeader = &file[layout->peOffset];
  uint16_t sectionCount = Get16(fileHeader + FILE_NUMBER_OF_SECTIONS);
  layout->optionalSize = Get16(fileHeader + FILE_SIZE_OF_OPTIONAL_HEADER);
  layout->symbolTable = Get32(fileHeader + FILE_POINTER_TO_SYMBOLS);
  layout->optionalHeader = layout->peOffset + PE_FILE_HEADER_SIZE;
  if (layout->optionalSize < OPT_MIN_SIZE ||
      !Fits(layout->optionalHeader, layout->optionalSize, file.size()))
    return Refuse(reason, "the optional header is missing or cut short");

  const uint8_t* opt = &file[layout->optionalHeader];
  uint16_t magic = Get16(opt + OPT_MAGIC);
  if (magic != MAGIC_PE32 && magic != MAGIC_PE32_PLUS)
    return Refuse(reason, "the optional header is neither PE32 nor PE32+");
  layout->pe32Plus = magic == MAGIC_PE32_PLUS;
  layout->entryPoint = Get32(opt + OPT_ENTRY_POINT);
  layout->sectionAlignment = Get32(opt + OPT_SECTION_ALIGNMENT);
  layout->fileAlignment = Get32(opt + OPT_FILE_ALIGNMENT);
  layout->sizeOfImage = Get32(opt + OPT_SIZE_OF_IMAGE);
  layout->sizeOfHeaders = Get32(opt + OPT_SIZE_OF_HEADERS);
  if (layout->sectionAlignment == 0) return Refuse(reason, "the section alignment is zero");
  ReadDirectoryPlace(opt, layout);

  layout->sectionTable = layout->optionalHeader + layout->optionalSize;
  if (sectionCount == 0) return Refuse(reason, "the file has no sections");
  if (!Fits(layout->sectionTable, uint64_t(sectionCount) * PE_SECTION_HEADER_SIZE, file.size()))
    return Refuse(reason, "the section table is cut short");
  layout->sections.clear();
  for (uint16_t i = 0; i < sectionCount; i++)
    layout->sections.push_back(
        ReadSection(&file[layout->sectionTable + i * PE_SECTION_HEADER_SIZE]));
  return MeasureSections(layout, reason);
}

uint32_t EntryPointField(const PeLayout& layout) { return layout.optionalHeader + OPT_ENTRY_POINT; }

uint32_t SizeOfImageField(const PeLayout& layout) {
  return layout.optionalHeader + OPT_SIZE_OF_IMAGE;
}

uint32_t ChecksumField(const PeLayout& layout) { return layout.optionalHeader + OPT_CHECKSUM; }

uint32_t PeChecksum(const Bytes& file, uint32_t checksumField) {
  uint64_t sum = 0;
  for (size_t at = 0; at < file.size(); at++) {
    // The unsigned difference wraps to a huge value below the field, so one test covers both
    // sides: with the field at 216, offsets 216 to 219 give 0 to 3 and are skipped, while 215 and
    // 220 are summed.
    if (at - checksumField < 4) continue;  // the field counts as 0
    // Bytes at even offsets are the low half of a word, those at odd offsets the high half: 0x34,
    // 0x12 add up to 0x1234. The last byte of a file of odd length counts as a word with a zero
    // high half.
    sum += at % 2 ? file[at] << 8 : file[at];
    // Brings the carry back in at the low end: 0xFFFF + 2 = 0x10001 becomes 2.
    sum = (sum & 0xFFFF) + (sum >> 16);
  }
  sum = (sum & 0xFFFF) + (sum >> 16);
  return uint32_t(sum & 0xFFFF) + uint32_t(file.size());
}

uint32_t SizeOfInitializedDataField(const PeLayout& layout) {
  return layout.optionalHeader + OPT_SIZE_OF_INITIALIZED_DATA;
}

uint32_t SectionHeaderAt(const PeLayout& layout, size_t index) {
  return layout.sectionTable + uint32_t(index) * PE_SECTION_HEADER_SIZE;
}

DataDirectory ReadDataDirectory(const Bytes& file, const PeLayout& layout, uint32_t index) {
  if (index >= layout.directoryCount) return {0, 0};
  const uint8_t* p = &file[layout.dataDirectories + index * DIRECTORY_ENTRY_SIZE];
  return {Get32(p), Get32(p + 4)};
}

void WriteDataDirectory(Bytes& file, const PeLayout& layout, uint32_t index, DataDirectory value) {
  if (index >= layout.directoryCount)
    Fail("the optional header has no room for data directory " + std::to_string(index));
  uint8_t* p = &file[layout.dataDirectories + index * DIRECTORY_ENTRY_SIZE];
  Put32(p, value.rva);
  Put32(p + 4, value.size);
}

void WriteSectionHeader(Bytes& file, const PeLayout& layout, size_t index,
                        const SectionHeader& section) {
  uint8_t* p = &file[SectionHeaderAt(layout, index)];
  Put32(p + SEC_VIRTUAL_SIZE, section.virtualSize);
  Put32(p + SEC_VIRTUAL_ADDRESS, section.virtualAddress);
  Put32(p + SEC_RAW_SIZE, section.rawSize);
  Put32(p + SEC_RAW_OFFSET, section.rawOffset);
  Put32(p + SEC_CHARACTERISTICS, section.characteristics);
}

int SectionOfRva(const PeLayout& layout, uint32_t rva) {
  for (size_t i = 0; i < layout.sections.size(); i++) {
    const SectionHeader& s = layout.sections[i];
    uint32_t size = s.virtualSize != 0 ? s.virtualSize : s.rawSize;
    // Subtracting after the first test avoids a wrapping sum of address and size. A section at
    // 0x1000 of size 0x200 holds 0x11FF but not 0x1200.
    if (rva >= s.virtualAddress && rva - s.virtualAddress < size) return int(i);
  }
  return -1;
}

}  // namespace mksfx
