// The user interface's own logic on the native window model: the message
// classes of the queue drain, the meter control through its messages and
// its painting, the texts it draws, and the double-byte separator check.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/seam.h"
#include "startup/startup.h"
#include "ui/main_dialog.h"
#include "core/report.h"
#include "core/session.h"
#include "core/recovery.h"
#include "core/wide_calls.h"
#include "platform/native/native_control.h"
#include "platform/native/ui_hooks.h"
#include "ui/folder.h"
#include "ui/meter.h"
#include "resources/catalog.h"
#include "support/fixture.h"
#include "ui/ui.h"

namespace {

// The catalog holds the texts the meter and the question use.
void LoadCatalog() { ASSERT_EQ(fixture::RunWithRecovery(LoadMessageCatalog), 0); }

void Release() {
  fixture::ReleaseTestState();
  native::Reset();
}

// --- The queue drain ---------------------------------------------------------

std::vector<UINT> gProbed;

LRESULT ProbeProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  gProbed.push_back(message);
  return DefWindowProcA(window, message, wParam, lParam);
}

class QueueDrain : public ::testing::Test {
 protected:
  void SetUp() override {
    native::Reset();
    ResetProcessState();
    LoadCatalog();
    gProbed.clear();
    WNDCLASSA probe = {};
    probe.lpfnWndProc = ProbeProc;
    probe.lpszClassName = "Probe";
    ASSERT_NE(RegisterClassA(&probe), 0);
    dialog_ = CreateWindowExA(0, "Probe", "", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr,
                              nullptr, nullptr, nullptr);
    child_ = CreateWindowExA(0, "Probe", "", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, dialog_,
                             (HMENU)(intptr_t)1, nullptr, nullptr);
    HWND other = CreateWindowExA(0, "Probe", "", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, nullptr,
                                 nullptr, nullptr, nullptr);
    grandchild_ = CreateWindowExA(0, "Probe", "", WS_CHILD | WS_VISIBLE, 0, 0, 5, 5, child_,
                                  (HMENU)(intptr_t)2, nullptr, nullptr);
    other_ = other;
    SetMainDialogWindow(dialog_);
    // Nothing is waiting to be painted.
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    gProbed.clear();
  }
  void TearDown() override { Release(); }

  HWND dialog_ = nullptr, child_ = nullptr, grandchild_ = nullptr, other_ = nullptr;
};

TEST_F(QueueDrain, EachMessageClassIsTreatedAsSuch) {
  enum Target { DIALOG, CHILD, GRANDCHILD, OTHER };
  const LPARAM kRepeat = 1, kTransition = (LPARAM)0x80000001u;
  const struct {
    UINT message;
    LPARAM lParam;
    Target target;
    bool asks;  // "Abort unzip operation?"
    bool dispatched;
    bool waitCursor;
  } cases[] = {
      {WM_SETCURSOR, 0, DIALOG, false, false, true},
      {WM_NCMOUSEMOVE, 0, DIALOG, false, false, true},
      {WM_MOUSEMOVE, 0, CHILD, false, false, true},
      {WM_KEYDOWN, kRepeat, DIALOG, true, false, false},
      {WM_LBUTTONDOWN, 0, CHILD, true, false, false},
      {WM_LBUTTONDBLCLK, 0, DIALOG, true, false, false},
      {WM_NCLBUTTONDOWN, 0, DIALOG, true, false, false},
      {WM_NCLBUTTONDBLCLK, 0, DIALOG, true, false, false},
      // Only the dialog and its direct children count.
      {WM_LBUTTONDOWN, 0, GRANDCHILD, false, false, false},
      {WM_LBUTTONDOWN, 0, OTHER, false, false, false},
      {WM_KEYDOWN, kRepeat, OTHER, false, false, false},
      // WM_CHAR asks only with bit 31 of lParam set.
      {WM_CHAR, kTransition, DIALOG, true, false, false},
      {WM_CHAR, kRepeat, DIALOG, false, false, false},
      // Everything else goes on as usual.
      {WM_TIMER, 0, DIALOG, false, true, false},
      {WM_KEYUP, kRepeat, DIALOG, false, true, false},
      {WM_SYSKEYDOWN, kRepeat, DIALOG, false, true, false},
      {WM_LBUTTONUP, 0, CHILD, false, true, false},
      {WM_RBUTTONDOWN, 0, DIALOG, false, true, false},
      {WM_USER + 7, 0, OTHER, false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "message 0x" << std::hex << c.message << " to " << c.target);
    HWND targets[] = {dialog_, child_, grandchild_, other_};
    native::ClearBoxes();
    gProbed.clear();
    SetCursor(nullptr);
    native::ScriptAnswers({IDNO});
    PostMessageA(targets[c.target], c.message, 0, c.lParam);
    EXPECT_FALSE(PumpMessagesCheckAbort());
    if (c.asks) {
      ASSERT_EQ(native::Boxes().size(), 1u);
      const native::ShownBox& box = native::Boxes()[0];
      EXPECT_EQ(box.text, "Abort unzip operation?");
      EXPECT_EQ(box.caption, kCaption);
      EXPECT_EQ(box.owner, dialog_);
      EXPECT_EQ(box.style, (UINT)(MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2));
    } else {
      EXPECT_TRUE(native::Boxes().empty());
    }
    EXPECT_EQ(gProbed == std::vector<UINT>{c.message}, c.dispatched);
    EXPECT_EQ(SetCursor(nullptr) == LoadCursorA(nullptr, IDC_WAIT), c.waitCursor);
  }
}

