// The Deflate decoder's seam to its caller: where its input bytes come from
// and where a full output block goes. The reader and the entry writer define
// them.
#ifndef SFX_CORE_STREAM_H
#define SFX_CORE_STREAM_H

#include <stdint.h>

// Delivers the next input byte, zero-extended, into *place and returns 8;
// returns 0 and leaves *place alone when the entry's data is used up.
int NextInputByte(uint16_t* place);
// Hands the outCount bytes at outBuf on (meter, CRC, write) and empties it.
void FlushOutput();

#endif
