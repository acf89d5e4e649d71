#include "mksfx/version_info.h"

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "core/unicode_text.h"
#include "mksfx/codepage.h"

namespace mksfx {

namespace {

// The string table's keys, in the order they are written.
const char* const kStringKeys[] = {"CompanyName",  "FileDescription", "FileVersion",
                                   "InternalName", "LegalCopyright",  "OriginalFilename",
                                   "ProductName",  "ProductVersion",  "Comments"};
const char kLanguageKey[] = "Language";
const char kCodePageKey[] = "CodePage";

enum : uint32_t {
  FIXED_SIGNATURE = 0xFEEF04BD,
  FIXED_STRUCT_VERSION = 0x00010000,
  FIXED_FLAGS_MASK = 0x3F,
  FIXED_OS_WINDOWS32 = 0x00000004,  // any 32-bit Windows, 95 to 11
  FIXED_TYPE_APP = 0x00000001,
};

enum {
  FIXED_INFO_SIZE = 52,  // VS_FIXEDFILEINFO
  NODE_HEADER_SIZE = 6,  // wLength, wValueLength, wType
  NODE_TEXT = 1,
  NODE_BINARY = 0,
  VERSION_PARTS = 4,
};

// --- the fields ---

// Keys match in any case of ASCII letters.
bool SameKey(const char* a, const std::string& b) {
  if (strlen(a) != b.size()) return false;
  for (size_t i = 0; i < b.size(); i++)
    if (tolower((unsigned char)a[i]) != tolower((unsigned char)b[i])) return false;
  return true;
}

bool ParseVersion(const std::string& text, uint16_t numbers[VERSION_PARTS]) {
  int part = 0;
  size_t at = 0;
  for (int i = 0; i < VERSION_PARTS; i++) numbers[i] = 0;
  while (true) {
    if (part == VERSION_PARTS) return false;
    uint32_t value = 0;
    size_t digits = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; at++, digits++) {
      value = value * 10 + uint32_t(text[at] - '0');
      if (value > 0xFFFF) return false;
    }
    if (digits == 0) return false;
    numbers[part++] = uint16_t(value);
    if (at == text.size()) return true;
    if (text[at++] != '.') return false;
  }
}

bool IsVersionKey(const std::string& key) {
  return key == "FileVersion" || key == "ProductVersion";
}

// The key in its own spelling, or empty when there is none such.
std::string KnownKey(const std::string& key) {
  for (const char* known : kStringKeys)
    if (SameKey(known, key)) return known;
  if (SameKey(kLanguageKey, key)) return kLanguageKey;
  if (SameKey(kCodePageKey, key)) return kCodePageKey;
  return "";
}

std::string KeyList() {
  std::string list;
  for (const char* known : kStringKeys) list += std::string(known) + ", ";
  return list + kLanguageKey + " and " + kCodePageKey;
}

bool ParseLanguage(const std::string& text, uint16_t* language) {
  std::string digits =
      text.compare(0, 2, "0x") == 0 || text.compare(0, 2, "0X") == 0 ? text.substr(2) : text;
  if (digits.size() != 4) return false;
  for (char c : digits)
    if (!isxdigit((unsigned char)c)) return false;
  *language = uint16_t(strtoul(digits.c_str(), nullptr, 16));
  return true;
}

bool ParseCodePage(const std::string& text, int* codePage) {
  if (SameKey("unicode", text)) {
    *codePage = VERSION_CODEPAGE_UNICODE;
    return true;
  }
  char* end = nullptr;
  long number = strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0') return false;
  if (number != VERSION_CODEPAGE_UNICODE &&
      (number == CODEPAGE_UTF8 || !CodePageKnown(int(number))))
    return false;
  *codePage = int(number);
  return true;
}

// --- writing ---

Bytes Utf16Text(const std::string& utf8) {
  std::vector<uint16_t> units(utf8.size() + 1);
  int n = Utf8ToUtf16(utf8.data(), uint32_t(utf8.size()), units.data(), int(units.size()), false);
  if (n < 0) Fail("a version text is not UTF-8");  // SetVersionField refused it before
  Bytes out;
  for (int i = 0; i <= n; i++) Append16(out, units[size_t(i)]);
  return out;
}

void PadTo4(Bytes& b) {
  while (b.size() % 4) b.push_back(0);
}

// One node: its header, its key, its value and its children, each on a
// four-byte boundary; its length leaves out the padding after it.
Bytes Node(const std::string& key, uint16_t type, const Bytes& value, uint16_t valueLength,
           const std::vector<Bytes>& children) {
  Bytes out(NODE_HEADER_SIZE, 0);
  Bytes name = Utf16Text(key);
  AppendBytes(out, name.data(), name.size());
  PadTo4(out);
  AppendBytes(out, value.data(), value.size());
  for (const Bytes& child : children) {
    PadTo4(out);
    AppendBytes(out, child.data(), child.size());
  }
  if (out.size() > 0xFFFF) Fail("the version information takes more than 64 KiB");
  Put16(&out[0], uint16_t(out.size()));
  Put16(&out[2], valueLength);
  Put16(&out[4], type);
  return out;
}

Bytes FixedInfo(const VersionInfo& info) {
  uint16_t file[VERSION_PARTS] = {0, 0, 0, 0}, product[VERSION_PARTS] = {0, 0, 0, 0};
  for (const auto& field : info.strings) {
    if (field.first == "FileVersion") ParseVersion(field.second, file);
    if (field.first == "ProductVersion") ParseVersion(field.second, product);
  }
  Bytes out;
  uint32_t words[] = {FIXED_SIGNATURE,
                      FIXED_STRUCT_VERSION,
                      uint32_t(file[0]) << 16 | file[1],
                      uint32_t(file[2]) << 16 | file[3],
                      uint32_t(product[0]) << 16 | product[1],
                      uint32_t(product[2]) << 16 | product[3],
                      FIXED_FLAGS_MASK,
                      0,
                      FIXED_OS_WINDOWS32,
                      FIXED_TYPE_APP,
                      0,
                      0,
                      0};
  for (uint32_t w : words) Append32(out, w);
  return out;
}

std::string TableKey(uint16_t language, uint16_t codePage) {
  char key[16];
  snprintf(key, sizeof key, "%04X%04X", unsigned(language), unsigned(codePage));
  return key;
}

// --- reading ---

// Where one node's parts lie in the resource.
struct NodeView {
  uint32_t end = 0;  // of the node, by its length
  uint16_t valueLength = 0;
  uint16_t type = 0;
  std::u16string key;
  uint32_t valueAt = 0;     // the value's first byte
  uint32_t childrenAt = 0;  // the first child's, when any
};

uint32_t Align4(uint32_t at) { return (at + 3) & ~3u; }

bool ReadNode(const Bytes& data, uint32_t at, uint32_t limit, NodeView* node, std::string* reason) {
  if (!Fits(at, NODE_HEADER_SIZE, limit)) {
    *reason = "a block's header runs past its parent";
    return false;
  }
  uint16_t length = Get16(&data[at]);
  if (length < NODE_HEADER_SIZE || !Fits(at, length, limit)) {
    *reason = "a block's length runs past its parent";
    return false;
  }
  node->end = at + length;
  node->valueLength = Get16(&data[at + 2]);
  node->type = Get16(&data[at + 4]);
  node->key.clear();
  uint32_t p = at + NODE_HEADER_SIZE;
  for (;; p += 2) {
    if (p + 2 > node->end) {
      *reason = "a block's key has no end";
      return false;
    }
    uint16_t unit = Get16(&data[p]);
    if (unit == 0) break;
    node->key.push_back(char16_t(unit));
  }
  node->valueAt = Align4(p + 2);
  uint32_t valueBytes =
      node->type == NODE_TEXT ? uint32_t(node->valueLength) * 2 : node->valueLength;
  if (node->valueLength != 0 && !Fits(node->valueAt, valueBytes, node->end)) {
    // Some writers count a text's bytes rather than its units.
    if (node->type != NODE_TEXT || !Fits(node->valueAt, node->valueLength, node->end)) {
      *reason = "a block's value runs past its end";
      return false;
    }
    valueBytes = node->valueLength;
  }
  node->childrenAt = Align4(node->valueAt + (node->valueLength != 0 ? valueBytes : 0));
  return true;
}

// Calls `visit` for every child of `parent`; false when one is damaged.
template <typename Visit>
bool ReadChildren(const Bytes& data, const NodeView& parent, std::string* reason, Visit visit) {
  for (uint32_t at = parent.childrenAt; at + NODE_HEADER_SIZE <= parent.end;) {
    NodeView child;
    if (!ReadNode(data, at, parent.end, &child, reason) || !visit(child)) return false;
    at = Align4(child.end);
  }
  return true;
}

std::string Utf8Of(const std::u16string& text) {
  std::vector<uint16_t> units(text.begin(), text.end());
  for (size_t i = 0; i < units.size(); i++) {
    bool high = units[i] >= 0xD800 && units[i] <= 0xDBFF;
    bool low = units[i] >= 0xDC00 && units[i] <= 0xDFFF;
    bool paired = high && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF;
    if (paired) {
      i++;
    } else if (high || low) {
      units[i] = REPLACEMENT_CHARACTER;
    }
  }
  units.push_back(0);
  std::string out(units.size() * 3 + 1, '\0');
  int n = Utf16ToUtf8(units.data(), &out[0], int(out.size()));
  out.resize(n > 0 ? size_t(n) : 0);
  return out;
}

std::string Ascii(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) out += c < 0x80 ? char(c) : '?';
  return out;
}

