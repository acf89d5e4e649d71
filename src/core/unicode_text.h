// UTF-8, the form of names marked with the language-encoding flag, and
// UTF-16, the form Windows NT takes them in. No state and no system calls:
// the stub and the builder compile the same code.
#ifndef SFX_CORE_UNICODE_TEXT_H
#define SFX_CORE_UNICODE_TEXT_H

#include <stdint.h>

enum UnicodeResult {
  UNICODE_INVALID = -1,  // overlong form, surrogate, truncated sequence, stray
                         // continuation byte, value above U+10FFFF, NUL
  UNICODE_NO_ROOM = -2,  // the output would not fit
};

enum { REPLACEMENT_CHARACTER = 0xFFFD };

// The length (1 to 4) of the valid UTF-8 sequence at `p` (`left` bytes
// there, at least 1), its value in `value`; 0 for anything but the shortest
// form of a scalar value other than NUL.
uint32_t Utf8SequenceLength(const uint8_t* p, uint32_t left, uint32_t* value);

// Converts `length` bytes of UTF-8 to UTF-16 in `out` (room for `capacity`
// units, the closing NUL included). Returns the units written before the
// NUL, or an UnicodeResult. With `lenient`, a bad sequence becomes U+FFFD
// instead of failing: for text that is only shown.
int Utf8ToUtf16(const char* text, uint32_t length, uint16_t* out, int capacity, bool lenient);

// Converts NUL-terminated UTF-16 to UTF-8 in `out` (room for `capacity`
// bytes, the NUL included). An unpaired surrogate is UNICODE_INVALID.
int Utf16ToUtf8(const uint16_t* text, char* out, int capacity);

// The UTF-16 units a valid NUL-terminated UTF-8 text takes.
int Utf16Length(const char* text);

#endif
