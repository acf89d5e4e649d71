// The image: preparation and verification before any window exists.
#ifndef SFX_STARTUP_IMAGE_H
#define SFX_STARTUP_IMAGE_H

#include <stdint.h>

void PrepareImage();
bool VerifyEntryPoint();

#endif
