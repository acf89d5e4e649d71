// The command line (tail and options), the executable's long name, and the
// release of the I/O blocks at teardown.
#include "startup/startup.h"

#include "core/path_text.h"
#include "inflate/inflate.h"
#include "core/state.h"
#include "core/messages.h"
#include "core/report.h"

const char* FindCommandTail(const char* commandLine) {
  const char* p = commandLine;
  if (*p == '\0') return p;
  char end = (*p == '"') ? '"' : ' ';
  p++;
  while (*p != '\0' && *p != end) p++;
  if (*p != '\0') p++;
  return p;
}

// The option word is capitalised by clearing bit 5 of each byte up to the
// first blank. The tail is read, never written: a byte inside the word is
// seen through this mask, a byte past it as it is.
static char OptionByte(const char* word, const char* wordEnd, const char* p) {
  return (p >= word && p < wordEnd) ? (char)(*p & 0xDF) : *p;
}

static bool WordStartsWith(const char* word, const char* wordEnd, const char* option) {
  const char* p = word;
  for (; *option != '\0'; option++, p++) {
    if (*p == '\0' || OptionByte(word, wordEnd, p) != *option) return false;
  }
  return true;
}

// Copies the folder text after -AUTO. A folder that cannot fit targetFolder
// could never name a real folder; it is refused rather than cut, so that an
// unattended run never unzips into a shortened path.
static void TakeFolder(const char* word, const char* wordEnd, const char* p) {
  bool quoted = false;
  if (*p == '"') {
    quoted = true;
    p++;
  }
  int length = 0;
  while (p[length] != '\0' && !(quoted && p[length] == '"')) length++;
  if (length > PATH_TEXT_SIZE - 1)
    ReportFailure(EXIT_SYSTEM, GetMessageText(MSG_BAD_COMMAND_LINE_FOLDER));
  for (int i = 0; i < length; i++) gState.targetFolder[i] = OptionByte(word, wordEnd, p + i);
  gState.targetFolder[length] = '\0';
}

void ParseOptions(const char* commandTail) {
  const char* p = commandTail;
  while (*p != '\0' && *p != '-' && *p != '/') p++;
  if (*p == '\0') return;
  p++;

  const char* autoWord = GetMessageText(MSG_AUTO);
  const char* noAutoWord = GetMessageText(MSG_NOAUTO);
  if (lstrlenA(p) < lstrlenA(autoWord)) return;

  const char* word = p;
  const char* wordEnd = p;
  while (*wordEnd != '\0' && *wordEnd != ' ') wordEnd++;

  if (WordStartsWith(word, wordEnd, noAutoWord)) {
    gState.autoUnzip = false;
    return;
  }
  if (!WordStartsWith(word, wordEnd, autoWord)) return;

  gState.autoUnzip = true;
  p = word + lstrlenA(autoWord);
  while (*p == ' ') p++;
  if (*p == '\0') return;
  TakeFolder(word, wordEnd, p);
}

void ExpandLongFileName(char* path) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(path, &found);
  if (search == INVALID_HANDLE_VALUE) return;
  char* name = FileNamePart(path);
  // The path is a PATH_TEXT_SIZE field; a long name that would not fit
  // leaves the path as the system gave it.
  int room = PATH_TEXT_SIZE - (int)(name - path);
  if (lstrlenA(found.cFileName) < room) lstrcpyA(name, found.cFileName);
  FindClose(search);
}

void ReleaseIoResources() {
  FreeDecoderTables();
  if (gState.window) LocalFree(gState.window);
  if (gState.inBuf) LocalFree(gState.inBuf);
  if (gState.outBuf) LocalFree(gState.outBuf);
  gState.window = nullptr;
  gState.inBuf = nullptr;
  gState.outBuf = nullptr;
  if (gState.archiveFile != 0) {
    _lclose(gState.archiveFile);
    gState.archiveFile = 0;
  }
  if (gState.outFile != 0) {
    _lclose(gState.outFile);
    gState.outFile = 0;
  }
}
