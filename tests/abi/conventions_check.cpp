// Compiled for i686 only, where stdcall and cdecl are different types: the
// function types the stub keeps for what GetProcAddress finds are exactly
// the system's own, calling convention included.
#include <windows.h>
#include <shlobj.h>

#include "core/state.h"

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

static_assert(Same<decltype(ExtractState::browseForFolderFn), decltype(&SHBrowseForFolderA)>::value,
              "browseForFolderFn is not SHBrowseForFolderA's type");
static_assert(Same<decltype(ExtractState::getMallocFn), decltype(&SHGetMalloc)>::value,
              "getMallocFn is not SHGetMalloc's type");
static_assert(Same<decltype(ExtractState::getPathFromIdListFn),
                   decltype(&SHGetPathFromIDListA)>::value,
              "getPathFromIdListFn is not SHGetPathFromIDListA's type");

}  // namespace
