// Reports and the non-local abort: box texts, owners and styles, the codes
// that reach the recovery points, and the write check.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/session.h"
#include "core/recovery.h"
#include "platform/native/native_control.h"
#include "platform/native/ui_hooks.h"
#include "core/seam.h"
#include "core/report.h"
#include "core/wide_calls.h"
#include "support/fixture.h"
#include "ui/ui.h"

using namespace fixture;

namespace {

// Runs the reporting functions against a scripted native layer and reads back the message boxes
// they show. A report that ends in an abort is called through RunWithRecovery, which turns the
// abort into a return code, so a test can check the code and the boxes together. The fixture first
// prepares a small self-extracting image, which supplies the message texts and the path named in
// read errors. The recorded boxes, the scripted answers and the main dialog window are shared
// state, so tests set what they need before each call.
const char kCaptionText[] = "Folvex Self-Extractor";
const HWND kDialog = (HWND)(intptr_t)0xD1A1;

class ReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    native::Reset();
    native::ResetUiHooks();
    drive_ = std::make_unique<TempDrive>('C');
    // Static, so the archive is built for the first test of the run and reused by the later ones.
    static const Bytes archive = ZipWithPython({{"a.txt", MakeData("text", 100), 0}});
    ImageSpec spec;
    spec.archive = archive;
    Image image = BuildImage(spec);
    // This location comes back in the expected read-error texts as C:\dir\setup.exe, so the two
    // must change together.
    WriteFile(drive_->HostPath("dir/setup.exe"), image.bytes);
    // The catalog is needed for the formatted reports.
    ASSERT_EQ(PrepareForTest(drive_->WinPath("dir\\setup.exe"), image.config), 0);
    // Dropping any box from the preparation makes index 0 the first box of the test itself.
    native::ClearBoxes();
  }
  void TearDown() override {
    // Program state is released while the native layer and the drive still exist; the drive goes
    // last.
    ReleaseTestState();
    native::ResetUiHooks();
    native::Reset();
    drive_.reset();
  }

  // The size check comes before any indexing. Being an ASSERT in a helper, it ends only the
  // helper, and the calling test goes on.
  void ExpectBox(size_t index, const std::string& text, UINT style, HWND owner = kDialog) {
    const auto& boxes = native::Boxes();
    ASSERT_GT(boxes.size(), index);
    EXPECT_EQ(boxes[index].text, text);
    EXPECT_EQ(boxes[index].caption, kCaptionText);
    EXPECT_EQ(boxes[index].style, style);
    EXPECT_EQ(boxes[index].owner, owner);
  }

  std::unique_ptr<TempDrive> drive_;
};

