// Reporting: every failure is shown where it is found, then control returns
// to the innermost recovery point.
#include "startup/report.h"

#include "extract/state.h"
#include "resources/catalog.h"
#include "ui/ui.h"

// Failures end in ReportFatal, which shows the text and hands over to AbortExtraction, which jumps
// to the newest recovery point. The points form a linked stack headed by gState.recoveryPoint. A
// jump does not pop its point, so the frame it lands in must still call LeaveRecoveryPoint.
const char kCaption[] = "Folvex Self-Extractor";
const char kHeaderCorruptText[] =
    "Folvex Self-Extractor header corrupt.  Possible cause:  bad disk or file transfer error";

enum { MSG_WRITE_ERROR = 35, MSG_READ_ERROR = 36 };

// The point is linked, not copied, so the caller's storage must stay alive until
// LeaveRecoveryPoint.
void EnterRecoveryPoint(RecoveryPoint* point) {
  point->outer = gState.recoveryPoint;
  point->code = 0;
  gState.recoveryPoint = point;
}

void LeaveRecoveryPoint(RecoveryPoint* point) { gState.recoveryPoint = point->outer; }

void AbortExtraction(int code) {
  RecoveryPoint* point = gState.recoveryPoint;
  if (!point) {
    // Only reachable through a programming error: nothing to return to.
#ifdef _WIN32
    ExitProcess(0);
#else
    __builtin_trap();
#endif
  }
  point->code = code;
  SFX_LONGJMP(point->buffer);
}

void ReportFatal(const char* text) {
  MessageBoxA(gState.mainDialog, text, kCaption, MB_OK | MB_ICONERROR);
  AbortExtraction(ABORT_STOP);
}

void ReportHeaderCorrupt() { ReportFatal(kHeaderCorruptText); }

void ReportReadError(int code) {
  char codeText[16];
  // The longest code, -2147483648, gives 14 characters and a NUL, which 16 bytes hold.
  wsprintfA(codeText, " <%d>", code);
  wsprintfA(gState.messageBuffer, GetMessageText(MSG_READ_ERROR), gState.imagePath);
  lstrcatA(gState.messageBuffer, codeText);
  ReportFatal(gState.messageBuffer);
}

void CheckWrite(UINT written) {
  // A short count fails too: 1000 bytes written of 4096 is an error.
  if (written == (UINT)HFILE_ERROR || written != (UINT)gState.outCount) {
    wsprintfA(gState.messageBuffer, GetMessageText(MSG_WRITE_ERROR), gState.entryDisplayName);
    ReportFatal(gState.messageBuffer);
  }
  // The user has just answered the abort question, so no further box is shown.
  if (PumpMessagesCheckAbort()) AbortExtraction(ABORT_STOP);
}

bool AskOkCancel(const char* text) {
  return MessageBoxA(gState.mainDialog, text, kCaption, MB_OKCANCEL) == IDOK;
}
