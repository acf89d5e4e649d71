// The sequential reader: the extraction driver, the record walk over the
// appended archive, and the input blocks the entry code and the decoder draw
// their bytes from. Records and names are taken from a block read ahead, so
// that an archive of small entries costs one read per block, not three per
// entry.
#include "extract/reader.h"

#include <string.h>

#include "crypt/crypt.h"
#include "extract/central.h"
#include "extract/entry.h"
#include "extract/made_folders.h"
#include "extract/multidisk.h"
#include "extract/paths.h"
#include "extract/written.h"
#include "core/report.h"
#include "core/state.h"
#include "core/wide_calls.h"
#include "core/messages.h"
#include "core/config.h"
#include "core/interface.h"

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

bool HoldsRecordSignature(const uint8_t* bytes) {
  if (ClassifySignature(bytes) <= SIG_SPANNING) return true;
  // The Zip64 end record and its locator: "PK" then 6 6 or 6 7.
  return !BytesDiffer(bytes, gState.recordSignatures[SIG_END_RECORD], 2) && bytes[2] == 6 &&
         (bytes[3] == 6 || bytes[3] == 7);
}

// File position just past the last byte read or passed over in the current
// piece: the walk's position is this less what is read ahead.
static uint32_t gReadEnd;

uint32_t ArchivePosition() { return gReadEnd - gState.aheadCount; }

static void PositionAtArchiveStart() {
  gState.pieceLeft = PIECE_TO_FILE_END;
  if (gState.multiDisk) TakePiece(1);
  gReadEnd = 0;
  // With ".ZIP" pieces the archive starts at byte 0 of disk 1's piece.
  if (gState.multiDisk && !gState.partsAreExe) return;
  uint32_t start = sfxConfig.archiveStart;
  if ((uint32_t)_llseek(gState.archiveFile, (LONG)start, FILE_BEGIN) != start)
    ReportFatalMessage(MSG_IO_ERROR);
  gState.aheadCount = 0;
  gReadEnd = start;
  // A set's directory lies on its last disk, which the walk never asks for:
  // only a single image is held to its directory.
  if (!gState.multiDisk) OpenCentralDirectory();
}

int RunExtraction() {
  RecoveryPoint point;
  volatile int code = 0;
  ProgressBeginRun(sfxConfig.totalUncompressed);
  gState.driveChecked = false;
  gState.knownFolder[0] = '\0';
  // A target on a slow medium starts with small writes; any other learns
  // from its first ones.
  gState.writeSize = PathOnSlowMedium(gSession.targetFolder) ? (uint32_t)DISK_SET_BLOCK : 0;
  gState.readSize = 0;
  gState.systemCodePage = GetACP();
  gState.targetIsNew = false;
  gState.copiedSet = COPIED_SET_UNKNOWN;
  EnterRecoveryPoint(&point);
  // A run that does not reach the end was stopped, by the user unless a
  // report says otherwise.
  gSession.exitCode = EXIT_STOPPED;
  if (SFX_SETJMP(point.buffer) == 0) {
    PositionAtArchiveStart();
    WalkArchive();
    gSession.exitCode = EXIT_COMPLETE;
  } else {
    code = point.code;
    // The file the run stopped inside is incomplete: it goes; the files
    // finished before it stay.
    if (gState.outFile) {
      _lclose(gState.outFile);
      gState.outFile = 0;
      DeleteNamedFile(gState.entryDisplayName);
    }
    // So do the folders it made for nothing.
    RemoveEmptyMadeFolders();
  }
  CloseCentralDirectory();
  ForgetWrittenFiles();
  ForgetMadeFolders();
  gState.systemCodePage = 0;
  ProgressEndRun();
  ForgetKeys();
  LeaveRecoveryPoint(&point);
  return code;
}

// --- The read-ahead ---

void LearnReadSpeed(uint32_t moved, uint32_t elapsed) {
  if (moved == 0) return;
  // Scaled to a whole piece: a small read shows a slow medium as well.
  uint32_t scale = IO_BLOCK / (moved < (uint32_t)IO_BLOCK ? moved : (uint32_t)IO_BLOCK);
  if (elapsed * scale > DRAIN_INTERVAL_MS / 2)
    gState.readSize = NextPieceSize(gState.readSize, moved * scale, elapsed * scale);
}

