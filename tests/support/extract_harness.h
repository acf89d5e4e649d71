// One extraction run end to end on the native platform: drive C: on a fresh
// host folder, the image at C:\img\sfx.exe, the core prepared from it, and
// RunExtraction into a target folder.
#ifndef SFX_TESTS_SUPPORT_EXTRACT_HARNESS_H
#define SFX_TESTS_SUPPORT_EXTRACT_HARNESS_H

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/fixture.h"

namespace fixture {

class ExtractHarness {
 public:
  ExtractHarness();
  ~ExtractHarness();
  ExtractHarness(const ExtractHarness&) = delete;
  ExtractHarness& operator=(const ExtractHarness&) = delete;

  // Lays out the image around `archive`, writes it and prepares the core;
  // returns what PrepareForTest returned. Target folder and overwrite flag
  // are set after preparation, which resets the shared state.
  int Prepare(const Bytes& archive, const std::string& target = "C:\\out",
              bool overwriteAll = true);
  // RunExtraction with the settings in the session.
  int Run();
  // Prepare, then Run; a failed preparation fails the test.
  int Extract(const Bytes& archive, const std::string& target = "C:\\out",
              bool overwriteAll = true);

  // Write the image without the zero padding after the archive, so that a
  // truncated archive ends the file.
  bool trimPadding = false;
  // Bytes written after the image (a second archive, a signature block).
  Bytes appended;
  // Where the archive's own end record lies (ImageSpec::endRecord).
  long endRecord = -1;
  // The image's configuration flags.
  uint32_t imageFlags = 0;
  // When not 0, the fake stub and the header area are grown so that the
  // end record lies at this offset.
  uint32_t endRecordAt = 0;
  // Runs on the fresh state before the image is prepared (the form of the
  // run's names, as start-up chooses it).
  std::function<void()> beforePrepare;

  // The password the dialog would have stored (a text block of its own).
  void SetPassword(const char* password);

  const TempDrive& drive() const { return *drive_; }
  // Host path of a path below C:\ ("out/a.txt").
  std::string Host(const std::string& relative) const { return drive_->HostPath(relative); }

 private:
  std::unique_ptr<TempDrive> drive_;
};

// Texts of the boxes shown so far.
std::vector<std::string> BoxTexts();
// Every file and folder below a host folder, relative, '/'-separated,
// folders with a trailing '/', sorted.
std::vector<std::string> ListTree(const std::string& hostFolder);
// Modification time of a host file, seconds since 1970 (-1 when missing).
long long ModificationTime(const std::string& hostPath);
// Seconds since 1970 of a civil time taken as UTC.
long long UtcSeconds(int year, int month, int day, int hour, int minute, int second);

}  // namespace fixture

#endif
