// Faults the calling-convention check must refuse, one per FAULT value; a
// check that lets one of them through proves nothing.
#include <windows.h>

#include "platform/shell_functions.h"

#if FAULT == 1
// A window procedure without CALLBACK, cast to make it fit.
static LRESULT MeterProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(window, message, wParam, lParam);
}
WNDPROC procedure = (WNDPROC)MeterProc;
#elif FAULT == 2
// GetProcAddress's result cast straight to a function type.
GetMallocFn Lookup(HMODULE shell) { return (GetMallocFn)GetProcAddress(shell, "SHGetMalloc"); }
#elif FAULT == 3
// A dialog procedure of the wrong shape, cast to make it fit.
static BOOL CALLBACK Dialog(HWND window, UINT message) { return window && message; }
DLGPROC procedure = (DLGPROC)Dialog;
#endif
