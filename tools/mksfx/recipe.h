// A recipe file (--config): an image's options, one "key = value" a line,
// kept beside the payload and reviewed like code. Read into the words of a
// command line, each with the file and line it came from, so that the
// options are judged by the same parser either way.
#ifndef MKSFX_RECIPE_H
#define MKSFX_RECIPE_H

#include <stddef.h>

#include <string>
#include <vector>

namespace mksfx {

enum RecipeKind {
  RECIPE_TEXT,    // one value, taken as it is
  RECIPE_PATH,    // one value; a relative path is taken from the recipe's folder
  RECIPE_SWITCH,  // yes or no
  RECIPE_KEYED,   // any number of KEY=VALUE values, each KEY once
  RECIPE_INPUT,   // the input: a path, as RECIPE_PATH, that is no option
};

// A key a recipe may hold: a long option's name without its dashes.
struct RecipeKey {
  const char* name;
  RecipeKind kind;
};

// One word to parse and where it came from.
struct SourcedWord {
  std::string text;    // "--name=value", or the input's path
  std::string origin;  // "FILE:LINE"; empty for the command line
  bool input = false;  // the recipe's input, never taken for an option
};

// Reads the recipe `path` into words. False with "FILE:LINE: reason" (or
// "FILE: reason") for a line that is no "key = value", an unknown key, a
// value a switch or a quoted value cannot take, or a key given twice.
bool ReadRecipe(const std::string& path, const RecipeKey* keys, size_t keyCount,
                std::vector<SourcedWord>* words, std::string* error);

}  // namespace mksfx

#endif
