// sfxbench [--call-records FILE] IMAGE.exe OUTPUT_FOLDER
//
// Runs an image the way the stub runs it with -AUTO, natively: the image's
// folder becomes drive X:, the output folder's parent drive Y:, and SfxMain
// gets " -AUTO "Y:\<name>"". Exit status 0 when no box other than a success
// text was shown, 1 when one was (each is printed), 2 on bad usage.
//
// With --call-records the emulation keeps its call records and FILE gets
// one "name count" line per kind of recorded call, for bench/run to set
// beside the calls it counts itself.
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <string>

#include "core/session.h"
#include "platform/native/native_control.h"
#include "core/config.h"
#include "platform/native/ui_hooks.h"
#include "startup/startup.h"

namespace {

const char kSuccessText[] = "unzipped successfully";
const size_t kConfigSearchLimit = 4u << 20;  // the block lives in the stub
const size_t kSearchPiece = 16384;

// The host folder and the last name of an absolute path.
void SplitPath(const std::string& path, std::string* folder, std::string* name) {
  size_t slash = path.rfind('/');
  *folder = slash == 0 ? "/" : path.substr(0, slash);
  *name = path.substr(slash + 1);
}

std::string AbsolutePath(const char* path) {
  char resolved[PATH_MAX];
  if (!realpath(path, resolved)) return "";
  return resolved;
}

// The loaded stub reads its configuration from its own initialised data; the
// native build reads the patched block out of the image file instead. The
// file is searched in small pieces so the search adds nothing to the peak
// memory the bench reports.
bool LoadConfig(const std::string& image) {
  FILE* file = fopen(image.c_str(), "rb");
  if (!file) return false;
  const std::string signature(SFX_CONFIG_SIGNATURE, 8);
  std::string window;
  char piece[kSearchPiece];
  size_t searched = 0;
  bool found = false;
  while (!found && searched < kConfigSearchLimit) {
    size_t got = fread(piece, 1, sizeof piece, file);
    if (got == 0) break;
    searched += got;
    // Keep a block's length of the previous piece so a block that straddles
    // two pieces is still found whole.
    if (window.size() > sizeof sfxConfig) window.erase(0, window.size() - sizeof sfxConfig);
    window.append(piece, got);
    size_t at = window.find(signature);
    if (at == std::string::npos) continue;
    while (window.size() < at + sizeof sfxConfig) {
      got = fread(piece, 1, sizeof piece, file);
      if (got == 0) break;
      window.append(piece, got);
    }
    found = window.size() >= at + sizeof sfxConfig;
    if (found) memcpy(&sfxConfig, window.data() + at, sizeof sfxConfig);
  }
  fclose(file);
  return found;
}

// The records' counts by the name of the call they stand for.
bool WriteCallRecords(const char* path) {
  std::map<std::string, long> counts;
  for (const native::PathCall& call : native::PathCalls())
    counts[call.op == "find" ? "FindFirstFileA" : "CreateDirectoryA"]++;
  for (const native::WindowCall& call : native::WindowCalls()) counts[call.op]++;
  counts["PumpMessagesCheckAbort"] = native::DrainCount();
  FILE* file = fopen(path, "w");
  if (!file) return false;
  for (const auto& kv : counts) fprintf(file, "%s %ld\n", kv.first.c_str(), kv.second);
  return fclose(file) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  const char* recordsPath = nullptr;
  if (argc == 5 && strcmp(argv[1], "--call-records") == 0) {
    recordsPath = argv[2];
    argv += 2;
    argc -= 2;
  }
  if (argc != 3) {
    fprintf(stderr, "usage: sfxbench [--call-records FILE] IMAGE.exe OUTPUT_FOLDER\n");
    return 2;
  }
  std::string image = AbsolutePath(argv[1]);
  std::string output = AbsolutePath(argv[2]);
  if (image.empty() || output.empty() || output == "/") {
    fprintf(stderr, "sfxbench: image and output folder must exist\n");
    return 2;
  }
  if (!LoadConfig(image)) {
    fprintf(stderr, "sfxbench: no configuration block in %s\n", image.c_str());
    return 2;
  }
  std::string imageFolder, imageName, outputParent, outputName;
  SplitPath(image, &imageFolder, &imageName);
  SplitPath(output, &outputParent, &outputName);

  native::Reset();
  // Unless asked for, the call records are off: kept, they grow with the
  // number of entries and show up as peak memory.
  native::KeepCallRecords(recordsPath != nullptr);
  native::MapDrive('X', imageFolder);
  native::MapDrive('Y', outputParent);
  native::SetModuleFileName("X:\\" + imageName);
  ResetProcessState();
  std::string tail = " -AUTO \"Y:\\" + outputName + "\"";
  SfxMain(nullptr, tail.c_str());

  int failures = 0;
  for (const native::ShownBox& box : native::Boxes()) {
    if (box.text.find(kSuccessText) != std::string::npos) continue;
    fprintf(stderr, "sfxbench: box \"%s\": %s\n", box.caption.c_str(), box.text.c_str());
    failures++;
  }
  if (recordsPath && !WriteCallRecords(recordsPath)) {
    fprintf(stderr, "sfxbench: cannot write %s\n", recordsPath);
    return 2;
  }
  return failures ? 1 : 0;
}
