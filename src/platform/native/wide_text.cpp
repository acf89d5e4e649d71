// UTF-16, UTF-8 and the ANSI code pages: MultiByteToWideChar and
// WideCharToMultiByte with Windows' length conventions, and the conversions
// the W calls use to keep their text as UTF-8 (as Wine keeps host names).
// The code pages come from glibc's iconv ("CP1252", "CP932"...).
#include <errno.h>
#include <iconv.h>
#include <string.h>

#include <string>
#include <vector>

#include "platform/native/internal.h"

namespace native {
namespace detail {
namespace {

typedef std::vector<uint32_t> CodePoints;

const uint32_t kReplacement = 0xFFFD;
const char kDefaultChar[] = "?";

bool IsSurrogate(uint32_t point) { return point >= 0xD800 && point <= 0xDFFF; }

// An unpaired surrogate is kept as its own value, for the caller to refuse
// or replace; false when there was one.
bool PointsOfWide(LPCWSTR text, size_t count, CodePoints* points) {
  bool paired = true;
  for (size_t i = 0; i < count; ++i) {
    uint32_t unit = text[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < count && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      points->push_back(0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00u));
      ++i;
      continue;
    }
    if (IsSurrogate(unit)) paired = false;
    points->push_back(unit);
  }
  return paired;
}

size_t WideLength(LPCWSTR text, int count) {
  if (!text) return 0;
  if (count >= 0) return (size_t)count;
  size_t length = 0;
  while (text[length]) ++length;
  return length;
}

void AppendWide(uint32_t point, WideText* out) {
  if (point >= 0x10000) {
    point -= 0x10000;
    out->push_back((WCHAR)(0xD800 + (point >> 10)));
    out->push_back((WCHAR)(0xDC00 + (point & 0x3FF)));
  } else {
    out->push_back((WCHAR)point);
  }
}

void AppendUtf8(uint32_t point, std::string* out) {
  if (IsSurrogate(point)) point = kReplacement;
  if (point < 0x80) {
    *out += (char)point;
  } else if (point < 0x800) {
    *out += (char)(0xC0 | (point >> 6));
    *out += (char)(0x80 | (point & 0x3F));
  } else if (point < 0x10000) {
    *out += (char)(0xE0 | (point >> 12));
    *out += (char)(0x80 | ((point >> 6) & 0x3F));
    *out += (char)(0x80 | (point & 0x3F));
  } else {
    *out += (char)(0xF0 | (point >> 18));
    *out += (char)(0x80 | ((point >> 12) & 0x3F));
    *out += (char)(0x80 | ((point >> 6) & 0x3F));
    *out += (char)(0x80 | (point & 0x3F));
  }
}

// Strict: false on an overlong form, a surrogate, a value above U+10FFFF or
// a cut or stray sequence.
bool PointsOfUtf8(const std::string& text, CodePoints* points) {
  size_t i = 0;
  while (i < text.size()) {
    unsigned char lead = (unsigned char)text[i];
    int extra = lead < 0x80                    ? 0
                : lead >= 0xC2 && lead <= 0xDF ? 1
                : lead >= 0xE0 && lead <= 0xEF ? 2
                : lead >= 0xF0 && lead <= 0xF4 ? 3
                                               : -1;
    if (extra < 0 || text.size() - i <= (size_t)extra) return false;
    uint32_t point = extra == 0 ? lead : lead & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
      unsigned char next = (unsigned char)text[i + (size_t)k];
      if ((next & 0xC0) != 0x80) return false;
      point = point << 6 | (next & 0x3F);
    }
    static const uint32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
    if (point < kSmallest[extra] || point > 0x10FFFF || IsSurrogate(point)) return false;
    points->push_back(point);
    i += (size_t)extra + 1;
  }
  return true;
}

UINT ActualCodePage(UINT codePage) { return codePage == CP_ACP ? CurrentCodePage() : codePage; }

std::string IconvName(UINT codePage) {
  codePage = ActualCodePage(codePage);
  if (codePage == CP_UTF8) return "UTF-8";
  return "CP" + std::to_string(codePage);
}

// Decodes `length` bytes. A byte the code page cannot decode sets *invalid
// and stands for U+FFFD in UTF-8, else for the code point of its value (what
// Windows gives for the holes of 1252). False when iconv lacks the code page.
bool PointsOfAnsi(UINT codePage, const char* text, size_t length, CodePoints* points,
                  bool* invalid) {
  iconv_t decoder = iconv_open("UTF-32LE", IconvName(codePage).c_str());
  if (decoder == (iconv_t)-1) return false;
  bool isUtf8 = ActualCodePage(codePage) == CP_UTF8;
  char* in = const_cast<char*>(text);
  size_t left = length;
  while (left > 0) {
    unsigned char decoded[256];
    char* out = (char*)decoded;
    size_t room = sizeof decoded;
    size_t result = iconv(decoder, &in, &left, &out, &room);
    int failure = result == (size_t)-1 ? errno : 0;
    for (unsigned char* p = decoded; p + 4 <= (unsigned char*)out; p += 4)
      points->push_back((uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 |
                        (uint32_t)p[3] << 24);
    if (failure == EILSEQ || failure == EINVAL) {
      points->push_back(isUtf8 ? kReplacement : (unsigned char)*in);
      *invalid = true;
      ++in;
      --left;
      iconv(decoder, nullptr, nullptr, nullptr, nullptr);
    } else if (failure != 0 && failure != E2BIG) {
      iconv_close(decoder);
      return false;
    }
  }
  iconv_close(decoder);
  return true;
}

// The code page's own form of one code point: one that decodes back to the
// same point (so no best fit, as with WC_NO_BEST_FIT_CHARS). False when
// there is none.
bool AnsiOfPoint(UINT codePage, iconv_t encoder, uint32_t point, std::string* out) {
  if (ActualCodePage(codePage) == CP_UTF8) {
    AppendUtf8(point, out);
    return true;
  }
  if (IsSurrogate(point)) return false;
  unsigned char in[4] = {(unsigned char)point, (unsigned char)(point >> 8),
                         (unsigned char)(point >> 16), (unsigned char)(point >> 24)};
  char encoded[16];
  char* inPointer = (char*)in;
  size_t inLeft = sizeof in;
  char* outPointer = encoded;
  size_t room = sizeof encoded;
  size_t result = iconv(encoder, &inPointer, &inLeft, &outPointer, &room);
  iconv(encoder, nullptr, nullptr, &outPointer, &room);
  iconv(encoder, nullptr, nullptr, nullptr, nullptr);
  std::string bytes(encoded, (size_t)(outPointer - encoded));
  if (result == (size_t)-1) {
    // A hole of the code page holds the code point of its value.
    if (point < 0x80 || point > 0xFF) return false;
    bytes.assign(1, (char)point);
  }
  CodePoints back;
  bool invalid = false;
  if (!PointsOfAnsi(codePage, bytes.data(), bytes.size(), &back, &invalid) || back.size() != 1 ||
      back[0] != point)
    return false;
  *out += bytes;
  return true;
}

// A few of the look-alikes Windows' best-fit tables give a character that
// has no form of its own in the code page (0: none): the fullwidth forms
// their ASCII letters, the division slash a '/', Omega an 'O'. As on
// Windows, a best fit sets no default-character flag.
uint32_t BestFitOf(uint32_t point) {
  if (point >= 0xFF01 && point <= 0xFF5E) return point - 0xFF01 + 0x21;
  switch (point) {
    case 0x0100:
      return 'A';
    case 0x0101:
      return 'a';
    case 0x03A9:
      return 'O';
    case 0x2044:
      return '/';  // fraction slash
    case 0x2215:
      return '/';  // division slash
    case 0x2216:
      return '\\';  // set minus
    default:
      return 0;
  }
}

// Encodes in the code page; a point without a form of its own takes its
// best fit where `bestFit` allows and there is one, else becomes
// `defaultChar` and sets *usedDefault. False when iconv lacks the code page.
bool AnsiOfPoints(UINT codePage, const CodePoints& points, const std::string& defaultChar,
                  std::string* out, bool* usedDefault, bool bestFit = false) {
  iconv_t encoder = (iconv_t)-1;
  if (ActualCodePage(codePage) != CP_UTF8) {
    encoder = iconv_open(IconvName(codePage).c_str(), "UTF-32LE");
    if (encoder == (iconv_t)-1) return false;
  }
  for (uint32_t point : points) {
    if (AnsiOfPoint(codePage, encoder, point, out)) continue;
    uint32_t lookAlike = bestFit ? BestFitOf(point) : 0;
    if (lookAlike && AnsiOfPoint(codePage, encoder, lookAlike, out)) continue;
    *out += defaultChar;
    *usedDefault = true;
  }
  if (encoder != (iconv_t)-1) iconv_close(encoder);
  return true;
}

bool Fail(DWORD error) {
  SetLastError(error);
  return false;
}

}  // namespace

bool Utf8OfWide(LPCWSTR text, int count, std::string* utf8) {
  CodePoints points;
  if (!PointsOfWide(text, WideLength(text, count), &points)) return false;
  utf8->clear();
  for (uint32_t point : points) AppendUtf8(point, utf8);
  return true;
}

std::string ShownUtf8(LPCWSTR text, int count) {
  CodePoints points;
  PointsOfWide(text, WideLength(text, count), &points);
  std::string utf8;
  for (uint32_t point : points) AppendUtf8(point, &utf8);
  return utf8;
}

bool IsUtf8(const std::string& text) {
  CodePoints points;
  return PointsOfUtf8(text, &points);
}

WideText WideOf(const std::string& text, bool isUtf8) {
  CodePoints points;
  bool invalid = false;
  if (!isUtf8 || !PointsOfUtf8(text, &points)) {
    points.clear();
    if (!PointsOfAnsi(CP_ACP, text.data(), text.size(), &points, &invalid)) {
      points.clear();
      for (char c : text) points.push_back((unsigned char)c);
    }
  }
  WideText wide;
  for (uint32_t point : points) AppendWide(point, &wide);
  return wide;
}

std::string AnsiOf(const std::string& text, bool isUtf8) {
  CodePoints points;
  if (!isUtf8 || !PointsOfUtf8(text, &points)) return text;
  std::string ansi;
  bool usedDefault = false;
  if (!AnsiOfPoints(CP_ACP, points, kDefaultChar, &ansi, &usedDefault)) return text;
  return ansi;
}

int CopyWide(const WideText& text, LPWSTR buffer, int size) {
  if (!buffer || size <= 0) return 0;
  size_t count = text.size() < (size_t)size - 1 ? text.size() : (size_t)size - 1;
  if (count) memcpy(buffer, text.data(), count * sizeof(WCHAR));
  buffer[count] = 0;
  return (int)count;
}

}  // namespace detail
}  // namespace native

