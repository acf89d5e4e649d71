// Native stand-ins for the Win32 calls the extraction logic makes. Same names,
// same argument and result conventions; see native_control.h for how a test
// configures drives, message box answers and faults.
#ifndef SFX_PLATFORM_NATIVE_WIN32_SHIM_H
#define SFX_PLATFORM_NATIVE_WIN32_SHIM_H

#include <stddef.h>
#include <stdint.h>

typedef int BOOL;
typedef unsigned char BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef unsigned int UINT;
typedef int HFILE;
typedef char CHAR;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef const char* LPCCH;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef void* HANDLE;
typedef void* HWND;
typedef void* HINSTANCE;
typedef void* HMODULE;
typedef void* HCURSOR;
typedef void* HFONT;
typedef void* HGLOBAL;
typedef void* HLOCAL;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
typedef intptr_t (*FARPROC)();

#define TRUE 1
#define FALSE 0
#define WINAPI
#define CALLBACK
#define MAX_PATH 260

#define HFILE_ERROR ((HFILE)-1)
#define INVALID_HANDLE_VALUE ((HANDLE)(intptr_t)-1)

#define OF_READ 0x0000
#define OF_WRITE 0x0001
#define OF_READWRITE 0x0002
#define OF_SHARE_DENY_WRITE 0x0020
#define OF_SHARE_DENY_NONE 0x0040
#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2
#define FILE_ATTRIBUTE_READONLY 0x01
#define FILE_ATTRIBUTE_DIRECTORY 0x10
#define FILE_ATTRIBUTE_ARCHIVE 0x20
#define FILE_ATTRIBUTE_NORMAL 0x80

#define DRIVE_UNKNOWN 0
#define DRIVE_NO_ROOT_DIR 1
#define DRIVE_REMOVABLE 2
#define DRIVE_FIXED 3
#define DRIVE_REMOTE 4

#define LMEM_FIXED 0x0000
#define LMEM_ZEROINIT 0x0040
#define LPTR (LMEM_FIXED | LMEM_ZEROINIT)
#define GMEM_FIXED 0x0000
#define GMEM_MOVEABLE 0x0002
#define GMEM_ZEROINIT 0x0040
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)

#define MB_OK 0x00000000
#define MB_OKCANCEL 0x00000001
#define MB_ABORTRETRYIGNORE 0x00000002
#define MB_YESNOCANCEL 0x00000003
#define MB_YESNO 0x00000004
#define MB_RETRYCANCEL 0x00000005
#define MB_ICONERROR 0x00000010
#define MB_ICONHAND 0x00000010
#define MB_ICONSTOP 0x00000010
#define MB_ICONQUESTION 0x00000020
#define MB_DEFBUTTON2 0x00000100
#define MB_TASKMODAL 0x00002000
#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7

#define SEM_FAILCRITICALERRORS 0x0001
#define SEM_NOOPENFILEERRORBOX 0x8000

#define WM_USER 0x0400

typedef struct _FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
} FILETIME;

typedef struct _WIN32_FIND_DATAA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  CHAR cFileName[MAX_PATH];
  CHAR cAlternateFileName[14];
} WIN32_FIND_DATAA;

typedef struct _RECT {
  LONG left, top, right, bottom;
} RECT;

#define IDC_ARROW ((LPCSTR)(intptr_t)32512)
#define IDC_WAIT ((LPCSTR)(intptr_t)32514)

// Files (handle based).
HFILE _lopen(LPCSTR path, int mode);
HFILE _lcreat(LPCSTR path, int attribute);
UINT _lread(HFILE file, LPVOID buffer, UINT count);
UINT _lwrite(HFILE file, LPCCH buffer, UINT count);
LONG _llseek(HFILE file, LONG offset, int origin);
HFILE _lclose(HFILE file);

// Folders and drives.
HANDLE FindFirstFileA(LPCSTR path, WIN32_FIND_DATAA* found);
BOOL FindClose(HANDLE search);
BOOL CreateDirectoryA(LPCSTR path, void* security);
UINT GetDriveTypeA(LPCSTR root);
BOOL GetVolumeInformationA(LPCSTR root, LPSTR label, DWORD labelSize,
                           DWORD* serial, DWORD* maxComponent, DWORD* fsFlags,
                           LPSTR fsName, DWORD fsNameSize);
BOOL SetCurrentDirectoryA(LPCSTR path);
DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer);