// Under -y nobody is there to answer: the input that would ask is dropped,
// neither asked about nor dispatched, and the drain goes on past it.
TEST_F(QueueDrain, UnderYesInputThatWouldAskIsDropped) {
  gSession.unattended = true;
  const struct {
    UINT message;
    LPARAM lParam;
    HWND target;
  } inputs[] = {
      {WM_KEYDOWN, 1, dialog_},         {WM_LBUTTONDOWN, 0, child_},
      {WM_LBUTTONDBLCLK, 0, dialog_},   {WM_NCLBUTTONDOWN, 0, dialog_},
      {WM_NCLBUTTONDBLCLK, 0, dialog_}, {WM_CHAR, (LPARAM)0x80000001u, dialog_},
  };
  for (const auto& input : inputs) PostMessageA(input.target, input.message, 0, input.lParam);
  PostMessageA(dialog_, WM_TIMER, 1, 0);
  native::ScriptAnswers({IDYES});
  EXPECT_FALSE(PumpMessagesCheckAbort());
  EXPECT_TRUE(native::Boxes().empty());
  EXPECT_EQ(gProbed, std::vector<UINT>{WM_TIMER});
}

TEST_F(QueueDrain, ReturnsAtTheAnswerAndLeavesTheRestQueued) {
  PostMessageA(dialog_, WM_TIMER, 1, 0);
  PostMessageA(child_, WM_LBUTTONDOWN, 0, 0);
  PostMessageA(dialog_, WM_TIMER, 2, 0);
  native::ScriptAnswers({IDYES});
  EXPECT_TRUE(PumpMessagesCheckAbort());
  // The timer before the click ran; the one behind it waits for the next
  // drain, which asks nothing.
  EXPECT_EQ(gProbed, std::vector<UINT>{WM_TIMER});
  EXPECT_FALSE(PumpMessagesCheckAbort());
  EXPECT_EQ(gProbed, (std::vector<UINT>{WM_TIMER, WM_TIMER}));
  EXPECT_EQ(native::Boxes().size(), 1u);
}

TEST_F(QueueDrain, NoDialogNoQuestion) {
  SetMainDialogWindow(nullptr);
  PostMessageA(nullptr, WM_LBUTTONDOWN, 0, 0);
  EXPECT_FALSE(PumpMessagesCheckAbort());
  EXPECT_TRUE(native::Boxes().empty());
}

// --- The meter -------------------------------------------------------------

// The entry the meter names: the run keeps its path for as long as it
// names it.
const char kEntry[] = "C:\\out\\docs\\readme.txt";

