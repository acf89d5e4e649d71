// Running a stub under Wine: a mapped drive T: per test, images made by
// mksfx, and the driver that answers message boxes and reports them. Either
// stub: the x86-64 twin under the host's 64-bit Wine, or the i686 product
// under 32-bit Wine in the emulated i386 environment of scripts/wine32.sh
// (about a second per start). The display, the wineserver and the prefix of each
// Wine belong to its CTest fixture (tests/wine/wine_env.sh); the tests only
// use them.
#ifndef SFX_TESTS_WINE_WINE_HARNESS_H
#define SFX_TESTS_WINE_WINE_HARNESS_H

#include <stdint.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace wine {

using Bytes = std::vector<uint8_t>;

// Which stub a test runs, and so which Wine.
enum class Arch { Win64, Win32 };

// "Win64" or "Win32".
const char* ArchName(Arch arch);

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

// Takes the display and prefix of `arch` from its fixture's state file.
// False, with the reason, when that Wine cannot run here: the tests skip.
// When it is installed but its environment is not up, the calling test
// also fails.
bool Ready(Arch arch, std::string* why);
bool Ready(std::string* why);  // Win64

// A fresh host folder mapped as drive T: in the prefix of `arch` for the
// current test; removed when destroyed.
class MappedDrive {
 public:
  explicit MappedDrive(Arch arch = Arch::Win64);
  ~MappedDrive();
  MappedDrive(const MappedDrive&) = delete;
  MappedDrive& operator=(const MappedDrive&) = delete;
  // Host path of a path relative to the drive root ("a/b.txt").
  std::string Host(const std::string& relative) const;

 private:
  std::string link_;
  std::string host_;
};

// Base of a test on the x86-64 stub with a fresh drive T: in drive_: skips
// when 64-bit Wine cannot run here. A SetUp of its own calls this one first
// and returns when IsSkipped().
class OnDriveT : public ::testing::Test {
 protected:
  void SetUp() override;

  std::unique_ptr<MappedDrive> drive_;
};

// Runs the driver of `arch`: `commandLine` is the stub's command line as
// argument words (program path first, Windows paths); Wine quotes words that
// hold blanks. `answers` are the driver's scripted buttons. The driver kills
// the stub after `timeoutSeconds` (stretched for emulation); Wine itself is
// killed when the driver does not end some time after that (its process
// group only: the server is the fixture's).
Transcript RunStub(Arch arch, const std::vector<std::string>& commandLine,
                   const std::vector<std::string>& answers = {}, int timeoutSeconds = 60);
Transcript RunStub(const std::vector<std::string>& commandLine,
                   const std::vector<std::string>& answers = {}, int timeoutSeconds = 60);

// Runs a program of the prefix under Wine ({"reg", "add", ...},
// {"cmd", "/c", ...}); its exit status, its standard output in `output` when
// given. Fails the test when it does not end within the time.
int RunWine(const std::vector<std::string>& args, std::string* output = nullptr,
            int timeoutSeconds = 60);
// The same in the prefix of `arch` (the 32-bit one through scripts/wine32.sh).
int RunWine(Arch arch, const std::vector<std::string>& args, std::string* output = nullptr,
            int timeoutSeconds = 60);

// Builds an image on the stub of `arch` with mksfx from `zip` (a host path);
// `options` are mksfx options. Returns its bytes; fails the test when mksfx
// fails.
Bytes BuildImage(Arch arch, const std::string& zip, const std::vector<std::string>& options);
Bytes BuildImage(const std::string& zip, const std::vector<std::string>& options);
// The same on the stub `stubFile` of the bin folder.
Bytes BuildImageOnStub(const std::string& stubFile, const std::string& zip,
                       const std::vector<std::string>& options);
// Zips the folder `dir` (host path) recursively with Info-ZIP into `zip`.
void ZipFolder(const std::string& dir, const std::string& zip);

// Every file below `root` (a host path) by its path relative to it, with its
// contents; folders as "name/" with no contents.
std::map<std::string, Bytes> Tree(const std::string& root);

// Wine takes its ANSI code page from the Unix locale, and the encoding of
// its file names too: a locale that is not installed gives the code page but
// no way to write non-ASCII names. Makes the locale `name` (ja_JP.UTF-8) from
// the definition `source` (ja_JP) once, privately, under the build folder,
// so the host needs no change. False, with the reason, when it cannot.
bool PrepareLocale(const std::string& name, const std::string& source, std::string* why);

