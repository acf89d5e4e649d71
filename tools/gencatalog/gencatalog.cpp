// gencatalog: builds the stub's compressed message catalog and password
// dialog template from their readable sources.
//
//   gencatalog messages.txt dialogs.txt catalog_data.cpp message_ids.h dialog_ids.h
//
// The catalog is the 55 texts, each ending in one NUL, followed by the main
// dialog template; the password dialog template is a stream of its own. Both
// are compressed as raw Deflate and written out as C++ arrays together with
// the offsets table, defining what resources/catalog.h declares; the message
// names become the constants of message_ids.h and the control names those of
// dialog_ids.h. Every limit
// the stub relies on is checked here, so a source that would not fit fails
// the build instead of the program.
#include <ctype.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <zlib.h>

#include "core/catalog_sizes.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Sizes the stub's blocks fix.
constexpr int kMessageCount = CATALOG_MESSAGES;
// The template starts here at the latest: it is handed over in a block of its own size.
constexpr size_t kTextRegionMax = CATALOG_BLOCK_SIZE - TEMPLATE_HANDOVER_SIZE;
constexpr size_t kCatalogMax = CATALOG_GUARD_POS;
constexpr size_t kPasswordBlockSize = PASSWORD_TEMPLATE_BLOCK_SIZE;
constexpr size_t kMainTemplateSize = 650;
constexpr size_t kPasswordTemplateSize = 414;
constexpr size_t kTemplateTrailer = 8;
// The About box shows this message unformatted, in a 500-byte buffer.
const char kAboutName[] = "MSG_ABOUT";
constexpr size_t kAboutMax = 495;

// Record signatures the reader looks for; none may appear in the stub's data.
const uint8_t kZipSignatures[][4] = {
    {0x50, 0x4B, 0x03, 0x04}, {0x50, 0x4B, 0x01, 0x02}, {0x50, 0x4B, 0x05, 0x06},
    {0x50, 0x4B, 0x07, 0x08}, {0x50, 0x4B, 0x30, 0x30},
};

[[noreturn]] void Fail(const std::string& where, const std::string& what) {
  fprintf(stderr, "gencatalog: %s: %s\n", where.c_str(), what.c_str());
  exit(1);
}

std::string BaseName(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// --- reading the sources ---

struct Token {
  enum Kind { Word, Number, String } kind;
  std::string text;  // word, or the unescaped string
  long value = 0;
};

struct Line {
  std::string where;  // "file:line" for messages
  std::vector<Token> tokens;
};

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) Fail(path, "cannot open");
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

Token ReadString(const std::string& line, size_t* pos, const std::string& where) {
  Token token{Token::String, "", 0};
  size_t i = *pos + 1;
  for (;;) {
    if (i >= line.size()) Fail(where, "unterminated string");
    char c = line[i++];
    if (c == '"') break;
    if ((unsigned char)c > 0x7E || (unsigned char)c < 0x20)
      Fail(where, "texts are plain printable ASCII; use \\n for a line feed");
    if (c != '\\') {
      token.text += c;
      continue;
    }
    if (i >= line.size()) Fail(where, "unterminated string");
    char e = line[i++];
    if (e == 'n')
      token.text += '\n';
    else if (e == '"' || e == '\\')
      token.text += e;
    else
      Fail(where, std::string("unknown escape \\") + e);
  }
  *pos = i;
  return token;
}

Token ReadWord(const std::string& line, size_t* pos, const std::string& where) {
  size_t start = *pos;
  size_t i = start;
  while (i < line.size() && !isspace((unsigned char)line[i]) && line[i] != '"' && line[i] != '#')
    i++;
  *pos = i;
  std::string word = line.substr(start, i - start);
  bool numeric = isdigit((unsigned char)word[0]) ||
                 (word[0] == '-' && word.size() > 1 && isdigit((unsigned char)word[1]));
  if (!numeric) return Token{Token::Word, word, 0};
  char* end = nullptr;
  long value = strtol(word.c_str(), &end, 0);
  if (*end != '\0') Fail(where, "bad number '" + word + "'");
  return Token{Token::Number, word, value};
}

