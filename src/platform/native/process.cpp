// Process and module facts a test may set: the module's file name, the ANSI
// code page and the Windows version. No library is loaded natively (but
// for the shell's stand-in, when a test asks for it); the names asked for
// are recorded. The system modules already in the process
// give the wide functions by name, unless a test makes this Windows 95.
#include <string.h>
#include <strings.h>

#include <string>
#include <vector>

#include "platform/native/internal.h"
#include "platform/native/native_control.h"

namespace native {
namespace detail {
namespace {

const char kDefaultModule[] = "C:\\SFX.EXE";
const UINT kDefaultCodePage = 1252;
const DWORD kDefaultVersion = 0x0A280105;  // Windows NT 5.1, build 2600

std::string gModuleFileName = kDefaultModule;
bool gModuleNameIsUtf8 = false;  // else in the ANSI code page
UINT gCodePage = kDefaultCodePage;
DWORD gVersion = kDefaultVersion;
UINT gErrorMode = 0;
std::vector<std::string> gLibraryLoads;
const char kSystemFolder[] = "C:\\WINDOWS\\system32";
bool gWidePresent = true;
bool gUtf8Known = true;
DWORD gLastError = 0;

// The system modules GetModuleHandleA knows, by their usual load addresses.
struct SystemModule {
  const char* name;
  HMODULE handle;
};
const SystemModule kModules[] = {
    {"kernel32", (HMODULE)(intptr_t)0x7C800000},
    {"user32", (HMODULE)(intptr_t)0x7E410000},
    {"gdi32", (HMODULE)(intptr_t)0x77F10000},
    {"ntdll", (HMODULE)(intptr_t)0x7C900000},
};

// The function type that converts to FARPROC without a warning.
typedef void (*AnyFunction)(void);

struct Export {
  HMODULE module;
  const char* name;
  AnyFunction function;
};
const Export kExports[] = {
    {kModules[0].handle, "CreateFileW", (AnyFunction)&CreateFileW},
    {kModules[0].handle, "CreateDirectoryW", (AnyFunction)&CreateDirectoryW},
    {kModules[0].handle, "FindFirstFileW", (AnyFunction)&FindFirstFileW},
    {kModules[0].handle, "DeleteFileW", (AnyFunction)&DeleteFileW},
    {kModules[0].handle, "RemoveDirectoryW", (AnyFunction)&RemoveDirectoryW},
    {kModules[0].handle, "GetEnvironmentVariableW", (AnyFunction)&GetEnvironmentVariableW},
    {kModules[0].handle, "SetCurrentDirectoryW", (AnyFunction)&SetCurrentDirectoryW},
    {kModules[0].handle, "GetCurrentDirectoryW", (AnyFunction)&GetCurrentDirectoryW},
    {kModules[1].handle, "MessageBoxW", (AnyFunction)&MessageBoxW},
    {kModules[1].handle, "SetDlgItemTextW", (AnyFunction)&SetDlgItemTextW},
    {kModules[1].handle, "GetDlgItemTextW", (AnyFunction)&GetDlgItemTextW},
    {kModules[1].handle, "DialogBoxIndirectParamW", (AnyFunction)&DialogBoxIndirectParamW},
    {kModules[2].handle, "ExtTextOutW", (AnyFunction)&ExtTextOutW},
    {kModules[1].handle, "SetWindowTextW", (AnyFunction)&SetWindowTextW},
    {kModules[0].handle, "GetCommandLineW", (AnyFunction)&GetCommandLineW},
    {kModules[0].handle, "GetModuleFileNameW", (AnyFunction)&GetModuleFileNameW},
    {kModules[3].handle, "NtQueryInformationFile", (AnyFunction)&NtQueryInformationFile},
};

// The shell's wide pair behind kShellModule: a browser that is cancelled
// and a list that names no folder, unless a test puts its own.
_ITEMIDLIST* WINAPI CancelledBrowse(_browseinfoW*) { return nullptr; }
BOOL WINAPI NoPathFromList(const _ITEMIDLIST*, LPWSTR) { return FALSE; }
ShellBrowseW gShellBrowse = CancelledBrowse;
ShellPathW gShellPath = NoPathFromList;
std::vector<WCHAR> gCommandLine;
bool gShellLoads = false;

// "kernel32.dll" or "KERNEL32": Windows adds ".dll" to a name without one.
bool NamesModule(const char* name, const char* module) {
  size_t length = strlen(module);
  if (strncasecmp(name, module, length) != 0) return false;
  return name[length] == 0 || strcasecmp(name + length, ".dll") == 0;
}

}  // namespace

UINT CurrentCodePage() { return gCodePage; }
bool Utf8Known() { return gUtf8Known; }

void ResetProcess() {
  gModuleFileName = kDefaultModule;
  gModuleNameIsUtf8 = false;
  gCodePage = kDefaultCodePage;
  gVersion = kDefaultVersion;
  gErrorMode = 0;
  gLibraryLoads.clear();
  gZoneBiasMinutes = 0;
  gWidePresent = true;
  gUtf8Known = true;
  gLastError = 0;
  gShellBrowse = CancelledBrowse;
  gShellPath = NoPathFromList;
  gCommandLine.clear();
  gShellLoads = false;
}

}  // namespace detail

void SetModuleFileName(const std::string& windowsPath, bool utf8) {
  detail::gModuleFileName = windowsPath;
  detail::gModuleNameIsUtf8 = utf8;
}
const std::vector<std::string>& LibraryLoads() { return detail::gLibraryLoads; }
void SetCodePage(UINT codePage) { detail::gCodePage = codePage; }
void SetVersion(DWORD version) { detail::gVersion = version; }
void SetWideFunctionsPresent(bool present) { detail::gWidePresent = present; }
void SetUtf8Conversions(bool known) { detail::gUtf8Known = known; }
void SetShellWideFunctions(ShellBrowseW browse, ShellPathW pathFromList) {
  detail::gShellBrowse = browse;
  detail::gShellPath = pathFromList;
}
void LoadShellModule(bool load) { detail::gShellLoads = load; }
void SetCommandLine(const std::string& utf8) {
  detail::gCommandLine = detail::WideOf(utf8, true);
  detail::gCommandLine.push_back(0);
}

}  // namespace native

