/*
 * Drives a Windows program under Wine from a test, through a driver process joined to it by two
 * pipes. A request is one line of tab-separated fields and is answered by one line whose first
 * field is OK on success; Command makes that exchange, and the window, control and message methods
 * only build requests and read the fields back. The constructor must see the driver's first OK
 * before requests make sense. A failed exchange sets broken_, after which requests are refused
 * without being sent. The functions outside the session run zip and import for archives and screen
 * pictures.
 */
#include "wine/dialog_session.h"

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include <gtest/gtest.h>

#include "support/process.h"
#include "winedriver/protocol.h"

namespace fs = std::filesystem;

namespace wine {
namespace {

const char kImport[] = "/usr/bin/import";
const char kZip[] = "/usr/bin/zip";
// Extra time the host waits beyond a step's own bound.
const double kReplyMargin = 15;
const double kDriverEndSeconds = 20;

using protocol::Escape;
using protocol::JoinTabs;
using protocol::SplitTabs;
using protocol::Unescape;

std::string Number(long long value) { return std::to_string(value); }

}  // namespace

StubUnderTest Stub64() { return {"Stub64", "sfxstub64.exe"}; }

// GoogleTest finds this by argument-dependent lookup; without it, a failing parameter would be
// printed as raw bytes.
void PrintTo(const StubUnderTest& stub, std::ostream* out) { *out << stub.name; }

std::string StubParamName(const ::testing::TestParamInfo<StubUnderTest>& info) {
  return info.param.name;
}

// A skip returns from here with drive_ still null, which is harmless because GoogleTest then does
// not run the test body.
void OnStubUnderTest::SetUp() {
  std::string why;
  if (!Ready(&why)) GTEST_SKIP() << why;
  drive_ = std::make_unique<MappedDrive>();
}

Bytes BuildImageOn(const StubUnderTest& stub, const std::string& zip,
                   const std::vector<std::string>& options) {
  return BuildImageOnStub(stub.stubFile, zip, options);
}

// The names are stored as given, relative to dir. There is no -r, so a folder's contents must be
// named one by one, and zip adds to an archive that already exists.
void ZipFiles(const std::string& dir, const std::string& zip, const std::vector<std::string>& names,
              bool store) {
  std::vector<std::string> argv = {kZip, "-q", "-X"};
  if (store) argv.push_back("-0");
  argv.push_back(zip);
  argv.insert(argv.end(), names.begin(), names.end());
  EXPECT_EQ(RunProgram(argv, dir), 0) << "zip " << zip;
}

DialogSession::DialogSession(const std::vector<std::string>& commandLine, int timeoutSeconds,
                             const std::vector<std::string>& unset)
    : DialogSession(commandLine, SessionOptions{Arch::Win64, timeoutSeconds, unset, {}}) {}

// For Win32 both limits grow: with a stretch of 4, say, 30 seconds become 120 for the driver and
// 120 + 60 = 180 for the script, so the driver's own limit runs out first.
DialogSession::DialogSession(const std::vector<std::string>& commandLine,
                             const SessionOptions& session) {
  int timeoutSeconds = session.timeoutSeconds;
  if (session.arch == Arch::Win32) {
    stretch_ = kEmulationStretch;
    timeoutSeconds *= stretch_;
    // The script ends the run, Wine and all, should the driver overstay.
    int scriptLimit = timeoutSeconds + (int)kDriverEndSeconds * 3;
    // This changes the test process's own environment and outlasts the session; the final 1
    // replaces a value left by an earlier one.
    setenv("WINE32_TIMEOUT", std::to_string(scriptLimit).c_str(), 1);
  }
  std::vector<std::string> argv = DriverCommand(session.arch);
  argv.insert(argv.end(), {"--session", "--timeout", std::to_string(timeoutSeconds)});
  for (const std::string& name : session.unset) argv.insert(argv.end(), {"--unset", name});
  for (const std::string& assignment : session.set) argv.insert(argv.end(), {"--set", assignment});
  argv.push_back("--");
  argv.insert(argv.end(), commandLine.begin(), commandLine.end());
  proc::SpawnOptions options;
  options.output = proc::Output::Pipe;
  options.input = true;
  proc::Child driver = proc::Spawn(argv, options);
  if (driver.pid < 0) {
    ADD_FAILURE() << "cannot start the driver";
    broken_ = true;
    return;
  }
  pid_ = driver.pid;
  toDriver_ = driver.in;
  fromDriver_ = driver.out;
  // Writing to a driver that has ended then makes write fail, which Command reports, instead of
  // killing the whole test process. The setting is process-wide.
  signal(SIGPIPE, SIG_IGN);
  // The driver says so once the stub runs; Wine itself may take a while.
  std::string line;
  if (!ReadLine(proc::Now() + Stretch(90), &line) || line.rfind("OK", 0) != 0) {
    int status = 0;
    std::string ended;
    // Reaped here for its status; its process group still goes below.
    // Its output ended: its exit status follows, and says how it ended.
    if (proc::WaitUntil(pid_, proc::Now() + Stretch(5), &status)) {
      ended = " (Wine ended with " + std::to_string(status) + ")";
      // The sign of pid_ carries state: positive is a driver still to be waited for, below -1 a
      // reaped driver's group, and -1 nothing left. Driver 4321 becomes -4321, which kill takes as
      // group 4321 and which makes the destructor skip its wait.
      pid_ = -pid_;  // reaped: only its group is left to end
    }
    ADD_FAILURE() << "the driver did not start the stub: " << line << ended;
    KillEverything();
  }
}

DialogSession::~DialogSession() {
  // Must come before the wait below, since the end of its input is what tells the driver to
  // finish.
  if (toDriver_ >= 0) close(toDriver_);
  if (pid_ > 0) {
    // The driver ends the stub when its input ends: status 2 says the stub
    // was still running, which no test leaves it doing.
    int status = 0;
    if (!proc::WaitUntil(pid_, proc::Now() + Stretch(kDriverEndSeconds), &status)) {
      ADD_FAILURE() << "the driver did not end; ending what it started";
      KillEverything();
    } else if (!broken_ && status == 2) {
      ADD_FAILURE() << "the stub was still running at the end of the test and was ended";
    }
  }
  if (fromDriver_ >= 0) close(fromDriver_);
}

// Ends the driver's process group (the driver and the stub it started); the
// wineserver and Wine's services belong to the fixture and stay.
void DialogSession::KillEverything() {
  broken_ = true;
  if (pid_ > 0) {
    proc::KillGroup(pid_);
  } else if (pid_ < -1) {
    kill(pid_, SIGKILL);
  }
  pid_ = -1;
}

bool DialogSession::ReadLine(double deadline, std::string* line) {
  return proc::ReadLine(fromDriver_, deadline, &buffered_, line);
}

// Returns the fields after OK, so "OK", "a", "b" gives {a, b}; an empty result may be a failure or
// a reply without fields. Passing ok makes a refusal by the driver an ordinary answer, reported
// only through *ok. A broken session, a failed write or a missing reply fails the test either way.
std::vector<std::string> DialogSession::Command(const std::string& line, double seconds, bool* ok) {
  if (ok) *ok = false;
  if (broken_) {
    ADD_FAILURE() << "session already failed; skipped: " << line;
    return {};
  }
  std::string request = line + "\n";
  if (write(toDriver_, request.data(), request.size()) != (ssize_t)request.size()) {
    ADD_FAILURE() << "cannot write to the driver: " << line;
    KillEverything();
    return {};
  }
  std::string reply;
  if (!ReadLine(proc::Now() + seconds + Stretch(kReplyMargin), &reply)) {
    ADD_FAILURE() << "no reply from the driver to: " << line;
    // The session cannot go on after a missing reply: a late one would be read as the answer to
    // the next request.
    KillEverything();
    return {};
  }
  std::vector<std::string> fields = SplitTabs(reply);
  if (fields[0] != "OK") {
    if (!ok) ADD_FAILURE() << "driver: " << reply << "\n  after: " << line;
    return {};
  }
  if (ok) *ok = true;
  fields.erase(fields.begin());
  return fields;
}

std::string DialogSession::WaitWindow(const std::string& title, double seconds) {
  seconds = Stretch(seconds);
  std::vector<std::string> f =
      Command(JoinTabs({"window", Number((long long)seconds), Escape(title)}), seconds);
  return f.empty() ? "" : f[0];
}

SeenBox DialogSession::WaitBox(double seconds) {
  seconds = Stretch(seconds);
  std::vector<std::string> f = Command(JoinTabs({"box", Number((long long)seconds)}), seconds);
  SeenBox box;
  if (f.size() != 5) return box;
  box.window = f[0];
  box.caption = Unescape(f[1]);
  box.text = Unescape(f[2]);
  box.buttons = f[3];
  box.icon = f[4] == "1";
  return box;
}

void DialogSession::Answer(const SeenBox& box, const std::string& button) {
  // WaitBox returns an empty window when no box came and the failure is already recorded, so
  // nothing more is reported here.
  if (box.window.empty()) return;
  Command(JoinTabs({"answer", box.window, button}), 5);
}

// The answer and the message travel in one request, so no round trip to the test falls between
// them.
void DialogSession::AnswerThenPost(const SeenBox& box, const std::string& button,
                                   const std::string& window, int id, unsigned message,
                                   long long wParam, long long lParam) {
  if (box.window.empty()) return;
  Command(JoinTabs({"answer", box.window, button, window, Number(id), Number(message),
                    Number(wParam), Number(lParam)}),
          5);
}

std::string DialogSession::Text(const std::string& window, int id) {
  std::vector<std::string> f = Command(JoinTabs({"text", window, Number(id)}), 5);
  return f.empty() ? "" : Unescape(f[0]);
}

// Because ok is passed, a refused request gives a state with exists false instead of a test
// failure. The style arrives in hexadecimal.
ControlState DialogSession::State(const std::string& window, int id) {
  bool ok = false;
  std::vector<std::string> f = Command(JoinTabs({"state", window, Number(id)}), 5, &ok);
  ControlState state;
  if (!ok || f.size() != 4) return state;
  state.exists = true;
  state.visible = f[0] == "1";
  state.enabled = f[1] == "1";
  state.checked = atoi(f[2].c_str());
  state.style = (uint32_t)strtoul(f[3].c_str(), nullptr, 16);
  return state;
}

void DialogSession::Type(const std::string& window, int id, const std::string& text) {
  Command(JoinTabs({"type", window, Number(id), Escape(text)}), 10);
}

void DialogSession::Click(const std::string& window, int id) {
  Command(JoinTabs({"click", window, Number(id)}), 5);
}

void DialogSession::Post(const std::string& window, int id, unsigned message, long long wParam,
                         long long lParam) {
  Command(JoinTabs({"post", window, Number(id), Number(message), Number(wParam), Number(lParam)}),
          5);
}

// Returns -1 on failure, which looks the same as a real result of -1; only the recorded test
// failure tells them apart.
long long DialogSession::Send(const std::string& window, int id, unsigned message, long long wParam,
                              long long lParam) {
  std::vector<std::string> f = Command(
      JoinTabs({"send", window, Number(id), Number(message), Number(wParam), Number(lParam)}), 10);
  return f.empty() ? -1 : atoll(f[0].c_str());
}

ScreenRect DialogSession::ClientRect(const std::string& window, int id) {
  std::vector<std::string> f = Command(JoinTabs({"rect", window, Number(id)}), 5);
  ScreenRect r;
  if (f.size() != 4) return r;
  r.left = atoi(f[0].c_str());
  r.top = atoi(f[1].c_str());
  r.right = atoi(f[2].c_str());
  r.bottom = atoi(f[3].c_str());
  return r;
}

void DialogSession::Colours(uint32_t* highlight, uint32_t* highlightText) {
  std::vector<std::string> f = Command("colours", 5);
  *highlight = f.size() == 2 ? (uint32_t)strtoul(f[0].c_str(), nullptr, 16) : 0;
  *highlightText = f.size() == 2 ? (uint32_t)strtoul(f[1].c_str(), nullptr, 16) : 0;
}

void DialogSession::Move(const std::string& window, int x, int y) {
  Command(JoinTabs({"move", window, Number(x), Number(y)}), 5);
}

// Asks at least once, even with zero seconds, then about every 20 ms. It also stops when the
// control does not exist, and running out of time records no failure, so the caller must check the
// returned state.
ControlState DialogSession::WaitState(const std::string& window, int id,
                                      bool (*holds)(const ControlState&), double seconds) {
  double deadline = proc::Now() + Stretch(seconds);
  for (;;) {
    ControlState state = State(window, id);
    if (!state.exists || holds(state) || proc::Now() >= deadline) return state;
    usleep(20 * 1000);
  }
}

// A refusal from the driver gives false without failing the test, leaving the caller to judge it.
bool DialogSession::WaitGone(const std::string& window, double seconds) {
  seconds = Stretch(seconds);
  bool ok = false;
  Command(JoinTabs({"gone", Number((long long)seconds), window}), seconds, &ok);
  return ok;
}

int DialogSession::WaitExit(double seconds) {
  seconds = Stretch(seconds);
  std::vector<std::string> f = Command(JoinTabs({"exit", Number((long long)seconds)}), seconds);
  return f.empty() ? -1 : atoi(f[0].c_str());
}

// The reply holds the number posted and then the exit code; without both, *posted is 0 and the
// result is -1.
int DialogSession::PostUntilExit(const std::string& window, int id, unsigned message,
                                 long long wParam, long long lParam, int* posted, double seconds) {
  seconds = Stretch(seconds);
  std::vector<std::string> f =
      Command(JoinTabs({"postuntilexit", Number((long long)seconds), window, Number(id),
                        Number(message), Number(wParam), Number(lParam)}),
              seconds);
  *posted = f.size() == 2 ? atoi(f[0].c_str()) : 0;
  return f.size() == 2 ? atoi(f[1].c_str()) : -1;
}

std::string Screenshot(const std::string& name, const ScreenRect* area, Arch arch) {
  std::string folder = std::string(SFX_BUILD_DIR) + "/screenshots";
  fs::create_directories(folder);
  std::string path = folder + "/" + name + ".png";
  std::vector<std::string> argv = {kImport, "-window", "root"};
  const char* display32 = getenv("DISPLAY32");
  if (arch == Arch::Win32 && display32) argv.insert(argv.end(), {"-display", display32});
  if (area) {
    std::ostringstream geometry;
    // An area with left 10, top 20, right 110 and bottom 70 gives "100x50+10+20". The +repage
    // below drops that offset from the saved picture.
    geometry << area->Width() << "x" << area->Height() << "+" << area->left << "+" << area->top;
    argv.insert(argv.end(), {"-crop", geometry.str(), "+repage"});
  }
  argv.push_back(path);
  EXPECT_EQ(RunProgram(argv), 0) << "import " << path;
  return path;
}

// Grows a client area to take in its window frame: 100,50,300,200 with margin 8 becomes
// 92,18,308,208. Left and top stop at 0, as with a top of 20, where 20 - 8 - 24 = -12; right and
// bottom are not limited.
ScreenRect WithFrame(const ScreenRect& r, int margin) {
  const int kCaptionRoom = 24;
  ScreenRect out = {r.left - margin, r.top - margin - kCaptionRoom, r.right + margin,
                    r.bottom + margin};
  if (out.left < 0) out.left = 0;
  if (out.top < 0) out.top = 0;
  return out;
}

// An all-zero rectangle does not count as empty: it pulls the result to the screen's origin.
ScreenRect Union(const ScreenRect& a, const ScreenRect& b) {
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
          std::max(a.bottom, b.bottom)};
}

// Returns three bytes per pixel (red, green, blue), row by row from the top left, so pixel (x, y)
// starts at (y * width + x) * 3 and a 100x50 area gives 15000 bytes.
std::vector<uint8_t> ScreenPixels(const ScreenRect& r) {
  char pattern[] = "/tmp/sfxwine_px_XXXXXX";
  int fd = mkstemp(pattern);
  // Only the unique name is needed; import writes the file itself, and the rgb: prefix gives it
  // the format that the name does not show.
  if (fd >= 0) close(fd);
  std::ostringstream geometry;
  geometry << r.Width() << "x" << r.Height() << "+" << r.left << "+" << r.top;
  EXPECT_EQ(RunProgram({kImport, "-window", "root", "-crop", geometry.str(), "+repage", "-depth",
                        "8", std::string("rgb:") + pattern}),
            0)
      << "import " << geometry.str();
  Bytes pixels = ReadFile(pattern);
  unlink(pattern);
  // A wrong size fails the test but does not stop it, so the caller may still receive fewer bytes
  // than the area needs.
  EXPECT_EQ(pixels.size(), (size_t)r.Width() * r.Height() * 3);
  return pixels;
}

}  // namespace wine
