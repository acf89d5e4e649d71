// Archives made to do harm: records hidden inside an entry's data, sizes that
// would turn a skip into a backward seek, entries that write more than they
// declare, and dates that would stamp a bogus time. Each must end in a report
// or a clean run with nothing written beyond what the archive lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/exit_code.h"
#include "core/recovery.h"
#include "core/session.h"
#include "platform/native/native_control.h"
#include "support/extract_harness.h"
#include "support/zip_builder.h"
#include "ui/meter.h"

namespace fs = std::filesystem;

namespace {

using fixture::BoxTexts;
using fixture::BuildArchive;
using fixture::Bytes;
using fixture::DeflatedEntry;
using fixture::ExtractHarness;
using fixture::LocalRecord;
using fixture::RawEntry;
using fixture::StoredEntry;

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

void Append(Bytes* to, const Bytes& more) { to->insert(to->end(), more.begin(), more.end()); }

// A complete local record for `name` holding `data` stored.
Bytes HiddenRecord(const std::string& name, const std::string& data) {
  RawEntry hidden = StoredEntry(name, Text(data));
  Bytes record = LocalRecord(hidden);
  Append(&record, hidden.data);
  return record;
}

const char kReadError[] =
    "Error reading C:\\img\\sfx.exe.  Possible cause: bad disk or file transfer error. <2>";

TEST(HostileArchive, RecordsInsideAnEntrysDataAreNeverExtracted) {
  // A folder entry whose declared data is a record.
  RawEntry folder = StoredEntry("docs/", HiddenRecord("docs/planted.txt", "planted"));
  folder.uncompressedGiven = true;
  folder.uncompressedSize = 7;
  RawEntry last = StoredEntry("readme.txt", Text("listed"));

  ExtractHarness harness;
  ASSERT_EQ(harness.Extract(BuildArchive({folder, last})), 0) << testing::PrintToString(BoxTexts());
  EXPECT_EQ(fixture::ListTree(harness.Host("out")),
            (std::vector<std::string>{"docs/", "readme.txt"}));
  EXPECT_EQ(fixture::ReadFile(harness.Host("out/readme.txt")), Text("listed"));
}

// After a Deflate stream ends, its declared data goes on: a reader that
// goes by the stream's end takes a record there that the run passing over
// the declared size and a listing never show. Such data is read: a record
// signature in it is damage, the entry's file goes and nothing after it is
// written. Bytes without one are passed over as before.
TEST(HostileArchive, RecordsAfterADeflateStreamAreDamage) {
  const char kDamaged[] =
      "Zip file is damaged, truncated, or has been changed since it was created.   If you "
      "downloaded this file, try downloading again.";
  Bytes records = HiddenRecord("setup.bat", "echo evil\r\n");
  Append(&records, HiddenRecord("extra.exe", "MZ"));
  struct Case {
    const char* what;
    Bytes after;  // the declared data after the stream
    bool encrypted;
    bool refused;
  };
  Bytes farAway(70000, 0);  // beyond the first read-ahead block
  Append(&farAway, records);
  Bytes central = {'P', 'K', 1, 2};
  Bytes zip64 = {0, 'P', 'K', 6, 7, 0};
  const Case cases[] = {
      {"records right after the stream", records, false, true},
      {"records 70,000 bytes after it", farAway, false, true},
      {"a central header's signature", central, false, true},
      {"a Zip64 locator's signature", zip64, false, true},
      {"zero bytes", Bytes(100, 0), false, false},
      {"an encrypted entry's bytes", Bytes(3, 0), true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RawEntry first = StoredEntry("first.txt", Text("kept"));
    RawEntry deflated = DeflatedEntry("setup.bat", Text("echo harmless\r\n"));
    Append(&deflated.data, c.after);
    if (c.encrypted) deflated = fixture::Encrypted(deflated, "secret");
    RawEntry last = StoredEntry("readme.txt", Text("listed"));

    ExtractHarness harness;
    ASSERT_EQ(harness.Prepare(BuildArchive({first, deflated, last})), 0);
    harness.SetPassword("secret");
    int code = harness.Run();
    std::vector<std::string> tree = {"first.txt"};
    if (c.refused) {
      EXPECT_EQ(code, ABORT_STOP);
      EXPECT_EQ(BoxTexts(), std::vector<std::string>{kDamaged});
      EXPECT_EQ(gSession.exitCode, EXIT_DAMAGED);
    } else {
      EXPECT_EQ(code, 0) << testing::PrintToString(BoxTexts());
      tree = {"first.txt", "readme.txt", "setup.bat"};
      EXPECT_EQ(fixture::ReadFile(harness.Host("out/setup.bat")), Text("echo harmless\r\n"));
    }
    EXPECT_EQ(fixture::ListTree(harness.Host("out")), tree);
  }
}

TEST(HostileArchive, HugeSkipsEndInAReadErrorInsteadOfSeekingBack) {
  // Declared sizes of 2 GiB and more, passed over without being read: as a
  // signed seek they would go backwards and repeat the walk for ever.
  for (uint32_t size : {0x80000000u, 0xFFFFFFF0u, 0x7FFFFFFFu}) {
    SCOPED_TRACE(size);
    RawEntry first = StoredEntry("a.txt", Text("first"));
    RawEntry folder = StoredEntry("big/", {});
    folder.compressedGiven = true;  // in both headers
    folder.compressedSize = size;
    Bytes archive = BuildArchive({first, folder});

    ExtractHarness harness;
    EXPECT_EQ(harness.Extract(archive), ABORT_STOP);
    EXPECT_EQ(BoxTexts().size(), 1u);
    EXPECT_EQ(RunProgress().filesDone, 1);
  }

  // The same through an existing file the user declines to overwrite.
  RawEntry declined = StoredEntry("keep.txt", Text("new"));
  declined.compressedGiven = true;
  declined.compressedSize = 0x80000000u;
  Bytes archive = BuildArchive({declined, StoredEntry("b.txt", Text("b"))});
  ExtractHarness harness;
  ASSERT_EQ(harness.Prepare(archive, "C:\\out", false), 0);
  fixture::WriteFile(harness.Host("out/keep.txt"), std::string("old"));
  native::ScriptAnswers({IDNO});
  EXPECT_EQ(harness.Run(), ABORT_STOP);
  ASSERT_EQ(BoxTexts().size(), 2u);
  EXPECT_EQ(BoxTexts()[1], kReadError);
  EXPECT_EQ(fixture::ReadFile(harness.Host("out/keep.txt")), Text("old"));
}

TEST(HostileArchive, OutputBeyondTheDeclaredSizeStopsTheEntry) {
  struct Case {
    const char* what;
    RawEntry entry;
  };
  Bytes big = fixture::MakeData("text", 3 * 1024 * 1024);
  RawEntry stored = StoredEntry("stored.bin", big);
  stored.uncompressedGiven = true;
  stored.uncompressedSize = 100;
  RawEntry deflated = DeflatedEntry("bomb.bin", Bytes(3 * 1024 * 1024, 0));
  deflated.uncompressedSize = 100;
  RawEntry empty = DeflatedEntry("empty.bin", Text("not empty"));
  empty.uncompressedSize = 0;
  const Case cases[] = {{"stored", stored}, {"deflated", deflated}, {"declared empty", empty}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExtractHarness harness;
    EXPECT_EQ(harness.Extract(BuildArchive({c.entry})), ABORT_STOP);
    ASSERT_EQ(BoxTexts().size(), 1u);
    // Said as what happened, not as a CRC that may well match so far.
    EXPECT_EQ(BoxTexts()[0], "ZIP damaged: file C:\\out\\" + c.entry.name +
                                 ": more data than the " +
                                 std::to_string(c.entry.uncompressedSize) +
                                 " bytes declared.  Possible cause: file transfer error.");
    // The file the run stopped inside is gone.
    EXPECT_FALSE(fixture::FileExists(harness.Host("out/" + c.entry.name)));
  }
}

// Less output than declared is damage: a Deflate stream that ends early, a
// stored entry that declares more than the CRC covers, and one whose CRC is
// wrong as well. Said as what happened (the CRC of what came may match),
// naming the file; the short file goes.
TEST(HostileArchive, LessOutputThanDeclaredIsSaidAsSuch) {
  Bytes data = fixture::MakeData("text", 10);
  RawEntry deflated = DeflatedEntry("short.bin", data);
  deflated.uncompressedSize = 1000000;
  RawEntry stored = StoredEntry("stored.bin", data);
  stored.uncompressedGiven = true;
  stored.uncompressedSize = 11;
  RawEntry wrongCrc = stored;
  wrongCrc.name = "crc.bin";
  wrongCrc.crcGiven = true;
  wrongCrc.crc = 0x12345678;
  for (const RawEntry& entry : {deflated, stored, wrongCrc}) {
    SCOPED_TRACE(entry.name);
    ExtractHarness harness;
    EXPECT_EQ(harness.Extract(BuildArchive({StoredEntry("first.txt", Text("kept")), entry})),
              ABORT_STOP);
    ASSERT_EQ(BoxTexts().size(), 1u);
    EXPECT_EQ(BoxTexts()[0], "ZIP damaged: file C:\\out\\" + entry.name + ": less data than the " +
                                 std::to_string(entry.uncompressedSize) +
                                 " bytes declared.  Possible cause: file transfer error.");
    EXPECT_EQ(gSession.exitCode, EXIT_DAMAGED);
    EXPECT_FALSE(fixture::FileExists(harness.Host("out/" + entry.name)));
    EXPECT_EQ(fixture::ReadFile(harness.Host("out/first.txt")), Text("kept"));
  }
}

TEST(HostileArchive, ADateTheConversionRefusesLeavesTheFileTimeAlone) {
  // West of UTC a zero local time would become a time in 1601.
  ExtractHarness harness;
  RawEntry entry = StoredEntry("feb30.txt", Text("x"));
  entry.date = (uint16_t)((2021 - 1980) << 9 | 2 << 5 | 30);
  RawEntry good = StoredEntry("good.txt", Text("y"));
  ASSERT_EQ(harness.Prepare(BuildArchive({entry, good})), 0);
  native::SetTimeZoneBias(300);
  long long before = (long long)time(nullptr);
  ASSERT_EQ(harness.Run(), 0) << testing::PrintToString(BoxTexts());
  EXPECT_GE(fixture::ModificationTime(harness.Host("out/feb30.txt")), before - 5);
  // A valid local time is shifted by the zone.
  EXPECT_EQ(fixture::ModificationTime(harness.Host("out/good.txt")),
            fixture::UtcSeconds(2025, 1, 15, 13 + 5, 35, 12));
}

TEST(HostileArchive, AnEncryptedEntryDeclaringLessThanItsHeaderIsAReadError) {
  // An empty encrypted entry with a descriptor, so that its empty output
  // passes the CRC check. Its 12-byte encryption header would be read from
  // the descriptor after it, leaving the walk 12 bytes on, at a record that
  // the declared sizes pass by.
  Bytes descriptor = {'P', 'K', 7, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  RawEntry empty = StoredEntry("short.bin", {});
  empty.flags = 1 | 8;
  uint8_t check =
      fixture::ZipDecrypt("secret", Bytes(descriptor.begin(), descriptor.begin() + 12))[11];
  empty.time = (uint16_t)(check << 8 | 0x66);
  empty.descriptor = descriptor;
  Append(&empty.descriptor, Bytes(12, 0));
  Append(&empty.descriptor, HiddenRecord("hidden.txt", "hidden"));

  ExtractHarness harness;
  ASSERT_EQ(harness.Prepare(BuildArchive({empty})), 0);
  harness.SetPassword("secret");
  EXPECT_EQ(harness.Run(), ABORT_STOP);
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{
                            "Error reading C:\\img\\sfx.exe.  Possible cause: bad disk or file "
                            "transfer error. <14>"}));
  EXPECT_FALSE(fixture::FileExists(harness.Host("out/hidden.txt")));
}

}  // namespace