uint32_t NextPieceSize(uint32_t size, uint32_t moved, uint32_t elapsed) {
  if (size == 0) size = IO_BLOCK;
  if (elapsed > DRAIN_INTERVAL_MS / 2) {
    // As many whole blocks as take a quarter of the interval: 32-bit, as a
    // piece is at most IO_BLOCK bytes.
    uint32_t fit = moved * (DRAIN_INTERVAL_MS / 4) / elapsed / DISK_SET_BLOCK * DISK_SET_BLOCK;
    return fit < DISK_SET_BLOCK ? (uint32_t)DISK_SET_BLOCK : fit;
  }
  // Only a piece mostly filled tells how quick the medium is.
  if (elapsed < DRAIN_INTERVAL_MS / 4 && moved >= size / 2 && size < IO_BLOCK) return size * 2;
  return size;
}

// A floppy, a CD or a share can take a second or more for a 64 KiB block:
// there (and for the disks of a set) the image is read in small blocks, each
// followed by a queue drain, so that the meter and the abort question answer
// as quickly as on a hard disk. Elsewhere a read that turns out slow makes
// the next ones smaller, and the queue is drained when it has waited
// DRAIN_INTERVAL_MS.
static UINT BlockSize() {
  if (gState.smallReads) return DISK_SET_BLOCK;
  return gState.readSize ? gState.readSize : (UINT)IO_BLOCK;
}

static UINT ReadBlock(uint8_t* to, UINT count) {
  // The end of the piece reads as the end of its file.
  if (count > gState.pieceLeft) count = gState.pieceLeft;
  DWORD started = GetTickCount();
  UINT got = _lread(gState.archiveFile, to, count);
  if (got != (UINT)HFILE_ERROR) {
    gReadEnd += got;
    gState.pieceLeft -= got;
  }
  if (gState.smallReads) {
    if (PumpMessagesCheckAbort()) AbortExtraction(ABORT_STOP);
  } else {
    if (got != (UINT)HFILE_ERROR)
      gState.readSize = NextPieceSize(gState.readSize, got, GetTickCount() - started);
    DrainQueueIfDue();
  }
  return got;
}

static void TakeAhead(uint32_t count) {
  gState.aheadPtr += count;
  gState.aheadCount -= count;
}

// Makes `size` bytes lie whole in the read-ahead, with one read of the rest
// of the block when they do not; false when the file (the piece) ends or
// fails first.
static bool ReadAhead(uint32_t size) {
  uint32_t kept = gState.aheadCount;
  if (kept >= size) return true;
  // Keep the few bytes left at the front. A plain forward copy: the stub
  // links no memmove, and the bytes only ever move towards the front.
  for (uint32_t i = 0; i < kept; i++) gState.inBuf[i] = gState.aheadPtr[i];
  gState.aheadPtr = gState.inBuf;
  UINT got = ReadBlock(gState.inBuf + kept, BlockSize() - kept);
  if (got != (UINT)HFILE_ERROR) gState.aheadCount = kept + got;
  return gState.aheadCount >= size;
}

bool TakeArchiveBytes(void* to, uint32_t size) {
  if (!ReadAhead(size)) return false;
  memcpy(to, gState.aheadPtr, size);
  TakeAhead(size);
  return true;
}

void TakeWholeRecord(void* to, uint32_t size, int shortCode, int shortAgainCode) {
  if (TakeArchiveBytes(to, size)) return;
  if (!gState.multiDisk) ReportReadError(shortCode);
  // A record never straddles pieces: what the old piece gave is dropped.
  TakePiece((uint16_t)(gState.currentDisk + 1));
  if (!TakeArchiveBytes(to, size)) ReportReadError(shortAgainCode);
}

// Sizes are unsigned: one the signed 32-bit seek cannot take, or one the
// file refuses, is a read error, and a move past the end of a single image
// shows up as one at the next read. On a multi-disk set a move past the end
// of the piece (its file's, or its table entry's) goes on from the first
// byte of the next piece, as the data it passes over does.
void SkipArchiveBytes(uint32_t count) {
  uint32_t buffered = count < gState.aheadCount ? count : gState.aheadCount;
  TakeAhead(buffered);
  count -= buffered;
  if (count == 0) return;
  if (!gState.multiDisk) {
    if (count > 0x7FFFFFFFu) ReportReadError(READ_ERROR_DATA);
    LONG position = _llseek(gState.archiveFile, (LONG)count, FILE_CURRENT);
    if (position == HFILE_ERROR) ReportReadError(READ_ERROR_DATA);
    gReadEnd = (uint32_t)position;
    return;
  }
  // A piece holds less than 2 GiB, so every seek here is a small one,
  // whatever the size of the entry passed over.
  for (;;) {
    LONG here = _llseek(gState.archiveFile, 0, FILE_CURRENT);
    LONG end = _llseek(gState.archiveFile, 0, FILE_END);
    if (here == HFILE_ERROR || end == HFILE_ERROR || end < here) ReportReadError(READ_ERROR_DATA);
    uint32_t left = (uint32_t)(end - here);
    if (left > gState.pieceLeft) left = gState.pieceLeft;
    if (count <= left) {
      if (_llseek(gState.archiveFile, here + (LONG)count, FILE_BEGIN) == HFILE_ERROR)
        ReportReadError(READ_ERROR_DATA);
      gState.pieceLeft -= count;
      return;
    }
    count -= left;
    TakePiece((uint16_t)(gState.currentDisk + 1));
  }
}

