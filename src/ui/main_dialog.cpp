// The main dialog, run modally by the main body.
//
// Boundary rule for whoever puts the real dialog here: the dialog procedure
// runs inside DialogBoxIndirectParamA, so a report must never jump from it
// to the start-up recovery point in SfxMain. Any handler that can reach a
// report (outside RunExtraction, which keeps its own point) sets a recovery
// point of its own; on a return to it the handler records that the start-up
// abort is pending, ends the dialog, and RunMainDialog returns false right
// after DialogBoxIndirectParamA, so that SfxMain ends at once.
#include "startup/startup.h"
#include "ui/ui.h"

// INTERIM: no dialog yet; the shared unattended run stands in for it and
// runs in no window procedure, so nothing needs carrying across.
bool RunMainDialog(HINSTANCE instance) {
  (void)instance;
  RunInterimExtraction();
  return true;
}
