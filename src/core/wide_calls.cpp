// The wide calls of a UTF-8 run, and the by-name helpers that reach the
// system in the run's form.
#include "core/wide_calls.h"

#include "core/path_text.h"
#include "core/state.h"

const char kCaption[] = "Folvex Self-Extractor";

typedef void (*AnyCall)(void);

#ifdef _WIN32
// The ANSI form of each text call, through the slot's type: Win32 passes a
// pointer the same whatever it points to.
#define ANSI_CALL(slot, function) (decltype(WideCalls::slot))function
#else
// Natively the calls are C++ functions, and C++ leaves a call through a
// pointer of another function type undefined (the sanitizers check it):
// each form is reached through an adapter of the slot's own type.
namespace {
HANDLE WINAPI AnsiCreateFileA(const void* p, DWORD a, DWORD s, LPSECURITY_ATTRIBUTES x, DWORD d, DWORD f, HANDLE t) {
  return CreateFileA((LPCSTR)p, a, s, x, d, f, t);
}
BOOL WINAPI AnsiCreateDirectoryA(const void* p, LPSECURITY_ATTRIBUTES x) { return CreateDirectoryA((LPCSTR)p, x); }
BOOL WINAPI AnsiDeleteFileA(const void* p) { return DeleteFileA((LPCSTR)p); }
BOOL WINAPI AnsiRemoveDirectoryA(const void* p) { return RemoveDirectoryA((LPCSTR)p); }
HANDLE WINAPI AnsiFindFirstFileA(const void* p, void* found) {
  return FindFirstFileA((LPCSTR)p, (WIN32_FIND_DATAA*)found);
}
DWORD WINAPI AnsiGetEnvironmentVariableA(const void* n, void* v, DWORD size) {
  return GetEnvironmentVariableA((LPCSTR)n, (LPSTR)v, size);
}
BOOL WINAPI AnsiSetCurrentDirectoryA(const void* p) { return SetCurrentDirectoryA((LPCSTR)p); }
DWORD WINAPI AnsiGetCurrentDirectoryA(DWORD size, void* p) { return GetCurrentDirectoryA(size, (LPSTR)p); }
int WINAPI AnsiMessageBoxA(HWND w, const void* t, const void* c, UINT s) { return MessageBoxA(w, (LPCSTR)t, (LPCSTR)c, s); }
BOOL WINAPI AnsiSetDlgItemTextA(HWND w, int id, const void* t) { return SetDlgItemTextA(w, id, (LPCSTR)t); }
BOOL WINAPI AnsiSetWindowTextA(HWND w, const void* t) { return SetWindowTextA(w, (LPCSTR)t); }
UINT WINAPI AnsiGetDlgItemTextA(HWND w, int id, void* t, int size) { return GetDlgItemTextA(w, id, (LPSTR)t, size); }
BOOL WINAPI AnsiExtTextOutA(HDC dc, int x, int y, UINT o, const RECT* r, const void* t, UINT n, const INT* dx) {
  return ExtTextOutA(dc, x, y, o, r, (LPCSTR)t, n, dx);
}
HANDLE WINAPI WideCreateFile(const void* p, DWORD a, DWORD s, LPSECURITY_ATTRIBUTES x, DWORD d, DWORD f, HANDLE t) {
  return CreateFileW((LPCWSTR)p, a, s, x, d, f, t);
}
BOOL WINAPI WideCreateDirectory(const void* p, LPSECURITY_ATTRIBUTES x) { return CreateDirectoryW((LPCWSTR)p, x); }
BOOL WINAPI WideDeleteFile(const void* p) { return DeleteFileW((LPCWSTR)p); }
BOOL WINAPI WideRemoveDirectory(const void* p) { return RemoveDirectoryW((LPCWSTR)p); }
HANDLE WINAPI WideFindFirstFile(const void* p, void* found) {
  return FindFirstFileW((LPCWSTR)p, (WIN32_FIND_DATAW*)found);
}
DWORD WINAPI WideGetEnvironmentVariable(const void* n, void* v, DWORD size) {
  return GetEnvironmentVariableW((LPCWSTR)n, (LPWSTR)v, size);
}
BOOL WINAPI WideSetCurrentDirectory(const void* p) { return SetCurrentDirectoryW((LPCWSTR)p); }
DWORD WINAPI WideGetCurrentDirectory(DWORD size, void* p) { return GetCurrentDirectoryW(size, (LPWSTR)p); }
int WINAPI WideMessageBox(HWND w, const void* t, const void* c, UINT s) { return MessageBoxW(w, (LPCWSTR)t, (LPCWSTR)c, s); }
BOOL WINAPI WideSetDlgItemText(HWND w, int id, const void* t) { return SetDlgItemTextW(w, id, (LPCWSTR)t); }
BOOL WINAPI WideSetWindowText(HWND w, const void* t) { return SetWindowTextW(w, (LPCWSTR)t); }
UINT WINAPI WideGetDlgItemText(HWND w, int id, void* t, int size) { return GetDlgItemTextW(w, id, (LPWSTR)t, size); }
BOOL WINAPI WideExtTextOut(HDC dc, int x, int y, UINT o, const RECT* r, const void* t, UINT n, const INT* dx) {
  return ExtTextOutW(dc, x, y, o, r, (LPCWSTR)t, n, dx);
}

// The wide forms found by name stand for these adapters of the same calls.
void UseWideAdapters(WideCalls* calls) {
  calls->createFile = WideCreateFile;
  calls->createDirectory = WideCreateDirectory;
  calls->deleteFile = WideDeleteFile;
  calls->removeDirectory = WideRemoveDirectory;
  calls->findFirstFile = WideFindFirstFile;
  calls->getEnvironmentVariable = WideGetEnvironmentVariable;
  calls->setCurrentDirectory = WideSetCurrentDirectory;
  calls->getCurrentDirectory = WideGetCurrentDirectory;
  calls->messageBox = WideMessageBox;
  calls->setDlgItemText = WideSetDlgItemText;
  calls->setWindowText = WideSetWindowText;
  calls->getDlgItemText = WideGetDlgItemText;
  calls->extTextOut = WideExtTextOut;
}
}  // namespace
#define ANSI_CALL(slot, function) Ansi##function
#endif

