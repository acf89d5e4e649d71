// The report entry points every subsystem calls. Each shows its box where the
// failure is found, then returns to the innermost recovery point. Defined
// here, below every subsystem; the box itself comes through the seam
// (core/seam.h).
#ifndef SFX_CORE_REPORT_H
#define SFX_CORE_REPORT_H

#include "core/exit_code.h"
#include "core/recovery.h"
#include "platform/platform.h"

enum {
  MESSAGE_BUFFER_SIZE = 1025,  // wsprintfA writes at most 1,024 characters and the NUL
};

// The block a report's text (and a run's question) is formatted into,
// MESSAGE_BUFFER_SIZE bytes: had at start-up, before the start-up recovery
// point, and freed at teardown. Absent before, after, and when it could not
// be had (start-up reports that once the point is set).
char* MessageBuffer();
void AllocateMessageBuffer();
void FreeMessageBuffer();
// No block, as a new process starts.
void ResetReports();

// Codes of ReportReadError: where a read came up short.
enum ReadErrorCode {
  READ_ERROR_NAME = 1,
  READ_ERROR_DATA = 2,
  READ_ERROR_LOCAL_HEADER_NEXT_DISK = 3,
  READ_ERROR_LOCAL_HEADER = 4,
  READ_ERROR_CENTRAL_HEADER = 6,
  READ_ERROR_END_RECORD = 7,
  READ_ERROR_SIGNATURE_NEXT_DISK = 8,
  READ_ERROR_SIGNATURE = 9,
  READ_ERROR_ENCRYPTION_HEADER = 14,
};

extern const char kHeaderCorruptText[];  // shown before the catalog exists
extern const char kNoMemoryText[];       // "not enough memory"

// Appends the text as one line to the log named by -log: (nothing when
// none was named; a log that cannot be written changes nothing else).
void LogFailure(const char* text);
// A box that tells of a failure, or under -y its log line; the exit code is
// recorded either way.
void ShowFailureBox(HWND owner, int exitCode, const char* text, UINT style);

// Shows the failure, records it as the exit code and returns to the
// innermost recovery point. ReportFatal is the usual case, EXIT_DAMAGED.
[[noreturn]] void ReportFailure(int exitCode, const char* text);
[[noreturn]] void ReportFatal(const char* text);
// ReportFatal with the catalog's message `message`.
[[noreturn]] void ReportFatalMessage(int message);
// The same with a text made from `format` and the one name it holds.
[[noreturn]] void ReportNamedFailure(int exitCode, const char* format, const char* name);
[[noreturn]] void ReportHeaderCorrupt();
// The same box for a block that could not be allocated at start-up; the
// exit code tells the two apart.
[[noreturn]] void ReportHeaderCorruptNoMemory();
[[noreturn]] void ReportReadError(int code);
// Checks the count _lwrite returned against the count asked for (a write to
// the file `name`), then lets the user abort. Returns only when the write
// was whole and nobody asked to stop.
void CheckWrite(UINT written, UINT wanted, const char* name);

#endif
