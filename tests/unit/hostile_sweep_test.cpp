// Damage swept over a small image of several entries: every truncation point
// and every single-byte change to 0x00, 0xFF and the value + 1. Each variant
// must end in a report or a clean run, never a crash, a hang (a budget of
// file calls) or a write outside the target folder, and every box must show
// one of the system's texts.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/recovery.h"
#include "core/session.h"
#include "crypt/crypt.h"
#include "extract/reader.h"
#include "platform/native/native_control.h"
#include "platform/native/ui_hooks.h"
#include "support/extract_harness.h"
#include "support/run_checks.h"
#include "support/system_texts.h"
#include "support/zip_builder.h"

namespace {

using fixture::Bytes;
using fixture::RawEntry;

const char kPassword[] = "secret";
const char kImagePath[] = "C:\\img\\sfx.exe";
// A sound run of the image makes a few dozen file calls.
const long long kFileCallBudget = 5000;
// Damage may turn any size into a large one: the disk fills up here.
const long long kOutputCap = 256 * 1024;

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Stored, Deflate, a folder and an encrypted entry, behind the smallest stub.
fixture::Image SmallImage() {
  RawEntry readme = fixture::StoredEntry("readme.txt", Text("first line\r\nsecond line\r\n"));
  RawEntry folder = fixture::StoredEntry("docs/", {});
  RawEntry notes = fixture::DeflatedEntry("docs/notes.txt", fixture::MakeData("text", 300, 7));
  RawEntry secret = fixture::Encrypted(
      fixture::DeflatedEntry("secret.bin", fixture::MakeData("text", 120, 9)), kPassword);
  fixture::ImageSpec spec;
  spec.archive = fixture::BuildArchive({readme, folder, notes, secret});
  spec.stubSize = 1024;
  fixture::Image image = fixture::BuildImage(spec);
  image.bytes.resize(image.archiveEnd);
  return image;
}

struct Outcome {
  int prepared = 0;
  int ran = 0;
  std::vector<std::string> boxes;
};

std::vector<std::string> Children(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error))
    names.push_back(it->path().filename().string());
  return names;
}

bool HostFileHolds(const std::string& path, const Bytes& bytes) {
  FILE* file = fopen(path.c_str(), "rb");
  if (!file) return false;
  Bytes read(bytes.size() + 1);
  size_t got = fread(read.data(), 1, read.size(), file);
  fclose(file);
  return got == bytes.size() && std::equal(bytes.begin(), bytes.end(), read.begin());
}

class DamageSweep : public ::testing::Test {
 protected:
  void SetUp() override {
    native::Reset();
    native::ResetUiHooks();
    drive_ = std::make_unique<fixture::TempDrive>('C');
    image_ = SmallImage();
    Outcome clean = Run(image_.bytes, image_.config);
    ASSERT_EQ(clean.prepared, 0);
    ASSERT_EQ(clean.ran, 0) << testing::PrintToString(clean.boxes);
    ASSERT_EQ(fixture::ListTree(drive_->HostPath("out")),
              (std::vector<std::string>{"docs/", "docs/notes.txt", "readme.txt", "secret.bin"}));
    tried_ = 0;
    kinds_.clear();
  }

  void TearDown() override {
    native::Reset();
    native::ResetUiHooks();
  }

  // Runs one variant of the image on a fresh platform state and checks what
  // every variant must hold.
  Outcome Run(const Bytes& bytes, const SfxConfig& config) {
    native::Reset();
    native::MapDrive('C', drive_->host());
    native::SetTimeZoneBias(300);
    native::InjectWriteFault(kOutputCap, native::WriteFault::Error);
    native::LimitFileCalls(kFileCallBudget);
    std::error_code ignored;
    std::filesystem::remove_all(drive_->HostPath("out"), ignored);
    fixture::WriteFile(drive_->HostPath("img/sfx.exe"), bytes);

    Outcome outcome;
    outcome.prepared = fixture::PrepareForTest(kImagePath, config);
    if (catalog_.empty() && outcome.prepared == 0) catalog_ = fixture::LoadedCatalogTexts();
    outcome.boxes = fixture::BoxTexts();
    if (outcome.prepared == 0) {
      lstrcpynA(gSession.targetFolder, "C:\\out", PATH_TEXT_SIZE);
      StorePassword(kPassword);
      native::ClearBoxes();
      outcome.ran = RunExtraction();
      for (const std::string& text : fixture::BoxTexts()) outcome.boxes.push_back(text);
    }
    fixture::ReleaseTestState();
    EXPECT_FALSE(native::FileCallBudgetSpent()) << "the run did not end";
    CheckOutcome(bytes, config, outcome);
    tried_++;
    kinds_[outcome.boxes.empty() ? std::string("clean run") : outcome.boxes.back().substr(0, 24)]++;
    return outcome;
  }

