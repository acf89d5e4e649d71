// The password dialog shown before a run when the image asks for a password
// or the last entry read was encrypted. What is typed is kept once, in the
// stored password, and every other copy is wiped.
#include "ui/password_dialog.h"

#include <string.h>

#include "dialog_ids.h"

#include "core/catalog_sizes.h"
#include "core/session.h"
#include "core/messages.h"
#include "core/report.h"
#include "crypt/crypt.h"
#include "resources/catalog.h"
#include "ui/ui.h"

enum {
  PASSWORD_MAX = 254,  // characters taken from the field
};

static bool DialogFontPresent() { return DoubleByteCodePage() && DialogFont(); }

// The field is emptied before the dialog ends, on OK and Cancel alike, so
// that the typed text does not outlive the dialog in the control.
static void EndPasswordDialog(HWND dialog, INT_PTR result) {
  SetDlgItemTextA(dialog, IDC_PASSWORD_FIELD, "");
  EndDialog(dialog, result);
}

// OK with an empty field does nothing; otherwise the text replaces the
// stored password and the dialog ends, unless no block for it can be had.
// The text is read into a block of its own, wiped before it goes back.
static void AcceptPassword(HWND dialog) {
  char* typed = (char*)LocalAlloc(LMEM_FIXED | LMEM_ZEROINIT, PASSWORD_MAX + 1);
  if (!typed) {
    // As when the stored copy cannot be had: none is kept, the dialog stays.
    ForgetPassword();
    return;
  }
  int length = GetDlgItemTextA(dialog, IDC_PASSWORD_FIELD, typed, PASSWORD_MAX + 1);
  if (length > 0 && StorePassword(typed)) EndPasswordDialog(dialog, 1);
  WipeBytes(typed, PASSWORD_MAX + 1);
  LocalFree((HLOCAL)typed);
}

static INT_PTR CALLBACK PasswordDialogProc(HWND dialog, UINT message, WPARAM wParam,
                                           LPARAM lParam) {
  (void)lParam;
  switch (message) {
    case WM_INITDIALOG:
      if (DialogFontPresent()) SendMessageA(dialog, WM_SETFONT, (WPARAM)DialogFont(), TRUE);
      CentreDialogOnScreen(dialog);
      return TRUE;
    case WM_SETFONT: {
      HWND field = GetDlgItem(dialog, IDC_PASSWORD_FIELD);
      if (DialogFontPresent() && field) SendMessageA(field, WM_SETFONT, (WPARAM)DialogFont(), TRUE);
      return FALSE;
    }
    case WM_COMMAND:
      // The whole wParam: a command with notification code 0 only.
      if (wParam == IDOK) AcceptPassword(dialog);
      if (wParam == IDCANCEL) EndPasswordDialog(dialog, 0);
      return FALSE;
    default:
      return FALSE;
  }
}

// A password from -pwfile stands for the dialog once; under -y there is no
// dialog, and no password is a failure of the image's kind.
bool PromptForPassword(HWND owner) {
  if (!PasswordAskedFirst()) return true;
  if (StoredPassword() && TakeGivenPassword()) return true;
  if (Unattended()) {
    ShowFailureBox(owner, EXIT_DAMAGED, GetMessageText(MSG_NO_PASSWORD), 0);
    return false;
  }
  // Decoded afresh each time; reports "no memory for resources" itself.
  uint8_t* decoded = DecodePasswordTemplate();
  bool goOn = false;
  HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, PASSWORD_TEMPLATE_BLOCK_SIZE);
  void* locked = handle ? GlobalLock(handle) : nullptr;
  if (locked) {
    memcpy(locked, decoded, PASSWORD_TEMPLATE_BLOCK_SIZE);
    INT_PTR answer = DialogBoxIndirectParamA(DialogInstance(), (LPCDLGTEMPLATEA)locked, owner,
                                             PasswordDialogProc, 0);
    GlobalUnlock(handle);
    // 1 for OK, 0 for Cancel; -1 (no dialog could be made) counts as OK.
    goOn = (answer & 0xFF) != 0;
  }
  if (handle) GlobalFree(handle);
  LocalFree((HLOCAL)decoded);
  return goOn;
}
