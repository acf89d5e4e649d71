// The walk over a local extra area in search of the AES field.
#include "extract/aes_field.h"

#include "core/messages.h"
#include "core/report.h"
#include "extract/archive_input.h"

enum { EXTRA_FIELD_HEAD = 4 };  // tag and size, two little-endian words

static uint32_t Word(const uint8_t* p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8; }

bool TakeAesField(uint32_t extraLength, ZipAesField* field) {
  bool found = false;
  uint32_t left = extraLength;
  uint8_t head[EXTRA_FIELD_HEAD];
  while (left >= EXTRA_FIELD_HEAD && TakeArchiveBytes(head, EXTRA_FIELD_HEAD)) {
    left -= EXTRA_FIELD_HEAD;
    uint32_t size = Word(head + 2);
    if (Word(head) == ZIP_AES_EXTRA_TAG) {
      uint8_t data[ZIP_AES_EXTRA_SIZE];
      if (found || size != ZIP_AES_EXTRA_SIZE || size > left || !TakeArchiveBytes(data, size) ||
          !ZipAesReadField(data, size, field))
        ReportFatalMessage(MSG_DAMAGED);
      found = true;
    } else {
      if (size > left) break;
      SkipArchiveBytes(size);
    }
    left -= size;
  }
  SkipArchiveBytes(left);
  return found;
}
