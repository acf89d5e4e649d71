// Upper case as Windows compares file names: one UTF-16 unit to one, never
// a unit to two, so "Straße" and "STRASSE" stay apart, and the halves of a
// surrogate pair are left as they are. A fixed table, not the host's
// locale, so that the builder judges alike on every machine.
#ifndef MKSFX_UPCASE_H
#define MKSFX_UPCASE_H

#include <stdint.h>

namespace mksfx {

// The simple upper-case mapping of a UTF-16 unit (Unicode 14, the units of
// the Basic Multilingual Plane).
uint16_t UpcaseUnit(uint16_t unit);

}  // namespace mksfx

#endif