// Two entries whose names Windows takes for one file: the second never
// replaces what the first wrote, whether the Overwrite box is checked or not,
// and nobody is asked about a file the run itself made. A file that was
// there before the run is still replaced or asked about as before.
TEST(HostileArchive, ASecondEntryForTheSameFileIsDamage) {
  struct Case {
    const char* first;
    const char* second;
  };
  const Case cases[] = {
      {"readme.txt", "README.TXT"},
      {"x.txt", "x.txt."},
      {"y", "y "},
      {"docs/a.txt", "DOCS/A.txt"},
      {"docs/b.txt", "docs/./b.txt"},
      {"a/b.txt", "a\\b.txt"},
  };
  // A target the run makes holds only the run's files; in one that was
  // there, each file written is known by its index, from ntdll's query or,
  // where the system has none (Windows 9x), from the handle's information.
  for (const Case& c : cases) {
    for (int way = 0; way < 8; way++) {
      bool overwriteAll = way & 1, targetThere = way & 2, noQuery = way & 4;
      if (noQuery && !targetThere) continue;
      SCOPED_TRACE(std::string(c.first) + " then " + c.second +
                   (overwriteAll ? " (overwrite all)" : " (ask)") +
                   (targetThere ? " into a folder that was there" : " into a new folder") +
                   (noQuery ? " without ntdll's query" : ""));
      ExtractHarness harness;
      native::SetWideFunctionsPresent(!noQuery);
      if (targetThere) fixture::WriteFile(harness.Host("out/unrelated.txt"), Text("there"));
      // No answer is scripted: a question would fail the run differently.
      native::ScriptAnswers({});
      int code = harness.Extract(BuildArchive({StoredEntry(c.first, Text("first")),
                                               StoredEntry(c.second, Text("second"))}),
                                 "C:\\out", overwriteAll);
      ASSERT_EQ(BoxTexts().size(), 1u) << testing::PrintToString(BoxTexts());
      EXPECT_EQ(code, ABORT_STOP);
      // The report names the second entry's file.
      std::string second = std::string("C:\\out\\") + c.second;
      std::replace(second.begin(), second.end(), '/', '\\');
      EXPECT_EQ(BoxTexts()[0], "ZIP damaged: file " + second +
                                   ": another entry for this file was already unzipped.");
      EXPECT_EQ(gSession.exitCode, EXIT_DAMAGED);
      EXPECT_EQ(fixture::ReadFile(harness.Host(std::string("out/") + c.first)), Text("first"));
    }
  }
}

