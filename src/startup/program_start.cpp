// The process entry point. The stub is linked without the C runtime's start-up
// code: nothing runs before this, and it never returns.
#ifdef _WIN32
#include "startup/startup.h"

extern "C" void WINAPI ProgramStart(void) {
  ResetProcessState();
  const char* tail = FindCommandTail(GetCommandLineA());
  ExitProcess(SfxMain(GetModuleHandleA(nullptr), tail));
}
#endif
