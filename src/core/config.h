// The configuration block the builder patches into the stub, the header
// strings that follow the stub, and the flag bits the stub tests.
#ifndef SFX_CORE_CONFIG_H
#define SFX_CORE_CONFIG_H

#include <stdint.h>

#pragma pack(push, 1)
struct SfxConfig {
  uint8_t signature[8];        // "QBT" 01 "sfx" 02; found by searching the file
  uint32_t stubCrc;            // 0: no checksum test
  uint32_t archiveStart;       // first byte of the ZIP data; end of the header area
  uint32_t headerStart;        // 0: no header strings
  uint32_t endRecordOffset;    // 0: no end-record test
  uint32_t totalUncompressed;  // base of the progress percentage
  uint32_t flags;              // SfxFlags
  uint16_t codePage;  // of the header strings and of names without SFX_UTF8_NAMES (0: not recorded)
  // A set copied to folders: the pieces the stub opens by name (every one
  // but the image itself), and the CRC-32 of each one's first
  // SET_MARK_HEAD_BYTES bytes (all of a shorter one) and size (4 bytes, low
  // byte first), in disk order. 0 pieces: no mark (a single image, or an
  // older builder's set).
  uint16_t setPieces;
  uint32_t setMark;
  // A set's piece table: one SetPiece per disk, in disk order, at
  // pieceTable, inside the bytes the stub checksum covers (and a signature
  // of disk 1 with them). 0 pieces: no table (a single image, or an older
  // builder's set).
  uint16_t pieceCount;
  uint16_t completeMarker;  // nonzero in a finished image
  uint32_t pieceTable;
  uint8_t reserved2[6];
  uint32_t entryPoint;  // AddressOfEntryPoint as the builder found it
  uint8_t reserved3[2];
};
#pragma pack(pop)

static_assert(sizeof(SfxConfig) == 60, "SfxConfig is 60 bytes");
static_assert(__builtin_offsetof(SfxConfig, completeMarker) == 42, "offset 42");
static_assert(__builtin_offsetof(SfxConfig, setMark) == 36, "offset 36");
static_assert(__builtin_offsetof(SfxConfig, entryPoint) == 54, "offset 54");
static_assert(__builtin_offsetof(SfxConfig, pieceCount) == 40, "offset 40");
static_assert(__builtin_offsetof(SfxConfig, pieceTable) == 44, "offset 44");

// What a set's image vouches for on each disk: the piece's archive bytes (on
// disk 1 with .EXE pieces those from archiveStart on, which a signature may
// follow; on every other disk the whole file) and their SHA-256.
struct SetPiece {
  uint32_t size;       // bytes, low byte first
  uint8_t digest[32];  // SHA-256 of those bytes
};
static_assert(sizeof(SetPiece) == 36, "SetPiece is 36 bytes");

// SfxFlags
enum : uint32_t {
  SFX_OVERWRITE_DEFAULT = 0x00000002,
  SFX_CUSTOM_CAPTION = 0x00000010,
  SFX_ASK_PASSWORD = 0x00000100,
  SFX_AUTO_UNZIP = 0x00000200,
  SFX_CRC_AFTER_PE_HEADERS = 0x00000800,
  SFX_MULTI_DISK = 0x00001000,
  SFX_PARTS_ARE_EXE = 0x00008000,
  SFX_CUSTOM_TITLE = 0x00040000,
  SFX_PROMPT_ASKS = 0x00080000,
  SFX_PROMPT_OKCANCEL = 0x00100000,
  // The stub checksum counts the PE checksum and the certificate-table entry
  // of the data directories as zero: signing rewrites exactly those.
  // Images of earlier builds lack it and are checked over every byte.
  SFX_CRC_SKIPS_SIGNING_FIELDS = 0x00200000,
  // Every entry name is UTF-8 and carries the language-encoding flag; the
  // header strings stay in codePage. Windows NT makes such names through
  // the wide calls, the 9x family in its ANSI code page where they fit.
  SFX_UTF8_NAMES = 0x00400000,
};

// SfxHeader: five NUL-terminated strings between headerStart and archiveStart.
enum {
  SFX_HEADER_MAX_BYTES = 1256,
  SFX_HEADER_STRINGS = 5,
  SET_MARK_HEAD_BYTES = 64,  // of each piece, in the set's mark
  SFX_DEFAULT_FOLDER_MAX = 260,
  SFX_START_PROMPT_MAX = 513,
  SFX_CAPTION_MAX = 64,
  SFX_BUILD_INFO_MAX = 511,
};

// Bytes the checksum skips under SFX_CRC_AFTER_PE_HEADERS: PE signature,
// file header and a 224-byte optional header, counted from e_lfanew.
enum { SFX_PE_HEADERS_SIZE = 248 };

// The fields SFX_CRC_SKIPS_SIGNING_FIELDS leaves out, counted from e_lfanew:
// the optional header's magic tells PE32 from PE32+, whose data directories
// start 16 bytes later; the certificate table is directory 4, present when
// NumberOfRvaAndSizes is above 4.
enum {
  SFX_PE_MAGIC_AT = 24,
  SFX_PE_MAGIC_PE32_PLUS = 0x20B,
  SFX_PE_CHECKSUM_AT = 88,
  SFX_PE_CHECKSUM_SIZE = 4,
  SFX_PE32_DIRECTORY_COUNT_AT = 116,
  SFX_PE32_SECURITY_ENTRY_AT = 152,
  SFX_PE32_PLUS_EXTRA = 16,
  SFX_PE_SECURITY_ENTRY_SIZE = 8,
  SFX_PE_SECURITY_DIRECTORY = 4,
};

// The block lives in the stub's initialised data and is rewritten in the file
// by the builder. It is deliberately not const: the values must be read from
// the loaded image, never folded in at compile time.
extern "C" SfxConfig sfxConfig;

// The signature as a builder or a test searches for it. Not compiled into the
// stub: there the only copy is the one inside sfxConfig.
#define SFX_CONFIG_SIGNATURE "QBT\x01sfx\x02"

#endif
