// The main dialog's controls and limits.
#ifndef SFX_UI_MAIN_DIALOG_H
#define SFX_UI_MAIN_DIALOG_H

// Controls of the main dialog template.
enum MainDialogControl {
  IDC_UNZIP = 1,
  IDC_CLOSE = 2,
  IDC_PROMPT = 101,
  IDC_OVERWRITE = 102,
  IDC_EMPTY_TEXT = 103,
  IDC_HELP_BUTTON = 104,
  IDC_FOLDER_LABEL = 105,
  IDC_FOLDER = 106,
  IDC_HIDDEN_CHECK = 111,
  IDC_ABOUT_BUTTON = 112,
  IDC_RUN_ARCHIVER = 113,
  IDC_BROWSE = 115,
  IDC_STATUS = 109,
  IDC_METER = 201,
};

enum {
  PROMPT_NAME_MAX = 24,    // longer names are not spelled out in the prompt
  FOLDER_FIELD_MAX = 260,  // characters the folder field accepts
  METER_TIMER_ID = 69,
  METER_DELAY_MS = 500,
  METER_DELAY_LIMIT = 0x80000,  // end records from here on show the meter at once
};

#endif
