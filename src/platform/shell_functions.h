// The shell functions the stub looks up in Shell32.dll at start-up, with
// their real types. GetProcAddress's FARPROC hides the calling convention;
// these spell it out (WINAPI: stdcall on 32-bit Windows), so that a call
// through them leaves the stack the way the callee does.
#ifndef SFX_PLATFORM_SHELL_FUNCTIONS_H
#define SFX_PLATFORM_SHELL_FUNCTIONS_H

#include "platform/platform.h"

// The system's own structures, declared rather than taken from <shlobj.h>,
// which would make every file that sees ExtractState several times slower
// to compile. tests/abi holds these types against <shlobj.h>.
struct _ITEMIDLIST;   // ITEMIDLIST
struct _browseinfoA;  // BROWSEINFOA
struct IMalloc;

typedef _ITEMIDLIST*(WINAPI* BrowseForFolderFn)(_browseinfoA* info);
typedef HRESULT(WINAPI* GetMallocFn)(IMalloc** allocator);
typedef BOOL(WINAPI* GetPathFromIdListFn)(const _ITEMIDLIST* list, LPSTR path);

// The function type that converts to any other without a warning: the way
// from FARPROC to the real type.
typedef void (*AnyFunction)(void);

#endif