// A name that does not fit is cut to size - 1 characters and terminated, and
// the result is then `size`, as on Windows Vista and later (earlier versions
// left the cut name unterminated).
DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size) {
  (void)module;
  if (!buffer || size == 0) return 0;
  std::string name =
      native::detail::AnsiOf(native::detail::gModuleFileName, native::detail::gModuleNameIsUtf8);
  if (name.size() < size) {
    memcpy(buffer, name.c_str(), name.size() + 1);
    return (DWORD)name.size();
  }
  memcpy(buffer, name.data(), size - 1);
  buffer[size - 1] = 0;
  return size;
}

// The module's name as it was set: UTF-8, or read in the ANSI code page.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size) {
  (void)module;
  if (!buffer || size == 0) return 0;
  native::detail::WideText name =
      native::detail::WideOf(native::detail::gModuleFileName, native::detail::gModuleNameIsUtf8);
  return (DWORD)native::detail::CopyWide(name, buffer, (int)size);
}

UINT GetACP(void) { return native::detail::gCodePage; }

DWORD GetVersion(void) { return native::detail::gVersion; }

UINT SetErrorMode(UINT mode) {
  UINT previous = native::detail::gErrorMode;
  native::detail::gErrorMode = mode;
  return previous;
}

HMODULE LoadLibraryA(LPCSTR name) {
  native::detail::gLibraryLoads.push_back(name ? name : "");
  std::string shell = std::string(native::detail::kSystemFolder) + "\\shell32.dll";
  if (native::detail::gShellLoads && name && strcasecmp(name, shell.c_str()) == 0)
    return native::kShellModule;
  return nullptr;
}

HMODULE GetModuleHandleA(LPCSTR name) {
  if (!name) return nullptr;
  for (const native::detail::SystemModule& module : native::detail::kModules)
    if (native::detail::NamesModule(name, module.name)) return module.handle;
  return nullptr;
}

UINT GetSystemDirectoryA(LPSTR buffer, UINT size) {
  UINT length = (UINT)strlen(native::detail::kSystemFolder);
  if (size <= length) return length + 1;
  memcpy(buffer, native::detail::kSystemFolder, length + 1);
  return length;
}

// Names are matched exactly; an ordinal finds nothing.
FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
  if (!module || (uintptr_t)name < 0x10000 || !native::detail::gWidePresent) return nullptr;
  if (module == native::kShellModule) {
    if (strcmp(name, "SHBrowseForFolderW") == 0) return (FARPROC)native::detail::gShellBrowse;
    if (strcmp(name, "SHGetPathFromIDListW") == 0) return (FARPROC)native::detail::gShellPath;
    return nullptr;
  }
  for (const native::detail::Export& e : native::detail::kExports)
    if (e.module == module && strcmp(e.name, name) == 0) return (FARPROC)e.function;
  return nullptr;
}

BOOL FreeLibrary(HMODULE module) { return module ? TRUE : FALSE; }

// The module's name in quotes and the tail a test set; the module alone
// by default.
LPWSTR GetCommandLineW(void) {
  std::vector<WCHAR>& line = native::detail::gCommandLine;
  if (line.empty()) {
    line = native::detail::WideOf("\"" + native::detail::gModuleFileName + "\"",
                                  native::detail::gModuleNameIsUtf8);
    line.push_back(0);
  }
  return line.data();
}

DWORD GetLastError(void) { return native::detail::gLastError; }

void SetLastError(DWORD error) { native::detail::gLastError = error; }
