// Multi-disk sets: every disk carries a "PKBACK#" volume label with its
// number, and a piece named like the image with ".EXE" or ".ZIP". The image
// of a set keeps the digest of every piece: a piece is checked whole before
// the walk takes a byte of it.
#include "extract/multidisk.h"

#include "core/interface.h"
#include "core/messages.h"
#include "core/path_text.h"
#include "core/report.h"
#include "core/state.h"
#include "core/wide_calls.h"
#include "core/config.h"
#include "crypt/sha256.h"
#include "extract/crc.h"
#include "extract/reader.h"

enum {
  NO_DISK_NUMBER = 0xFFFF,
};

static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

uint16_t ReadDiskNumberFromLabel(char drive) {
  char root[4] = {drive, ':', '\\', '\0'};
  char label[32];
  if (!GetVolumeInformationA(root, label, sizeof label, nullptr, nullptr, nullptr, nullptr, 0))
    return NO_DISK_NUMBER;
  label[sizeof label - 1] = '\0';
  static const char kPrefix[] = "PKBACK#";
  for (int i = 0; i < 7; i++)
    if (label[i] != kPrefix[i]) return NO_DISK_NUMBER;
  const char* p = label;
  while (*p && *p != '.' && *p != ' ') p++;
  if (!*p) return NO_DISK_NUMBER;
  while (*p && !IsDigit(*p)) p++;
  // A blank or dot with no digit after it gives no number.
  if (!*p) return NO_DISK_NUMBER;
  uint16_t number = 0;
  while (IsDigit(*p)) number = (uint16_t)(number * 10 + (*p++ - '0'));
  return number;
}

// Asks until the label names the wanted disk, or the user takes the disk in
// the drive as it is (Ignore). Abort and Cancel end the run.
static void WaitForDisk(uint16_t wanted, const char* driveName) {
  for (;;) {
    uint16_t number = ReadDiskNumberFromLabel(driveName[0]);
    while (number == NO_DISK_NUMBER) {
      wsprintfA(gState.messageBuffer, GetMessageText(MSG_WRONG_LABEL), wanted);
      int answer = AskForDisk(gState.messageBuffer);
      if (answer == IDABORT) AbortExtraction(ABORT_STOP);
      number = answer == IDIGNORE ? wanted : ReadDiskNumberFromLabel(driveName[0]);
    }
    gState.currentDisk = number;
    if (number == wanted) return;
    if (wanted == 0)
      wsprintfA(gState.messageBuffer, GetMessageText(MSG_INSERT_LAST_DISK), driveName);
    else
      wsprintfA(gState.messageBuffer, GetMessageText(MSG_INSERT_DISK), wanted, driveName);
    if (!AskOkCancel(gState.messageBuffer)) AbortExtraction(ABORT_STOP);
  }
}

// The image's path with its extension replaced; a path without any '.'
// in its last component gets the extension appended.
static void FormPiecePath(char* piece, bool exeName) {
  lstrcpyA(piece, gSession.imagePath);
  char* dot = nullptr;
  for (char* p = piece; *p; p = NextPathChar(p)) {
    if (*p == '.') dot = p;
    if (*p == '\\' || *p == '/') dot = nullptr;
  }
  if (!dot) dot = piece + lstrlenA(piece);
  lstrcpyA(dot, exeName ? ".EXE" : ".ZIP");
}

// The number in a folder name "diskN" (any case), else NO_DISK_NUMBER.
static uint16_t DiskNumberOfFolder(const char* name, const char* end) {
  static const char kWord[] = "DISK";
  const char* p = name;
  for (int i = 0; i < 4; i++, p++)
    if (p >= end || (*p & 0xDF) != kWord[i]) return NO_DISK_NUMBER;
  if (p >= end) return NO_DISK_NUMBER;
  uint32_t number = 0;
  for (; p < end; p++) {
    if (!IsDigit(*p) || number > 9999) return NO_DISK_NUMBER;
    number = number * 10 + (uint32_t)(*p - '0');
  }
  return (uint16_t)number;
}

