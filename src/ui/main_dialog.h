// The main dialog's controls and limits.
#ifndef SFX_UI_MAIN_DIALOG_H
#define SFX_UI_MAIN_DIALOG_H

// Controls of both dialog templates (MainDialogControl,
// PasswordDialogControl), named in src/resources/dialogs.txt.
#include "dialog_ids.h"

enum {
  PROMPT_NAME_MAX = 24,    // longer names are not spelled out in the prompt
  FOLDER_FIELD_MAX = 260,  // characters the folder field accepts
  METER_TIMER_ID = 69,
  METER_DELAY_MS = 500,
  METER_DELAY_LIMIT = 0x80000,  // end records from here on show the meter at once
};

#endif
