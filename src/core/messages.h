// The numbered texts of the catalog. Their names come from the catalog's
// readable source through the build (message_ids.h), so a number is written
// down once; their text comes through the seam (GetMessageText).
#ifndef SFX_CORE_MESSAGES_H
#define SFX_CORE_MESSAGES_H

#include "message_ids.h"

#include "core/seam.h"

#endif
