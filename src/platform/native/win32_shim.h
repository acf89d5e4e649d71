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
typedef uint32_t ULONG;
typedef uintptr_t ULONG_PTR;
typedef unsigned int UINT;
typedef int HFILE;
typedef char CHAR;
typedef int INT;
typedef BOOL* LPBOOL;
// UTF-16 code units, as on Windows; uint16_t so that the stub's own UTF-16
// buffers pass without conversion.
typedef uint16_t WCHAR;
typedef WCHAR* LPWSTR;
typedef const WCHAR* LPCWSTR;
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
typedef intptr_t INT_PTR;
typedef uintptr_t UINT_PTR;
typedef void* HDC;
typedef void* HGDIOBJ;
typedef void* HBRUSH;
typedef void* HICON;
typedef void* HMENU;
typedef DWORD COLORREF;
typedef WORD ATOM;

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
#define FILE_ATTRIBUTE_REPARSE_POINT 0x400
#define FILE_FLAG_OPEN_REPARSE_POINT 0x00200000
#define FILE_TYPE_UNKNOWN 0
#define FILE_TYPE_DISK 1
#define FILE_TYPE_CHAR 2
#define FILE_TYPE_PIPE 3

#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define FILE_SHARE_READ 0x00000001
#define FILE_SHARE_WRITE 0x00000002
#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5

#define CP_ACP 0
#define CP_UTF8 65001
#define MB_ERR_INVALID_CHARS 0x00000008
#define WC_NO_BEST_FIT_CHARS 0x00000400

#define DRIVE_UNKNOWN 0
#define DRIVE_NO_ROOT_DIR 1
#define DRIVE_REMOVABLE 2
#define DRIVE_FIXED 3
#define DRIVE_REMOTE 4
#define DRIVE_CDROM 5

#define LMEM_FIXED 0x0000
#define LMEM_ZEROINIT 0x0040
#define MEM_COMMIT 0x1000
#define MEM_RESERVE 0x2000
#define MEM_RELEASE 0x8000
#define PAGE_READWRITE 0x04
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

#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_GETTEXTLENGTH 0x000E
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_SETCURSOR 0x0020
#define WM_SETFONT 0x0030
#define WM_SETICON 0x0080
#define ICON_SMALL 0
#define ICON_BIG 1
#define WM_GETDLGCODE 0x0087
#define WM_NCMOUSEMOVE 0x00A0
#define WM_NCLBUTTONDOWN 0x00A1
#define WM_NCLBUTTONDBLCLK 0x00A3
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_SYSKEYDOWN 0x0104
#define WM_INITDIALOG 0x0110
#define WM_COMMAND 0x0111
#define WM_TIMER 0x0113
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_LBUTTONDBLCLK 0x0203
#define WM_RBUTTONDOWN 0x0204
#define WM_USER 0x0400
#define DM_GETDEFID (WM_USER + 0)
#define DM_SETDEFID (WM_USER + 1)
#define DC_HASDEFID 0x534B
#define EM_LIMITTEXT 0x00C5
#define BM_GETCHECK 0x00F0
#define BM_SETCHECK 0x00F1
#define BM_SETSTYLE 0x00F4
#define BM_CLICK 0x00F5
#define BST_UNCHECKED 0
#define BST_CHECKED 1
#define BN_CLICKED 0
#define DLGC_STATIC 0x0100

#define WS_POPUP 0x80000000u
#define WS_CHILD 0x40000000u
#define WS_VISIBLE 0x10000000u
#define WS_DISABLED 0x08000000u
#define WS_BORDER 0x00800000u
#define WS_TABSTOP 0x00010000u
#define DS_SETFONT 0x40u
#define BS_PUSHBUTTON 0x0
#define BS_DEFPUSHBUTTON 0x1
#define BS_AUTOCHECKBOX 0x3
#define BS_TYPEMASK 0xF

#define SW_HIDE 0
#define SW_SHOW 5
#define SWP_NOSIZE 0x0001
#define SWP_NOACTIVATE 0x0010
#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define PM_REMOVE 0x0001
#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002

#define VK_RETURN 0x0D
#define VK_ESCAPE 0x1B

#define COLOR_HIGHLIGHT 13
#define COLOR_HIGHLIGHTTEXT 14
#define LOGPIXELSY 90
#define DEFAULT_CHARSET 1
#define SHIFTJIS_CHARSET 128
#define OUT_DEFAULT_PRECIS 0
#define CLIP_STROKE_PRECIS 2
#define CLIP_LH_ANGLES 0x10
#define PROOF_QUALITY 2
#define VARIABLE_PITCH 2
#define FF_DONTCARE 0
#define TA_TOP 0
#define TA_CENTER 6
#define ETO_OPAQUE 0x0002
#define ETO_CLIPPED 0x0004
#define LF_FACESIZE 32

