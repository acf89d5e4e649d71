// The process exit code: how the run as a whole ended. A script that runs
// an image unattended tells success from failure by it.
#ifndef SFX_CORE_EXIT_CODE_H
#define SFX_CORE_EXIT_CODE_H

enum ExitCode {
  EXIT_COMPLETE = 0,  // every entry unzipped, or -info shown
  EXIT_STOPPED = 1,   // the user stopped: the start prompt, Close, an abort
  EXIT_DAMAGED = 2,   // the image or the archive: damage, read errors, unsafe names, passwords
  EXIT_SYSTEM = 3,    // nothing could be written there: folders, files, drive, disk, memory
};

#endif
