// The folder browser's request and the shell allocator, for the one file
// that fills the one and calls the other. Kept out of platform.h: on Windows
// they come from <shlobj.h>, which is slow to compile.
#ifndef SFX_PLATFORM_SHELL_TYPES_H
#define SFX_PLATFORM_SHELL_TYPES_H

#include "platform/platform.h"

#ifdef _WIN32
#include <shlobj.h>
#else
// Only the allocator members the stub calls; a test supplies the shell
// functions (A and W) through UseShellFunctions and the emulated shell
// module: natively no shell32 is loaded.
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
typedef struct _browseinfoW {
  HWND hwndOwner;
  LPCITEMIDLIST pidlRoot;
  LPWSTR pszDisplayName;
  LPCWSTR lpszTitle;
  UINT ulFlags;
  BFFCALLBACK lpfn;
  LPARAM lParam;
  int iImage;
} BROWSEINFOW;
#define BIF_RETURNONLYFSDIRS 0x0001
#define BIF_RETURNFSANCESTORS 0x0008
struct IMalloc {
  virtual ULONG Release() = 0;
  virtual void Free(void* block) = 0;
};
#endif

#endif