// Splits a source into lines of tokens; '#' outside a string starts a comment.
std::vector<Line> Tokenize(const std::string& path) {
  std::string text = ReadAll(path);
  std::vector<Line> lines;
  std::istringstream in(text);
  std::string line;
  for (int number = 1; std::getline(in, line); number++) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    Line out{BaseName(path) + ":" + std::to_string(number), {}};
    size_t pos = 0;
    while (pos < line.size()) {
      char c = line[pos];
      if (isspace((unsigned char)c)) {
        pos++;
      } else if (c == '#') {
        break;
      } else if (c == '"') {
        out.tokens.push_back(ReadString(line, &pos, out.where));
      } else {
        out.tokens.push_back(ReadWord(line, &pos, out.where));
      }
    }
    if (!out.tokens.empty()) lines.push_back(out);
  }
  return lines;
}

// messages.txt: `index NAME "text"`, continued by lines holding only a string.
struct Messages {
  std::vector<std::string> texts;
  std::vector<std::string> names;  // empty for an index that is not listed
};

bool IsMessageName(const std::string& word) {
  if (word.size() < 5 || word.compare(0, 4, "MSG_") != 0) return false;
  for (char c : word)
    if (!isupper((unsigned char)c) && !isdigit((unsigned char)c) && c != '_') return false;
  return true;
}

Messages ParseMessages(const std::string& path) {
  Messages messages{std::vector<std::string>(kMessageCount),
                    std::vector<std::string>(kMessageCount)};
  std::map<std::string, long> indexOfName;
  int current = -1;
  for (const Line& line : Tokenize(path)) {
    const std::vector<Token>& t = line.tokens;
    if (t.size() == 1 && t[0].kind == Token::String) {
      if (current < 0) Fail(line.where, "continuation without an entry");
      messages.texts[current] += t[0].text;
      continue;
    }
    if (t.size() != 3 || t[0].kind != Token::Number || t[1].kind != Token::Word ||
        t[2].kind != Token::String)
      Fail(line.where, "expected: index NAME \"text\"");
    long index = t[0].value;
    if (index < 0 || index >= kMessageCount)
      Fail(line.where, "index out of range 0.." + std::to_string(kMessageCount - 1));
    if (!messages.names[index].empty())
      Fail(line.where, "index " + std::to_string(index) + " given twice");
    const std::string& name = t[1].text;
    if (!IsMessageName(name))
      Fail(line.where, "a name is MSG_ and upper-case letters, digits, '_'");
    if (!indexOfName.emplace(name, index).second) Fail(line.where, name + " given twice");
    current = (int)index;
    messages.names[index] = name;
    messages.texts[index] = t[2].text;
  }
  return messages;
}

int IndexOf(const Messages& messages, const std::string& name) {
  for (int i = 0; i < kMessageCount; i++)
    if (messages.names[i] == name) return i;
  Fail("messages.txt", "no message named " + name);
}

struct Control {
  long id;
  std::string name;  // empty for a control the code never names
  long classAtom;    // 0 when className is used
  std::string className;
  uint32_t style;
  long x, y, cx, cy;
  std::string text;
};

struct Dialog {
  std::string where;
  uint32_t style = 0;
  uint32_t exStyle = 0;
  long declaredControls = -1;
  long x = 0, y = 0, cx = 0, cy = 0;
  std::string title;
  long fontPoints = -1;
  std::string fontName;
  long trailer = 0;
  std::vector<Control> controls;
};

void Expect(const Line& line, const char* shape) {
  const std::vector<Token>& t = line.tokens;
  size_t n = strlen(shape);
  bool ok = t.size() == n + 1;
  for (size_t i = 0; ok && i < n; i++) {
    Token::Kind want = shape[i] == 'n'   ? Token::Number
                       : shape[i] == 's' ? Token::String
                                         : Token::Word;
    ok = t[i + 1].kind == want;
  }
  if (!ok) Fail(line.where, "malformed '" + t[0].text + "' line");
}

bool IsControlName(const std::string& word) {
  if (word.size() < 5 || word.compare(0, 4, "IDC_") != 0) return false;
  for (char c : word)
    if (!isupper((unsigned char)c) && !isdigit((unsigned char)c) && c != '_') return false;
  return true;
}

