// What the extraction reports to the window that shows it, declared here so
// that the extraction need not know the user interface: the queue drain after
// each write and the name of the entry being unzipped. Defined by the user
// interface (or by the native test platform).
#ifndef SFX_CORE_PROGRESS_H
#define SFX_CORE_PROGRESS_H

#include "platform/platform.h"

// Meter control messages.
enum MeterMessage {
  MTR_SETRANGE = WM_USER + 0,
  MTR_GETRANGE = WM_USER + 1,
  MTR_SETPOS = WM_USER + 2,
  MTR_GETPOS = WM_USER + 3,
};

// Controls of the main dialog that the extraction updates.
enum { IDC_METER = 201, IDC_STATUS = 109 };

// Drains the message queue after a write; true when the user asked to abort.
bool PumpMessagesCheckAbort();
// Names the entry about to be unzipped in the status line (or the meter).
void ShowFileNameStatus();

#endif
