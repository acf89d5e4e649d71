// UTF-8 to UTF-16 and back, strict where a name is judged.
#include "core/unicode_text.h"

// The code point of the sequence at `p` (at most `left` bytes), and its
// length in `size`; -1 for anything but the shortest form of a scalar value.
static int32_t DecodeOne(const uint8_t* p, uint32_t left, uint32_t* size) {
  uint8_t lead = p[0];
  *size = 1;
  if (lead < 0x80) return lead;
  uint32_t count;
  int32_t value, least;
  if (lead >= 0xC2 && lead <= 0xDF) {
    count = 2, value = lead & 0x1F, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    count = 3, value = lead & 0x0F, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    count = 4, value = lead & 0x07, least = 0x10000;
  } else {
    return -1;
  }
  uint32_t i = 1;
  for (; i < count && i < left && (p[i] & 0xC0) == 0x80; i++) value = (value << 6) | (p[i] & 0x3F);
  // A bad sequence is skipped up to the first byte that cannot continue it.
  *size = i;
  if (i < count || value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return -1;
  return value;
}

int Utf8ToUtf16(const char* text, uint32_t length, uint16_t* out, int capacity, bool lenient) {
  const uint8_t* p = (const uint8_t*)text;
  int written = 0;
  while (length > 0) {
    uint32_t size;
    int32_t value = DecodeOne(p, length, &size);
    if (value <= 0) {
      if (!lenient) return UNICODE_INVALID;
      value = REPLACEMENT_CHARACTER;
    }
    p += size;
    length -= size;
    int units = value >= 0x10000 ? 2 : 1;
    if (written + units >= capacity) return UNICODE_NO_ROOM;
    if (units == 2) {
      value -= 0x10000;
      out[written++] = (uint16_t)(0xD800 + (value >> 10));
      value = 0xDC00 + (value & 0x3FF);
    }
    out[written++] = (uint16_t)value;
  }
  if (capacity > 0) out[written] = 0;
  return written;
}

int Utf16ToUtf8(const uint16_t* text, char* out, int capacity) {
  int written = 0;
  for (; *text; text++) {
    uint32_t value = *text;
    if (value >= 0xD800 && value <= 0xDFFF) {
      if (value > 0xDBFF || text[1] < 0xDC00 || text[1] > 0xDFFF) return UNICODE_INVALID;
      value = 0x10000 + ((value - 0xD800) << 10) + (*++text - 0xDC00);
    }
    int size = value < 0x80 ? 1 : value < 0x800 ? 2 : value < 0x10000 ? 3 : 4;
    if (written + size >= capacity) return UNICODE_NO_ROOM;
    if (size == 1) {
      out[written++] = (char)value;
      continue;
    }
    static const uint8_t kLeadMarks[5] = {0, 0, 0xC0, 0xE0, 0xF0};
    for (int i = size - 1; i > 0; i--) {
      out[written + i] = (char)(0x80 | (value & 0x3F));
      value >>= 6;
    }
    out[written] = (char)(kLeadMarks[size] | value);
    written += size;
  }
  if (capacity > 0) out[written] = '\0';
  return written;
}

int Utf16Length(const char* text) {
  int units = 0;
  for (const uint8_t* p = (const uint8_t*)text; *p; p++) {
    if ((*p & 0xC0) != 0x80) units++;
    if (*p >= 0xF0) units++;  // a pair of surrogates
  }
  return units;
}
