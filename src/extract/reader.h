// The run: its driver and the record walk over the appended archive.
// RunExtraction is declared with the interface (core/interface.h), which
// starts it.
#ifndef SFX_EXTRACT_READER_H
#define SFX_EXTRACT_READER_H

#include "core/interface.h"  // RunExtraction

#endif