// The text value of a String block, up to its NUL.
std::u16string TextValue(const Bytes& data, const NodeView& node) {
  std::u16string text;
  for (uint32_t p = node.valueAt; p + 2 <= node.end && node.valueLength != 0; p += 2) {
    uint16_t unit = Get16(&data[p]);
    if (unit == 0) break;
    text.push_back(char16_t(unit));
  }
  return text;
}

bool ReadStringTable(const Bytes& data, const NodeView& table, VersionFacts* facts,
                     std::string* reason) {
  std::string key = Ascii(table.key);
  unsigned language = 0, codePage = 0;
  if (key.size() != 8 || sscanf(key.c_str(), "%4x%4x", &language, &codePage) != 2) {
    *reason = "a string table's key \"" + key + "\" is no language and code page";
    return false;
  }
  facts->tableLanguage = language;
  facts->tableCodePage = codePage;
  return ReadChildren(data, table, reason, [&](const NodeView& s) {
    facts->strings.emplace_back(Utf8Of(s.key), Utf8Of(TextValue(data, s)));
    return true;
  });
}

bool ReadFileInfo(const Bytes& data, const NodeView& info, VersionFacts* facts, bool* haveTable,
                  std::string* reason) {
  std::string key = Ascii(info.key);
  if (key == "StringFileInfo") {
    return ReadChildren(data, info, reason, [&](const NodeView& table) {
      if (*haveTable) return true;  // the first table is the one shown
      *haveTable = true;
      return ReadStringTable(data, table, facts, reason);
    });
  }
  if (key == "VarFileInfo") {
    return ReadChildren(data, info, reason, [&](const NodeView& var) {
      if (Ascii(var.key) != "Translation") return true;
      for (uint32_t p = var.valueAt; p + 4 <= var.valueAt + var.valueLength && p + 4 <= var.end;
           p += 4)
        facts->translations.push_back(uint32_t(Get16(&data[p])) | uint32_t(Get16(&data[p + 2]))
                                                                      << 16);
      return true;
    });
  }
  return true;
}

