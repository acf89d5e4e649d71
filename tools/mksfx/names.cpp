#include "mksfx/names.h"

#include <stdint.h>
#include <stdio.h>

#include <map>
#include <set>

#include "core/unicode_text.h"
#include "extract/name_rules.h"
#include "mksfx/upcase.h"

namespace mksfx {

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

std::string RuleProblem(NameVerdict verdict, const std::string& part) {
  switch (verdict) {
    case NAME_ALLOWED:
      return "";
    case NAME_HOLDS_NUL:
      return "a NUL byte inside the name";
    case NAME_CONTROL_CHARACTER:
      return "a control character";
    case NAME_DRIVE_OR_STREAM:
      return "a ':' (drive letter or stream)";
    case NAME_REFUSED_CHARACTER:
      return "the character " + part + ", which Windows does not allow in file names";
    case NAME_PARENT_STEP:
      return "a step to the parent folder";
    case NAME_DOTS_AND_BLANKS:
      return "the part \"" + part +
             "\" of dots and blanks only, which Windows does not allow as a name";
    case NAME_DEVICE:
      return "the device name " + Escaped(part) + ": it names a device, not a file";
    case NAME_NOT_UTF8:
      return "a name that is not valid UTF-8 (at " + Escaped(part) + ")";
    case NAME_FROM_ROOT:
      break;
  }
  return "a leading separator (a path from the root)";
}

}  // namespace

std::string NameProblem(const std::string& name, int codePage) {
  if (name.empty()) return "an empty name";
  NameSpot spot;
  NameVerdict verdict =
      JudgeEntryName(name.data(), uint32_t(name.size()), uint32_t(codePage), &spot);
  if (verdict != NAME_ALLOWED) return RuleProblem(verdict, name.substr(spot.at, spot.length));
  if (IsSeparator(name[0])) return RuleProblem(NAME_FROM_ROOT, "");
  return "";
}

bool IsFolderName(const std::string& name) { return !name.empty() && IsSeparator(name.back()); }

std::string Escaped(const std::string& name) {
  std::string text;
  for (char c : name) {
    if (uint8_t(c) >= 0x20 && c != 0x7F) {
      text += c;
      continue;
    }
    char code[8];
    snprintf(code, sizeof code, "\\x%02X", unsigned(uint8_t(c)));
    text += code;
  }
  return text;
}

std::string Quoted(const std::string& name) {
  const size_t shown = 60;
  if (name.size() <= shown) return "\"" + Escaped(name) + "\"";
  return "\"" + Escaped(name.substr(0, shown)) + "...\"";
}

namespace {

// One UTF-8 sequence at the start of a name's remaining bytes: its length,
// and why it is none the strict converter takes (null when it is fine).
struct Sequence {
  size_t size;
  const char* problem;
};

Sequence ReadSequence(const uint8_t* p, size_t left) {
  uint8_t lead = p[0];
  if (lead == 0) return {1, "a NUL byte"};
  if (lead < 0x80) return {1, nullptr};
  if (lead < 0xC0) return {1, "a continuation byte without a lead byte"};
  if (lead >= 0xF8) return {1, "a byte that never occurs in UTF-8"};
  size_t count = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  static const uint32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
  uint32_t value = lead & (0x7F >> count);
  size_t size = 1;
  for (; size < count && size < left && (p[size] & 0xC0) == 0x80; size++)
    value = value << 6 | (p[size] & 0x3F);
  if (size < count) return {size, "a truncated sequence"};
  if (value < kLeast[count]) return {size, "an overlong form"};
  if (value >= 0xD800 && value <= 0xDFFF)
    return {size, "a surrogate code point (U+D800 to U+DFFF)"};
  if (value > 0x10FFFF) return {size, "a value above U+10FFFF"};
  return {size, nullptr};
}

std::string HexBytes(const uint8_t* p, size_t size) {
  std::string text;
  for (size_t i = 0; i < size; i++) {
    char code[8];
    snprintf(code, sizeof code, "\\x%02X", unsigned(p[i]));
    text += code;
  }
  return text;
}

}  // namespace

std::string Utf8Problem(const std::string& name) {
  // The shared converter decides, as the stub's own copy will; the walk
  // below only says where and why.
  std::vector<uint16_t> units(name.size() + 1);
  if (Utf8ToUtf16(name.data(), uint32_t(name.size()), units.data(), int(units.size()), false) >= 0)
    return "";
  const uint8_t* p = reinterpret_cast<const uint8_t*>(name.data());
  for (size_t at = 0; at < name.size();) {
    Sequence s = ReadSequence(p + at, name.size() - at);
    if (s.problem)
      return std::string(s.problem) + " at byte " + std::to_string(at + 1) + " (" +
             HexBytes(p + at, s.size) + ")";
    at += s.size;
  }
  return "no UTF-8";
}

