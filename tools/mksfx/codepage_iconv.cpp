// The Linux side of codepage.h, through glibc's iconv.
#ifndef _WIN32

#include <errno.h>
#include <iconv.h>

#include "mksfx/codepage.h"

namespace mksfx {

namespace {

std::string IconvName(int codePage) {
  return codePage == CODEPAGE_UTF8 ? "UTF-8" : "CP" + std::to_string(codePage);
}

// Strict conversion: any byte sequence that is invalid or has no form in
// the target fails, and so does any irreversible substitution.
bool Convert(const std::string& in, int from, int to, std::string* out) {
  iconv_t cd = iconv_open(IconvName(to).c_str(), IconvName(from).c_str());
  if (cd == iconv_t(-1)) return false;
  out->clear();
  char buffer[512];
  char* next = const_cast<char*>(in.data());
  size_t left = in.size();
  bool ok = true;
  while (ok) {
    char* put = buffer;
    size_t room = sizeof buffer;
    // Once the input is used up, a null input flushes a stateful target.
    bool flushing = left == 0;
    size_t result =
        flushing ? iconv(cd, nullptr, nullptr, &put, &room) : iconv(cd, &next, &left, &put, &room);
    out->append(buffer, size_t(put - buffer));
    if (result == size_t(-1) && errno == E2BIG) continue;
    ok = result == 0;
    if (flushing) break;
  }
  iconv_close(cd);
  return ok;
}

}  // namespace

bool CodePageToUtf8(const std::string& text, int codePage, std::string* utf8) {
  return Convert(text, codePage, CODEPAGE_UTF8, utf8);
}

bool Utf8ToCodePage(const std::string& utf8, int codePage, std::string* text) {
  return Convert(utf8, CODEPAGE_UTF8, codePage, text);
}

}  // namespace mksfx

#endif
