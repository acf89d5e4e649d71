#include "wine/dialog_session.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace wine {
namespace {

const char kWine64[] = "/usr/lib/wine/wine64";
const char kWineserver[] = "/usr/lib/wine/wineserver";
const char kImport[] = "/usr/bin/import";
const char kZip[] = "/usr/bin/zip";
const char kWineFonts[] = "/usr/share/wine/fonts";
// Wine's own frame fonts: the caption face and the one its frame buttons
// are drawn with.
const char* const kFrameFonts[] = {"tahoma.ttf", "tahomabd.ttf", "marlett.ttf"};
// Extra time the host waits beyond a step's own bound.
const double kReplyMargin = 15;
const double kDriverEndSeconds = 20;

std::string BinPath(const std::string& name) { return std::string(SFX_BIN_DIR) + "/" + name; }
std::string PrefixPath() { return std::string(SFX_BUILD_DIR) + "/wineprefix"; }

double Now() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

// Runs argv (argv[0] a full path) in `dir` when given; its exit status.
int Run(const std::vector<std::string>& argv, const std::string& dir = "") {
  pid_t pid = fork();
  if (pid == 0) {
    if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(126);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) < 0) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string Escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      default: out += c;
    }
  }
  return out;
}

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
    size_t length = tab == std::string::npos ? std::string::npos : tab - start;
    fields.push_back(line.substr(start, length));
    if (tab == std::string::npos) return fields;
    start = tab + 1;
  }
}

std::string Join(const std::vector<std::string>& fields) {
  std::string line;
  for (const std::string& f : fields) line += (line.empty() ? "" : "\t") + f;
  return line;
}

std::string Number(long long value) { return std::to_string(value); }

}  // namespace

StubUnderTest Stub64() { return {"Stub64", "sfxstub64.exe"}; }

void PrintTo(const StubUnderTest& stub, std::ostream* out) { *out << stub.name; }

Bytes BuildImageOn(const StubUnderTest& stub, const std::string& zip,
                   const std::vector<std::string>& options) {
  char pattern[] = "/tmp/sfxwine_img_XXXXXX";
  if (!mkdtemp(pattern)) ADD_FAILURE() << "mkdtemp";
  std::string out = std::string(pattern) + "/image.exe";
  std::vector<std::string> argv = {BinPath("mksfx"), "--stub", BinPath(stub.stubFile)};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.insert(argv.end(), {"-o", out, zip});
  EXPECT_EQ(Run(argv), 0) << "mksfx failed";
  Bytes image = ReadFile(out);
  fs::remove_all(pattern);
  return image;
}

void ZipFiles(const std::string& dir, const std::string& zip,
              const std::vector<std::string>& names, bool store) {
  std::vector<std::string> argv = {kZip, "-q", "-X"};
  if (store) argv.push_back("-0");
  argv.push_back(zip);
  argv.insert(argv.end(), names.begin(), names.end());
  EXPECT_EQ(Run(argv, dir), 0) << "zip " << zip;
}

void PrepareDesktop() {
  std::string marker = PrefixPath() + "/.sfx-desktop";
  if (fs::exists(marker)) return;
  std::string fonts = PrefixPath() + "/drive_c/windows/Fonts";
  std::error_code ignored;
  fs::create_directories(fonts, ignored);
  for (const char* font : kFrameFonts) {
    std::string source = std::string(kWineFonts) + "/" + font;
    if (fs::exists(source))
      fs::copy_file(source, fonts + "/" + font, fs::copy_options::overwrite_existing, ignored);
  }
  // Without a window manager nobody draws the frames unless Wine does.
  int status = Run({kWine64, "reg", "add", "HKCU\\Software\\Wine\\X11 Driver", "/v", "Decorated",
                    "/d", "N", "/f"});
  EXPECT_EQ(status, 0) << "wine reg add";
  if (status == 0) WriteFile(marker, std::string("frames drawn by Wine\n"));
}

