// The password dialog shown before a run when the image asks for one.
#ifndef SFX_UI_PASSWORD_DIALOG_H
#define SFX_UI_PASSWORD_DIALOG_H

#include "platform/platform.h"

// True to go on with the extraction, false to cancel it. `owner` is the main
// dialog.
bool PromptForPassword(HWND owner);

#endif
