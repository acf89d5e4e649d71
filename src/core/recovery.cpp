#include "core/recovery.h"

#include "platform/platform.h"

// The recovery points in force. One for the process, and global because the
// non-local abort needs it: a report or the user's abort is found deep
// inside any room, in frames that hold no context to carry the point.
static struct RecoveryChain {
  RecoveryPoint* innermost;  // where the next abort returns to; absent outside every point
} chain;

void ResetRecovery() { chain.innermost = nullptr; }

RecoveryPoint* InnermostRecoveryPoint() { return chain.innermost; }

void EnterRecoveryPoint(RecoveryPoint* point) {
  point->outer = chain.innermost;
  point->code = 0;
  chain.innermost = point;
}

void LeaveRecoveryPoint(RecoveryPoint* point) { chain.innermost = point->outer; }

void AbortExtraction(int code) {
  RecoveryPoint* point = chain.innermost;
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
