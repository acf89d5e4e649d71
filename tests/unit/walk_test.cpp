// The record walk and the input reader over whole images: archives from real
// zippers, spanning markers, unknown records, short reads, and the input
// blocks.
#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "extract/archive_input.h"
#include "extract/pace.h"
#include "extract/reader.h"
#include "core/session.h"
#include "core/recovery.h"
#include "platform/native/native_control.h"
#include "platform/native/ui_hooks.h"
#include "core/config.h"
#include "support/fixture.h"
#include "startup/startup.h"
#include "ui/meter.h"

using namespace fixture;

namespace {

const char kCaptionText[] = "Folvex Self-Extractor";
// ExpectOneErrorBox compares the whole text, so runs of spaces and line breaks count here and in
// the strings below.
const char kDamaged[] =
    "Zip file is damaged, truncated, or has been changed since it was created.   If you "
    "downloaded this file, try downloading again.";
const char kInvalidHeader[] = "Invalid ZIP header.  Possible cause: file transfer error.";
const char kNamesTooLong[] =
    "Zip contains filenames longer than are allowed by\nWindows. Folvex Self-Extractor cannot "
    "process this\nZip file.";

// Little-endian, as ZIP records are. Neither getter checks bounds: the caller keeps the bytes it
// asks for inside `b`.
uint16_t Get16(const Bytes& b, size_t at) { return (uint16_t)(b[at] | b[at + 1] << 8); }
uint32_t Get32(const Bytes& b, size_t at) {
  // Each byte is widened before its shift, so a top byte of 0x80 or more never lands in the sign
  // bit of an int.
  return (uint32_t)b[at] | (uint32_t)b[at + 1] << 8 | (uint32_t)b[at + 2] << 16 |
         (uint32_t)b[at + 3] << 24;
}

// Offsets of the records of an archive as its writer laid it out.
struct Layout {
  std::vector<size_t> locals;    // local header signatures
  std::vector<size_t> centrals;  // central header signatures
  size_t endRecord = 0;
};

// Walks from byte 0, so the archive must start with a local header: with a marker in front, both
// loops would end at once and the end record check would fail. Take the layout first and add or
// change bytes afterwards.
Layout Parse(const Bytes& a) {
  Layout layout;
  size_t at = 0;
  while (at + 30 <= a.size() && Get32(a, at) == 0x04034B50) {
    layout.locals.push_back(at);
    // Fixed part, name, extra field and compressed data. A stored entry second.txt of 700 bytes
    // without an extra field takes 30 + 10 + 0 + 700 = 740 bytes.
    at += 30 + Get16(a, at + 26) + Get16(a, at + 28) + Get32(a, at + 18);
    // Flag bit 3 announces a data descriptor after the data. 16 bytes is its form with a
    // signature: signature, CRC and two sizes of four bytes each.
    if (Get16(a, layout.locals.back() + 6) & 8) at += 16;
  }
  while (at + 46 <= a.size() && Get32(a, at) == 0x02014B50) {
    layout.centrals.push_back(at);
    // Fixed part, name, extra field and comment.
    at += 46 + Get16(a, at + 28) + Get16(a, at + 30) + Get16(a, at + 32);
  }
  EXPECT_EQ(Get32(a, at), 0x06054B50u) << "archive layout not understood";
  layout.endRecord = at;
  return layout;
}

void Put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; i++) b[at + i] = (uint8_t)(v >> (8 * i));
}

// `at` must not lie past the start of the central directory, because the directory's own offset is
// moved in every case. The layout and the old offsets are read from `archive`, and the changes go
// into the copy.
Bytes InsertListed(const Bytes& archive, size_t at, const Bytes& bytes) {
  Layout layout = Parse(archive);
  Bytes out = archive;
  for (size_t central : layout.centrals) {
    uint32_t offset = Get32(archive, central + 42);
    // A record that starts exactly at `at` moves too. With four bytes put before the second local
    // header, the first entry keeps its offset and the second's grows by 4.
    if (offset >= at) Put32(out, central + 42, offset + (uint32_t)bytes.size());
  }
  Put32(out, layout.endRecord + 16, Get32(archive, layout.endRecord + 16) + (uint32_t)bytes.size());
  // The insertion comes last, since the writes above use positions of the archive before it grew.
  out.insert(out.begin() + (long)at, bytes.begin(), bytes.end());
  return out;
}

// Unlike InsertListed, this leaves the offsets stored in either part as they were.
Bytes Concat(const Bytes& a, const Bytes& b) {
  Bytes joined = a;
  joined.insert(joined.end(), b.begin(), b.end());
  return joined;
}

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// `bytes` put into `archive` at `at`, with the directory's offsets moved so
// that it still lists every record where it stands.
Bytes InsertListed(const Bytes& archive, size_t at, const Bytes& bytes);

class WalkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    native::Reset();
    native::ResetUiHooks();
    drive_ = std::make_unique<TempDrive>('C');
  }
  void TearDown() override {
    ReleaseTestState();
    native::ResetUiHooks();
    native::Reset();
    drive_.reset();
  }

  // Writes the image, prepares it and sets the target folder C:\out.
  void Prepare(const Image& image) {
    WriteFile(drive_->HostPath("img/setup.exe"), image.bytes);
    ASSERT_EQ(PrepareForTest(drive_->WinPath("img\\setup.exe"), image.config), 0);
    lstrcpyA(gSession.targetFolder, "C:\\out");
    gSession.overwriteAll = true;
  }
  int Extract(const Image& image) {
    Prepare(image);
    if (HasFailure()) return -1;
    return RunExtraction();
  }
  int Extract(const Bytes& archive) {
    ImageSpec spec;
    spec.archive = archive;
    return Extract(BuildImage(spec));
  }
  std::string Out(const std::string& relative) const { return drive_->HostPath("out/" + relative); }
  void ExpectOneErrorBox(const std::string& text) {
    const auto& boxes = native::Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, text);
    EXPECT_EQ(boxes[0].caption, kCaptionText);
    EXPECT_EQ(boxes[0].style, (UINT)(MB_OK | MB_ICONERROR));
  }
  std::string ReadError(int code) const {
    return "Error reading C:\\img\\setup.exe.  Possible cause: bad disk or file transfer error. <" +
           std::to_string(code) + ">";
  }

  std::unique_ptr<TempDrive> drive_;
};

// The files every zipper case holds, with folder entries for sub/ and
// sub/deep/ where the zipper writes them.
struct Content {
  // Serves as the source path, the entry's name and the path below the output folder, hence the
  // forward slashes.
  std::string name;
  Bytes data;
};

std::vector<Content> SampleFiles() {
  // The set includes an empty file and one of 70000 bytes, more than a 16-bit count can hold.
  return {{"a.txt", MakeData("text", 3000, 1)},
          {"sub/b.bin", MakeData("random", 5000, 2)},
          {"sub/deep/c.txt", MakeData("text", 70000, 3)},
          {"empty.txt", {}},
          {"even.bin", MakeData("random", 4096, 4)}};
}

