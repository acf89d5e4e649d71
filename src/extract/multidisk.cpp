// Multi-disk sets: every disk carries a "PKBACK#" volume label with its
// number, and a piece named like the image with ".EXE" or ".ZIP". The image
// of a set keeps the digest of every piece: a piece is checked whole before
// the walk takes a byte of it.
#include "extract/multidisk.h"

#include "core/bytes.h"
#include "core/config.h"
#include "core/crc.h"
#include "core/seam.h"
#include "core/messages.h"
#include "core/path_text.h"
#include "core/report.h"
#include "core/session.h"
#include "core/recovery.h"
#include "core/wide_calls.h"
#include "crypt/sha256.h"
#include "extract/pace.h"

enum {
  NO_DISK_NUMBER = 0xFFFF,
};

// Whether a set's pieces copied to folders disk1\, disk2\... are the
// image's own.
enum CopiedSet : uint8_t { COPIED_SET_UNKNOWN, COPIED_SET_OURS, COPIED_SET_FOREIGN };

struct SetPieces {
  // The set's piece table (pieceCount entries), read from disk 1 at
  // start-up, and the block each piece is read into to check it; both
  // absent when the image has no table.
  SetPiece* table;
  uint8_t* checkBlock;
  uint8_t copiedSet;  // CopiedSet: looked at once a run, when the first copied piece is wanted
};

static SetPieces gPieces;

static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Disk number from "PKBACK#" labels, NO_DISK_NUMBER when there is none.
static uint16_t ReadDiskNumberFromLabel(char drive) {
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
  char text[MESSAGE_BUFFER_SIZE];
  for (;;) {
    uint16_t number = ReadDiskNumberFromLabel(driveName[0]);
    while (number == NO_DISK_NUMBER) {
      wsprintfA(text, GetMessageText(MSG_WRONG_LABEL), wanted);
      int answer = AskForDisk(text);
      if (answer == IDABORT) AbortExtraction(ABORT_STOP);
      number = answer == IDIGNORE ? wanted : ReadDiskNumberFromLabel(driveName[0]);
    }
    if (number == wanted) return;
    if (wanted == 0)
      wsprintfA(text, GetMessageText(MSG_INSERT_LAST_DISK), driveName);
    else
      wsprintfA(text, GetMessageText(MSG_INSERT_DISK), wanted, driveName);
    if (!AskOkCancel(text)) AbortExtraction(ABORT_STOP);
  }
}

