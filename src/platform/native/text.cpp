// Text calls: the wsprintfA formatter (Windows' own rules: 32-bit integers
// whatever the 'l', no floating point, 1024 bytes at most), the lstr* family
// with Windows' results, the OEM conversion table, and characters of the
// double-byte code pages.
#include <ctype.h>
#include <stdarg.h>
#include <string.h>

#include "platform/native/internal.h"
#include "platform/native/native_control.h"

namespace native {
namespace detail {
namespace {

// wsprintfA never writes more than this, the NUL included.
const size_t kFormatLimit = 1024;

unsigned char gOemToAnsi[256];
bool gOemTableReady = false;

void ReadyOemTable() {
  if (gOemTableReady) return;
  for (int i = 0; i < 256; ++i) gOemToAnsi[i] = (unsigned char)i;
  gOemTableReady = true;
}

struct Output {
  char* buffer;
  size_t length;
};

void Put(Output* out, char c) {
  if (out->length < kFormatLimit - 1) out->buffer[out->length++] = c;
}

void PutRepeated(Output* out, char c, int count) {
  for (int i = 0; i < count && out->length < kFormatLimit - 1; ++i) Put(out, c);
}

struct Spec {
  bool left = false;
  bool zero = false;
  bool alternate = false;
  int width = 0;
  int precision = -1;
  char size = 0;  // 'h', 'l' or 0
  char type = 0;
};

int ReadNumber(const char** format) {
  int value = 0;
  while (isdigit((unsigned char)**format)) {
    if (value < 100000) value = value * 10 + (**format - '0');
    ++*format;
  }
  return value;
}

// Reads the part after '%'; *format ends after the type character.
Spec ReadSpec(const char** format) {
  Spec spec;
  for (;; ++*format) {
    if (**format == '-')
      spec.left = true;
    else if (**format == '0')
      spec.zero = true;
    else if (**format == '#')
      spec.alternate = true;
    else
      break;
  }
  spec.width = ReadNumber(format);
  if (**format == '.') {
    ++*format;
    spec.precision = ReadNumber(format);
  }
  if (**format == 'l' || **format == 'h') spec.size = *(*format)++;
  spec.type = **format;
  if (**format) ++*format;
  return spec;
}

// Puts `body` (after `prefix`, a sign or "0x") in the field `spec` describes.
void PutField(Output* out, const Spec& spec, const char* prefix, const char* body, int bodyLength,
              bool isNumber) {
  int prefixLength = (int)strlen(prefix);
  int zeros = 0;
  if (isNumber && spec.precision > bodyLength) zeros = spec.precision - bodyLength;
  int padding = spec.width - prefixLength - zeros - bodyLength;
  if (padding < 0) padding = 0;
  if (isNumber && spec.zero && !spec.left && spec.precision < 0) {
    zeros += padding;
    padding = 0;
  }
  if (!spec.left) PutRepeated(out, ' ', padding);
  for (int i = 0; i < prefixLength; ++i) Put(out, prefix[i]);
  PutRepeated(out, '0', zeros);
  for (int i = 0; i < bodyLength; ++i) Put(out, body[i]);
  if (spec.left) PutRepeated(out, ' ', padding);
}

void PutNumber(Output* out, const Spec& spec, va_list* args) {
  char digits[16];
  int length = 0;
  const char* prefix = "";
  unsigned int value;
  if (spec.type == 'd' || spec.type == 'i') {
    int number = va_arg(*args, int);
    if (spec.size == 'h') number = (short)number;
    value = number < 0 ? 0u - (unsigned int)number : (unsigned int)number;
    if (number < 0) prefix = "-";
  } else {
    value = va_arg(*args, unsigned int);
    if (spec.size == 'h') value = (unsigned short)value;
  }
  unsigned int base = spec.type == 'x' || spec.type == 'X' ? 16 : 10;
  const char* set = spec.type == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
  if (base == 16 && spec.alternate && value != 0) prefix = spec.type == 'X' ? "0X" : "0x";
  char reversed[16];
  do {
    reversed[length++] = set[value % base];
    value /= base;
  } while (value != 0);
  for (int i = 0; i < length; ++i) digits[i] = reversed[length - 1 - i];
  // An explicit precision of 0 prints nothing for 0, as in C.
  if (spec.precision == 0 && length == 1 && digits[0] == '0') length = 0;
  PutField(out, spec, prefix, digits, length, true);
}

void PutText(Output* out, const Spec& spec, const char* text) {
  if (!text) text = "(null)";
  int length = 0;
  while (text[length] && (spec.precision < 0 || length < spec.precision)) ++length;
  PutField(out, spec, "", text, length, false);
}

int Format(char* buffer, const char* format, va_list args) {
  Output out = {buffer, 0};
  va_list rest;
  va_copy(rest, args);
  while (format && *format) {
    if (*format != '%') {
      Put(&out, *format++);
      continue;
    }
    ++format;
    Spec spec = ReadSpec(&format);
    switch (spec.type) {
      case 'd':
      case 'i':
      case 'u':
      case 'x':
      case 'X':
        PutNumber(&out, spec, &rest);
        break;
      case 's':
      case 'S':
        PutText(&out, spec, va_arg(rest, const char*));
        break;
      case 'c':
      case 'C': {
        char c = (char)va_arg(rest, int);
        PutField(&out, spec, "", &c, 1, false);
        break;
      }
      case 0:
        break;
      default:  // "%%" and unknown types put the character itself
        Put(&out, spec.type);
        break;
    }
  }
  va_end(rest);
  out.buffer[out.length] = 0;
  return (int)out.length;
}

int Lower(char c) { return tolower((unsigned char)c); }

}  // namespace

void ResetText() { gOemTableReady = false; }

}  // namespace detail

void MapOemByte(unsigned char oem, unsigned char ansi) {
  detail::ReadyOemTable();
  detail::gOemToAnsi[oem] = ansi;
}

}  // namespace native

