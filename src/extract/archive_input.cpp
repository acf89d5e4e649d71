// The byte source of the walk. Records and names are taken from a block read
// ahead, so that an archive of small entries costs one read per block, not
// three per entry; entry data comes from the same block, then in blocks of
// its own. A set's pieces follow one another here: a record never straddles
// two, entry data does.
#include "extract/archive_input.h"

#include <string.h>

#include "core/config.h"
#include "core/seam.h"
#include "core/messages.h"
#include "core/report.h"
#include "core/session.h"
#include "core/recovery.h"
#include "core/wide_calls.h"
#include "extract/multidisk.h"
#include "extract/pace.h"
#include "extract/paths.h"

// File-static: the image is opened at start-up, read by every run and
// closed at teardown, and a report's jump may leave any call of it.
struct ArchiveInput {
  HFILE file;             // the image, or the open piece of a set; 0 when none
  const char* imagePath;  // the image, whose path names a set's pieces
  uint8_t* block;         // IO_BUFFER_SIZE bytes: the blocks the archive is read in
  // Archive bytes read into block ahead of the walk and not yet taken:
  // records and names come from here, and the data that follows them.
  uint8_t* ahead;
  uint32_t aheadCount;
  // File position just past the last byte read or passed over in the
  // current piece: the walk's position is this less what is read ahead.
  uint32_t readEnd;
  // Archive bytes of the open piece not yet read or passed over: a piece
  // ends where its table entry says, whatever follows it in the file (a
  // signature of disk 1). PIECE_TO_FILE_END without a table.
  uint32_t pieceLeft;
  // The size of the next read, learnt from the medium (0, as at the start
  // of a run, for IO_BLOCK).
  uint32_t readSize;
  uint16_t currentDisk;  // the disk whose piece is open (1 for a single image)
  bool multiDisk;        // the image is disk 1 of a set
  bool partsAreExe;      // the set's pieces are named ".EXE", not ".ZIP"
  bool smallReads;       // disks of a set or an image on a slow medium
};

static ArchiveInput gInput;

bool OpenArchiveInput(const char* imagePath) {
  memset(&gInput, 0, sizeof gInput);
  gInput.imagePath = imagePath;
  gInput.pieceLeft = PIECE_TO_FILE_END;
  gInput.currentDisk = 1;
  gInput.multiDisk = (sfxConfig.flags & SFX_MULTI_DISK) != 0;
  gInput.partsAreExe = (sfxConfig.flags & SFX_PARTS_ARE_EXE) != 0;
  gInput.smallReads = gInput.multiDisk || PathOnSlowMedium(imagePath);
  HFILE file = OpenNamedFile(imagePath, OPEN_READ);
  if (file == HFILE_ERROR) return false;
  gInput.file = file;
  return true;
}

bool AllocateInputBlock() {
  gInput.block = (uint8_t*)LocalAlloc(LMEM_ZEROINIT, IO_BUFFER_SIZE);
  return gInput.block != nullptr;
}

void CloseArchiveInput() {
  if (gInput.block) LocalFree(gInput.block);
  gInput.block = nullptr;
  if (gInput.file != 0) {
    _lclose(gInput.file);
    gInput.file = 0;
  }
  ForgetPieceTable();
}

HFILE ArchiveFile() { return gInput.file; }

bool ArchiveInPieces() { return gInput.multiDisk; }

void PromptForDisk(uint16_t wanted, bool exeName) {
  gInput.aheadCount = 0;
  // The old piece is closed before any disk is asked for.
  if (gInput.file) {
    _lclose(gInput.file);
    gInput.file = 0;
  }
  char piece[NAME_TEXT_SIZE + 4];
  FindPiece(gInput.imagePath, wanted, exeName, piece);
  gInput.currentDisk = wanted;
  HFILE file = OpenNamedFile(piece, OPEN_READ);
  if (file == HFILE_ERROR) ReportHeaderCorrupt();
  gInput.file = file;
  gInput.pieceLeft = PIECE_TO_FILE_END;
}

// The walk's next piece, named as the set's pieces are: with a piece table,
// open at its first archive byte once it matches its entry, and read no
// further than the entry's size.
static void TakePiece(uint16_t wanted) {
  PromptForDisk(wanted, gInput.partsAreExe);
  uint32_t start = wanted == 1 && gInput.partsAreExe ? sfxConfig.archiveStart : 0;
  gInput.pieceLeft = CheckPiece(gInput.file, wanted, start);
}

static void TakeNextPiece() { TakePiece((uint16_t)(gInput.currentDisk + 1)); }

void RewindArchiveInput() {
  gInput.readSize = 0;
  gInput.pieceLeft = PIECE_TO_FILE_END;
  if (gInput.multiDisk) TakePiece(1);
  gInput.readEnd = 0;
  // With ".ZIP" pieces the archive starts at byte 0 of disk 1's piece.
  if (gInput.multiDisk && !gInput.partsAreExe) return;
  uint32_t start = sfxConfig.archiveStart;
  if ((uint32_t)_llseek(gInput.file, (LONG)start, FILE_BEGIN) != start)
    ReportFatalMessage(MSG_IO_ERROR);
  gInput.aheadCount = 0;
  gInput.readEnd = start;
}

uint32_t ArchivePosition() { return gInput.readEnd - gInput.aheadCount; }

void LearnReadSpeed(uint32_t moved, uint32_t elapsed) {
  if (moved == 0) return;
  // Scaled to a whole piece: a small read shows a slow medium as well.
  uint32_t scale = IO_BLOCK / (moved < (uint32_t)IO_BLOCK ? moved : (uint32_t)IO_BLOCK);
  if (elapsed * scale > DRAIN_INTERVAL_MS / 2)
    gInput.readSize = NextPieceSize(gInput.readSize, moved * scale, elapsed * scale);
}

