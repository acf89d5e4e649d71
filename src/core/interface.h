// Kept only for the extraction's files, which still include it: the seam
// they reach the interface through is core/seam.h.
#ifndef SFX_CORE_INTERFACE_H
#define SFX_CORE_INTERFACE_H

#include "core/seam.h"

#endif
