// Running the x86-64 stub under Wine: one prefix per build directory, one
// virtual display per test process, a mapped drive T: per test, images made
// by mksfx, and the driver that answers message boxes and reports them.
#ifndef SFX_TESTS_WINE_WINE_HARNESS_H
#define SFX_TESTS_WINE_WINE_HARNESS_H

#include <stdint.h>

#include <string>
#include <vector>

namespace wine {

using Bytes = std::vector<uint8_t>;

// One message box as the driver saw it.
struct Box {
  std::string caption;
  std::string text;
  std::string buttons;  // "yes,no"
  bool icon = false;
  std::string answer;
};

struct Transcript {
  int driverStatus = -1;  // 0: child ended by itself, every answer used
  bool exited = false;
  int exitCode = -1;
  bool timedOut = false;
  std::vector<Box> boxes;
  std::vector<std::string> windows;  // other visible top-level windows
  std::string raw;
};

// Prepares the prefix (once per build directory) and the display (once per
// process); ends Wine and the display when the process's tests are done.
// Skips the tests when Wine or Xvfb is not installed.
bool Ready(std::string* why);

// A fresh host folder mapped as drive T: for the current test; removed
// when destroyed.
class MappedDrive {
 public:
  MappedDrive();
  ~MappedDrive();
  MappedDrive(const MappedDrive&) = delete;
  MappedDrive& operator=(const MappedDrive&) = delete;
  // Host path of a path relative to the drive root ("a/b.txt").
  std::string Host(const std::string& relative) const;

 private:
  std::string host_;
};

// Runs the driver: `commandLine` is the stub's command line as argument
// words (program path first, Windows paths); Wine quotes words that hold
// blanks. `answers` are the driver's scripted buttons.
Transcript RunStub(const std::vector<std::string>& commandLine,
                   const std::vector<std::string>& answers = {}, int timeoutSeconds = 60);

// Runs a program of the prefix under Wine ({"reg", "add", ...},
// {"cmd", "/c", ...}); its exit status, its standard output in `output` when
// given. Fails the test when it does not end within the time.
int RunWine(const std::vector<std::string>& args, std::string* output = nullptr,
            int timeoutSeconds = 60);

// Builds an image with mksfx from `zip` (a host path); `options` are mksfx
// options. Returns its bytes; fails the test when mksfx fails.
Bytes BuildImage(const std::string& zip, const std::vector<std::string>& options);
// Zips the folder `dir` (host path) recursively with Info-ZIP into `zip`.
void ZipFolder(const std::string& dir, const std::string& zip);

// The configuration block inside an image: its offset, or -1.
long ConfigOffset(const Bytes& image);
// Recomputes stubCrc after a test changed bytes it covers.
void ResealStubCrc(Bytes* image);
uint32_t Read32(const Bytes& b, size_t at);
void Write32(Bytes* b, size_t at, uint32_t value);

Bytes ReadFile(const std::string& path);
void WriteFile(const std::string& path, const Bytes& bytes);
void WriteFile(const std::string& path, const std::string& text);

}  // namespace wine

#endif
