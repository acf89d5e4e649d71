#include "mksfx/pe_image.h"

#include <string.h>

namespace mksfx {

namespace {

enum {
  FILE_NUMBER_OF_SECTIONS = 6,  // from the "PE\0\0" signature
  FILE_SIZE_OF_OPTIONAL_HEADER = 20,
  OPT_MAGIC = 0,
  OPT_ENTRY_POINT = 16,
  OPT_SECTION_ALIGNMENT = 32,
  OPT_SIZE_OF_IMAGE = 56,
  OPT_SIZE_OF_HEADERS = 60,
  OPT_MIN_SIZE = 64,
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
  if (virtualEnd > 0xFFFFFFFFull) return Refuse(reason, "the sections reach beyond 4 GiB in memory");
  layout->virtualEnd = uint32_t(virtualEnd);
  return true;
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
  layout->optionalHeader = layout->peOffset + PE_FILE_HEADER_SIZE;
  if (layout->optionalSize < OPT_MIN_SIZE || !Fits(layout->optionalHeader, layout->optionalSize, file.size()))
    return Refuse(reason, "the optional header is missing or cut short");

  const uint8_t* opt = &file[layout->optionalHeader];
  uint16_t magic = Get16(opt + OPT_MAGIC);
  if (magic != MAGIC_PE32 && magic != MAGIC_PE32_PLUS)
    return Refuse(reason, "the optional header is neither PE32 nor PE32+");
  layout->pe32Plus = magic == MAGIC_PE32_PLUS;
  layout->entryPoint = Get32(opt + OPT_ENTRY_POINT);
  layout->sectionAlignment = Get32(opt + OPT_SECTION_ALIGNMENT);
  layout->sizeOfImage = Get32(opt + OPT_SIZE_OF_IMAGE);
  layout->sizeOfHeaders = Get32(opt + OPT_SIZE_OF_HEADERS);
  if (layout->sectionAlignment == 0) return Refuse(reason, "the section alignment is zero");

  layout->sectionTable = layout->optionalHeader + layout->optionalSize;
  if (sectionCount == 0) return Refuse(reason, "the file has no sections");
  if (!Fits(layout->sectionTable, uint64_t(sectionCount) * PE_SECTION_HEADER_SIZE, file.size()))
    return Refuse(reason, "the section table is cut short");
  layout->sections.clear();
  for (uint16_t i = 0; i < sectionCount; i++)
    layout->sections.push_back(ReadSection(&file[layout->sectionTable + i * PE_SECTION_HEADER_SIZE]));
  return MeasureSections(layout, reason);
}

uint32_t EntryPointField(const PeLayout& layout) { return layout.optionalHeader + OPT_ENTRY_POINT; }

uint32_t SizeOfImageField(const PeLayout& layout) { return layout.optionalHeader + OPT_SIZE_OF_IMAGE; }

void AppendArchiveSection(Bytes& image, const PeLayout& layout, uint32_t rawOffset, uint32_t rawSize) {
  uint64_t slot = layout.sectionTable + uint64_t(layout.sections.size()) * PE_SECTION_HEADER_SIZE;
  uint64_t slotEnd = slot + PE_SECTION_HEADER_SIZE;
  bool room = slotEnd <= layout.firstRawData && slotEnd <= layout.sizeOfHeaders;
  for (uint64_t i = slot; room && i < slotEnd; i++) room = image[i] == 0;
  if (!room) Fail("the stub has no room for another section header before its first section's data");

  // Without raw data (the first disk of a set holding less than a block
  // after the stub) the section is like uninitialised data: one block in
  // memory, no place in the file.
  uint32_t virtualSize = rawSize != 0 ? rawSize : uint32_t(PE_RAW_ALIGNMENT);
  uint64_t virtualEnd = RoundUp(uint64_t(layout.virtualEnd) + virtualSize, layout.sectionAlignment);
  if (virtualEnd > 0xFFFFFFFFull) Fail("the image would be larger than 4 GiB in memory");

  uint8_t* p = &image[slot];
  memcpy(p, SFX_SECTION_NAME, PE_SECTION_NAME_SIZE);
  Put32(p + SEC_VIRTUAL_SIZE, virtualSize);
  Put32(p + SEC_VIRTUAL_ADDRESS, layout.virtualEnd);
  Put32(p + SEC_RAW_SIZE, rawSize);
  Put32(p + SEC_RAW_OFFSET, rawSize != 0 ? rawOffset : 0);
  Put32(p + SEC_CHARACTERISTICS, SFX_SECTION_CHARACTERISTICS);

  Put16(&image[layout.peOffset + FILE_NUMBER_OF_SECTIONS], uint16_t(layout.sections.size() + 1));
  Put32(&image[SizeOfImageField(layout)], uint32_t(virtualEnd));
}

}  // namespace mksfx
