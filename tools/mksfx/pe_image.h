// The few PE facts the builder needs: where the headers, the data directories
// and the section table are and where the stub's sections end.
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
  PE_DIR_SECURITY = 4,  // data directories used here
  PE_DIR_RESOURCE = 2,
  PE_DIR_BASE_RELOCATION = 5,
};

// Older builds of this builder put the archive in a section of this name.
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
  uint32_t fileAlignment;
  uint32_t sizeOfImage;
  uint32_t sizeOfHeaders;
  uint32_t symbolTable;      // PointerToSymbolTable; 0 in a stripped file
  uint32_t dataDirectories;  // file offset of the first directory entry
  uint32_t directoryCount;   // entries that fit in the optional header
  uint32_t sectionTable;     // file offset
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
uint32_t SizeOfInitializedDataField(const PeLayout& layout);
uint32_t ChecksumField(const PeLayout& layout);

// The optional header's CheckSum of the whole file: 16-bit words summed with
// end-around carry, the field itself left out, plus the file's length.
uint32_t PeChecksum(const Bytes& file, uint32_t checksumField);
uint32_t SectionHeaderAt(const PeLayout& layout, size_t index);

// Address and size of data directory `index`; both 0 when it is absent.
struct DataDirectory {
  uint32_t rva;
  uint32_t size;
};
DataDirectory ReadDataDirectory(const Bytes& file, const PeLayout& layout, uint32_t index);
void WriteDataDirectory(Bytes& file, const PeLayout& layout, uint32_t index, DataDirectory value);

// Writes a section's header fields from `section` (its name stays).
void WriteSectionHeader(Bytes& file, const PeLayout& layout, size_t index,
                        const SectionHeader& section);

// The section whose memory holds `rva`, or -1.
int SectionOfRva(const PeLayout& layout, uint32_t rva);

}  // namespace mksfx

#endif
