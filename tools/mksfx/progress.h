// A progress bar on the terminal for work that takes more than a moment:
// one line on stderr, redrawn in place, cleared when the step ends.
#ifndef MKSFX_PROGRESS_H
#define MKSFX_PROGRESS_H

#include <stdint.h>

namespace mksfx {

enum ProgressMode {
  PROGRESS_OFF,     // -q
  PROGRESS_AUTO,    // on a terminal, once a step has run for a moment
  PROGRESS_ALWAYS,  // --progress: from the start, wherever stderr goes
};

void SetProgressMode(ProgressMode mode);

// One step at a time: `label` names it, `total` is its amount of work.
void ProgressBegin(const char* label, uint64_t total);
void ProgressUpdate(uint64_t done);
void ProgressEnd();

}  // namespace mksfx

#endif
