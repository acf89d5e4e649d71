// The process's surroundings a test scripts: environment variables, the
// Windows folder, default values under HKEY_CLASSES_ROOT, the keyboard's
// Shift state, and a record of the programs WinExec was asked to start.
#include <string.h>
#include <strings.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/native/internal.h"
#include "platform/native/native_control.h"

namespace native {
namespace detail {
namespace {

const char kDefaultWindowsFolder[] = "C:\\WINDOWS";
const UINT kDefaultWinExecResult = 33;

struct NoCase {
  bool operator()(const std::string& a, const std::string& b) const {
    return strcasecmp(a.c_str(), b.c_str()) < 0;
  }
};

// A value set as UTF-8 (as a W call would have) or in the ANSI code page.
struct Variable {
  std::string value;
  bool isUtf8;
};

std::map<std::string, Variable, NoCase> gEnvironment;
std::map<std::string, std::string, NoCase> gClassesRoot;
std::string gWindowsFolder = kDefaultWindowsFolder;
std::vector<std::string> gProgramsStarted;
UINT gWinExecResult = kDefaultWinExecResult;
std::set<int> gKeysDown;

// Windows' convention for text results: the length when it fits, else the
// size needed with the NUL, the buffer left as it was.
DWORD CopyOut(const std::string& text, LPSTR buffer, DWORD size) {
  if (!buffer || text.size() >= size) return (DWORD)text.size() + 1;
  memcpy(buffer, text.c_str(), text.size() + 1);
  return (DWORD)text.size();
}

}  // namespace

void ResetShell() {
  gEnvironment.clear();
  gClassesRoot.clear();
  gWindowsFolder = kDefaultWindowsFolder;
  gProgramsStarted.clear();
  gWinExecResult = kDefaultWinExecResult;
  gKeysDown.clear();
}

}  // namespace detail

void SetEnvironment(const std::string& name, const std::string& value) {
  detail::gEnvironment[name] = {value, false};
}
void SetEnvironmentUtf8(const std::string& name, const std::string& value) {
  detail::gEnvironment[name] = {value, true};
}
void RemoveEnvironment(const std::string& name) { detail::gEnvironment.erase(name); }
void SetWindowsFolder(const std::string& windowsPath) { detail::gWindowsFolder = windowsPath; }
void SetClassesRootValue(const std::string& subKey, const std::string& value) {
  detail::gClassesRoot[subKey] = value;
}
void RemoveClassesRootValue(const std::string& subKey) { detail::gClassesRoot.erase(subKey); }
const std::vector<std::string>& ProgramsStarted() { return detail::gProgramsStarted; }
void SetWinExecResult(UINT result) { detail::gWinExecResult = result; }
void SetKeyDown(int virtualKey, bool down) {
  if (down)
    detail::gKeysDown.insert(virtualKey);
  else
    detail::gKeysDown.erase(virtualKey);
}

}  // namespace native

// A variable that is missing or empty gives 0.
DWORD GetEnvironmentVariableA(LPCSTR name, LPSTR buffer, DWORD size) {
  auto found = native::detail::gEnvironment.find(name ? name : "");
  if (found == native::detail::gEnvironment.end() || found->second.value.empty()) {
    if (buffer && size > 0) buffer[0] = '\0';
    return 0;
  }
  const native::detail::Variable& variable = found->second;
  return native::detail::CopyOut(native::detail::AnsiOf(variable.value, variable.isUtf8), buffer,
                                 size);
}

// As the A form, in UTF-16 units; a missing variable also sets
// ERROR_ENVVAR_NOT_FOUND.
DWORD GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size) {
  std::string key = native::detail::ShownUtf8(name, -1);
  auto found = native::detail::gEnvironment.find(key);
  if (found == native::detail::gEnvironment.end() || found->second.value.empty()) {
    if (found == native::detail::gEnvironment.end()) SetLastError(ERROR_ENVVAR_NOT_FOUND);
    if (buffer && size > 0) buffer[0] = 0;
    return 0;
  }
  native::detail::WideText value =
      native::detail::WideOf(found->second.value, found->second.isUtf8);
  if (!buffer || value.size() >= size) return (DWORD)value.size() + 1;
  native::detail::CopyWide(value, buffer, (int)size);
  return (DWORD)value.size();
}

UINT GetWindowsDirectoryA(LPSTR buffer, UINT size) {
  return native::detail::CopyOut(native::detail::gWindowsFolder, buffer, size);
}

// `size` is in bytes, the NUL included, both ways.
LONG RegQueryValueA(HKEY key, LPCSTR subKey, LPSTR value, PLONG size) {
  if (key != HKEY_CLASSES_ROOT || !subKey) return ERROR_FILE_NOT_FOUND;
  auto found = native::detail::gClassesRoot.find(subKey);
  if (found == native::detail::gClassesRoot.end()) return ERROR_FILE_NOT_FOUND;
  LONG needed = (LONG)found->second.size() + 1;
  if (!size) return ERROR_SUCCESS;
  if (!value || needed > *size) {
    *size = needed;
    return value ? ERROR_MORE_DATA : ERROR_SUCCESS;
  }
  memcpy(value, found->second.c_str(), (size_t)needed);
  *size = needed;
  return ERROR_SUCCESS;
}

UINT WinExec(LPCSTR commandLine, UINT show) {
  (void)show;
  native::detail::gProgramsStarted.push_back(commandLine ? commandLine : "");
  return native::detail::gWinExecResult;
}

SHORT GetKeyState(int virtualKey) {
  return native::detail::gKeysDown.count(virtualKey) ? (SHORT)0x8000 : 0;
}
