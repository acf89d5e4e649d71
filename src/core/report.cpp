// Reporting: every failure is shown where it is found, then control returns
// to the innermost recovery point.
#include "core/report.h"

#include "core/messages.h"
#include "core/seam.h"
#include "core/session.h"
#include "core/recovery.h"
#include "core/wide_calls.h"

const char kNoMemoryText[] = "not enough memory";
const char kHeaderCorruptText[] =
    "Folvex Self-Extractor header corrupt.  Possible cause:  bad disk or file transfer error";

enum {
  // The 4 extra bytes hold the colon and blank after the image path and the CR LF at the end.
  LOG_LINE_SIZE = NAME_TEXT_SIZE + MESSAGE_BUFFER_SIZE + 4,
};

// The reports' own state. One for the process: a report is made deep inside
// any room, whose frames hold no context to hand it a buffer.
static struct ReportText {
  char* messageBuffer;  // MESSAGE_BUFFER_SIZE bytes from start-up to teardown, else absent
} report;

char* MessageBuffer() { return report.messageBuffer; }

// A fixed block: its handle is its address.
void AllocateMessageBuffer() {
  report.messageBuffer = (char*)GlobalAlloc(GPTR, MESSAGE_BUFFER_SIZE);
}

void FreeMessageBuffer() {
  if (report.messageBuffer) GlobalFree(report.messageBuffer);
  report.messageBuffer = nullptr;
}

void ResetReports() { report.messageBuffer = nullptr; }

// "image: text" with line breaks inside the text turned into blanks, so
// that a reader of the log finds one failure per line.
void LogFailure(const char* text) {
  const char* logPath = LogPath();
  if (logPath[0] == '\0') return;
  char line[LOG_LINE_SIZE];
  int length = 0;
  for (const char* p = ImagePath(); *p != '\0' && length < NAME_TEXT_SIZE; p++) line[length++] = *p;
  line[length++] = ':';
  line[length++] = ' ';
  for (const char* p = text; *p != '\0' && length < LOG_LINE_SIZE - 2; p++)
    line[length++] = (*p == '\r' || *p == '\n') ? ' ' : *p;
  line[length++] = '\r';
  line[length++] = '\n';
  HFILE log = OpenNamedFile(logPath, OPEN_WRITE);
  if (log == HFILE_ERROR) log = CreateNamedFile(logPath);
  if (log == HFILE_ERROR) return;
  _llseek(log, 0, FILE_END);
  _lwrite(log, line, (UINT)length);
  _lclose(log);
}

void ShowFailureBox(HWND owner, int exitCode, const char* text, UINT style) {
  RecordExitCode(exitCode);
  if (Unattended())
    LogFailure(text);
  else
    ShowMessageBox(owner, text, style);
}

void ReportFailure(int exitCode, const char* text) {
  RecordExitCode(exitCode);
  ShowReportBox(text);
  AbortExtraction(ABORT_STOP);
}

void ReportFatal(const char* text) { ReportFailure(EXIT_DAMAGED, text); }

void ReportFatalMessage(int message) { ReportFatal(GetMessageText(message)); }

void ReportNamedFailure(int exitCode, const char* format, const char* name) {
  wsprintfA(report.messageBuffer, format, name);
  ReportFailure(exitCode, report.messageBuffer);
}

void ReportHeaderCorrupt() { ReportFatal(kHeaderCorruptText); }

void ReportHeaderCorruptNoMemory() { ReportFailure(EXIT_SYSTEM, kHeaderCorruptText); }

void ReportReadError(int code) {
  char codeText[16];
  wsprintfA(codeText, " <%d>", code);
  wsprintfA(report.messageBuffer, GetMessageText(MSG_READ_ERROR), ImagePath());
  lstrcatA(report.messageBuffer, codeText);
  ReportFatal(report.messageBuffer);
}

void CheckWrite(UINT written, UINT wanted, const char* name) {
  if (written == (UINT)HFILE_ERROR || written != wanted) {
    ReportNamedFailure(EXIT_SYSTEM, GetMessageText(MSG_WRITE_ERROR), name);
  }
  if (PumpMessagesCheckAbort()) AbortExtraction(ABORT_STOP);
}