DialogSession::DialogSession(const std::vector<std::string>& commandLine, int timeoutSeconds,
                             const std::vector<std::string>& unset) {
  std::vector<std::string> argv = {kWine64, BinPath("winedriver.exe"), "--session", "--timeout",
                                   std::to_string(timeoutSeconds)};
  for (const std::string& name : unset) argv.insert(argv.end(), {"--unset", name});
  argv.push_back("--");
  argv.insert(argv.end(), commandLine.begin(), commandLine.end());
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) {
    ADD_FAILURE() << "pipe";
    broken_ = true;
    return;
  }
  pid_ = fork();
  if (pid_ == 0) {
    setpgid(0, 0);
    dup2(in[0], 0);
    dup2(out[1], 1);
    close(in[0]);
    close(in[1]);
    close(out[0]);
    close(out[1]);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  toDriver_ = in[1];
  fromDriver_ = out[0];
  signal(SIGPIPE, SIG_IGN);
  // The driver says so once the stub runs; Wine itself may take a while.
  std::string line;
  if (!ReadLine(Now() + 90, &line) || line.rfind("OK", 0) != 0) {
    int status = 0;
    std::string ended;
    // Reaped here for its status; its process group still goes below.
    if (waitpid(pid_, &status, WNOHANG) == pid_)
      ended = WIFEXITED(status) ? " (Wine ended with " + std::to_string(WEXITSTATUS(status)) + ")"
                                : " (Wine killed by signal " + std::to_string(WTERMSIG(status)) + ")";
    ADD_FAILURE() << "the driver did not start the stub: " << line << ended;
    KillEverything();
  }
}

DialogSession::~DialogSession() {
  if (toDriver_ >= 0) close(toDriver_);
  if (pid_ > 0) {
    // The driver ends the stub when its input ends: status 2 says the stub
    // was still running, which no test leaves it doing.
    double deadline = Now() + kDriverEndSeconds;
    int status = 0;
    pid_t done = 0;
    while ((done = waitpid(pid_, &status, WNOHANG)) == 0 && Now() < deadline) usleep(20000);
    if (done == 0) {
      ADD_FAILURE() << "the driver did not end; ending Wine";
      KillEverything();
    } else if (!broken_ && WIFEXITED(status) && WEXITSTATUS(status) == 2) {
      ADD_FAILURE() << "the stub was still running at the end of the test and was ended";
    }
  }
  if (fromDriver_ >= 0) close(fromDriver_);
}

