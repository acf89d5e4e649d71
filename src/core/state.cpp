#include "core/state.h"

#include <string.h>

#include "core/exit_code.h"

ExtractState gState;

void ResetExtractState() {
  memset(&gState, 0, sizeof gState);
  ResetSession();
}