Control ParseControl(const Line& line) {
  const std::vector<Token>& t = line.tokens;
  if (t.size() != 10) Fail(line.where, "expected: control id NAME class style x y w h \"text\"");
  Control c{};
  if (t[1].kind != Token::Number) Fail(line.where, "control id must be a number");
  c.id = t[1].value;
  if (t[2].kind != Token::Word || (t[2].text != "-" && !IsControlName(t[2].text)))
    Fail(line.where, "a control name is IDC_ and upper-case letters, digits, '_', or '-' for none");
  if (t[2].text != "-") c.name = t[2].text;
  if (t[3].kind == Token::Number) {
    c.classAtom = t[3].value;
    if (c.classAtom < 0x80 || c.classAtom > 0x85) Fail(line.where, "unknown class atom");
  } else if (t[3].kind == Token::String && !t[3].text.empty()) {
    c.className = t[3].text;
  } else {
    Fail(line.where, "class must be an atom or a quoted class name");
  }
  for (int i = 4; i < 9; i++)
    if (t[i].kind != Token::Number) Fail(line.where, "style and rectangle must be numbers");
  if (t[9].kind != Token::String) Fail(line.where, "control text must be quoted");
  c.style = (uint32_t)t[4].value;
  c.x = t[5].value;
  c.y = t[6].value;
  c.cx = t[7].value;
  c.cy = t[8].value;
  c.text = t[9].text;
  return c;
}

void ExpectNone(const Line& line) {
  Expect(line, "w");
  if (line.tokens[1].text != "none") Fail(line.where, "only 'none' is supported");
}

std::map<std::string, Dialog> ParseDialogs(const std::string& path) {
  std::map<std::string, Dialog> dialogs;
  Dialog* open = nullptr;
  for (const Line& line : Tokenize(path)) {
    const std::vector<Token>& t = line.tokens;
    const std::string& key = t[0].text;
    if (t[0].kind != Token::Word) Fail(line.where, "expected a keyword");
    if (key == "dialog") {
      if (open) Fail(line.where, "'dialog' inside a dialog");
      Expect(line, "w");
      if (dialogs.count(t[1].text)) Fail(line.where, "dialog given twice");
      open = &dialogs[t[1].text];
      open->where = line.where;
      continue;
    }
    if (!open) Fail(line.where, "'" + key + "' outside a dialog");
    if (key == "end") {
      Expect(line, "");
      open = nullptr;
    } else if (key == "style") {
      Expect(line, "n");
      open->style = (uint32_t)t[1].value;
    } else if (key == "exstyle") {
      Expect(line, "n");
      open->exStyle = (uint32_t)t[1].value;
    } else if (key == "controls") {
      Expect(line, "n");
      open->declaredControls = t[1].value;
    } else if (key == "position") {
      Expect(line, "nn");
      open->x = t[1].value;
      open->y = t[2].value;
    } else if (key == "size") {
      Expect(line, "nn");
      open->cx = t[1].value;
      open->cy = t[2].value;
    } else if (key == "menu" || key == "class") {
      ExpectNone(line);
    } else if (key == "title") {
      Expect(line, "s");
      open->title = t[1].text;
    } else if (key == "font") {
      Expect(line, "ns");
      open->fontPoints = t[1].value;
      open->fontName = t[2].text;
    } else if (key == "trailer") {
      Expect(line, "n");
      open->trailer = t[1].value;
    } else if (key == "control") {
      open->controls.push_back(ParseControl(line));
    } else {
      Fail(line.where, "unknown keyword '" + key + "'");
    }
  }
  if (open) Fail(path, "last dialog has no 'end'");
  return dialogs;
}

// --- building the templates ---

void PutWord(Bytes* out, long value) {
  out->push_back((uint8_t)(value & 0xFF));
  out->push_back((uint8_t)((value >> 8) & 0xFF));
}

void PutDword(Bytes* out, uint32_t value) {
  PutWord(out, value & 0xFFFF);
  PutWord(out, value >> 16);
}

// 16-bit characters; the sources are ASCII, so each byte widens as it is.
void PutWideString(Bytes* out, const std::string& text) {
  for (unsigned char c : text) PutWord(out, c);
  PutWord(out, 0);
}

void AlignDword(Bytes* out) {
  while (out->size() % 4) out->push_back(0);
}

