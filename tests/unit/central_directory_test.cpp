// The central directory is the list of what a run writes: records it does
// not list, or lists differently, end the run as damaged before they write
// a byte; entries that defer their sizes to a descriptor take them from it;
// and a second archive after the image is what a listing shows, so the run
// holds to it too.
#include <gtest/gtest.h>
#include <stdio.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/exit_code.h"
#include "core/recovery.h"
#include "core/session.h"
#include "platform/native/native_control.h"
#include "support/added_directory.h"
#include "support/extract_harness.h"
#include "support/fixture.h"
#include "support/zip_builder.h"
#include "ui/meter.h"

namespace {

using fixture::BoxTexts;
using fixture::BuildArchive;
using fixture::Bytes;
using fixture::DeflatedEntry;
using fixture::ExtractHarness;
using fixture::ListTree;
using fixture::LocalRecord;
using fixture::RawEntry;
using fixture::ReadFile;
using fixture::StoredEntry;

const char kDamaged[] =
    "Zip file is damaged, truncated, or has been changed since it was created.   If you "
    "downloaded this file, try downloading again.";

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes Concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A whole local record for `name` holding `data` stored, as an attacker
// would hide one.
Bytes HiddenRecord(const std::string& name, const std::string& data) {
  RawEntry hidden = StoredEntry(name, Text(data));
  return Concat(LocalRecord(hidden), hidden.data);
}

uint16_t Get16(const Bytes& b, size_t at) { return (uint16_t)(b[at] | b[at + 1] << 8); }
uint32_t Get32(const Bytes& b, size_t at) {
  return (uint32_t)b[at] | (uint32_t)b[at + 1] << 8 | (uint32_t)b[at + 2] << 16 |
         (uint32_t)b[at + 3] << 24;
}

// The archive with its central headers in reverse order.
Bytes ReverseDirectory(const Bytes& archive) {
  size_t end = archive.size() - 22;
  size_t start = Get32(archive, end + 16);
  std::vector<Bytes> headers;
  for (size_t at = start; at < end;) {
    size_t length =
        46 + Get16(archive, at + 28) + Get16(archive, at + 30) + Get16(archive, at + 32);
    headers.emplace_back(archive.begin() + (long)at, archive.begin() + (long)(at + length));
    at += length;
  }
  Bytes out(archive.begin(), archive.begin() + (long)start);
  for (size_t i = headers.size(); i-- > 0;) out = Concat(out, headers[i]);
  return Concat(out, Bytes(archive.begin() + (long)end, archive.end()));
}

TEST(CentralDirectory, UnlistedRecordsEndTheRunBeforeTheyWrite) {
  RawEntry first = StoredEntry("a.txt", Text("first"));
  RawEntry hidden = StoredEntry("evil.txt", Text("not listed"));
  hidden.listed = false;
  RawEntry last = StoredEntry("b.txt", Text("last"));

  // A streaming writer's entry (sizes 0 in its local header) whose data
  // holds a whole record: the sizes come from the directory, so the record
  // is data, and the listed file comes out whole.
  RawEntry streamed =
      StoredEntry("c.txt", Concat(HiddenRecord("inner.txt", "hidden"), Text("tail")));
  streamed.flags = 8;
  streamed.localSizesZero = true;

  RawEntry renamed = StoredEntry("shown.txt", Text("x"));
  renamed.listedName = "other.txt";

  struct Case {
    const char* what;
    Bytes archive;
    int code;
    std::vector<std::string> tree;
  } cases[] = {
      {"a record between listed entries",
       BuildArchive({first, hidden, last}),
       ABORT_STOP,
       {"a.txt"}},
      {"a record inside a streamed entry's data",
       BuildArchive({first, streamed}),
       0,
       {"a.txt", "c.txt"}},
      {"a name listed differently", BuildArchive({first, renamed}), ABORT_STOP, {"a.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExtractHarness harness;
    EXPECT_EQ(harness.Extract(c.archive), c.code);
    if (c.code != 0) EXPECT_EQ(BoxTexts(), std::vector<std::string>{kDamaged});
    if (c.code != 0) EXPECT_EQ(gSession.exitCode, EXIT_DAMAGED);
    EXPECT_EQ(ListTree(harness.Host("out")), c.tree);
  }
  ExtractHarness harness;
  ASSERT_EQ(harness.Extract(BuildArchive({first, streamed})), 0);
  EXPECT_EQ(ReadFile(harness.Host("out/c.txt")), streamed.data);
}

// What the local header says must be what the directory says, but for the
// sizes and CRC a descriptor's entry leaves to it.
TEST(CentralDirectory, LocalHeadersThatDisagreeWithTheListingAreDamage) {
  // Offsets of the fields after the local header's signature.
  const uint32_t kSizes = 14, kCrc = 10, kMethod = 4, kFlags = 2;
  struct Case {
    const char* what;
    uint32_t field;  // offset in the local header
    uint32_t value;
    int width;
  } cases[] = {
      {"compressed size", kSizes + 4, 6, 4}, {"uncompressed size", kSizes + 8, 6, 4},
      {"CRC", kCrc + 4, 0x12345678, 4},      {"method", kMethod + 4, 8, 2},
      {"encryption flag", kFlags + 4, 1, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes archive = BuildArchive({StoredEntry("x.txt", Text("12345"))});
    for (int i = 0; i < c.width; i++) archive[c.field + i] = (uint8_t)(c.value >> (8 * i));
    ExtractHarness harness;
    EXPECT_EQ(harness.Extract(archive), ABORT_STOP);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{kDamaged});
    EXPECT_TRUE(ListTree(harness.Host("out")).empty());
  }
}

// Directories that cannot describe the archive they end: an entry listed
// where the walk never stops, two entries at one offset, an offset outside
// the archive. The first two leave what came before them.
TEST(CentralDirectory, ListingsTheWalkCannotMeetAreDamage) {
  RawEntry outer = StoredEntry("outer.txt", HiddenRecord("inner.txt", "inside"));
  RawEntry inner = StoredEntry("inner.txt", Text("inside"));
  Bytes inside = BuildArchive({outer});
  // List the record inside outer's data as well.
  {
    size_t end = inside.size() - 22;
    size_t start = Get32(inside, end + 16);
    Bytes header(inside.begin() + (long)start, inside.begin() + (long)end);
    // outer's fixed fields with inner's offset and name (both 9 bytes).
    Bytes second(header.begin(), header.begin() + 46);
    const uint32_t innerOffset = 30 + 9;  // after outer's local header and name
    for (int i = 0; i < 4; i++) second.at(42 + i) = (uint8_t)(innerOffset >> (8 * i));
    second = Concat(second, Text("inner.txt"));
    Bytes listing = Concat(header, second);
    Bytes out(inside.begin(), inside.begin() + (long)start);
    out = Concat(out, listing);
    Bytes endRecord(inside.begin() + (long)end, inside.end());
    endRecord[8] = endRecord[10] = 2;
    endRecord[12] = (uint8_t)listing.size();
    endRecord[13] = (uint8_t)(listing.size() >> 8);
    inside = Concat(out, endRecord);
  }
  Bytes twice = BuildArchive({StoredEntry("a.txt", Text("a")), StoredEntry("b.txt", Text("b"))});
  {
    size_t end = twice.size() - 22;
    size_t second = Get32(twice, end + 16) + 46 + 5;
    for (int i = 0; i < 4; i++) twice[second + 42 + i] = 0;  // b listed at a's offset
  }
  Bytes outside = BuildArchive({StoredEntry("a.txt", Text("a"))});
  {
    size_t central = Get32(outside, outside.size() - 22 + 16);
    outside[central + 45] = 0x40;  // far beyond the directory
  }
  struct Case {
    const char* what;
    Bytes archive;
    std::vector<std::string> tree;
  } cases[] = {
      {"listed inside another entry's data", inside, {"outer.txt"}},
      {"two entries at one offset", twice, {}},
      {"an offset beyond the directory", outside, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExtractHarness harness;
    EXPECT_EQ(harness.Extract(c.archive), ABORT_STOP);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{kDamaged});
    EXPECT_EQ(ListTree(harness.Host("out")), c.tree);
  }
}

// Many entries, so that the directory is read in several blocks, listed in
// the walk's order and in reverse.
TEST(CentralDirectory, LargeDirectoriesInEitherOrderExtractWhole) {
  std::vector<RawEntry> entries;
  for (int i = 0; i < 3000; i++) {
    char name[64];
    snprintf(name, sizeof name, "folder%02d/file-with-a-longer-name-%05d.txt", i % 50, i);
    entries.push_back(i % 3 ? StoredEntry(name, Text(name)) : DeflatedEntry(name, Text(name)));
  }
  Bytes archive = BuildArchive(entries);
  for (bool reversed : {false, true}) {
    SCOPED_TRACE(reversed ? "reversed" : "in order");
    ExtractHarness harness;
    EXPECT_EQ(harness.Extract(reversed ? ReverseDirectory(archive) : archive), 0);
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_EQ(RunProgress().filesDone, 3000);
    EXPECT_EQ(ReadFile(harness.Host("out/folder49/file-with-a-longer-name-02999.txt")),
              Text("folder49/file-with-a-longer-name-02999.txt"));
  }
}

// Info-ZIP writing into a pipe cannot go back to its local headers: every
// entry leaves its sizes and CRC to a descriptor and the directory.
TEST(CentralDirectory, AStreamedInfoZipArchiveExtracts) {
  fixture::TempDir source;
  Bytes big = fixture::MakeData("random", 70000, 3), text = fixture::MakeData("text", 5000, 4);
  fixture::WriteFile(source / "big.bin", big);
  fixture::WriteFile(source / "text.txt", text);
  fixture::TempDir out;
  std::string command = "cd '" + source.path() + "' && zip -q -X - big.bin text.txt | cat > '" +
                        (out / "s.zip") + "'";
  ASSERT_EQ(system(command.c_str()), 0);
  Bytes archive = ReadFile(out / "s.zip");
  ASSERT_EQ(Get16(archive, 6) & 8, 8) << "not streamed";
  ExtractHarness harness;
  EXPECT_EQ(harness.Extract(archive), 0);
  EXPECT_TRUE(BoxTexts().empty());
  EXPECT_EQ(ReadFile(harness.Host("out/big.bin")), big);
  EXPECT_EQ(ReadFile(harness.Host("out/text.txt")), text);
}

// A second archive after the image is the one a listing finds: the run
// holds to it and writes nothing the listing does not show. Bytes that are
// no archive (a signature block) change nothing.
TEST(CentralDirectory, ASecondArchiveAfterTheImageIsWhatTheRunHoldsTo) {
  Bytes archive = BuildArchive({StoredEntry("image.txt", Text("in the image"))});
  Bytes second = BuildArchive({StoredEntry("other.txt", Text("appended"))});
  Bytes signature(3000, 0x30);
  struct Case {
    const char* what;
    Bytes appended;
    bool trimPadding;
    int code;
    std::vector<std::string> tree;
  } cases[] = {
      {"a second archive", second, false, ABORT_STOP, {}},
      {"a second archive right after the first", second, true, ABORT_STOP, {}},
      {"a signature block", signature, false, 0, {"image.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExtractHarness harness;
    harness.appended = c.appended;
    harness.trimPadding = c.trimPadding;
    EXPECT_EQ(harness.Extract(archive), c.code);
    if (c.code) EXPECT_EQ(BoxTexts(), std::vector<std::string>{kDamaged});
    EXPECT_EQ(ListTree(harness.Host("out")), c.tree);
  }
}

// The archive is the one the configuration block places, which the stub
// checksum and so a signature cover. Bytes added behind its end record,
// where a signature does not reach (the certificate table) or the builder
// did not look (the comment), may hold a new directory that gives the last
// entry, which defers its sizes to a descriptor, a size reaching a record of
// their own: the run refuses such an image before it writes anything. Bytes
// that hold no record change nothing, however far they put the end record
// from the end of the file.
TEST(CentralDirectory, TheArchiveIsTheOneTheConfigurationBlockPlaces) {
  RawEntry first = StoredEntry("a.txt", Text("first"));
  Bytes text = fixture::MakeData("text", 3000);
  RawEntry streamed = DeflatedEntry("b.txt", text);
  streamed.flags = 8;
  streamed.localSizesZero = true;
  Bytes archive = BuildArchive({first, streamed});
  fixture::ImageSpec spec;
  spec.archive = archive;
  fixture::Image image = fixture::BuildImage(spec);
  const size_t end = image.config.endRecordOffset;
  const long pinned = (long)(archive.size() - 22);

  // A certificate table as signing appends it: its 8-byte header, then
  // bytes that hold no record.
  Bytes table = {0x78, 0x05, 0, 0, 0, 2, 2, 0};
  Bytes blob = fixture::MakeData("random", 1400, 7);
  ASSERT_EQ(added::FirstRecordSignature(blob, 0, blob.size()), -1);
  table = Concat(table, blob);
  Bytes bigTable = Concat(table, fixture::MakeData("random", 70000, 8));
  ASSERT_EQ(added::FirstRecordSignature(bigTable, 0, bigTable.size()), -1);
  Bytes inTable =
      Concat(table, added::AddedDirectory(image.bytes, end, image.bytes.size() + table.size(),
                                          "evil.bat", "echo evil\r\n"));
  Bytes comment = added::AddedDirectory(image.bytes, end, end + 22, "evil.bat", "echo evil\r\n");
  Bytes commented = Concat(archive, comment);
  commented[archive.size() - 2] = (uint8_t)comment.size();
  commented[archive.size() - 1] = (uint8_t)(comment.size() >> 8);
  Bytes longComment = archive;
  longComment[archive.size() - 2] = 65000 & 0xFF;
  longComment[archive.size() - 1] = 65000 >> 8;
  longComment = Concat(longComment, fixture::MakeData("text", 65000, 9));

  struct Case {
    const char* what;
    Bytes archive;
    Bytes appended;
    bool refused;
  } cases[] = {
      {"a directory in the certificate table", archive, inTable, true},
      {"a directory in the archive's comment", commented, {}, true},
      {"a 65,000-byte comment and a signature", longComment, table, false},
      {"a certificate table of 71,408 bytes", archive, bigTable, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExtractHarness harness;
    harness.appended = c.appended;
    harness.endRecord = pinned;
    ASSERT_EQ(harness.Prepare(c.archive), 0) << testing::PrintToString(BoxTexts());
    ASSERT_EQ(sfxConfig.endRecordOffset, end);
    int code = harness.Run();
    if (c.refused) {
      EXPECT_EQ(code, ABORT_STOP);
      EXPECT_EQ(BoxTexts(), std::vector<std::string>{kDamaged});
      EXPECT_EQ(gSession.exitCode, EXIT_DAMAGED);
      EXPECT_TRUE(ListTree(harness.Host("out")).empty());
    } else {
      EXPECT_EQ(code, 0) << testing::PrintToString(BoxTexts());
      EXPECT_EQ(ListTree(harness.Host("out")), (std::vector<std::string>{"a.txt", "b.txt"}));
      EXPECT_EQ(ReadFile(harness.Host("out/b.txt")), text);
    }
  }
}

}  // namespace