#define MAKEWPARAM(low, high) ((WPARAM)(((DWORD)(low)&0xFFFF) | ((DWORD)(high) << 16)))
#define LOWORD(value) ((WORD)((uintptr_t)(value)&0xFFFF))
#define HIWORD(value) ((WORD)(((uintptr_t)(value) >> 16) & 0xFFFF))
#define RGB(r, g, b) ((COLORREF)((BYTE)(r) | ((WORD)(BYTE)(g) << 8) | ((DWORD)(BYTE)(b) << 16)))

// Two halves with 4-byte alignment. Join them by shifting, as LocalFileTimeToFileTime does, and do
// arithmetic on the 64-bit value so that a carry reaches the high half; a pointer to this must not
// be read as a 64-bit integer.
typedef struct _FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
} FILETIME;

typedef struct _WIN32_FIND_DATAA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  // The high half comes first here, unlike in FILETIME. A file of 5 GiB has 1 in this field and
  // 0x40000000 in the low one, so the low half alone understates files of 4 GiB and more.
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  CHAR cFileName[MAX_PATH];
  // Room for an 8.3 name: 8 + 1 + 3 characters and the NUL make 13.
  CHAR cAlternateFileName[14];
} WIN32_FIND_DATAA;

typedef struct _WIN32_FIND_DATAW {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  // Counted in UTF-16 units, so a character above U+FFFF uses two of the 260.
  WCHAR cFileName[MAX_PATH];
  WCHAR cAlternateFileName[14];
} WIN32_FIND_DATAW;

typedef struct _BY_HANDLE_FILE_INFORMATION {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD dwVolumeSerialNumber;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD nNumberOfLinks;
  // Two handles refer to the same file when both index halves and the volume serial number agree;
  // an index alone can repeat on another volume.
  DWORD nFileIndexHigh;
  DWORD nFileIndexLow;
} BY_HANDLE_FILE_INFORMATION;

typedef struct _SECURITY_ATTRIBUTES {
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
} SECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;

typedef struct _RECT {
  // Right and bottom lie just outside the rectangle, so the width is right - left with no 1 added.
  LONG left, top, right, bottom;
} RECT;

typedef struct tagPOINT {
  LONG x, y;
} POINT;

typedef struct tagSIZE {
  LONG cx, cy;
} SIZE;

typedef struct tagMSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
} MSG;

typedef struct tagPAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[32];
} PAINTSTRUCT;

typedef LRESULT (*WNDPROC)(HWND, UINT, WPARAM, LPARAM);
// A dialog procedure returns nonzero for a message it handled and zero to leave it to the dialog's
// default handling. A WNDPROC instead returns the message's own result and passes on what it does
// not handle to DefWindowProcA.
typedef INT_PTR (*DLGPROC)(HWND, UINT, WPARAM, LPARAM);
typedef void (*TIMERPROC)(HWND, UINT, UINT_PTR, DWORD);

typedef struct tagWNDCLASSA {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  // Bytes reserved in each window of the class, which GetWindowWord and SetWindowWord address by
  // offset. A word at offset 2 needs at least 4 here.
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCSTR lpszMenuName;
  LPCSTR lpszClassName;
} WNDCLASSA;

typedef struct tagLOGFONTA {
  // A negative height asks for the character height, a positive one for the whole cell. 8 points
  // at 96 dots per inch are 8 * 96 / 72, about 11 pixels, given as -11.
  LONG lfHeight;
  LONG lfWidth;
  LONG lfEscapement;
  LONG lfOrientation;
  LONG lfWeight;
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  BYTE lfPitchAndFamily;
  CHAR lfFaceName[LF_FACESIZE];
} LOGFONTA;

// The fixed part of an in-memory dialog template; variable-length fields
// follow it (packed on 2-byte boundaries, items on 4-byte ones).
#pragma pack(push, 2)
typedef struct {
  // With 2-byte packing the structure takes 4 + 4 + 5 * 2 = 18 bytes. Natural alignment would
  // round it up to 20, and code that finds the next field with sizeof would start two bytes late.
  DWORD style;
  DWORD dwExtendedStyle;
  WORD cdit;
  short x;
  short y;
  short cx;
  short cy;
} DLGTEMPLATE;
#pragma pack(pop)
typedef const DLGTEMPLATE* LPCDLGTEMPLATEA;
typedef const DLGTEMPLATE* LPCDLGTEMPLATEW;

