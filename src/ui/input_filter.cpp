// The queue drain after each output write, and between slow reads when it
// is due: painting and timers go on, the mouse shows the hourglass, and a
// click or key on the main dialog asks whether to abort. Under -y nobody is
// there to answer: such input is dropped, so that a stray click cannot hold
// a script on a question.
#include "core/seam.h"
#include "core/session.h"
#include "core/recovery.h"
#include "core/messages.h"
#include "core/report.h"
#include "core/wide_calls.h"
#include "ui/ui.h"

// Empties the message queue without waiting, sorting each message into one of four treatments. Of
// the messages taken, only ordinary ones are dispatched to their windows. The first question asked
// ends the drain: Yes returns true, anything else returns false and leaves later messages queued
// for the next call.
enum InputClass { INPUT_ORDINARY, INPUT_CURSOR, INPUT_QUESTION, INPUT_IGNORED };

// The drain's own state: the reads of the walk ask it whether a drain is
// due, and have no context to carry it.
static struct QueueDrain {
  DWORD lastTick;  // GetTickCount at the last drain, or when the run began
} drain;

static InputClass ClassifyMessage(const MSG& message) {
  switch (message.message) {
    case WM_SETCURSOR:
    case WM_NCMOUSEMOVE:
    case WM_MOUSEMOVE:
      return INPUT_CURSOR;
    case WM_KEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK:
      return INPUT_QUESTION;
    case WM_CHAR:
      // Bit 31 of lParam is clear for a key press, whose character is dropped, and set for a
      // release.
      return (message.lParam & 0x80000000u) ? INPUT_QUESTION : INPUT_IGNORED;
    default:
      return INPUT_ORDINARY;
  }
}

static bool AimsAtMainDialog(HWND window) {
  HWND dialog = MainDialogWindow();
  return dialog && (window == dialog || GetParent(window) == dialog);
}

bool PumpMessagesCheckAbort() {
  drain.lastTick = GetTickCount();
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    switch (ClassifyMessage(message)) {
      case INPUT_CURSOR:
        SetCursor(LoadCursorA(nullptr, IDC_WAIT));
        break;
      case INPUT_ORDINARY:
        TranslateMessage(&message);
        DispatchMessageA(&message);
        break;
      case INPUT_IGNORED:
        break;
      case INPUT_QUESTION:
        if (!Unattended() && AimsAtMainDialog(message.hwnd)) {
          int answer = MessageBoxA(MainDialogWindow(), GetMessageText(MSG_ABORT_QUESTION), kCaption,
                                   MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
          return answer == IDYES;
        }
        break;
    }
  }
  return false;
}

void RestartQueueDrain() { drain.lastTick = GetTickCount(); }

void DrainQueueIfDue() {
  if (GetTickCount() - drain.lastTick < DRAIN_INTERVAL_MS / 2) return;
  if (PumpMessagesCheckAbort()) AbortExtraction(ABORT_STOP);
}