void DialogSession::KillEverything() {
  broken_ = true;
  if (pid_ > 0) {
    kill(-pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  Run({kWineserver, "-k"});
}

bool DialogSession::ReadLine(double deadline, std::string* line) {
  for (;;) {
    size_t end = buffered_.find('\n');
    if (end != std::string::npos) {
      *line = buffered_.substr(0, end);
      buffered_.erase(0, end + 1);
      if (!line->empty() && line->back() == '\r') line->pop_back();
      return true;
    }
    int left = (int)((deadline - Now()) * 1000);
    if (left <= 0 || fromDriver_ < 0) return false;
    struct pollfd p = {fromDriver_, POLLIN, 0};
    int ready = poll(&p, 1, left);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    char chunk[4096];
    ssize_t n = read(fromDriver_, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    buffered_.append(chunk, (size_t)n);
  }
}

std::vector<std::string> DialogSession::Command(const std::string& line, double seconds,
                                                bool* ok) {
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
  if (!ReadLine(Now() + seconds + kReplyMargin, &reply)) {
    ADD_FAILURE() << "no reply from the driver to: " << line;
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
  std::vector<std::string> f = Command(Join({"window", Number((long long)seconds), Escape(title)}),
                                       seconds);
  return f.empty() ? "" : f[0];
}

SeenBox DialogSession::WaitBox(double seconds) {
  std::vector<std::string> f = Command(Join({"box", Number((long long)seconds)}), seconds);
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
  if (box.window.empty()) return;
  Command(Join({"answer", box.window, button}), 5);
}

void DialogSession::AnswerThenPost(const SeenBox& box, const std::string& button,
                                   const std::string& window, int id, unsigned message,
                                   long long wParam, long long lParam) {
  if (box.window.empty()) return;
  Command(Join({"answer", box.window, button, window, Number(id), Number(message), Number(wParam),
                Number(lParam)}),
          5);
}

std::string DialogSession::Text(const std::string& window, int id) {
  std::vector<std::string> f = Command(Join({"text", window, Number(id)}), 5);
  return f.empty() ? "" : Unescape(f[0]);
}

ControlState DialogSession::State(const std::string& window, int id) {
  bool ok = false;
  std::vector<std::string> f = Command(Join({"state", window, Number(id)}), 5, &ok);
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
  Command(Join({"type", window, Number(id), Escape(text)}), 10);
}

void DialogSession::Click(const std::string& window, int id) {
  Command(Join({"click", window, Number(id)}), 5);
}

void DialogSession::Post(const std::string& window, int id, unsigned message, long long wParam,
                         long long lParam) {
  Command(Join({"post", window, Number(id), Number(message), Number(wParam), Number(lParam)}), 5);
}

long long DialogSession::Send(const std::string& window, int id, unsigned message,
                              long long wParam, long long lParam) {
  std::vector<std::string> f = Command(
      Join({"send", window, Number(id), Number(message), Number(wParam), Number(lParam)}), 10);
  return f.empty() ? -1 : atoll(f[0].c_str());
}

ScreenRect DialogSession::ClientRect(const std::string& window, int id) {
  std::vector<std::string> f = Command(Join({"rect", window, Number(id)}), 5);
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
  Command(Join({"move", window, Number(x), Number(y)}), 5);
}

bool DialogSession::WaitGone(const std::string& window, double seconds) {
  bool ok = false;
  Command(Join({"gone", Number((long long)seconds), window}), seconds, &ok);
  return ok;
}

int DialogSession::WaitExit(double seconds) {
  std::vector<std::string> f = Command(Join({"exit", Number((long long)seconds)}), seconds);
  return f.empty() ? -1 : atoi(f[0].c_str());
}

std::string Screenshot(const std::string& name, const ScreenRect* area) {
  std::string folder = std::string(SFX_BUILD_DIR) + "/screenshots";
  fs::create_directories(folder);
  std::string path = folder + "/" + name + ".png";
  std::vector<std::string> argv = {kImport, "-window", "root"};
  if (area) {
    std::ostringstream geometry;
    geometry << area->Width() << "x" << area->Height() << "+" << area->left << "+" << area->top;
    argv.insert(argv.end(), {"-crop", geometry.str(), "+repage"});
  }
  argv.push_back(path);
  EXPECT_EQ(Run(argv), 0) << "import " << path;
  return path;
}

ScreenRect WithFrame(const ScreenRect& r, int margin) {
  const int kCaptionRoom = 24;
  ScreenRect out = {r.left - margin, r.top - margin - kCaptionRoom, r.right + margin,
                    r.bottom + margin};
  if (out.left < 0) out.left = 0;
  if (out.top < 0) out.top = 0;
  return out;
}

ScreenRect Union(const ScreenRect& a, const ScreenRect& b) {
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
          std::max(a.bottom, b.bottom)};
}

std::vector<uint8_t> ScreenPixels(const ScreenRect& r) {
  char pattern[] = "/tmp/sfxwine_px_XXXXXX";
  int fd = mkstemp(pattern);
  if (fd >= 0) close(fd);
  std::ostringstream geometry;
  geometry << r.Width() << "x" << r.Height() << "+" << r.left << "+" << r.top;
  EXPECT_EQ(Run({kImport, "-window", "root", "-crop", geometry.str(), "+repage", "-depth", "8",
                 std::string("rgb:") + pattern}),
            0)
      << "import " << geometry.str();
  Bytes pixels = ReadFile(pattern);
  unlink(pattern);
  EXPECT_EQ(pixels.size(), (size_t)r.Width() * r.Height() * 3);
  return pixels;
}

}  // namespace wine
