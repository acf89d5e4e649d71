// The seam between the reader and the code below it that takes archive
// bytes (the decryption). The reader defines them.
#ifndef SFX_CORE_STREAM_H
#define SFX_CORE_STREAM_H

#include <stdint.h>

// Delivers the next input byte, zero-extended, into *place and returns 8;
// returns 0 and leaves *place alone when the entry's data is used up.
int NextInputByte(uint16_t* place);
// Copies the next `size` bytes of the archive to `to`; false when the file
// (the piece) holds fewer. Never follows onto another disk.
bool TakeArchiveBytes(void* to, uint32_t size);

#endif
