#include "core/session.h"

#include <string.h>

#include "core/exit_code.h"

Session gSession;

void ResetSession() {
  memset(&gSession, 0, sizeof gSession);
  gSession.overwriteAll = true;
  gSession.exitCode = EXIT_STOPPED;  // nothing unzipped yet
}