#define IDC_ARROW ((LPCSTR)(intptr_t)32512)
#define IDC_WAIT ((LPCSTR)(intptr_t)32514)
// Puts a number where a name is expected. The WORD cast keeps it below 0x10000, which is how a
// callee tells it from a real pointer; it must never be read as a string.
#define MAKEINTRESOURCEA(id) ((LPCSTR)(intptr_t)(WORD)(id))

// Files (handle based).
HFILE _lopen(LPCSTR path, int mode);
HFILE _lcreat(LPCSTR path, int attribute);
HANDLE CreateFileA(LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                   DWORD disposition, DWORD flags, HANDLE templateFile);
UINT _lread(HFILE file, LPVOID buffer, UINT count);
UINT _lwrite(HFILE file, LPCCH buffer, UINT count);
LONG _llseek(HFILE file, LONG offset, int origin);
HFILE _lclose(HFILE file);
BOOL DeleteFileA(LPCSTR path);
// The handle is an HFILE's value, as on Windows: _lread, _lwrite, _llseek,
// _lclose and SetFileTime take it cast back. Sharing is not modelled.
HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                   DWORD disposition, DWORD flags, HANDLE templateFile);
BOOL DeleteFileW(LPCWSTR path);
// The volume is the host device, the file index its inode; times are not
// modelled.
BOOL GetFileInformationByHandle(HANDLE file, BY_HANDLE_FILE_INFORMATION* info);
// What the host file behind the handle is: a regular file is FILE_TYPE_DISK,
// a character device FILE_TYPE_CHAR, a pipe or socket FILE_TYPE_PIPE.
DWORD GetFileType(HANDLE file);
// ntdll's query of an open file, found only through GetProcAddress: the
// class FileInternalInformation (6) gives the 64-bit file index, the inode;
// any other class fails with STATUS_INVALID_INFO_CLASS.
LONG NtQueryInformationFile(HANDLE file, void* status, void* answer, ULONG size, ULONG kind);

// Folders and drives.
HANDLE FindFirstFileA(LPCSTR path, WIN32_FIND_DATAA* found);
BOOL FindClose(HANDLE search);
BOOL CreateDirectoryA(LPCSTR path, void* security);
HANDLE FindFirstFileW(LPCWSTR path, WIN32_FIND_DATAW* found);
BOOL CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES security);
// An empty folder only; a link to one is refused.
BOOL RemoveDirectoryA(LPCSTR path);
BOOL RemoveDirectoryW(LPCWSTR path);
UINT GetDriveTypeA(LPCSTR root);
BOOL GetVolumeInformationA(LPCSTR root, LPSTR label, DWORD labelSize, DWORD* serial,
                           DWORD* maxComponent, DWORD* fsFlags, LPSTR fsName, DWORD fsNameSize);
BOOL SetCurrentDirectoryA(LPCSTR path);
DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer);
// The folder's names are kept as the call that set it gave them (ANSI
// bytes, or UTF-8 from the wide form); each form reads them back converted,
// and a relative path of either form is added to them as they are.
BOOL SetCurrentDirectoryW(LPCWSTR path);
DWORD GetCurrentDirectoryW(DWORD size, LPWSTR buffer);

// Times.
BOOL DosDateTimeToFileTime(WORD date, WORD time, FILETIME* result);
BOOL LocalFileTimeToFileTime(const FILETIME* local, FILETIME* utc);
BOOL SetFileTime(HANDLE file, const FILETIME* creation, const FILETIME* access,
                 const FILETIME* write);

// Memory.
HLOCAL LocalAlloc(UINT flags, size_t size);
HLOCAL LocalFree(HLOCAL block);
HGLOBAL GlobalAlloc(UINT flags, size_t size);
LPVOID GlobalLock(HGLOBAL block);
// Zero is also the normal result once the last lock is released, so it does not by itself mean
// failure.
BOOL GlobalUnlock(HGLOBAL block);
HGLOBAL GlobalFree(HGLOBAL block);
HGLOBAL GlobalHandle(LPCVOID pointer);
// Committed pages, zeroed; released whole (size 0, MEM_RELEASE).
LPVOID VirtualAlloc(LPVOID address, size_t size, DWORD type, DWORD protect);
BOOL VirtualFree(LPVOID address, size_t size, DWORD type);

