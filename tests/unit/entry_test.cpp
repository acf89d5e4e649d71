// Entry extraction through whole runs over hand-made archives: output blocks
// and their accounting, the meter, CRC and method checks, the overwrite
// question, folder entries, descriptors, file times and write failures.
#include <stdio.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "extract/entry.h"
#include "extract/pace.h"
#include "extract/paths.h"
#include "startup/image.h"
#include "core/session.h"
#include "core/recovery.h"
#include "platform/native/native_control.h"
#include "platform/native/ui_hooks.h"
#include "core/config.h"
#include "support/extract_harness.h"
#include "support/zip_builder.h"
#include "ui/meter.h"
#include "ui/main_dialog.h"
#include "ui/ui.h"

namespace {

using fixture::BoxTexts;
using fixture::BuildArchive;
using fixture::Bytes;
using fixture::ExtractHarness;
using fixture::RawEntry;
using fixture::StoredEntry;

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

std::string Hex8(uint32_t value) {
  char text[16];
  snprintf(text, sizeof text, "%08x", value);
  return text;
}

std::vector<native::WindowCall> CallsNamed(const std::string& op) {
  std::vector<native::WindowCall> calls;
  for (const native::WindowCall& call : native::WindowCalls())
    if (call.op == op) calls.push_back(call);
  return calls;
}

class EntryTest : public ::testing::Test {
 protected:
  // The run meets a click at its second drain and the abort question is
  // answered Yes. The click lands on the dialog, which the run's boxes
  // belong to.
  void RunAbortedAtSecondDrain() {
    const HWND dialog = (HWND)(intptr_t)0xD1A1;
    SetMainDialogWindow(dialog);
    native::ClickDuringDrain(2, dialog);
    native::ScriptAnswers({IDYES});
    EXPECT_EQ(harness_.Run(), ABORT_STOP);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Abort unzip operation?"});
  }

