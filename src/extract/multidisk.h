// Multi-disk sets: disk prompts, volume labels and piece names.
#ifndef SFX_EXTRACT_MULTIDISK_H
#define SFX_EXTRACT_MULTIDISK_H

#include <stdint.h>

// Returns only with the wanted disk's piece open at its first byte.
void PromptForDisk(uint16_t wanted, bool exeName);
// Disk number from "PKBACK#" labels, 0xFFFF when there is none.
uint16_t ReadDiskNumberFromLabel(char drive);

#endif
