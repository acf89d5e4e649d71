// Sizes the message catalog and the dialog templates are held in; the stub
// and the build-time generator both go by them.
#ifndef SFX_CORE_CATALOG_SIZES_H
#define SFX_CORE_CATALOG_SIZES_H

enum CatalogSize {
  CATALOG_MESSAGES = 55,          // texts 0..54
  CATALOG_MAIN_TEMPLATE = 55,     // the main dialog template follows them
  CATALOG_BLOCK_SIZE = 5619,      // decoded catalog block
  CATALOG_GUARD_POS = 5617,       // two guard bytes from here on
  TEMPLATE_HANDOVER_SIZE = 1024,  // block a template is handed to the dialog in
  PASSWORD_TEMPLATE_BLOCK_SIZE = 600,
};

#endif
