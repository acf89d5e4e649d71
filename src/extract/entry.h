// One local entry: classify, create, fill, stamp, close, verify.
#ifndef SFX_EXTRACT_ENTRY_H
#define SFX_EXTRACT_ENTRY_H

#include <stdint.h>

#include "core/stream.h"  // FlushOutput

void ReadLocalEntry();
// Meter position for the bytes flushed so far: bytesDone * 100 / total,
// 0 while the total is 0.
uint16_t ProgressPercent();

#endif
