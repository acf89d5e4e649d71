// Entry names the stub refuses to write, or that Windows would send outside
// the target folder or to a device.
#ifndef MKSFX_NAMES_H
#define MKSFX_NAMES_H

#include <string>

namespace mksfx {

// How a name is read: byte by byte as the stub splits it, or as UTF-8, where
// Windows also takes COM and LPT with a superscript digit for devices.
enum NameForm { NAME_BYTES, NAME_UTF8 };

// Why the name must be refused, or an empty text when it is safe: empty,
// control characters, a leading separator, any ':', a component of two or
// more dots (blanks after them allowed), a reserved device name in any
// component, with any extension and with trailing dots or blanks.
std::string NameProblem(const std::string& name, NameForm form);

// A name ending in a separator: the stub makes a folder for it.
bool IsFolderName(const std::string& name);

// The name in double quotes, shortened when long, for messages.
std::string Quoted(const std::string& name);

}  // namespace mksfx

#endif
