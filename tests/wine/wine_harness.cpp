/*
 * Runs Windows programs and self-extractor images under 64-bit or 32-bit Wine and hands the tests
 * what was seen. A fixture's SetUp calls Ready, which prepares the environment at most once per
 * architecture and process, then maps a new temporary folder as drive T:. Tests build images with
 * mksfx, write them to that folder and start them through RunStub, whose driver prints a
 * transcript that is parsed into boxes, windows and an exit code. Display, prefix and limits reach
 * the child processes through environment variables, so Ready has to come before anything that
 * starts Wine.
 */
#include "wine/wine_harness.h"

#include <stdlib.h>
#include <string.h>
#include <sys/personality.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "support/checksums.h"
#include "support/process.h"
#include "winedriver/protocol.h"

namespace fs = std::filesystem;

namespace wine {
namespace {

const char kBash[] = "/bin/bash";
// After the driver's own limit: time for Wine to end, then for the script
// to kill it.
const int kWineGraceSeconds = 60;

std::string Wine32Script() { return std::string(SFX_SOURCE_DIR) + "/scripts/wine32.sh"; }

// Prepare exports this path and MappedDrive puts its link below it; both must use the same prefix,
// or T: would be mapped in one that the started Wine does not use.
std::string PrefixPath(Arch arch) {
  return std::string(SFX_BUILD_DIR) + (arch == Arch::Win32 ? "/wineprefix32" : "/wineprefix");
}

// What the fixture of a Wine environment started, as it wrote it down.
std::string StatePath(Arch arch) {
  return std::string(SFX_BUILD_DIR) + (arch == Arch::Win32 ? "/wine32.env" : "/wine64.env");
}

bool Executable(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

// What starts a Windows program under the Wine of `arch`: the program's
// path and its arguments follow.
std::vector<std::string> WineCommand(Arch arch) {
  // "run" is the script's sub-command; whatever the caller appends after it is the Windows program
  // and its arguments.
  if (arch == Arch::Win32) return {kBash, Wine32Script(), "run"};
  return {kWine64};
}

// Debian's Wine has no preloader to reserve its fixed addresses before the
// kernel places the loader's heap, which it puts anywhere in the gigabyte
// after the loader (at 0x7d000000). Once in thousands of starts the heap
// covers the shared user data page at 0x7ffe0000, and Wine ends at once
// with status 1 ("failed to map the shared user data", silent under
// WINEDEBUG=-all). Without randomisation the heap starts right after the
// loader, 47 MB below it. Children inherit the setting.
void FixedLayoutForWine() {
  // The argument 0xffffffff only queries the current persona. The flag is added to that value so
  // its other bits survive, and it takes effect for programs executed later, not for the layout
  // this process already has.
  int current = personality(0xffffffff);
  if (current != -1 && !(current & ADDR_NO_RANDOMIZE)) personality(current | ADDR_NO_RANDOMIZE);
}

// --- the environments, each started and ended by its CTest fixture ---

struct Session {
  // Set before the attempt, so a failed preparation is remembered too and not repeated for each
  // test.
  bool tried = false;
  bool ready = false;
  bool broken = false;  // present, but not made ready
  std::string why;
};

Session gSession64;
Session gSession32;

// The KEY=VALUE lines of the fixture's state file; false when there is none.
bool ReadState(Arch arch, std::map<std::string, std::string>* state) {
  std::ifstream in(StatePath(arch));
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    // Splits at the first '=', so a value may hold further ones: "A=b=c" gives key "A" and value
    // "b=c". Lines without '=' are passed over, and a repeated key keeps its last value.
    size_t equals = line.find('=');
    if (equals != std::string::npos) (*state)[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return true;
}

std::string NotUp(Arch arch) {
  const char* which = arch == Arch::Win32 ? "32" : "64";
  return std::string("the ") + ArchName(arch) + " Wine environment is not up: CTest starts it " +
         "(fixture wine" + which +
         "_up); by hand: bash " SFX_SOURCE_DIR "/tests/wine/wine_env.sh up" + which +
         " " SFX_BUILD_DIR;
}

// Display and prefix from the fixture: this process starts and ends no
// display, prefix or wineserver of its own.
bool Prepare(Arch arch, std::string* why, bool* broken) {
  // A missing Wine leaves `broken` unset: the tests are then skipped, whereas an environment that
  // is not up makes them fail.
  if (arch == Arch::Win64 && !Executable(kWine64)) {
    *why = "Wine (wine64) is not installed";
    return false;
  }
  if (arch == Arch::Win32) {
    proc::SpawnOptions options;
    options.output = proc::Output::Pipe;
    // The script's path travels as $0, so blanks in it need no quoting of their own. With exec the
    // script takes over the shell's process, and waiting on that pid gives the script's own
    // status. Its error output joins the pipe to become the reason.
    proc::Child check =
        proc::Spawn({kBash, "-c", "exec bash \"$0\" check 2>&1", Wine32Script()}, options);
    std::string reason;
    if (check.out >= 0) {
      // The pipe is drained before the wait below; a child blocked on a full pipe would never end.
      proc::ReadAll(check.out, proc::Now() + 60, &reason);
      close(check.out);
    }
    if (check.pid < 0 || proc::Wait(check.pid) != 0) {
      while (!reason.empty() && reason.back() == '\n') reason.pop_back();
      *why = "32-bit Wine is not ready: " + reason;
      return false;
    }
  }
  std::map<std::string, std::string> state;
  // operator[] yields an empty string for an absent key, so a state file without DISPLAY counts
  // the same as one with an empty value.
  if (!ReadState(arch, &state) || state["DISPLAY"].empty()) {
    *why = NotUp(arch);
    *broken = true;
    return false;
  }
  // The 32-bit variables have names of their own, so one process can hold both environments ready
  // without one overwriting the other.
  if (arch == Arch::Win32) {
    setenv("DISPLAY32", state["DISPLAY"].c_str(), 1);
    setenv("WINEPREFIX32", PrefixPath(arch).c_str(), 1);
  } else {
    setenv("DISPLAY", state["DISPLAY"].c_str(), 1);
    setenv("WINEPREFIX", PrefixPath(arch).c_str(), 1);
  }
  return true;
}

// Turns the driver's lines into fields of the transcript. A line counts only if its tag and number
// of fields fit; others are ignored, so a partial transcript can be parsed as well. Fields are
// split at tabs first and unescaped afterwards, so nothing that unescaping yields can split a
// field.
void ParseTranscript(Transcript* t) {
  using protocol::SplitTabs;
  using protocol::Unescape;
  std::istringstream in(t->raw);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> f = SplitTabs(line);
    if (f[0] == "BOX" && f.size() == 6) {
      t->boxes.push_back({Unescape(f[1]), Unescape(f[2]), f[3], f[4] == "1", f[5]});
    } else if (f[0] == "WINDOW" && f.size() >= 2) {
      // Joins the two fields with a blank, the form tests compare with: "#32770" and "Demo" become
      // "#32770 Demo". Without a second field the first stands alone.
      t->windows.push_back(Unescape(f[1]) + (f.size() > 2 ? " " + Unescape(f[2]) : ""));
    } else if (f[0] == "EXIT" && f.size() == 2) {
      t->exited = true;
      t->exitCode = atoi(f[1].c_str());
    } else if (f[0] == "TIMEOUT") {
      t->timedOut = true;
    }
  }
}

}  // namespace

const char kCaption[] = "Folvex Self-Extractor";
// Tests compare this with the box text character for character, so the runs of blanks count.
const char kDamaged[] =
    "Zip file is damaged, truncated, or has been changed since it was created.   If you "
    "downloaded this file, try downloading again.";
const char kHeaderCorrupt[] =
    "Folvex Self-Extractor header corrupt.  Possible cause:  bad disk or file transfer error";
const char kWine64[] = "/usr/lib/wine/wine64";

const char* ArchName(Arch arch) { return arch == Arch::Win32 ? "Win32" : "Win64"; }

std::string TitleFor(const std::string& file) { return std::string(kCaption) + " - " + file; }

std::string BinPath(const std::string& name) { return std::string(SFX_BIN_DIR) + "/" + name; }

const char* StubFile(Arch arch) { return arch == Arch::Win32 ? "sfxstub32.exe" : "sfxstub64.exe"; }

std::vector<std::string> DriverCommand(Arch arch) {
  std::vector<std::string> argv = WineCommand(arch);
  argv.push_back(BinPath(arch == Arch::Win32 ? "winedriver32.exe" : "winedriver.exe"));
  return argv;
}

// Takes an absolute host path: Z: is the drive Wine maps to the host's root, so "/tmp/a" becomes
// "Z:\tmp\a".
std::string WinePath(const std::string& host) {
  std::string path = "Z:" + host;
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

// Accepts either kind of slash, as MappedDrive::Host does in the other direction: one name such as
// "my setup\setup.exe" serves both for writing the file and for starting it.
std::string DrivePath(const std::string& relative) {
  std::string path = "T:\\" + relative;
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

int RunProgram(const std::vector<std::string>& argv, const std::string& dir) {
  proc::SpawnOptions options;
  options.dir = dir;
  return proc::Run(argv, options);
}

// Only the first call for an architecture does any work; later ones return the stored outcome and
// reason. The variables are set before Prepare because the 32-bit check already starts a child
// that inherits them.
bool Ready(Arch arch, std::string* why) {
  Session& session = arch == Arch::Win32 ? gSession32 : gSession64;
  if (!session.tried) {
    session.tried = true;
    setenv("WINEDEBUG", "-all", 1);
    // Never offer to install Mono or Gecko.
    setenv("WINEDLLOVERRIDES", "mscoree,mshtml=", 1);
    // Files get their stored local time; one zone on both sides of Wine.
    setenv("TZ", "UTC", 1);
    // Every Wine this process starts gets a fixed address layout (see
    // FixedLayoutForWine).
    FixedLayoutForWine();
    session.ready = Prepare(arch, &session.why, &session.broken);
  }
  *why = session.why;
  // Wine is here but its environment is not up: a fault of the set-up,
  // reported as a failure, never as a skip.
  if (session.broken) ADD_FAILURE() << ArchName(arch) << " Wine: " << session.why;
  return session.ready;
}

bool Ready(std::string* why) { return Ready(Arch::Win64, why); }

// A prefix has a single t: link, so a second drive for the same architecture takes T: over from
// the first. The unlink clears a link left by an earlier run, since symlink fails on an existing
// name.
MappedDrive::MappedDrive(Arch arch) : link_(PrefixPath(arch) + "/dosdevices/t:") {
  char pattern[] = "/tmp/sfxwine_XXXXXX";
  if (!mkdtemp(pattern)) ADD_FAILURE() << "mkdtemp";
  host_ = pattern;
  unlink(link_.c_str());
  if (symlink(host_.c_str(), link_.c_str()) != 0) ADD_FAILURE() << "cannot map T: at " << link_;
}

// The link goes first, so T: does not point at a folder that is being deleted. The error code
// keeps remove_all from throwing, which in a destructor would end the process.
MappedDrive::~MappedDrive() {
  unlink(link_.c_str());
  std::error_code ignored;
  fs::remove_all(host_, ignored);
}

std::string MappedDrive::Host(const std::string& relative) const {
  std::string path = host_ + "/" + relative;
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

// Three nested limits guard a run, the innermost firing first. With a limit of 100 seconds the
// driver stops the stub at 100, the 32-bit script kills Wine at 160, and this process gives up at
// 220. The stretch for Win32 is applied before the others are derived from it.
Transcript RunStub(Arch arch, const std::vector<std::string>& commandLine,
                   const std::vector<std::string>& answers, int timeoutSeconds) {
  int limit = arch == Arch::Win32 ? timeoutSeconds * kEmulationStretch : timeoutSeconds;
  // The script kills the run, Wine and all, when the driver overstays.
  if (arch == Arch::Win32)
    setenv("WINE32_TIMEOUT", std::to_string(limit + kWineGraceSeconds).c_str(), 1);
  std::vector<std::string> argv = DriverCommand(arch);
  argv.insert(argv.end(), {"--timeout", std::to_string(limit)});
  for (const std::string& a : answers) {
    argv.push_back("--answer");
    argv.push_back(a);
  }
  // Ends the driver's own options, so that arguments of the stub such as -info are passed on to
  // it.
  argv.push_back("--");
  argv.insert(argv.end(), commandLine.begin(), commandLine.end());

  Transcript t;
  proc::SpawnOptions options;
  options.output = proc::Output::Pipe;
  proc::Child driver = proc::Spawn(argv, options);
  if (driver.pid < 0) {
    ADD_FAILURE() << "cannot start the driver";
    return t;
  }
  // The driver kills the stub at its own limit; this outer one only guards
  // against Wine itself not coming up or not going away. Only what this run
  // started ends: the driver's process group, never the shared server.
  bool complete = proc::ReadAll(driver.out, proc::Now() + limit + 2 * kWineGraceSeconds, &t.raw);
  close(driver.out);
  // After a kill driverStatus keeps its initial value, and the output read so far is still parsed
  // below.
  if (!complete) {
    proc::KillGroup(driver.pid);
    ADD_FAILURE() << "the driver did not finish; transcript so far:\n" << t.raw;
  } else {
    t.driverStatus = proc::Wait(driver.pid);
  }
  ParseTranscript(&t);
  return t;
}

Transcript RunStub(const std::vector<std::string>& commandLine,
                   const std::vector<std::string>& answers, int timeoutSeconds) {
  return RunStub(Arch::Win64, commandLine, answers, timeoutSeconds);
}

int RunWine(const std::vector<std::string>& args, std::string* output, int timeoutSeconds) {
  return RunWine(Arch::Win64, args, output, timeoutSeconds);
}

// Runs a program directly, without the driver, so the deadline here is the first to fire; the
// 32-bit script's comes 60 seconds later. Returns the program's status, or -1 with a test failure
// when it could not be started or did not finish.
int RunWine(Arch arch, const std::vector<std::string>& args, std::string* output,
            int timeoutSeconds) {
  if (arch == Arch::Win32) {
    timeoutSeconds *= kEmulationStretch;
    setenv("WINE32_TIMEOUT", std::to_string(timeoutSeconds + kWineGraceSeconds).c_str(), 1);
  }
  std::vector<std::string> argv = WineCommand(arch);
  argv.insert(argv.end(), args.begin(), args.end());
  proc::SpawnOptions options;
  options.output = proc::Output::Pipe;
  proc::Child child = proc::Spawn(argv, options);
  if (child.pid < 0) {
    ADD_FAILURE() << "cannot start " << args[0];
    return -1;
  }
  std::string text;
  bool complete = proc::ReadAll(child.out, proc::Now() + timeoutSeconds, &text);
  close(child.out);
  int status = -1;
  if (!complete) {
    proc::KillGroup(child.pid);
    ADD_FAILURE() << args[0] << " did not finish";
  } else {
    status = proc::Wait(child.pid);
  }
  // Replaces the caller's text rather than appending, and also delivers partial output after a
  // timeout. When the start failed, `output` is left untouched.
  if (output) *output = text;
  return status;
}

// A file that cannot be opened reads as empty, so comparing two files proves nothing unless their
// existence is checked too.
Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces an existing file. The stream is a temporary, closed at the end of its statement, so a
// program started next finds all the bytes.
void WriteFile(const std::string& path, const Bytes& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary)
      .write((const char*)bytes.data(), (std::streamsize)bytes.size());
}

void WriteFile(const std::string& path, const std::string& text) { WriteFile(path, Text(text)); }

std::string ReadText(const std::string& path) {
  Bytes bytes = fs::exists(path) ? ReadFile(path) : Bytes();
  return std::string(bytes.begin(), bytes.end());
}

// The same size and seed give the same bytes. Bits 16 to 23 are taken because the low bits of such
// a generator repeat after short periods: seed 1 gives x = 1103527590, shifted 16838, first byte
// 198. The result hardly compresses, so an archive of it stays about as large as the data.
Bytes Noise(size_t size, uint32_t seed) {
  Bytes out(size);
  uint32_t x = seed;
  for (uint8_t& b : out) {
    x = x * 1103515245u + 12345u;
    b = (uint8_t)(x >> 16);
  }
  return out;
}

// Repeatable like Noise, but made of a few words, so it compresses well. Seed 1 gives 16838 % 15 =
// 8, so the text starts with "india ".
Bytes Prose(size_t size, uint32_t seed) {
  static const char* const kWords[] = {"alpha ",   "bravo ", "charlie ", "delta ",    "echo ",
                                       "foxtrot ", "golf ",  "hotel ",   "india ",    "juliet\r\n",
                                       "kilo ",    "lima ",  "mike ",    "november ", "oscar "};
  Bytes out;
  out.reserve(size);
  uint32_t x = seed;
  while (out.size() < size) {
    x = x * 1103515245u + 12345u;
    const char* w = kWords[(x >> 16) % 15];
    out.insert(out.end(), w, w + strlen(w));
  }
  // The loop may overshoot by part of a word; the cut gives the exact size, possibly in mid-word.
  out.resize(size);
  return out;
}

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Runs inside `dir` so that entry names are relative to it; `zip` should therefore be an absolute
// path. -X leaves out extra file attributes.
void ZipFolder(const std::string& dir, const std::string& zip) {
  EXPECT_EQ(RunProgram({"/usr/bin/zip", "-q", "-r", "-X", zip, "."}, dir), 0) << "zip " << dir;
}

Bytes BuildImage(Arch arch, const std::string& zip, const std::vector<std::string>& options) {
  return BuildImageOnStub(StubFile(arch), zip, options);
}

// Each call builds in a temporary folder of its own and reads the image into memory before
// deleting it. If mksfx fails, the test is marked failed but goes on, and the image is empty when
// no file was written.
Bytes BuildImageOnStub(const std::string& stubFile, const std::string& zip,
                       const std::vector<std::string>& options) {
  char pattern[] = "/tmp/sfxwine_img_XXXXXX";
  if (!mkdtemp(pattern)) ADD_FAILURE() << "mkdtemp";
  std::string out = std::string(pattern) + "/image.exe";
  std::vector<std::string> argv = {BinPath("mksfx"), "--stub", BinPath(stubFile)};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.insert(argv.end(), {"-o", out, zip});
  EXPECT_EQ(RunProgram(argv), 0) << "mksfx failed";
  Bytes image = ReadFile(out);
  fs::remove_all(pattern);
  return image;
}

Bytes BuildImage(const std::string& zip, const std::vector<std::string>& options) {
  return BuildImage(Arch::Win64, zip, options);
}

// Maps relative paths to contents, so two folders can be compared with ==. The trailing slash
// tells an empty folder, "data/", from an empty file, "data". `root` must exist, or the iterator
// throws.
std::map<std::string, Bytes> Tree(const std::string& root) {
  std::map<std::string, Bytes> tree;
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    std::string relative = fs::relative(item.path(), root).generic_string();
    if (item.is_directory())
      tree[relative + "/"] = {};
    else
      tree[relative] = ReadFile(item.path().string());
  }
  return tree;
}

namespace {
std::string LocaleFolder() { return std::string(SFX_BUILD_DIR) + "/locale"; }
}  // namespace

bool PrepareLocale(const std::string& name, const std::string& source, std::string* why) {
  std::string folder = LocaleFolder();
  if (fs::exists(folder + "/" + name + "/LC_CTYPE")) return true;
  fs::create_directories(folder);
  std::string command = "localedef -i " + source + " -f UTF-8 '" + folder + "/" + name + "'";
  // localedef can report a nonzero status for mere warnings although it wrote the locale, so the
  // file's presence counts as success as well.
  if (proc::Shell(command, 300).status == 0 || fs::exists(folder + "/" + name + "/LC_CTYPE"))
    return true;
  *why = "cannot make the locale " + name + " with localedef (package locales)";
  return false;
}

// Changes the environment only, which matters to programs started while the object lives; this
// process's own C locale stays as it is. LOCPATH lets glibc find the locales PrepareLocale made.
LocaleScope::LocaleScope(const std::string& locale) {
  const char* before = getenv("LC_ALL");
  // Tells an unset LC_ALL from an empty one, so the destructor can bring back either state.
  had_ = before != nullptr;
  if (before) before_ = before;
  setenv("LC_ALL", locale.c_str(), 1);
  setenv("LOCPATH", LocaleFolder().c_str(), 1);
}

LocaleScope::~LocaleScope() {
  unsetenv("LOCPATH");
  if (had_)
    setenv("LC_ALL", before_.c_str(), 1);
  else
    unsetenv("LC_ALL");
}

long ConfigOffset(const Bytes& image) { return checksums::FindConfig(image); }

// Little-endian, as the two functions below: bytes 34 12 read as 0x1234. Offsets are not checked,
// so the caller keeps the whole value inside the image.
uint16_t Read16(const Bytes& b, size_t at) { return (uint16_t)(b[at] | b[at + 1] << 8); }

uint32_t Read32(const Bytes& b, size_t at) {
  // Each byte is widened before its shift; a top byte of 0x80 or more shifted by 24 as an int
  // would reach the sign bit.
  return (uint32_t)b[at] | (uint32_t)b[at + 1] << 8 | (uint32_t)b[at + 2] << 16 |
         (uint32_t)b[at + 3] << 24;
}

void Write32(Bytes* b, size_t at, uint32_t value) {
  for (int i = 0; i < 4; i++) (*b)[at + i] = (uint8_t)(value >> (8 * i));
}

// Call this after the last change to bytes under the checksum, so that the stub gets past that
// check to the one under test. The ASSERT leaves only this function; the calling test continues.
void ResealStubCrc(Bytes* image) {
  long config = ConfigOffset(*image);
  ASSERT_GE(config, 0);
  checksums::ResealStubChecksum(image, (size_t)config);
}

void OnDriveT::SetUp() {
  std::string why;
  // The skip returns from this SetUp alone. A derived SetUp has to test IsSkipped() before it uses
  // drive_, which is still null then.
  if (!Ready(&why)) GTEST_SKIP() << why;
  drive_ = std::make_unique<MappedDrive>();
}

void OnBothStubs::SetUp() {
  std::string why;
  if (!Ready(arch(), &why)) GTEST_SKIP() << why;
  drive_ = std::make_unique<MappedDrive>(arch());
}

std::string OnBothStubs::Place(const Bytes& image, const std::string& name) const {
  WriteFile(drive_->Host(name), image);
  return DrivePath(name);
}

// Used as the suffix of each parameterised test's name, where googletest accepts only letters,
// digits and underscores.
std::string ArchParamName(const ::testing::TestParamInfo<Arch>& info) {
  return ArchName(info.param);
}

}  // namespace wine
