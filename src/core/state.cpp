#include "core/state.h"

#include <string.h>

ExtractState gState;

void ResetExtractState() {
  memset(&gState, 0, sizeof gState);
  gState.currentDisk = 1;
  gState.overwriteAll = true;
}
