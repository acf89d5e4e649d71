// The shared name rules: characters, components and devices.
#include "extract/name_rules.h"

#include "core/unicode_text.h"

enum { SUPERSCRIPT_COUNT = 3, SUPERSCRIPT_BYTES_MAX = 2 };

// The characters a code page holds for superscript one, two and three;
// Windows opens COM and LPT followed by one of them as a device. Code pages
// not listed hold them as the bytes 0xB9, 0xB2 and 0xB3 (1252 and its kin).
struct Superscripts {
  uint16_t codePage;
  uint8_t count;  // characters
  uint8_t size;   // bytes each
  uint8_t bytes[SUPERSCRIPT_COUNT][SUPERSCRIPT_BYTES_MAX];
};

static const Superscripts kSuperscripts[] = {
    {874, 0, 1, {}},
    {932, 0, 1, {}},
    {936, 0, 1, {}},
    {950, 0, 1, {}},
    {1250, 0, 1, {}},
    {1251, 0, 1, {}},
    {1253, 2, 1, {{0xB2}, {0xB3}}},  // 0xB9 is a Greek letter there
    {949, 3, 2, {{0xA9, 0xF6}, {0xA9, 0xF7}, {0xA9, 0xF8}}},
    {CODE_PAGE_UTF8, 3, 2, {{0xC2, 0xB9}, {0xC2, 0xB2}, {0xC2, 0xB3}}},
};
static const Superscripts kLatinSuperscripts = {0, 3, 1, {{0xB9}, {0xB2}, {0xB3}}};

static const Superscripts* SuperscriptsOf(uint32_t codePage) {
  for (const Superscripts& s : kSuperscripts)
    if (s.codePage == codePage) return &s;
  return &kLatinSuperscripts;
}

static bool IsLeadByte(uint32_t codePage, uint8_t byte) {
  if (codePage == 932) return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
  if (codePage == 936 || codePage == 949 || codePage == 950) return byte >= 0x81 && byte <= 0xFE;
  return false;
}

static bool IsSeparator(uint8_t c) { return c == '/' || c == '\\'; }

static NameVerdict CharacterVerdict(uint8_t c) {
  if (c == 0) return NAME_HOLDS_NUL;
  if (c < 0x20 || c == 0x7F) return NAME_CONTROL_CHARACTER;
  if (c == ':') return NAME_DRIVE_OR_STREAM;
  if (c == '*' || c == '?' || c == '<' || c == '>' || c == '|' || c == '"')
    return NAME_REFUSED_CHARACTER;
  return NAME_ALLOWED;
}

static uint8_t UpperAscii(uint8_t c) { return c >= 'a' && c <= 'z' ? (uint8_t)(c - 'a' + 'A') : c; }

// The stem, upper-cased, equals `word`.
static bool StemIs(const uint8_t* stem, uint32_t length, const char* word) {
  uint32_t i = 0;
  while (i < length && word[i] && UpperAscii(stem[i]) == (uint8_t)word[i]) i++;
  return i == length && word[i] == '\0';
}

static bool IsPortDigit(const uint8_t* digit, uint32_t length, uint32_t codePage) {
  if (length == 1 && digit[0] >= '1' && digit[0] <= '9') return true;
  const Superscripts* s = SuperscriptsOf(codePage);
  if (length != s->size) return false;
  for (int i = 0; i < s->count; i++) {
    uint32_t same = 0;
    while (same < length && digit[same] == s->bytes[i][same]) same++;
    if (same == length) return true;
  }
  return false;
}

// Windows opens a device for these in any folder, whatever extension
// follows and with the blanks before it dropped: "COM1.txt", "nul .".
static bool IsDevice(const uint8_t* part, uint32_t length, uint32_t codePage) {
  static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "CLOCK$"};
  uint32_t stem = 0;
  while (stem < length && part[stem] != '.') stem++;
  while (stem > 0 && part[stem - 1] == ' ') stem--;
  for (const char* device : kDevices)
    if (StemIs(part, stem, device)) return true;
  if (stem < 4 || !(StemIs(part, 3, "COM") || StemIs(part, 3, "LPT"))) return false;
  return IsPortDigit(part + 3, stem - 3, codePage);
}

// `last`: the component ends the name, so it names the file itself.
static NameVerdict ComponentVerdict(const uint8_t* part, uint32_t length, bool last,
                                    uint32_t codePage) {
  if (length == 0) return NAME_ALLOWED;
  uint32_t dots = 0;
  while (dots < length && (part[dots] == '.' || part[dots] == ' ')) dots++;
  if (dots == length) {
    // Windows 9x reads "..." as the grandparent, and Windows drops trailing
    // dots and blanks, so every run of two or more dots steps upwards.
    if (length >= 2 && part[0] == '.' && part[1] == '.') return NAME_PARENT_STEP;
    // "./" stays in the folder; any other such name is none Windows makes.
    if (length == 1 && part[0] == '.' && !last) return NAME_ALLOWED;
    return NAME_DOTS_AND_BLANKS;
  }
  return IsDevice(part, length, codePage) ? NAME_DEVICE : NAME_ALLOWED;
}

static NameVerdict Found(NameSpot* spot, uint32_t at, uint32_t length, NameVerdict verdict) {
  if (spot) {
    spot->at = at;
    spot->length = length;
  }
  return verdict;
}

NameVerdict JudgeEntryName(const char* name, uint32_t length, uint32_t codePage, NameSpot* spot) {
  const uint8_t* bytes = (const uint8_t*)name;
  bool doubleByte = codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950;
  uint32_t start = 0;
  uint32_t i = 0;
  for (;;) {
    if (i == length || IsSeparator(bytes[i])) {
      NameVerdict verdict = ComponentVerdict(bytes + start, i - start, i == length, codePage);
      if (verdict != NAME_ALLOWED) return Found(spot, start, i - start, verdict);
      if (i == length) return NAME_ALLOWED;
      start = ++i;
      continue;
    }
    uint8_t c = bytes[i];
    if (doubleByte && IsLeadByte(codePage, c) && i + 1 < length && bytes[i + 1] != 0) {
      i += 2;
      continue;
    }
    if (codePage == CODE_PAGE_UTF8 && c >= 0x80) {
      uint32_t value;
      uint32_t size = Utf8SequenceLength(bytes + i, length - i, &value);
      if (size == 0) return Found(spot, i, 1, NAME_NOT_UTF8);
      i += size;
      continue;
    }
    NameVerdict verdict = CharacterVerdict(c);
    if (verdict != NAME_ALLOWED) return Found(spot, i, 1, verdict);
    i++;
  }
}
