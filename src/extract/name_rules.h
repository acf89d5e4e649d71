// The rules a stored entry name is judged by, one table for both sides: the
// stub refuses such a name before anything is made for it, the builder
// before an image is written. Bytes and a code page in, a verdict out: no
// state and no system calls, so that both compile the same code.
#ifndef SFX_EXTRACT_NAME_RULES_H
#define SFX_EXTRACT_NAME_RULES_H

#include <stdint.h>

enum { CODE_PAGE_UTF8 = 65001 };

enum NameVerdict {
  NAME_ALLOWED,
  NAME_HOLDS_NUL,          // a NUL byte inside the stored length cuts the name
  NAME_CONTROL_CHARACTER,  // bytes 0x01 to 0x1F and 0x7F
  NAME_DRIVE_OR_STREAM,    // ':' anywhere
  NAME_REFUSED_CHARACTER,  // * ? < > | " : Windows creates no file of such a name
  NAME_PARENT_STEP,        // a component of two or more dots, blanks after them allowed
  NAME_DOTS_AND_BLANKS,  // a component of dots and blanks only ("." is allowed before a separator)
  NAME_DEVICE,           // a component Windows opens as a device
  NAME_NOT_UTF8,         // in code page 65001: no valid UTF-8 (overlong, surrogate, cut short)
  NAME_FROM_ROOT,        // a leading separator where it reaches a root: judged by each side
};

// Where the verdict was found: the offending character or component.
struct NameSpot {
  uint32_t at;
  uint32_t length;
};

// Judges the `length` stored bytes of `name` (NULs inside included) as
// Windows reads them in ANSI code page `codePage`: on a double-byte code
// page (932, 936, 949, 950) a lead byte and its trail byte are one
// character, so a trail byte of 0x5C or 0x7C is neither '\' nor '|'; 65001
// reads the bytes as UTF-8, which must be valid: an overlong '/' would
// otherwise become one on its way to Windows. Components are split at '/' and '\'. A device
// is CON, PRN, AUX, NUL, CONIN$, CONOUT$, CLOCK$, or COM or LPT with a digit
// 1 to 9 or a character the code page holds for superscript one, two or
// three (which Windows takes as that digit), in any case, with any
// extension and with blanks before the extension. `spot` may be null.
NameVerdict JudgeEntryName(const char* name, uint32_t length, uint32_t codePage, NameSpot* spot);

#endif
