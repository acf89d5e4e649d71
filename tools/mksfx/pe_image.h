// The few PE facts the builder needs: where the headers and the section table
// are, where the stub's sections end, and how to add one more section.
#ifndef MKSFX_PE_IMAGE_H
#define MKSFX_PE_IMAGE_H

#include <stdint.h>

#include <string>

#include "mksfx/bytes.h"

namespace mksfx {

// File offsets inside the PE headers; the optional header fields used here sit
// at the same offsets in PE32 and PE32+.
enum {
  PE_LFANEW_OFFSET = 60,
  PE_FILE_HEADER_SIZE = 24,  // "PE\0\0" and the COFF file header
  PE_SECTION_HEADER_SIZE = 40,
  PE_SECTION_NAME_SIZE = 8,
  PE_RAW_ALIGNMENT = 512,
};

enum : uint32_t { SFX_SECTION_CHARACTERISTICS = 0xE2000040 };
#define SFX_SECTION_NAME "_folvex_"

struct SectionHeader {
  char name[PE_SECTION_NAME_SIZE + 1];
  uint32_t virtualSize;
  uint32_t virtualAddress;
  uint32_t rawSize;
  uint32_t rawOffset;
  uint32_t characteristics;
};

struct PeLayout {
  uint32_t peOffset;        // e_lfanew
  uint32_t optionalHeader;  // file offset of the optional header
  uint16_t optionalSize;
  bool pe32Plus;
  uint32_t entryPoint;  // AddressOfEntryPoint
  uint32_t sectionAlignment;
  uint32_t sizeOfImage;
  uint32_t sizeOfHeaders;
  uint32_t sectionTable;  // file offset
  std::vector<SectionHeader> sections;
  uint32_t rawEnd;        // end of the last section's raw data
  uint32_t firstRawData;  // lowest raw data offset of any section
  uint32_t virtualEnd;    // end of the last section in memory, aligned
};

// Fills `layout`; returns false with a reason when the bytes are no PE file
// this builder can work with.
bool ReadPeLayout(const Bytes& file, PeLayout* layout, std::string* reason);

// File offsets of the optional header fields the builder reads and writes.
uint32_t EntryPointField(const PeLayout& layout);
uint32_t SizeOfImageField(const PeLayout& layout);

// Adds the archive section: raw data from `rawOffset`, `rawSize` bytes (a
// multiple of 512; 0 for a section without raw data). Updates NumberOfSections and SizeOfImage in `image`.
void AppendArchiveSection(Bytes& image, const PeLayout& layout, uint32_t rawOffset, uint32_t rawSize);

}  // namespace mksfx

#endif