  ExtractHarness harness_;
  std::string Host(const std::string& relative) { return harness_.Host(relative); }
};

TEST(EntryRun, StoredDataLeavesInOneWritePerBlockRead) {
  // The block read for the first signature brings the records and the start
  // of the data; the rest is read in whole blocks, each written as it comes.
  const size_t inFirst = IO_BLOCK - (4 + 26 + 5 + 24);
  struct Case {
    size_t size;
    int writes;
  };
  const Case cases[] = {{0, 0},
                        {1, 1},
                        {inFirst, 1},
                        {inFirst + 1, 2},
                        {inFirst + 2 * IO_BLOCK, 3},
                        {inFirst + 2 * IO_BLOCK + 1, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    ExtractHarness harness;
    Bytes data = fixture::MakeData("random", c.size, (uint32_t)c.size + 7);
    RawEntry entry = StoredEntry("a.bin", data);
    entry.extra = Text("extra field, passed over");
    ASSERT_EQ(harness.Prepare(BuildArchive({entry})), 0);
    SetMainDialogWindow((HWND)(intptr_t)0xD1A1);  // a status line to name the entry in
    ASSERT_EQ(harness.Run(), 0) << testing::PrintToString(BoxTexts());
    SetMainDialogWindow(nullptr);
    EXPECT_EQ(fixture::ReadFile(harness.Host("out/a.bin")), data);
    EXPECT_EQ(RunProgress().bytesDone, (uint32_t)c.size);  // every byte written counts
    EXPECT_EQ(native::DrainCount(), c.writes);             // one queue drain after every write
    EXPECT_EQ(RunProgress().filesDone, 1);
    EXPECT_EQ(fixture::OpenFileCount(), 1);  // the image alone
    // An entry without data gets no status text.
    EXPECT_EQ(native::LastStatusText(), c.size ? "Unzipping a.bin" : "");
  }
}

// Records, names, the encryption header and the data descriptor come out of
// the block read ahead: wherever the end of the first block falls among
// them, every entry comes out whole and the walk ends at the end record.
TEST(EntryRun, RecordsSplitAtEveryPlaceByTheBlockEnd) {
  Bytes second = fixture::MakeData("text", 40, 3);
  Bytes third = fixture::MakeData("text", 30, 4);
  RawEntry withDescriptor = StoredEntry("dir/b.txt", second);
  withDescriptor.extra = Text("extra field of twenty");
  withDescriptor.flags = 0x0008;
  RawEntry secret = fixture::Encrypted(fixture::DeflatedEntry("c.txt", third), "pw");
  const size_t firstName = 5;  // "a.bin"
  // From the second local header through the end record.
  const size_t tail = BuildArchive({withDescriptor, secret}).size();
  for (size_t into = 1; into <= tail; into++) {
    SCOPED_TRACE(into);
    Bytes first = fixture::MakeData("random", IO_BLOCK - 30 - firstName - into, (uint32_t)into);
    ExtractHarness harness;
    ASSERT_EQ(harness.Prepare(BuildArchive({StoredEntry("a.bin", first), withDescriptor, secret})),
              0);
    harness.SetPassword("pw");
    ASSERT_EQ(harness.Run(), 0) << testing::PrintToString(BoxTexts());
    EXPECT_EQ(fixture::ReadFile(harness.Host("out/a.bin")), first);
    EXPECT_EQ(fixture::ReadFile(harness.Host("out/dir/b.txt")), second);
    EXPECT_EQ(fixture::ReadFile(harness.Host("out/c.txt")), third);
    EXPECT_EQ(RunProgress().filesDone, 3);
  }
}

TEST(EntryRun, MeterMovesOncePer65536BytesAndRepaintsEvenWhenHidden) {
  Bytes data = fixture::MakeData("text", 200000);
  Bytes archive = BuildArchive({StoredEntry("big.txt", data)});
  struct Case {
    bool dialog;
    bool visible;
  };
  for (Case c : {Case{true, true}, Case{true, false}, Case{false, false}}) {
    SCOPED_TRACE(::testing::Message() << "dialog " << c.dialog << ", visible " << c.visible);
    ExtractHarness harness;
    ASSERT_EQ(harness.Prepare(archive), 0);
    ASSERT_EQ(sfxConfig.totalUncompressed, 200000u);
    SetMainDialogWindow(c.dialog ? (HWND)(intptr_t)0xD1A1 : nullptr);
    SetMeterShown(c.visible);
    ASSERT_EQ(harness.Run(), 0);
    SetMainDialogWindow(nullptr);
    std::vector<WPARAM> positions;
    for (const native::WindowCall& call : CallsNamed("SendDlgItemMessageA")) {
      EXPECT_EQ(call.item, IDC_METER);
      EXPECT_EQ(call.message, (UINT)MTR_SETPOS);
      positions.push_back(call.wParam);
    }
    // Writes of 65499 bytes (the rest of the first block read), 65536,
    // 65536 and 3429: the meter moves at 131035 and 196571 bytes, each a
    // step of 65536 or more after the last; the rest never reaches the next.
    if (c.visible)
      EXPECT_EQ(positions, (std::vector<WPARAM>{65, 98}));
    else
      EXPECT_TRUE(positions.empty());
    // With a dialog the meter is repainted at each step (a shown meter by
    // itself when its position is set, a hidden one by the run), and the
    // status line, which names the entry while the meter is hidden, once;
    // without one nothing is repainted.
    std::vector<int> repainted;
    for (const native::WindowCall& call : CallsNamed("InvalidateRect")) {
      repainted.push_back(call.item);
      EXPECT_EQ(call.wParam, (WPARAM)FALSE);
    }
    std::vector<int> expected;
    if (c.dialog && !c.visible) expected.push_back(IDC_STATUS);
    if (c.dialog && !c.visible) expected.insert(expected.end(), 2, IDC_METER);
    EXPECT_EQ(repainted, expected);
    EXPECT_EQ(CallsNamed("UpdateWindow").size(), c.dialog && !c.visible ? 2u : 0u);
    EXPECT_EQ(RunProgress().lastStepBytes, 196571u);
    EXPECT_EQ(RunProgress().bytesDone, 200000u);
  }
}

// A step of the meter that leaves its percentage as it was sends nothing;
// it repaints the shown meter only when an entry started since its last
// repaint (here the first step, for big.txt's name), and only once.
TEST(EntryRun, MeterStepsThatKeepThePercentageRepaintOnlyForANewName) {
  Bytes archive = BuildArchive({StoredEntry("big.txt", fixture::MakeData("text", 200000))});
  struct Case {
    uint32_t total;
    std::vector<WPARAM> positions;  // steps at 131035 and 196571 bytes
  };
  for (const Case& c : {Case{20000000, {}}, Case{400000, {32, 49}}, Case{0, {}}}) {
    SCOPED_TRACE(c.total);
    ExtractHarness harness;
    ASSERT_EQ(harness.Prepare(archive), 0);
    sfxConfig.totalUncompressed = c.total;
    SetMainDialogWindow((HWND)(intptr_t)0xD1A1);
    SetMeterShown(true);
    ASSERT_EQ(harness.Run(), 0);
    SetMainDialogWindow(nullptr);
    std::vector<WPARAM> positions;
    for (const native::WindowCall& call : CallsNamed("SendDlgItemMessageA"))
      positions.push_back(call.wParam);
    EXPECT_EQ(positions, c.positions);
    // Setting the position repaints the shown meter, with the name; without
    // a new position the first step repaints it for the name.
    size_t nameRepaints = c.positions.empty() ? 1 : 0;
    EXPECT_EQ(CallsNamed("InvalidateRect").size(), nameRepaints);
    for (const native::WindowCall& call : CallsNamed("InvalidateRect"))
      EXPECT_EQ(call.item, IDC_METER);
    EXPECT_EQ(CallsNamed("UpdateWindow").size(), nameRepaints);
  }
  sfxConfig.totalUncompressed = 0;
}

// On a slow target the queue waits at most DRAIN_INTERVAL_MS: after a slow
// write or read the pieces shrink to about half of it, and a target on a
// slow medium starts with small ones. A fast target keeps its 64 KiB pieces.
TEST(EntryRun, QueueIsDrainedEvery50MsOnASlowTarget) {
  Bytes data = fixture::MakeData("random", 600000, 9);
  Bytes archive = BuildArchive({StoredEntry("big.bin", data)});
  // Reads with no output between them: local and central headers only.
  std::vector<RawEntry> empty;
  for (int i = 0; i < 500; i++)
    empty.push_back(StoredEntry(std::string(190, 'e') + std::to_string(1000 + i), {}));
  Bytes headers = BuildArchive(empty);
  const struct {
    const char* what;
    const Bytes* archive;
    const char* target;
    unsigned writeCost, readCost;  // milliseconds per KiB
    size_t slowGaps;               // drains that may come late: the first piece's
  } cases[] = {
      {"target on a fixed disk that turns out slow", &archive, "C:\\out", 2, 0, 1},
      {"target on a removable disk", &archive, "D:\\out", 2, 0, 0},
      {"image on a fixed disk that reads slowly", &archive, "C:\\out", 0, 2, 1},
      {"slow reads of headers alone", &headers, "C:\\out", 0, 2, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ExtractHarness harness;
    ASSERT_EQ(harness.Prepare(*c.archive, c.target), 0);
    fixture::TempDir removable;
    native::MapDrive('D', removable.path(), true);
    native::SetFileCallCosts(c.writeCost, c.readCost);
    size_t first = native::DrainTimes().size();
    DWORD last = GetTickCount();
    ASSERT_EQ(harness.Run(), 0) << testing::PrintToString(BoxTexts());
    native::SetFileCallCosts(0, 0);
    std::string out = c.target[0] == 'D' ? removable / "out/big.bin" : harness.Host("out/big.bin");
    if (c.archive == &archive) EXPECT_EQ(fixture::ReadFile(out), data);
    std::vector<DWORD> times(native::DrainTimes().begin() + (long)first,
                             native::DrainTimes().end());
    ASSERT_GT(times.size(), 5u);
    size_t late = 0;
    for (DWORD when : times) {
      if (when - last > DRAIN_INTERVAL_MS) late++;
      last = when;
    }
    EXPECT_LE(late, c.slowGaps) << "drains: " << testing::PrintToString(times);
  }
  // A fast target: one drain per 64 KiB piece, as before.
  ExtractHarness harness;
  ASSERT_EQ(harness.Prepare(archive), 0);
  int before = native::DrainCount();
  ASSERT_EQ(harness.Run(), 0);
  EXPECT_EQ(native::DrainCount() - before, 10);  // 65499, 8 x 65536, 10213
}

// A run starts its counts and the meter's steps from nothing by itself,
// whoever starts it: a second run of the same archive moves the meter and
// counts exactly as the first did.
TEST(EntryRun, EachRunCountsAndStepsAfresh) {
  Bytes archive = BuildArchive({StoredEntry("big.txt", fixture::MakeData("text", 200000))});
  ExtractHarness harness;
  ASSERT_EQ(harness.Prepare(archive), 0);
  SetMainDialogWindow((HWND)(intptr_t)0xD1A1);
  SetMeterShown(true);
  for (int run = 1; run <= 2; run++) {
    SCOPED_TRACE(run);
    size_t before = native::WindowCalls().size();
    ASSERT_EQ(harness.Run(), 0);
    std::vector<WPARAM> positions;
    for (size_t i = before; i < native::WindowCalls().size(); i++)
      if (native::WindowCalls()[i].op == "SendDlgItemMessageA")
        positions.push_back(native::WindowCalls()[i].wParam);
    EXPECT_EQ(positions, (std::vector<WPARAM>{65, 98}));
    EXPECT_EQ(RunProgress().bytesDone, 200000u);
    EXPECT_EQ(RunProgress().lastStepBytes, 196571u);
    EXPECT_EQ(RunProgress().filesDone, 1);
    EXPECT_FALSE(RunProgress().running);
  }
  SetMainDialogWindow(nullptr);
}

TEST(ProgressPercent, UsesAWideProductAndASixteenBitQuotient) {
  struct Case {
    uint32_t total;
    uint32_t done;
    uint16_t percent;
  };
  const Case cases[] = {
      {100000000, 50000000, 50},
      {100000000, 50999999, 50},  // 50999999 * 100 does not fit 32 bits
      {100000000, 100000000, 100},
      {0xFFFFFFFFu, 0xFFFFFFFFu, 100},
      {0, 12345, 0},                // no total: no division, position 0
      {1, 1000, (uint16_t)100000},  // only the low 16 bits travel
  };
  for (const Case& c : cases) {
    ProgressBeginRun(c.total);
    ProgressAdvance(c.done);
    EXPECT_EQ(ProgressPercent(), c.percent) << c.total << " " << c.done;
  }
  ResetProgress();
}

TEST_F(EntryTest, CrcMismatchIsReportedAndTheWrongFileRemoved) {
  RawEntry entry = StoredEntry("a.txt", Text("hello"));
  entry.crcGiven = true;
  entry.crc = 0x12345678;
  EXPECT_EQ(harness_.Extract(BuildArchive({entry, StoredEntry("b.txt", Text("b"))})), ABORT_STOP);
  uint32_t actual = fixture::Crc32((const uint8_t*)"hello", 5);
  EXPECT_EQ(BoxTexts(),
            std::vector<std::string>{"ZIP damaged: file C:\\out\\a.txt: Bad CRC " + Hex8(actual) +
                                     " (should be 12345678).  Possible cause: file "
                                     "transfer error."});
  const native::ShownBox& box = native::Boxes().back();
  EXPECT_EQ(box.caption, "Folvex Self-Extractor");
  EXPECT_EQ(box.style, (UINT)(MB_OK | MB_ICONERROR));
  // Nothing with wrong contents is left looking complete.
  EXPECT_FALSE(fixture::FileExists(Host("out/a.txt")));
  EXPECT_FALSE(fixture::FileExists(Host("out/b.txt")));
  EXPECT_EQ(fixture::OpenFileCount(), 1);  // the image alone
}

TEST_F(EntryTest, UnknownMethodIsRefusedOnlyWhenThereIsData) {
  RawEntry empty = StoredEntry("empty.dat", {});
  empty.method = 12;
  RawEntry full = StoredEntry("full.dat", Text("data"));
  full.method = 9;
  EXPECT_EQ(harness_.Extract(BuildArchive({empty, full})), ABORT_STOP);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Unsupported compression method"});
  EXPECT_TRUE(fixture::FileExists(Host("out/empty.dat")));
  // The output file was created before the method test; the run stopped
  // inside it, so it goes.
  EXPECT_FALSE(fixture::FileExists(Host("out/full.dat")));
  EXPECT_EQ(RunProgress().filesDone, 1);
}

TEST_F(EntryTest, FilesThatCannotBeCreatedEndTheRunWithMsgCannotCreateFile) {
  // A read-only file, and a path through a file that stands where a folder
  // should be.
  fixture::WriteFile(Host("out/ro.txt"), std::string("old"));
  ASSERT_EQ(chmod(Host("out/ro.txt").c_str(), 0444), 0);
  fixture::WriteFile(Host("out/plain"), std::string("a file"));
  struct Case {
    const char* name;
    const char* report;
  };
  const Case cases[] = {
      {"ro.txt", "Can't create output file: C:\\out\\ro.txt"},
      {"plain/b.txt", "Can't create output file: C:\\out\\plain\\b.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(harness_.Extract(BuildArchive({StoredEntry(c.name, Text("new"))})), ABORT_STOP);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{c.report});
  }
  EXPECT_EQ(fixture::ReadFile(Host("out/ro.txt")), Text("old"));
  EXPECT_EQ(fixture::ReadFile(Host("out/plain")), Text("a file"));
  for (const native::PathCall& call : native::PathCalls())
    EXPECT_NE(call.op + call.path, "mkdirC:\\out\\plain");
}

TEST(EntryRun, OverwriteQuestionAnswers) {
  struct Case {
    int answer;
    int code;
    const char* first;     // a.txt afterwards
    bool secondExtracted;  // b.txt, the entry after the question
  };
  const Case cases[] = {
      {IDYES, 0, "new", true},
      {IDNO, 0, "old", true},
      {IDCANCEL, ABORT_CANCEL, "old", false},
  };
  // An encrypted entry is skipped whole, encryption header included.
  RawEntry first = StoredEntry("sub/a.txt", Text("new"));
  RawEntry skipped = StoredEntry("sub/c.txt", Text("twelve bytes"
                                                   "cipher"));
  skipped.flags = 1;
  Bytes archive = BuildArchive({skipped, first, StoredEntry("b.txt", Text("bee"))});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    ExtractHarness harness;
    fixture::WriteFile(harness.Host("out/sub/a.txt"), std::string("old"));
    fixture::WriteFile(harness.Host("out/sub/c.txt"), std::string("old c"));
    ASSERT_EQ(harness.Prepare(archive, "C:\\out", false), 0);
    SetMeterShown(true);
    native::ScriptAnswers({IDNO, c.answer});
    EXPECT_EQ(harness.Run(), c.code);
    ASSERT_EQ(native::Boxes().size(), 2u) << testing::PrintToString(BoxTexts());
    const native::ShownBox& box = native::Boxes()[1];
    EXPECT_EQ(box.text, "File C:\\out\\sub\\a.txt already exists.  Overwrite file?");
    EXPECT_EQ(box.caption, "Folvex Self-Extractor");
    EXPECT_EQ(box.style, (UINT)MB_YESNOCANCEL);
    EXPECT_EQ(fixture::ReadFile(harness.Host("out/sub/a.txt")), Text(c.first));
    EXPECT_EQ(fixture::ReadFile(harness.Host("out/sub/c.txt")), Text("old c"));
    EXPECT_EQ(fixture::FileExists(harness.Host("out/b.txt")), c.secondExtracted);
    // The meter is brought up to date before each question.
    EXPECT_EQ(CallsNamed("SendDlgItemMessageA").size(), 2u);
  }
}

TEST_F(EntryTest, ExistingFolderCountsAsExistingAndOverwriteAllSkipsTheQuestion) {
  ASSERT_TRUE(fixture::Run("mkdir -p '" + Host("out/a.txt") + "'") == 0);
  fixture::WriteFile(Host("out/b.txt"), std::string("old"));
  Bytes archive =
      BuildArchive({StoredEntry("b.txt", Text("new")), StoredEntry("a.txt", Text("x"))});

  ASSERT_EQ(harness_.Prepare(archive, "C:\\out", true), 0);
  EXPECT_EQ(harness_.Run(), ABORT_STOP);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Can't create output file: C:\\out\\a.txt"});
  EXPECT_EQ(fixture::ReadFile(Host("out/b.txt")), Text("new"));

  ASSERT_EQ(harness_.Prepare(archive, "C:\\out", false), 0);
  native::ScriptAnswers({IDYES, IDYES});
  EXPECT_EQ(harness_.Run(), ABORT_STOP);
  EXPECT_EQ(BoxTexts(),
            (std::vector<std::string>{"File C:\\out\\b.txt already exists.  Overwrite file?",
                                      "File C:\\out\\a.txt already exists.  Overwrite file?",
                                      "Can't create output file: C:\\out\\a.txt"}));
}

TEST_F(EntryTest, NamesUpTo200BytesAreAccepted) {
  std::string longest = std::string(100, 'd') + "/" + std::string(99, 'f');
  ASSERT_EQ(longest.size(), 200u);
  EXPECT_EQ(harness_.Extract(BuildArchive({StoredEntry(longest, Text("ok"))}), "C:\\o"), 0);
  EXPECT_EQ(fixture::ReadFile(Host("o/" + longest)), Text("ok"));

  ExtractHarness other;
  EXPECT_EQ(other.Extract(BuildArchive({StoredEntry(longest + "g", Text("no"))}), "C:\\o"),
            ABORT_STOP);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{
                            "Zip contains filenames longer than are allowed by\nWindows. Folvex "
                            "Self-Extractor cannot process this\nZip file."});
  EXPECT_EQ(fixture::ListTree(other.Host("")), (std::vector<std::string>{"img/", "img/sfx.exe"}));
}

// A single image cut inside its header, name or data has lost its
// directory too: refused as damaged before the entry is made.
TEST(EntryRun, ShortHeaderNameAndDataAreDamageFoundBeforeWriting) {
  Bytes entry = BuildArchive({StoredEntry("name.txt", Text("some data"))});
  for (size_t keep : {4 + 20, 30 + 3, 38 + 4}) {
    SCOPED_TRACE(keep);
    ExtractHarness harness;
    harness.trimPadding = true;
    EXPECT_EQ(harness.Extract(Bytes(entry.begin(), entry.begin() + (long)keep)), ABORT_STOP);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{
                              "Zip file is damaged, truncated, or has been changed since it was "
                              "created.   If you downloaded this file, try downloading again."});
    EXPECT_FALSE(fixture::FileExists(harness.Host("out/name.txt")));
  }
}

TEST_F(EntryTest, EmptyNameIsADamagedHeader) {
  EXPECT_EQ(harness_.Extract(BuildArchive({StoredEntry("", Text("data"))})), ABORT_STOP);
  EXPECT_EQ(BoxTexts(),
            std::vector<std::string>{"Invalid ZIP header.  Possible cause: file transfer error."});
  EXPECT_EQ(fixture::ListTree(Host("")), (std::vector<std::string>{"img/", "img/sfx.exe"}));
}

TEST_F(EntryTest, FolderEntries) {
  RawEntry plain = StoredEntry("docs/", {});
  RawEntry emptyStream = StoredEntry("deflated\\", {0x03, 0x00});  // an empty Deflate stream
  emptyStream.method = 8;
  emptyStream.uncompressedGiven = true;
  RawEntry after = StoredEntry("docs/a.txt", Text("after"));
  ASSERT_EQ(harness_.Extract(BuildArchive({plain, emptyStream, after})), 0)
      << testing::PrintToString(BoxTexts());
  EXPECT_TRUE(fixture::IsDirectory(Host("out/docs")));
  EXPECT_TRUE(fixture::IsDirectory(Host("out/deflated")));
  EXPECT_EQ(fixture::ReadFile(Host("out/docs/a.txt")), Text("after"));
  EXPECT_TRUE(BoxTexts().empty());
  EXPECT_EQ(RunProgress().filesDone, 1);  // folders are not counted

  // A folder that declares data has it passed over, whatever its sizes say.
  RawEntry carrying = StoredEntry("data/", Text("abcd"));
  ExtractHarness other;
  EXPECT_EQ(other.Extract(BuildArchive({carrying, after})), 0)
      << testing::PrintToString(BoxTexts());
  EXPECT_TRUE(fixture::IsDirectory(other.Host("out/data")));
  EXPECT_EQ(fixture::ReadFile(other.Host("out/docs/a.txt")), Text("after"));
}

TEST_F(EntryTest, DescriptorIsSkippedUnreadAndTheLocalCrcCounts) {
  RawEntry first = StoredEntry("a.txt", Text("first entry"));
  first.flags = 8;
  first.descriptor = Bytes(16, 0xEE);  // not even a signature
  RawEntry folder = StoredEntry("d/", {});
  folder.flags = 8;
  ASSERT_EQ(harness_.Extract(BuildArchive({first, folder, StoredEntry("d/b.txt", Text("b"))})), 0)
      << testing::PrintToString(BoxTexts());
  EXPECT_EQ(fixture::ReadFile(Host("out/a.txt")), Text("first entry"));
  EXPECT_EQ(fixture::ReadFile(Host("out/d/b.txt")), Text("b"));
}

TEST_F(EntryTest, OutOfRangeTimesAreClampedBeforeStamping) {
  auto date = [](int year, int month, int day) {
    return (uint16_t)((year - 1980) << 9 | month << 5 | day);
  };
  auto time = [](int hour, int minute, int halfSeconds) {
    return (uint16_t)(hour << 11 | minute << 5 | halfSeconds);
  };
  struct Case {
    uint16_t time;
    uint16_t date;
    long long expected;
  };
  const Case cases[] = {
      {time(13, 35, 6), date(2025, 1, 15), fixture::UtcSeconds(2025, 1, 15, 13, 35, 12)},
      {time(31, 63, 31), date(2020, 6, 1), fixture::UtcSeconds(2020, 6, 1, 23, 59, 58)},
      {time(0, 0, 0), date(2020, 0, 0), fixture::UtcSeconds(2020, 1, 1, 0, 0, 0)},
      {time(12, 0, 0), date(2020, 13, 15), fixture::UtcSeconds(2020, 12, 15, 12, 0, 0)},
      {time(12, 0, 0), date(2020, 14, 15), fixture::UtcSeconds(2020, 12, 15, 12, 0, 0)},
      {time(12, 0, 0), date(2020, 15, 15), fixture::UtcSeconds(2020, 12, 15, 12, 0, 0)},
      {time(24, 60, 30), date(2107, 12, 31), fixture::UtcSeconds(2107, 12, 31, 23, 59, 58)},
  };
  std::vector<RawEntry> entries;
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
    RawEntry entry = StoredEntry("t" + std::to_string(i), Text("stamp"));
    entry.time = cases[i].time;
    entry.date = cases[i].date;
    entries.push_back(entry);
  }
  ASSERT_EQ(harness_.Extract(BuildArchive(entries)), 0) << testing::PrintToString(BoxTexts());
  for (size_t i = 0; i < entries.size(); i++)
    EXPECT_EQ(fixture::ModificationTime(Host("out/t" + std::to_string(i))), cases[i].expected) << i;
}

