// The image: preparation and verification before any window exists.
#ifndef SFX_STARTUP_IMAGE_H
#define SFX_STARTUP_IMAGE_H

#include <stdint.h>

void PrepareImage();
bool VerifyEntryPoint();
// Whether the image lies on a floppy, a CD or a share: read in small blocks.
bool ImageOnSlowMedium();

#endif
