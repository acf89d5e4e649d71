// UTF-8 to UTF-16 and back, strict where a name is judged.
#include "core/unicode_text.h"

uint32_t Utf8SequenceLength(const uint8_t* p, uint32_t left, uint32_t* value) {
  uint32_t lead = p[0];
  *value = lead;
  if (lead < 0x80) return lead != 0;
  uint32_t more = 1 + (lead >= 0xE0) + (lead >= 0xF0);
  if (lead < 0xC2 || lead > 0xF4 || more >= left) return 0;
  uint32_t v = lead & (0x3Fu >> more);
  for (uint32_t i = 1; i <= more; i++) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    v = v << 6 | (p[i] & 0x3F);
  }
  *value = v;
  // A surrogate (D800 to DFFF) is no scalar value.
  // The least value of a form by its count of continuation bytes (0x80,
  // 0x800, 0x10000): anything less is an overlong form.
  uint32_t least = (1u << (4 * more + 3)) << (more == 3);
  if (v < least || v > 0x10FFFF || (v >> 11) == 0x1B) return 0;
  return more + 1;
}

int Utf8ToUtf16(const char* text, uint32_t length, uint16_t* out, int capacity, bool lenient) {
  const uint8_t* p = (const uint8_t*)text;
  int written = 0;
  while (length > 0) {
    uint32_t value;
    uint32_t size = Utf8SequenceLength(p, length, &value);
    if (size == 0) {
      if (!lenient) return UNICODE_INVALID;
      value = REPLACEMENT_CHARACTER;
      // A bad sequence ends at the first byte that cannot continue it.
      size = 1;
      while (size < length && size < 4 && (p[size] & 0xC0) == 0x80) size++;
    }
    p += size;
    length -= size;
    if (written + 1 + (value >= 0x10000) >= capacity) return UNICODE_NO_ROOM;
    if (value >= 0x10000) {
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
