// The Windows side of codepage.h, through UTF-16 with the system's calls.
#ifdef _WIN32

#include <windows.h>

#include "mksfx/codepage.h"

namespace mksfx {

namespace {

// Measures with a null output first, then converts into a string of that size. Empty text is
// answered early because the system call treats a zero length as an error, which would look like
// invalid input.
bool ToWide(const std::string& text, int codePage, std::wstring* wide) {
  wide->clear();
  if (text.empty()) return true;
  int n = MultiByteToWideChar(UINT(codePage), MB_ERR_INVALID_CHARS, text.data(), int(text.size()),
                              nullptr, 0);
  if (n <= 0) return false;
  wide->resize(size_t(n));
  return MultiByteToWideChar(UINT(codePage), MB_ERR_INVALID_CHARS, text.data(), int(text.size()),
                             &(*wide)[0], n) == n;
}

// No best-fit substitutes: a character without its own form fails.
bool FromWide(const std::wstring& wide, int codePage, std::string* text) {
  text->clear();
  if (wide.empty()) return true;
  bool utf8 = codePage == CODEPAGE_UTF8;
  DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
  BOOL usedDefault = FALSE;
  // For UTF-8 the call fails if it is given a used-default flag, so null goes in and
  // WC_ERR_INVALID_CHARS catches lone surrogates instead. For other code pages usedDefault is what
  // tells that a character had no form there.
  BOOL* defaultFlag = utf8 ? nullptr : &usedDefault;
  int n = WideCharToMultiByte(UINT(codePage), flags, wide.data(), int(wide.size()), nullptr, 0,
                              nullptr, defaultFlag);
  // A substituted character still gives a positive length, so the length alone would not show the
  // loss.
  if (n <= 0 || usedDefault) return false;
  text->resize(size_t(n));
  n = WideCharToMultiByte(UINT(codePage), flags, wide.data(), int(wide.size()), &(*text)[0], n,
                          nullptr, defaultFlag);
  return n == int(text->size()) && !usedDefault;
}

}  // namespace

bool CodePageToUtf8(const std::string& text, int codePage, std::string* utf8) {
  std::wstring wide;
  return ToWide(text, codePage, &wide) && FromWide(wide, CODEPAGE_UTF8, utf8);
}

bool Utf8ToCodePage(const std::string& utf8, int codePage, std::string* text) {
  std::wstring wide;
  return ToWide(utf8, CODEPAGE_UTF8, &wide) && FromWide(wide, codePage, text);
}

}  // namespace mksfx

#endif
