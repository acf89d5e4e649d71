#include "wine/wine_harness.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace wine {
namespace {

const char kWine64[] = "/usr/lib/wine/wine64";
const char kWineserver[] = "/usr/lib/wine/wineserver";
const char kXvfb[] = "/usr/bin/Xvfb";
const char kBash[] = "/bin/bash";
const char kSignature[] = "QBT\x01sfx\x02";
const uint32_t kCrcAfterPeHeaders = 0x00000800;
// Emulated, every start and every step takes several times longer.
const int kEmulationStretch = 4;
// After the driver's own limit: time for Wine to end, then for the script
// to kill it.
const int kWineGraceSeconds = 60;

std::string BinPath(const std::string& name) { return std::string(SFX_BIN_DIR) + "/" + name; }
std::string Wine32Script() { return std::string(SFX_SOURCE_DIR) + "/scripts/wine32.sh"; }

std::string PrefixPath(Arch arch) {
  return std::string(SFX_BUILD_DIR) + (arch == Arch::Win32 ? "/wineprefix32" : "/wineprefix");
}

bool Executable(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

// Starts argv[0] with stdout into a pipe (when `out` is given) and, when
// `dir` is not empty, in that folder. Returns the child's pid.
pid_t Spawn(const std::vector<std::string>& argv, int* out, const std::string& dir = "") {
  int fds[2] = {-1, -1};
  if (out && pipe2(fds, O_CLOEXEC) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    if (out) {
      dup2(fds[1], 1);
      close(fds[0]);
      close(fds[1]);
    }
    if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(126);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  if (out) {
    close(fds[1]);
    *out = fds[0];
  }
  return pid;
}

int WaitStatus(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) < 0) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int RunProgram(const std::vector<std::string>& argv, const std::string& dir = "") {
  pid_t pid = Spawn(argv, nullptr, dir);
  return pid < 0 ? -1 : WaitStatus(pid);
}

double Now() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

// Reads everything from `fd` until EOF or the deadline; false on timeout.
bool ReadAll(int fd, double deadline, std::string* text) {
  char buffer[4096];
  for (;;) {
    int left = (int)((deadline - Now()) * 1000);
    if (left <= 0) return false;
    struct pollfd p = {fd, POLLIN, 0};
    int ready = poll(&p, 1, left);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return true;
    text->append(buffer, (size_t)n);
  }
}

// --- the display and the prefixes, shared by the tests of one process ---

struct Session {
  bool tried = false;
  bool ready = false;
  bool broken = false;  // present, but not made ready
  std::string why;
};

Session gSession64;
Session gSession32;
pid_t gXvfb = 0;

bool StartDisplay(std::string* why) {
  const char* display = getenv("DISPLAY");
  if (display && *display) return true;
  int out = -1;
  // -displayfd: the server picks a free display number and writes it here.
  gXvfb = Spawn({kXvfb, "-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1024x768x24"},
                &out);
  if (gXvfb < 0) {
    *why = "cannot start Xvfb";
    return false;
  }
  std::string number;
  char c;
  double deadline = Now() + 30;
  while (Now() < deadline) {
    struct pollfd p = {out, POLLIN, 0};
    if (poll(&p, 1, 1000) <= 0) continue;
    if (read(out, &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  close(out);
  if (number.empty()) {
    *why = "Xvfb reported no display";
    return false;
  }
  setenv("DISPLAY", (":" + number).c_str(), 1);
  return true;
}

// The prefix is made once per build directory and reused; the lock keeps
// two test processes from making it at the same time.
bool MakePrefix(Arch arch, std::string* why) {
  std::string prefix = PrefixPath(arch);
  std::string lockPath = prefix + ".lock";
  // Close-on-exec: a long-lived child (the 32-bit script's Xvfb and
  // wineserver) must not inherit the lock and hold it for the next process.
  int lock = open(lockPath.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
  // Bounded: a holder that never lets go fails the test instead of hanging it.
  bool locked = false;
  for (double end = Now() + 600; lock >= 0 && !locked && Now() < end;) {
    locked = flock(lock, LOCK_EX | LOCK_NB) == 0;
    if (!locked) usleep(200 * 1000);
  }
  if (!locked) {
    if (lock >= 0) close(lock);
    *why = "cannot lock " + lockPath;
    return false;
  }
  bool ok = true;
  if (!fs::exists(prefix + "/system.reg")) {
    int status;
    if (arch == Arch::Win32) {
      status = RunProgram({kBash, Wine32Script(), "run", "wineboot", "-i"});
      // That wineserver lingers for the next run and writes the registry
      // files at its next periodic save, not when wineboot ends.
      for (double end = Now() + 120; status == 0 && !fs::exists(prefix + "/system.reg") && Now() < end;)
        usleep(500 * 1000);
    } else {
      status = RunProgram({kWine64, "wineboot", "-i"});
      RunProgram({kWineserver, "-w"});
    }
    ok = status == 0 && fs::exists(prefix + "/system.reg");
    if (!ok) *why = "wineboot -i failed with status " + std::to_string(status);
  }
  close(lock);
  return ok;
}

// One wineserver for all of this process's Wine runs. Debian's starts it
// with no linger, so without this every program's server goes away as it
// ends, and a program started in that moment can die before its first line.
// Whatever an earlier test process left (its display is gone) ends first.
// The services come up under a program of their own, so they hold none of
// the pipes that a test reads to their end. Bounded, in case this process
// never reaches its teardown.
void KeepWineserver() {
  RunProgram({kWineserver, "-k"});
  RunProgram({kWineserver, "-w"});
  RunProgram({kBash, "-c", "exec \"$0\" -p900 </dev/null >/dev/null 2>&1", kWineserver});
  RunProgram({kBash, "-c", "exec \"$0\" cmd /c exit 0 </dev/null >/dev/null 2>&1", kWine64});
}

bool Prepare64(std::string* why, bool* broken) {
  if (!Executable(kWine64) || !Executable(kWineserver)) {
    *why = "Wine (wine64) is not installed";
    return false;
  }
  if (!getenv("DISPLAY") && !Executable(kXvfb)) {
    *why = "no display and no Xvfb";
    return false;
  }
  setenv("WINEPREFIX", PrefixPath(Arch::Win64).c_str(), 1);
  *broken = !(StartDisplay(why) && MakePrefix(Arch::Win64, why));
  if (!*broken) KeepWineserver();
  return !*broken;
}

// The 32-bit environment is set up by scripts/wine32.sh (the test command
// does that); here it is only checked.
bool Prepare32(std::string* why, bool* broken) {
  int out = -1;
  pid_t pid = Spawn({kBash, "-c", "exec bash \"$0\" check 2>&1", Wine32Script()}, &out);
  std::string reason;
  ReadAll(out, Now() + 60, &reason);
  close(out);
  if (pid < 0 || WaitStatus(pid) != 0) {
    while (!reason.empty() && reason.back() == '\n') reason.pop_back();
    *why = "32-bit Wine is not ready: " + reason;
    return false;
  }
  setenv("WINEPREFIX32", PrefixPath(Arch::Win32).c_str(), 1);
  *broken = !MakePrefix(Arch::Win32, why);
  return !*broken;
}

class SessionEnd : public ::testing::Environment {
 public:
  void TearDown() override {
    // The 32-bit wineserver ends by itself two minutes after its last program,
    // and its display belongs to wine32.sh; both outlive this process.
    // Wine's desktop process holds this display: end Wine before it.
    // Waited for, so that the next test process starts its own.
    if (gSession64.ready) {
      RunProgram({kWineserver, "-k"});
      RunProgram({kWineserver, "-w"});
    }
    if (gXvfb > 0) {
      kill(gXvfb, SIGTERM);
      WaitStatus(gXvfb);
      gXvfb = 0;
    }
  }
};

::testing::Environment* const gSessionEnd = ::testing::AddGlobalTestEnvironment(new SessionEnd);

std::string Unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); i++) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    char c = text[++i];
    out += c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
  }
  return out;
}

std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) return fields;
    start = tab + 1;
  }
}