// The image's path with its extension replaced; a path without any '.'
// in its last component gets the extension appended.
static void FormPiecePath(const char* imagePath, char* piece, bool exeName) {
  lstrcpyA(piece, imagePath);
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
static bool FormCopiedPiecePath(const char* imagePath, uint16_t wanted, bool exeName, char* piece,
                                uint16_t* own) {
  if (wanted == 0) return false;
  char root[4] = {imagePath[0], ':', '\\', '\0'};
  if (imagePath[1] == ':' && GetDriveTypeA(root) == DRIVE_REMOVABLE) return false;
  FormPiecePath(imagePath, piece, exeName);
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
static bool CopiedSetIsOurs(const char* imagePath, bool exeName) {
  // With a piece table each piece is checked whole when it is opened, and a
  // missing one is asked for by its own number.
  if (sfxConfig.setPieces == 0 || gPieces.table) return true;
  if (gPieces.copiedSet == COPIED_SET_UNKNOWN) {
    uint32_t crc = 0xFFFFFFFFu;
    uint16_t first = exeName ? 2 : 1;
    bool whole = true;
    for (uint16_t disk = first; whole && disk < first + sfxConfig.setPieces; disk++) {
      char piece[NAME_TEXT_SIZE + 4];
      uint16_t own;
      HFILE file = FormCopiedPiecePath(imagePath, disk, exeName, piece, &own)
                       ? OpenNamedFile(piece, OPEN_READ)
                       : HFILE_ERROR;
      whole = file != HFILE_ERROR;
      if (!whole) break;
      uint8_t head[SET_MARK_HEAD_BYTES + 4];
      UINT got = _lread(file, head, SET_MARK_HEAD_BYTES);
      whole = got <= SET_MARK_HEAD_BYTES;  // not HFILE_ERROR
      if (whole) {
        *(LONG*)(head + got) = _llseek(file, 0, FILE_END);
        crc = CrcUpdate(crc, head, got + 4);
      }
      _lclose(file);
    }
    whole = whole && ~crc == sfxConfig.setMark;
    gPieces.copiedSet = whole ? COPIED_SET_OURS : COPIED_SET_FOREIGN;
  }
  return gPieces.copiedSet == COPIED_SET_OURS;
}

void ForgetCopiedSet() { gPieces.copiedSet = COPIED_SET_UNKNOWN; }

// The wanted disk's piece in the copied set, when there is one to take.
static bool FindCopiedPiece(const char* imagePath, uint16_t wanted, bool exeName, char* piece) {
  uint16_t own;
  if (!FormCopiedPiecePath(imagePath, wanted, exeName, piece, &own)) return false;
  // The image itself needs no mark to be taken.
  if (!(exeName && own == wanted) && !CopiedSetIsOurs(imagePath, exeName)) return false;
  HFILE probe = OpenNamedFile(piece, OPEN_READ);
  if (probe == HFILE_ERROR) return false;
  _lclose(probe);
  return true;
}

void FindPiece(const char* imagePath, uint16_t wanted, bool exeName, char* piece) {
  if (FindCopiedPiece(imagePath, wanted, exeName, piece)) return;
  char driveName[3] = {imagePath[0], ':', '\0'};
  WaitForDisk(wanted, driveName);
  FormPiecePath(imagePath, piece, exeName);
}

void LoadPieceTable(HFILE image) {
  gPieces.table = nullptr;
  gPieces.checkBlock = nullptr;
  uint32_t count = sfxConfig.pieceCount;
  if (!(sfxConfig.flags & SFX_MULTI_DISK) || count == 0) return;
  uint32_t at = sfxConfig.pieceTable;
  uint32_t size = count * (uint32_t)sizeof(SetPiece);
  // The table is taken only from the bytes the stub checksum covers.
  if (at > sfxConfig.archiveStart || sfxConfig.archiveStart - at < size) ReportHeaderCorrupt();
  gPieces.table = (SetPiece*)GlobalAlloc(GPTR, size);
  gPieces.checkBlock = (uint8_t*)LocalAlloc(LMEM_ZEROINIT, IO_BLOCK);
  if (!gPieces.table || !gPieces.checkBlock) ReportHeaderCorruptNoMemory();
  if ((uint32_t)_llseek(image, (LONG)at, FILE_BEGIN) != at ||
      _lread(image, gPieces.table, size) != size)
    ReportHeaderCorrupt();
}

void ForgetPieceTable() {
  if (gPieces.table) GlobalFree(gPieces.table);
  if (gPieces.checkBlock) LocalFree(gPieces.checkBlock);
  gPieces.table = nullptr;
  gPieces.checkBlock = nullptr;
}

// Reads start at the size of a disk's and grow while the medium keeps up;
// the piece goes into a block of its own (a data block read short before
// the disk change is still waiting in the input block).
uint32_t CheckPiece(HFILE file, uint16_t disk, uint32_t start) {
  if (!gPieces.table) return PIECE_TO_FILE_END;
  if (disk == 0 || disk > sfxConfig.pieceCount) ReportFatalMessage(MSG_DAMAGED);
  const SetPiece* piece = &gPieces.table[disk - 1];
  Sha256 sha;
  Sha256Start(&sha);
  bool whole = (uint32_t)_llseek(file, (LONG)start, FILE_BEGIN) == start;
  uint32_t left = piece->size;
  uint32_t block = DISK_SET_BLOCK;
  while (whole && left > 0) {
    UINT want = left < block ? left : block;
    DWORD started = GetTickCount();
    whole = _lread(file, gPieces.checkBlock, want) == want;
    if (whole) Sha256Update(&sha, gPieces.checkBlock, want);
    left -= want;
    block = NextPieceSize(block, want, GetTickCount() - started);
    DrainQueueIfDue();
  }
  uint8_t digest[SHA256_DIGEST_SIZE];
  Sha256Finish(&sha, digest);
  if (!whole || BytesDiffer(digest, piece->digest, SHA256_DIGEST_SIZE))
    ReportFatalMessage(MSG_DAMAGED);
  _llseek(file, (LONG)start, FILE_BEGIN);
  return piece->size;
}
