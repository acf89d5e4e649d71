// One table of stored names and the verdict of the shared name rules, in
// the code page Windows reads them in. The stub's check and the builder's
// are both tested against it, so that they cannot drift apart.
#ifndef SFX_TESTS_SUPPORT_NAME_RULE_CASES_H
#define SFX_TESTS_SUPPORT_NAME_RULE_CASES_H

#include <string>
#include <vector>

#include "extract/name_rules.h"

namespace fixture {

struct NameRuleCase {
  std::string name;  // may hold NUL bytes
  unsigned codePage;
  NameVerdict verdict;
};

inline const std::vector<NameRuleCase>& NameRuleCases() {
  using namespace std::string_literals;
  static const std::vector<NameRuleCase> cases = {
      {"a.txt", 1252, NAME_ALLOWED},
      {"dir/sub/a.txt", 1252, NAME_ALLOWED},
      {"./a.txt", 1252, NAME_ALLOWED},  // "." before a separator stays in the folder
      {"./", 1252, NAME_ALLOWED},
      {"docs/", 1252, NAME_ALLOWED},
      {"..a/b.txt", 1252, NAME_ALLOWED},
      {"a..b.txt", 1252, NAME_ALLOWED},
      {"x.txt.", 1252, NAME_ALLOWED},  // Windows drops the dot: a name of its own
      {"caf\xE9.txt", 1252, NAME_ALLOWED},
      // Ways out of the target folder.
      {"../a.txt", 1252, NAME_PARENT_STEP},
      {"a\\..\\..\\b.txt", 1252, NAME_PARENT_STEP},
      {"a/.../b.txt", 1252, NAME_PARENT_STEP},
      {"a/.. /b.txt", 1252, NAME_PARENT_STEP},
      {"C:/a.txt", 1252, NAME_DRIVE_OR_STREAM},
      {"a.txt::$DATA", 1252, NAME_DRIVE_OR_STREAM},
      // Characters Windows refuses in names.
      {"a*.txt", 1252, NAME_REFUSED_CHARACTER},
      {"what?.txt", 1252, NAME_REFUSED_CHARACTER},
      {"a<b.txt", 1252, NAME_REFUSED_CHARACTER},
      {"a>b.txt", 1252, NAME_REFUSED_CHARACTER},
      {"sub/a|b.txt", 1252, NAME_REFUSED_CHARACTER},
      {"say \"hi\".txt", 1252, NAME_REFUSED_CHARACTER},
      {"vis\0ible.txt"s, 1252, NAME_HOLDS_NUL},
      {"a.txt\0../../evil"s, 1252, NAME_HOLDS_NUL},
      {"tab\there.txt", 1252, NAME_CONTROL_CHARACTER},
      {"del\x7F.txt", 1252, NAME_CONTROL_CHARACTER},
      // Names of dots and blanks only.
      {".", 1252, NAME_DOTS_AND_BLANKS},
      {". .", 1252, NAME_DOTS_AND_BLANKS},
      {" ", 1252, NAME_DOTS_AND_BLANKS},
      {"a/.", 1252, NAME_DOTS_AND_BLANKS},
      {"a/ /b.txt", 1252, NAME_DOTS_AND_BLANKS},
      {" ./", 1252, NAME_DOTS_AND_BLANKS},
      // Devices, in any component, case and extension.
      {"CON", 1252, NAME_DEVICE},
      {"con .tar.gz", 1252, NAME_DEVICE},
      {"sub/AUX.txt", 1252, NAME_DEVICE},
      {"nul .", 1252, NAME_DEVICE},
      {"Lpt9/a.txt", 1252, NAME_DEVICE},
      {"CONOUT$.log", 1252, NAME_DEVICE},
      {"conin$", 1252, NAME_DEVICE},
      {"CLOCK$", 1252, NAME_DEVICE},
      {"clock$.txt", 1252, NAME_DEVICE},
      {"COM0", 1252, NAME_ALLOWED},
      {"LPT10", 1252, NAME_ALLOWED},
      {"CONSOLE", 1252, NAME_ALLOWED},
      {"my.con", 1252, NAME_ALLOWED},
      {"CLOCK", 1252, NAME_ALLOWED},
      // Superscript one, two and three, where the code page holds them.
      {"COM\xB9.txt", 1252, NAME_DEVICE},
      {"LPT\xB2", 1252, NAME_DEVICE},
      {"com\xB3 .log", 1252, NAME_DEVICE},
      {"COM\xB9.txt", 1250, NAME_ALLOWED},  // a with ogonek
      {"COM\xB3.txt", 1250, NAME_ALLOWED},  // l with stroke
      {"COM1.txt", 1250, NAME_DEVICE},
      {"COM\xB9", 1253, NAME_ALLOWED},  // a Greek capital letter
      {"COM\xB2", 1253, NAME_DEVICE},
      {"COM\xB2.txt", 932, NAME_ALLOWED},  // half-width katakana
      {"LPT\xB9", 932, NAME_ALLOWED},
      {"COM\xA9\xF6.txt", 949, NAME_DEVICE},  // superscript one, two bytes
      {"lpt\xA9\xF8", 949, NAME_DEVICE},
      {"COM\xA9\xF9", 949, NAME_ALLOWED},  // superscript four
      {"COM\xB9", 949, NAME_ALLOWED},      // a lead byte alone
      {"COM\xC2\xB9.txt", 65001, NAME_DEVICE},
      // UTF-8 must be valid: an overlong '/' or '.' would become one on
      // its way to Windows; surrogates and cut sequences name nothing.
      {"\xCE\xA9\xE8\xA1\xA8\xF0\x9F\x98\x80.txt", 65001, NAME_ALLOWED},
      {"a\xC0\xAF..\xC0\xAFx", 65001, NAME_NOT_UTF8},
      {"\xC0\xAE\xC0\xAE/x", 65001, NAME_NOT_UTF8},
      {"\xE0\x80\xAFx", 65001, NAME_NOT_UTF8},
      {"\xED\xA0\x80.txt", 65001, NAME_NOT_UTF8},
      {"x\xE8\xA1", 65001, NAME_NOT_UTF8},
      {"\x80x", 65001, NAME_NOT_UTF8},
      {"\xF4\x90\x80\x80", 65001, NAME_NOT_UTF8},
      {"caf\xE9.txt", 1252, NAME_ALLOWED},
      {"caf\xE9.txt", 65001, NAME_NOT_UTF8},
      // Double-byte characters: a trail byte is no separator and no '|'.
      {"\x95\x5C"
       "CON",
       932, NAME_ALLOWED},
      {"\x95\x5C"
       "CON",
       1252, NAME_DEVICE},
      {"\x83\x7C.txt", 932, NAME_ALLOWED},
      {"\x83\x7C.txt", 1252, NAME_REFUSED_CHARACTER},
      {"\x95\x5C/../x", 932, NAME_PARENT_STEP},
      {"\x95\x5C"
       "..",
       1252, NAME_PARENT_STEP},
      {"\x95\x5C"
       "..",
       932, NAME_ALLOWED},
  };
  return cases;
}

}  // namespace fixture

#endif
