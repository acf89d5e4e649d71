#include "support/system_texts.h"

#include <ctype.h>

#include "core/catalog_sizes.h"
#include "core/messages.h"
#include "core/report.h"

namespace fixture {
namespace {

// Texts shown without the catalog: before it is decoded, when memory runs
// out, and for names the walk refuses.
const char* const kFixedTexts[] = {
    kHeaderCorruptText,
    kNoMemoryText,
    "no memory for resources",
    "Unsafe file name in ZIP: %s.  The entry would be written outside the target folder.",
    "File name too long: %s",
    "ZIP damaged: file %s: more data than the %lu bytes declared.  Possible cause: file "
    "transfer error.",
};

// A read error names the place it was found after the text.
const char kReadErrorCode[] = " <%d>";

bool IsHex(char c) { return isxdigit((unsigned char)c) != 0; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool Match(const char* format, const char* text);

// One numeric conversion: at least one digit of its kind, then the rest.
bool MatchNumber(const char* rest, const char* text, bool hex, bool sign) {
  const char* p = text;
  if (sign && *p == '-') p++;
  const char* digits = p;
  while (hex ? IsHex(*p) : IsDigit(*p)) p++;
  if (p == digits) return false;
  // Any shorter run of digits as well: a digit may follow the conversion.
  for (const char* end = p; end > digits; end--)
    if (Match(rest, end)) return true;
  return false;
}

bool Match(const char* format, const char* text) {
  while (*format) {
    if (*format != '%') {
      if (*format != *text) return false;
      format++;
      text++;
      continue;
    }
    format++;
    if (*format == '%') {
      if (*text != '%') return false;
      format++;
      text++;
      continue;
    }
    while (*format == '-' || *format == '0' || *format == ' ' || *format == '#') format++;
    while (IsDigit(*format)) format++;
    if (*format == 'l') format++;
    char kind = *format++;
    switch (kind) {
      case 's':
        for (const char* end = text;; end++) {
          if (Match(format, end)) return true;
          if (*end == '\0') return false;
        }
      case 'd':
      case 'i':
        return MatchNumber(format, text, false, true);
      case 'u':
        return MatchNumber(format, text, false, false);
      case 'x':
      case 'X':
        return MatchNumber(format, text, true, false);
      case 'c':
        return *text != '\0' && Match(format, text + 1);
      default:
        return false;
    }
  }
  return *text == '\0';
}

}  // namespace

std::vector<std::string> LoadedCatalogTexts() {
  std::vector<std::string> texts;
  for (int i = 0; i < CATALOG_MESSAGES; i++) texts.push_back(GetMessageText(i));
  return texts;
}

bool FormatMatches(const std::string& format, const std::string& text) {
  return Match(format.c_str(), text.c_str());
}

bool IsSystemText(const std::string& text, const std::vector<std::string>& catalog) {
  if (text.empty()) return false;
  for (const char* fixed : kFixedTexts)
    if (FormatMatches(fixed, text)) return true;
  for (size_t i = 0; i < catalog.size(); i++) {
    const std::string& message = catalog[i];
    if (message.empty()) continue;
    if (FormatMatches(message, text)) return true;
    if ((int)i == MSG_READ_ERROR && FormatMatches(message + kReadErrorCode, text)) return true;
  }
  return false;
}

}  // namespace fixture