void CheckShort(const std::string& where, long value) {
  if (value < -32768 || value > 32767) Fail(where, "coordinate out of 16-bit range");
}

Bytes BuildTemplate(const std::string& name, const Dialog& d) {
  const long DS_SETFONT = 0x40;
  if (d.declaredControls != (long)d.controls.size())
    Fail(d.where, "dialog '" + name + "' declares " + std::to_string(d.declaredControls) +
                      " controls but lists " + std::to_string(d.controls.size()));
  if ((d.fontPoints >= 0) != ((d.style & DS_SETFONT) != 0))
    Fail(d.where, "a font goes with DS_SETFONT in the style, and only with it");
  for (long v : {d.x, d.y, d.cx, d.cy}) CheckShort(d.where, v);

  Bytes out;
  PutDword(&out, d.style);
  PutDword(&out, d.exStyle);
  PutWord(&out, (long)d.controls.size());
  PutWord(&out, d.x);
  PutWord(&out, d.y);
  PutWord(&out, d.cx);
  PutWord(&out, d.cy);
  PutWord(&out, 0);  // no menu
  PutWord(&out, 0);  // default dialog class
  PutWideString(&out, d.title);
  if (d.fontPoints >= 0) {
    PutWord(&out, d.fontPoints);
    PutWideString(&out, d.fontName);
  }
  for (const Control& c : d.controls) {
    for (long v : {c.x, c.y, c.cx, c.cy}) CheckShort(d.where, v);
    AlignDword(&out);
    PutDword(&out, c.style);
    PutDword(&out, 0);  // extended style
    PutWord(&out, c.x);
    PutWord(&out, c.y);
    PutWord(&out, c.cx);
    PutWord(&out, c.cy);
    PutWord(&out, c.id);
    if (c.className.empty()) {
      PutWord(&out, 0xFFFF);
      PutWord(&out, c.classAtom);
    } else {
      PutWideString(&out, c.className);
    }
    PutWideString(&out, c.text);
    PutWord(&out, 0);  // no creation data
  }
  out.insert(out.end(), (size_t)d.trailer, 0);
  return out;
}

void CheckTemplateSize(const std::string& name, const Bytes& t, size_t expected) {
  if (t.size() != expected)
    Fail("dialogs.txt", "template '" + name + "' is " + std::to_string(t.size()) +
                            " bytes, the stub expects " + std::to_string(expected));
  for (size_t i = t.size() - kTemplateTrailer; i < t.size(); i++)
    if (t[i] != 0) Fail("dialogs.txt", "template '" + name + "' must end in 8 zero bytes");
}

const Dialog& FindDialog(const std::map<std::string, Dialog>& dialogs, const std::string& name) {
  auto it = dialogs.find(name);
  if (it == dialogs.end()) Fail("dialogs.txt", "no dialog named '" + name + "'");
  return it->second;
}

// --- the catalog ---

struct Catalog {
  Bytes decoded;
  std::vector<uint32_t> offsets;  // 53 entries; the last is the template's
};

Catalog BuildCatalog(const Messages& messages, const Bytes& mainTemplate) {
  const std::string& about = messages.texts[IndexOf(messages, kAboutName)];
  if (about.find('%') != std::string::npos)
    Fail("messages.txt", std::string(kAboutName) + " is shown unformatted and must hold no '%'");
  if (about.size() > kAboutMax)
    Fail("messages.txt", std::string(kAboutName) + " is " + std::to_string(about.size()) +
                             " characters, at most " + std::to_string(kAboutMax) +
                             " fit the About box");
  Catalog catalog;
  for (const std::string& text : messages.texts) {
    catalog.offsets.push_back((uint32_t)catalog.decoded.size());
    catalog.decoded.insert(catalog.decoded.end(), text.begin(), text.end());
    catalog.decoded.push_back(0);
  }
  catalog.offsets.push_back((uint32_t)catalog.decoded.size());
  if (catalog.decoded.size() > kTextRegionMax)
    Fail("messages.txt", "texts take " + std::to_string(catalog.decoded.size()) +
                             " bytes, at most " + std::to_string(kTextRegionMax) + " fit");
  catalog.decoded.insert(catalog.decoded.end(), mainTemplate.begin(), mainTemplate.end());
  if (catalog.decoded.size() > kCatalogMax)
    Fail("messages.txt", "decoded catalog is " + std::to_string(catalog.decoded.size()) +
                             " bytes, at most " + std::to_string(kCatalogMax) + " fit");
  return catalog;
}

