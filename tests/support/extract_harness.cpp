#include "support/extract_harness.h"

#include "crypt/crypt.h"

#include <sys/stat.h>
#include <string.h>
#include <time.h>

#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "extract/reader.h"
#include "core/session.h"
#include "platform/native/native_control.h"
#include "platform/native/ui_hooks.h"

namespace fixture {
namespace fs = std::filesystem;

ExtractHarness::ExtractHarness() {
  native::Reset();
  native::ResetUiHooks();
  drive_ = std::make_unique<TempDrive>('C');
}

ExtractHarness::~ExtractHarness() {
  // gState's files and memory go back through platform calls, so this precedes the reset; the
  // drive's folder is removed last, with the member.
  ReleaseTestState();
  native::Reset();
  native::ResetUiHooks();
}

int ExtractHarness::Prepare(const Bytes& archive, const std::string& target, bool overwriteAll) {
  ImageSpec spec;
  spec.archive = archive;
  spec.withEndRecord = !trimPadding;
  spec.flags = imageFlags;
  spec.endRecord = endRecord;
  Image image = BuildImage(spec);
  if (endRecordAt) {
    // Whole blocks of stub, the rest as the passed-over second header string.
    EXPECT_GE(endRecordAt, image.config.endRecordOffset);
    uint32_t grow = endRecordAt - image.config.endRecordOffset;
    spec.stubSize += grow / 512 * 512;
    spec.headerStrings[1] = std::string(grow % 512, 'x');
    image = BuildImage(spec);
    EXPECT_EQ(image.config.endRecordOffset, endRecordAt);
  }
  if (trimPadding) image.bytes.resize(image.archiveEnd);
  image.bytes.insert(image.bytes.end(), appended.begin(), appended.end());
  WriteFile(Host("img/sfx.exe"), image.bytes);
  int code = PrepareForTest("C:\\img\\sfx.exe", image.config, 0, beforePrepare);
  lstrcpynA(gSession.targetFolder, target.c_str(), PATH_TEXT_SIZE);
  gSession.overwriteAll = overwriteAll;
  return code;
}

int ExtractHarness::Run() {
  // Boxes from the preparation are dropped, so BoxTexts then lists those of the extraction alone.
  native::ClearBoxes();
  return RunExtraction();
}

int ExtractHarness::Extract(const Bytes& archive, const std::string& target, bool overwriteAll) {
  int prepared = Prepare(archive, target, overwriteAll);
  EXPECT_EQ(prepared, 0) << "preparation failed: " << testing::PrintToString(BoxTexts());
  if (prepared != 0) return -1;
  return Run();
}

void ExtractHarness::SetPassword(const char* password) { StorePassword(password); }

std::vector<std::string> BoxTexts() {
  std::vector<std::string> texts;
  for (const native::ShownBox& box : native::Boxes()) texts.push_back(box.text);
  return texts;
}

std::vector<std::string> ListTree(const std::string& hostFolder) {
  std::vector<std::string> items;
  std::error_code error;
  // A missing folder sets the error and gives an empty list.
  for (auto it = fs::recursive_directory_iterator(hostFolder, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    std::string relative = fs::relative(it->path(), hostFolder).generic_string();
    if (it->is_directory()) relative += "/";
    items.push_back(relative);
  }
  // Directory order is unspecified; sorting lets tests compare with a fixed list.
  std::sort(items.begin(), items.end());
  return items;
}

long long ModificationTime(const std::string& hostPath) {
  struct stat info;
  if (stat(hostPath.c_str(), &info) != 0) return -1;
  return (long long)info.st_mtime;
}

long long UtcSeconds(int year, int month, int day, int hour, int minute, int second) {
  struct tm civil = {};
  civil.tm_year = year - 1900;
  civil.tm_mon = month - 1;
  civil.tm_mday = day;
  civil.tm_hour = hour;
  civil.tm_min = minute;
  civil.tm_sec = second;
  // timegm, unlike mktime, ignores the host's time zone.
  return (long long)timegm(&civil);
}

}  // namespace fixture