using native::detail::CodePoints;

// A negative length takes the text up to its NUL, which is converted (and
// counted) too; a capacity of 0 asks for the units needed. An output that
// does not fit fails with ERROR_INSUFFICIENT_BUFFER.
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text, int length, LPWSTR out,
                        int capacity) {
  if (!text || length == 0 || capacity < 0 || (capacity > 0 && !out) ||
      (native::detail::ActualCodePage(codePage) == CP_UTF8 && !native::detail::Utf8Known()))
    return native::detail::Fail(ERROR_INVALID_PARAMETER);
  size_t count = length < 0 ? strlen(text) + 1 : (size_t)length;
  CodePoints points;
  bool invalid = false;
  if (!native::detail::PointsOfAnsi(codePage, text, count, &points, &invalid))
    return native::detail::Fail(ERROR_INVALID_PARAMETER);
  if (invalid && (flags & MB_ERR_INVALID_CHARS))
    return native::detail::Fail(ERROR_NO_UNICODE_TRANSLATION);
  native::detail::WideText wide;
  for (uint32_t point : points) native::detail::AppendWide(point, &wide);
  if (capacity == 0) return (int)wide.size();
  if (wide.size() > (size_t)capacity) return native::detail::Fail(ERROR_INSUFFICIENT_BUFFER);
  memcpy(out, wide.data(), wide.size() * sizeof(WCHAR));
  return (int)wide.size();
}