// A set copied from its disks to a hard disk or a download folder: the
// builder's layout is one folder "diskN" per disk, side by side, each piece
// named like the image. The folder's name stands for the volume label: the
// piece is taken only from the sibling folder whose number is the wanted
// disk, under the same parent as the image's own "diskN" folder (or beside
// the image when that is the wanted disk). True with `piece` formed when
// the image lies in such a folder on a drive that is not removable; `own`
// is its number.
static bool FormCopiedPiecePath(uint16_t wanted, bool exeName, char* piece, uint16_t* own) {
  if (wanted == 0) return false;
  char root[4] = {gSession.imagePath[0], ':', '\\', '\0'};
  if (gSession.imagePath[1] == ':' && GetDriveTypeA(root) == DRIVE_REMOVABLE) return false;
  FormPiecePath(piece, exeName);
  char* name = FileNamePart(piece);
  if (name == piece) return false;
  char* folderEnd = name - 1;
  char* folder = folderEnd;
  while (folder > piece && folder[-1] != '\\' && folder[-1] != '/' && folder[-1] != ':') folder--;
  *own = DiskNumberOfFolder(folder, folderEnd);
  if (*own == NO_DISK_NUMBER) return false;
  if (*own == wanted) return true;
  char rest[NAME_TEXT_SIZE + 4];
  lstrcpyA(rest, name);
  char number[8];
  int digits = wsprintfA(number, "%u", (unsigned)wanted);
  if ((folder - piece) + 4 + digits + 1 + lstrlenA(rest) >= NAME_TEXT_SIZE) return false;
  lstrcpyA(folder + 4, number);
  lstrcatA(folder, "\\");
  lstrcatA(folder, rest);
  return true;
}

// Folder names can be had anywhere; the mark the builder keeps in the image
// tells whether the copied pieces are this set's, whole and unchanged at
// their heads: the CRC-32 of every piece's first bytes and size. A set from
// another build, or one missing a piece, is not used: its disks are asked
// for. An image without a mark goes by the folders' numbers alone.
static bool CopiedSetIsOurs(bool exeName) {
  // With a piece table each piece is checked whole when it is opened, and a
  // missing one is asked for by its own number.
  if (sfxConfig.setPieces == 0 || gState.pieceTable) return true;
  if (gState.copiedSet == COPIED_SET_UNKNOWN) {
    uint32_t entryCrc = gState.runningCrc;  // a disk change comes inside an entry
    gState.runningCrc = 0xFFFFFFFFu;
    uint16_t first = exeName ? 2 : 1;
    bool whole = true;
    for (uint16_t disk = first; whole && disk < first + sfxConfig.setPieces; disk++) {
      char piece[NAME_TEXT_SIZE + 4];
      uint16_t own;
      HFILE file = FormCopiedPiecePath(disk, exeName, piece, &own) ? OpenNamedFile(piece, OPEN_READ)
                                                                  : HFILE_ERROR;
      whole = file != HFILE_ERROR;
      if (!whole) break;
      uint8_t head[SET_MARK_HEAD_BYTES + 4];
      UINT got = _lread(file, head, SET_MARK_HEAD_BYTES);
      whole = got <= SET_MARK_HEAD_BYTES;  // not HFILE_ERROR
      if (whole) {
        *(LONG*)(head + got) = _llseek(file, 0, FILE_END);
        CrcUpdate(head, got + 4);
      }
      _lclose(file);
    }
    whole = whole && ~gState.runningCrc == sfxConfig.setMark;
    gState.runningCrc = entryCrc;
    gState.copiedSet = whole ? COPIED_SET_OURS : COPIED_SET_FOREIGN;
  }
  return gState.copiedSet == COPIED_SET_OURS;
}

// The wanted disk's piece in the copied set, when there is one to take.
static bool FindCopiedPiece(uint16_t wanted, bool exeName, char* piece) {
  uint16_t own;
  if (!FormCopiedPiecePath(wanted, exeName, piece, &own)) return false;
  // The image itself needs no mark to be taken.
  if (!(exeName && own == wanted) && !CopiedSetIsOurs(exeName)) return false;
  HFILE probe = OpenNamedFile(piece, OPEN_READ);
  if (probe == HFILE_ERROR) return false;
  _lclose(probe);
  return true;
}

