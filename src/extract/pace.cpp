#include "extract/pace.h"

#include "core/seam.h"
#include "core/session.h"

uint32_t NextPieceSize(uint32_t size, uint32_t moved, uint32_t elapsed) {
  if (size == 0) size = IO_BLOCK;
  if (elapsed > DRAIN_INTERVAL_MS / 2) {
    // As many whole blocks as take a quarter of the interval: 32-bit, as a
    // piece is at most IO_BLOCK bytes.
    uint32_t fit = moved * (DRAIN_INTERVAL_MS / 4) / elapsed / DISK_SET_BLOCK * DISK_SET_BLOCK;
    return fit < DISK_SET_BLOCK ? (uint32_t)DISK_SET_BLOCK : fit;
  }
  // Only a piece mostly filled tells how quick the medium is.
  if (elapsed < DRAIN_INTERVAL_MS / 4 && moved >= size / 2 && size < IO_BLOCK) return size * 2;
  return size;
}
