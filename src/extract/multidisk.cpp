// Multi-disk sets: every disk carries a "PKBACK#" volume label with its
// number, and a piece named like the image with ".EXE" or ".ZIP".
#include "extract/multidisk.h"

#include "core/interface.h"
#include "core/messages.h"
#include "core/path_text.h"
#include "core/report.h"
#include "core/state.h"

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
  lstrcpyA(piece, gState.imagePath);
  char* dot = nullptr;
  for (char* p = piece; *p; p = NextPathChar(p)) {
    if (*p == '.') dot = p;
    if (*p == '\\' || *p == '/') dot = nullptr;
  }
  if (!dot) dot = piece + lstrlenA(piece);
  lstrcpyA(dot, exeName ? ".EXE" : ".ZIP");
}

void PromptForDisk(uint16_t wanted, bool exeName) {
  // Whatever was read ahead from the old piece is dropped with it.
  gState.aheadCount = 0;
  if (gState.archiveFile) {
    _lclose(gState.archiveFile);
    gState.archiveFile = 0;
  }
  char driveName[3] = {gState.imagePath[0], ':', '\0'};
  WaitForDisk(wanted, driveName);
  char piece[PATH_TEXT_SIZE + 4];
  FormPiecePath(piece, exeName);
  gState.archiveFile = _lopen(piece, OF_READ | OF_SHARE_DENY_WRITE);
  if (gState.archiveFile == HFILE_ERROR) {
    gState.archiveFile = 0;
    ReportHeaderCorrupt();
  }
}