  void CheckOutcome(const Bytes& bytes, const SfxConfig& config, const Outcome& outcome) {
    EXPECT_TRUE(outcome.prepared == 0 || outcome.prepared == ABORT_STOP) << outcome.prepared;
    EXPECT_TRUE(outcome.ran == 0 || outcome.ran == ABORT_STOP) << outcome.ran;
    // One report at most, and only when the run did not succeed.
    EXPECT_LE(outcome.boxes.size(), 1u) << testing::PrintToString(outcome.boxes);
    EXPECT_EQ(outcome.boxes.empty(), outcome.prepared == 0 && outcome.ran == 0);
    for (const std::string& text : outcome.boxes)
      EXPECT_TRUE(fixture::IsSystemText(text, catalog_)) << text;
    for (const std::string& name : Children(drive_->host()))
      EXPECT_TRUE(name == "img" || name == "out") << "written outside the target: " << name;
    EXPECT_EQ(Children(drive_->HostPath("img")), std::vector<std::string>{"sfx.exe"})
        << "written next to the image";
    EXPECT_TRUE(HostFileHolds(drive_->HostPath("img/sfx.exe"), bytes)) << "the image changed";
    std::vector<fixture::ReachedEntry> reached =
        fixture::ReachableEntries(bytes, config.archiveStart);
    for (const std::string& problem : fixture::OutputProblems(drive_->HostPath("out"), reached))
      ADD_FAILURE() << problem;
  }

  void Report(const char* what) {
    std::string summary;
    for (const auto& kind : kinds_)
      summary += "\n  " + std::to_string(kind.second) + "  " + kind.first;
    printf("%s: %d variants of a %zu-byte image%s\n", what, tried_, image_.bytes.size(),
           summary.c_str());
  }

  std::unique_ptr<fixture::TempDrive> drive_;
  fixture::Image image_;
  std::vector<std::string> catalog_;
  int tried_ = 0;
  std::map<std::string, int> kinds_;
};

TEST_F(DamageSweep, EveryTruncationPoint) {
  // As the builder writes it, the end record is checked before the walk
  // starts; without its offset the walk itself meets the cut.
  SfxConfig unchecked = image_.config;
  unchecked.endRecordOffset = 0;
  for (const SfxConfig* config : {&image_.config, &unchecked}) {
    for (size_t length = 0; length < image_.bytes.size() && !HasFailure(); length++) {
      SCOPED_TRACE("truncated to " + std::to_string(length) +
                   (config == &unchecked ? ", end record unchecked" : ""));
      Run(Bytes(image_.bytes.begin(), image_.bytes.begin() + (long)length), *config);
    }
  }
  Report("truncations");
}

TEST_F(DamageSweep, EverySingleByteChange) {
  Bytes variant = image_.bytes;
  for (size_t at = 0; at < variant.size() && !HasFailure(); at++) {
    uint8_t original = variant[at];
    uint8_t next = (uint8_t)(original + 1);
    for (uint8_t value : {(uint8_t)0x00, (uint8_t)0xFF, next}) {
      if (value == original || (value == next && (next == 0x00 || next == 0xFF))) continue;
      SCOPED_TRACE("byte " + std::to_string(at) + " changed to " + std::to_string(value));
      variant[at] = value;
      Run(variant, image_.config);
      variant[at] = original;
      if (HasFailure()) break;
    }
  }
  Report("byte changes");
}

}  // namespace

// The sweeps hold every box to the system's texts: the matcher has to tell
// a formatted message from anything else.
TEST(SystemTexts, AcceptFormattedMessagesOnly) {
  fixture::ExtractHarness harness;
  ASSERT_EQ(harness.Prepare(fixture::BuildArchive({})), 0);
  std::vector<std::string> catalog = fixture::LoadedCatalogTexts();
  const struct {
    const char* text;
    bool system;
  } cases[] = {
      {"Error reading C:\\img\\sfx.exe.  Possible cause: bad disk or file transfer error. <14>",
       true},
      {"ZIP damaged: file C:\\out\\a.txt: Bad CRC 0badf00d (should be 00000000).  Possible cause: "
       "file transfer error.",
       true},
      {"Unsafe file name in ZIP: COM1.  The entry would be written outside the target folder.",
       true},
      {"File name too long: C:\\out\\x", true},
      {"3 file(s) unzipped successfully", true},
      {"not enough memory", true},
      {"", false},
      {"Bad CRC", false},
      {"x file(s) unzipped successfully", false},
      {"ZIP damaged: file a: Bad CRC xyz (should be 1).  Possible cause: file transfer error.",
       false},
      {"Error reading C:\\img\\sfx.exe.  Possible cause: bad disk or file transfer error. <>",
       false},
  };
  for (const auto& c : cases) EXPECT_EQ(fixture::IsSystemText(c.text, catalog), c.system) << c.text;
}
