// The boxes a run and its reports show, owned by the main dialog when there
// is one.
#include "core/seam.h"
#include "core/report.h"
#include "core/session.h"
#include "core/wide_calls.h"
#include "ui/ui.h"

// Under -y the report's exit code is already recorded; only the log hears.
void ShowReportBox(const char* text) {
  if (Unattended()) {
    LogFailure(text);
    return;
  }
  ShowMessageBox(MainDialogWindow(), text, MB_OK | MB_ICONERROR);
}

// Nobody can change a disk under -y: the wanted disk is missing, and that
// ends the run as a failure of the drive.
int AskForDisk(const char* text) {
  if (Unattended()) {
    ShowFailureBox(MainDialogWindow(), EXIT_SYSTEM, text, 0);
    return IDABORT;
  }
  return ShowMessageBox(MainDialogWindow(), text, MB_ICONQUESTION | MB_ABORTRETRYIGNORE);
}

bool AskOkCancel(const char* text) {
  if (Unattended()) {
    ShowFailureBox(MainDialogWindow(), EXIT_SYSTEM, text, 0);
    return false;
  }
  return ShowMessageBox(MainDialogWindow(), text, MB_OKCANCEL) == IDOK;
}
