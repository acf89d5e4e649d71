// The compressed message catalog (texts 0..54, main dialog template at 55)
// and the compressed password dialog template.
#ifndef SFX_RESOURCES_CATALOG_H
#define SFX_RESOURCES_CATALOG_H

#include <stdint.h>

#include "core/catalog_sizes.h"
#include "core/messages.h"

// Produced at build time from the readable sources next to this file.
extern const uint32_t catalogOffsets[CATALOG_MESSAGES + 1];
extern const uint8_t catalogStream[];
extern const uint32_t catalogStreamLength;
extern const uint8_t passwordTemplateStream[];
extern const uint32_t passwordTemplateStreamLength;

void LoadMessageCatalog();
// The kept catalog: the texts, then the main dialog's template; absent
// before the load and after teardown.
const char* CatalogBlock();
void FreeMessageCatalog();
// No catalog, as a new process starts.
void ResetMessageCatalog();
// LoadMessageCatalog over any stream: decodes it, checks it fits before the
// guard bytes, converts the first textLength bytes from OEM to ANSI and keeps
// the result as the catalog. Tests feed damaged streams through it.
void LoadCatalogFrom(const uint8_t* stream, uint32_t length, uint32_t textLength);
// Decodes the password dialog template into a PASSWORD_TEMPLATE_BLOCK_SIZE
// block; reports "no memory for resources" when the block cannot be had.
uint8_t* DecodePasswordTemplate();

#endif
