// Multi-disk sets: disk prompts, volume labels and piece names.
#ifndef SFX_EXTRACT_MULTIDISK_H
#define SFX_EXTRACT_MULTIDISK_H

#include <stdint.h>

// Returns only with the wanted disk's piece open at its first byte; during
// a run, with a piece table, only once the piece matches its entry.
void PromptForDisk(uint16_t wanted, bool exeName);
// Reads a set's piece table from the image opened at start-up (nothing for
// an image without one).
void LoadPieceTable();
// Disk number from "PKBACK#" labels, 0xFFFF when there is none.
uint16_t ReadDiskNumberFromLabel(char drive);

#endif
