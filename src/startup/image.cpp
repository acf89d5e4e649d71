// The image: record signatures, the stub checksum, the I/O blocks, the
// header strings and the end-record check, all before any window exists.
// Every failure here reports and returns to the start-up recovery point.
#include "startup/image.h"

#include "core/bytes.h"
#include "core/crc.h"
#include "extract/archive_input.h"
#include "extract/entry.h"
#include "extract/multidisk.h"
#include "extract/signatures.h"
#include "core/session.h"
#include "core/wide_calls.h"
#include "resources/catalog.h"
#include "core/config.h"
#include "core/report.h"

enum { DOS_HEADER_SIZE = 64, E_LFANEW_OFFSET = 60, ENTRY_POINT_OFFSET = 40 };

// The header's strings as start-up read them, kept for the main body: the
// start prompt, the dialog's title and -info show them later on.
static struct HeaderStrings {
  char* caption;      // HEADER_CAPTION_SIZE bytes, or absent when they could not be had
  char* buildInfo;    // BUILD_INFO_SIZE bytes, or absent likewise
  char* startPrompt;  // START_PROMPT_SIZE bytes while a prompt waits to be shown, else absent
} header;

// Fixed blocks: a handle is its block's address.
static char* AllocateTextBlock(UINT size) { return (char*)GlobalAlloc(GPTR, size); }

static void FreeTextBlock(char** text) {
  if (*text) GlobalFree(*text);
  *text = nullptr;
}

void AllocateHeaderBlocks() {
  header.caption = AllocateTextBlock(HEADER_CAPTION_SIZE);
  header.buildInfo = AllocateTextBlock(BUILD_INFO_SIZE);
}

bool HeaderBlocksPresent() { return header.caption && header.buildInfo; }
const char* HeaderCaption() { return header.caption; }
const char* BuildInfoText() { return header.buildInfo; }
const char* StartPromptText() { return header.startPrompt; }
void ForgetStartPrompt() { FreeTextBlock(&header.startPrompt); }

void FreeHeaderStrings() {
  FreeTextBlock(&header.caption);
  FreeTextBlock(&header.buildInfo);
  FreeTextBlock(&header.startPrompt);
}

void ResetHeaderStrings() { header = HeaderStrings(); }

static uint32_t Read32(const uint8_t* p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

static void OpenImage() {
  if (!OpenArchiveInput(ImagePath())) ReportHeaderCorrupt();
}

// The first place where the whole signature occurs, or -1. A count below 8
// holds none.
static int32_t FindSignature(const uint8_t* bytes, uint32_t count, const uint8_t signature[8]) {
  if (count < 8) return -1;
  for (uint32_t p = 0; p <= count - 8; p++)
    if (bytes[p] == signature[0] && !BytesDiffer(bytes + p, signature, 8)) return (int32_t)p;
  return -1;
}

static void ClearCopiedBytes(uint8_t* copy, uint32_t count, uint32_t at, uint32_t length) {
  for (uint32_t i = 0; i < length && at + i < count; i++) copy[at + i] = 0;
}

// Signing an image rewrites its PE checksum and the certificate-table entry;
// both count as zero, so a signed image still matches. Every other byte,
// the fields that place these two included, stays covered.
static void ClearSigningFields(uint8_t* copy, uint32_t count) {
  if (count < DOS_HEADER_SIZE) return;
  uint32_t pe = Read32(copy + E_LFANEW_OFFSET);
  // The image is under 2 GiB: no offset below wraps once pe is inside it.
  if (pe >= count || count - pe < SFX_PE32_SECURITY_ENTRY_AT + SFX_PE32_PLUS_EXTRA) return;
  ClearCopiedBytes(copy, count, pe + SFX_PE_CHECKSUM_AT, SFX_PE_CHECKSUM_SIZE);
  uint32_t extra = 0;
  if ((copy[pe + SFX_PE_MAGIC_AT] | copy[pe + SFX_PE_MAGIC_AT + 1] << 8) == SFX_PE_MAGIC_PE32_PLUS)
    extra = SFX_PE32_PLUS_EXTRA;
  if (Read32(copy + pe + SFX_PE32_DIRECTORY_COUNT_AT + extra) <= SFX_PE_SECURITY_DIRECTORY) return;
  ClearCopiedBytes(copy, count, pe + SFX_PE32_SECURITY_ENTRY_AT + extra,
                   SFX_PE_SECURITY_ENTRY_SIZE);
}

// Checksums the copy of [0, count) that `copy` holds.
static bool StubCrcMatches(uint8_t* copy, uint32_t count, uint32_t storedCrc,
                           const uint8_t signature[8]) {
  int32_t found = FindSignature(copy, count, signature);
  if (found < 0) return false;
  // The copy's stubCrc field counts as zero. A block found right at the end
  // of the stretch may have its field cut off; only bytes inside are cleared.
  for (uint32_t i = (uint32_t)found + 8; i < (uint32_t)found + 12 && i < count; i++) copy[i] = 0;
  if (sfxConfig.flags & SFX_CRC_SKIPS_SIGNING_FIELDS) ClearSigningFields(copy, count);
  uint32_t start = 0;
  if (sfxConfig.flags & SFX_CRC_AFTER_PE_HEADERS) {
    // The PE headers may change after building (checksum, time stamp).
    if (count < DOS_HEADER_SIZE) return false;
    uint32_t lfanew = Read32(copy + E_LFANEW_OFFSET);
    // An empty stretch has CRC 0, which never matches a stored nonzero value.
    if (lfanew >= count || count - lfanew <= SFX_PE_HEADERS_SIZE) return false;
    start = lfanew + SFX_PE_HEADERS_SIZE;
  }
  return ~CrcUpdate(0xFFFFFFFFu, copy + start, count - start) == storedCrc;
}

static void VerifyStubCrc(uint32_t byteCount, uint32_t storedCrc, const uint8_t signature[8]) {
  // An empty stretch is damage; asked for, its block would come back empty
  // and read as no memory.
  if (byteCount == 0) ReportHeaderCorrupt();
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, byteCount);
  uint8_t* copy = block ? (uint8_t*)GlobalLock(block) : nullptr;
  if (!copy) {
    if (block) GlobalFree(block);
    ReportHeaderCorruptNoMemory();
  }
  bool ok = _llseek(ArchiveFile(), 0, FILE_BEGIN) == 0 &&
            _lread(ArchiveFile(), copy, byteCount) == byteCount &&
            StubCrcMatches(copy, byteCount, storedCrc, signature);
  GlobalUnlock(block);
  GlobalFree(block);
  if (!ok) ReportHeaderCorrupt();
}

