// The 0x9901 field of a local entry's extra area: found while the area is
// passed over.
#ifndef SFX_EXTRACT_AES_FIELD_H
#define SFX_EXTRACT_AES_FIELD_H

#include <stdint.h>

#include "crypt/zip_aes.h"

// Takes the `extraLength` bytes of the extra area that follow the name;
// true with *field read when the area holds an AES field. A field of that
// tag that is not one the format defines, or a second one, is damage. The
// other fields are passed over unread; where they stop fitting the area,
// the rest is.
bool TakeAesField(uint32_t extraLength, ZipAesField* field);

#endif
