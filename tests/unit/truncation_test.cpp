// Every truncation of a small image must end in a report or a clean walk:
// never a crash, a hang or a read beyond a buffer (run it in the sanitizer
// build).
#include <gtest/gtest.h>

#include <string>

#include "extract/reader.h"
#include "core/session.h"
#include "core/recovery.h"
#include "platform/native/native_control.h"
#include "platform/native/ui_hooks.h"
#include "support/fixture.h"

using namespace fixture;

namespace {

TEST(TruncationSweep, EveryLengthEndsInAReportOrACleanWalk) {
  native::Reset();
  native::ResetUiHooks();
  TempDrive drive('C');
  ImageSpec spec;
  spec.stubSize = 1024;
  spec.archive = ZipWithPython({{"stored.txt", MakeData("text", 700, 1), 0},
                                {"d/", {}, 0},
                                {"d/deflated.txt", MakeData("text", 1500, 2), 8},
                                {"random.bin", MakeData("random", 300, 3), 8},
                                {"empty.txt", {}, 8}});
  const std::string imagePath = drive.WinPath("img\\s.exe");
  for (bool withEndRecord : {true, false}) {
    spec.withEndRecord = withEndRecord;
    const Image image = BuildImage(spec);
    for (size_t length = 0; length <= image.bytes.size(); length++) {
      SCOPED_TRACE("end record checked: " + std::to_string(withEndRecord) +
                   ", length: " + std::to_string(length));
      WriteFile(drive.HostPath("img/s.exe"),
                Bytes(image.bytes.begin(), image.bytes.begin() + (long)length));
      native::ClearBoxes();
      int code = PrepareForTest(imagePath, image.config);
      if (code == 0) {
        lstrcpyA(gSession.targetFolder, "C:\\out");
        code = RunExtraction();
      }
      // Only the zero padding after the end record may go unnoticed.
      bool whole = length >= image.archiveEnd;
      EXPECT_EQ(code, whole ? 0 : ABORT_STOP);
      EXPECT_EQ(native::Boxes().size(), whole ? 0u : 1u);
      EXPECT_EQ(fixture::OpenFileCount(), 1);  // the image alone
      ReleaseTestState();
      if (HasFailure()) return;
    }
  }
  native::ResetUiHooks();
  native::Reset();
}

}  // namespace
