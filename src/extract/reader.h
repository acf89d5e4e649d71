// The run: its driver and the record walk over the appended archive.
// RunExtraction is declared in the seam (core/seam.h): the interface,
// above, starts it.
#ifndef SFX_EXTRACT_READER_H
#define SFX_EXTRACT_READER_H

#include "core/seam.h"  // RunExtraction

#endif
