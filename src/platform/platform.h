// The one include through which the stub's logic reaches the operating system.
// On Windows it is the real API; the native build (tests, benchmarks) gets an
// emulation of exactly the calls and results the logic relies on
// (platform/native: files and drives, the registry, windows, dialogs, the
// message queue and drawing).
#ifndef SFX_PLATFORM_PLATFORM_H
#define SFX_PLATFORM_PLATFORM_H

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include "platform/native/win32_shim.h"
#endif

#endif
