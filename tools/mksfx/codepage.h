// Converting entry names between a code page and UTF-8: the one seam where
// the Linux build uses iconv and the Windows build the system's calls.
#ifndef MKSFX_CODEPAGE_H
#define MKSFX_CODEPAGE_H

#include <string>

namespace mksfx {

enum { CODEPAGE_UTF8 = 65001 };

// The code pages names can be converted from and to: the ANSI code pages
// of Windows, the two OEM ones ZIP archives use, and UTF-8.
inline bool CodePageKnown(int codePage) {
  static const int kKnown[] = {437,  850,  874,  932,  936,  949,  950,  1250,         1251,
                               1252, 1253, 1254, 1255, 1256, 1257, 1258, CODEPAGE_UTF8};
  for (int known : kKnown)
    if (known == codePage) return true;
  return false;
}

// False when `text` is not valid in the code page.
bool CodePageToUtf8(const std::string& text, int codePage, std::string* utf8);
// False when `utf8` is not valid UTF-8 or a character has no form in the
// code page (no best-fit substitutes).
bool Utf8ToCodePage(const std::string& utf8, int codePage, std::string* text);

}  // namespace mksfx

#endif
