// Output paths below the target folder and the folders on them.
#include "extract/paths.h"

#include "core/path_text.h"
#include "core/report.h"
#include "core/messages.h"
#include "core/unicode_text.h"
#include "core/wide_calls.h"
#include "extract/made_folders.h"

// Longest full path, in characters of the run's form.
enum { PATH_TEXT_MAX = ENTRY_TEXT_SIZE - 1 };

static const char kPathTooLongText[] = "File name too long: %s";

// One run's output paths. Remembered within the run, so that files in known
// folders cost no folder probes.
struct OutputPaths {
  const char* targetFolder;  // the run's target folder (RunSettings: the session's own)
  bool wideRun;              // the run's paths are UTF-8 (RunSettings)
  bool targetIsNew;          // the run made the target folder: all in it is its own
  bool driveChecked;         // the target's drive was checked
  UINT systemCodePage;       // GetACP's, asked once a run, not per entry
  // The last folder chain made or found (empty at the start of a run).
  char knownFolder[NAME_TEXT_SIZE];
};

static OutputPaths gPaths;

void BeginPaths(const RunSettings& run) {
  gPaths.targetFolder = run.targetFolder;
  gPaths.wideRun = run.wideRun;
  gPaths.targetIsNew = false;
  gPaths.driveChecked = false;
  gPaths.systemCodePage = GetACP();
  gPaths.knownFolder[0] = '\0';
}

bool TargetIsNew() { return gPaths.targetIsNew; }

static char* NextSeparatorOrEnd(char* p) {
  while (*p && !IsSeparator(*p)) p = NextPathChar(p);
  return p;
}

// Appends source to the working buffer without ever running past it.
static void AppendBounded(char* work, const char* source) {
  int length = TextLength(work);
  CopyText(work + length, source, PATH_WORK_SIZE - length);
}

// A joined path that would not fit an entry's path is refused before
// anything is created for it; the report names the stored name.
static void RefuseLongPath(const char* path, const char* storedName) {
  int length = gPaths.wideRun ? Utf16Length(path) : TextLength(path);
  if (length <= PATH_TEXT_MAX) return;
  ReportNamedFailure(EXIT_SYSTEM, kPathTooLongText, storedName);
}

NameVerdict JudgeStoredName(const char* name, int length) {
  // The rules Windows reads the name by are those of the system's code page.
  UINT codePage = gPaths.wideRun ? (UINT)CODE_PAGE_UTF8 : gPaths.systemCodePage;
  NameVerdict verdict = JudgeEntryName(name, (uint32_t)length, codePage, nullptr);
  if (verdict != NAME_ALLOWED) return verdict;
  // A leading separator is harmless below a real folder: one is dropped and
  // a second one only doubles the separator after the folder. Where the
  // folder is empty or a lone separator, it would make the path start at a
  // drive root or a network share instead.
  const char* folder = gPaths.targetFolder;
  bool folderIsRootOnly = folder[0] == '\0' || (IsSeparator(folder[0]) && folder[1] == '\0');
  if (!folderIsRootOnly) return NAME_ALLOWED;
  const char* rest = name;
  if (folder[0] != '\0' && !EndsInSeparator(name) && IsSeparator(rest[0])) rest++;
  return IsSeparator(rest[0]) ? NAME_FROM_ROOT : NAME_ALLOWED;
}

void JoinTargetPath(char* path) {
  if (gPaths.targetFolder[0] != '\0') {
    char work[PATH_WORK_SIZE];
    CopyText(work, gPaths.targetFolder, NAME_TEXT_SIZE);
    AppendSeparator(work);
    const char* name = path;
    if (IsSeparator(name[0])) name++;
    AppendBounded(work, name);
    RefuseLongPath(work, path);
    CopyText(path, work, NAME_TEXT_SIZE);
  }
  for (char* p = path; *p; p++)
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

static bool DriveIsValid(const char* path) {
  char root[4] = {path[0], ':', '\\', '\0'};
  // 0: type unknown; 1: no such root.
  return GetDriveTypeA(root) > DRIVE_NO_ROOT_DIR;
}

static void CheckDrive(char* path) {
  if (path[1] != ':' || DriveIsValid(path)) return;
  path[1] = '\0';
  ReportNamedFailure(EXIT_SYSTEM, GetMessageText(MSG_INVALID_DRIVE), path);
}

static bool IsBareDrive(const char* path) { return path[1] == ':' && path[2] == '\0'; }

// Where probing starts once the levels shared with knownFolder, which exist,
// are passed: just after the last separator up to which both agree.
static char* PastKnownLevels(char* path, char* cursor) {
  const char* known = gPaths.knownFolder;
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
  if (length <= 0 || length >= NAME_TEXT_SIZE) {
    gPaths.knownFolder[0] = '\0';
    return;
  }
  CopyText(gPaths.knownFolder, path, length + 1);
}

// Windows NT's links all carry the reparse-point attribute; the 9x family
// has no links, and its find data never carries it. The target folder
// itself, and what lies above it, are the caller's choice and may be links.
void RefuseLink(const char* path, DWORD attributes) {
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
    ReportNamedFailure(EXIT_SYSTEM, GetMessageText(MSG_LINK_IN_TARGET), path);
}

void CreateFolderChain(const char* path) {
  char work[PATH_WORK_SIZE];
  if (EndsInSeparator(path)) {
    // A folder entry: its stored name has not been joined yet.
    CopyText(work, gPaths.targetFolder, NAME_TEXT_SIZE);
    if (work[0] != '\0' && !EndsInSeparator(work)) AppendBounded(work, "\\");
    AppendBounded(work, path);
    RefuseLongPath(work, path);
  } else {
    CopyText(work, path, NAME_TEXT_SIZE);
  }
  // Every path of a run lies on the target's drive: one check suffices.
  if (!gPaths.driveChecked) {
    CheckDrive(work);
    gPaths.driveChecked = true;
  }

  // Levels of the known chain were made or looked at earlier in the run.
  char* stop = FileNamePart(work);
  char* cursor = PastKnownLevels(work, FirstCreatableLevel(work));
  int targetLength = TextLength(gPaths.targetFolder);
  while (cursor < stop) {
    cursor = NextSeparatorOrEnd(cursor);
    *cursor = '\0';
    // The target folder itself, or one above it.
    bool targetOrAbove = cursor - work <= targetLength;
    DWORD attributes = PathAttributes(work);
    if (attributes != NO_PATH_ATTRIBUTES) {
      if (!targetOrAbove) RefuseLink(work, attributes);
    } else if (!IsBareDrive(work)) {
      if (!CreateFolder(work)) {
        ReportNamedFailure(EXIT_SYSTEM, GetMessageText(MSG_CANNOT_CREATE_FOLDER), work);
      }
      NoteMadeFolder(work);
      // Made now: the run's first folder, before any file.
      if (targetOrAbove) gPaths.targetIsNew = true;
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
