/*
 * Keeps recovery points as a stack linked through `outer`; AbortExtraction jumps to the top one
 * without popping it, so the frame it lands in must still call LeaveRecoveryPoint.
 */
#include "core/recovery.h"

#include "core/state.h"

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
