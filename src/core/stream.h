// The seam between the reader and the code that takes bytes from it: where
// input bytes come from and where a full output block goes. The reader and
// the entry writer define them.
#ifndef SFX_CORE_STREAM_H
#define SFX_CORE_STREAM_H

#include <stdint.h>

// Delivers the next input byte, zero-extended, into *place and returns 8;
// returns 0 and leaves *place alone when the entry's data is used up.
int NextInputByte(uint16_t* place);
// Copies the next `size` bytes of the archive to `to`; false when the file
// (the piece) holds fewer. Never follows onto another disk.
bool TakeArchiveBytes(void* to, uint32_t size);
// Hands the outCount bytes at outBuf on (meter, CRC, write) and empties it.
void FlushOutput();

#endif