void SplitVersion(uint32_t ms, uint32_t ls, uint16_t numbers[VERSION_PARTS]) {
  numbers[0] = uint16_t(ms >> 16);
  numbers[1] = uint16_t(ms);
  numbers[2] = uint16_t(ls >> 16);
  numbers[3] = uint16_t(ls);
}

}  // namespace

bool SetVersionField(VersionInfo* info, const std::string& keyValue, std::string* reason) {
  info->given = true;
  size_t equals = keyValue.find('=');
  if (equals == std::string::npos) {
    *reason = "--version-info takes KEY=VALUE, not \"" + keyValue + "\"";
    return false;
  }
  std::string given = keyValue.substr(0, equals), value = keyValue.substr(equals + 1);
  std::string key = KnownKey(given);
  if (key.empty()) {
    *reason = "--version-info knows no key \"" + given + "\"; the keys are " + KeyList();
    return false;
  }
  if (value.empty()) {
    *reason = "--version-info " + key + " needs a value";
    return false;
  }
  if (key == kLanguageKey) {
    if (ParseLanguage(value, &info->language)) return true;
    *reason =
        "--version-info Language takes a language number of four hex digits (0409: U.S. English), "
        "not \"" +
        value + "\"";
    return false;
  }
  if (key == kCodePageKey) {
    if (ParseCodePage(value, &info->codePage)) return true;
    *reason =
        "--version-info CodePage takes unicode (1200) or one of 437 850 874 932 936 949 950 "
        "1250-1258, "
        "not \"" +
        value + "\"";
    return false;
  }
  uint16_t numbers[VERSION_PARTS];
  if (IsVersionKey(key) && !ParseVersion(value, numbers)) {
    *reason = "--version-info " + key +
              " takes up to four numbers of 0 to 65535 joined by dots (1.2.3.4), not \"" + value +
              "\"";
    return false;
  }
  std::vector<uint16_t> wide(value.size() + 1);
  int units =
      Utf8ToUtf16(value.data(), uint32_t(value.size()), wide.data(), int(wide.size()), false);
  if (units < 0) {
    *reason = "the value of --version-info " + key + " is not UTF-8";
    return false;
  }
  if (units > VERSION_VALUE_MAX_UNITS) {
    *reason = "the value of --version-info " + key + " takes " + std::to_string(units) +
              " UTF-16 units; at most " + std::to_string(int(VERSION_VALUE_MAX_UNITS));
    return false;
  }
  for (auto& field : info->strings) {
    if (field.first != key) continue;
    field.second = value;
    return true;
  }
  info->strings.emplace_back(key, value);
  return true;
}

