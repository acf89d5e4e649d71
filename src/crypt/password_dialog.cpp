// The password dialog shown before a run.
#include "crypt/password_dialog.h"

// Placeholder: no dialog yet. The run goes on, and an encrypted entry then
// stops it with "No password specified".
bool PromptForPassword(HWND owner) {
  (void)owner;
  return true;
}
