/* The windowed floor: what any program that shows a dialog pays under Wine
   (the window libraries, the first window, its paint and its end), with no
   work. Built like the stub: no C runtime, only kernel32 and user32. */
#include <windows.h>

enum { END_TIMER = 1 };

static INT_PTR CALLBACK FloorProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  (void)wParam;
  (void)lParam;
  switch (message) {
    case WM_INITDIALOG:
      /* A timer's message comes after the first paint: the dialog is seen. */
      SetTimer(dialog, END_TIMER, 0, NULL);
      return TRUE;
    case WM_TIMER:
      KillTimer(dialog, END_TIMER);
      EndDialog(dialog, 0);
      return TRUE;
  }
  return FALSE;
}

/* A dialog template in memory: a caption and no controls. */
static struct {
  DLGTEMPLATE header;
  WORD menu, windowClass;
  WCHAR title[6];
} floorTemplate = {
    {WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE | DS_CENTER, 0, 0, 0, 0, 200, 60},
    0,
    0,
    L"Floor"};

void WINAPI FloorStart(void) {
  DialogBoxIndirectParamA(GetModuleHandleA(NULL), &floorTemplate.header, NULL, FloorProc, 0);
  ExitProcess(0);
}