TEST(EntryRun, FailedWriteNamesTheOutputFileAndRemovesThePartialFile) {
  for (native::WriteFault kind : {native::WriteFault::Short, native::WriteFault::Error}) {
    SCOPED_TRACE((int)kind);
    ExtractHarness harness;
    Bytes data = fixture::MakeData("random", 3 * IO_BLOCK);
    ASSERT_EQ(harness.Prepare(BuildArchive({StoredEntry("big.bin", data)})), 0);
    // The first write is the rest of the first block read; the second one
    // meets the fault.
    const size_t first = IO_BLOCK - 30 - 7;
    native::InjectWriteFault((long long)first + 1000, kind);
    EXPECT_EQ(harness.Run(), ABORT_STOP);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{
                              "Error writing to C:\\out\\big.bin.  Possible cause: disk full."});
    EXPECT_FALSE(fixture::FileExists(harness.Host("out/big.bin")));
    EXPECT_EQ(fixture::OpenFileCount(), 1);  // the output file closed by the recovery point
  }
}

TEST_F(EntryTest, UserAbortBetweenBlocksEndsTheRun) {
  Bytes data = fixture::MakeData("random", 3 * IO_BLOCK);
  ASSERT_EQ(harness_.Prepare(BuildArchive({StoredEntry("big.bin", data)})), 0);
  RunAbortedAtSecondDrain();
  // Stopped inside it: the partial file goes.
  EXPECT_FALSE(fixture::FileExists(Host("out/big.bin")));
}

}  // namespace

