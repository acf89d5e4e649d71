// The Help and About buttons: two plain boxes owned by the main dialog.
#include "core/messages.h"
#include "core/report.h"
#include "core/session.h"
#include "core/wide_calls.h"
#include "core/path_text.h"
#include "ui/help_about.h"
#include "ui/ui.h"

enum { HELP_TEXT_SIZE = 500, ABOUT_TEXT_SIZE = 496 };

// The help text names the file through its one "%s"; a name too long for
// the box's buffer is replaced by "this self-extractor file".
void ShowHelp() {
  char text[HELP_TEXT_SIZE];
  const char* format = GetMessageText(MSG_HELP);
  const char* name = FileNamePart(ImagePath());
  if (lstrlenA(format) - 2 + lstrlenA(name) >= HELP_TEXT_SIZE) name = GetMessageText(MSG_THIS_FILE);
  wsprintfA(text, format, name);
  ShowMessageBox(MainDialogWindow(), text, MB_OK);
}

// The about text holds no placeholder (the build checks it), so it is taken
// as it stands, cut to the buffer.
void ShowAbout() {
  char text[ABOUT_TEXT_SIZE];
  CopyText(text, GetMessageText(MSG_ABOUT), ABOUT_TEXT_SIZE);
  MessageBoxA(MainDialogWindow(), text, kCaption, MB_OK);
}
