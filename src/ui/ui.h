// What the extraction and start-up code needs from the user interface.
#ifndef SFX_UI_UI_H
#define SFX_UI_UI_H

#include "platform/platform.h"

enum {
  MTR_SETRANGE = WM_USER + 0,
  MTR_GETRANGE = WM_USER + 1,
  MTR_SETPOS = WM_USER + 2,
  MTR_GETPOS = WM_USER + 3,
};

enum { IDC_METER = 201, IDC_STATUS = 109 };

// Drains the message queue after a write; true when the user asked to abort.
bool PumpMessagesCheckAbort();
// Names the entry about to be unzipped in the status line (or the meter).
void ShowFileNameStatus();
void RegisterMeterClass(HINSTANCE instance);
// The dialog font for double-byte code pages (14 high, "Helv"); absent when
// it cannot be made.
HFONT CreateDialogFont();
// Runs the main dialog modally. Returns false when a report during the dialog
// came back to the start-up recovery point: the caller then ends at once.
bool RunMainDialog(HINSTANCE instance);

#endif
