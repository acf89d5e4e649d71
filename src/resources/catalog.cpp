// The message catalog and the password dialog template: decoded from their
// compressed streams by the Deflate decoder, from memory into memory.
#include "resources/catalog.h"

#include <string.h>

#include "inflate/inflate.h"
#include "core/report.h"

enum { GUARD_FIRST = 0xDE, GUARD_SECOND = 0xAD };

static const char kNoResourceMemory[] = "no memory for resources";

// The catalog the texts are read from. One for the process: every room asks
// it for texts, through the seam, and none holds a context to hand it.
static struct MessageCatalog {
  char* block;  // CATALOG_BLOCK_SIZE bytes kept from the load to teardown, else absent
} catalog;

const char* CatalogBlock() { return catalog.block; }

void FreeMessageCatalog() {
  if (catalog.block) GlobalFree(catalog.block);
  catalog.block = nullptr;
}

void ResetMessageCatalog() { catalog.block = nullptr; }

// Runs a decoder of its own once over `stream` into `block`, never past
// `limit`, and returns where the decoded bytes end. Damage within the bound
// shows up elsewhere; a decoder that cannot be had is reported, with the
// block freed first.
static uint8_t* DecodeResource(const uint8_t* stream, uint32_t length, uint8_t* block,
                               uint8_t* limit) {
  InflateState* decoder = NewInflateState();
  if (!decoder) {
    LocalFree(block);
    ReportFailure(EXIT_SYSTEM, kNoMemoryText);
  }
  uint8_t* end = block;
  InflateInMemory(decoder, stream, length, &end, limit);
  FreeInflateState(decoder);
  return end;
}

void LoadCatalogFrom(const uint8_t* stream, uint32_t length, uint32_t textLength) {
  uint8_t* block = (uint8_t*)LocalAlloc(LPTR, CATALOG_BLOCK_SIZE);
  if (!block) ReportHeaderCorruptNoMemory();
  block[CATALOG_GUARD_POS] = GUARD_FIRST;
  block[CATALOG_GUARD_POS + 1] = GUARD_SECOND;

  // The decoder may run into the guard bytes but never past the block; a
  // catalog that reaches the guards is damaged whatever it wrote there.
  uint8_t* end = DecodeResource(stream, length, block, block + CATALOG_BLOCK_SIZE);
  if (end > block + CATALOG_GUARD_POS || block[CATALOG_GUARD_POS] != GUARD_FIRST ||
      block[CATALOG_GUARD_POS + 1] != GUARD_SECOND) {
    LocalFree(block);
    ReportHeaderCorrupt();
  }

  // Texts are kept in the OEM code page; the template after them is not text.
  OemToCharBuffA((const char*)block, (char*)block, textLength);

  char* kept = (char*)GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, CATALOG_BLOCK_SIZE);
  if (!kept) {
    LocalFree(block);
    ReportHeaderCorruptNoMemory();
  }
  memcpy(kept, block, CATALOG_BLOCK_SIZE);
  LocalFree(block);
  catalog.block = kept;
}

void LoadMessageCatalog() {
  LoadCatalogFrom(catalogStream, catalogStreamLength, catalogOffsets[CATALOG_MAIN_TEMPLATE]);
}

const char* GetMessageText(int index) { return catalog.block + catalogOffsets[index]; }

uint8_t* DecodePasswordTemplate() {
  uint8_t* block = (uint8_t*)LocalAlloc(LPTR, PASSWORD_TEMPLATE_BLOCK_SIZE);
  if (!block) ReportFailure(EXIT_SYSTEM, kNoResourceMemory);
  DecodeResource(passwordTemplateStream, passwordTemplateStreamLength, block,
                 block + PASSWORD_TEMPLATE_BLOCK_SIZE);
  return block;
}
