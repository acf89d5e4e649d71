// Reporting: every failure is shown where it is found, then control returns
// to the innermost recovery point.
#include "core/report.h"

#include "core/interface.h"
#include "core/messages.h"
#include "core/state.h"

const char kCaption[] = "Folvex Self-Extractor";
const char kNoMemoryText[] = "not enough memory";
const char kHeaderCorruptText[] =
    "Folvex Self-Extractor header corrupt.  Possible cause:  bad disk or file transfer error";

void ReportFailure(int exitCode, const char* text) {
  gState.exitCode = exitCode;
  ShowReportBox(text);
  AbortExtraction(ABORT_STOP);
}

void ReportFatal(const char* text) { ReportFailure(EXIT_DAMAGED, text); }

void ReportHeaderCorrupt() { ReportFatal(kHeaderCorruptText); }

void ReportHeaderCorruptNoMemory() { ReportFailure(EXIT_SYSTEM, kHeaderCorruptText); }

void ReportReadError(int code) {
  char codeText[16];
  wsprintfA(codeText, " <%d>", code);
  wsprintfA(gState.messageBuffer, GetMessageText(MSG_READ_ERROR), gState.imagePath);
  lstrcatA(gState.messageBuffer, codeText);
  ReportFatal(gState.messageBuffer);
}

void CheckWrite(UINT written, UINT wanted) {
  if (written == (UINT)HFILE_ERROR || written != wanted) {
    wsprintfA(gState.messageBuffer, GetMessageText(MSG_WRITE_ERROR), gState.entryDisplayName);
    ReportFailure(EXIT_SYSTEM, gState.messageBuffer);
  }
  if (PumpMessagesCheckAbort()) AbortExtraction(ABORT_STOP);
}

void DrainQueueIfDue() {
  if (GetTickCount() - gState.lastDrainTick < DRAIN_INTERVAL_MS / 2) return;
  if (PumpMessagesCheckAbort()) AbortExtraction(ABORT_STOP);
}