TEST_F(WalkTest, ArchivesFromRealZippers) {
  const std::vector<Content> files = SampleFiles();
  TempDir source;
  for (const Content& f : files) WriteFile(source / f.name, f.data);
  const std::vector<std::string> roots = {"a.txt", "sub", "empty.txt", "even.bin"};
  struct Case {
    const char* name;
    std::function<Bytes()> make;
  } cases[] = {
      {"Info-ZIP, deflated", [&] { return ZipWithInfoZip(source.path(), roots, "-r"); }},
      {"Info-ZIP, stored", [&] { return ZipWithInfoZip(source.path(), roots, "-r -0"); }},
      {"Info-ZIP, best", [&] { return ZipWithInfoZip(source.path(), roots, "-r -9"); }},
      {"7z, deflated", [&] { return ZipWith7z(source.path(), roots); }},
      {"7z, stored", [&] { return ZipWith7z(source.path(), roots, "-mx=0"); }},
      {"Python zipfile, mixed",
       [&] {
         std::vector<PyEntry> entries = {{"sub/", {}, 0}, {"sub/deep/", {}, 0}};
         int method = 0;
         for (const Content& f : files) entries.push_back({f.name, f.data, method ^= 8});
         return ZipWithPython(entries);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes archive = c.make();
    ASSERT_FALSE(archive.empty());
    ImageSpec spec;
    spec.archive = archive;
    Image image = BuildImage(spec);
    // The image ends in zero padding that the walk must never reach.
    ASSERT_EQ(image.bytes.size() % 512, 0u);
    ASSERT_LT(image.archiveEnd, image.bytes.size());
    EXPECT_EQ(Extract(image), 0);
    EXPECT_TRUE(native::Boxes().empty());
    EXPECT_EQ(RunProgress().filesDone, (int)files.size());
    EXPECT_FALSE(RunProgress().running);
    for (const Content& f : files) EXPECT_EQ(ReadFile(Out(f.name)), f.data) << f.name;
    EXPECT_TRUE(IsDirectory(Out("sub/deep")));
    ReleaseTestState();
    native::ClearBoxes();
  }
}

TEST_F(WalkTest, SpanningTempMarkerIsPassedOver) {
  Bytes data = MakeData("text", 500);
  Bytes archive = ZipWithPython({{"t.txt", data, 8}});
  // These are the digits '0', bytes 0x30, not NULs. The archive's own offsets are not moved for
  // the four bytes in front.
  EXPECT_EQ(Extract(Concat(Text("PK00"), archive)), 0);
  EXPECT_TRUE(native::Boxes().empty());
  EXPECT_EQ(ReadFile(Out("t.txt")), data);
}

TEST_F(WalkTest, UnknownRecordsOnASingleImage) {
  Bytes first = MakeData("text", 700, 5);
  Bytes archive = ZipWithPython({{"first.txt", first, 8}, {"second.txt", first, 0}});
  size_t second = Parse(archive).locals[1];
  struct Case {
    const char* name;
    Bytes archive;
    bool firstExtracted;
  } cases[] = {
      {"spanning marker first", Concat(Text("PK\x07\x08"), archive), false},
      {"four unknown bytes first", Concat(Text("ABCD"), archive), false},
      {"four unknown bytes between entries", InsertListed(archive, second, {'P', 'K', 9, 9}), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    native::ClearBoxes();
    std::filesystem::remove_all(Out(""));
    EXPECT_EQ(Extract(c.archive), ABORT_STOP);
    ExpectOneErrorBox(kInvalidHeader);
    EXPECT_EQ(FileExists(Out("first.txt")), c.firstExtracted);
    EXPECT_FALSE(FileExists(Out("second.txt")));
    EXPECT_FALSE(RunProgress().running);
    ReleaseTestState();
  }
}

TEST_F(WalkTest, CentralNameOver200EndsTheRunBeforeAnyEntry) {
  Bytes one = MakeData("text", 900, 6), two = MakeData("random", 300, 7);
  Bytes archive = ZipWithPython({{"one.txt", one, 8}, {"two.bin", two, 0}});
  // Only the length field: the walk must stop before it reads the name.
  size_t field = Parse(archive).centrals[1] + 28;
  // Low byte first: the length becomes 201, one more than is allowed. It is the second listing
  // that is spoiled, so a walk that extracted as it read would already have made one.txt.
  archive[field] = 201;
  archive[field + 1] = 0;
  EXPECT_EQ(Extract(archive), ABORT_STOP);
  ExpectOneErrorBox(kNamesTooLong);
  // The directory is read whole before the walk.
  EXPECT_FALSE(FileExists(Out("one.txt")));
  EXPECT_FALSE(FileExists(Out("two.bin")));
}

// Cut anywhere, an archive has no end record to list it: the run is refused
// before anything is made.
TEST_F(WalkTest, TruncatedArchivesAreRefusedBeforeAnythingIsWritten) {
  Bytes data = MakeData("text", 3000, 8);
  Bytes archive = ZipWithPython({{"stored.txt", data, 0}});
  Layout layout = Parse(archive);
  const size_t local = layout.locals[0], central = layout.centrals[0], end = layout.endRecord;
  const size_t dataStart = local + 30 + Get16(archive, local + 26);
  struct Case {
    const char* name;
    size_t cut;  // archive length kept
  } cases[] = {
      {"inside the local header", local + 4 + 10},
      {"inside the entry data", dataStart + 2500},
      {"at a record boundary", central},
      {"inside a signature", central + 2},
      {"inside the central header", central + 4 + 20},
      {"inside the central name", central + 46 + 3},
      {"inside the end record", end + 4 + 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    native::ClearBoxes();
    ImageSpec spec;
    spec.archive = Bytes(archive.begin(), archive.begin() + (long)c.cut);
    spec.withEndRecord = false;
    Image image = BuildImage(spec);
    image.bytes.resize(image.archiveEnd);  // no padding to read instead
    EXPECT_EQ(Extract(image), ABORT_STOP);
    ExpectOneErrorBox(kDamaged);
    EXPECT_EQ(fixture::OpenFileCount(), 1);  // the image alone
    EXPECT_FALSE(std::filesystem::exists(Out("")));
    ReleaseTestState();
  }
}

TEST_F(WalkTest, SeekToTheArchiveFails) {
  ImageSpec spec;
  spec.archive = ZipWithPython({{"x.txt", MakeData("text", 10), 0}});
  Prepare(BuildImage(spec));
  // Changed only after Prepare has accepted the intact image, so it is the run's own seek that
  // meets the bad position. The value is one above the largest signed 32-bit offset.
  sfxConfig.archiveStart = 0x80000000u;  // no position a seek can reach
  EXPECT_EQ(RunExtraction(), ABORT_STOP);
  ExpectOneErrorBox("I/O error on file.  Possible cause: file transfer error.");
}

TEST_F(WalkTest, AbortClosesTheOutputFileAndEndsTheRun) {
  Bytes data = MakeData("random", 10000, 9);
  ImageSpec spec;
  spec.archive = ZipWithPython({{"big.bin", data, 0}});
  Prepare(BuildImage(spec));
  native::InjectWriteFault(2048, native::WriteFault::Short);
  EXPECT_EQ(RunExtraction(), ABORT_STOP);
  ASSERT_EQ(native::Boxes().size(), 1u);
  EXPECT_EQ(native::Boxes()[0].text,
            "Error writing to C:\\out\\big.bin.  Possible cause: disk full.");
  EXPECT_EQ(fixture::OpenFileCount(), 1);  // the image alone
  EXPECT_FALSE(RunProgress().running);
  EXPECT_EQ(InnermostRecoveryPoint(), nullptr);
  // The partial file is removed; nothing is left looking complete.
  EXPECT_FALSE(FileExists(Out("big.bin")));
}

TEST_F(WalkTest, ARunCanFollowACompletedRun) {
  Bytes data = MakeData("text", 5000, 10);
  ImageSpec spec;
  spec.archive = ZipWithPython({{"again.txt", data, 8}});
  Prepare(BuildImage(spec));
  EXPECT_EQ(RunExtraction(), 0);
  // Without this, the first run's file could pass for the second's. Nothing is prepared again in
  // between, so the second run has to find the archive's start and reset its counts by itself.
  std::filesystem::remove(Out("again.txt"));
  EXPECT_EQ(RunExtraction(), 0);
  EXPECT_EQ(ReadFile(Out("again.txt")), data);
  EXPECT_TRUE(native::Boxes().empty());
}

// The byte source on its own: one entry's data followed by other bytes,
// taken as the entry takes it, never more than it still holds.
class ReaderTest : public WalkTest {
 protected:
  void Open(const Bytes& data) {
    Bytes file = Concat(data, Text("PK\x05\x06 and more bytes after the entry"));
    WriteFile(drive_->HostPath("data.bin"), file);
    ResetProcessState();
    sfxConfig = SfxConfig();
    ASSERT_TRUE(OpenArchiveInput("C:\\data.bin"));
    ASSERT_TRUE(AllocateInputBlock());
  }
  // The next block of an entry with `remaining` bytes left (0 once none).
  static uint32_t Take(uint32_t* remaining, uint8_t** next) {
    if (*remaining == 0) return 0;
    uint32_t got = TakeDataBytes(*remaining, next);
    *remaining -= got;
    return got;
  }
};

TEST_F(ReaderTest, DataComesInBlocksOfAtMostOneBlock) {
  const uint32_t block = IO_BLOCK;
  struct Case {
    uint32_t size;
    std::vector<uint32_t> blocks;  // what each take gives, ending in 0
  } cases[] = {
      {0, {0}},
      {1, {1, 0}},
      {block - 1, {block - 1, 0}},
      {block, {block, 0}},
      {block + 1, {block, 1, 0}},
      {2 * block + 904, {block, block, 904, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    Bytes data = MakeData("random", c.size, c.size + 1);
    Open(data);
    uint32_t remaining = c.size;
    uint32_t position = 0;
    for (uint32_t expected : c.blocks) {
      uint8_t* next = nullptr;
      ASSERT_EQ(Take(&remaining, &next), expected);
      if (expected)
        EXPECT_TRUE(std::equal(next, next + expected, data.begin() + position)) << position;
      position += expected;
      EXPECT_EQ(_llseek(ArchiveFile(), 0, FILE_CURRENT), (LONG)position);
      EXPECT_EQ(ArchivePosition(), position);
    }
    ReleaseTestState();
  }
}

// Data read ahead with the records comes first, then blocks of the file;
// the walk's position follows what is taken, not what is read.
TEST_F(ReaderTest, DataReadAheadComesFirst) {
  Bytes data = MakeData("random", 2 * IO_BLOCK, 11);
  Open(data);
  uint8_t record[30];
  ASSERT_TRUE(TakeArchiveBytes(record, sizeof record));
  EXPECT_TRUE(std::equal(record, record + sizeof record, data.begin()));
  EXPECT_EQ(ArchivePosition(), 30u);
  uint32_t remaining = 2 * IO_BLOCK - 30;
  Bytes got(record, record + sizeof record);
  uint8_t* next = nullptr;
  // The rest of the block read for the record, then whole blocks.
  EXPECT_EQ(Take(&remaining, &next), (uint32_t)IO_BLOCK - 30);
  got.insert(got.end(), next, next + IO_BLOCK - 30);
  while (uint32_t size = Take(&remaining, &next)) got.insert(got.end(), next, next + size);
  EXPECT_EQ(got, data);
  // No further block, and the file still right after the data: the next
  // record's signature is intact.
  EXPECT_EQ(_llseek(ArchiveFile(), 0, FILE_CURRENT), 2 * IO_BLOCK);
  EXPECT_EQ(ArchivePosition(), 2u * IO_BLOCK);
  uint8_t signature[4];
  ASSERT_TRUE(TakeArchiveBytes(signature, 4));
  EXPECT_EQ(memcmp(signature, "PK\x05\x06", 4), 0);
}

}  // namespace
