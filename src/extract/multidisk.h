// Multi-disk sets: disk prompts, volume labels and piece names.
#ifndef SFX_EXTRACT_MULTIDISK_H
#define SFX_EXTRACT_MULTIDISK_H

#include <stdint.h>

// Returns only with the wanted disk's piece open at its first byte.
void PromptForDisk(uint16_t wanted, bool exeName);
// The same for the walk, the piece named as the set's pieces are: with a
// piece table, it returns only once the piece matches its entry, open at
// its first archive byte and read no further than the entry's size.
void TakePiece(uint16_t wanted);
// Reads a set's piece table from the image opened at start-up (nothing for
// an image without one).
void LoadPieceTable();
// Disk number from "PKBACK#" labels, 0xFFFF when there is none.
uint16_t ReadDiskNumberFromLabel(char drive);

#endif