class MeterControl : public ::testing::Test {
 protected:
  void SetUp() override {
    native::Reset();
    ResetProcessState();
    LoadCatalog();
    RegisterMeterClass(nullptr);
    parent_ = CreateWindowExA(0, "#32770", "", WS_POPUP | WS_VISIBLE, 0, 0, 300, 100, nullptr,
                              nullptr, nullptr, nullptr);
    // The template spells the class in lower case; class names match
    // without regard to case. 202 wide with a border: a 200-pixel client.
    meter_ = CreateWindowExA(0, "meter", "", WS_CHILD | WS_VISIBLE | WS_BORDER, 0, 0, 202, 20,
                             parent_, (HMENU)(intptr_t)IDC_METER, nullptr, nullptr);
    ASSERT_NE(meter_, nullptr);
    ShowFileNameStatus(kEntry);
  }
  void TearDown() override { Release(); }

  // Paints the meter now and returns its two text draws.
  std::vector<native::TextDraw> Paint() {
    native::ClearTextDraws();
    InvalidateRect(meter_, nullptr, FALSE);
    UpdateWindow(meter_);
    return native::TextDraws();
  }

  // A new meter in place of the old one: it makes its own font.
  void RecreateMeter() {
    DestroyWindow(meter_);
    meter_ = CreateWindowExA(0, "meter", "", WS_CHILD | WS_VISIBLE | WS_BORDER, 0, 0, 202, 20,
                             parent_, (HMENU)(intptr_t)IDC_METER, nullptr, nullptr);
    ASSERT_NE(meter_, nullptr);
  }

  HWND parent_ = nullptr, meter_ = nullptr;
};