TEST_F(ReportTest, FatalReportsShowTheirTextThenStop) {
  struct Case {
    const char* name;
    // The lambdas below capture nothing, so they convert to this plain function pointer, which
    // RunWithRecovery can take directly.
    void (*report)();
    std::string text;
  } cases[] = {
      {"ReportFatal", [] { ReportFatal("Something broke"); }, "Something broke"},
      {"ReportHeaderCorrupt", [] { ReportHeaderCorrupt(); },
       "Folvex Self-Extractor header corrupt.  Possible cause:  bad disk or file transfer error"},
      {"ReportReadError", [] { ReportReadError(9); },
       "Error reading C:\\dir\\setup.exe.  Possible cause: bad disk or file transfer error. <9>"},
      {"ReportReadError, two digits", [] { ReportReadError(14); },
       "Error reading C:\\dir\\setup.exe.  Possible cause: bad disk or file transfer error. <14>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    native::ClearBoxes();
    SetMainDialogWindow(kDialog);
    EXPECT_EQ(RunWithRecovery(c.report), ABORT_STOP);
    ASSERT_EQ(native::Boxes().size(), 1u);
    ExpectBox(0, c.text, MB_OK | MB_ICONERROR);
  }
}

TEST_F(ReportTest, BoxesBeforeTheDialogHaveNoOwner) {
  SetMainDialogWindow(nullptr);
  EXPECT_EQ(RunWithRecovery([] { ReportHeaderCorrupt(); }), ABORT_STOP);
  ExpectBox(0,
            "Folvex Self-Extractor header corrupt.  Possible cause:  bad disk or file transfer "
            "error",
            MB_OK | MB_ICONERROR, nullptr);
}

TEST_F(ReportTest, ReadErrorNamesTheImageEvenForAnotherPiece) {
  // The open piece of a multi-disk set may have another name; the text
  // always names imagePath.
  lstrcpyA(gSession.imagePath, "A:\\SET.EXE");
  EXPECT_EQ(RunWithRecovery([] { ReportReadError(2); }), ABORT_STOP);
  // No dialog window is set in this test, so the box is expected without an owner.
  ExpectBox(0, "Error reading A:\\SET.EXE.  Possible cause: bad disk or file transfer error. <2>",
            MB_OK | MB_ICONERROR, nullptr);
}

TEST_F(ReportTest, AbortCarriesItsCodeToTheInnermostPoint) {
  EXPECT_EQ(RunWithRecovery([] { AbortExtraction(ABORT_CANCEL); }), ABORT_CANCEL);
  EXPECT_EQ(RunWithRecovery([] { AbortExtraction(ABORT_STOP); }), ABORT_STOP);
  // An abort on its own shows nothing; boxes come from the report functions.
  EXPECT_TRUE(native::Boxes().empty());
  // A nested point catches first; once left, the outer one is innermost again.
  static int innerCode;
  // The inner call returns ABORT_CANCEL as a value and the outer lambda carries on, so its own
  // abort reaches the outer point. The inner code travels through a static because the lambda
  // captures nothing.
  EXPECT_EQ(RunWithRecovery([] {
              innerCode = RunWithRecovery([] { AbortExtraction(ABORT_CANCEL); });
              AbortExtraction(ABORT_STOP);
            }),
            ABORT_STOP);
  EXPECT_EQ(innerCode, ABORT_CANCEL);
  EXPECT_EQ(InnermostRecoveryPoint(), nullptr);
}

TEST_F(ReportTest, AskOkCancel) {
  SetMainDialogWindow(kDialog);
  // One answer is used up per box, in order: OK gives true, Cancel gives false.
  native::ScriptAnswers({IDOK, IDCANCEL});
  EXPECT_TRUE(AskOkCancel("Insert the disk"));
  EXPECT_FALSE(AskOkCancel("Insert the disk"));
  ASSERT_EQ(native::Boxes().size(), 2u);
  ExpectBox(0, "Insert the disk", MB_OKCANCEL);
  ExpectBox(1, "Insert the disk", MB_OKCANCEL);
}

TEST_F(ReportTest, CheckWrite) {
  const std::string writeError = "Error writing to C:\\out\\big.bin.  Possible cause: disk full.";
  struct Case {
    const char* name;
    UINT written;
    int click;                 // drain that finds a click, 0 none
    std::vector<int> answers;  // to the abort question
    int code;
    std::vector<std::string> boxes;
  } cases[] = {
      {"whole write", 2048, 0, {}, 0, {}},
      {"short write", 2047, 0, {}, ABORT_STOP, {writeError}},
      {"failed write", (UINT)HFILE_ERROR, 0, {}, ABORT_STOP, {writeError}},
      {"click, answered No", 2048, 1, {IDNO}, 0, {"Abort unzip operation?"}},
      {"click, answered Yes", 2048, 1, {IDYES}, ABORT_STOP, {"Abort unzip operation?"}},
  };
  // Static, so that the lambda without captures below can read the value of the current case.
  static UINT written;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    native::ClearBoxes();
    native::ClickDuringDrain(c.click, kDialog);
    native::ScriptAnswers(c.answers);
    SetMainDialogWindow(kDialog);
    written = c.written;
    // Code 0 means CheckWrite returned normally. One byte short (2047 of 2048) must already stop.
    // HFILE_ERROR as a UINT is 0xFFFFFFFF, more than 2048, so a plain "fewer than asked"
    // comparison would let it pass.
    EXPECT_EQ(RunWithRecovery([] { CheckWrite(written, 2048, "C:\\out\\big.bin"); }), c.code);
    const auto& boxes = native::Boxes();
    ASSERT_EQ(boxes.size(), c.boxes.size());
    for (size_t i = 0; i < boxes.size(); i++) {
      EXPECT_EQ(boxes[i].text, c.boxes[i]);
      EXPECT_EQ(boxes[i].owner, kDialog);
      EXPECT_EQ(boxes[i].caption, kCaptionText);
    }
    // Both click cases expect one box and the sizes matched above, so boxes[0] exists here. No is
    // the default button of the question.
    if (c.click) {
      EXPECT_EQ(boxes[0].style, (UINT)(MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2));
    } else if (!boxes.empty()) {
      EXPECT_EQ(boxes[0].style, (UINT)(MB_OK | MB_ICONERROR));
    }
  }
}

}  // namespace
