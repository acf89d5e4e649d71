// A run of UTF-8 names: on Windows NT an image whose names are UTF-8 keeps
// every path of the run (the image's, the target folder, the entries', the
// command line's) as UTF-8 text and reaches files, boxes and fields through
// the wide calls, converting at the call. The wide calls are looked up at
// start-up, so that the stub still starts where Windows lacks them. Every
// other run uses the ANSI calls, and so do these helpers then.
#ifndef SFX_CORE_WIDE_CALLS_H
#define SFX_CORE_WIDE_CALLS_H

#include <stdint.h>

#include "platform/platform.h"

struct _ITEMIDLIST;   // ITEMIDLIST
struct _browseinfoW;  // BROWSEINFOW

enum {
  WIDE_PATH_UNITS = 780,   // a path of the run in UTF-16, NUL included
  WIDE_TEXT_UNITS = 1025,  // a shown text: a message buffer's worth
  CAPTION_UNITS = 32,      // kCaption
};

// Looks every wide call up, the shell's two in `shell`; true when all are
// there and the run's calls are now the wide ones (else nothing changes):
// start-up then makes the run wide (the session's wideRun).
bool StartWideRun(HMODULE shell);
// The ANSI forms back, as a new process starts.
void ResetWideCalls();
// A wide run's command line and its image's path (`path`: WIDE_PATH_UNITS),
// as the system gives them.
LPWSTR WideCommandLine();
void WideImagePath(LPWSTR path);

// The text as the run's calls take it: itself, or its UTF-16 form in
// `wide` ("" when it does not fit).
const void* RunText(const char* text, WCHAR* wide, int units);
// UTF-16 from Windows into `text` (`size` bytes); false ("") when it
// does not fit.
bool TextFromWide(const WCHAR* wide, char* text, int size);
// ANSI text of `codePage` (a header string in the image's, CP_ACP for what
// the system gave in the ANSI form) in the run's form, in place; "" when it
// does not fit.
void AnsiToRunText(char* text, int size, UINT codePage = CP_ACP);

// What _lopen and _lcreat and DeleteFileA do, by a name in the run's form
// (core/path_text.h has the folder probe and CreateFolder).
enum OpenMode {
  OPEN_READ,         // _lopen's OF_READ | OF_SHARE_DENY_WRITE
  OPEN_READ_SHARED,  // OF_READ | OF_SHARE_DENY_NONE
  OPEN_WRITE,        // OF_WRITE | OF_SHARE_DENY_WRITE
  OPEN_CREATE,       // _lcreat's: a new, empty file
  OPEN_QUERY,        // no access: for what the handle tells of the file
  // An entry's output file, never through a final link (on Windows NT):
  OPEN_CREATE_NEW,  // OPEN_CREATE, only where nothing is
  OPEN_REPLACE,     // OPEN_CREATE
};
HFILE OpenNamedFile(const char* path, OpenMode mode);
inline HFILE CreateNamedFile(const char* path) { return OpenNamedFile(path, OPEN_CREATE); }
void DeleteNamedFile(const char* path);
// GetEnvironmentVariable's: the length in characters of the run's form.
DWORD ReadEnvironment(const char* name, char* text, DWORD size);
// The current directory, set and read in the run's form; `path` of
// GetCurrentFolder holds NAME_TEXT_SIZE bytes (an ANSI run reads at most
// PATH_TEXT_SIZE; left as it was when the folder does not fit).
void SetCurrentFolder(const char* path);
void GetCurrentFolder(char* path);

// Characters of a shown text: bytes, or in a wide run UTF-8 sequences.
int ShownLength(const char* text);

// The caption of the image's boxes: "Folvex Self-Extractor".
extern const char kCaption[];

// A box, a control's text and a window's title in the run's form.
int ShowMessageBox(HWND owner, const char* text, UINT style);  // kCaption's
void SetItemText(HWND dialog, int id, const char* text);
void SetTitleText(HWND window, const char* text);
void GetItemText(HWND dialog, int id, char* text, int size);
// A modal dialog from a template in memory: in a wide run a Unicode window,
// so that its fields hold any name.
INT_PTR RunDialogBox(HINSTANCE instance, const void* dialogTemplate, DLGPROC procedure,
                     LPARAM parameter);
// ExtTextOut in the run's form: a wide run's takes UTF-16 text.
typedef BOOL(WINAPI* TextOutCall)(HDC, int, int, UINT, const RECT*, const void* text, UINT,
                                  const INT*);
TextOutCall RunTextOut();
// The shell's folder browser in its wide form (a wide run only), and the
// path of what it returned as UTF-8 into `path` (`size` bytes); false when
// there is none or it does not fit.
_ITEMIDLIST* BrowseForFolderWide(_browseinfoW* request);
bool PathFromIdListWide(const _ITEMIDLIST* list, char* path, int size);

#endif