void ParseTranscript(Transcript* t) {
  std::istringstream in(t->raw);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> f = SplitTabs(line);
    if (f[0] == "BOX" && f.size() == 6) {
      t->boxes.push_back({Unescape(f[1]), Unescape(f[2]), f[3], f[4] == "1", f[5]});
    } else if (f[0] == "WINDOW" && f.size() >= 2) {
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

const char* ArchName(Arch arch) { return arch == Arch::Win32 ? "Win32" : "Win64"; }

bool Ready(Arch arch, std::string* why) {
  Session& session = arch == Arch::Win32 ? gSession32 : gSession64;
  if (!session.tried) {
    session.tried = true;
    setenv("WINEDEBUG", "-all", 1);
    // Never offer to install Mono or Gecko.
    setenv("WINEDLLOVERRIDES", "mscoree,mshtml=", 1);
    // Files get their stored local time; one zone on both sides of Wine.
    setenv("TZ", "UTC", 1);
    session.ready = arch == Arch::Win32 ? Prepare32(&session.why, &session.broken)
                                         : Prepare64(&session.why, &session.broken);
  }
  *why = session.why;
  // Wine is here but its prefix or display could not be made: that is a
  // fault of the set-up, reported as a failure, never as a skip.
  if (session.broken) ADD_FAILURE() << ArchName(arch) << " Wine: " << session.why;
  return session.ready;
}

bool Ready(std::string* why) { return Ready(Arch::Win64, why); }

MappedDrive::MappedDrive(Arch arch) : link_(PrefixPath(arch) + "/dosdevices/t:") {
  char pattern[] = "/tmp/sfxwine_XXXXXX";
  if (!mkdtemp(pattern)) ADD_FAILURE() << "mkdtemp";
  host_ = pattern;
  unlink(link_.c_str());
  if (symlink(host_.c_str(), link_.c_str()) != 0) ADD_FAILURE() << "cannot map T: at " << link_;
}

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

Transcript RunStub(Arch arch, const std::vector<std::string>& commandLine,
                   const std::vector<std::string>& answers, int timeoutSeconds) {
  int limit = arch == Arch::Win32 ? timeoutSeconds * kEmulationStretch : timeoutSeconds;
  std::vector<std::string> argv;
  if (arch == Arch::Win32) {
    // The script kills the run, Wine and all, when the driver overstays.
    setenv("WINE32_TIMEOUT", std::to_string(limit + kWineGraceSeconds).c_str(), 1);
    argv = {kBash, Wine32Script(), "run", BinPath("winedriver32.exe")};
  } else {
    argv = {kWine64, BinPath("winedriver.exe")};
  }
  argv.insert(argv.end(), {"--timeout", std::to_string(limit)});
  for (const std::string& a : answers) {
    argv.push_back("--answer");
    argv.push_back(a);
  }
  argv.push_back("--");
  argv.insert(argv.end(), commandLine.begin(), commandLine.end());

  Transcript t;
  int out = -1;
  pid_t pid = Spawn(argv, &out);
  if (pid < 0) {
    ADD_FAILURE() << "cannot start the driver";
    return t;
  }
  // The driver kills the stub at its own limit; this outer one only guards
  // against Wine itself not coming up or not going away.
  bool complete = ReadAll(out, Now() + limit + 2 * kWineGraceSeconds, &t.raw);
  close(out);
  if (!complete) {
    kill(-pid, SIGKILL);
    if (arch == Arch::Win32) {
      RunProgram({kBash, Wine32Script(), "kill"});
    } else {
      RunProgram({kWineserver, "-k"});
    }
    ADD_FAILURE() << "the driver did not finish; transcript so far:\n" << t.raw;
  }
  t.driverStatus = WaitStatus(pid);
  ParseTranscript(&t);
  return t;
}

Transcript RunStub(const std::vector<std::string>& commandLine,
                   const std::vector<std::string>& answers, int timeoutSeconds) {
  return RunStub(Arch::Win64, commandLine, answers, timeoutSeconds);
}

int RunWine(const std::vector<std::string>& args, std::string* output, int timeoutSeconds) {
  std::vector<std::string> argv = {kWine64};
  argv.insert(argv.end(), args.begin(), args.end());
  int out = -1;
  pid_t pid = Spawn(argv, &out);
  if (pid < 0) {
    ADD_FAILURE() << "cannot start " << args[0];
    return -1;
  }
  std::string text;
  bool complete = ReadAll(out, Now() + timeoutSeconds, &text);
  close(out);
  if (!complete) {
    kill(-pid, SIGKILL);
    ADD_FAILURE() << args[0] << " did not finish";
  }
  if (output) *output = text;
  return WaitStatus(pid);
}

Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const Bytes& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary).write((const char*)bytes.data(), (std::streamsize)bytes.size());
}

