// Compiled for i686 only, where stdcall and cdecl are different types: the
// function types the stub keeps for what GetProcAddress finds are exactly
// the system's own, calling convention included.
#include <windows.h>
#include <shlobj.h>

#include "platform/shell_functions.h"
#include "ui/ui.h"

namespace {

template <class A, class B>
struct Same {
  static const bool value = false;
};
template <class A>
struct Same<A, A> {
  static const bool value = true;
};

// The check would prove nothing where the convention is not part of the
// type (x86-64).
static_assert(!Same<LRESULT(CALLBACK*)(HWND, UINT, WPARAM, LPARAM),
                    LRESULT (*)(HWND, UINT, WPARAM, LPARAM)>::value,
              "built for a target without stdcall");

static_assert(Same<BrowseForFolderFn, decltype(&SHBrowseForFolderA)>::value,
              "BrowseForFolderFn is not SHBrowseForFolderA's type");
static_assert(Same<GetMallocFn, decltype(&SHGetMalloc)>::value,
              "GetMallocFn is not SHGetMalloc's type");
static_assert(Same<GetPathFromIdListFn, decltype(&SHGetPathFromIDListA)>::value,
              "GetPathFromIdListFn is not SHGetPathFromIDListA's type");
// Start-up hands them to the folder browser through this call.
static_assert(Same<decltype(&UseShellFunctions),
                   void (*)(decltype(&SHBrowseForFolderA), decltype(&SHGetMalloc),
                            decltype(&SHGetPathFromIDListA))>::value,
              "UseShellFunctions does not take the system's types");

}  // namespace