std::string QuotedUtf8(const std::string& name) {
  const size_t shown = 60;
  const uint8_t* p = reinterpret_cast<const uint8_t*>(name.data());
  std::string text = "\"";
  size_t at = 0;
  while (at < name.size() && at < shown) {
    Sequence s = ReadSequence(p + at, name.size() - at);
    bool control = s.size == 1 && (p[at] < 0x20 || p[at] == 0x7F);
    text += s.problem || control ? HexBytes(p + at, s.size) : name.substr(at, s.size);
    at += s.size;
  }
  return text + (at < name.size() ? "...\"" : "\"");
}

namespace {

// UTF-8 to code points; bytes that are no UTF-8 stand for themselves.
std::u32string CodePoints(const std::string& utf8) {
  std::u32string out;
  for (size_t i = 0; i < utf8.size();) {
    uint8_t c = uint8_t(utf8[i]);
    int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    char32_t point = more == 0 ? c : char32_t(c & (0x3F >> more));
    size_t j = 1;
    for (; j <= size_t(more) && i + j < utf8.size() && (uint8_t(utf8[i + j]) & 0xC0) == 0x80; j++)
      point = point << 6 | (uint8_t(utf8[i + j]) & 0x3F);
    if (j != size_t(more) + 1) point = c, j = 1;
    out += point;
    i += j;
  }
  return out;
}

// Upper case as Windows compares names, for the scripts of the ANSI code
// pages: Latin, Greek, Cyrillic and the full-width Latin letters.
char32_t Upper(char32_t c) {
  if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) return c - 0x20;
  if (c == 0xFF) return 0x178;
  if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return c & ~char32_t(1);
  if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c : c - 1;
  if (c == 0x3C2) return 0x3A3;  // final sigma
  if (c >= 0x3B1 && c <= 0x3CB) return c - 0x20;
  if (c >= 0x3AC && c <= 0x3AF) return c == 0x3AC ? 0x386 : c - 0x25;
  if (c >= 0x3CC && c <= 0x3CE) return c == 0x3CC ? 0x38C : c - 0x3F;
  if (c >= 0x430 && c <= 0x44F) return c - 0x20;
  if (c >= 0x450 && c <= 0x45F) return c - 0x50;
  if (c >= 0xFF41 && c <= 0xFF5A) return c - 0x20;
  return c;
}

// The name upper-cased as Windows compares it: code points of the ANSI code
// pages' scripts, or UTF-16 units one by one (a surrogate stays itself).
std::u32string Folded(const std::string& utf8, NameFolding folding) {
  std::u32string folded;
  if (folding == NameFolding::CODE_PAGE) {
    for (char32_t c : CodePoints(utf8)) folded += Upper(c);
    return folded;
  }
  std::vector<uint16_t> units(utf8.size() + 1);
  int count =
      Utf8ToUtf16(utf8.data(), uint32_t(utf8.size()), units.data(), int(units.size()), true);
  for (int i = 0; i < count; i++) folded += UpcaseUnit(units[i]);
  return folded;
}

// One component without its trailing dots and blanks.
std::u32string TrimComponent(const std::u32string& part) {
  std::u32string trimmed = part;
  while (!trimmed.empty() && (trimmed.back() == '.' || trimmed.back() == ' ')) trimmed.pop_back();
  return trimmed;
}

// The folded components of a path; "." and empty ones stay in the folder.
std::vector<std::u32string> FoldedComponents(const std::string& utf8, NameFolding folding) {
  std::vector<std::u32string> parts;
  std::u32string part;
  for (char32_t c : Folded(utf8, folding) + U"/") {
    if (c != '/' && c != '\\') {
      part += c;
      continue;
    }
    std::u32string folded = TrimComponent(part);
    if (!folded.empty()) parts.push_back(folded);
    part.clear();
  }
  return parts;
}

std::u32string Joined(const std::vector<std::u32string>& parts, size_t count) {
  std::u32string path;
  for (size_t i = 0; i < count; i++) path += (i ? U"/" : U"") + parts[i];
  return path;
}

bool IsShortChar(char32_t c) {
  if (c >= 0x80 || c < 0x21) return false;
  return std::u32string(U"\"*+,/:;<=>?[\\]|.").find(c) == std::u32string::npos;
}

// A folded component that already is a valid 8.3 name gets no alias.
bool IsShortName(const std::u32string& name) {
  size_t dot = name.find('.');
  std::u32string stem = name.substr(0, dot);
  std::u32string ext = dot == std::u32string::npos ? U"" : name.substr(dot + 1);
  if (stem.empty() || stem.size() > 8 || ext.size() > 3) return false;
  for (char32_t c : stem + ext)
    if (!IsShortChar(c)) return false;
  return true;
}