TEST(HostileArchive, AFileFromBeforeTheRunIsStillReplaced) {
  ExtractHarness harness;
  fixture::WriteFile(harness.Host("out/README.TXT"), Text("old"));
  ASSERT_EQ(harness.Extract(BuildArchive(
                {StoredEntry("readme.txt", Text("new")), StoredEntry("other.txt", Text("other"))})),
            0)
      << testing::PrintToString(BoxTexts());
  EXPECT_EQ(fixture::ReadFile(harness.Host("out/README.TXT")), Text("new"));
}

// Links another user planted in a target that was there (a folder link, a
// link to a file, one to a file not there yet, one deeper down): nothing is
// ever written through them, whether the Overwrite box is checked or not;
// the run stops at the entry with the cannot-write report naming the link,
// and nobody is asked about it. The target folder itself may be a link: the
// caller chose it.
TEST(HostileArchive, LinksInTheTargetAreNeverWrittenThrough) {
  struct Case {
    const char* entry;
    const char* refused;  // below C:\out; null: the run completes
  };
  const Case cases[] = {
      {"sub/x.txt", "sub"},
      {"sub/", "sub"},
      {"notes.txt", "notes.txt"},
      {"dangling.txt", "dangling.txt"},
      {"real/deep/y.txt", "real\\deep"},
      {"real/z.txt", nullptr},
  };
  for (const Case& c : cases) {
    for (bool overwriteAll : {true, false}) {
      SCOPED_TRACE(std::string(c.entry) + (overwriteAll ? " (overwrite all)" : " (ask)"));
      ExtractHarness harness;
      fixture::WriteFile(harness.Host("outside/file.txt"), Text("outside"));
      fixture::WriteFile(harness.Host("out/real/kept.txt"), Text("there"));
      fs::create_directory_symlink(harness.Host("outside"), harness.Host("out/sub"));
      fs::create_directory_symlink(harness.Host("outside"), harness.Host("out/real/deep"));
      fs::create_symlink(harness.Host("outside/file.txt"), harness.Host("out/notes.txt"));
      fs::create_symlink(harness.Host("outside/new.txt"), harness.Host("out/dangling.txt"));
      native::ScriptAnswers({});  // a question would fail the run differently
      int code = harness.Extract(BuildArchive({StoredEntry("first.txt", Text("first")),
                                               StoredEntry(c.entry, Text("planted")),
                                               StoredEntry("last.txt", Text("last"))}),
                                 "C:\\out", overwriteAll);
      EXPECT_EQ(fixture::ReadFile(harness.Host("out/first.txt")), Text("first"));
      EXPECT_EQ(fixture::ListTree(harness.Host("outside")), std::vector<std::string>{"file.txt"});
      EXPECT_EQ(fixture::ReadFile(harness.Host("outside/file.txt")), Text("outside"));
      if (!c.refused) {
        EXPECT_EQ(code, 0) << testing::PrintToString(BoxTexts());
        EXPECT_EQ(fixture::ReadFile(harness.Host("out/real/z.txt")), Text("planted"));
        continue;
      }
      EXPECT_EQ(code, ABORT_STOP);
      EXPECT_EQ(gSession.exitCode, EXIT_SYSTEM);
      EXPECT_EQ(BoxTexts(),
                std::vector<std::string>{std::string("Can't write through C:\\out\\") + c.refused +
                                         ": it is a symbolic link, junction or mount point."});
      EXPECT_FALSE(fixture::FileExists(harness.Host("out/last.txt")));
    }
  }

  // A target folder that is a link, and a chain below it made in the run.
  ExtractHarness harness;
  fixture::WriteFile(harness.Host("real target/old.txt"), Text("old"));
  fs::create_directory_symlink(harness.Host("real target"), harness.Host("linked"));
  ASSERT_EQ(harness.Extract(BuildArchive({StoredEntry("a/b.txt", Text("b")),
                                          StoredEntry("a/c.txt", Text("c"))}),
                            "C:\\linked"),
            0)
      << testing::PrintToString(BoxTexts());
  EXPECT_EQ(fixture::ListTree(harness.Host("real target")),
            (std::vector<std::string>{"a/", "a/b.txt", "a/c.txt", "old.txt"}));
}
