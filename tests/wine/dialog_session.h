// Walking the stub's dialog step by step under Wine: a session with the
// driver (winedriver --session) that waits for windows and boxes, reads and
// sets controls and answers boxes, plus screenshots of the virtual display.
// Every step has a bound; a step that fails or runs out of time fails the
// test, and a session ends what it started (the driver's process group) when
// it is destroyed; the wineserver belongs to the fixture.
#ifndef SFX_TESTS_WINE_DIALOG_SESSION_H
#define SFX_TESTS_WINE_DIALOG_SESSION_H

#include <stdint.h>
#include <sys/types.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "wine/wine_harness.h"

namespace wine {

// The stub a table of cases runs on.
struct StubUnderTest {
  std::string name;      // for test names: letters and digits only
  std::string stubFile;  // file name in the bin folder
};
StubUnderTest Stub64();
// Test names and messages show the stub by its name.
void PrintTo(const StubUnderTest& stub, std::ostream* out);
std::string StubParamName(const ::testing::TestParamInfo<StubUnderTest>& info);

// Base of a table of cases on a stub (SFX_ON_STUB64), as OnDriveT.
class OnStubUnderTest : public ::testing::TestWithParam<StubUnderTest> {
 protected:
  void SetUp() override;
  // Host path of a path relative to T:.
  std::string Host(const std::string& relative) const { return drive_->Host(relative); }

  std::unique_ptr<MappedDrive> drive_;
};

// Builds an image with mksfx on `stub` (see BuildImage).
Bytes BuildImageOn(const StubUnderTest& stub, const std::string& zip,
                   const std::vector<std::string>& options);
// Zips the named files of `dir` with Info-ZIP into `zip`, in the order given.
void ZipFiles(const std::string& dir, const std::string& zip, const std::vector<std::string>& names,
              bool store = false);

struct SeenBox {
  std::string window;
  std::string caption;
  std::string text;
  std::string buttons;  // "yes,no,cancel"
  bool icon = false;
};

struct ControlState {
  bool exists = false;
  bool visible = false;
  bool enabled = false;
  int checked = 0;
  uint32_t style = 0;
};

inline bool Enabled(const ControlState& state) { return state.enabled; }

struct ScreenRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
};

// How a session starts the stub.
struct SessionOptions {
  Arch arch = Arch::Win64;  // the Win32 stub: 32-bit Wine, its waits stretched
  int timeoutSeconds = 120;
  std::vector<std::string> unset;  // variables the stub's environment lacks
  std::vector<std::string> set;    // NAME=VALUE (UTF-8) the stub's environment has
};

class DialogSession {
 public:
  // Starts the driver on the stub's command line (program path first,
  // Windows paths); the whole session ends after `timeoutSeconds`. The
  // stub's environment lacks the variables named in `unset`. Texts to and
  // from the driver are UTF-8.
  explicit DialogSession(const std::vector<std::string>& commandLine, int timeoutSeconds = 120,
                         const std::vector<std::string>& unset = {});
  DialogSession(const std::vector<std::string>& commandLine, const SessionOptions& options);
  ~DialogSession();
  DialogSession(const DialogSession&) = delete;
  DialogSession& operator=(const DialogSession&) = delete;

  // A visible top-level window of the stub with this exact title; "" (and a
  // failure) when none comes.
  std::string WaitWindow(const std::string& title, double seconds = 30);
  // The next message box; an empty window (and a failure) when none comes.
  SeenBox WaitBox(double seconds = 30);
  void Answer(const SeenBox& box, const std::string& button);
  // Answers and then posts `message` to a window (ID 0) or control, right
  // behind the answer in the stub's queue.
  void AnswerThenPost(const SeenBox& box, const std::string& button, const std::string& window,
                      int id, unsigned message, long long wParam = 0, long long lParam = 0);
  std::string Text(const std::string& window, int id = 0);
  ControlState State(const std::string& window, int id);
  // The state once `holds` is true of it, asked again until the time passes
  // (then the last state seen): what the stub does after a box returns comes
  // a moment after the answer.
  ControlState WaitState(const std::string& window, int id, bool (*holds)(const ControlState&),
                         double seconds = 10);
  // Replaces an edit control's text as typing would.
  void Type(const std::string& window, int id, const std::string& text);
  void Click(const std::string& window, int id);
  void Post(const std::string& window, int id, unsigned message, long long wParam = 0,
            long long lParam = 0);
  long long Send(const std::string& window, int id, unsigned message, long long wParam = 0,
                 long long lParam = 0);
  // Client area of a window or control, in screen pixels.
  ScreenRect ClientRect(const std::string& window, int id);
  // COLOR_HIGHLIGHT and COLOR_HIGHLIGHTTEXT as 0xRRGGBB.
  void Colours(uint32_t* highlight, uint32_t* highlightText);
  void Move(const std::string& window, int x, int y);
  // True when the window went away (or was hidden) within the time.
  bool WaitGone(const std::string& window, double seconds = 30);
  // The stub's exit code; -1 (and a failure) when it did not end in time.
  int WaitExit(double seconds = 30);
  // Posts `message` to a window (ID 0) or control again and again while the
  // stub runs, as from a person clicking at a busy window; the stub's exit
  // code once it ends by itself, -1 (and a failure) when a message box
  // shows first or the time passes. `posted`: the posts the window took.
  int PostUntilExit(const std::string& window, int id, unsigned message, long long wParam,
                    long long lParam, int* posted, double seconds = 60);

 private:
  // The fields after "OK"; on "ERR" or silence a failure and no fields.
  std::vector<std::string> Command(const std::string& line, double seconds, bool* ok = nullptr);
  bool ReadLine(double deadline, std::string* line);
  void KillEverything();

  // Waits on the host side grow by this under emulation.
  double Stretch(double seconds) const { return seconds * stretch_; }

  pid_t pid_ = -1;
  int stretch_ = 1;
  int toDriver_ = -1;
  int fromDriver_ = -1;
  std::string buffered_;
  bool broken_ = false;
  bool exited_ = false;
};

// A picture of the virtual display (of the Wine of `arch`) in
// build/screenshots/NAME.png, of the part `area` when given, else of all of
// it; returns its path.
std::string Screenshot(const std::string& name, const ScreenRect* area = nullptr,
                       Arch arch = Arch::Win64);
// `r` grown by `margin` on every side, and by room for a caption on top.
ScreenRect WithFrame(const ScreenRect& r, int margin = 12);
// The smallest rectangle holding both.
ScreenRect Union(const ScreenRect& a, const ScreenRect& b);
// The display's pixels inside `r`, three bytes (R, G, B) each, row by row.
std::vector<uint8_t> ScreenPixels(const ScreenRect& r);

}  // namespace wine

// Runs the cases of `suite`, a ::testing::TestWithParam<wine::StubUnderTest>,
// on the x86-64 stub: Stubs/suite.Case/Stub64.
#define SFX_ON_STUB64(suite) \
  INSTANTIATE_TEST_SUITE_P(Stubs, suite, ::testing::Values(::wine::Stub64()), ::wine::StubParamName)

#endif