namespace {

// An image on a floppy, a CD or a share is read in small blocks with a drain
// after each, so a click is answered long before a 64 KiB block would end.
TEST(SlowMedium, RemovableDrivesAndSharesAreSlow) {
  fixture::TempDrive floppy('A', true);
  fixture::TempDrive hard('D', false);
  struct Case {
    const char* path;
    bool slow;
  };
  const Case cases[] = {{"A:\\setup.exe", true},
                        {"D:\\setup.exe", false},
                        {"\\\\server\\share\\setup.exe", true},
                        {"setup.exe", false}};
  for (const Case& c : cases) {
    EXPECT_EQ(PathOnSlowMedium(c.path), c.slow) << c.path;
  }
}

TEST_F(EntryTest, SmallReadsDrainAfterEachBlock) {
  Bytes data = fixture::MakeData("random", 3 * IO_BLOCK);
  // The image on a floppy; the target on a hard disk, where writes are
  // whole blocks.
  native::MapDrive('C', harness_.drive().host(), true);
  fixture::TempDrive target('D');
  ASSERT_EQ(harness_.Prepare(BuildArchive({StoredEntry("big.bin", data)}), "D:\\out"), 0);
  RunAbortedAtSecondDrain();
  // Aborted within a few small blocks, not after a 64 KiB one; the partial
  // file goes.
  EXPECT_LE(RunProgress().bytesDone, (uint32_t)(2 * DISK_SET_BLOCK));
  EXPECT_FALSE(fixture::FileExists(target.HostPath("out/big.bin")));
}

}  // namespace