static void AllocateIoBlocks() {
  // All three are attempted before any failure is reported.
  bool entry = AllocateEntryBlocks();
  bool input = AllocateInputBlock();
  if (!entry || !input) ReportHeaderCorruptNoMemory();
}

// Longest text each header string may hold (string 2 is only passed over).
static const uint16_t kHeaderLimits[SFX_HEADER_STRINGS] = {
    SFX_DEFAULT_FOLDER_MAX, SFX_HEADER_MAX_BYTES, SFX_START_PROMPT_MAX, SFX_CAPTION_MAX,
    SFX_BUILD_INFO_MAX};

// Finds the five strings in the area; false when one is missing its NUL or
// is longer than its field holds.
static bool SplitHeaderStrings(const char* area, uint32_t length,
                               const char* strings[SFX_HEADER_STRINGS]) {
  uint32_t pos = 0;
  for (int i = 0; i < SFX_HEADER_STRINGS; i++) {
    uint32_t start = pos;
    while (pos < length && area[pos] != '\0') pos++;
    if (pos == length || pos - start > kHeaderLimits[i]) return false;
    strings[i] = area + start;
    pos++;
  }
  return true;
}

static void ReadHeaderStrings(char* defaultFolder) {
  uint32_t headerStart = sfxConfig.headerStart;
  if (headerStart == 0) return;
  if (headerStart > sfxConfig.archiveStart) ReportHeaderCorrupt();
  uint32_t length = sfxConfig.archiveStart - headerStart;
  if (length > SFX_HEADER_MAX_BYTES) ReportHeaderCorrupt();
  if (ArchiveInPieces()) PromptForDisk(1, true);
  char area[SFX_HEADER_MAX_BYTES];
  if ((uint32_t)_llseek(ArchiveFile(), (LONG)headerStart, FILE_BEGIN) != headerStart ||
      _lread(ArchiveFile(), area, length) != length)
    ReportHeaderCorrupt();
  const char* strings[SFX_HEADER_STRINGS];
  if (!SplitHeaderStrings(area, length, strings)) ReportHeaderCorrupt();

  lstrcpyA(defaultFolder, strings[0]);
  AnsiToRunText(defaultFolder, NAME_TEXT_SIZE, sfxConfig.codePage);
  if (strings[2][0] != '\0') {
    header.startPrompt = AllocateTextBlock(START_PROMPT_SIZE);
    if (!header.startPrompt) ReportHeaderCorruptNoMemory();
    lstrcpyA(header.startPrompt, strings[2]);
  }
  if ((sfxConfig.flags & SFX_CUSTOM_CAPTION) && header.caption)
    lstrcpyA(header.caption, strings[3]);
  if (header.buildInfo) lstrcpyA(header.buildInfo, strings[4]);
}

static void CheckEndRecord() {
  uint32_t offset = sfxConfig.endRecordOffset;
  uint8_t bytes[4];
  if ((uint32_t)_llseek(ArchiveFile(), (LONG)offset, FILE_BEGIN) != offset ||
      _lread(ArchiveFile(), bytes, 4) != 4 ||
      BytesDiffer(bytes, RecordSignature(SIG_END_RECORD), 4))
    ReportFatalMessage(MSG_DAMAGED);
}

void PrepareImage(char* defaultFolder) {
  BuildRecordSignatures();
  BuildCrcTable();
  OpenImage();
  if (sfxConfig.stubCrc != 0)
    VerifyStubCrc(sfxConfig.archiveStart, sfxConfig.stubCrc, sfxConfig.signature);
  AllocateIoBlocks();
  LoadPieceTable(ArchiveFile());
  LoadMessageCatalog();
  if (ArchiveInPieces()) PromptForDisk(1, true);
  ReadHeaderStrings(defaultFolder);
  if (ArchiveInPieces() || sfxConfig.endRecordOffset == 0) return;
  CheckEndRecord();
}

// The headers are read into a small buffer of the stack: a block asked for
// could fail, and that failure would be taken for a changed image.
bool VerifyEntryPoint() {
  uint8_t headers[SFX_PE_HEADERS_SIZE];
  bool same = false;
  HFILE file = OpenNamedFile(ImagePath(), OPEN_READ_SHARED);
  if (file != HFILE_ERROR) {
    if (_lread(file, headers, DOS_HEADER_SIZE) == DOS_HEADER_SIZE) {
      uint32_t lfanew = Read32(headers + E_LFANEW_OFFSET);
      if ((uint32_t)_llseek(file, (LONG)lfanew, FILE_BEGIN) == lfanew &&
          _lread(file, headers, SFX_PE_HEADERS_SIZE) == SFX_PE_HEADERS_SIZE)
        same = Read32(headers + ENTRY_POINT_OFFSET) == sfxConfig.entryPoint;
    }
    _lclose(file);
  }
  return same;
}
