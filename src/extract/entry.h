// One local entry: classify, create, fill, stamp, close, verify.
#ifndef SFX_EXTRACT_ENTRY_H
#define SFX_EXTRACT_ENTRY_H

#include <stdint.h>

#include "core/stream.h"  // FlushOutput

void ReadLocalEntry();

#endif
