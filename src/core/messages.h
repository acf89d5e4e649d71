// The numbered texts of the catalog. Their names come from the catalog's
// readable source through the build (message_ids.h), so a number is written
// down once.
#ifndef SFX_CORE_MESSAGES_H
#define SFX_CORE_MESSAGES_H

#include "message_ids.h"

// The text of a message, or "" when the catalog does not hold it. Defined by
// the catalog loader.
const char* GetMessageText(int index);

#endif
