// Process and module facts a test may set: the module's file name, the ANSI
// code page and the Windows version. No library is loaded natively; the
// names asked for are recorded.
#include <string.h>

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
UINT gCodePage = kDefaultCodePage;
DWORD gVersion = kDefaultVersion;
UINT gErrorMode = 0;
std::vector<std::string> gLibraryLoads;
const char kSystemFolder[] = "C:\\WINDOWS\\system32";

}  // namespace

UINT CurrentCodePage() { return gCodePage; }

void ResetProcess() {
  gModuleFileName = kDefaultModule;
  gCodePage = kDefaultCodePage;
  gVersion = kDefaultVersion;
  gErrorMode = 0;
  gLibraryLoads.clear();
  gZoneBiasMinutes = 0;
}

}  // namespace detail

void SetModuleFileName(const std::string& windowsPath) { detail::gModuleFileName = windowsPath; }
const std::vector<std::string>& LibraryLoads() { return detail::gLibraryLoads; }
void SetCodePage(UINT codePage) { detail::gCodePage = codePage; }
void SetVersion(DWORD version) { detail::gVersion = version; }

}  // namespace native

// A name that does not fit is cut to size - 1 characters and terminated, and
// the result is then `size`, as on Windows Vista and later (earlier versions
// left the cut name unterminated).
DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size) {
  (void)module;
  if (!buffer || size == 0) return 0;
  const std::string& name = native::detail::gModuleFileName;
  if (name.size() < size) {
    memcpy(buffer, name.c_str(), name.size() + 1);
    return (DWORD)name.size();
  }
  memcpy(buffer, name.data(), size - 1);
  buffer[size - 1] = 0;
  return size;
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
  return nullptr;
}

HMODULE GetModuleHandleA(LPCSTR name) {
  (void)name;
  return nullptr;
}

UINT GetSystemDirectoryA(LPSTR buffer, UINT size) {
  UINT length = (UINT)strlen(native::detail::kSystemFolder);
  if (size <= length) return length + 1;
  memcpy(buffer, native::detail::kSystemFolder, length + 1);
  return length;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
  (void)module;
  (void)name;
  return nullptr;
}

BOOL FreeLibrary(HMODULE module) { return module ? TRUE : FALSE; }