namespace {

// A run that fails takes away the folders it made and left empty, the last
// made first, as it takes away its broken file: for a wrong password, for a
// CRC failure. What the run did not make stays, empty or not, and so does a
// made folder that holds a finished file. A run that completes keeps every
// folder, the empty ones of folder entries too.
TEST(EntryRun, AFailedRunTakesAwayTheEmptyFoldersItMade) {
  RawEntry locked = fixture::Encrypted(StoredEntry("docs/deep/a.txt", Text("secret")), "right");
  RawEntry damaged = StoredEntry("new/dir/bad.bin", Text("bad"));
  damaged.crcGiven = true;
  damaged.crc = 0x12345678;
  struct Case {
    const char* what;
    bool targetThere;  // with old.txt and an empty keep/ before the run
    bool alone;        // the failing entry is the archive's only one
    RawEntry failing;
    const char* password;
    std::vector<std::string> tree;     // below C:\out after the run
    std::vector<std::string> removed;  // the rmdir calls, in order
  };
  const Case cases[] = {
      {"wrong password, new target",
       false,
       false,
       locked,
       "wrong",
       {"first/", "first/one.txt"},
       {"C:\\out\\docs\\deep", "C:\\out\\docs", "C:\\out\\keep\\sub", "C:\\out\\keep",
        "C:\\out\\first", "C:\\out"}},
      {"wrong password, nothing before it",
       false,
       true,
       locked,
       "wrong",
       {},
       {"C:\\out\\docs\\deep", "C:\\out\\docs", "C:\\out"}},
      {"wrong password, target there",
       true,
       false,
       locked,
       "wrong",
       {"first/", "first/one.txt", "keep/", "old.txt"},
       {"C:\\out\\docs\\deep", "C:\\out\\docs", "C:\\out\\keep\\sub", "C:\\out\\first"}},
      {"CRC failure, target there",
       true,
       false,
       damaged,
       nullptr,
       {"first/", "first/one.txt", "keep/", "old.txt"},
       {"C:\\out\\new\\dir", "C:\\out\\new", "C:\\out\\keep\\sub", "C:\\out\\first"}},
      {"right password",
       true,
       false,
       locked,
       "right",
       {"docs/", "docs/deep/", "docs/deep/a.txt", "first/", "first/one.txt", "keep/", "keep/sub/",
        "old.txt"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExtractHarness harness;
    if (c.targetThere) {
      fixture::WriteFile(harness.Host("out/old.txt"), Text("old"));
      ASSERT_EQ(mkdir(harness.Host("out/keep").c_str(), 0755), 0);
    }
    std::vector<RawEntry> entries = {StoredEntry("first/one.txt", Text("one")),
                                     StoredEntry("keep/sub/", {}), c.failing};
    if (c.alone) entries = {c.failing};
    ASSERT_EQ(harness.Prepare(BuildArchive(entries)), 0);
    if (c.password) harness.SetPassword(c.password);
    int code = harness.Run();
    EXPECT_EQ(code, c.removed.empty() ? 0 : ABORT_STOP) << testing::PrintToString(BoxTexts());
    EXPECT_EQ(fixture::ListTree(harness.Host("out")), c.tree);
    struct stat info;
    EXPECT_EQ(stat(harness.Host("out").c_str(), &info) == 0, c.targetThere || !c.alone);
    std::vector<std::string> removed;
    for (const native::PathCall& call : native::PathCalls())
      if (call.op == "rmdir") removed.push_back(call.path);
    EXPECT_EQ(removed, c.removed);
  }
}

}  // namespace
