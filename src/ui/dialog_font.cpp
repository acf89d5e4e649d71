// What both dialogs share: the font made at start-up when the ANSI code page
// is double-byte, the image's module, the main dialog's window that owns
// every box, and centring on the screen.
#include "ui/ui.h"

// One for the process: start-up sets the module and the font, the main
// dialog its window, and the dialog procedures, which the system calls,
// read them.
static struct DialogShare {
  HINSTANCE instance;  // the image's module, or absent (tests)
  HFONT font;          // the dialogs' font on a double-byte code page or in a wide run, else absent
  HWND mainDialog;     // the main dialog from its initialisation on, else absent
} share;

void SetDialogInstance(HINSTANCE instance) { share.instance = instance; }
HINSTANCE DialogInstance() { return share.instance; }
void SetDialogFont(HFONT font) { share.font = font; }
HFONT DialogFont() { return share.font; }
void SetMainDialogWindow(HWND dialog) { share.mainDialog = dialog; }
HWND MainDialogWindow() { return share.mainDialog; }
void ResetDialogShare() { share = DialogShare(); }

HFONT CreateDialogFont(bool anyScript) {
  LOGFONTA font = {};
  // A wide run's font keeps the template's 8 points (at 96 dots an inch), so
  // that the prompt's three lines fit above the folder field.
  font.lfHeight = anyScript ? -11 : 14;
  // For all five double-byte code pages alike; a wide run takes the
  // system's dialog face in its own character set, which reaches the
  // scripts the system has fonts for.
  font.lfCharSet = anyScript ? DEFAULT_CHARSET : SHIFTJIS_CHARSET;
  font.lfOutPrecision = OUT_DEFAULT_PRECIS;
  font.lfClipPrecision = CLIP_STROKE_PRECIS | CLIP_LH_ANGLES;
  font.lfQuality = PROOF_QUALITY;
  font.lfPitchAndFamily = VARIABLE_PITCH | FF_DONTCARE;
  lstrcpyA(font.lfFaceName, anyScript ? "MS Shell Dlg" : "Helv");
  return CreateFontIndirectA(&font);
}

void CentreDialogOnScreen(HWND dialog) {
  RECT frame;
  GetWindowRect(dialog, &frame);
  int x = (GetSystemMetrics(SM_CXSCREEN) - (frame.right - frame.left)) / 2;
  int y = (GetSystemMetrics(SM_CYSCREEN) - (frame.bottom - frame.top)) / 2;
  SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
}
