// Entry names the stub refuses to write, or that Windows would send outside
// the target folder or to a device, judged by the stub's own rule table.
#ifndef MKSFX_NAMES_H
#define MKSFX_NAMES_H

#include <string>
#include <vector>

namespace mksfx {

// Why the name must be refused, or an empty text when it is safe, judged as
// Windows reads it in ANSI code page `codePage` (65001: UTF-8): empty, a
// leading separator, then the rules the stub checks (extract/name_rules.h):
// a NUL or control character, ':', * ? < > | ", a step to a parent folder, a
// component of dots and blanks only, a device name in any component.
std::string NameProblem(const std::string& name, int codePage);

// A name ending in a separator: the stub makes a folder for it.
bool IsFolderName(const std::string& name);

// The name in double quotes, shortened when long, control bytes written as
// \xNN, for messages.
std::string Quoted(const std::string& name);
// The name with control bytes written as \xNN.
std::string Escaped(const std::string& name);

// Why `name` is not UTF-8 as the shared strict converter takes it (an
// overlong form, a surrogate, a truncated sequence, a stray byte, a value
// above U+10FFFF, a NUL), with the byte where it starts; else an empty text.
std::string Utf8Problem(const std::string& name);
// The name in double quotes with control bytes and every byte that is not
// part of a valid UTF-8 sequence written as \xNN.
std::string QuotedUtf8(const std::string& name);

// How names are compared: as the ANSI code pages' letters (Latin, Greek,
// Cyrillic, full-width Latin), or as the UTF-16 units Windows NT compares,
// each upper-cased on its own (upcase.h).
enum class NameFolding { CODE_PAGE, UTF16 };

// Names that are one file (or a file and a folder) on Windows: the first
// such pair of the UTF-8 names, described, or an empty text. Windows
// compares names without regard to case, drops trailing dots and blanks
// from every component and takes '/' and '\' alike; a name shaped like a
// short (8.3) alias, "LONGFI~1.TXT", may meet the alias Windows gives a long
// name in the same folder. Folder entries may repeat.
std::string NameCollision(const std::vector<std::string>& utf8Names,
                          NameFolding folding = NameFolding::CODE_PAGE);

}  // namespace mksfx

#endif
