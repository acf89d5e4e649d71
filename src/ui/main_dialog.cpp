// The main dialog: it names the target folder, holds the Overwrite box and
// runs the whole extraction inside its Unzip command.
//
// The dialog procedure runs inside DialogBoxIndirectParamA, so a report must
// never jump from it to the start-up recovery point in SfxMain. The handlers
// that can reach a report outside RunExtraction (which keeps its own point)
// run under a recovery point of their own; a return to it marks the start-up
// abort as pending and ends the dialog, and RunMainDialog then returns false
// so that SfxMain ends at once.
#include "ui/main_dialog.h"

#include <string.h>

#include "core/catalog_sizes.h"
#include "core/config.h"
#include "core/messages.h"
#include "core/recovery.h"
#include "core/report.h"
#include "core/session.h"
#include "core/recovery.h"
#include "core/wide_calls.h"
#include "ui/password_dialog.h"
#include "core/path_text.h"
#include "core/seam.h"
#include "ui/folder.h"
#include "ui/help_about.h"
#include "ui/meter.h"
#include "ui/launcher.h"
#include "ui/ui.h"

static const char kTitleFormat[] = "%s - %s";
static const char kUnsupportedFolderText[] =
    "The selected folder contains unsupported\ncharacters, please choose a different folder.";

static bool startupAbortPending;

// MSG_PROMPT with the image's name, or with MSG_THIS_FILE for a name longer
// than PROMPT_NAME_MAX characters.
static void FormatPromptText(char* buffer, const char* name) {
  if (ShownLength(name) > PROMPT_NAME_MAX) name = GetMessageText(MSG_THIS_FILE);
  wsprintfA(buffer, GetMessageText(MSG_PROMPT), name);
}

// "<caption> - <name>", or the header's caption (MSG_SETUP when it is
// empty or absent) when the image asks for a title of its own. `buffer`
// holds MESSAGE_BUFFER_SIZE bytes; the name is at most a path's length.
static void FormatDialogTitle(char* buffer, const char* name, const char* caption) {
  wsprintfA(buffer, kTitleFormat, kCaption, name);
  if (!(sfxConfig.flags & SFX_CUSTOM_TITLE)) return;
  const char* title = caption;
  if (!title || title[0] == '\0') title = GetMessageText(MSG_SETUP);
  CopyText(buffer, title, MESSAGE_BUFFER_SIZE);
  AnsiToRunText(buffer, MESSAGE_BUFFER_SIZE, sfxConfig.codePage);
}

// Made at start-up on a double-byte code page or for a wide run only.
static bool DialogFontPresent() { return DialogFont() != nullptr; }

// An empty field asks for the default; "." is the self-extractor's folder,
// which start-up made the current directory.
void ResolveTargetFolder() {
  if (gSession.targetFolder[0] == '\0') {
    DefaultTargetFolder(gSession.targetFolder);
  } else if (gSession.targetFolder[0] == '.' && gSession.targetFolder[1] == '\0') {
    GetCurrentFolder(gSession.targetFolder);
  }
}

enum {
  IMAGE_ICON_GROUP = 1,  // the stub's icon group; the builder's --icon takes its name
};

// The image's icon (the default one, or the publisher's from --icon) on the
// dialog's title bar and taskbar button, instead of the dialog's generic one.
static void ShowImageIcon(HWND dialog) {
  HICON icon = LoadIconA(DialogInstance(), MAKEINTRESOURCEA(IMAGE_ICON_GROUP));
  if (!icon) return;
  SendMessageA(dialog, WM_SETICON, ICON_BIG, (LPARAM)icon);
  SendMessageA(dialog, WM_SETICON, ICON_SMALL, (LPARAM)icon);
}

