// verreader: what Windows itself reads of a program's version resource, as
// a Properties sheet shows it. Prints, in UTF-8, one fact a line:
//   fixed FileVersion=1.2.3.4
//   fixed ProductVersion=1.2.0.0
//   translation 0409 04E4
//   string KEY=VALUE          (every key of the first translation's table)
// Ends with 1 when the file has no version resource, 2 on a usage error.
//   verreader FILE
#include <windows.h>

#include <string.h>

namespace {

const wchar_t* const kKeys[] = {L"CompanyName",  L"FileDescription", L"FileVersion",
                                L"InternalName", L"LegalCopyright",  L"OriginalFilename",
                                L"ProductName",  L"ProductVersion",  L"Comments"};

void Print(const char* text) {
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, (DWORD)strlen(text), &written, nullptr);
}

void PrintWide(const wchar_t* text) {
  static char utf8[8192];
  int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof utf8, nullptr, nullptr);
  if (n > 0) Print(utf8);
}

void PrintVersion(const char* name, DWORD ms, DWORD ls) {
  char line[128];
  wsprintfA(line, "fixed %s=%u.%u.%u.%u\n", name, HIWORD(ms), LOWORD(ms), HIWORD(ls), LOWORD(ls));
  Print(line);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return 2;
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeW(argv[1], &ignored);
  if (size == 0) return 1;
  BYTE* data = (BYTE*)HeapAlloc(GetProcessHeap(), 0, size);
  if (!data || !GetFileVersionInfoW(argv[1], 0, size, data)) return 1;

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  if (VerQueryValueW(data, L"\\", (void**)&fixed, &length) && length >= sizeof *fixed) {
    PrintVersion("FileVersion", fixed->dwFileVersionMS, fixed->dwFileVersionLS);
    PrintVersion("ProductVersion", fixed->dwProductVersionMS, fixed->dwProductVersionLS);
  }
  WORD* translation = nullptr;
  if (!VerQueryValueW(data, L"\\VarFileInfo\\Translation", (void**)&translation, &length) ||
      length < 4)
    return 0;
  char line[64];
  wsprintfA(line, "translation %04X %04X\n", translation[0], translation[1]);
  Print(line);
  for (const wchar_t* key : kKeys) {
    wchar_t path[96];
    wsprintfW(path, L"\\StringFileInfo\\%04x%04x\\%s", translation[0], translation[1], key);
    wchar_t* value = nullptr;
    if (!VerQueryValueW(data, path, (void**)&value, &length)) continue;
    Print("string ");
    PrintWide(key);
    Print("=");
    PrintWide(value);
    Print("\n");
  }
  return 0;
}
