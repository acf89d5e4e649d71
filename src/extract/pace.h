// The sizes the run reads and writes in, and how they follow a slow medium.
// Shared by the byte source, the set's piece checks and the entry's writes.
#ifndef SFX_EXTRACT_PACE_H
#define SFX_EXTRACT_PACE_H

#include <stdint.h>

enum {
  IO_BLOCK = 65536,                // bytes per read and per write: one queue drain each
  IO_BUFFER_SIZE = IO_BLOCK + 20,  // allocated size of the input and output blocks
  DISK_SET_BLOCK = 2048,           // bytes per read from the removable disks of a set
};

// The size of the next piece on a medium where the last one, `moved` bytes
// of a piece of `size` (0: IO_BLOCK), took `elapsed` milliseconds: small
// enough that one takes at most half of DRAIN_INTERVAL_MS, so that with the
// drain after it the queue never waits the whole interval; doubled again
// while pieces are quick; between DISK_SET_BLOCK and IO_BLOCK.
uint32_t NextPieceSize(uint32_t size, uint32_t moved, uint32_t elapsed);

#endif
