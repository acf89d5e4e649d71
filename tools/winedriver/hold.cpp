#include "hold.h"

#include <windows.h>

#include <stdio.h>

int RunHold(int argc, char**) {
  if (argc != 2) {
    fputs("usage: winedriver --hold\n", stderr);
    return 1;
  }
  // The first call starts explorer and waits until it is ready; the desktop
  // window is then explorer's, not this process's.
  HWND desktop = GetDesktopWindow();
  DWORD owner = 0;
  if (desktop) GetWindowThreadProcessId(desktop, &owner);
  if (!desktop || !owner || owner == GetCurrentProcessId()) {
    printf("ERROR\tno explorer draws the desktop (%lu)\n", GetLastError());
    return 1;
  }
  printf("HOLDING\t%lu\n", owner);
  fflush(stdout);
  // A thread with a message queue that never reads it would stall anyone
  // broadcasting to all queues: keep reading.
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
  return 0;
}
