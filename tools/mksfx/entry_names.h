// Entry names for the image: every name converted to the ANSI code page the
// image is meant for (the stub writes names through the ANSI calls), or
// with `unicode` kept as UTF-8 for the wide calls; refused when the stub
// would refuse it or when it has no form there.
#ifndef MKSFX_ENTRY_NAMES_H
#define MKSFX_ENTRY_NAMES_H

#include "mksfx/zip_input.h"

namespace mksfx {

enum : uint16_t { ZIP_FLAG_UTF8 = 0x0800 };
enum : uint16_t { ZIP_EXTRA_UNICODE_PATH = 0x7075 };

struct NameOptions {
  int codePage = 1252;     // of the image
  int fromCodePage = 437;  // of names that are not marked as UTF-8
  bool unicode = false;    // names stay UTF-8 and carry bit 11
};

// A name is read as UTF-8 when flag bit 11 is set or a Unicode path extra
// field (0x7075) matches it, else in `fromCodePage`. Both headers get the
// converted name and the 0x7075 fields are dropped; bit 11 is cleared, or
// with `unicode` set on every entry, whose name then is the UTF-8 text.
void ConvertEntryNames(SourceArchive& archive, const NameOptions& options);

}  // namespace mksfx

#endif
