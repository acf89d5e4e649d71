// The Help and About buttons of the main dialog.
#include "ui/help_about.h"

// Placeholders: the texts are not shown yet.
void ShowHelp() {}
void ShowAbout() {}