// While it lives, the Wine processes this test starts, on either stub, run
// in the Unix locale `locale` (C.UTF-8 gives the code page 1252), with the
// private locales of PrepareLocale at hand.
class LocaleScope {
 public:
  explicit LocaleScope(const std::string& locale);
  ~LocaleScope();
  LocaleScope(const LocaleScope&) = delete;
  LocaleScope& operator=(const LocaleScope&) = delete;

 private:
  bool had_ = false;
  std::string before_;
};

// The configuration block inside an image: its offset, or -1.
long ConfigOffset(const Bytes& image);
// Recomputes stubCrc after a test changed bytes it covers.
void ResealStubCrc(Bytes* image);
uint16_t Read16(const Bytes& b, size_t at);
uint32_t Read32(const Bytes& b, size_t at);
void Write32(Bytes* b, size_t at, uint32_t value);

Bytes ReadFile(const std::string& path);
void WriteFile(const std::string& path, const Bytes& bytes);
void WriteFile(const std::string& path, const std::string& text);
// A file's contents as text; "" when there is none.
std::string ReadText(const std::string& path);

// --- the tests' data, the same bytes on every run ---

// Bytes of no pattern from a fixed generator: Deflate cannot shrink them,
// so an archive of them is as large as they are.
Bytes Noise(size_t size, uint32_t seed);
// Words drawn by a fixed generator: compresses about threefold, so Deflate
// makes dynamic blocks with matches across the whole window.
Bytes Prose(size_t size, uint32_t seed);
// The bytes of `text`.
Bytes Text(const std::string& text);

// --- texts the stub shows, as several tests expect them ---

extern const char kCaption[];        // every box's and the dialog's caption
extern const char kDamaged[];        // the archive is damaged
extern const char kHeaderCorrupt[];  // the image fails its own checks
// The main dialog's title for an image named `file`.
std::string TitleFor(const std::string& file);

// --- paths and commands ---

// The host's 64-bit Wine.
extern const char kWine64[];
// Emulated, every start and every step takes several times longer.
constexpr int kEmulationStretch = 4;
// A file of the build's bin folder (mksfx, the stubs, the drivers).
std::string BinPath(const std::string& name);
// The stub file of `arch` in the bin folder.
const char* StubFile(Arch arch);
// What starts the driver (winedriver) of `arch` under its Wine; the
// driver's arguments follow.
std::vector<std::string> DriverCommand(Arch arch);
// The Windows path of a host path: Wine shows the host's root as Z:.
std::string WinePath(const std::string& host);
// The Windows path of a path relative to the drive T: ("a/b.txt").
std::string DrivePath(const std::string& relative);
// Runs argv (argv[0] a full path) in `dir` when given; its exit status.
int RunProgram(const std::vector<std::string>& argv, const std::string& dir = "");

// Base of a test that runs on both stubs from one table of cases:
//
//   class Unzip : public wine::OnBothStubs {};
//   TEST_P(Unzip, Auto) {
//     std::string exe = Place(Build(zip, {"--folder", "T:\\out"}));
//     wine::Transcript t = Run({exe, "-AUTO"});
//     ...
//   }
//   SFX_ON_BOTH_STUBS(Unzip);
//
// Its instances are named Win64/... and Win32/...; the Win32 ones carry the
// CTest label wine32, the others wine.
class OnBothStubs : public ::testing::TestWithParam<Arch> {
 protected:
  // Skips when the Wine of this stub cannot run here; maps T:.
  void SetUp() override;

  Arch arch() const { return GetParam(); }
  Bytes Build(const std::string& zip, const std::vector<std::string>& options) const {
    return BuildImage(arch(), zip, options);
  }
  Transcript Run(const std::vector<std::string>& commandLine,
                 const std::vector<std::string>& answers = {}, int timeoutSeconds = 60) const {
    return RunStub(arch(), commandLine, answers, timeoutSeconds);
  }
  // Host path of a path relative to T:.
  std::string Host(const std::string& relative) const { return drive_->Host(relative); }
  // Writes `image` as T:\<name> and returns its Windows path.
  std::string Place(const Bytes& image, const std::string& name = "setup.exe") const;

  std::unique_ptr<MappedDrive> drive_;
};

std::string ArchParamName(const ::testing::TestParamInfo<Arch>& info);

}  // namespace wine

#define SFX_ON_BOTH_STUBS(suite)                                                 \
  INSTANTIATE_TEST_SUITE_P(Win64, suite, ::testing::Values(::wine::Arch::Win64), \
                           ::wine::ArchParamName);                               \
  INSTANTIATE_TEST_SUITE_P(Win32, suite, ::testing::Values(::wine::Arch::Win32), \
                           ::wine::ArchParamName)

#endif
