// Output paths below the target folder, the folders on them, and the small
// path helpers the dialog code shares.
#include "extract/paths.h"

#include "core/report.h"
#include "core/state.h"
#include "core/messages.h"

// Longest full path entryPath can hold.
enum { PATH_TEXT_MAX = ENTRY_TEXT_SIZE - 1 };

static const char kPathTooLongText[] = "File name too long: %s";

static bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// On a double-byte code page a lead byte and the byte after it make one
// character, and that trail byte may be 0x5C, the byte of '\'. Paths are
// walked character by character there; elsewhere byte by byte, as fast as
// before.
char* NextPathChar(const char* p) {
  if (gState.doubleByteCodePage) return CharNextA(p);
  return const_cast<char*>(*p ? p + 1 : p);
}

// The last character of `text` and the one before it; absent ones are null.
static void LastChars(const char* text, const char** last, const char** before) {
  *last = *before = nullptr;
  if (!gState.doubleByteCodePage) {
    int length = TextLength(text);
    if (length > 0) *last = text + length - 1;
    if (length > 1) *before = text + length - 2;
    return;
  }
  for (const char* p = text; *p; p = CharNextA(p)) {
    *before = *last;
    *last = p;
  }
}

bool EndsInSeparator(const char* text) {
  const char *last, *before;
  LastChars(text, &last, &before);
  return last && IsSeparator(*last);
}

static char* NextSeparatorOrEnd(char* p) {
  while (*p && !IsSeparator(*p)) p = NextPathChar(p);
  return p;
}

// Appends source to the working buffer without ever running past it.
static void AppendBounded(char* work, const char* source) {
  int length = TextLength(work);
  CopyText(work + length, source, PATH_WORK_SIZE - length);
}

// A joined path that would not fit entryPath is refused before anything is
// created for it; entryPath still holds the stored name here.
static void RefuseLongPath(const char* path) {
  if (TextLength(path) <= PATH_TEXT_MAX) return;
  wsprintfA(gState.messageBuffer, kPathTooLongText, gState.entryPath);
  ReportFailure(EXIT_SYSTEM, gState.messageBuffer);
}

// Windows 9x reads "..." as the grandparent, and Windows drops trailing dots
// and blanks from names, so any run of two or more dots (blanks after them
// allowed) is treated as a step upwards.
static bool IsParentStep(const char* start, const char* end) {
  if (end - start < 2 || start[0] != '.' || start[1] != '.') return false;
  for (const char* p = start; p < end; p++)
    if (*p != '.' && *p != ' ') return false;
  return true;
}

static char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? (char)(c - 'a' + 'A') : c; }

// Windows opens a device for these names in any folder, whatever extension
// follows and with trailing dots and blanks dropped: "COM1.txt", "nul .",
// and "COM" or "LPT" with a digit 1 to 9 or a superscript 1, 2 or 3.
static bool IsDeviceName(const char* start, const char* end) {
  static const char kDevices[][8] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  const char* stem = start;
  while (stem < end && *stem != '.') stem++;
  while (stem > start && stem[-1] == ' ') stem--;
  int length = (int)(stem - start);
  for (const char* device : kDevices) {
    int i = 0;
    while (i < length && device[i] && UpperAscii(start[i]) == device[i]) i++;
    if (i == length && device[i] == '\0') return true;
  }
  if (length != 4) return false;
  char a = UpperAscii(start[0]), b = UpperAscii(start[1]), c = UpperAscii(start[2]);
  bool port = (a == 'C' && b == 'O' && c == 'M') || (a == 'L' && b == 'P' && c == 'T');
  unsigned char digit = (unsigned char)start[3];
  return port && ((digit >= '1' && digit <= '9') || digit == 0xB9 || digit == 0xB2 || digit == 0xB3);
}

bool EntryNameIsSafe(const char* name) {
  const char* start = name;
  for (const char* p = name;; p = NextPathChar(p)) {
    if (*p == ':') return false;  // drive letters and stream names
    if (*p == '\0' || IsSeparator(*p)) {
      if (IsParentStep(start, p) || IsDeviceName(start, p)) return false;
      if (*p == '\0') break;
      start = p + 1;
    }
  }
  // A leading separator is harmless below a real folder: one is dropped and
  // a second one only doubles the separator after the folder. Where the
  // folder is empty or a lone separator, it would make the path start at a
  // drive root or a network share instead.
  const char* folder = gState.targetFolder;
  bool folderIsRootOnly = folder[0] == '\0' || (IsSeparator(folder[0]) && folder[1] == '\0');
  if (!folderIsRootOnly) return true;
  const char* rest = name;
  if (folder[0] != '\0' && !EndsInSeparator(name) && IsSeparator(rest[0])) rest++;
  return !IsSeparator(rest[0]);
}

void JoinTargetPath() {
  if (gState.targetFolder[0] != '\0') {
    char work[PATH_WORK_SIZE];
    CopyText(work, gState.targetFolder, PATH_TEXT_SIZE);
    AppendSeparator(work);
    const char* name = gState.entryPath;
    if (IsSeparator(name[0])) name++;
    AppendBounded(work, name);
    RefuseLongPath(work);
    CopyText(gState.entryPath, work, ENTRY_TEXT_SIZE);
  }
  for (char* p = gState.entryPath; *p; p++)
    if (*p == '/') *p = '\\';
}

// Where folder creation starts: past the server and share of a UNC path,
// which can be neither tested nor created, and past a leading separator.
static char* FirstCreatableLevel(char* path) {
  char* cursor = path;
  if (path[0] == '\\' && path[1] == '\\') {
    cursor = NextSeparatorOrEnd(path + 2);
    if (*cursor) cursor = NextSeparatorOrEnd(cursor + 1);
  }
  if (IsSeparator(*cursor)) cursor++;
  return cursor;
}

