// The Help and About buttons of the main dialog.
#ifndef SFX_UI_HELP_ABOUT_H
#define SFX_UI_HELP_ABOUT_H

void ShowHelp();
void ShowAbout();

#endif