// --- The walk ---

static void SkipEndRecord() {
  ZipEndRecord record;
  // Nothing after the end record is read, its comment included.
  if (!TakeArchiveBytes(&record, sizeof record)) ReportReadError(READ_ERROR_END_RECORD);
}

void WalkArchive() {
  uint8_t bytes[4];
  for (;;) {
    TakeWholeRecord(bytes, 4, READ_ERROR_SIGNATURE, READ_ERROR_SIGNATURE_NEXT_DISK);
    switch (ClassifySignature(bytes)) {
      case SIG_LOCAL_HEADER:
        ReadLocalEntry();
        break;
      case SIG_CENTRAL_HEADER: {
        // A multi-disk walk ends at the central directory, which may lie on
        // a disk that is never asked for.
        if (gState.multiDisk) return;
        // The directory was read whole before the walk: pass over it.
        uint32_t rest = CentralDirectoryReached(ArchivePosition() - 4);
        if (rest)
          SkipArchiveBytes(rest);
        else
          SkipCentralHeader();
        break;
      }
      case SIG_END_RECORD:
        EndRecordReached(ArchivePosition() - 4);
        SkipEndRecord();
        return;
      case SIG_SPANNING_TEMP:
        break;
      default:  // SIG_SPANNING or unknown bytes
        if (!gState.multiDisk) ReportFatalMessage(MSG_INVALID_HEADER);
        break;
    }
  }
}

void SkipCentralHeader() {
  ZipCentralHeader header;
  if (!TakeArchiveBytes(&header, sizeof header)) ReportReadError(READ_ERROR_CENTRAL_HEADER);
  if (header.nameLength > StoredNameMax()) ReportFatalMessage(MSG_NAMES_TOO_LONG);
  // The name must be there whole; it is dropped unread.
  if (!ReadAhead(header.nameLength)) ReportReadError(READ_ERROR_NAME);
  SkipArchiveBytes((uint32_t)header.nameLength + header.extraLength + header.commentLength);
}

void ReadEntryName(uint16_t length, char* buffer) {
  if (!TakeArchiveBytes(buffer, length)) ReportReadError(READ_ERROR_NAME);
  buffer[length] = '\0';
}

static void DecryptBlock(uint8_t* bytes, uint32_t count) {
  for (uint32_t i = 0; i < count; i++) {
    uint8_t plain = (uint8_t)(bytes[i] ^ DecryptByte());
    bytes[i] = plain;
    UpdateKeys(plain);
  }
}

// One block of entry data straight from the file, no more than the entry
// holds. On a multi-disk set a short block is used as it is and the rest
// comes from the next piece.
static UINT ReadDataBlock(uint32_t remaining) {
  UINT want = remaining < BlockSize() ? remaining : BlockSize();
  UINT got = ReadBlock(gState.inBuf, want);
  bool accepted = got == want;
  if (gState.multiDisk && got != (UINT)HFILE_ERROR && got != want) {
    TakePiece((uint16_t)(gState.currentDisk + 1));
    if (got == 0) {
      got = ReadBlock(gState.inBuf, want);
      // A next piece with nothing where the data goes on: the entry's data
      // ends here, and its short output is reported as damage. Asking for
      // yet another disk would ask for one the set does not have.
      if (got == 0) EntryRemaining() = 0;
    }
    // However small, the block read is used; the rest comes from the new piece.
    accepted = got != (UINT)HFILE_ERROR;
  }
  if (!accepted) ReportReadError(READ_ERROR_DATA);
  return got;
}

uint32_t RefillInput(const uint8_t** next) {
  uint32_t& remaining = EntryRemaining();
  if (remaining == 0) return 0;
  UINT got;
  uint8_t* block;
  if (gState.aheadCount > 0) {
    // Data that came in with the records before it.
    got = remaining < gState.aheadCount ? remaining : gState.aheadCount;
    block = gState.aheadPtr;
    TakeAhead(got);
  } else {
    got = ReadDataBlock(remaining);
    block = gState.inBuf;
  }
  remaining -= got;
  if (gState.entryEncrypted) DecryptBlock(block, got);
  *next = block;
  return got;
}