// A floppy, a CD or a share can take a second or more for a 64 KiB block:
// there (and for the disks of a set) the image is read in small blocks, each
// followed by a queue drain, so that the meter and the abort question answer
// as quickly as on a hard disk. Elsewhere a read that turns out slow makes
// the next ones smaller, and the queue is drained when it has waited
// DRAIN_INTERVAL_MS.
static UINT BlockSize() {
  if (gInput.smallReads) return DISK_SET_BLOCK;
  return gInput.readSize ? gInput.readSize : (UINT)IO_BLOCK;
}

static UINT ReadBlock(uint8_t* to, UINT count) {
  // The end of the piece reads as the end of its file.
  if (count > gInput.pieceLeft) count = gInput.pieceLeft;
  DWORD started = GetTickCount();
  UINT got = _lread(gInput.file, to, count);
  if (got != (UINT)HFILE_ERROR) {
    gInput.readEnd += got;
    gInput.pieceLeft -= got;
  }
  if (gInput.smallReads) {
    if (PumpMessagesCheckAbort()) AbortExtraction(ABORT_STOP);
  } else {
    if (got != (UINT)HFILE_ERROR)
      gInput.readSize = NextPieceSize(gInput.readSize, got, GetTickCount() - started);
    DrainQueueIfDue();
  }
  return got;
}

static void TakeAhead(uint32_t count) {
  gInput.ahead += count;
  gInput.aheadCount -= count;
}

// With one read of the rest of the block when the bytes are not there.
bool ReadAhead(uint32_t size) {
  uint32_t kept = gInput.aheadCount;
  if (kept >= size) return true;
  // Keep the few bytes left at the front. A plain forward copy: the stub
  // links no memmove, and the bytes only ever move towards the front.
  for (uint32_t i = 0; i < kept; i++) gInput.block[i] = gInput.ahead[i];
  gInput.ahead = gInput.block;
  UINT got = ReadBlock(gInput.block + kept, BlockSize() - kept);
  if (got != (UINT)HFILE_ERROR) gInput.aheadCount = kept + got;
  return gInput.aheadCount >= size;
}

bool TakeArchiveBytes(void* to, uint32_t size) {
  if (!ReadAhead(size)) return false;
  memcpy(to, gInput.ahead, size);
  TakeAhead(size);
  return true;
}

void TakeWholeRecord(void* to, uint32_t size, int shortCode, int shortAgainCode) {
  if (TakeArchiveBytes(to, size)) return;
  if (!gInput.multiDisk) ReportReadError(shortCode);
  // A record never straddles pieces: what the old piece gave is dropped.
  TakeNextPiece();
  if (!TakeArchiveBytes(to, size)) ReportReadError(shortAgainCode);
}

// Sizes are unsigned: one the signed 32-bit seek cannot take, or one the
// file refuses, is a read error, and a move past the end of a single image
// shows up as one at the next read. On a multi-disk set a move past the end
// of the piece (its file's, or its table entry's) goes on from the first
// byte of the next piece, as the data it passes over does.
void SkipArchiveBytes(uint32_t count) {
  uint32_t buffered = count < gInput.aheadCount ? count : gInput.aheadCount;
  TakeAhead(buffered);
  count -= buffered;
  if (count == 0) return;
  if (!gInput.multiDisk) {
    if (count > 0x7FFFFFFFu) ReportReadError(READ_ERROR_DATA);
    LONG position = _llseek(gInput.file, (LONG)count, FILE_CURRENT);
    if (position == HFILE_ERROR) ReportReadError(READ_ERROR_DATA);
    gInput.readEnd = (uint32_t)position;
    return;
  }
  // A piece holds less than 2 GiB, so every seek here is a small one,
  // whatever the size of the entry passed over.
  for (;;) {
    LONG here = _llseek(gInput.file, 0, FILE_CURRENT);
    LONG end = _llseek(gInput.file, 0, FILE_END);
    if (here == HFILE_ERROR || end == HFILE_ERROR || end < here) ReportReadError(READ_ERROR_DATA);
    uint32_t left = (uint32_t)(end - here);
    if (left > gInput.pieceLeft) left = gInput.pieceLeft;
    if (count <= left) {
      if (_llseek(gInput.file, here + (LONG)count, FILE_BEGIN) == HFILE_ERROR)
        ReportReadError(READ_ERROR_DATA);
      gInput.pieceLeft -= count;
      return;
    }
    count -= left;
    TakeNextPiece();
  }
}

// One block of data straight from the file, no more than `most`.
static UINT ReadDataBlock(uint32_t most) {
  UINT want = most < BlockSize() ? most : BlockSize();
  UINT got = ReadBlock(gInput.block, want);
  bool accepted = got == want;
  if (gInput.multiDisk && got != (UINT)HFILE_ERROR && got != want) {
    TakeNextPiece();
    // A next piece with nothing where the data goes on gives 0: asking for
    // yet another disk would ask for one the set does not have.
    if (got == 0) got = ReadBlock(gInput.block, want);
    // However small, the block read is used; the rest comes from the new piece.
    accepted = got != (UINT)HFILE_ERROR;
  }
  if (!accepted) ReportReadError(READ_ERROR_DATA);
  return got;
}

uint32_t TakeDataBytes(uint32_t most, uint8_t** block) {
  if (gInput.aheadCount == 0) {
    *block = gInput.block;
    return ReadDataBlock(most);
  }
  // Data that came in with the records before it.
  uint32_t got = most < gInput.aheadCount ? most : gInput.aheadCount;
  *block = gInput.ahead;
  TakeAhead(got);
  return got;
}
