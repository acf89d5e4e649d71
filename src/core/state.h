// ExtractState: the one process-wide state every subsystem shares. The
// interface keeps its own (ui/): the dialogs' module, font and window in
// dialog_font.cpp, the shell's browser in browse.cpp, the run's progress and
// the meter in meter.cpp, the queue drain's clock in input_filter.cpp. So
// does the extraction (extract/): the archive input in archive_input.cpp,
// the entry in entry.cpp, the run's paths in paths.cpp, a set's pieces in
// multidisk.cpp; the CRC tables are core/crc.cpp's and the password
// crypt/password.cpp's.
#ifndef SFX_CORE_STATE_H
#define SFX_CORE_STATE_H

#include <stdint.h>

#include "platform/platform.h"
#include "core/recovery.h"
#include "core/session.h"

enum {
  MESSAGE_BUFFER_SIZE = 1025,  // wsprintfA writes at most 1,024 characters and the NUL
  HEADER_CAPTION_SIZE = 65,
  BUILD_INFO_SIZE = 512,
  START_PROMPT_SIZE = 514,
  DRAIN_INTERVAL_MS = 50,  // longest wait of the queue on a slow medium
};

struct ExtractState {
  // Start-up and environment.
  char* messageBuffer;  // 500 bytes
  RecoveryPoint* recoveryPoint;
  char* headerCaption;    // 65-byte block
  char* buildInfoText;    // 512-byte block
  char* startPromptText;  // 514-byte block, or absent
  char* catalog;          // kept catalog block, or absent
};

extern ExtractState gState;

// Puts every field back to its initial value (tests; start-up of a process).
void ResetExtractState();

#endif