// Text.
int wsprintfA(LPSTR buffer, LPCSTR format, ...);
BOOL OemToCharBuffA(LPCSTR source, LPSTR destination, DWORD length);
// Steps over both bytes of a double-byte character. WideCharToMultiByte relies on this to take the
// whole first character of its default string.
LPSTR CharNextA(LPCSTR position);
// Looks at one byte's value without context. A trail byte can have a lead byte's value, so text
// must be walked from its start, not tested at a random position.
BOOL IsDBCSLeadByte(BYTE byte);
int lstrlenA(LPCSTR text);
LPSTR lstrcpyA(LPSTR destination, LPCSTR source);
// The size includes the NUL, so 5 copies at most 4 characters.
LPSTR lstrcpynA(LPSTR destination, LPCSTR source, int size);
LPSTR lstrcatA(LPSTR destination, LPCSTR source);
int lstrcmpiA(LPCSTR a, LPCSTR b);
// CP_ACP (GetACP), CP_UTF8 or a code page number. Without
// WC_NO_BEST_FIT_CHARS a character that has no form of its own in the code
// page takes a look-alike where Windows' best fit has one of the few the
// emulation knows (fullwidth forms, slashes, Omega, U+0100), else the
// default character.
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text, int length, LPWSTR out,
                        int capacity);
// An explicit length converts just that many units and adds no NUL; -1 includes it. For "AB" in
// UTF-8, a length of 2 gives 2 bytes and -1 gives 3. Calling first with capacity 0 gives the size
// to allocate.
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR text, int length, LPSTR out,
                        int capacity, LPCSTR defaultChar, LPBOOL usedDefault);

// Message boxes and cursors.
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT style);
int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT style);
// Returns the previous cursor, which a caller showing a wait cursor keeps to put back afterwards.
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name);
HICON LoadIconA(HINSTANCE instance, LPCSTR name);

// Windows, dialogs and the message queue (see ui_hooks.h for the model).
ATOM RegisterClassA(const WNDCLASSA* windowClass);
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR text, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID param);
BOOL DestroyWindow(HWND window);
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL PeekMessageA(MSG* message, HWND window, UINT first, UINT last, UINT remove);
BOOL TranslateMessage(const MSG* message);
LRESULT DispatchMessageA(const MSG* message);
HWND GetParent(HWND window);
HWND GetDlgItem(HWND dialog, int item);
LRESULT SendDlgItemMessageA(HWND dialog, int item, UINT message, WPARAM wParam, LPARAM lParam);
BOOL SetDlgItemTextA(HWND dialog, int item, LPCSTR text);
UINT GetDlgItemTextA(HWND dialog, int item, LPSTR text, int size);
BOOL SetDlgItemTextW(HWND dialog, int item, LPCWSTR text);
UINT GetDlgItemTextW(HWND dialog, int item, LPWSTR text, int size);
BOOL CheckDlgButton(HWND dialog, int item, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int item);
BOOL SetWindowTextA(HWND window, LPCSTR text);
BOOL SetWindowTextW(HWND window, LPCWSTR text);
LPWSTR GetCommandLineW(void);
DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size);
int GetWindowTextA(HWND window, LPSTR text, int size);
BOOL ShowWindow(HWND window, int command);
BOOL IsWindowVisible(HWND window);
BOOL EnableWindow(HWND window, BOOL enable);
BOOL IsWindowEnabled(HWND window);
BOOL GetWindowRect(HWND window, RECT* rect);
BOOL GetClientRect(HWND window, RECT* rect);
int GetSystemMetrics(int index);
BOOL SetWindowPos(HWND window, HWND after, int x, int y, int width, int height, UINT flags);
BOOL SetForegroundWindow(HWND window);
HWND SetActiveWindow(HWND window);
HWND GetLastActivePopup(HWND window);
UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT milliseconds, TIMERPROC callback);
BOOL KillTimer(HWND window, UINT_PTR id);
WORD GetWindowWord(HWND window, int index);
WORD SetWindowWord(HWND window, int index, WORD value);
INT_PTR DialogBoxIndirectParamA(HINSTANCE instance, LPCDLGTEMPLATEA dialogTemplate, HWND owner,
                                DLGPROC procedure, LPARAM param);
INT_PTR DialogBoxIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW dialogTemplate, HWND owner,
                                DLGPROC procedure, LPARAM param);
