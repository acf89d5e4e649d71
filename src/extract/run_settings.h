// What one run was asked for. The run driver (reader.cpp) takes it from the
// session at the run's start and hands it to each module's begin call, so
// that the session is read in one file of the room and every module keeps
// what it needs in its own state.
#ifndef SFX_EXTRACT_RUN_SETTINGS_H
#define SFX_EXTRACT_RUN_SETTINGS_H

#include <stdint.h>

struct RunSettings {
  const char* imagePath;     // the image, which the directory is read from
  const char* targetFolder;  // where the entries go, in the run's form
  uint32_t nameMax;          // the longest stored name taken, in bytes
  // The image's names are UTF-8; on Windows NT that makes a wide run, whose
  // paths are UTF-8 and reach the system through the wide calls.
  bool utf8Names;
  bool wideRun;
  bool overwriteAll;  // existing files are replaced without a question
  bool askPassword;   // the next Unzip asks for a password first: as the run starts
};

#endif
