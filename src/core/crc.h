// CRC-32 of ZIP: reflected polynomial 0xEDB88320, preset all ones, final
// complement (callers preset and complement). Below every room that checks
// data: the entries and the copied set (extract), the stub checksum
// (startup) and the keys of the traditional encryption (crypt).
#ifndef SFX_CORE_CRC_H
#define SFX_CORE_CRC_H

#include <stdint.h>

// Builds the tables once, at start-up, before any CRC is taken.
void BuildCrcTable();
// `crc` advanced over `count` bytes.
uint32_t CrcUpdate(uint32_t crc, const uint8_t* bytes, uint32_t count);
// The byte-wise table, for a step of one byte: table[(c ^ b) & 0xFF] ^ (c >> 8).
const uint32_t* CrcTable();

#endif