static BOOL OnInitDialog(HWND dialog, const char* caption) {
  ShowImageIcon(dialog);
  if (DialogFontPresent()) SendMessageA(dialog, WM_SETFONT, (WPARAM)DialogFont(), TRUE);
  CentreDialogOnScreen(dialog);
  if (!FolderBrowserAvailable()) DestroyWindow(GetDlgItem(dialog, IDC_BROWSE));
  CheckDlgButton(dialog, IDC_OVERWRITE, gSession.overwriteAll ? BST_CHECKED : BST_UNCHECKED);
  ShowWindow(GetDlgItem(dialog, IDC_METER), SW_HIDE);

  const char* name = FileNamePart(gSession.imagePath);
  char text[MESSAGE_BUFFER_SIZE];
  FormatPromptText(text, name);
  SetItemText(dialog, IDC_PROMPT, text);
  FormatDialogTitle(text, name, caption);
  SetTitleText(dialog, text);

  SendDlgItemMessageA(dialog, IDC_FOLDER, EM_LIMITTEXT, FOLDER_FIELD_MAX, 0);
  ResolveTargetFolder();
  SetItemText(dialog, IDC_FOLDER, gSession.targetFolder);
  SetMainDialogWindow(dialog);
  ShowWindow(GetDlgItem(dialog, IDC_HIDDEN_CHECK), SW_HIDE);
  SetDlgItemTextA(dialog, IDC_STATUS, "");
  if (gSession.autoUnzip) PostMessageA(dialog, WM_COMMAND, IDC_UNZIP, 0);
  SetForegroundWindow(dialog);
  SetActiveWindow(dialog);
  return TRUE;
}

// The dialog manager's own WM_SETFONT comes before the controls exist; the
// one sent at initialisation reaches the two texts.
static void OnSetFont(HWND dialog) {
  if (!DialogFontPresent()) return;
  const int texts[] = {IDC_PROMPT, IDC_STATUS};
  for (int id : texts) {
    HWND control = GetDlgItem(dialog, id);
    if (control) SendMessageA(control, WM_SETFONT, (WPARAM)DialogFont(), TRUE);
  }
}

static void ReportResult(HWND dialog, int result) {
  if (result != 0) {
    SetDlgItemTextA(dialog, IDC_STATUS, GetMessageText(MSG_ABORTED));
    EndDialog(dialog, 1);
    return;
  }
  char text[MESSAGE_BUFFER_SIZE];
  wsprintfA(text, GetMessageText(MSG_UNZIPPED), RunProgress().filesDone);
  SetDlgItemTextA(dialog, IDC_STATUS, text);
  if (gSession.autoUnzip) {
    PostMessageA(dialog, WM_COMMAND, IDC_CLOSE, 0);
  } else {
    MessageBoxA(MainDialogWindow(), text, kCaption, MB_OK);
  }
}