Bytes VersionResource(const VersionInfo& info, int imageCodePage) {
  uint16_t codePage = uint16_t(info.codePage != 0 ? info.codePage : imageCodePage);
  std::vector<Bytes> strings;
  for (const char* key : kStringKeys) {
    for (const auto& field : info.strings) {
      if (field.first != key) continue;
      Bytes value = Utf16Text(field.second);
      strings.push_back(Node(key, NODE_TEXT, value, uint16_t(value.size() / 2), {}));
    }
  }
  Bytes table = Node(TableKey(info.language, codePage), NODE_TEXT, {}, 0, strings);
  Bytes stringInfo = Node("StringFileInfo", NODE_TEXT, {}, 0, {table});
  Bytes translation;
  Append16(translation, info.language);
  Append16(translation, codePage);
  Bytes var = Node("Translation", NODE_BINARY, translation, uint16_t(translation.size()), {});
  Bytes varInfo = Node("VarFileInfo", NODE_TEXT, {}, 0, {var});
  Bytes fixed = FixedInfo(info);
  return Node("VS_VERSION_INFO", NODE_BINARY, fixed, uint16_t(fixed.size()), {stringInfo, varInfo});
}

bool ReadVersionResource(const Bytes& data, VersionFacts* facts, std::string* reason) {
  *facts = VersionFacts();
  NodeView root;
  if (data.size() > 0xFFFF || !ReadNode(data, 0, uint32_t(data.size()), &root, reason))
    return false;
  if (Ascii(root.key) != "VS_VERSION_INFO") {
    *reason = "its first block is not VS_VERSION_INFO";
    return false;
  }
  if (root.valueLength != FIXED_INFO_SIZE || Get32(&data[root.valueAt]) != FIXED_SIGNATURE) {
    *reason = "its fixed part is missing or lacks its signature";
    return false;
  }
  const uint8_t* fixed = &data[root.valueAt];
  SplitVersion(Get32(fixed + 8), Get32(fixed + 12), facts->fileVersion);
  SplitVersion(Get32(fixed + 16), Get32(fixed + 20), facts->productVersion);
  bool haveTable = false;
  return ReadChildren(data, root, reason, [&](const NodeView& info) {
    return ReadFileInfo(data, info, facts, &haveTable, reason);
  });
}

std::string VersionDisagreement(const VersionFacts& facts) {
  for (const auto& field : facts.strings) {
    const uint16_t* fixed = field.first == "FileVersion"      ? facts.fileVersion
                            : field.first == "ProductVersion" ? facts.productVersion
                                                              : nullptr;
    uint16_t numbers[VERSION_PARTS];
    if (!fixed || !ParseVersion(field.second, numbers) ||
        memcmp(numbers, fixed, sizeof numbers) == 0)
      continue;
    return field.first + " \"" + field.second + "\" is " + DottedVersion(numbers) +
           ", the fixed part says " + DottedVersion(fixed);
  }
  if (facts.strings.empty() || facts.translations.empty()) return "";
  for (uint32_t t : facts.translations)
    if (t == (facts.tableLanguage | facts.tableCodePage << 16)) return "";
  return "the string table " +
         TableKey(uint16_t(facts.tableLanguage), uint16_t(facts.tableCodePage)) +
         " is not among the translations it lists";
}

std::string DottedVersion(const uint16_t numbers[4]) {
  char text[32];
  snprintf(text, sizeof text, "%u.%u.%u.%u", numbers[0], numbers[1], numbers[2], numbers[3]);
  return text;
}

}  // namespace mksfx