int wsprintfA(LPSTR buffer, LPCSTR format, ...) {
  if (!buffer) return 0;
  va_list args;
  va_start(args, format);
  int length = native::detail::Format(buffer, format, args);
  va_end(args);
  return length;
}

BOOL OemToCharBuffA(LPCSTR source, LPSTR destination, DWORD length) {
  if (!source || !destination) return FALSE;
  native::detail::ReadyOemTable();
  for (DWORD i = 0; i < length; ++i)
    destination[i] = (char)native::detail::gOemToAnsi[(unsigned char)source[i]];
  return TRUE;
}

// Lead bytes of the double-byte code pages (GetACP); none elsewhere.
BOOL IsDBCSLeadByte(BYTE byte) {
  switch (GetACP()) {
    case 932:  // Japanese
      return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
    case 936:  // Simplified Chinese
    case 949:  // Korean
    case 950:  // Traditional Chinese
      return byte >= 0x81 && byte <= 0xFE;
    default:
      return FALSE;
  }
}

// One character on: two bytes for a lead byte with a trail byte after it,
// else one; never past the NUL.
LPSTR CharNextA(LPCSTR position) {
  if (!position) return nullptr;
  if (*position == '\0') return const_cast<LPSTR>(position);
  if (IsDBCSLeadByte((BYTE)*position) && position[1] != '\0')
    return const_cast<LPSTR>(position + 2);
  return const_cast<LPSTR>(position + 1);
}

int lstrlenA(LPCSTR text) { return text ? (int)strlen(text) : 0; }

LPSTR lstrcpyA(LPSTR destination, LPCSTR source) {
  if (!destination || !source) return nullptr;
  memmove(destination, source, strlen(source) + 1);
  return destination;
}

// At most size - 1 characters, always terminated; size 0 writes nothing.
LPSTR lstrcpynA(LPSTR destination, LPCSTR source, int size) {
  if (!destination || !source) return nullptr;
  if (size <= 0) return destination;
  int i = 0;
  for (; i < size - 1 && source[i]; ++i) destination[i] = source[i];
  destination[i] = 0;
  return destination;
}

LPSTR lstrcatA(LPSTR destination, LPCSTR source) {
  if (!destination || !source) return nullptr;
  lstrcpyA(destination + strlen(destination), source);
  return destination;
}

// Byte order with ASCII case folded; Windows' linguistic order is not
// reproduced. Results are -1, 0 or 1 like Windows'.
int lstrcmpiA(LPCSTR a, LPCSTR b) {
  if (!a || !b) return a ? 1 : b ? -1 : 0;
  for (;; ++a, ++b) {
    int x = native::detail::Lower(*a), y = native::detail::Lower(*b);
    if (x != y) return x < y ? -1 : 1;
    if (x == 0) return 0;
  }
}
