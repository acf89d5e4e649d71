// The compressed message catalog (texts 0..51, main dialog template at 52)
// and the compressed password dialog template.
#ifndef SFX_RESOURCES_CATALOG_H
#define SFX_RESOURCES_CATALOG_H

#include <stdint.h>

enum {
  CATALOG_MESSAGES = 52,
  CATALOG_MAIN_TEMPLATE = 52,
  CATALOG_BLOCK_SIZE = 5619,
  CATALOG_GUARD_POS = 5617,
  TEMPLATE_HANDOVER_SIZE = 1024,
  PASSWORD_TEMPLATE_BLOCK_SIZE = 600,
};

// Produced at build time from the readable sources next to this file.
extern const uint32_t catalogOffsets[CATALOG_MESSAGES + 1];
extern const uint8_t catalogStream[];
extern const uint32_t catalogStreamLength;
extern const uint8_t passwordTemplateStream[];
extern const uint32_t passwordTemplateStreamLength;

void LoadMessageCatalog();
// LoadMessageCatalog over any stream: decodes it, checks it fits before the
// guard bytes, converts the first textLength bytes from OEM to ANSI and keeps
// the result as the catalog. Tests feed damaged streams through it.
void LoadCatalogFrom(const uint8_t* stream, uint32_t length, uint32_t textLength);
const char* GetMessageText(int index);
// Decodes the password dialog template into a PASSWORD_TEMPLATE_BLOCK_SIZE
// block; reports "no memory for resources" when the block cannot be had.
uint8_t* DecodePasswordTemplate();

#endif
