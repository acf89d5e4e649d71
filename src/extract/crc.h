// CRC-32 of ZIP: reflected polynomial 0xEDB88320, preset all ones, final
// complement (callers preset runningCrc and complement it at the end).
#ifndef SFX_EXTRACT_CRC_H
#define SFX_EXTRACT_CRC_H

#include <stdint.h>

void BuildCrcTable();
void CrcUpdate(const uint8_t* bytes, uint32_t count);

#endif
