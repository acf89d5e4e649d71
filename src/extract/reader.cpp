// The sequential reader: the extraction driver, the record walk over the
// appended archive, and the 2048-byte input blocks the entry code and the
// decoder draw their bytes from.
#include "extract/reader.h"

#include "crypt/crypt.h"
#include "extract/entry.h"
#include "extract/multidisk.h"
#include "core/report.h"
#include "core/state.h"
#include "core/messages.h"
#include "core/config.h"

// Each signature is stored without its leading 'P', so that no complete
// record signature occurs anywhere in the stub's own bytes.
static const uint8_t kSignatureTails[SIG_COUNT][4] = {
    {0, 0x4B, 0x03, 0x04}, {0, 0x4B, 0x01, 0x02}, {0, 0x4B, 0x05, 0x06},
    {0, 0x4B, 0x07, 0x08}, {0, 0x4B, 0x30, 0x30}};

void BuildRecordSignatures() {
  // Read through volatile so the compiler cannot fold the finished
  // signatures into immediates in the code.
  const volatile uint8_t* tails = &kSignatureTails[0][0];
  uint8_t* out = &gState.recordSignatures[0][0];
  for (int i = 0; i < SIG_COUNT * 4; i++) out[i] = tails[i];
  for (int s = 0; s < SIG_COUNT; s++) gState.recordSignatures[s][0] = 'P';
}

int BytesDiffer(const void* a, const void* b, uint32_t count) {
  const uint8_t* p = (const uint8_t*)a;
  const uint8_t* q = (const uint8_t*)b;
  for (uint32_t i = 0; i < count; i++)
    if (p[i] != q[i]) return 1;
  return 0;
}

static int ClassifySignature(const uint8_t* bytes) {
  for (int s = 0; s < SIG_COUNT; s++)
    if (!BytesDiffer(bytes, gState.recordSignatures[s], 4)) return s;
  return SIG_COUNT;
}

static void PositionAtArchiveStart() {
  if (gState.multiDisk) PromptForDisk(1, gState.partsAreExe);
  // With ".ZIP" pieces the archive starts at byte 0 of disk 1's piece.
  if (gState.multiDisk && !gState.partsAreExe) return;
  uint32_t start = sfxConfig.archiveStart;
  if ((uint32_t)_llseek(gState.archiveFile, (LONG)start, FILE_BEGIN) != start)
    ReportFatal(GetMessageText(MSG_IO_ERROR));
}

int RunExtraction() {
  RecoveryPoint point;
  volatile int code = 0;
  gState.extracting = true;
  gState.driveChecked = false;
  gState.knownFolder[0] = '\0';
  EnterRecoveryPoint(&point);
  if (SFX_SETJMP(point.buffer) == 0) {
    SetCursor(gState.waitCursor);
    PositionAtArchiveStart();
    WalkArchive();
  } else {
    code = point.code;
    if (gState.outFile) {
      _lclose(gState.outFile);
      gState.outFile = 0;
    }
  }
  SetCursor(gState.arrowCursor);
  gState.extracting = false;
  LeaveRecoveryPoint(&point);
  return code;
}

static void ReadSignature(uint8_t* bytes) {
  if (_lread(gState.archiveFile, bytes, 4) == 4) return;
  if (!gState.multiDisk) ReportReadError(READ_ERROR_SIGNATURE);
  // A signature never straddles pieces: what the old piece gave is dropped.
  PromptForDisk((uint16_t)(gState.currentDisk + 1), gState.partsAreExe);
  if (_lread(gState.archiveFile, bytes, 4) != 4) ReportReadError(READ_ERROR_SIGNATURE_NEXT_DISK);
}

static void SkipEndRecord() {
  ZipEndRecord record;
  if (_lread(gState.archiveFile, &record, sizeof record) != sizeof record)
    ReportReadError(READ_ERROR_END_RECORD);
  _llseek(gState.archiveFile, record.commentLength, FILE_CURRENT);
}

void WalkArchive() {
  uint8_t bytes[4];
  for (;;) {
    ReadSignature(bytes);
    switch (ClassifySignature(bytes)) {
      case SIG_LOCAL_HEADER:
        ReadLocalEntry();
        break;
      case SIG_CENTRAL_HEADER:
        // A multi-disk walk ends at the central directory, which may lie on
        // a disk that is never asked for.
        if (gState.multiDisk) return;
        SkipCentralHeader();
        break;
      case SIG_END_RECORD:
        SkipEndRecord();
        return;
      case SIG_SPANNING_TEMP:
        break;
      default:  // SIG_SPANNING or unknown bytes
        if (!gState.multiDisk) ReportFatal(GetMessageText(MSG_INVALID_HEADER));
        break;
    }
  }
}

void SkipCentralHeader() {
  ZipCentralHeader header;
  if (_lread(gState.archiveFile, &header, sizeof header) != sizeof header)
    ReportReadError(READ_ERROR_CENTRAL_HEADER);
  if (header.nameLength > ZIP_NAME_MAX) ReportFatal(GetMessageText(MSG_NAMES_TOO_LONG));
  ReadEntryName(header.nameLength, gState.entryPath);
  _llseek(gState.archiveFile, header.extraLength, FILE_CURRENT);
  _llseek(gState.archiveFile, header.commentLength, FILE_CURRENT);
}

void ReadEntryName(uint16_t length, char* buffer) {
  if (_lread(gState.archiveFile, buffer, length) != length) ReportReadError(READ_ERROR_NAME);
  buffer[length] = '\0';
}

static void DecryptBlock(uint8_t* bytes, uint32_t count) {
  for (uint32_t i = 0; i < count; i++) {
    uint8_t plain = (uint8_t)(bytes[i] ^ DecryptByte());
    bytes[i] = plain;
    UpdateKeys(plain);
  }
}

uint32_t RefillInput() {
  uint32_t& remaining = EntryRemaining();
  // A resource is decoded from memory only; never read the archive for it.
  if (remaining == 0 || gState.decodingResource) {
    gState.inAvail = 0;
    return 0;
  }
  UINT want = remaining < (uint32_t)IO_BLOCK ? remaining : (uint32_t)IO_BLOCK;
  UINT got = _lread(gState.archiveFile, gState.inBuf, want);
  bool accepted = got == want;
  if (gState.multiDisk && got != (UINT)HFILE_ERROR && got != want) {
    PromptForDisk((uint16_t)(gState.currentDisk + 1), gState.partsAreExe);
    if (got == 0) got = _lread(gState.archiveFile, gState.inBuf, want);
    // However small, the block read is used; the rest comes from the new piece.
    accepted = got != (UINT)HFILE_ERROR;
  }
  if (!accepted) ReportReadError(READ_ERROR_DATA);
  remaining -= got;
  gState.inPtr = gState.inBuf;
  if (gState.entryEncrypted) DecryptBlock(gState.inBuf, got);
  if (got == 0) {
    gState.inAvail = 0;
    return 0;
  }
  gState.inAvail = (int32_t)got - 1;  // the caller takes the first byte at once
  return got;
}

int NextInputByte(uint16_t* place) {
  int32_t old = gState.inAvail;
  gState.inAvail = old - 1;
  if (old <= 0 && RefillInput() == 0) return 0;
  *place = *gState.inPtr++;
  return 8;
}
