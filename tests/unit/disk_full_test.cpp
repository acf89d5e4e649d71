// A disk that fills up during a run started from the dialog: the report names
// the file being written, the status line says "Unzip Aborted", the dialog
// ends, and the files written before stay whole. The same run on a real full
// disk is in the Wine tests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/session.h"
#include "platform/native/native_control.h"
#include "platform/native/ui_hooks.h"
#include "support/extract_harness.h"
#include "support/zip_builder.h"
#include "ui/main_dialog.h"
#include "ui/ui.h"

namespace {

using fixture::Bytes;

TEST(DiskFull, StopsTheRunWithTheFileNamedAndKeepsTheFilesBefore) {
  Bytes first = fixture::MakeData("text", 1000);
  Bytes second = fixture::MakeData("text", 3000, 2);
  Bytes big = fixture::MakeData("random", 50000);
  Bytes archive = fixture::BuildArchive({fixture::StoredEntry("a.txt", first),
                                         fixture::DeflatedEntry("b.txt", second),
                                         fixture::StoredEntry("c.bin", big)});
  const long long room = (long long)(first.size() + second.size()) + 5000;
  // A full disk either takes part of a write or none of it.
  for (native::WriteFault kind : {native::WriteFault::Short, native::WriteFault::Error}) {
    SCOPED_TRACE(kind == native::WriteFault::Short ? "short write" : "failed write");
    fixture::ExtractHarness harness;
    ASSERT_EQ(harness.Prepare(archive), 0);
    RegisterMeterClass(nullptr);
    native::ClearBoxes();
    native::InjectWriteFault(room, kind);
    native::ScriptDialog({native::Click(IDC_UNZIP), native::Inspect([](HWND) {
                            ADD_FAILURE() << "the dialog stayed open after the run";
                          })});
    EXPECT_TRUE(RunMainDialog(nullptr, ""));
    EXPECT_EQ(
        fixture::BoxTexts(),
        std::vector<std::string>{"Error writing to C:\\out\\c.bin.  Possible cause: disk full."});
    EXPECT_EQ(native::LastStatusText(), "Unzip Aborted");
    EXPECT_EQ(fixture::ReadFile(harness.Host("out/a.txt")), first);
    EXPECT_EQ(fixture::ReadFile(harness.Host("out/b.txt")), second);
    EXPECT_LT(fixture::ReadFile(harness.Host("out/c.bin")).size(), big.size());
  }
}

}  // namespace
