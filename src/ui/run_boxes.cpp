// The boxes a run and its reports show, owned by the main dialog when there
// is one.
#include "core/interface.h"
#include "core/report.h"
#include "core/state.h"

void ShowReportBox(const char* text) {
  MessageBoxA(gState.mainDialog, text, kCaption, MB_OK | MB_ICONERROR);
}

int AskForDisk(const char* text) {
  return MessageBoxA(gState.mainDialog, text, kCaption, MB_ICONQUESTION | MB_ABORTRETRYIGNORE);
}

bool AskOkCancel(const char* text) {
  return MessageBoxA(gState.mainDialog, text, kCaption, MB_OKCANCEL) == IDOK;
}
