// mksfx: builds a self-extractor image from the stub and a ZIP archive or a
// folder, and lists or verifies finished images.
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "mksfx/archive_checks.h"
#include "mksfx/build_image.h"
#include "mksfx/bytes.h"
#include "mksfx/dir_zip.h"
#include "mksfx/inspect.h"
#include "mksfx/zip_input.h"

using namespace mksfx;

namespace {

const char kUsage[] =
    "usage: mksfx [options] -o OUTPUT.exe INPUT\n"
    "       mksfx --list IMAGE\n"
    "       mksfx --verify IMAGE\n"
    "\n"
    "Builds a self-extractor: the stub, five header strings and the archive,\n"
    "with the stub's configuration block filled in.\n"
    "\n"
    "  INPUT                 a .zip made by any zipper, or a folder, which mksfx\n"
    "                        zips itself: raw Deflate at level 9 (stored where that\n"
    "                        does not shrink), folders as entries, names sorted,\n"
    "                        DOS times from the modification times taken in UTC,\n"
    "                        so the same folder always gives the same image\n"
    "  -o, --output FILE     the image to write (replaced only once it is complete)\n"
    "  --stub FILE           the stub (default: sfxstub32.exe next to mksfx)\n"
    "  --folder TEXT         default folder, header string 1 (\".\": the folder of\n"
    "                        the .exe; empty: a temporary folder); at most 260\n"
    "  --prompt TEXT         start prompt, header string 3; at most 513\n"
    "  --prompt-buttons ok|yesno|okcancel\n"
    "                        buttons of the start prompt (default ok)\n"
    "  --caption TEXT        caption, header string 4; at most 64\n"
    "  --title               the caption is also the dialog's title\n"
    "  --info TEXT           text shown by -info, header string 5 (default: a\n"
    "                        summary of the options used); at most 511\n"
    "  --overwrite           the Overwrite box starts checked\n"
    "  --auto                unzip at once and close\n"
    "  --ask-password        ask for the password before the first entry\n"
    "  --crc-after-pe-headers\n"
    "                        the stub checksum starts after the PE headers\n"
    "  --no-crc              no stub checksum\n"
    "  --list IMAGE          print the configuration, header strings and entries\n"
    "  --verify IMAGE        check the stub checksum, entry point, end record and\n"
    "                        every entry's CRC (encrypted entries structurally\n"
    "                        only); exit status 0 only when all hold\n"
    "  -h, --help            this text\n"
    "\n"
    "The archive must be a plain 32-bit ZIP on one disk with stored or Deflate\n"
    "entries and names of at most 200 bytes. Local headers that a streaming zipper\n"
    "left without CRC and sizes are completed from the central directory. The\n"
    "header strings take at most 1256 bytes in all.\n";

struct Options {
  enum Mode { BUILD, LIST, VERIFY } mode = BUILD;
  std::string input;
  std::string output;
  std::string stub;
  std::string listPath;
  ImageOptions image;
  bool infoGiven = false;
  std::string summary;  // the default info text
};

[[noreturn]] void UsageError(const std::string& message) {
  fprintf(stderr, "mksfx: %s\n(mksfx --help lists the options)\n", message.c_str());
  exit(2);
}

// Takes the value of an option given as "--name VALUE" or "--name=VALUE".
bool TakeValue(int argc, char** argv, int& i, const char* name, std::string* value) {
  const char* arg = argv[i];
  size_t length = strlen(name);
  if (strncmp(arg, name, length) != 0) return false;
  if (arg[length] == '=') {
    *value = arg + length + 1;
    return true;
  }
  if (arg[length] != '\0') return false;
  if (i + 1 >= argc) UsageError(std::string(name) + " needs a value");
  *value = argv[++i];
  return true;
}

struct FlagOption {
  const char* name;
  uint32_t flag;
  const char* summary;
};

const FlagOption kFlagOptions[] = {
    {"--overwrite", SFX_OVERWRITE_DEFAULT, "-overwrite"},
    {"--auto", SFX_AUTO_UNZIP, "-auto"},
    {"--ask-password", SFX_ASK_PASSWORD, "-password"},
    {"--title", SFX_CUSTOM_TITLE, "-title"},
    {"--crc-after-pe-headers", SFX_CRC_AFTER_PE_HEADERS, "-crcafterpe"},
};

void SetPromptButtons(Options& o, const std::string& buttons) {
  o.image.flags &= ~uint32_t(SFX_PROMPT_ASKS | SFX_PROMPT_OKCANCEL);
  if (buttons == "ok") return;
  if (buttons == "yesno") {
    o.image.flags |= SFX_PROMPT_ASKS;
  } else if (buttons == "okcancel") {
    o.image.flags |= SFX_PROMPT_ASKS | SFX_PROMPT_OKCANCEL;
  } else {
    UsageError("--prompt-buttons takes ok, yesno or okcancel, not \"" + buttons + "\"");
  }
}

bool TakeFlag(Options& o, const char* arg) {
  for (const FlagOption& f : kFlagOptions) {
    if (strcmp(arg, f.name) != 0) continue;
    o.image.flags |= f.flag;
    return true;
  }
  if (strcmp(arg, "--no-crc") == 0) {
    o.image.checksum = false;
    return true;
  }
  return false;
}

std::string Summary(const Options& o) {
  std::string text = "-win32";
  for (const FlagOption& f : kFlagOptions) {
    if (o.image.flags & f.flag) text += std::string(" ") + f.summary;
  }
  if (o.image.flags & SFX_CUSTOM_CAPTION) text += " -caption";
  if (!o.image.strings.startPrompt.empty()) {
    text += " -prompt";
    if (o.image.flags & SFX_PROMPT_OKCANCEL)
      text += " -okcancel";
    else if (o.image.flags & SFX_PROMPT_ASKS)
      text += " -yesno";
  }
  if (!o.image.checksum) text += " -nocrc";
  return text;
}

Options ParseOptions(int argc, char** argv) {
  Options o;
  std::string value;
  for (int i = 1; i < argc; i++) {
    const char* arg = argv[i];
    if (strcmp(arg, "-h") == 0 || strcmp(arg, "--help") == 0) {
      fputs(kUsage, stdout);
      exit(0);
    } else if (TakeValue(argc, argv, i, "-o", &o.output) || TakeValue(argc, argv, i, "--output", &o.output) ||
               TakeValue(argc, argv, i, "--stub", &o.stub) ||
               TakeValue(argc, argv, i, "--folder", &o.image.strings.defaultFolder) ||
               TakeValue(argc, argv, i, "--prompt", &o.image.strings.startPrompt)) {
    } else if (TakeValue(argc, argv, i, "--prompt-buttons", &value)) {
      SetPromptButtons(o, value);
    } else if (TakeValue(argc, argv, i, "--caption", &o.image.strings.caption)) {
      o.image.flags |= SFX_CUSTOM_CAPTION;
    } else if (TakeValue(argc, argv, i, "--info", &o.image.strings.buildInfo)) {
      o.infoGiven = true;
    } else if (TakeValue(argc, argv, i, "--list", &o.listPath)) {
      o.mode = Options::LIST;
    } else if (TakeValue(argc, argv, i, "--verify", &o.listPath)) {
      o.mode = Options::VERIFY;
    } else if (TakeFlag(o, arg)) {
    } else if (arg[0] == '-' && arg[1] != '\0') {
      UsageError(std::string("unknown option ") + arg);
    } else if (o.input.empty()) {
      o.input = arg;
    } else {
      UsageError("more than one input: " + o.input + " and " + arg);
    }
  }
  if (o.mode != Options::BUILD) return o;
  if (o.input.empty()) UsageError("no input archive or folder given");
  if (o.output.empty()) UsageError("no output given (-o OUTPUT.exe)");
  if (!o.infoGiven) o.image.strings.buildInfo = Summary(o);
  return o;
}

std::string DefaultStub(const char* argv0) {
  char self[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string path = n > 0 ? std::string(self, size_t(n)) : std::string(argv0);
  size_t slash = path.find_last_of('/');
  std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
  return folder + "/sfxstub32.exe";
}

bool IsFolder(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

int Build(const Options& o, const char* argv0) {
  std::string stubPath = o.stub.empty() ? DefaultStub(argv0) : o.stub;
  Bytes stub = ReadWholeFile(stubPath);
  Bytes zip = IsFolder(o.input) ? ZipDirectory(o.input) : ReadWholeFile(o.input);
  SourceArchive archive;
  try {
    archive = ParseArchive(zip);
    CheckEntryNames(archive);
    CheckArchiveData(archive, zip);
  } catch (const BuildError& error) {
    Fail(o.input + ": " + error.what());
  }
  Bytes image = BuildImage(stub, archive, zip, o.image);
  WriteFileAtomically(o.output, image);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options = ParseOptions(argc, argv);
  try {
    switch (options.mode) {
      case Options::LIST:
        return ListImage(options.listPath);
      case Options::VERIFY:
        return VerifyImage(options.listPath);
      case Options::BUILD:
        return Build(options, argv[0]);
    }
  } catch (const BuildError& error) {
    fflush(stdout);
    fprintf(stderr, "mksfx: %s\n", error.what());
  }
  return 1;
}