WideCalls gWide = {
    ANSI_CALL(createFile, CreateFileA),
    ANSI_CALL(createDirectory, CreateDirectoryA),
    ANSI_CALL(deleteFile, DeleteFileA),
    ANSI_CALL(removeDirectory, RemoveDirectoryA),
    ANSI_CALL(findFirstFile, FindFirstFileA),
    ANSI_CALL(getEnvironmentVariable, GetEnvironmentVariableA),
    ANSI_CALL(setCurrentDirectory, SetCurrentDirectoryA),
    ANSI_CALL(getCurrentDirectory, GetCurrentDirectoryA),
    nullptr,
    nullptr,
    ANSI_CALL(messageBox, MessageBoxA),
    ANSI_CALL(setDlgItemText, SetDlgItemTextA),
    ANSI_CALL(setWindowText, SetWindowTextA),
    ANSI_CALL(getDlgItemText, GetDlgItemTextA),
    nullptr,
    ANSI_CALL(extTextOut, ExtTextOutA),
    nullptr,
    nullptr,
};

// In the order of WideCalls: after a byte below 32, the module the names
// that follow come from (the shell's, or one by name).
enum { FROM_SHELL = 1, FROM_NAMED = 2 };
static const char kWideNames[] =
    "\2kernel32\0CreateFileW\0CreateDirectoryW\0DeleteFileW\0RemoveDirectoryW\0FindFirstFileW\0"
    "GetEnvironmentVariableW\0SetCurrentDirectoryW\0GetCurrentDirectoryW\0GetCommandLineW\0"
    "GetModuleFileNameW\0"
    "\2user32\0MessageBoxW\0SetDlgItemTextW\0SetWindowTextW\0GetDlgItemTextW\0"
    "DialogBoxIndirectParamW\0"
    "\2gdi32\0ExtTextOutW\0"
    "\1SHBrowseForFolderW\0SHGetPathFromIDListW\0";

__attribute__((noinline)) bool StartWideRun(HMODULE shell) {
  WideCalls found;
  AnyCall* slot = (AnyCall*)&found;
  HMODULE module = nullptr;
  for (const char* p = kWideNames; *p; p++) {
    if (*p == FROM_SHELL) {
      module = shell;
      p++;
    } else if (*p == FROM_NAMED) {
      module = GetModuleHandleA(++p);
      while (*p++) {
      }
    }
    *slot = module ? (AnyCall)GetProcAddress(module, p) : nullptr;
    if (!*slot++) return false;
    while (*p) p++;
  }
#ifndef _WIN32
  UseWideAdapters(&found);
#endif
  gWide = found;
  gSession.wideRun = true;
  return true;
}

bool TextFromWide(const WCHAR* wide, char* text, int size) {
  if (WideCharToMultiByte(CP_UTF8, 0, wide, -1, text, size, nullptr, nullptr)) return true;
  text[0] = '\0';
  return false;
}

void AnsiToRunText(char* text, int size, UINT codePage) {
  if (!gSession.wideRun) return;
  WCHAR wide[WIDE_PATH_UNITS];
  if (!MultiByteToWideChar(codePage, 0, text, -1, wide, WIDE_PATH_UNITS)) wide[0] = 0;
  TextFromWide(wide, text, size);
}

