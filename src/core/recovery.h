// The recovery point: where a report or a user's abort sends control back.
//
// A report shows its box and then abandons the work in progress: control goes
// back to the innermost recovery point with a code. The jump is a plain
// non-local jump, so the frames it crosses must hold nothing with a
// destructor, and it must never cross a Win32 callback or system frame: a
// window procedure that can reach a report sets a recovery point of its own
// and carries the outcome across that boundary itself.
#ifndef SFX_CORE_RECOVERY_H
#define SFX_CORE_RECOVERY_H

enum AbortCode { ABORT_CANCEL = 1, ABORT_STOP = 2 };

#if defined(_WIN32)
// The compiler's own jump buffer: five words, no runtime library needed.
typedef void* RecoveryBuffer[5];
#define SFX_SETJMP(b) __builtin_setjmp(b)
#define SFX_LONGJMP(b) __builtin_longjmp(b, 1)
#else
// The C library's jump, which the sanitizers know about.
#include <setjmp.h>
typedef jmp_buf RecoveryBuffer;
#define SFX_SETJMP(b) setjmp(b)
#define SFX_LONGJMP(b) longjmp(b, 1)
#endif

struct RecoveryPoint {
  RecoveryBuffer buffer;
  RecoveryPoint* outer;
  int code;  // the code the last return to this point carried
};

// Setting a recovery point, in the frame that stays alive:
//
//   RecoveryPoint point;
//   EnterRecoveryPoint(&point);
//   if (SFX_SETJMP(point.buffer) == 0) {
//     ... work that may report ...
//   } else {
//     ... came back through AbortExtraction; point.code holds the code ...
//   }
//   LeaveRecoveryPoint(&point);
//
// Locals of that frame changed after SFX_SETJMP and read after a return to
// it must be volatile.
void EnterRecoveryPoint(RecoveryPoint* point);
void LeaveRecoveryPoint(RecoveryPoint* point);
[[noreturn]] void AbortExtraction(int code);
// The point the next abort returns to, or absent outside every point.
RecoveryPoint* InnermostRecoveryPoint();
// No point in force, as a new process starts.
void ResetRecovery();

#endif