// Lengths as above, in bytes. A character the code page lacks takes its
// best fit, as on Windows, unless WC_NO_BEST_FIT_CHARS forbids it; without
// one `defaultChar` (its first character; '?' when null) stands for it and
// sets *usedDefault. UTF-8 takes neither (ERROR_INVALID_PARAMETER) and
// writes an unpaired surrogate as U+FFFD.
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR text, int length, LPSTR out,
                        int capacity, LPCSTR defaultChar, LPBOOL usedDefault) {
  bool toUtf8 = native::detail::ActualCodePage(codePage) == CP_UTF8;
  if (!text || length == 0 || capacity < 0 || (capacity > 0 && !out) ||
      (toUtf8 && (defaultChar || usedDefault || !native::detail::Utf8Known())))
    return native::detail::Fail(ERROR_INVALID_PARAMETER);
  size_t count = native::detail::WideLength(text, length) + (length < 0 ? 1 : 0);
  CodePoints points;
  native::detail::PointsOfWide(text, count, &points);
  std::string substitute = native::detail::kDefaultChar;
  if (defaultChar && *defaultChar)
    substitute.assign(defaultChar, (size_t)(CharNextA(defaultChar) - defaultChar));
  std::string bytes;
  bool used = false;
  bool bestFit = !(flags & WC_NO_BEST_FIT_CHARS);
  if (!native::detail::AnsiOfPoints(codePage, points, substitute, &bytes, &used, bestFit))
    return native::detail::Fail(ERROR_INVALID_PARAMETER);
  if (usedDefault) *usedDefault = used ? TRUE : FALSE;
  if (capacity == 0) return (int)bytes.size();
  if (bytes.size() > (size_t)capacity) return native::detail::Fail(ERROR_INSUFFICIENT_BUFFER);
  memcpy(out, bytes.data(), bytes.size());
  return (int)bytes.size();
}