// A wide run is on Windows NT, whose own conversions know UTF-8; names
// have been found valid UTF-8 before any of them gets here.
const void* RunText(const char* text, WCHAR* wide, int units) {
  if (!gSession.wideRun) return text;
  if (!MultiByteToWideChar(CP_UTF8, 0, text, -1, wide, units)) wide[0] = 0;
  return wide;
}

// The access (its top byte), sharing and disposition of each OpenMode, as
// _lopen and _lcreat ask for them.
static const uint8_t kOpenModes[][3] = {
    {GENERIC_READ >> 24, FILE_SHARE_READ, OPEN_EXISTING},
    {GENERIC_READ >> 24, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING},
    {GENERIC_WRITE >> 24, FILE_SHARE_READ, OPEN_EXISTING},
    {(GENERIC_READ | GENERIC_WRITE) >> 24, FILE_SHARE_READ | FILE_SHARE_WRITE, CREATE_ALWAYS},
    {0, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING},
    {(GENERIC_READ | GENERIC_WRITE) >> 24, FILE_SHARE_READ | FILE_SHARE_WRITE, CREATE_NEW},
    {(GENERIC_READ | GENERIC_WRITE) >> 24, FILE_SHARE_READ | FILE_SHARE_WRITE, CREATE_ALWAYS},
};

HFILE OpenNamedFile(const char* path, OpenMode mode) {
  WCHAR wide[WIDE_PATH_UNITS];
  const uint8_t* how = kOpenModes[mode];
  // An output file was looked at for a link before; should one be planted
  // since, the file opened is the link itself, never what it leads to. The
  // 9x family has no links, and the flag is Windows NT's.
  DWORD flags = FILE_ATTRIBUTE_NORMAL;
  if (mode >= OPEN_CREATE_NEW && (LONG)GetVersion() >= 0) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
  return (HFILE)(intptr_t)gWide.createFile(RunText(path, wide, WIDE_PATH_UNITS), (DWORD)how[0] << 24,
                                           how[1], nullptr, how[2], flags, nullptr);
}

void DeleteNamedFile(const char* path) {
  WCHAR wide[WIDE_PATH_UNITS];
  gWide.deleteFile(RunText(path, wide, WIDE_PATH_UNITS));
}

// The value in `text`; its length in characters (0: none), at least
// `size` when it does not fit.
DWORD ReadEnvironment(const char* name, char* text, DWORD size) {
  if (!gSession.wideRun) return gWide.getEnvironmentVariable(name, text, size);
  WCHAR wideName[8], wide[WIDE_PATH_UNITS];
  DWORD length = gWide.getEnvironmentVariable(RunText(name, wideName, 8), wide, WIDE_PATH_UNITS);
  if (length == 0) return 0;
  if (length >= WIDE_PATH_UNITS || !TextFromWide(wide, text, (int)size)) return size;
  return length;
}

void SetCurrentFolder(const char* path) {
  WCHAR wide[WIDE_PATH_UNITS];
  gWide.setCurrentDirectory(RunText(path, wide, WIDE_PATH_UNITS));
}

void GetCurrentFolder(char* path) {
  if (!gSession.wideRun) {
    gWide.getCurrentDirectory(PATH_TEXT_SIZE, path);
    return;
  }
  WCHAR wide[WIDE_PATH_UNITS];
  DWORD length = gWide.getCurrentDirectory(WIDE_PATH_UNITS, wide);
  if (length > 0 && length < WIDE_PATH_UNITS) TextFromWide(wide, path, NAME_TEXT_SIZE);
}

int ShownLength(const char* text) {
  int length = 0;
  for (; *text; text++) length += !gSession.wideRun || (*text & 0xC0) != 0x80;
  return length;
}

int ShowMessageBox(HWND owner, const char* text, UINT style) {
  WCHAR wideText[WIDE_TEXT_UNITS], wideCaption[CAPTION_UNITS];
  return gWide.messageBox(owner, RunText(text, wideText, WIDE_TEXT_UNITS),
                          RunText(kCaption, wideCaption, CAPTION_UNITS), style);
}

void SetItemText(HWND dialog, int id, const char* text) {
  WCHAR wide[WIDE_TEXT_UNITS];
  gWide.setDlgItemText(dialog, id, RunText(text, wide, WIDE_TEXT_UNITS));
}

void SetTitleText(HWND window, const char* text) {
  WCHAR wide[WIDE_TEXT_UNITS];
  gWide.setWindowText(window, RunText(text, wide, WIDE_TEXT_UNITS));
}

void GetItemText(HWND dialog, int id, char* text, int size) {
  if (!gSession.wideRun) {
    gWide.getDlgItemText(dialog, id, text, size);
    return;
  }
  WCHAR wide[WIDE_PATH_UNITS];
  gWide.getDlgItemText(dialog, id, wide, WIDE_PATH_UNITS);
  TextFromWide(wide, text, size);
}