// --- compression ---

struct Setting {
  int level, strategy, memLevel;
};

// Every setting tried, best first; the first is the plain maximum.
std::vector<Setting> CompressionSettings() {
  std::vector<Setting> settings;
  const int strategies[] = {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_RLE, Z_FIXED, Z_HUFFMAN_ONLY};
  const int memLevels[] = {8, 9, 7, 6, 5, 4, 3, 2, 1};
  for (int level = 9; level >= 1; level--)
    for (int strategy : strategies)
      for (int memLevel : memLevels) settings.push_back({level, strategy, memLevel});
  return settings;
}

Bytes RawInflate(const Bytes& stream, size_t expectedSize) {
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) Fail("zlib", "inflateInit2 failed");
  Bytes out(expectedSize + 1);
  z.next_in = const_cast<Bytef*>(stream.data());
  z.avail_in = (uInt)stream.size();
  z.next_out = out.data();
  z.avail_out = (uInt)out.size();
  int rc = inflate(&z, Z_FINISH);
  out.resize(z.total_out);
  bool whole = rc == Z_STREAM_END && z.avail_in == 0;
  inflateEnd(&z);
  if (!whole) Fail("zlib", "compressed stream does not decode back");
  return out;
}

Bytes RawDeflate(const Bytes& data, const Setting& s) {
  z_stream z{};
  if (deflateInit2(&z, s.level, Z_DEFLATED, -15, s.memLevel, s.strategy) != Z_OK)
    Fail("zlib", "deflateInit2 failed");
  Bytes out(deflateBound(&z, (uLong)data.size()));
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = (uInt)data.size();
  z.next_out = out.data();
  z.avail_out = (uInt)out.size();
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) Fail("zlib", "deflate did not finish");
  out.resize(z.total_out);
  deflateEnd(&z);
  if (RawInflate(out, data.size()) != data) Fail("zlib", "round trip changed the data");
  return out;
}

bool HoldsZipSignature(const Bytes& bytes) {
  for (const uint8_t* sig : kZipSignatures)
    for (size_t i = 0; i + 4 <= bytes.size(); i++)
      if (memcmp(&bytes[i], sig, 4) == 0) return true;
  return false;
}

Bytes OffsetBytes(const std::vector<uint32_t>& offsets) {
  Bytes out;
  for (uint32_t v : offsets) PutDword(&out, v);
  return out;
}

// The three arrays may well end up next to each other in the stub's data, so
// they are checked one by one and laid end to end.
bool DataIsClean(const Bytes& offsets, const Bytes& catalog, const Bytes& password) {
  Bytes all = offsets;
  all.insert(all.end(), catalog.begin(), catalog.end());
  all.insert(all.end(), password.begin(), password.end());
  return !HoldsZipSignature(offsets) && !HoldsZipSignature(catalog) &&
         !HoldsZipSignature(password) && !HoldsZipSignature(all);
}

struct Streams {
  Bytes catalog, password;
};

Streams CompressClean(const Bytes& offsets, const Bytes& catalog, const Bytes& password) {
  std::vector<Setting> settings = CompressionSettings();
  std::vector<Bytes> passwordStreams;
  for (const Setting& s : settings) passwordStreams.push_back(RawDeflate(password, s));
  for (const Setting& s : settings) {
    Bytes catalogStream = RawDeflate(catalog, s);
    if (HoldsZipSignature(catalogStream)) continue;
    for (const Bytes& passwordStream : passwordStreams)
      if (DataIsClean(offsets, catalogStream, passwordStream))
        return Streams{catalogStream, passwordStream};
  }
  Fail("zlib", "every compression setting yields a ZIP record signature");
}

// --- output ---

void AppendArray(std::string* out, const char* declaration, const Bytes& bytes) {
  *out += declaration;
  *out += " = {";
  char hex[8];
  for (size_t i = 0; i < bytes.size(); i++) {
    *out += i % 16 ? " " : "\n    ";
    snprintf(hex, sizeof hex, "0x%02x,", bytes[i]);
    *out += hex;
  }
  *out += "\n};\n";
}

