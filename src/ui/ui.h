// What start-up needs from the user interface; what the extraction needs
// is declared in core/interface.h.
#ifndef SFX_UI_UI_H
#define SFX_UI_UI_H

#include "core/interface.h"
#include "platform/platform.h"

void RegisterMeterClass(HINSTANCE instance);
// Moves a dialog to the middle of the screen, keeping its size, without
// activating it.
void CentreDialogOnScreen(HWND dialog);
// The dialog font for double-byte code pages (14 high, "Helv"), or with
// `anyScript` for a wide run ("MS Shell Dlg" in the system's character set);
// absent when it cannot be made.
HFONT CreateDialogFont(bool anyScript = false);
// An empty target folder becomes the default one, "." the image's folder
// (the current directory); for the dialog's field and for -info.
void ResolveTargetFolder();
// Runs the main dialog modally. Returns false when a report during the dialog
// came back to the start-up recovery point: the caller then ends at once.
bool RunMainDialog(HINSTANCE instance);

#endif
