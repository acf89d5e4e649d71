/*
 * Stands in for the user interface during an extraction: abort checks, status lines and font
 * creation update counters and a string that tests read back, and one chosen abort check puts the
 * abort question through MessageBoxA.
 */
#include "platform/native/ui_hooks.h"

#include "extract/paths.h"
#include "core/report.h"
#include "core/state.h"
#include "resources/catalog.h"
#include "startup/startup.h"
#include "ui/ui.h"

namespace {
int clickAt = 0;
int drains = 0;
int fontsCreated = 0;
std::string statusText;
}  // namespace

namespace native {
void ClickDuringDrain(int nth) {
  clickAt = nth;
  drains = 0;
}
int DrainCount() { return drains; }
const std::string& LastStatusText() { return statusText; }
int DialogFontsCreated() { return fontsCreated; }
void ResetUiHooks() {
  clickAt = 0;
  drains = 0;
  fontsCreated = 0;
  statusText.clear();
}
}  // namespace native

bool PumpMessagesCheckAbort() {
  drains++;
  // Drains count from 1 after ClickDuringDrain zeroes them, so with clickAt 3 the third call asks
  // and the fourth returns false again.
  if (clickAt == 0 || drains != clickAt) return false;
  int answer = MessageBoxA(gState.mainDialog, GetMessageText(MSG_ABORT_QUESTION), kCaption,
                           MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
  return answer == IDYES;
}

void ShowFileNameStatus() {
  char text[292];
  wsprintfA(text, GetMessageText(MSG_UNZIPPING), FileNamePart(gState.entryDisplayName));
  statusText = text;
}

void RegisterMeterClass(HINSTANCE) {}

HFONT CreateDialogFont() {
  fontsCreated++;
  return (HFONT)(intptr_t)0xF047;
}

// The same interim run as the stub's: there is no dialog yet.
bool RunMainDialog(HINSTANCE) {
  RunInterimExtraction();
  return true;
}
