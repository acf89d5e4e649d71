// What start-up needs from the user interface, and what the interface's
// files share; what the extraction and the reports need is declared in the
// seam (core/seam.h).
#ifndef SFX_UI_UI_H
#define SFX_UI_UI_H

#include "core/seam.h"
#include "platform/platform.h"
#include "platform/shell_functions.h"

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
// Runs the main dialog modally, titled with the header's `caption` when the
// image asks for a title of its own. Returns false when a report during the
// dialog came back to the start-up recovery point: the caller then ends at
// once.
bool RunMainDialog(HINSTANCE instance, const char* caption);

// --- What the dialogs share (dialog_font.cpp) ---

// The image's module: the dialog's icon and the password dialog come from it.
void SetDialogInstance(HINSTANCE instance);
HINSTANCE DialogInstance();
// The font start-up made for the dialogs, or absent.
void SetDialogFont(HFONT font);
HFONT DialogFont();
// The main dialog from its initialisation on, else absent: the owner of
// every box.
void SetMainDialogWindow(HWND dialog);
HWND MainDialogWindow();
void ResetDialogShare();

// --- The folder browser (browse.cpp) ---

// What start-up found in shell32; any of them may be absent.
void UseShellFunctions(BrowseForFolderFn browseForFolder, GetMallocFn getMalloc,
                       GetPathFromIdListFn getPathFromIdList);
// Whether the system is version 4 or later, where the browser works.
void SetWindows4OrLater(bool later);
void ResetFolderBrowser();

// --- The queue drain (input_filter.cpp) ---

// A run begins: the interval until the next drain counts from now.
void RestartQueueDrain();

// Puts all of the interface's state back as a new process finds it
// (ResetProcessState). The queue drain's clock has no initial value: each
// run sets it as it begins, before any drain reads it.
void ResetInterfaceState();

#endif
