// Arbitrary bytes as the archive of a self-extractor image, laid out as the
// builder lays one out and run whole through SfxMain with -AUTO on the
// native platform: the image on X:, the target Y:\out, C: the current drive
// at start. The input's first end record is the archive's own, which the
// configuration block places; what follows it stands for the comment and
// for what is added to an image after building (a certificate table).
// Every box is answered, the output is capped and a budget of file calls
// stands in for the second a run may take. The input traps when:
//  - the budget is spent or more boxes are shown than there are entries
//    (the run went round in circles),
//  - anything is written next to the image, on C: or beside Y:\out,
//  - Y:\out holds a file or folder that no entry of a sound walk names (a
//    record hidden inside an entry's data), a device name, a file larger
//    than its entry declares or a time stamp before 1980,
//  - more is written than the reached entries declare in all,
//  - Y:\out holds a file or folder the archive's own central directory
//    does not list, or a listed file with other contents than the listing
//    gives (size and CRC): that directory, the one the configuration block
//    places, is the truth a listing of the image as built shows, whatever
//    was added after it, and a file the run stopped inside is removed,
//  - a box shows a text that is not one of the system's.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/messages.h"
#include "core/session.h"
#include "crypt/crypt.h"
#include "platform/native/native_control.h"
#include "platform/native/ui_hooks.h"
#include "startup/startup.h"
#include "support/fixture.h"
#include "support/run_checks.h"
#include "support/system_texts.h"
#include "ui/ui.h"

namespace fs = std::filesystem;

