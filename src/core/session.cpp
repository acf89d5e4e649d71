#include "core/session.h"

#include <string.h>

#include "core/exit_code.h"

Session gSession;

const char* ImagePath() { return gSession.imagePath; }
const char* AnsiImagePath() {
  return gSession.wideRun ? gSession.imagePathAnsi : gSession.imagePath;
}
bool WideRun() { return gSession.wideRun; }
bool DoubleByteCodePage() { return gSession.doubleByteCodePage; }
bool Unattended() { return gSession.unattended; }
const char* LogPath() { return gSession.logPath; }
bool PasswordAskedFirst() { return gSession.askPassword; }

bool TakeGivenPassword() {
  if (!gSession.passwordGiven) return false;
  gSession.passwordGiven = false;
  return true;
}

void RecordExitCode(int code) { gSession.exitCode = code; }

void ResetSession() {
  memset(&gSession, 0, sizeof gSession);
  gSession.overwriteAll = true;
  RecordExitCode(EXIT_STOPPED);  // nothing unzipped yet
}