// Close becomes the default button for good, so that Enter after a run
// closes the dialog instead of unzipping again.
static void MakeCloseTheDefault(HWND dialog) {
  SendMessageA(dialog, DM_SETDEFID, IDC_CLOSE, 0);
  SendDlgItemMessageA(dialog, IDC_UNZIP, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
  SendDlgItemMessageA(dialog, IDC_CLOSE, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
  EnableWindow(GetDlgItem(dialog, IDC_UNZIP), FALSE);
}

// False when the folder cannot be used; the user has been told why.
static bool ReadTargetFolder(HWND dialog) {
  GetItemText(dialog, IDC_FOLDER, gSession.targetFolder,
              gSession.wideRun ? NAME_TEXT_SIZE : PATH_TEXT_SIZE);
  const char* refusal = nullptr;
  if (gSession.targetFolder[0] == '\0') {
    refusal = GetMessageText(MSG_NO_FOLDER);
  } else if (!gSession.wideRun && HasDbcsSeparator(gSession.targetFolder)) {
    refusal = kUnsupportedFolderText;
  }
  if (!refusal) return true;
  if (gSession.unattended)
    ShowFailureBox(dialog, EXIT_SYSTEM, refusal, 0);
  else
    MessageBoxA(dialog, refusal, kCaption, MB_OK | MB_ICONSTOP);
  return false;
}

static BOOL OnUnzip(HWND dialog) {
  MakeCloseTheDefault(dialog);
  gSession.overwriteAll = IsDlgButtonChecked(dialog, IDC_OVERWRITE) == BST_CHECKED;
  if (ReadTargetFolder(dialog)) {
    SetDlgItemTextA(dialog, IDC_STATUS, "");
    if (!PromptForPassword(dialog)) {
      // Under -y the failure is recorded; nobody would press Close.
      if (gSession.unattended) EndDialog(dialog, 1);
      EnableWindow(GetDlgItem(dialog, IDC_UNZIP), TRUE);
      return TRUE;
    }
    PrepareMeter(dialog);
    int result = RunExtraction();
    StopMeterTimer(dialog);
    FinishMeter(dialog);
    ReportResult(dialog, result);
  } else if (gSession.unattended) {
    EndDialog(dialog, 1);
  }
  EnableWindow(GetDlgItem(dialog, IDC_UNZIP), TRUE);
  return FALSE;
}

// Matched on the whole wParam: only clicks (and Enter and Escape, which the
// dialog manager reports as commands 1 and 2) act.
static BOOL OnCommand(HWND dialog, WPARAM command) {
  switch (command) {
    case IDC_UNZIP:
      return OnUnzip(dialog);
    case IDC_CLOSE:
      EndDialog(dialog, 1);
      return TRUE;
    case IDC_HELP_BUTTON:
      ShowHelp();
      return TRUE;
    case IDC_ABOUT_BUTTON:
      ShowAbout();
      return TRUE;
    case IDC_RUN_ARCHIVER:
      if (LaunchArchiver()) EndDialog(dialog, 1);
      return TRUE;
    case IDC_BROWSE:
      BrowseForTargetFolder(dialog, gSession.targetFolder);
      return TRUE;
    default:
      return FALSE;
  }
}

// Runs a handler that can reach a report under a recovery point of its own,
// so that the jump never crosses the dialog manager's frames.
static INT_PTR HandleGuarded(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  RecoveryPoint point;
  volatile INT_PTR result = FALSE;
  EnterRecoveryPoint(&point);
  if (SFX_SETJMP(point.buffer) == 0) {
    result = message == WM_INITDIALOG ? OnInitDialog(dialog, (const char*)lParam)
                                      : OnCommand(dialog, wParam);
  } else {
    startupAbortPending = true;
    EndDialog(dialog, 1);
    result = TRUE;
  }
  LeaveRecoveryPoint(&point);
  return result;
}

// WM_INITDIALOG's lParam is the caption RunMainDialog was given.
static INT_PTR CALLBACK MainDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
    case WM_COMMAND:
      return HandleGuarded(dialog, message, wParam, lParam);
    case WM_SETFONT:
      OnSetFont(dialog);
      return FALSE;
    case WM_TIMER:
      // The meter is never shown while a box or the password dialog is open.
      if (wParam == METER_TIMER_ID && GetLastActivePopup(dialog) == dialog)
        ShowMeterAfterDelay(dialog);
      return FALSE;
    default:
      return FALSE;
  }
}

// The template sits in the catalog on no particular boundary; the dialog
// manager wants it on a 4-byte one, which a fresh global block gives.
bool RunMainDialog(HINSTANCE instance, const char* caption) {
  startupAbortPending = false;
  // Without the block there is no dialog and nothing is unzipped.
  RecordExitCode(EXIT_SYSTEM);
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, TEMPLATE_HANDOVER_SIZE);
  if (!block) return true;
  void* handover = GlobalLock(block);
  if (handover) {
    RecordExitCode(EXIT_STOPPED);
    memcpy(handover, GetMessageText(CATALOG_MAIN_TEMPLATE), TEMPLATE_HANDOVER_SIZE);
    RunDialogBox(instance, handover, MainDialogProc, (LPARAM)caption);
    GlobalUnlock(block);
  }
  GlobalFree(block);
  return !startupAbortPending;
}

void ResetInterfaceState() {
  ResetDialogShare();
  ResetFolderBrowser();
  ResetProgress();
}
