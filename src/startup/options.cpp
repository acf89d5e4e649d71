// The command line (tail and options), the executable's long name, and the
// release of the I/O blocks at teardown.
#include "startup/startup.h"

#include "core/path_text.h"
#include "inflate/inflate.h"
#include "core/state.h"
#include "core/wide_calls.h"
#include "core/messages.h"
#include "core/report.h"
#include "crypt/crypt.h"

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
  // A wide run's UTF-8 folder takes up to three bytes a character; one the
  // system cannot make is refused when the first folder is made.
  int limit = gState.wideRun ? NAME_TEXT_SIZE - 1 : PATH_TEXT_SIZE - 1;
  if (length > limit) ReportFailure(EXIT_SYSTEM, GetMessageText(MSG_BAD_COMMAND_LINE_FOLDER));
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

enum {
  PASSWORD_FILE_READ = 256,  // the first line of a password file, at most
};

const char kCommandLinePathText[] = "A path given on the command line is too long.";
const char kPasswordFileText[] = "The password file cannot be read.";

static bool IsSwitch(char c) { return c == '-' || c == '/'; }
static bool WordEnds(char c) { return c == '\0' || c == ' '; }

// The switch word after the switch character matches `name` (upper case,
// compared without regard to case).
static bool SwitchIs(const char* p, const char* name) {
  for (; *name != '\0'; name++, p++) {
    char c = (*p >= 'a' && *p <= 'z') ? (char)(*p - 'a' + 'A') : *p;
    if (c != *name) return false;
  }
  return true;
}

// Copies a path that ends at a blank, or at the closing quote when it starts
// with one. Returns where the switch ends. Too long is refused, never cut.
static const char* TakeSwitchPath(const char* p, char* path) {
  bool quoted = *p == '"';
  if (quoted) p++;
  int length = 0;
  while (p[length] != '\0' && (quoted ? p[length] != '"' : p[length] != ' ')) length++;
  if (length > PATH_TEXT_SIZE - 1) ReportFailure(EXIT_SYSTEM, kCommandLinePathText);
  for (int i = 0; i < length; i++) path[i] = p[i];
  path[length] = '\0';
  p += length;
  if (quoted && *p == '"') p++;
  return p;
}

// The first line of the file becomes the stored password; every other copy
// is wiped at once. The text itself is never shown nor logged.
static void ReadPasswordFile(const char* path) {
  char text[PASSWORD_FILE_READ + 1];
  HFILE file = OpenNamedFile(path, OPEN_READ);
  UINT count = 0;
  if (file != HFILE_ERROR) {
    count = _lread(file, text, PASSWORD_FILE_READ);
    _lclose(file);
  }
  if (file == HFILE_ERROR || count == (UINT)HFILE_ERROR) count = 0;
  UINT length = 0;
  while (length < count && text[length] != '\r' && text[length] != '\n' && text[length] != '\0')
    length++;
  text[length] = '\0';
  bool stored = length > 0 && StorePassword(text);
  WipeBytes(text, sizeof text);
  if (!stored) ReportFailure(EXIT_DAMAGED, kPasswordFileText);
  gState.passwordGiven = true;
}

const char* ParseRunSwitches(const char* commandTail) {
  const char* p = commandTail;
  char passwordFile[PATH_TEXT_SIZE];
  passwordFile[0] = '\0';
  for (;;) {
    while (*p == ' ') p++;
    if (!IsSwitch(*p)) break;
    const char* word = p + 1;
    if (SwitchIs(word, "Y") && WordEnds(word[1])) {
      gState.unattended = true;
      p = word + 1;
    } else if (SwitchIs(word, "LOG:")) {
      p = TakeSwitchPath(word + 4, gState.logPath);
    } else if (SwitchIs(word, "PWFILE:")) {
      p = TakeSwitchPath(word + 7, passwordFile);
    } else {
      break;
    }
  }
  // Read once every switch is known, so that a failure reaches the log.
  if (passwordFile[0] != '\0') ReadPasswordFile(passwordFile);
  return p;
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
  FreeInflateState(gState.entryDecoder);
  if (gState.inBuf) LocalFree(gState.inBuf);
  if (gState.outBuf) LocalFree(gState.outBuf);
  gState.entryDecoder = nullptr;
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
