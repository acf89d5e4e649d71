// Process and module facts a test may set: the module's file name, the ANSI
// code page and the Windows version. No shell is loaded natively.
#include <string.h>

#include <string>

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

}  // namespace

UINT CurrentCodePage() { return gCodePage; }

void ResetProcess() {
  gModuleFileName = kDefaultModule;
  gCodePage = kDefaultCodePage;
  gVersion = kDefaultVersion;
  gErrorMode = 0;
}

}  // namespace detail

void SetModuleFileName(const std::string& windowsPath) { detail::gModuleFileName = windowsPath; }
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
  (void)name;
  return nullptr;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
  (void)module;
  (void)name;
  return nullptr;
}

BOOL FreeLibrary(HMODULE module) { return module ? TRUE : FALSE; }