void LoadPieceTable() {
  uint32_t count = sfxConfig.pieceCount;
  if (count == 0) return;
  uint32_t at = sfxConfig.pieceTable;
  uint32_t size = count * (uint32_t)sizeof(SetPiece);
  // The table is taken only from the bytes the stub checksum covers.
  if (at > sfxConfig.archiveStart || sfxConfig.archiveStart - at < size) ReportHeaderCorrupt();
  gState.pieceTable = (SetPiece*)GlobalAlloc(GPTR, size);
  gState.pieceCheckBuf = (uint8_t*)LocalAlloc(LMEM_ZEROINIT, IO_BLOCK);
  if (!gState.pieceTable || !gState.pieceCheckBuf) ReportHeaderCorruptNoMemory();
  if ((uint32_t)_llseek(gState.archiveFile, (LONG)at, FILE_BEGIN) != at ||
      _lread(gState.archiveFile, gState.pieceTable, size) != size)
    ReportHeaderCorrupt();
}

// Reads the open piece's bytes from `start` once, before the walk takes any
// of them, into a block of its own (a data block read short before the disk
// change is still waiting in inBuf). A piece changed anywhere, cut short or
// from another set, or a disk the set does not have, ends the run as
// damaged. Reads start at the size of a disk's and grow while the medium
// keeps up.
static void CheckPiece(uint16_t disk, uint32_t start) {
  if (disk == 0 || disk > sfxConfig.pieceCount) ReportFatalMessage(MSG_DAMAGED);
  const SetPiece* piece = &gState.pieceTable[disk - 1];
  Sha256 sha;
  Sha256Start(&sha);
  bool whole = (uint32_t)_llseek(gState.archiveFile, (LONG)start, FILE_BEGIN) == start;
  uint32_t left = piece->size;
  uint32_t block = DISK_SET_BLOCK;
  while (whole && left > 0) {
    UINT want = left < block ? left : block;
    DWORD started = GetTickCount();
    whole = _lread(gState.archiveFile, gState.pieceCheckBuf, want) == want;
    if (whole) Sha256Update(&sha, gState.pieceCheckBuf, want);
    left -= want;
    block = NextPieceSize(block, want, GetTickCount() - started);
    DrainQueueIfDue();
  }
  uint8_t digest[SHA256_DIGEST_SIZE];
  Sha256Finish(&sha, digest);
  if (!whole || BytesDiffer(digest, piece->digest, SHA256_DIGEST_SIZE)) ReportFatalMessage(MSG_DAMAGED);
  _llseek(gState.archiveFile, (LONG)start, FILE_BEGIN);
  gState.pieceLeft = piece->size;
}

void PromptForDisk(uint16_t wanted, bool exeName) {
  // Whatever was read ahead from the old piece is dropped with it.
  gState.aheadCount = 0;
  if (gState.archiveFile) {
    _lclose(gState.archiveFile);
    gState.archiveFile = 0;
  }
  char piece[NAME_TEXT_SIZE + 4];
  if (FindCopiedPiece(wanted, exeName, piece)) {
    gState.currentDisk = wanted;
  } else {
    char driveName[3] = {gSession.imagePath[0], ':', '\0'};
    WaitForDisk(wanted, driveName);
    FormPiecePath(piece, exeName);
  }
  gState.archiveFile = OpenNamedFile(piece, OPEN_READ);
  if (gState.archiveFile == HFILE_ERROR) {
    gState.archiveFile = 0;
    ReportHeaderCorrupt();
  }
  gState.pieceLeft = PIECE_TO_FILE_END;
}

void TakePiece(uint16_t wanted) {
  PromptForDisk(wanted, gState.partsAreExe);
  if (gState.pieceTable) CheckPiece(wanted, wanted == 1 && gState.partsAreExe ? sfxConfig.archiveStart : 0);
}
