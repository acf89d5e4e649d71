// The Run Folvex button of the main dialog.
#include "ui/launcher.h"

// Placeholder: nothing is started yet, so the dialog stays.
bool LaunchArchiver() { return false; }