TEST_F(MeterControl, MessagesKeepSixteenBitsAndTheControlIsStatic) {
  EXPECT_EQ(SendMessageA(meter_, MTR_GETRANGE, 0, 0), 100);
  EXPECT_EQ(SendMessageA(meter_, MTR_GETPOS, 0, 0), 50);
  const struct {
    WPARAM value;
    LRESULT kept;
  } cases[] = {{0, 0}, {37, 37}, {0xFFFF, 0xFFFF}, {0x12345, 0x2345}, {0x10000, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(SendMessageA(meter_, MTR_SETRANGE, c.value, 0), 0);
    EXPECT_EQ(SendMessageA(meter_, MTR_GETRANGE, 0, 0), c.kept);
    EXPECT_EQ(SendMessageA(meter_, MTR_SETPOS, c.value, 0), 0);
    EXPECT_EQ(SendMessageA(meter_, MTR_GETPOS, 0, 0), c.kept);
  }
  // DLGC_STATIC: the dialog manager treats the meter like a static text.
  EXPECT_EQ(SendMessageA(meter_, WM_GETDLGCODE, 0, 0), 0x100);
  // Each change repaints at once.
  native::ClearTextDraws();
  SendMessageA(meter_, MTR_SETPOS, 10, 0);
  EXPECT_EQ(native::TextDraws().size(), 2u);
}

TEST_F(MeterControl, PaintsTheFilledPartInverted) {
  const struct {
    WPARAM range, position;
    LONG filled;
  } cases[] = {
      {100, 50, 100},  // pixels 0 to 99
      {100, 0, 0},
      {100, 100, 200},
      {0, 70, 0},       // range 0: an empty bar
      {3, 1, 66},       // rounds toward zero
      {100, 150, 300},  // beyond the range: the rest is empty
      {0xFFFF, 0xFFFF, 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.position << " of " << c.range);
    SendMessageA(meter_, MTR_SETRANGE, c.range, 0);
    SendMessageA(meter_, MTR_SETPOS, c.position, 0);
    std::vector<native::TextDraw> draws = Paint();
    ASSERT_EQ(draws.size(), 2u);
    const native::TextDraw& filled = draws[0];
    const native::TextDraw& rest = draws[1];
    EXPECT_EQ(filled.clip.left, 0);
    EXPECT_EQ(filled.clip.right, c.filled);
    EXPECT_EQ(rest.clip.left, c.filled);
    EXPECT_EQ(rest.clip.right, 200);
    for (const native::TextDraw& d : draws) {
      EXPECT_EQ(d.clip.top, 0);
      EXPECT_EQ(d.clip.bottom, 18);
      EXPECT_EQ(d.text, "Unzipping readme.txt");
      EXPECT_EQ(d.options, (UINT)(ETO_OPAQUE | ETO_CLIPPED));
      EXPECT_EQ(d.align, (UINT)(TA_CENTER | TA_TOP));
      EXPECT_EQ(d.x, 100);
      EXPECT_EQ(d.y, (18 - 13) >> 2);  // a quarter of the free height
    }
    EXPECT_EQ(filled.background, native::HIGHLIGHT_COLOUR);
    EXPECT_EQ(filled.foreground, native::HIGHLIGHT_TEXT_COLOUR);
    EXPECT_EQ(rest.background, native::HIGHLIGHT_TEXT_COLOUR);
    EXPECT_EQ(rest.foreground, native::HIGHLIGHT_COLOUR);
  }
}

// One font per meter, made at its first paint (no device context of its own)
// and deleted with the meter, not one per paint.
TEST_F(MeterControl, MakesItsFontOnceAndDeletesItWithTheMeter) {
  for (int dpi : {96, 120}) {
    SCOPED_TRACE(dpi);
    native::SetDisplayDpi(dpi);
    DestroyWindow(meter_);
    size_t before = native::FontsCreated().size();
    size_t deleted = native::ObjectsDeleted().size();
    meter_ = CreateWindowExA(0, "meter", "", WS_CHILD | WS_VISIBLE | WS_BORDER, 0, 0, 202, 20,
                             parent_, (HMENU)(intptr_t)IDC_METER, nullptr, nullptr);
    ASSERT_NE(meter_, nullptr);
    std::vector<native::TextDraw> first = Paint();
    std::vector<native::TextDraw> second = Paint();
    ASSERT_EQ(native::FontsCreated().size(), before + 1);
    const native::CreatedFont& font = native::FontsCreated().back();
    EXPECT_EQ(font.description.lfHeight, -(8 * dpi) / 72);
    EXPECT_EQ(font.description.lfCharSet, DEFAULT_CHARSET);  // the system's, on every code page
    EXPECT_STREQ(font.description.lfFaceName, "MS Shell Dlg");
    EXPECT_EQ(font.description.lfWeight, 0);
    EXPECT_EQ(font.description.lfQuality, 0);
    ASSERT_EQ(second.size(), 2u);
    for (size_t i = 0; i < second.size(); i++) {
      EXPECT_EQ(first[i].font, font.handle);
      EXPECT_EQ(second[i].font, font.handle);
      EXPECT_EQ(first[i].y, second[i].y);  // the height measured once holds
    }
    EXPECT_EQ(native::ObjectsDeleted().size(), deleted);
    DestroyWindow(meter_);
    ASSERT_EQ(native::ObjectsDeleted().size(), deleted + 1);
    EXPECT_EQ(native::ObjectsDeleted().back(), font.handle);
    RecreateMeter();
  }
}

TEST_F(MeterControl, StillPaintsWithoutAFontOrAMeasuredHeight) {
  native::FailFontCreation(true);
  RecreateMeter();
  size_t deleted = native::ObjectsDeleted().size();
  std::vector<native::TextDraw> draws = Paint();
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(native::ObjectsDeleted().size(), deleted);  // nothing to restore or delete
  native::FailFontCreation(false);

  // Without the height of "X" both parts are still painted, the text a
  // quarter of the way down the whole height.
  native::FailTextExtent(true);
  RecreateMeter();
  draws = Paint();
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].clip.right, 100);
  EXPECT_EQ(draws[1].clip.left, 100);
  for (const native::TextDraw& d : draws) EXPECT_EQ(d.y, 18 >> 2);
}

// --- Texts -----------------------------------------------------------------