BOOL EndDialog(HWND dialog, INT_PTR result);
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);
BOOL UpdateWindow(HWND window);
HDC BeginPaint(HWND window, PAINTSTRUCT* paint);
BOOL EndPaint(HWND window, const PAINTSTRUCT* paint);
DWORD GetSysColor(int index);

// Drawing (see ui_hooks.h for what is recorded).
HDC CreateDCA(LPCSTR driver, LPCSTR device, LPCSTR output, const void* mode);
BOOL DeleteDC(HDC dc);
int GetDeviceCaps(HDC dc, int index);
HFONT CreateFontIndirectA(const LOGFONTA* font);
// Returns the object it replaces. Select that one back before deleting a font, since an object
// still selected into a device context must not be deleted.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
BOOL DeleteObject(HGDIOBJ object);
COLORREF SetBkColor(HDC dc, COLORREF colour);
COLORREF GetBkColor(HDC dc);
COLORREF SetTextColor(HDC dc, COLORREF colour);
UINT SetTextAlign(HDC dc, UINT align);
BOOL GetTextExtentPoint32A(HDC dc, LPCSTR text, int count, SIZE* size);
BOOL ExtTextOutA(HDC dc, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT count,
                 const int* dx);
BOOL ExtTextOutW(HDC dc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count,
                 const INT* dx);

// Process and module.
DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size);
UINT GetACP(void);
DWORD GetVersion(void);
// Milliseconds in 32 bits, wrapping after about 49.7 days. Subtract as DWORD instead of comparing:
// from 0xFFFFFFF0 to 0x00000010 the difference is still 0x20.
DWORD GetTickCount(void);
UINT SetErrorMode(UINT mode);
HMODULE LoadLibraryA(LPCSTR name);
// Null gives null; kernel32, user32, gdi32 and ntdll give handles of their
// own, whose GetProcAddress finds the wide functions above and ntdll's file
// query (native_control.h can hide them, as on Windows 95) and nothing else.
HMODULE GetModuleHandleA(LPCSTR name);
UINT GetSystemDirectoryA(LPSTR buffer, UINT size);
#define LOAD_LIBRARY_SEARCH_SYSTEM32 0x00000800
FARPROC GetProcAddress(HMODULE module, LPCSTR name);
BOOL FreeLibrary(HMODULE module);
// Set by the emulated calls only where their comments say so.
DWORD GetLastError(void);
// The two text converters set an error only when they fail, so after a success GetLastError still
// gives an older value; look at the result first.
void SetLastError(DWORD error);
#define ERROR_INVALID_PARAMETER 87L
#define ERROR_INSUFFICIENT_BUFFER 122L
#define ERROR_INVALID_NAME 123L
#define ERROR_ENVVAR_NOT_FOUND 203L
#define ERROR_NO_UNICODE_TRANSLATION 1113L

// Environment, the Windows folder, the registry and program starts: what the
// default folder and the archiver launch rely on.
typedef int16_t SHORT;
typedef LONG HRESULT;
typedef LONG* PLONG;
typedef void* HKEY;
#define HKEY_CLASSES_ROOT ((HKEY)(uintptr_t)0x80000000u)
#define ERROR_SUCCESS 0L
#define ERROR_FILE_NOT_FOUND 2L
#define ERROR_MORE_DATA 234L
#define SW_SHOWNORMAL 1
#define VK_SHIFT 0x10
// Tests the sign, not equality with S_OK, because positive codes are successes too. E_FAIL has its
// top bit set and so is negative as a 32-bit LONG.
#define SUCCEEDED(hr) ((HRESULT)(hr) >= 0)
#define FAILED(hr) ((HRESULT)(hr) < 0)
#define S_OK ((HRESULT)0)
#define E_FAIL ((HRESULT)0x80004005u)

DWORD GetEnvironmentVariableA(LPCSTR name, LPSTR buffer, DWORD size);
DWORD GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size);
UINT GetWindowsDirectoryA(LPSTR buffer, UINT size);
// Returns the error code itself, with ERROR_SUCCESS as 0, so a plain truth test reads the wrong
// way round. The size goes in as the buffer's capacity and comes back as the bytes used.
LONG RegQueryValueA(HKEY key, LPCSTR subKey, LPSTR value, PLONG size);
// Started programs give a result above 31; lower values are error codes, so nonzero does not mean
// success.
UINT WinExec(LPCSTR commandLine, UINT show);
// The top bit says that the key is down, which makes the SHORT negative; the lowest bit is the
// toggle state, so a nonzero test is not enough.
SHORT GetKeyState(int virtualKey);
BOOL IsDBCSLeadByte(BYTE byte);

#endif