// "LONGFI~1.TXT": a base of at most 8 with '~' and digits at its end.
bool IsAliasShaped(const std::u32string& name, std::u32string* prefix, std::u32string* ext) {
  if (!IsShortName(name)) return false;
  size_t dot = name.find('.');
  std::u32string stem = name.substr(0, dot);
  size_t tilde = stem.rfind('~');
  if (tilde == std::u32string::npos || tilde == 0 || tilde + 1 == stem.size()) return false;
  for (size_t i = tilde + 1; i < stem.size(); i++)
    if (stem[i] < '0' || stem[i] > '9') return false;
  *prefix = stem.substr(0, tilde);
  *ext = dot == std::u32string::npos ? U"" : name.substr(dot + 1);
  return true;
}

// The characters of `text` an alias keeps, in order; a surrogate pair is
// one character there.
std::u32string AliasCharacters(const std::u32string& text) {
  std::u32string kept;
  for (char32_t c : text)
    if (c != ' ' && c != '.' && !(c >= 0xDC00 && c <= 0xDFFF))
      kept += IsShortChar(c) || c >= 0x80 ? c : U'_';
  return kept;
}

// Whether the alias characters `kept` of a long name begin with `shape`.
// A UTF-16 name's character beyond ASCII becomes, in its alias, the OEM
// code page's form of it, a look-alike or '_', whichever code page the
// system has: it may stand for any character of the shape.
bool AliasBegins(const std::u32string& kept, const std::u32string& shape, NameFolding folding) {
  if (kept.size() < shape.size()) return false;
  for (size_t i = 0; i < shape.size(); i++) {
    bool any = folding == NameFolding::UTF16 && kept[i] >= 0x80;
    if (kept[i] != shape[i] && !any) return false;
  }
  return true;
}

// Whether Windows could give `longName` (no 8.3 name itself) the alias
// `prefix`~N.`ext`: its first characters, up to six, and the first three of
// its extension. Hashed aliases keep only two, so any shorter prefix counts.
bool AliasMayBe(const std::u32string& longName, const std::u32string& prefix,
                const std::u32string& ext, NameFolding folding) {
  if (IsShortName(longName)) return false;
  size_t dot = longName.rfind('.');
  std::u32string stem =
      AliasCharacters(longName.substr(0, dot == std::u32string::npos ? longName.size() : dot));
  std::u32string longExt =
      dot == std::u32string::npos ? U"" : AliasCharacters(longName.substr(dot + 1));
  if (longExt.size() > 3) longExt.resize(3);
  if (prefix.empty() || prefix.size() > 6) return false;
  return AliasBegins(stem, prefix, folding) && ext.size() == longExt.size() &&
         AliasBegins(longExt, ext, folding);
}

}  // namespace

std::string NameCollision(const std::vector<std::string>& utf8Names, NameFolding folding) {
  // Every folded path, explicit or a folder on the way to one, with the
  // name that brought it and whether it is a file.
  struct Seen {
    std::string name;
    bool file;
  };
  std::map<std::u32string, Seen> paths;
  std::map<std::u32string, std::set<std::u32string>>
      children;  // folded folder -> folded names in it
  for (const std::string& name : utf8Names) {
    std::vector<std::u32string> parts = FoldedComponents(name, folding);
    bool file = !IsFolderName(name);
    for (size_t depth = 1; depth <= parts.size(); depth++) {
      std::u32string path = Joined(parts, depth);
      bool isFile = file && depth == parts.size();
      auto found = paths.find(path);
      if (found == paths.end()) {
        paths[path] = {name, isFile};
        children[Joined(parts, depth - 1)].insert(parts[depth - 1]);
        continue;
      }
      const Seen& earlier = found->second;
      if (!isFile && !earlier.file) continue;
      std::string what = isFile && earlier.file
                             ? "are one file on Windows (case, trailing dots and blanks, and '/' "
                               "and '\\' do not tell names apart there)"
                             : "make a file and a folder of the same name on Windows";
      return "entries " + Quoted(earlier.name) + " and " + Quoted(name) + " " + what;
    }
  }
  for (const auto& folder : children) {
    for (const std::u32string& child : folder.second) {
      std::u32string prefix, ext;
      if (!IsAliasShaped(child, &prefix, &ext)) continue;
      for (const std::u32string& other : folder.second) {
        if (other == child || !AliasMayBe(other, prefix, ext, folding)) continue;
        std::u32string base = folder.first.empty() ? U"" : folder.first + U"/";
        return "entry " + Quoted(paths[base + child].name) +
               " has the shape of the short (8.3) name Windows may give " +
               Quoted(paths[base + other].name) +
               " in the same folder, so that one could replace the other; rename it";
      }
    }
  }
  return "";
}

}  // namespace mksfx