TEST_F(MeterControl, TextNamesTheFilePartAndIsShortenedSafely) {
  const std::string name200(200, 'n');
  const struct {
    std::string entry;
    std::string shown;
  } cases[] = {
      {"", "Unzipping "},  // before the first entry
      {"C:\\out\\a.txt", "Unzipping a.txt"},
      {"C:\\out\\" + std::string(89, 'x'), "Unzipping " + std::string(89, 'x')},
      {"C:\\out\\" + std::string(90, 'x'), "Unzipping " + std::string(86, 'x') + "..."},
      {"C:\\" + name200, "Unzipping " + std::string(86, 'n') + "..."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    // The run keeps the path it names for as long as it names it.
    static char entry[NAME_TEXT_SIZE];
    lstrcpyA(entry, c.entry.c_str());
    if (c.entry.empty())
      ResetProgress();
    else
      ShowFileNameStatus(entry);
    std::vector<native::TextDraw> draws = Paint();
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].text, c.shown);
    EXPECT_EQ(draws[1].text, c.shown);
    // The status line gets the whole text.
    char status[STATUS_TEXT_SIZE];
    FormatUnzippingText(status);
    EXPECT_EQ(std::string(status), "Unzipping " + c.entry.substr(c.entry.rfind('\\') + 1));
  }
}

TEST_F(MeterControl, StatusLineNamesTheEntryOnlyWhileTheMeterIsHidden) {
  SetMainDialogWindow(parent_);
  HWND status = CreateWindowExA(0, (LPCSTR)(uintptr_t)0x82, "old", WS_CHILD | WS_VISIBLE, 0, 0, 200,
                                10, parent_, (HMENU)(intptr_t)IDC_STATUS, nullptr, nullptr);
  char text[64];
  SetMeterShown(true);
  ShowFileNameStatus(kEntry);
  GetWindowTextA(status, text, sizeof text);
  EXPECT_STREQ(text, "old");
  SetMeterShown(false);
  ShowFileNameStatus(kEntry);
  GetWindowTextA(status, text, sizeof text);
  EXPECT_STREQ(text, "Unzipping readme.txt");
}

TEST(MeterText, NeverSplitsADoubleByteCharacter) {
  native::Reset();
  native::SetCodePage(932);
  // 95 single bytes, then double-byte characters: the cut at 96 bytes would
  // fall inside the first of them.
  std::string text = std::string(95, 'a');
  for (int i = 0; i < 10; i++) text += "\x82\xa0";
  char buffer[STATUS_TEXT_SIZE];
  lstrcpyA(buffer, text.c_str());
  EXPECT_EQ(ShortenMeterText(buffer), 98);
  EXPECT_EQ(std::string(buffer), std::string(95, 'a') + "...");
  native::Reset();
}

TEST(MeterText, FillWidthTakesTheProductFirst) {
  EXPECT_EQ(MeterFillWidth(200, 50, 100), 100);
  EXPECT_EQ(MeterFillWidth(10, 1, 3), 3);
  EXPECT_EQ(MeterFillWidth(327, 37, 100), 120);
  // A wide control at the largest position: no overflow on the way.
  EXPECT_EQ(MeterFillWidth(40000, 0xFFFF, 0xFFFF), 40000);
}

TEST(DbcsSeparator, OnlyTwoByteCharactersCount) {
  native::Reset();
  const struct {
    UINT codePage;
    const char* path;
    bool refused;
  } cases[] = {
      {1252, "C:\\TEMP\\out", false},
      {1252, "C:/a/b", false},
      {1252, "", false},
      {932, "C:\\TEMP", false},
      {932, "C:\\\x95\x5c", true},  // second byte a backslash
      {932, "C:\\\x95\x2f", true},  // second byte a slash
      {932, "C:\\\x82\xa0", false},
      {932, "C:\\\x95", false},       // a lead byte at the end is one
                                      // byte
      {1252, "C:\\\x95\x5c", false},  // not a lead byte here
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    native::SetCodePage(c.codePage);
    EXPECT_EQ(HasDbcsSeparator(c.path), c.refused);
  }
  EXPECT_FALSE(HasDbcsSeparator(nullptr));
  native::Reset();
}

}  // namespace