void WriteFile(const std::string& path, const std::string& text) {
  WriteFile(path, Bytes(text.begin(), text.end()));
}

void ZipFolder(const std::string& dir, const std::string& zip) {
  EXPECT_EQ(RunProgram({"/usr/bin/zip", "-q", "-r", "-X", zip, "."}, dir), 0) << "zip " << dir;
}

Bytes BuildImage(Arch arch, const std::string& zip, const std::vector<std::string>& options) {
  char pattern[] = "/tmp/sfxwine_img_XXXXXX";
  if (!mkdtemp(pattern)) ADD_FAILURE() << "mkdtemp";
  std::string out = std::string(pattern) + "/image.exe";
  std::string stub = BinPath(arch == Arch::Win32 ? "sfxstub32.exe" : "sfxstub64.exe");
  std::vector<std::string> argv = {BinPath("mksfx"), "--stub", stub};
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

long ConfigOffset(const Bytes& image) {
  for (size_t p = 0; p + 8 <= image.size(); p++)
    if (memcmp(&image[p], kSignature, 8) == 0) return (long)p;
  return -1;
}

uint32_t Read32(const Bytes& b, size_t at) {
  return (uint32_t)b[at] | (uint32_t)b[at + 1] << 8 | (uint32_t)b[at + 2] << 16 |
         (uint32_t)b[at + 3] << 24;
}

void Write32(Bytes* b, size_t at, uint32_t value) {
  for (int i = 0; i < 4; i++) (*b)[at + i] = (uint8_t)(value >> (8 * i));
}

void ResealStubCrc(Bytes* image) {
  long config = ConfigOffset(*image);
  ASSERT_GE(config, 0);
  uint32_t archiveStart = Read32(*image, config + 12);
  uint32_t flags = Read32(*image, config + 28);
  Bytes copy(image->begin(), image->begin() + archiveStart);
  Write32(&copy, config + 8, 0);
  uint32_t start = (flags & kCrcAfterPeHeaders) ? Read32(copy, 60) + 248 : 0;
  uLong crc = crc32(0L, copy.data() + start, archiveStart - start);
  Write32(image, config + 8, (uint32_t)crc);
}

void OnBothStubs::SetUp() {
  std::string why;
  if (!Ready(arch(), &why)) GTEST_SKIP() << why;
  drive_ = std::make_unique<MappedDrive>(arch());
}

std::string OnBothStubs::Place(const Bytes& image, const std::string& name) const {
  WriteFile(drive_->Host(name), image);
  std::string path = "T:\\" + name;
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

std::string ArchParamName(const ::testing::TestParamInfo<Arch>& info) {
  return ArchName(info.param);
}

}  // namespace wine
