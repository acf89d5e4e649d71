#include "mksfx/names.h"

#include <string.h>

namespace mksfx {

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Windows 9x reads "..." as the grandparent and Windows drops trailing dots
// and blanks, so every run of two or more dots is a step upwards.
bool IsParentStep(const std::string& part) {
  if (part.size() < 2 || part[0] != '.' || part[1] != '.') return false;
  return part.find_first_not_of(". ") == std::string::npos;
}

std::string Upper(const std::string& text) {
  std::string upper = text;
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return upper;
}

bool IsDeviceDigit(const std::string& digit, NameForm form) {
  if (digit.size() == 1) return digit[0] >= '1' && digit[0] <= '9';
  // U+00B9, U+00B2, U+00B3: superscript one, two and three.
  return form == NAME_UTF8 && (digit == "\xC2\xB9" || digit == "\xC2\xB2" || digit == "\xC2\xB3");
}

// The device test looks at what comes before the first dot, without the
// blanks and dots Windows drops: "com1 .txt" opens COM1.
bool IsDeviceName(const std::string& part, NameForm form) {
  std::string base = Upper(part.substr(0, part.find('.')));
  size_t end = base.find_last_not_of(". ");
  base.erase(end == std::string::npos ? 0 : end + 1);
  static const char* const kPlain[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  for (const char* device : kPlain)
    if (base == device) return true;
  if (base.size() < 4) return false;
  std::string stem = base.substr(0, 3);
  return (stem == "COM" || stem == "LPT") && IsDeviceDigit(base.substr(3), form);
}

std::string PartProblem(const std::string& part, NameForm form) {
  if (IsParentStep(part)) return "a step to the parent folder";
  if (IsDeviceName(part, form)) return "the device name " + part;
  return "";
}

}  // namespace

std::string NameProblem(const std::string& name, NameForm form) {
  if (name.empty()) return "an empty name";
  for (char c : name) {
    if (uint8_t(c) < 0x20 || c == 0x7F) return "a control character";
    if (c == ':') return "a ':' (drive letter or stream)";
  }
  if (IsSeparator(name[0])) return "a leading separator (a path from the root)";
  size_t start = 0;
  for (size_t at = 0; at <= name.size(); at++) {
    if (at < name.size() && !IsSeparator(name[at])) continue;
    std::string problem = PartProblem(name.substr(start, at - start), form);
    if (!problem.empty()) return problem;
    start = at + 1;
  }
  return "";
}

bool IsFolderName(const std::string& name) { return !name.empty() && IsSeparator(name.back()); }

std::string Quoted(const std::string& name) {
  const size_t shown = 60;
  if (name.size() <= shown) return "\"" + name + "\"";
  return "\"" + name.substr(0, shown) + "...\"";
}

}  // namespace mksfx
