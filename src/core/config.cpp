#include "core/config.h"

// The single copy of the signature in the stub's bytes.
SfxConfig sfxConfig = {
    {'Q', 'B', 'T', 0x01, 's', 'f', 'x', 0x02}, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, {0}, 0, {0}};
