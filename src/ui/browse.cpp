// The Browse button of the main dialog.
#include "ui/folder.h"

// Placeholder: the shell's folder browser is not wired up yet.
void BrowseForTargetFolder(HWND dialog) { (void)dialog; }