namespace {

const char kPassword[] = "secret";  // the encrypted seeds were made with it
const uint64_t kOutputCap = 1 << 20;
// A sound run of the longest input makes a few thousand file calls.
const long long kFileCallBudget = 100000;
const char kCommandTail[] = " -AUTO \"Y:\\out\"";
const char kImageName[] = "sfx.exe";
// Boxes a declining run answers No to, before the first buttons take over.
const size_t kScriptedAnswers = 512;
// Besides a question per entry reached, a run shows at most its report.
const size_t kBoxesBeyondEntries = 2;

std::string gRoot;
std::string gImageDrive;   // X:
std::string gTargetDrive;  // Y:
std::string gOtherDrive;   // C:
std::vector<std::string> gCatalog;

void Require(bool condition, const char* what, const std::string& detail = "") {
  if (condition) return;
  fprintf(stderr, "fuzz_sfx_run: %s %s\n", what, detail.c_str());
  __builtin_trap();
}

std::vector<std::string> Children(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    names.push_back(it->path().filename().string());
  return names;
}

void EmptyFolder(const std::string& folder) {
  std::error_code ignored;
  for (const std::string& name : Children(folder)) fs::remove_all(folder + "/" + name, ignored);
}

void RemoveRoot() {
  std::error_code ignored;
  fs::remove_all(gRoot, ignored);
}

void StartPlatform() {
  native::Reset();
  native::ResetUiHooks();
  native::KeepCallRecords(false);
  native::MapDrive('C', gOtherDrive);
  native::MapDrive('X', gImageDrive);
  native::MapDrive('Y', gTargetDrive);
  native::SetModuleFileName(std::string("X:\\") + kImageName);
  // West of UTC, so that a time stamp made from a refused date is far off.
  native::SetTimeZoneBias(300);
}

// The catalog's texts, from one preparation of an empty image.
void LoadCatalog() {
  StartPlatform();
  fixture::Image image = fixture::BuildImage(fixture::ImageSpec());
  fixture::WriteFile(gImageDrive + "/" + kImageName, image.bytes);
  Require(fixture::PrepareForTest(std::string("X:\\") + kImageName, image.config) == 0,
          "an empty image does not prepare");
  gCatalog = fixture::LoadedCatalogTexts();
  fixture::ReleaseTestState();
  native::Reset();
  EmptyFolder(gImageDrive);
}

void CheckDrives(const fixture::Image& image, const std::vector<fixture::ReachedEntry>& reached) {
  std::vector<std::string> besideImage = Children(gImageDrive);
  Require(besideImage.size() == 1 && besideImage[0] == kImageName, "written next to the image");
  Require(fixture::ReadFile(gImageDrive + "/" + kImageName) == image.bytes, "image changed");
  Require(Children(gOtherDrive).empty(), "written on C:");
  for (const std::string& name : Children(gTargetDrive))
    Require(name == "out", "written beside the target:", name);
  for (const std::string& problem : fixture::OutputProblems(gTargetDrive + "/out", reached))
    Require(false, "target:", problem);
  std::vector<fixture::ListedEntry> listed =
      fixture::ListedEntries(image.bytes, image.config.archiveStart, image.config.endRecordOffset);
  for (const std::string& problem : fixture::UnlistedOutput(gTargetDrive + "/out", listed))
    Require(false, "target:", problem);
}

void CheckBoxes(size_t entriesReached, bool outputCapIsDeclared) {
  Require(native::Boxes().size() <= entriesReached + kBoxesBeyondEntries,
          "more boxes than entries: the walk went round");
  const std::string& diskFull = gCatalog[MSG_WRITE_ERROR];
  for (const native::ShownBox& box : native::Boxes()) {
    Require(fixture::IsSystemText(box.text, gCatalog), "not a system text:", box.text);
    // Within the declared total a sound run never fills the disk.
    Require(!outputCapIsDeclared || !fixture::FormatMatches(diskFull, box.text),
            "wrote more than the entries declare:", box.text);
  }
}

// The archive's own end record: the input's first, as the builder places
// it. What follows it is the comment and whatever was added after the image
// (a certificate table, another archive), where records may hide.
long FirstEndRecord(const uint8_t* data, size_t size) {
  for (size_t at = 0; at + 22 <= size; at++)
    if (data[at] == 'P' && data[at + 1] == 'K' && data[at + 2] == 5 && data[at + 3] == 6)
      return (long)at;
  return -1;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Every input writes an image and its output: keep them in memory.
  char inMemory[] = "/dev/shm/fuzz_sfx_run_XXXXXX";
  char onDisk[] = "/tmp/fuzz_sfx_run_XXXXXX";
  const char* root = mkdtemp(inMemory);
  if (!root) root = mkdtemp(onDisk);
  Require(root != nullptr, "no scratch folder");
  gRoot = root;
  atexit(RemoveRoot);
  gImageDrive = gRoot + "/x";
  gTargetDrive = gRoot + "/y";
  gOtherDrive = gRoot + "/c";
  for (const std::string& folder : {gImageDrive, gTargetDrive, gOtherDrive})
    Require(fs::create_directory(folder), "cannot make", folder);
  LoadCatalog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fixture::ImageSpec spec;
  spec.archive.assign(data, data + size);
  spec.endRecord = FirstEndRecord(data, size);
  fixture::Image image = fixture::BuildImage(spec);
  std::vector<fixture::ReachedEntry> reached =
      fixture::ReachableEntries(image.bytes, image.config.archiveStart);
  // A descriptor's entry takes its sizes from the directory, so the walk
  // may reach listed entries the local headers alone do not lead to: the
  // listing counts as reached too, and is held to exactly below.
  for (const fixture::ListedEntry& entry :
       fixture::ListedEntries(image.bytes, image.config.archiveStart, image.config.endRecordOffset))
    if (!entry.name.empty()) reached.push_back({entry.name, entry.size});
  uint64_t declaredTotal = 0;
  for (const fixture::ReachedEntry& entry : reached) declaredTotal += entry.declaredSize;

  EmptyFolder(gTargetDrive);
  fixture::WriteFile(gImageDrive + "/" + kImageName, image.bytes);
  StartPlatform();
  bool capIsDeclared = declaredTotal <= kOutputCap;
  native::InjectWriteFault((long long)(capIsDeclared ? declaredTotal : kOutputCap),
                           native::WriteFault::Error);
  native::LimitFileCalls(kFileCallBudget);
  // Half the inputs decline every question, so that declined entries are
  // passed over too; the rest take each box's first button.
  if (size % 2) native::ScriptAnswers(std::vector<int>(kScriptedAnswers, IDNO));

  ResetProcessState();
  sfxConfig = image.config;
  StorePassword(kPassword);
  SfxMain(nullptr, kCommandTail);

  Require(!native::FileCallBudgetSpent(), "file call budget spent: the run did not end");
  CheckBoxes(reached.size(), capIsDeclared);
  CheckDrives(image, reached);
  native::Reset();
  return 0;
}
