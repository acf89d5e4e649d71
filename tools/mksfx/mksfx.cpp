// mksfx: builds a self-extractor image from the stub and a ZIP archive or a
// folder, and lists or verifies finished images.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <zlib.h>

#include <map>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "crypt/wipe.h"
#include "mksfx/archive_checks.h"
#include "mksfx/build_image.h"
#include "mksfx/bytes.h"
#include "mksfx/codepage.h"
#include "mksfx/dir_zip.h"
#include "mksfx/encryption.h"
#include "mksfx/entry_names.h"
#include "mksfx/host.h"
#include "mksfx/inspect.h"
#include "mksfx/progress.h"
#include "mksfx/recipe.h"
#include "mksfx/stub_resources.h"
#include "mksfx/span_files.h"
#include "mksfx/span_set.h"
#include "mksfx/version_info.h"
#include "mksfx/zip_input.h"

using namespace mksfx;

namespace {

const char kVersion[] = MKSFX_VERSION;

// Enough of an existing output to find the configuration block of an image.
enum { IMAGE_HEAD_BYTES = 4 << 20 };

// Where the default stub lies when it is not beside mksfx: the installed
// tree's data folder, relative to the program's own folder.
const char kStubDataFolder[] = MKSFX_STUB_DATA_DIR;
const char kDefaultStub[] = "sfxstub32.exe";

// The one description of the options: printed by --help and turned into the
// manual page by tools/genman. Headings end with a colon; an option line
// starts with two blanks, its text at column 25; lines of four blanks are
// examples.
const char kUsage[] =
    "usage: mksfx [options] -o OUTPUT.exe INPUT\n"
    "       mksfx --config RECIPE [options]\n"
    "       mksfx --list IMAGE\n"
    "       mksfx --verify IMAGE [--password-file FILE]\n"
    "\n"
    "Builds a self-extractor: the stub, five header strings and the archive,\n"
    "with the stub's configuration block filled in.\n"
    "\n"
    "Input options:\n"
    "  INPUT                 a .zip made by any zipper, or a folder, which mksfx\n"
    "                        zips itself: raw Deflate at level 9 (stored where that\n"
    "                        does not shrink), folders as entries, names sorted,\n"
    "                        DOS times in local time as Info-ZIP stores them; with\n"
    "                        SOURCE_DATE_EPOCH set, later times are clamped to it\n"
    "                        and taken in UTC, so the same folder always gives the\n"
    "                        same image; links in it are followed, to files and to\n"
    "                        folders alike, while they stay inside it: a link that\n"
    "                        leads out of the folder, nowhere, or back to a folder\n"
    "                        it lies in is refused\n"
    "  --config FILE         read the options from the recipe FILE (see Recipe\n"
    "                        files); options on the command line override it\n"
    "  --stub FILE           the stub (default: sfxstub32.exe next to mksfx, else\n"
    "                        in " MKSFX_STUB_DATA_DIR
    " from mksfx's folder, where\n"
    "                        an install puts it)\n"
    "\n"
    "Image options:\n"
    "  -o, --output FILE     the image to write (replaced only once it is complete);\n"
    "                        an existing file is replaced only when it is an image\n"
    "  --force               replace an existing output that is no image\n"
    "  --folder TEXT         default folder, header string 1 (\".\": the folder of\n"
    "                        the .exe; empty, as without --folder: the user's\n"
    "                        temporary folder, TMP, TEMP or the Windows folder's\n"
    "                        TEMP); at most 260\n"
    "  --prompt TEXT         start prompt, header string 3; at most 513\n"
    "  --prompt-buttons ok|yesno|okcancel\n"
    "                        buttons of the start prompt (default ok)\n"
    "  --caption TEXT        caption, header string 4; at most 64\n"
    "  --title               the caption is also the dialog's title\n"
    "  --info TEXT           text shown by -info, header string 5 (default: what\n"
    "                        the image does, in words for its user); at most 511\n"
    "  --overwrite           the Overwrite box starts checked\n"
    "  --auto                unzip at once and close\n"
    "  --ask-password        ask for the password before the first entry (set by\n"
    "                        itself when the archive holds an encrypted entry)\n"
    "  --admin               the image asks for elevation when it starts (its\n"
    "                        manifest requires an administrator)\n"
    "  --icon FILE.ico       the image's program icon: every size and depth the\n"
    "                        .ico holds (bitmaps or PNG images); at most 4 MiB,\n"
    "                        each image with data of its own\n"
    "  --version-info KEY=VALUE\n"
    "                        one field of the image's version information, which\n"
    "                        Windows shows in its properties (see Version\n"
    "                        information); give it once for each field\n"
    "  --span SIZE           write a multi-disk set for disks of SIZE bytes (k and m\n"
    "                        multiply by 1024 and 1048576): folders disk1/, disk2/,\n"
    "                        ... beside OUTPUT, each with its disk's piece named\n"
    "                        like OUTPUT with .EXE (or .ZIP), disk 1 holding the\n"
    "                        image; mksfx prints the volume label each disk must\n"
    "                        carry (\"PKBACK# 001\", ...)\n"
    "  --parts exe|zip       what the set's pieces are named (default exe); with\n"
    "                        zip, disk 1 holds the image and the first .ZIP piece\n"
    "  --crc-after-pe-headers\n"
    "                        the stub checksum starts after the PE headers\n"
    "  --no-crc              no stub checksum\n"
    "\n"
    "Name options:\n"
    "  --codepage N          the ANSI code page of the Windows the image is meant\n"
    "                        for (default 1252); every entry name is converted to\n"
    "                        it, and a name it cannot hold is refused\n"
    "  --from-codepage N     the code page of names not marked as UTF-8 (default\n"
    "                        437; 65001 for UTF-8); names of a folder are UTF-8\n"
    "  --unicode             keep every entry name as UTF-8, marked so, for names in\n"
    "                        any script (Windows NT and later)\n"
    "\n"
    "Encryption options:\n"
    "  --encrypt aes256|aes128|zipcrypto\n"
    "                        encrypt every file entry as it stands (its compressed\n"
    "                        bytes): AES entries (AE-2: no CRC, the authentication\n"
    "                        code is the check; salts from the system's random\n"
    "                        source), or traditional ZIP encryption, which protects\n"
    "                        nothing against a known-plaintext attack and is only\n"
    "                        for readers that know nothing else; the image asks for\n"
    "                        the password. The input must hold no encrypted entry\n"
    "  --password-file FILE  the password for --encrypt or --verify: the first line\n"
    "                        of FILE (printable ASCII, at most 254 characters);\n"
    "                        without it --encrypt asks twice on the terminal, not\n"
    "                        showing what is typed. There is no option that takes\n"
    "                        the password itself: other users see command lines\n"
    "\n"
    "Check options:\n"
    "  --no-check            do not inflate and check the entries' data first\n"
    "  --list IMAGE          print the configuration, header strings and entries\n"
    "  --verify IMAGE        check the stub checksum, entry point, end record, that\n"
    "                        the stub meets the entries the central directory\n"
    "                        lists, their names and every entry's CRC (encrypted\n"
    "                        entries structurally only, or with --password-file\n"
    "                        decrypted and checked whole: AES entries' MAC, size\n"
    "                        and, but for AE-2, CRC), and that no ZIP record\n"
    "                        follows the end record (comment and certificate\n"
    "                        table included); exit status 0 only when all hold\n"
    "                        (IMAGE may also be the OUTPUT a set was built for)\n"
    "\n"
    "Other options:\n"
    "  -q, --quiet           print nothing but errors\n"
    "  --progress            show the progress bar from the start, also when\n"
    "                        stderr is no terminal (it shows on a terminal for\n"
    "                        work that takes more than a moment)\n"
    "  --version             the version of mksfx\n"
    "  -h, --help            this text\n"
    "\n"
    "A switch (an option without a value) may also be given as --SWITCH=yes or\n"
    "--SWITCH=no, so that the command line can turn off what a recipe turns on.\n"
    "\n"
    "Recipe files:\n"
    "A recipe holds one option a line, as \"key = value\": the key is the long\n"
    "option's name without its dashes, the value runs to the end of the line,\n"
    "blanks around it left out. In double quotes a value keeps its blanks, and\n"
    "\\\" \\\\ \\n \\t stand for a quote, a backslash, a new line and a tab. Lines\n"
    "that start with # and empty lines are passed over. The key input names the\n"
    "input; relative paths of input, output, stub, icon and password-file are\n"
    "taken from the recipe's folder. Switches take yes or no. version-info may\n"
    "come on many lines, each of its keys once; every other key comes once.\n"
    "Options on the command line override the recipe, version-info key by key;\n"
    "the same options give the same image from a recipe or from the command\n"
    "line.\n"
    "\n"
    "    # setup.recipe, beside the folder payload\n"
    "    input = payload\n"
    "    output = setup.exe\n"
    "    folder = C:\\Program Files\\Demo\n"
    "    auto = yes\n"
    "    version-info = ProductName=Demo\n"
    "    version-info = FileVersion=1.2.3\n"
    "\n"
    "Version information:\n"
    "--version-info KEY=VALUE writes a version resource (VS_VERSIONINFO) into the\n"
    "image's resources. FileVersion and ProductVersion take up to four numbers\n"
    "of 0 to 65535 joined by dots, written also into the fixed part (0.0.0.0\n"
    "there for one not given). CompanyName, FileDescription, InternalName,\n"
    "LegalCopyright, OriginalFilename, ProductName and Comments take text, in\n"
    "UTF-8, of at most 1024 UTF-16 units. Language takes a language number of\n"
    "four hex digits (default 0409, U.S. English) and CodePage the code page the\n"
    "string table is marked with (default: the image's --codepage; unicode for\n"
    "1200); the texts are UTF-16 either way. A key given again replaces its\n"
    "value. --list shows the resource and --verify checks it; images built\n"
    "without --version-info carry none.\n"
    "\n"
    "Checks before writing:\n"
    "Before it writes an image, mksfx inflates every unencrypted entry and checks\n"
    "its size and CRC, and refuses names the stub would refuse: a step to a\n"
    "parent folder, a drive, a path from the root, control characters, the\n"
    "characters * ? < > | \", parts of dots and blanks only and device names such\n"
    "as CON or COM1.txt; and names that are one file on Windows (readme.txt and\n"
    "README.TXT, x and x., a/b and a\\b), a file and a folder of one name, and\n"
    "names shaped like the 8.3 alias of a long name beside them (LONGFI~1.TXT).\n"
    "Encrypted entries make the image ask for the password (--ask-password).\n"
    "The archive must be a plain 32-bit ZIP on one disk with stored or\n"
    "Deflate entries, AES ones too, and names of at most 200 bytes (600\n"
    "bytes of UTF-8 with --unicode). Local headers that a streaming zipper left\n"
    "without CRC and sizes are completed from the central directory. The header\n"
    "strings take at most 1256 bytes in all.\n";

struct Options {
  enum Mode { BUILD, LIST, VERIFY } mode = BUILD;
  std::string input;
  std::string output;
  std::string stub;
  std::string listPath;
  std::string icon;
  std::string config;  // the recipe, when --config names one
  ImageOptions image;
  NameOptions names;
  SpanOptions span;
  VersionInfo version;
  Cipher encrypt = Cipher::NONE;
  std::string passwordFile;
  bool partsGiven = false;
  bool infoGiven = false;
  bool inputFromRecipe = false;  // a command-line input replaces it
  bool check = true;
  bool force = false;
  bool quiet = false;
  bool progress = false;
  bool admin = false;
  std::map<std::string, std::string> origins;  // option to the recipe line that gave it last
};

// The recipe line of the word being read: every refusal names it.
std::string gOrigin;

[[noreturn]] void UsageError(const std::string& message, const std::string& origin) {
  std::string where = origin.empty() ? "" : origin + ": ";
  fprintf(stderr, "mksfx: %s%s\n(mksfx --help lists the options)\n", where.c_str(),
          message.c_str());
  exit(2);
}

[[noreturn]] void UsageError(const std::string& message) { UsageError(message, gOrigin); }

// The words to read, from a recipe and the command line, and the one being read.
struct Words {
  std::vector<SourcedWord> list;
  size_t at;
  const std::string& Current() const { return list[at].text; }
};

// Takes the value of an option given as "--name VALUE" or "--name=VALUE".
bool TakeValue(Words& words, const char* name, std::string* value) {
  const std::string& word = words.Current();
  size_t length = strlen(name);
  if (word.compare(0, length, name) != 0) return false;
  if (word.size() > length && word[length] == '=') {
    *value = word.substr(length + 1);
    return true;
  }
  if (word.size() != length) return false;
  if (words.at + 1 >= words.list.size()) UsageError(std::string(name) + " needs a value");
  *value = words.list[++words.at].text;
  return true;
}

int CodePageValue(const char* name, const std::string& value) {
  char* end = nullptr;
  long number = strtol(value.c_str(), &end, 10);
  if (value.empty() || *end != '\0' || !CodePageKnown(int(number)))
    UsageError(std::string(name) +
               " takes one of 437 850 874 932 936 949 950 1250-1258 65001, not \"" + value + "\"");
  return int(number);
}

struct FlagOption {
  const char* name;
  uint32_t flag;
};

// Options that do no more than add a bit to the image flags. A new one of this kind needs only a
// row here and a line in the usage text.
const FlagOption kFlagOptions[] = {
    {"--overwrite", SFX_OVERWRITE_DEFAULT},
    {"--auto", SFX_AUTO_UNZIP},
    {"--ask-password", SFX_ASK_PASSWORD},
    {"--title", SFX_CUSTOM_TITLE},
    {"--crc-after-pe-headers", SFX_CRC_AFTER_PE_HEADERS},
};

// The keys of a recipe: every option that shapes an image, by its long name.
const RecipeKey kRecipeKeys[] = {
    {"input", RECIPE_INPUT},
    {"output", RECIPE_PATH},
    {"stub", RECIPE_PATH},
    {"icon", RECIPE_PATH},
    {"force", RECIPE_SWITCH},
    {"folder", RECIPE_TEXT},
    {"prompt", RECIPE_TEXT},
    {"prompt-buttons", RECIPE_TEXT},
    {"caption", RECIPE_TEXT},
    {"title", RECIPE_SWITCH},
    {"info", RECIPE_TEXT},
    {"overwrite", RECIPE_SWITCH},
    {"auto", RECIPE_SWITCH},
    {"ask-password", RECIPE_SWITCH},
    {"admin", RECIPE_SWITCH},
    {"version-info", RECIPE_KEYED},
    {"span", RECIPE_TEXT},
    {"parts", RECIPE_TEXT},
    {"crc-after-pe-headers", RECIPE_SWITCH},
    {"no-crc", RECIPE_SWITCH},
    {"codepage", RECIPE_TEXT},
    {"from-codepage", RECIPE_TEXT},
    {"unicode", RECIPE_SWITCH},
    {"no-check", RECIPE_SWITCH},
    {"quiet", RECIPE_SWITCH},
    {"progress", RECIPE_SWITCH},
    {"encrypt", RECIPE_TEXT},
    {"password-file", RECIPE_PATH},
};

void SetPromptButtons(Options& o, const std::string& buttons) {
  // Both bits are cleared first, so the last --prompt-buttons wins: "okcancel" followed by "ok"
  // leaves neither set.
  o.image.flags &= ~uint32_t(SFX_PROMPT_ASKS | SFX_PROMPT_OKCANCEL);
  if (buttons == "ok") return;
  if (buttons == "yesno") {
    o.image.flags |= SFX_PROMPT_ASKS;
  } else if (buttons == "okcancel") {
    // OK/Cancel is a variant of asking and sets both bits; Summary tests only SFX_PROMPT_ASKS and
    // so covers both kinds of question.
    o.image.flags |= SFX_PROMPT_ASKS | SFX_PROMPT_OKCANCEL;
  } else {
    UsageError("--prompt-buttons takes ok, yesno or okcancel, not \"" + buttons + "\"");
  }
}

// A switch as "--name", "--name=yes" or "--name=no": its name, and whether
// it is on; `value` holds what follows "=", empty without one.
void SplitSwitch(const std::string& word, std::string* name, bool* on, std::string* value) {
  size_t equals = word.compare(0, 2, "--") == 0 ? word.find('=') : std::string::npos;
  *name = word.substr(0, equals);
  *value = equals == std::string::npos ? "" : word.substr(equals + 1);
  *on = *value != "no" && *value != "false";
}

bool TakeFlag(Options& o, const std::string& word) {
  std::string name, value;
  bool on;
  SplitSwitch(word, &name, &on, &value);
  bool known = false;
  for (const FlagOption& f : kFlagOptions) {
    if (name != f.name) continue;
    known = true;
    if (on)
      o.image.flags |= f.flag;
    else
      o.image.flags &= ~f.flag;
  }
  struct {
    const char* name;
    bool* value;
    bool set;
  } switches[] = {
      {"--no-crc", &o.image.checksum, false},
      {"--no-check", &o.check, false},
      {"--force", &o.force, true},
      {"-q", &o.quiet, true},
      {"--quiet", &o.quiet, true},
      {"--progress", &o.progress, true},
      {"--admin", &o.admin, true},
      {"--unicode", &o.names.unicode, true},
  };
  for (const auto& s : switches) {
    if (name != s.name) continue;
    known = true;
    *s.value = on ? s.set : !s.set;
  }
  if (known && word.size() > name.size() && value != "yes" && value != "no" && value != "true" &&
      value != "false")
    UsageError(name + " takes yes or no after =, not \"" + value + "\"");
  return known;
}

// The default text of -info: what the image does, in the words of the
// person who runs it (the code page of the names is in the block).
std::string Summary(const Options& o) {
  // The text depends on the final flags, so this may run only after the whole command line has
  // been read, and it runs again if the archive adds the password flag. It is plain ASCII
  // throughout and therefore the same bytes in the header strings whatever --codepage says.
  uint32_t f = o.image.flags;
  std::string text = "This self-extracting archive unzips its files ";
  text += (f & SFX_AUTO_UNZIP) ? "at once, without a click, into the folder it names"
                               : "into the folder shown in its window when you click Unzip";
  text += (f & SFX_OVERWRITE_DEFAULT) ? ", replacing files that are already there."
                                      : ", and asks before replacing a file that is already there.";
  if (f & SFX_ASK_PASSWORD) text += " It asks for the password first.";
  if (!o.image.strings.startPrompt.empty())
    text += (f & SFX_PROMPT_ASKS) ? " A question comes first; it unzips only if you agree."
                                  : " A message comes first.";
  if (o.span.diskSize) text += " It comes on several disks and asks for each one in turn.";
  if (o.admin) text += " It asks for administrator rights.";
  if (o.names.unicode) text += " Its file names may be in any script (Windows NT and later).";
  text += "\n\nUnattended: -y [-log:FILE] [-pwfile:FILE] [-AUTO FOLDER]";
  return text;
}

bool TakeOption(Options& o, Words& words) {
  std::string value;
  if (TakeValue(words, "-o", &o.output) || TakeValue(words, "--output", &o.output) ||
      TakeValue(words, "--stub", &o.stub) ||
      TakeValue(words, "--folder", &o.image.strings.defaultFolder) ||
      TakeValue(words, "--prompt", &o.image.strings.startPrompt) ||
      TakeValue(words, "--icon", &o.icon))
    return true;
  if (TakeValue(words, "--prompt-buttons", &value)) {
    SetPromptButtons(o, value);
  } else if (TakeValue(words, "--caption", &o.image.strings.caption)) {
    o.image.flags |= SFX_CUSTOM_CAPTION;
  } else if (TakeValue(words, "--info", &o.image.strings.buildInfo)) {
    o.infoGiven = true;
  } else if (TakeValue(words, "--codepage", &value)) {
    o.names.codePage = CodePageValue("--codepage", value);
    if (o.names.codePage == CODEPAGE_UTF8)
      UsageError("--codepage takes an ANSI code page; the stub has no UTF-8");
  } else if (TakeValue(words, "--from-codepage", &value)) {
    o.names.fromCodePage = CodePageValue("--from-codepage", value);
  } else if (TakeValue(words, "--version-info", &value)) {
    std::string reason;
    if (!SetVersionField(&o.version, value, &reason)) UsageError(reason);
  } else if (TakeValue(words, "--span", &value)) {
    if (!ParseDiskSize(value, &o.span.diskSize))
      UsageError(
          "--span takes a disk size in bytes, with k or m for 1024 or 1048576 (up to 2 GiB - 1), "
          "not \"" +
          value + "\"");
  } else if (TakeValue(words, "--parts", &value)) {
    if (value != "exe" && value != "zip")
      UsageError("--parts takes exe or zip, not \"" + value + "\"");
    o.span.exeParts = value == "exe";
    o.partsGiven = true;
  } else if (TakeValue(words, "--encrypt", &value)) {
    if (!ParseCipher(value, &o.encrypt))
      UsageError("--encrypt takes aes256, aes128 or zipcrypto, not \"" + value + "\"");
  } else if (TakeValue(words, "--password-file", &o.passwordFile)) {
  } else if (TakeValue(words, "--list", &o.listPath)) {
    o.mode = Options::LIST;
  } else if (TakeValue(words, "--verify", &o.listPath)) {
    o.mode = Options::VERIFY;
  } else if (TakeValue(words, "--config", &value)) {
    if (!o.config.empty() && o.config != value) UsageError("--config names one recipe, not two");
    o.config = value;
  } else {
    return TakeFlag(o, words.Current());
  }
  return true;
}

// The option a word gives: "--folder" of "--folder=x" or "--folder".
std::string OptionName(const std::string& word) { return word.substr(0, word.find('=')); }

// The header strings are text of the image's code page, which the stub
// shows and uses as ANSI text; the command line gives them in UTF-8. Text
// that is not UTF-8 is taken as already in the code page.
void HeaderStringsToCodePage(Options& o) {
  struct Field {
    std::string* text;
    const char* option;
  } fields[] = {{&o.image.strings.defaultFolder, "--folder"},
                {&o.image.strings.startPrompt, "--prompt"},
                {&o.image.strings.caption, "--caption"},
                {&o.image.strings.buildInfo, "--info"}};
  for (const Field& f : fields) {
    std::string& text = *f.text;
    std::string converted, back;
    bool ascii = true;
    for (char c : text) ascii = ascii && (unsigned char)c < 0x80;
    if (ascii || !CodePageToUtf8(text, CODEPAGE_UTF8, &back) || back != text) continue;
    if (!Utf8ToCodePage(text, o.names.codePage, &converted) ||
        !CodePageToUtf8(converted, o.names.codePage, &back) || back != text)
      UsageError(std::string("the text of ") + f.option + " has no form in code page " +
                     std::to_string(o.names.codePage) +
                     ", the one of the header strings (--codepage)",
                 o.origins[f.option]);
    text = converted;
  }
}

// Reads `list` (a recipe's words first, then the command line's) into `o`.
void ReadWords(Options& o, const std::vector<SourcedWord>& list) {
  Words words{list, 0};
  for (; words.at < words.list.size(); words.at++) {
    const SourcedWord& sourced = words.list[words.at];
    const std::string& word = sourced.text;
    gOrigin = sourced.origin;
    if (sourced.input) {
      o.input = word;
      o.inputFromRecipe = true;
    } else if (word == "-h" || word == "--help") {
      fputs(kUsage, stdout);
      exit(0);
    } else if (word == "--version") {
      printf("mksfx %s (zlib %s)\n", kVersion, zlibVersion());
      exit(0);
    } else if (word == "--password" || word.compare(0, 11, "--password=") == 0) {
      // Refused without repeating the word: it may hold the password.
      UsageError(
          "no option takes the password itself, which other users would see on the command line; "
          "give "
          "--password-file FILE (its first line), or let mksfx ask on the terminal");
    } else if (TakeOption(o, words)) {
      o.origins[OptionName(word)] = sourced.origin;
    } else if (word.size() > 1 && word[0] == '-') {
      UsageError("unknown option " + word);
    } else if (o.input.empty() || o.inputFromRecipe) {
      o.input = word;
      o.inputFromRecipe = false;
    } else {
      UsageError("more than one input: " + o.input + " and " + word);
    }
  }
  gOrigin.clear();
}

Options ParseOptions(const std::vector<std::string>& list) {
  std::vector<SourcedWord> commandLine;
  for (size_t i = 1; i < list.size(); i++) commandLine.push_back({list[i], ""});
  Options o;
  ReadWords(o, commandLine);
  if (!o.config.empty()) {
    // The recipe first, so that the command line overrides it.
    std::vector<SourcedWord> words;
    std::string error;
    if (!ReadRecipe(o.config, kRecipeKeys, sizeof kRecipeKeys / sizeof kRecipeKeys[0], &words,
                    &error))
      UsageError(error, "");
    words.insert(words.end(), commandLine.begin(), commandLine.end());
    o = Options();
    ReadWords(o, words);
  }
  if (!o.passwordFile.empty() && o.mode != Options::VERIFY && o.encrypt == Cipher::NONE)
    UsageError("--password-file goes with --encrypt or --verify");
  if (o.mode != Options::BUILD) return o;
  if (o.input.empty()) UsageError("no input archive or folder given");
  if (o.output.empty()) UsageError("no output given (-o OUTPUT.exe)");
  if (o.partsGiven && !o.span.diskSize) UsageError("--parts goes with --span");
  if (HasVersionInfo(o.version) && o.version.strings.empty())
    UsageError(
        "--version-info gives only the language or code page; give a field such as FileVersion "
        "too");
  if (!o.infoGiven) o.image.strings.buildInfo = Summary(o);
  HeaderStringsToCodePage(o);
  o.image.codePage = uint16_t(o.names.codePage);
  if (o.names.unicode) o.image.flags |= SFX_UTF8_NAMES;
  return o;
}

FolderTimes TimesFromEnvironment() {
  FolderTimes times;
  const char* epoch = getenv("SOURCE_DATE_EPOCH");
  if (!epoch || !*epoch) return times;
  char* end = nullptr;
  long long seconds = strtoll(epoch, &end, 10);
  if (*end != '\0' || seconds < 0)
    Fail(std::string("SOURCE_DATE_EPOCH is not a count of seconds: ") + epoch);
  times.reproducible = true;
  times.latest = seconds;
  return times;
}

// Decides whether an existing file may be replaced without --force. It looks only at the head of
// the file and the first configuration signature there. The block must lie wholly within the bytes
// read before it is decoded, and both its completion marker and its archive start must be set, so
// a signature alone does not qualify.
bool IsImageFile(const std::string& path) {
  Bytes head = ReadFileHead(path, IMAGE_HEAD_BYTES);
  std::vector<uint32_t> found = FindConfigSignatures(head);
  if (found.empty() || !Fits(found[0], sizeof(SfxConfig), head.size())) return false;
  SfxConfig c = ReadConfig(head, found[0]);
  return c.completeMarker != 0 && c.archiveStart != 0;
}

// An existing output is replaced only when it is an earlier image, or when
// --force says so; never the input or the stub themselves.
void CheckOutput(const Options& o, const std::string& stubPath) {
  PathInfo out = ExaminePath(o.output);
  if (!out.exists) return;
  if (out.folder) Fail(o.output + " is a folder; -o names the image file to write");
  // The comparisons with the input and the stub come before the --force test, so --force cannot
  // override them.
  if (SameFile(o.output, o.input)) Fail("-o names the input itself: " + o.output);
  if (SameFile(o.output, stubPath)) Fail("-o names the stub itself: " + o.output);
  if (o.force || IsImageFile(o.output)) return;
  Fail(o.output + " exists and is not a self-extractor image; give --force to replace it");
}

// An entry counts when either its local or its central header has the encryption bit, so headers
// that disagree still lead to a password prompt. The comparison with zero turns the masked bit
// into 0 or 1 for the sum.
size_t EncryptedEntries(const SourceArchive& archive) {
  size_t count = 0;
  for (const SourceEntry& e : archive.entries)
    count += ((e.local.generalFlags | e.central.generalFlags) & ZIP_FLAG_ENCRYPTED) != 0;
  return count;
}

// An image with encrypted entries that never asks for a password can only
// end with "No password specified": such an image asks before the first entry.
std::string AskForPasswordWhenNeeded(Options& o, const SourceArchive& archive) {
  // Must run after the archive is parsed and before the image is built, because it changes the
  // image options in place. It returns the tail of the summary line, such as "; 3 entries are
  // encrypted: ...", or nothing when no entry is encrypted or the user already asked for the
  // prompt.
  size_t encrypted = EncryptedEntries(archive);
  if (encrypted == 0 || (o.image.flags & SFX_ASK_PASSWORD)) return "";
  o.image.flags |= SFX_ASK_PASSWORD;
  // The default text was written before the archive was read and lacks the sentence about the
  // password. It can be replaced without another code page conversion because it is ASCII; a text
  // from --info is kept.
  if (!o.infoGiven) o.image.strings.buildInfo = Summary(o);
  return "; " + std::to_string(encrypted) + (encrypted == 1 ? " entry is" : " entries are") +
         " encrypted: the image asks for the password before the first entry (as --ask-password)";
}

void Warn(const Options& o, const std::string& text) {
  if (!o.quiet) fprintf(stderr, "mksfx: warning: %s\n", text.c_str());
}

// The first line of a password file, as the stub reads its -pwfile: up to
// the first CR, LF or NUL.
std::string ReadPasswordFile(const std::string& path) {
  PathInfo info = ExaminePath(path);
  if (!info.exists || !info.regular) Fail(path + " is no file to read a password from");
  Bytes text = ReadFileHead(path, 4096);
  size_t length = 0;
  while (length < text.size() && text[length] != '\r' && text[length] != '\n' && text[length] != 0)
    length++;
  std::string password(text.begin(), text.begin() + long(length));
  WipeSecret(text.data(), uint32_t(text.size()));
  if (password.empty()) Fail("the first line of the password file " + path + " is empty");
  return password;
}

// Asked twice on the terminal, so that a typing error is not sealed into
// an image nobody can open.
std::string AskPassword() {
  std::string first, second;
  if (!AskHidden("Password for the image: ", &first))
    Fail("--encrypt needs --password-file FILE, or a terminal to ask for the password on");
  if (!AskHidden("The same password again: ", &second) || first != second) {
    WipeSecret(&first[0], uint32_t(first.size()));
    WipeSecret(&second[0], uint32_t(second.size()));
    Fail("the two passwords differ; nothing was written");
  }
  WipeSecret(&second[0], uint32_t(second.size()));
  return first;
}

std::string ObtainPassword(const Options& o) {
  std::string password = o.passwordFile.empty() ? AskPassword() : ReadPasswordFile(o.passwordFile);
  std::string problem = PasswordProblem(password);
  if (!problem.empty()) {
    WipeSecret(&password[0], uint32_t(password.size()));
    Fail(problem);
  }
  return password;
}

// Replaces the archive with its encrypted copy; returns what the summary
// line says of it.
std::string EncryptInput(const Options& o, SourceArchive& archive, Bytes& zip) {
  std::string password = ObtainPassword(o);
  size_t encrypted = 0;
  Bytes copy = EncryptArchive(archive, zip, o.encrypt, password, &encrypted);
  WipeSecret(&password[0], uint32_t(password.size()));
  zip.swap(copy);
  archive = ParseArchive(zip);
  if (o.encrypt == Cipher::ZIPCRYPTO)
    Warn(o, std::string("traditional ZIP encryption (--encrypt zipcrypto) ") +
                kTraditionalWeakness + "; --encrypt aes256 protects the files");
  if (encrypted == 0) return "; no file entry to encrypt";
  std::string form =
      o.encrypt == Cipher::ZIPCRYPTO ? "" : " (AE-2, salts from the system's random source)";
  return "; " + std::to_string(encrypted) + (encrypted == 1 ? " entry" : " entries") +
         " encrypted with " + CipherName(o.encrypt) + form +
         ": the image asks for the password before the first entry";
}

bool UsesTraditionalEncryption(const SourceArchive& archive) {
  for (const SourceEntry& e : archive.entries)
    if ((e.local.generalFlags & ZIP_FLAG_ENCRYPTED) && e.local.method != ZIP_METHOD_AES)
      return true;
  return false;
}

// Summed in 64 bits because the total can pass what one 32-bit size holds: three entries of 2 GiB
// make 6442450944 bytes, above 4294967295.
uint64_t TotalUncompressed(const SourceArchive& archive) {
  uint64_t total = 0;
  for (const SourceEntry& e : archive.entries) total += e.central.uncompressedSize;
  return total;
}

// The stub as this image needs it: elevation asked for, the user's icon,
// the version information.
Bytes PrepareStub(const Options& o, const std::string& stubPath) {
  Bytes stub = ReadWholeFile(stubPath);
  if (o.admin) RequireAdministrator(stub);
  if (!o.icon.empty()) {
    std::vector<IconImage> images;
    std::string reason;
    PathInfo info = ExaminePath(o.icon);
    if (info.exists && info.size > ICON_FILE_MAX)
      Fail(o.icon + ": not an icon this builder can take: " + IconTooLarge(info.size));
    if (!ReadIconFile(ReadWholeFile(o.icon), &images, &reason))
      Fail(o.icon + ": not an icon this builder can take: " + reason);
    ReplaceIcon(stub, images);
  }
  if (HasVersionInfo(o.version))
    SetVersionResource(stub, VersionResource(o.version, o.names.codePage), o.version.language);
  return stub;
}

// The stub beside mksfx, as in the build folder; else the one an install
// put in its data folder; --stub names any other.
std::string DefaultStub(const char* argv0) {
  std::string folder = ProgramFolder(argv0);
  std::string beside = folder + "/" + kDefaultStub;
  std::string installed = folder + "/" + kStubDataFolder + "/" + kDefaultStub;
  if (ExaminePath(beside).exists) return beside;
  if (ExaminePath(installed).exists) return installed;
  Fail("no stub given and none found: neither " + beside + " nor " + installed +
       " is there (--stub FILE names one)");
}

// How the summary line names UTF-8 names; it says nothing of names in the
// code page, which every image had before.
std::string NamesForm(const Options& o) {
  if (!o.names.unicode) return "";
  return ", names as UTF-8 for any script (header strings in code page " +
         std::to_string(o.names.codePage) + ")";
}

// A set goes into disk folders beside the output name; its disk-1 image
// is the file an earlier build may have left.
int WriteSet(const Options& o, const Bytes& stub, const SourceArchive& archive, const Bytes& zip,
             const std::string& note) {
  // Derived from the same output name as in Build, so the disk-1 path checked there belongs to the
  // set written here.
  SetPlace place = PlaceOfSet(o.output);
  SpanSet set = BuildSpanSet(stub, archive, zip, o.image, o.span, place.stem);
  WriteSpanSet(place, set, o.quiet);
  if (!o.quiet) {
    printf("mksfx: %zu entries, %llu bytes unpacked%s%s\n", archive.entries.size(),
           (unsigned long long)TotalUncompressed(archive), NamesForm(o).c_str(), note.c_str());
    // Under --quiet this is left out, and with it the list of volume labels the disks need.
    PrintSpanSet(place, set, o.span.diskSize);
  }
  return 0;
}

// What the input's end record and directory say, read before the rest of
// it: an archive beyond the limits is refused at once, not after reading
// gigabytes. A set's pieces have limits of their own.
void CheckLimitsFirst(const Options& o, const Bytes& stub) {
  ArchiveExtent extent;
  try {
    extent = MeasureArchiveFile(o.input);
  } catch (const BuildError& error) {
    Fail(o.input + ": " + error.what());
  }
  if (o.span.diskSize || extent.beforeEndRecord == 0) return;
  uint64_t archiveStart = uint64_t(stub.size()) + MakeHeaderArea(o.image.strings).size();
  CheckStubReaches(archiveStart + extent.beforeEndRecord, true);
}

int Build(Options o, const char* argv0) {
  std::string stubPath = o.stub.empty() ? DefaultStub(argv0) : o.stub;
  Options written = o;
  if (o.span.diskSize) {
    SetPlace place = PlaceOfSet(o.output);
    written.output = SetFilePath(place, 1, PieceName(place.stem, true));
  }
  CheckOutput(written, stubPath);
  SetProgressMode(o.quiet ? PROGRESS_OFF : o.progress ? PROGRESS_ALWAYS : PROGRESS_AUTO);
  Bytes stub = PrepareStub(o, stubPath);
  bool folder = ExaminePath(o.input).folder;
  if (!folder) CheckLimitsFirst(o, stub);
  Bytes zip = folder ? ZipDirectory(o.input, TimesFromEnvironment()) : ReadWholeFile(o.input);
  SourceArchive archive;
  try {
    archive = ParseArchive(zip);
    ConvertEntryNames(archive, o.names);
    if (o.check) CheckArchiveData(archive, zip);
  } catch (const BuildError& error) {
    Fail(o.input + ": " + error.what());
  }
  std::string encryption;
  try {
    if (o.encrypt != Cipher::NONE) encryption = EncryptInput(o, archive, zip);
  } catch (const BuildError& error) {
    Fail(o.input + ": " + error.what());
  }
  if (o.encrypt == Cipher::NONE && UsesTraditionalEncryption(archive))
    Warn(o, o.input + " holds entries in traditional ZIP encryption, which " +
                kTraditionalWeakness +
                "; to protect the files, build from the unencrypted ones with --encrypt aes256");
  std::string note = AskForPasswordWhenNeeded(o, archive);
  if (!encryption.empty()) note = encryption;
  if (o.span.diskSize) return WriteSet(o, stub, archive, zip, note);
  Bytes image = BuildImage(stub, archive, zip, o.image);
  WriteWholeFile(o.output, image);
  if (!o.quiet)
    printf("mksfx: %zu entries, %llu bytes unpacked, image of %zu bytes written to %s%s%s\n",
           archive.entries.size(), (unsigned long long)TotalUncompressed(archive), image.size(),
           o.output.c_str(), NamesForm(o).c_str(), note.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options = ParseOptions(CommandLineWords(argc, argv));
  try {
    switch (options.mode) {
      case Options::LIST:
        return ListImage(options.listPath);
      case Options::VERIFY: {
        std::string password;
        if (!options.passwordFile.empty()) password = ReadPasswordFile(options.passwordFile);
        int status = VerifyImage(options.listPath, password);
        if (!password.empty()) WipeSecret(&password[0], uint32_t(password.size()));
        return status;
      }
      case Options::BUILD:
        return Build(options, argv[0]);
    }
  } catch (const BuildError& error) {
    fflush(stdout);
    fprintf(stderr, "mksfx: %s\n", error.what());
  } catch (const std::bad_alloc&) {
    fflush(stdout);
    fprintf(stderr, "mksfx: out of memory; nothing was written\n");
  } catch (const std::exception& error) {
    fflush(stdout);
    fprintf(stderr, "mksfx: %s; nothing was written\n", error.what());
  }
  return 1;
}
