#include "core/state.h"

#include <string.h>

#include "core/exit_code.h"

ExtractState gState;

void ResetExtractState() {
  memset(&gState, 0, sizeof gState);
  gState.currentDisk = 1;
  gState.pieceLeft = PIECE_TO_FILE_END;
  gState.overwriteAll = true;
  gState.exitCode = EXIT_STOPPED;  // nothing unzipped yet
}
