// Reporting: every failure is shown where it is found, then control returns
// to the innermost recovery point.
#include "core/report.h"

#include "core/interface.h"
#include "core/messages.h"
#include "core/state.h"
#include "core/wide_calls.h"

const char kCaption[] = "Folvex Self-Extractor";
const char kNoMemoryText[] = "not enough memory";
const char kHeaderCorruptText[] =
    "Folvex Self-Extractor header corrupt.  Possible cause:  bad disk or file transfer error";

enum {
  LOG_LINE_SIZE = NAME_TEXT_SIZE + MESSAGE_BUFFER_SIZE + 4,
};

// "image: text" with line breaks inside the text turned into blanks, so
// that a reader of the log finds one failure per line.
void LogFailure(const char* text) {
  if (gSession.logPath[0] == '\0') return;
  char line[LOG_LINE_SIZE];
  int length = 0;
  for (const char* p = gSession.imagePath; *p != '\0' && length < NAME_TEXT_SIZE; p++) line[length++] = *p;
  line[length++] = ':';
  line[length++] = ' ';
  for (const char* p = text; *p != '\0' && length < LOG_LINE_SIZE - 2; p++)
    line[length++] = (*p == '\r' || *p == '\n') ? ' ' : *p;
  line[length++] = '\r';
  line[length++] = '\n';
  HFILE log = OpenNamedFile(gSession.logPath, OPEN_WRITE);
  if (log == HFILE_ERROR) log = CreateNamedFile(gSession.logPath);
  if (log == HFILE_ERROR) return;
  _llseek(log, 0, FILE_END);
  _lwrite(log, line, (UINT)length);
  _lclose(log);
}

void ShowFailureBox(HWND owner, int exitCode, const char* text, UINT style) {
  gSession.exitCode = exitCode;
  if (gSession.unattended)
    LogFailure(text);
  else
    ShowMessageBox(owner, text, style);
}

void ReportFailure(int exitCode, const char* text) {
  gSession.exitCode = exitCode;
  ShowReportBox(text);
  AbortExtraction(ABORT_STOP);
}

void ReportFatal(const char* text) { ReportFailure(EXIT_DAMAGED, text); }

void ReportFatalMessage(int message) { ReportFatal(GetMessageText(message)); }

void ReportNamedFailure(int exitCode, const char* format, const char* name) {
  wsprintfA(gState.messageBuffer, format, name);
  ReportFailure(exitCode, gState.messageBuffer);
}

void ReportHeaderCorrupt() { ReportFatal(kHeaderCorruptText); }

void ReportHeaderCorruptNoMemory() { ReportFailure(EXIT_SYSTEM, kHeaderCorruptText); }

void ReportReadError(int code) {
  char codeText[16];
  wsprintfA(codeText, " <%d>", code);
  wsprintfA(gState.messageBuffer, GetMessageText(MSG_READ_ERROR), gSession.imagePath);
  lstrcatA(gState.messageBuffer, codeText);
  ReportFatal(gState.messageBuffer);
}

void CheckWrite(UINT written, UINT wanted, const char* name) {
  if (written == (UINT)HFILE_ERROR || written != wanted) {
    ReportNamedFailure(EXIT_SYSTEM, GetMessageText(MSG_WRITE_ERROR), name);
  }
  if (PumpMessagesCheckAbort()) AbortExtraction(ABORT_STOP);
}
