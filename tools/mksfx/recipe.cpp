#include "mksfx/recipe.h"

#include <ctype.h>
#include <string.h>

#include <map>

#include "core/unicode_text.h"
#include "mksfx/bytes.h"
#include "mksfx/host.h"

namespace mksfx {

namespace {

// A recipe is a page of text; anything far larger is some other file.
enum { RECIPE_MAX_BYTES = 1 << 20 };

// Options that act instead of building, or that a recipe cannot nest.
const char* const kCommandLineOnly[] = {"list", "verify", "config", "help", "version"};

// The state of reading one recipe.
struct RecipeReader {
  std::string path;       // the recipe, as given
  const RecipeKey* keys;  // the keys it may hold
  size_t keyCount;
  std::vector<SourcedWord>* words;     // what it gives
  std::string* error;                  // the refusal, when there is one
  size_t line = 0;                     // the line being read, from 1
  std::map<std::string, size_t> seen;  // key (or key and KEY) to the line that gave it

  bool Refuse(const std::string& reason) {
    *error = path + ":" + std::to_string(line) + ": " + reason;
    return false;
  }

  const RecipeKey* Find(const std::string& name) const {
    for (size_t i = 0; i < keyCount; i++)
      if (name == keys[i].name) return &keys[i];
    return nullptr;
  }

  bool RefuseUnknown(const std::string& name) {
    if (!name.empty() && name[0] == '-')
      return Refuse("write keys without their dashes (output, not --output)");
    for (const char* only : kCommandLineOnly)
      if (name == only)
        return Refuse("\"" + name + "\" belongs on the command line, not in a recipe");
    return Refuse("unknown key \"" + name + "\"");
  }

  // A value in double quotes, with \" \\ \n \t.
  bool Unquote(const std::string& quoted, std::string* value) {
    if (quoted.size() < 2 || quoted.back() != '"')
      return Refuse("the quoted value has no closing quote");
    value->clear();
    for (size_t i = 1; i + 1 < quoted.size(); i++) {
      char c = quoted[i];
      if (c == '"') return Refuse("a quote inside a quoted value needs a backslash before it");
      if (c != '\\') {
        *value += c;
        continue;
      }
      if (i + 2 >= quoted.size()) return Refuse("the quoted value ends with a lone backslash");
      char next = quoted[++i];
      if (next == 'n')
        *value += '\n';
      else if (next == 't')
        *value += '\t';
      else if (next == '"' || next == '\\')
        *value += next;
      else
        return Refuse(std::string("unknown escape \\") + next +
                      " in a quoted value (\\\" \\\\ \\n \\t)");
    }
    return true;
  }

  // Refuses a second value for a key (or, for keyed values, for a KEY).
  bool Once(const std::string& what) {
    auto found = seen.find(what);
    if (found != seen.end())
      return Refuse("\"" + what + "\" was given before, on line " + std::to_string(found->second));
    seen[what] = line;
    return true;
  }

  bool Add(const RecipeKey& key, const std::string& value) {
    std::string origin = path + ":" + std::to_string(line);
    switch (key.kind) {
      case RECIPE_SWITCH:
        if (value != "yes" && value != "no" && value != "true" && value != "false")
          return Refuse("\"" + std::string(key.name) + "\" takes yes or no, not \"" + value + "\"");
        if (!Once(key.name)) return false;
        words->push_back({"--" + std::string(key.name) + "=" + value, origin});
        return true;
      case RECIPE_KEYED: {
        std::string field = value.substr(0, value.find('='));
        for (char& c : field) c = char(tolower((unsigned char)c));
        if (!Once(std::string(key.name) + " " + field)) return false;
        words->push_back({"--" + std::string(key.name) + "=" + value, origin});
        return true;
      }
      case RECIPE_PATH:
      case RECIPE_INPUT: {
        if (!Once(key.name)) return false;
        if (value.empty()) return Refuse("\"" + std::string(key.name) + "\" needs a path");
        std::string resolved = PathFromFileFolder(path, value);
        if (key.kind == RECIPE_INPUT)
          words->push_back({resolved, origin, true});
        else
          words->push_back({"--" + std::string(key.name) + "=" + resolved, origin});
        return true;
      }
      case RECIPE_TEXT:
        if (!Once(key.name)) return false;
        words->push_back({"--" + std::string(key.name) + "=" + value, origin});
        return true;
    }
    return true;
  }

  bool ValidUtf8(const std::string& text) {
    const uint8_t* p = (const uint8_t*)text.data();
    for (uint32_t left = uint32_t(text.size()); left > 0;) {
      uint32_t value;
      uint32_t n = Utf8SequenceLength(p, left, &value);
      if (n == 0) return false;
      p += n;
      left -= n;
    }
    return true;
  }

  bool ReadLine(std::string text) {
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (!ValidUtf8(text)) return Refuse("the line is not UTF-8 text");
    size_t start = text.find_first_not_of(" \t");
    if (start == std::string::npos || text[start] == '#') return true;
    size_t equals = text.find('=');
    if (equals == std::string::npos) return Refuse("expected \"key = value\"");
    size_t nameEnd = text.find_last_not_of(" \t", equals == 0 ? 0 : equals - 1);
    std::string name = equals == start ? "" : text.substr(start, nameEnd + 1 - start);
    if (name.empty()) return Refuse("a value with no key before its =");
    const RecipeKey* key = Find(name);
    if (!key) return RefuseUnknown(name);
    std::string value;
    size_t valueStart = text.find_first_not_of(" \t", equals + 1);
    if (valueStart != std::string::npos) {
      value = text.substr(valueStart, text.find_last_not_of(" \t") + 1 - valueStart);
      std::string quoted = value;
      if (quoted[0] == '"' && !Unquote(quoted, &value)) return false;
    }
    return Add(*key, value);
  }
};

}  // namespace

bool ReadRecipe(const std::string& path, const RecipeKey* keys, size_t keyCount,
                std::vector<SourcedWord>* words, std::string* error) {
  PathInfo info = ExaminePath(path);
  if (!info.exists || info.folder) {
    *error = path + ": " + (info.folder ? "a folder, not a recipe file" : "no such recipe file");
    return false;
  }
  if (info.size > RECIPE_MAX_BYTES) {
    *error = path + ": " + std::to_string(info.size) +
             " bytes is too large for a recipe (at most 1 MiB)";
    return false;
  }
  Bytes bytes;
  try {
    bytes = ReadWholeFile(path);
  } catch (const BuildError& e) {
    *error = e.what();
    return false;
  }
  std::string text(bytes.begin(), bytes.end());
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
    text.erase(0, 3);  // the mark some editors start UTF-8 with
  RecipeReader reader{path, keys, keyCount, words, error, 0, {}};
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    reader.line++;
    if (!reader.ReadLine(text.substr(at, end - at))) return false;
    at = end + 1;
  }
  return true;
}

}  // namespace mksfx
