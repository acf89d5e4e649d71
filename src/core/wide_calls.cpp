// The wide calls of a UTF-8 run, and the by-name helpers that reach the
// system in the run's form.
#include "core/wide_calls.h"

#include "core/path_text.h"
#include "core/session.h"

const char kCaption[] = "Folvex Self-Extractor";

// The calls a run makes in its form, by module. Those whose two forms
// differ only in the type of their text hold the ANSI form until
// StartWideRun puts the wide one (the find data of both forms starts with
// the attributes); the others are wide only.
struct WideCalls {
  // kernel32
  HANDLE(WINAPI* createFile)
  (const void* path, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE);
  BOOL(WINAPI* createDirectory)(const void* path, LPSECURITY_ATTRIBUTES);
  BOOL(WINAPI* deleteFile)(const void* path);
  BOOL(WINAPI* removeDirectory)(const void* path);
  HANDLE(WINAPI* findFirstFile)(const void* path, void* found);
  DWORD(WINAPI* getEnvironmentVariable)(const void* name, void* value, DWORD size);
  BOOL(WINAPI* setCurrentDirectory)(const void* path);
  DWORD(WINAPI* getCurrentDirectory)(DWORD size, void* path);
  LPWSTR(WINAPI* getCommandLine)(void);                      // wide only
  DWORD(WINAPI* getModuleFileName)(HMODULE, LPWSTR, DWORD);  // wide only
  // user32
  int(WINAPI* messageBox)(HWND, const void* text, const void* caption, UINT);
  BOOL(WINAPI* setDlgItemText)(HWND, int, const void* text);
  BOOL(WINAPI* setWindowText)(HWND, const void* text);
  UINT(WINAPI* getDlgItemText)(HWND, int, void* text, int size);
  INT_PTR(WINAPI* dialogBoxIndirectParam)
  (HINSTANCE, LPCDLGTEMPLATEW, HWND, DLGPROC, LPARAM);  // wide only
  // gdi32
  TextOutCall extTextOut;
  // shell32, wide only
  _ITEMIDLIST*(WINAPI* browseForFolder)(_browseinfoW* info);
  BOOL(WINAPI* getPathFromIdList)(const _ITEMIDLIST* list, LPWSTR path);
};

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
HANDLE WINAPI AnsiCreateFileA(const void* p, DWORD a, DWORD s, LPSECURITY_ATTRIBUTES x, DWORD d,
                              DWORD f, HANDLE t) {
  return CreateFileA((LPCSTR)p, a, s, x, d, f, t);
}
BOOL WINAPI AnsiCreateDirectoryA(const void* p, LPSECURITY_ATTRIBUTES x) {
  return CreateDirectoryA((LPCSTR)p, x);
}
BOOL WINAPI AnsiDeleteFileA(const void* p) { return DeleteFileA((LPCSTR)p); }
BOOL WINAPI AnsiRemoveDirectoryA(const void* p) { return RemoveDirectoryA((LPCSTR)p); }
HANDLE WINAPI AnsiFindFirstFileA(const void* p, void* found) {
  return FindFirstFileA((LPCSTR)p, (WIN32_FIND_DATAA*)found);
}
DWORD WINAPI AnsiGetEnvironmentVariableA(const void* n, void* v, DWORD size) {
  return GetEnvironmentVariableA((LPCSTR)n, (LPSTR)v, size);
}
BOOL WINAPI AnsiSetCurrentDirectoryA(const void* p) { return SetCurrentDirectoryA((LPCSTR)p); }
DWORD WINAPI AnsiGetCurrentDirectoryA(DWORD size, void* p) {
  return GetCurrentDirectoryA(size, (LPSTR)p);
}
int WINAPI AnsiMessageBoxA(HWND w, const void* t, const void* c, UINT s) {
  return MessageBoxA(w, (LPCSTR)t, (LPCSTR)c, s);
}
BOOL WINAPI AnsiSetDlgItemTextA(HWND w, int id, const void* t) {
  return SetDlgItemTextA(w, id, (LPCSTR)t);
}
BOOL WINAPI AnsiSetWindowTextA(HWND w, const void* t) { return SetWindowTextA(w, (LPCSTR)t); }
UINT WINAPI AnsiGetDlgItemTextA(HWND w, int id, void* t, int size) {
  return GetDlgItemTextA(w, id, (LPSTR)t, size);
}
BOOL WINAPI AnsiExtTextOutA(HDC dc, int x, int y, UINT o, const RECT* r, const void* t, UINT n,
                            const INT* dx) {
  return ExtTextOutA(dc, x, y, o, r, (LPCSTR)t, n, dx);
}
HANDLE WINAPI WideCreateFile(const void* p, DWORD a, DWORD s, LPSECURITY_ATTRIBUTES x, DWORD d,
                             DWORD f, HANDLE t) {
  return CreateFileW((LPCWSTR)p, a, s, x, d, f, t);
}
BOOL WINAPI WideCreateDirectory(const void* p, LPSECURITY_ATTRIBUTES x) {
  return CreateDirectoryW((LPCWSTR)p, x);
}
BOOL WINAPI WideDeleteFile(const void* p) { return DeleteFileW((LPCWSTR)p); }
BOOL WINAPI WideRemoveDirectory(const void* p) { return RemoveDirectoryW((LPCWSTR)p); }
HANDLE WINAPI WideFindFirstFile(const void* p, void* found) {
  return FindFirstFileW((LPCWSTR)p, (WIN32_FIND_DATAW*)found);
}
DWORD WINAPI WideGetEnvironmentVariable(const void* n, void* v, DWORD size) {
  return GetEnvironmentVariableW((LPCWSTR)n, (LPWSTR)v, size);
}
BOOL WINAPI WideSetCurrentDirectory(const void* p) { return SetCurrentDirectoryW((LPCWSTR)p); }
DWORD WINAPI WideGetCurrentDirectory(DWORD size, void* p) {
  return GetCurrentDirectoryW(size, (LPWSTR)p);
}
int WINAPI WideMessageBox(HWND w, const void* t, const void* c, UINT s) {
  return MessageBoxW(w, (LPCWSTR)t, (LPCWSTR)c, s);
}
BOOL WINAPI WideSetDlgItemText(HWND w, int id, const void* t) {
  return SetDlgItemTextW(w, id, (LPCWSTR)t);
}
BOOL WINAPI WideSetWindowText(HWND w, const void* t) { return SetWindowTextW(w, (LPCWSTR)t); }
UINT WINAPI WideGetDlgItemText(HWND w, int id, void* t, int size) {
  return GetDlgItemTextW(w, id, (LPWSTR)t, size);
}
BOOL WINAPI WideExtTextOut(HDC dc, int x, int y, UINT o, const RECT* r, const void* t, UINT n,
                           const INT* dx) {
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

// The calls of an ANSI run: what a new process starts with.
static const WideCalls kAnsiCalls = {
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

// The calls of the run's form: the ANSI forms until StartWideRun puts the
// wide ones. Every room reaches the system by name through the functions
// here, and the lookup happens once a process.
static WideCalls calls;

// What output files open with beyond FILE_ATTRIBUTE_NORMAL: the flag that
// opens a link as itself on Windows NT, nothing on the 9x family, which has
// no links. NOT_ASKED until the first output file, then kept: one version
// query a run, not one a file.
enum : DWORD { NOT_ASKED = 0xFFFFFFFFu };
static DWORD outputLinkFlag;

void ResetWideCalls() {
  calls = kAnsiCalls;
  outputLinkFlag = NOT_ASKED;
}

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
  calls = found;
  return true;
}

bool TextFromWide(const WCHAR* wide, char* text, int size) {
  if (WideCharToMultiByte(CP_UTF8, 0, wide, -1, text, size, nullptr, nullptr)) return true;
  text[0] = '\0';
  return false;
}

void AnsiToRunText(char* text, int size, UINT codePage) {
  if (!WideRun()) return;
  WCHAR wide[WIDE_PATH_UNITS];
  if (!MultiByteToWideChar(codePage, 0, text, -1, wide, WIDE_PATH_UNITS)) wide[0] = 0;
  TextFromWide(wide, text, size);
}

// A wide run is on Windows NT, whose own conversions know UTF-8; names
// have been found valid UTF-8 before any of them gets here.
const void* RunText(const char* text, WCHAR* wide, int units) {
  if (!WideRun()) return text;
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
  if (mode >= OPEN_CREATE_NEW) {
    if (outputLinkFlag == NOT_ASKED)
      outputLinkFlag = (LONG)GetVersion() >= 0 ? FILE_FLAG_OPEN_REPARSE_POINT : 0;
    flags |= outputLinkFlag;
  }
  return (HFILE)(intptr_t)calls.createFile(RunText(path, wide, WIDE_PATH_UNITS),
                                           (DWORD)how[0] << 24, how[1], nullptr, how[2], flags,
                                           nullptr);
}

void DeleteNamedFile(const char* path) {
  WCHAR wide[WIDE_PATH_UNITS];
  calls.deleteFile(RunText(path, wide, WIDE_PATH_UNITS));
}

// The value in `text`; its length in characters (0: none), at least
// `size` when it does not fit.
DWORD ReadEnvironment(const char* name, char* text, DWORD size) {
  if (!WideRun()) return calls.getEnvironmentVariable(name, text, size);
  WCHAR wideName[8], wide[WIDE_PATH_UNITS];
  DWORD length = calls.getEnvironmentVariable(RunText(name, wideName, 8), wide, WIDE_PATH_UNITS);
  if (length == 0) return 0;
  if (length >= WIDE_PATH_UNITS || !TextFromWide(wide, text, (int)size)) return size;
  return length;
}

void SetCurrentFolder(const char* path) {
  WCHAR wide[WIDE_PATH_UNITS];
  calls.setCurrentDirectory(RunText(path, wide, WIDE_PATH_UNITS));
}

void GetCurrentFolder(char* path) {
  if (!WideRun()) {
    calls.getCurrentDirectory(PATH_TEXT_SIZE, path);
    return;
  }
  WCHAR wide[WIDE_PATH_UNITS];
  DWORD length = calls.getCurrentDirectory(WIDE_PATH_UNITS, wide);
  if (length > 0 && length < WIDE_PATH_UNITS) TextFromWide(wide, path, NAME_TEXT_SIZE);
}

int ShownLength(const char* text) {
  int length = 0;
  for (; *text; text++) length += !WideRun() || (*text & 0xC0) != 0x80;
  return length;
}

int ShowMessageBox(HWND owner, const char* text, UINT style) {
  WCHAR wideText[WIDE_TEXT_UNITS], wideCaption[CAPTION_UNITS];
  return calls.messageBox(owner, RunText(text, wideText, WIDE_TEXT_UNITS),
                          RunText(kCaption, wideCaption, CAPTION_UNITS), style);
}

void SetItemText(HWND dialog, int id, const char* text) {
  WCHAR wide[WIDE_TEXT_UNITS];
  calls.setDlgItemText(dialog, id, RunText(text, wide, WIDE_TEXT_UNITS));
}

void SetTitleText(HWND window, const char* text) {
  WCHAR wide[WIDE_TEXT_UNITS];
  calls.setWindowText(window, RunText(text, wide, WIDE_TEXT_UNITS));
}

void GetItemText(HWND dialog, int id, char* text, int size) {
  if (!WideRun()) {
    calls.getDlgItemText(dialog, id, text, size);
    return;
  }
  WCHAR wide[WIDE_PATH_UNITS];
  calls.getDlgItemText(dialog, id, wide, WIDE_PATH_UNITS);
  TextFromWide(wide, text, size);
}

LPWSTR WideCommandLine() { return calls.getCommandLine(); }

void WideImagePath(LPWSTR path) { calls.getModuleFileName(nullptr, path, WIDE_PATH_UNITS); }

INT_PTR RunDialogBox(HINSTANCE instance, const void* dialogTemplate, DLGPROC procedure,
                     LPARAM parameter) {
  if (WideRun())
    return calls.dialogBoxIndirectParam(instance, (LPCDLGTEMPLATEW)dialogTemplate, nullptr,
                                        procedure, parameter);
  return DialogBoxIndirectParamA(instance, (LPCDLGTEMPLATEA)dialogTemplate, nullptr, procedure,
                                 parameter);
}

TextOutCall RunTextOut() { return calls.extTextOut; }

_ITEMIDLIST* BrowseForFolderWide(_browseinfoW* request) { return calls.browseForFolder(request); }

bool PathFromIdListWide(const _ITEMIDLIST* list, char* path, int size) {
  WCHAR wide[MAX_PATH];
  return calls.getPathFromIdList(list, wide) && TextFromWide(wide, path, size);
}

// Both forms of the find data start with the attributes.
DWORD PathAttributes(const char* path) {
  WCHAR wide[WIDE_PATH_UNITS];
  WIN32_FIND_DATAW found;
  HANDLE search = calls.findFirstFile(RunText(path, wide, WIDE_PATH_UNITS), &found);
  if (search == INVALID_HANDLE_VALUE) return NO_PATH_ATTRIBUTES;
  FindClose(search);
  return found.dwFileAttributes;
}

bool CreateFolder(const char* path) {
  WCHAR wide[WIDE_PATH_UNITS];
  return calls.createDirectory(RunText(path, wide, WIDE_PATH_UNITS), nullptr) != FALSE;
}

bool RemoveFolder(const char* path) {
  WCHAR wide[WIDE_PATH_UNITS];
  return calls.removeDirectory(RunText(path, wide, WIDE_PATH_UNITS)) != FALSE;
}