std::string RenderSource(const Catalog& catalog, const Streams& streams) {
  std::string out =
      "// Generated by gencatalog from messages.txt and dialogs.txt; do not edit.\n"
      "#include \"resources/catalog.h\"\n\n";
  out += "const uint32_t catalogOffsets[CATALOG_MESSAGES + 1] = {";
  for (size_t i = 0; i < catalog.offsets.size(); i++) {
    out += i % 8 ? " " : "\n    ";
    out += std::to_string(catalog.offsets[i]) + ",";
  }
  out += "\n};\n\n";
  AppendArray(&out, "const uint8_t catalogStream[]", streams.catalog);
  out += "const uint32_t catalogStreamLength = " + std::to_string(streams.catalog.size()) + ";\n\n";
  AppendArray(&out, "const uint8_t passwordTemplateStream[]", streams.password);
  out +=
      "const uint32_t passwordTemplateStreamLength = " + std::to_string(streams.password.size()) +
      ";\n";
  return out;
}

std::string RenderMessageIds(const Messages& messages) {
  std::string out =
      "// Generated by gencatalog from messages.txt; do not edit.\n"
      "#ifndef SFX_MESSAGE_IDS_H\n#define SFX_MESSAGE_IDS_H\n\nenum MessageId {\n";
  for (int i = 0; i < kMessageCount; i++)
    if (!messages.names[i].empty())
      out += "  " + messages.names[i] + " = " + std::to_string(i) + ",\n";
  out += "};\n\n#endif\n";
  return out;
}

// One enum per dialog, named after it: "main" gives MainDialogControl.
std::string RenderDialogIds(const std::map<std::string, Dialog>& dialogs) {
  std::string out =
      "// Generated by gencatalog from dialogs.txt; do not edit.\n"
      "#ifndef SFX_DIALOG_IDS_H\n#define SFX_DIALOG_IDS_H\n";
  std::map<std::string, long> idOfName;
  for (const auto& [name, dialog] : dialogs) {
    std::string type = name;
    type[0] = (char)toupper((unsigned char)type[0]);
    out += "\nenum " + type + "DialogControl {\n";
    for (const Control& c : dialog.controls) {
      if (c.name.empty()) continue;
      if (!idOfName.emplace(c.name, c.id).second) Fail("dialogs.txt", c.name + " given twice");
      out += "  " + c.name + " = " + std::to_string(c.id) + ",\n";
    }
    out += "};\n";
  }
  out += "\n#endif\n";
  return out;
}

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) Fail(path, "cannot write");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    fprintf(stderr,
            "usage: gencatalog messages.txt dialogs.txt catalog_data.cpp message_ids.h "
            "dialog_ids.h\n");
    return 2;
  }
  Messages messages = ParseMessages(argv[1]);
  std::map<std::string, Dialog> dialogs = ParseDialogs(argv[2]);
  if (dialogs.size() != 2) Fail(argv[2], "expected exactly the dialogs 'main' and 'password'");

  Bytes mainTemplate = BuildTemplate("main", FindDialog(dialogs, "main"));
  Bytes passwordTemplate = BuildTemplate("password", FindDialog(dialogs, "password"));
  CheckTemplateSize("main", mainTemplate, kMainTemplateSize);
  CheckTemplateSize("password", passwordTemplate, kPasswordTemplateSize);
  static_assert(kPasswordTemplateSize <= kPasswordBlockSize, "password template block");

  Catalog catalog = BuildCatalog(messages, mainTemplate);
  Bytes offsets = OffsetBytes(catalog.offsets);
  Streams streams = CompressClean(offsets, catalog.decoded, passwordTemplate);
  WriteFile(argv[3], RenderSource(catalog, streams));
  WriteFile(argv[4], RenderMessageIds(messages));
  WriteFile(argv[5], RenderDialogIds(dialogs));
  printf(
      "gencatalog: texts %u bytes, catalog %zu -> %zu bytes, password template %zu -> %zu bytes\n",
      catalog.offsets.back(), catalog.decoded.size(), streams.catalog.size(),
      passwordTemplate.size(), streams.password.size());
  return 0;
}
