// The command line (tail and options), the executable's long name, and the
// release of the I/O blocks at teardown.
#include "startup/startup.h"

#include "core/path_text.h"
#include "extract/archive_input.h"
#include "extract/entry.h"
#include "core/session.h"
#include "core/wide_calls.h"
#include "core/messages.h"
#include "core/report.h"
#include "crypt/crypt.h"
#include "extract/name_rules.h"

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

// The quoted stretch ends with the line: nothing but blanks follows `p`.
static bool OnlyBlanksFrom(const char* p) {
  while (*p == ' ' || *p == '\t') p++;
  return *p == '\0';
}

// Appends one byte of the folder. A quote, which no folder name holds,
// makes it as unusable as one too long.
static void PutFolderByte(char* folder, int* length, char c) {
  if (c == '"') *length = NAME_TEXT_SIZE;
  if (*length < NAME_TEXT_SIZE) folder[(*length)++] = c;
}

// Reads the folder text after -AUTO into `folder` (NAME_TEXT_SIZE bytes, no
// NUL added) and returns its length, NAME_TEXT_SIZE when it does not fit or
// holds a quote. Unquoted, it is the whole rest of the tail. Quoted, it is
// one argument read as Windows programs read theirs: 2n backslashes before
// a quote are n and the quote opens or closes, 2n+1 are n and a literal
// quote, other backslashes are literal, and an unquoted blank ends it. A
// folder that a script quoted again ("\"M:\dir\"") so keeps its quotes,
// where taking the text up to the second quote would name the root. A final
// \" is a backslash and the closing quote: the batch form "%~dp0" names a
// folder, and no quoting tool ends a line so.
static int ReadFolderText(const char* word, const char* wordEnd, const char* p, char* folder) {
  bool argument = *p == '"';
  bool quoted = false;
  int length = 0;
  int slashes = 0;
  for (;; p++) {
    char c = *p;
    if (c == '\\') {
      slashes++;
      continue;
    }
    bool delimits = false;
    if (argument && c == '"') {
      delimits = !(slashes & 1) || (quoted && OnlyBlanksFrom(p + 1));
      slashes = (slashes + delimits) / 2;
    }
    for (; slashes > 0; slashes--) PutFolderByte(folder, &length, '\\');
    if (delimits) {
      quoted = !quoted;
      continue;
    }
    if (c == '\0' || (argument && !quoted && (c == ' ' || c == '\t'))) break;
    PutFolderByte(folder, &length, OptionByte(word, wordEnd, p));
  }
  return length;
}

// A folder that cannot fit targetFolder could never name a real folder; it
// is refused rather than cut, so that an unattended run never unzips into a
// shortened path. So is one that holds a quote.
static void TakeFolder(const char* word, const char* wordEnd, const char* p) {
  char folder[NAME_TEXT_SIZE];
  // A wide run's UTF-8 folder takes up to three bytes a character; one the
  // system cannot make is refused when the first folder is made.
  int limit = gSession.wideRun ? NAME_TEXT_SIZE - 1 : PATH_TEXT_SIZE - 1;
  int length = ReadFolderText(word, wordEnd, p, folder);
  if (length > limit) ReportFailure(EXIT_SYSTEM, GetMessageText(MSG_BAD_COMMAND_LINE_FOLDER));
  folder[length] = '\0';
  CopyText(gSession.targetFolder, folder, NAME_TEXT_SIZE);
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
    gSession.autoUnzip = false;
    return;
  }
  if (!WordStartsWith(word, wordEnd, autoWord)) return;

  gSession.autoUnzip = true;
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
// with one. Returns where the switch ends. Too long is refused, never cut:
// the path stays empty and `tooLong` is set, for the report once every
// switch is read.
static const char* TakeSwitchPath(const char* p, char* path, bool* tooLong) {
  bool quoted = *p == '"';
  if (quoted) p++;
  int length = 0;
  while (p[length] != '\0' && (quoted ? p[length] != '"' : p[length] != ' ')) length++;
  if (length > PATH_TEXT_SIZE - 1) *tooLong = true;
  CopyText(path, p, length > PATH_TEXT_SIZE - 1 ? 1 : length + 1);
  p += length;
  if (quoted && *p == '"') p++;
  return p;
}

// A device (a port, the console, a pipe) is no password file: its read could
// wait forever, or its open do something. Refused by name before it is
// opened (CON, NUL, COM1.txt, \\.\ and \\?\ paths), then by what the
// handle is.
static bool NamesAPlainFile(const char* path) {
  if (IsSeparator(path[0]) && IsSeparator(path[1]) && (path[2] == '.' || path[2] == '?'))
    return false;
  const char* name = FileNamePart(path);
  if (name == path && path[0] != '\0' && path[1] == ':') name += 2;
  UINT codePage = gSession.wideRun ? (UINT)CODE_PAGE_UTF8 : GetACP();
  return JudgeEntryName(name, (uint32_t)TextLength(name), codePage, nullptr) == NAME_ALLOWED;
}

// The first line of the file becomes the stored password; every other copy
// is wiped at once. The text itself is never shown nor logged.
void ReadPasswordFile(const char* path) {
  char text[PASSWORD_FILE_READ + 1];
  HFILE file = NamesAPlainFile(path) ? OpenNamedFile(path, OPEN_READ) : HFILE_ERROR;
  UINT count = 0;
  if (file != HFILE_ERROR) {
    if (GetFileType((HANDLE)(intptr_t)file) == FILE_TYPE_DISK)
      count = _lread(file, text, PASSWORD_FILE_READ);
    _lclose(file);
  }
  if (count == (UINT)HFILE_ERROR) count = 0;
  UINT length = 0;
  while (length < count && text[length] != '\r' && text[length] != '\n' && text[length] != '\0')
    length++;
  text[length] = '\0';
  bool stored = length > 0 && StorePassword(text);
  WipeBytes(text, sizeof text);
  if (!stored) ReportFailure(EXIT_DAMAGED, kPasswordFileText);
  gSession.passwordGiven = true;
}

const char* ParseRunSwitches(const char* commandTail, char* passwordFile) {
  const char* p = commandTail;
  bool tooLong = false;
  passwordFile[0] = '\0';
  for (;;) {
    while (*p == ' ') p++;
    if (!IsSwitch(*p)) break;
    const char* word = p + 1;
    if (SwitchIs(word, "Y") && WordEnds(word[1])) {
      gSession.unattended = true;
      p = word + 1;
    } else if (SwitchIs(word, "LOG:")) {
      p = TakeSwitchPath(word + 4, gSession.logPath, &tooLong);
    } else if (SwitchIs(word, "PWFILE:")) {
      p = TakeSwitchPath(word + 7, passwordFile, &tooLong);
    } else {
      break;
    }
  }
  // Acted on once every switch is known: a -y after the long path still
  // makes the report a log line, not a box that waits.
  if (tooLong) ReportFailure(EXIT_SYSTEM, kCommandLinePathText);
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
  FreeEntryBlocks();
  CloseArchiveInput();
}
