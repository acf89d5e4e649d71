// The image: preparation and verification before any window exists.
#ifndef SFX_STARTUP_IMAGE_H
#define SFX_STARTUP_IMAGE_H

#include <stdint.h>

void PrepareImage();
void OpenImage();
void VerifyStubCrc(uint32_t byteCount, uint32_t storedCrc, const uint8_t signature[8]);
void ReadHeaderStrings();
bool VerifyEntryPoint();

#endif