// Times.
BOOL DosDateTimeToFileTime(WORD date, WORD time, FILETIME* result);
BOOL LocalFileTimeToFileTime(const FILETIME* local, FILETIME* utc);
BOOL SetFileTime(HANDLE file, const FILETIME* creation,
                 const FILETIME* access, const FILETIME* write);

// Memory.
HLOCAL LocalAlloc(UINT flags, size_t size);
HLOCAL LocalFree(HLOCAL block);
HGLOBAL GlobalAlloc(UINT flags, size_t size);
LPVOID GlobalLock(HGLOBAL block);
BOOL GlobalUnlock(HGLOBAL block);
HGLOBAL GlobalFree(HGLOBAL block);
HGLOBAL GlobalHandle(LPCVOID pointer);

// Text.
int wsprintfA(LPSTR buffer, LPCSTR format, ...);
BOOL OemToCharBuffA(LPCSTR source, LPSTR destination, DWORD length);
LPSTR CharNextA(LPCSTR position);
int lstrlenA(LPCSTR text);
LPSTR lstrcpyA(LPSTR destination, LPCSTR source);
LPSTR lstrcpynA(LPSTR destination, LPCSTR source, int size);
LPSTR lstrcatA(LPSTR destination, LPCSTR source);
int lstrcmpiA(LPCSTR a, LPCSTR b);

// Message boxes and the few window calls the extraction code makes.
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT style);
LRESULT SendDlgItemMessageA(HWND dialog, int item, UINT message, WPARAM wParam,
                            LPARAM lParam);
HWND GetDlgItem(HWND dialog, int item);
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);
BOOL UpdateWindow(HWND window);
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name);

// Process and module.
DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size);
UINT GetACP(void);
DWORD GetVersion(void);
UINT SetErrorMode(UINT mode);
HMODULE LoadLibraryA(LPCSTR name);
HMODULE GetModuleHandleA(LPCSTR name);
UINT GetSystemDirectoryA(LPSTR buffer, UINT size);
#define LOAD_LIBRARY_SEARCH_SYSTEM32 0x00000800
FARPROC GetProcAddress(HMODULE module, LPCSTR name);
BOOL FreeLibrary(HMODULE module);

// Environment, the Windows folder, the registry and program starts: what the
// default folder and the archiver launch rely on.
typedef int16_t SHORT;
typedef uint32_t ULONG;
typedef LONG HRESULT;
typedef LONG* PLONG;
typedef void* HKEY;
#define HKEY_CLASSES_ROOT ((HKEY)(uintptr_t)0x80000000u)
#define ERROR_SUCCESS 0L
#define ERROR_FILE_NOT_FOUND 2L
#define ERROR_MORE_DATA 234L
#define SW_SHOWNORMAL 1
#define VK_SHIFT 0x10
#define SUCCEEDED(hr) ((HRESULT)(hr) >= 0)
#define FAILED(hr) ((HRESULT)(hr) < 0)
#define S_OK ((HRESULT)0)
#define E_FAIL ((HRESULT)0x80004005u)

DWORD GetEnvironmentVariableA(LPCSTR name, LPSTR buffer, DWORD size);
UINT GetWindowsDirectoryA(LPSTR buffer, UINT size);
LONG RegQueryValueA(HKEY key, LPCSTR subKey, LPSTR value, PLONG size);
UINT WinExec(LPCSTR commandLine, UINT show);
SHORT GetKeyState(int virtualKey);
BOOL SetDlgItemTextA(HWND dialog, int item, LPCSTR text);
BOOL IsDBCSLeadByte(BYTE byte);

// The shell's folder browser. Only the allocator members the stub calls are
// declared; a test supplies the three functions through gState.
typedef struct _ITEMIDLIST ITEMIDLIST;
typedef ITEMIDLIST* LPITEMIDLIST;
typedef const ITEMIDLIST* LPCITEMIDLIST;
typedef int(CALLBACK* BFFCALLBACK)(HWND window, UINT message, LPARAM lParam, LPARAM data);
typedef struct _browseinfoA {
  HWND hwndOwner;
  LPCITEMIDLIST pidlRoot;
  LPSTR pszDisplayName;
  LPCSTR lpszTitle;
  UINT ulFlags;
  BFFCALLBACK lpfn;
  LPARAM lParam;
  int iImage;
} BROWSEINFOA;
#define BIF_RETURNONLYFSDIRS 0x0001
#define BIF_RETURNFSANCESTORS 0x0008
struct IMalloc {
  virtual ULONG Release() = 0;
  virtual void Free(void* block) = 0;
};

#endif