static void CheckDrive(char* path) {
  if (path[1] != ':' || DriveIsValid(path)) return;
  path[1] = '\0';
  wsprintfA(gState.messageBuffer, GetMessageText(MSG_INVALID_DRIVE), path);
  ReportFailure(EXIT_SYSTEM, gState.messageBuffer);
}

static bool IsBareDrive(const char* path) { return path[1] == ':' && path[2] == '\0'; }

// Where probing starts once the levels shared with knownFolder, which exist,
// are passed: just after the last separator up to which both agree.
static char* PastKnownLevels(char* path, char* cursor) {
  const char* known = gState.knownFolder;
  if (known[0] == '\0') return cursor;
  char* p = path;
  const char* k = known;
  char* boundary = nullptr;
  while (*k) {
    char* nextP = NextPathChar(p);
    const char* nextK = NextPathChar(k);
    // A separator starts a character and is one byte: '/' and '\' agree.
    bool bothSeparators = IsSeparator(*p) && IsSeparator(*k);
    bool sameBytes = nextP - p == nextK - k && p[0] == k[0] && (nextP == p + 1 || p[1] == k[1]);
    if (!bothSeparators && !sameBytes) break;
    if (bothSeparators && p > path) boundary = p;
    p = nextP;
    k = nextK;
  }
  if (*k == '\0' && IsSeparator(*p)) boundary = p;
  char* past = boundary ? boundary + 1 : cursor;
  return past > cursor ? past : cursor;
}

static void RememberFolder(const char* path, const char* end) {
  int length = (int)(end - path);
  if (length > 0 && IsSeparator(path[length - 1])) length--;
  if (length <= 0 || length >= ENTRY_TEXT_SIZE) {
    gState.knownFolder[0] = '\0';
    return;
  }
  CopyText(gState.knownFolder, path, length + 1);
}

void CreateFolderChain() {
  char work[PATH_WORK_SIZE];
  if (EndsInSeparator(gState.entryPath)) {
    // A folder entry: its stored name has not been joined yet.
    CopyText(work, gState.targetFolder, PATH_TEXT_SIZE);
    if (work[0] != '\0' && !EndsInSeparator(work)) AppendBounded(work, "\\");
    AppendBounded(work, gState.entryPath);
    RefuseLongPath(work);
  } else {
    CopyText(work, gState.entryPath, ENTRY_TEXT_SIZE);
  }
  // Every path of a run lies on the target's drive: one check suffices.
  if (!gState.driveChecked) {
    CheckDrive(work);
    gState.driveChecked = true;
  }

  char* stop = FileNamePart(work);
  char* cursor = PastKnownLevels(work, FirstCreatableLevel(work));
  while (cursor < stop) {
    cursor = NextSeparatorOrEnd(cursor);
    *cursor = '\0';
    if (!PathExists(work) && !IsBareDrive(work) && !CreateFolder(work)) {
      wsprintfA(gState.messageBuffer, GetMessageText(MSG_CANNOT_CREATE_FOLDER), work);
      ReportFailure(EXIT_SYSTEM, gState.messageBuffer);
    }
    *cursor++ = '\\';
  }
  RememberFolder(work, stop);
}

bool PathOnSlowMedium(const char* path) {
  if (path[0] == '\\' && path[1] == '\\') return true;  // a share
  if (path[0] == '\0' || path[1] != ':') return false;
  char root[4] = {path[0], ':', '\\', '\0'};
  UINT type = GetDriveTypeA(root);
  return type == DRIVE_REMOVABLE || type == DRIVE_REMOTE || type == DRIVE_CDROM;
}

bool DriveIsValid(const char* path) {
  char root[4] = {path[0], ':', '\\', '\0'};
  // 0: type unknown; 1: no such root.
  return GetDriveTypeA(root) > DRIVE_NO_ROOT_DIR;
}

char* FileNamePart(char* path) {
  // The first character is never looked at: "\name" is all name.
  if (!gState.doubleByteCodePage) {
    for (int i = TextLength(path) - 1; i >= 1; i--)
      if (IsSeparator(path[i])) return path + i + 1;
    return path;
  }
  char* part = path;
  if (*path == '\0') return path;
  for (char* p = NextPathChar(path); *p; p = NextPathChar(p))
    if (IsSeparator(*p)) part = p + 1;
  return part;
}

const char* FileNamePart(const char* path) { return FileNamePart(const_cast<char*>(path)); }

bool PathExists(const char* path, bool* isFolder) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(path, &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  if (isFolder) *isFolder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  return true;
}

int TextLength(const char* text) {
  const char* end = text;
  while (*end) end++;
  return (int)(end - text);
}

void CopyText(char* to, const char* from, int size) {
  while (size > 1 && *from) {
    *to++ = *from++;
    size--;
  }
  *to = '\0';
}

bool CreateFolder(const char* path) { return CreateDirectoryA(path, nullptr) != FALSE; }

void AppendSeparator(char* text) {
  if (EndsInSeparator(text)) return;
  int length = TextLength(text);
  text[length] = '\\';
  text[length + 1] = '\0';
}

void StripTrailingSeparator(char* text) {
  const char *last, *before;
  LastChars(text, &last, &before);
  if (TextLength(text) <= 2 || *last != '\\') return;
  // "C:\" and "\\" keep theirs; a double-byte character before it is neither.
  bool kept = before + 1 == last && (*before == '\\' || *before == ':');
  if (!kept) text[last - text] = '\0';
}
