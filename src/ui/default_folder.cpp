// The default target folder: TMP, then TEMP, then a TEMP folder inside the
// Windows folder, which is made when missing. A folder whose double-byte
// characters hide a separator byte is never offered, nor taken from the
// folder field.
#include "core/messages.h"
#include "core/session.h"
#include "core/wide_calls.h"
#include "core/path_text.h"
#include "ui/folder.h"

enum {
  ENVIRONMENT_READ_SIZE = 261,     // at most 260 characters from TMP or TEMP
  WINDOWS_FOLDER_READ_SIZE = 250,  // room left for "\TEMP"
};

static const char kTmpName[] = "TMP";
static const char kTempName[] = "TEMP";

static bool IsSeparatorByte(char c) { return c == '/' || c == '\\'; }

bool HasDbcsSeparator(const char* path) {
  if (!path) return false;
  for (const char* p = path; *p != '\0';) {
    const char* next = CharNextA(p);
    if (next - p > 1 && (IsSeparatorByte(p[0]) || IsSeparatorByte(p[1]))) return true;
    if (next == p) break;
    p = next;
  }
  return false;
}

// A value too long for the read is refused, not cut: a cut path would name
// some other folder.
bool EnvironmentFolder(const char* name, char* buffer) {
  buffer[0] = '\0';
  DWORD length = ReadEnvironment(name, buffer, FOLDER_CANDIDATE_SIZE);
  if (length == 0 || length >= ENVIRONMENT_READ_SIZE) {
    buffer[0] = '\0';
    return false;
  }
  return buffer[0] != '\0' && (WideRun() || !HasDbcsSeparator(buffer));
}

bool WindowsTempFolder(char* buffer) {
  UINT length = GetWindowsDirectoryA(buffer, WINDOWS_FOLDER_READ_SIZE);
  if (length == 0 || length >= WINDOWS_FOLDER_READ_SIZE) return false;
  AnsiToRunText(buffer, FOLDER_CANDIDATE_SIZE);
  if (buffer[0] == '\0') return false;
  AppendSeparator(buffer);
  lstrcatA(buffer, GetMessageText(MSG_TEMP_NAME));
  bool isFolder = false;
  if (PathExists(buffer, &isFolder)) {
    if (!isFolder) return false;
  } else if (!CreateFolder(buffer)) {
    return false;
  }
  return WideRun() || !HasDbcsSeparator(buffer);
}

bool DefaultTargetFolder(char* target) {
  char candidate[FOLDER_CANDIDATE_SIZE];
  if (!EnvironmentFolder(kTmpName, candidate) && !EnvironmentFolder(kTempName, candidate) &&
      !WindowsTempFolder(candidate))
    return false;
  StripTrailingSeparator(candidate);
  CopyText(target, candidate, NAME_TEXT_SIZE);
  return true;
}
