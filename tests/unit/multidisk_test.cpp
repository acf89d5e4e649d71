// Multi-disk sets on the native platform: the volume label rules, and whole
// runs over sets whose pieces lie on "disks" that the scripted answers swap
// into drive A:, the way a user changes floppies between prompts.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "startup/startup.h"
#include "core/config.h"
#include "core/exit_code.h"
#include "core/recovery.h"
#include "core/session.h"
#include "core/recovery.h"
#include "extract/archive_input.h"
#include "extract/multidisk.h"
#include "extract/reader.h"
#include "platform/native/native_control.h"
#include "resources/catalog.h"
#include "support/extract_harness.h"
#include "support/fixture.h"
#include "support/zip_builder.h"

namespace {

using fixture::BoxTexts;
using fixture::Bytes;
using fixture::RawEntry;
using fixture::StoredEntry;

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// In SpannedArchive(Entries()): the first byte of big.bin's data (spanning
// signature, a.txt's header, name and data, big.bin's header and name).
const size_t kBigData = 4 + 30 + 5 + 10 + 30 + 7;

const char kHeaderCorrupt[] =
    "Folvex Self-Extractor header corrupt.  Possible cause:  bad disk or file transfer error";

// The disk in the drive is taken when its label names the wanted one; a
// label that names no disk is asked about (Abort ends the run).
TEST(DiskLabel, NumberFollowsTheSpanningConvention) {
  fixture::TempDir disk;
  native::Reset();
  ResetProcessState();
  ASSERT_EQ(fixture::RunWithRecovery(LoadMessageCatalog), 0);
  native::MapDrive('A', disk.path(), true);
  struct Case {
    const char* label;
    uint16_t number;  // 0xFFFF: none
  };
  const Case cases[] = {
      {"PKBACK# 001", 1},       {"PKBACK# 3", 3},       {"PKBACK#.012", 12}, {"PKBACK# 3X", 3},
      {"PKBACK# 65535", 65535}, {"PKBACK#002", 0xFFFF},  // no blank or dot after the prefix
      {"pkback# 001", 0xFFFF},                           // case matters
      {"PKBACK# ", 0xFFFF},                              // no digit at all
      {"PKBACK", 0xFFFF},       {"DATA", 0xFFFF},       {"", 0xFFFF},  // no label
  };
  static uint16_t wanted;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("'") + c.label + "'");
    native::ClearBoxes();
    native::SetVolumeLabel('A', c.label);
    native::ScriptAnswers({IDABORT});
    wanted = c.number == 0xFFFF ? 1 : c.number;
    int code = fixture::RunWithRecovery([] {
      char piece[NAME_TEXT_SIZE + 4];
      FindPiece("A:\\SFX.EXE", wanted, true, piece);
      EXPECT_STREQ(piece, "A:\\SFX.EXE");
    });
    if (c.number == 0xFFFF) {
      EXPECT_EQ(code, ABORT_STOP);
      EXPECT_EQ(BoxTexts(), std::vector<std::string>{"The disk in the drive appears to be\nmissing "
                                                     "or has an incorrect label.\nInsert disk "
                                                     "number 1."});
    } else {
      EXPECT_EQ(code, 0);
      EXPECT_TRUE(BoxTexts().empty()) << testing::PrintToString(BoxTexts());
    }
  }
  fixture::ReleaseTestState();
  native::Reset();
}

// A set made from one image: the bytes of the image (for .EXE pieces) or of
// its archive (for .ZIP pieces) cut at the given offsets, one piece per
// disk, each disk a host folder labelled "PKBACK# 00n".
class MultiDiskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    native::Reset();
    target_ = std::make_unique<fixture::TempDrive>('C');
  }
  void TearDown() override {
    fixture::ReleaseTestState();
    native::Reset();
  }

  // Entry data for most cases: three files, one crossing the cuts below.
  static std::vector<RawEntry> Entries() {
    return {StoredEntry("a.txt", Text("first file")),
            StoredEntry("big.bin", fixture::MakeData("random", 9000, 3)),
            fixture::DeflatedEntry("sub/c.txt", fixture::MakeData("text", 5000))};
  }

  // The archive with the spanning signature first, as a set begins.
  static Bytes SpannedArchive(const std::vector<RawEntry>& entries) {
    Bytes archive = {'P', 'K', 7, 8};
    Bytes rest = fixture::BuildArchive(entries);
    archive.insert(archive.end(), rest.begin(), rest.end());
    return archive;
  }

  // Lays the set out; `cuts` are offsets into the archive where a piece
  // ends. With a piece table, the image vouches for every piece as cut.
  void MakeSet(const Bytes& archive, std::vector<size_t> cuts, bool exePieces = true,
               bool withTable = false) {
    fixture::ImageSpec spec;
    spec.archive = archive;
    spec.flags = SFX_MULTI_DISK | (exePieces ? SFX_PARTS_ARE_EXE : 0);
    spec.withEndRecord = false;
    spec.pieceCount = withTable ? (uint16_t)(cuts.size() + 1) : 0;
    image_ = fixture::BuildImage(spec);
    uint32_t start = image_.config.archiveStart;
    Bytes held(image_.bytes.begin() + start, image_.bytes.begin() + image_.archiveEnd);
    cuts.push_back(held.size());
    std::vector<Bytes> pieces;
    size_t from = 0;
    for (size_t cut : cuts) {
      pieces.push_back(Bytes(held.begin() + (long)from, held.begin() + (long)cut));
      from = cut;
    }
    if (withTable) fixture::WritePieceTable(&image_, pieces);
    // With .EXE pieces the image is disk 1's piece; with .ZIP pieces it
    // lies beside it.
    Bytes stubAndHeader(image_.bytes.begin(), image_.bytes.begin() + start);
    disks_.clear();
    for (size_t i = 0; i < pieces.size(); i++) {
      disks_.push_back(std::make_unique<fixture::TempDir>());
      Bytes file = pieces[i];
      if (exePieces && i == 0)
        file.insert(file.begin(), stubAndHeader.begin(), stubAndHeader.end());
      fixture::WriteFile(*disks_[i] / (exePieces ? "SFX.EXE" : "SFX.ZIP"), file);
    }
    if (!exePieces) fixture::WriteFile(*disks_[0] / "SFX.EXE", stubAndHeader);
    Insert(1);
  }

  void Insert(int disk) {
    native::MapDrive('A', disks_[(size_t)disk - 1]->path(), true);
    native::SetVolumeLabel('A', Label(disk));
  }
  std::string Label(int disk) const { return "PKBACK# 00" + std::to_string(disk); }
  native::DiskChange Swap(int disk) const {
    return native::DiskChange{'A', disks_[(size_t)disk - 1]->path(), Label(disk)};
  }
  // Disk `disk` in the drive without any label.
  native::DiskChange Unlabelled(int disk) const {
    return native::DiskChange{'A', disks_[(size_t)disk - 1]->path(), ""};
  }

  // Prepares from A:\SFX.EXE and runs one extraction into C:\out.
  int Run() { return RunFrom("A:\\SFX.EXE"); }

  // Copies every disk but `skipDisk` into folders Disk1, Disk2... of C:\`setFolder`.
  void CopyTo(const std::string& setFolder, int skipDisk) {
    std::filesystem::remove_all(target_->HostPath(setFolder));
    for (size_t i = 0; i < disks_.size(); i++) {
      if ((int)i + 1 == skipDisk) continue;
      std::string folder = target_->HostPath(setFolder + "/Disk" + std::to_string(i + 1));
      std::filesystem::create_directories(folder);
      for (const auto& file : std::filesystem::directory_iterator(disks_[i]->path()))
        std::filesystem::copy_file(file.path(), folder + "/" + file.path().filename().string());
    }
  }

  // Prepares from `image` and runs one extraction into C:\out.
  int RunFrom(const std::string& image) {
    int prepared = fixture::PrepareForTest(image, image_.config);
    EXPECT_EQ(prepared, 0) << testing::PrintToString(BoxTexts());
    if (prepared) return -1;
    lstrcpyA(gSession.targetFolder, "C:\\out");
    gSession.overwriteAll = true;
    return RunExtraction();
  }

  // The builder's mark of the set as laid out: the CRC-32 of each piece the
  // stub opens by name (all but the image), its first bytes then its size.
  void MarkSet(bool exePieces) {
    uLong crc = crc32(0L, Z_NULL, 0);
    uint16_t pieces = 0;
    for (size_t i = exePieces ? 1 : 0; i < disks_.size(); i++, pieces++) {
      Bytes piece = fixture::ReadFile(*disks_[i] / (exePieces ? "SFX.EXE" : "SFX.ZIP"));
      uint8_t size[4] = {(uint8_t)piece.size(), (uint8_t)(piece.size() >> 8),
                         (uint8_t)(piece.size() >> 16), (uint8_t)(piece.size() >> 24)};
      crc = crc32(crc, piece.data(), (uInt)std::min<size_t>(piece.size(), SET_MARK_HEAD_BYTES));
      crc = crc32(crc, size, 4);
    }
    image_.config.setPieces = pieces;
    image_.config.setMark = (uint32_t)crc;
  }

  // Whether the piece open now is disk `disk`'s: the one piece of its size.
  bool PieceOpen(int disk, bool exePieces = true) const {
    if (ArchiveFile() == 0) return false;
    LONG size = _llseek(ArchiveFile(), 0, FILE_END);
    std::string name = exePieces ? "SFX.EXE" : "SFX.ZIP";
    return size == (LONG)std::filesystem::file_size(*disks_[(size_t)disk - 1] / name);
  }

  void ExpectExtracted(const std::vector<RawEntry>& entries) {
    for (const RawEntry& e : entries) {
      Bytes data = e.method == 8 ? fixture::MakeData("text", 5000) : e.data;
      EXPECT_EQ(fixture::ReadFile(target_->HostPath("out/" + e.name)), data) << e.name;
    }
  }

  std::unique_ptr<fixture::TempDrive> target_;
  std::vector<std::unique_ptr<fixture::TempDir>> disks_;
  fixture::Image image_;
};

TEST_F(MultiDiskTest, EntryDataCrossesPiecesWithExeAndZipPieces) {
  std::vector<RawEntry> entries = Entries();
  Bytes archive = SpannedArchive(entries);
  for (bool exe : {true, false}) {
    SCOPED_TRACE(exe ? ".EXE pieces" : ".ZIP pieces");
    // Cuts inside big.bin and inside sub/c.txt's Deflate stream.
    MakeSet(archive, {kBigData + 3000, kBigData + 9000 + 30 + 9 + 100}, exe);
    ASSERT_EQ(disks_.size(), 3u);
    // Disk 1 is asked for at start-up and at the start of the run; then
    // "insert disk 2" and "insert disk 3" are answered with OK after a swap.
    native::ScriptDiskChanges({Swap(2), Swap(3)});
    ASSERT_EQ(Run(), 0) << testing::PrintToString(BoxTexts());
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"Please insert disk 2 in drive A:.",
                                                    "Please insert disk 3 in drive A:."}));
    EXPECT_TRUE(PieceOpen(3, exe));  // the walk ended on the last disk
    ExpectExtracted(entries);
    native::ClearBoxes();
    fixture::ReleaseTestState();
    Insert(1);
  }
}

TEST_F(MultiDiskTest, WrongDiskAskedAgainThenRightDisk) {
  std::vector<RawEntry> entries = Entries();
  MakeSet(SpannedArchive(entries), {kBigData + 3000});
  disks_.push_back(std::make_unique<fixture::TempDir>());  // an unrelated disk 3
  // The user first inserts disk 3, is asked again, then inserts disk 2.
  native::ScriptDiskChanges({Swap(3), Swap(2)});
  ASSERT_EQ(Run(), 0) << testing::PrintToString(BoxTexts());
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"Please insert disk 2 in drive A:.",
                                                  "Please insert disk 2 in drive A:."}));
  ExpectExtracted(entries);
}

TEST_F(MultiDiskTest, UnreadableLabelsAndGivingUp) {
  std::vector<RawEntry> entries = Entries();
  const std::string insert = "Please insert disk 2 in drive A:.";
  const std::string noLabel =
      "The disk in the drive appears to be\nmissing or has an incorrect label.\nInsert disk number "
      "2.";
  // After "insert disk 2", the disk put in shows no label.
  enum Change { NONE, DISK2, DISK2_UNLABELLED, EMPTY_UNLABELLED };
  struct Case {
    const char* what;
    std::vector<int> answers;
    std::vector<Change> changes;
    int result;
    std::vector<std::string> boxes;
  };
  const Case cases[] = {
      // Retry after the label is there: the run goes on.
      {"retry", {IDOK, IDRETRY}, {DISK2_UNLABELLED, DISK2}, 0, {insert, noLabel}},
      // Ignore takes the disk as it is; without a piece on it the run ends.
      {"ignore",
       {IDOK, IDIGNORE},
       {EMPTY_UNLABELLED, NONE},
       ABORT_STOP,
       {insert, noLabel, kHeaderCorrupt}},
      {"abort", {IDOK, IDABORT}, {DISK2_UNLABELLED, NONE}, ABORT_STOP, {insert, noLabel}},
      {"cancel", {IDCANCEL}, {NONE}, ABORT_STOP, {insert}},
  };
  fixture::TempDir empty;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MakeSet(SpannedArchive(entries), {kBigData + 3000});
    std::vector<native::DiskChange> changes;
    for (Change change : c.changes)
      changes.push_back(change == DISK2              ? Swap(2)
                        : change == DISK2_UNLABELLED ? Unlabelled(2)
                        : change == EMPTY_UNLABELLED ? native::DiskChange{'A', empty.path(), ""}
                                                     : native::DiskChange{});
    native::ScriptAnswers(c.answers);
    native::ScriptDiskChanges(changes);
    int result = Run();
    EXPECT_EQ(result, c.result) << testing::PrintToString(BoxTexts());
    EXPECT_EQ(BoxTexts(), c.boxes);
    if (result == 0) ExpectExtracted(entries);
    native::ClearBoxes();
    fixture::ReleaseTestState();
  }
}

TEST_F(MultiDiskTest, SplitSignatureBlockBoundaryAndShortReads) {
  // Piece 1 ends after the first 2048-byte block of a.txt's data: the next
  // block read gets 0 bytes and the whole block comes from piece 2. Then
  // the signature of the next local header is split across pieces.
  RawEntry a = StoredEntry("a.txt", fixture::MakeData("random", 4096, 5));
  RawEntry b = StoredEntry("b.txt", Text("second"));
  Bytes archive = SpannedArchive({a, b});
  const size_t aData = 4 + 30 + 5;  // first byte of a.txt's data
  {
    SCOPED_TRACE("piece ends at a block boundary");
    MakeSet(archive, {aData + 2048});
    native::ScriptDiskChanges({Swap(2)});
    ASSERT_EQ(Run(), 0) << testing::PrintToString(BoxTexts());
    EXPECT_EQ(fixture::ReadFile(target_->HostPath("out/a.txt")), a.data);
    EXPECT_EQ(fixture::ReadFile(target_->HostPath("out/b.txt")), b.data);
    native::ClearBoxes();
    fixture::ReleaseTestState();
  }
  {
    SCOPED_TRACE("signature split: its first bytes are dropped and read anew");
    MakeSet(archive, {aData + 4096 + 2});
    // Piece 2 repeats the whole signature: prepend the two dropped bytes.
    Bytes second = fixture::ReadFile(*disks_[1] / "SFX.EXE");
    second.insert(second.begin(), {'P', 'K'});
    fixture::WriteFile(*disks_[1] / "SFX.EXE", second);
    native::ScriptDiskChanges({Swap(2)});
    ASSERT_EQ(Run(), 0) << testing::PrintToString(BoxTexts());
    EXPECT_EQ(fixture::ReadFile(target_->HostPath("out/b.txt")), b.data);
    native::ClearBoxes();
    fixture::ReleaseTestState();
  }
  {
    SCOPED_TRACE("signature short again on the new piece: code 8");
    MakeSet(archive, {aData + 4096 + 2});
    fixture::WriteFile(*disks_[1] / "SFX.EXE", Text("PK"));
    native::ScriptDiskChanges({Swap(2)});
    EXPECT_EQ(Run(), ABORT_STOP);
    ASSERT_EQ(BoxTexts().size(), 2u);
    EXPECT_EQ(BoxTexts()[1],
              "Error reading A:\\SFX.EXE.  Possible cause: bad disk or file transfer error. <8>");
    native::ClearBoxes();
    fixture::ReleaseTestState();
  }
}

TEST_F(MultiDiskTest, WalkEndsAtTheFirstCentralHeaderWithoutAskingForMore) {
  std::vector<RawEntry> entries = Entries();
  Bytes archive = SpannedArchive(entries);
  // Everything up to the central directory's first bytes on disk 1; the rest
  // would be on a disk 2 that never comes.
  size_t central = 0;
  for (size_t i = archive.size() - 4; i > 0; i--)
    if (archive[i] == 'P' && archive[i + 1] == 'K' && archive[i + 2] == 1 && archive[i + 3] == 2)
      central = i;
  ASSERT_GT(central, 0u);
  MakeSet(archive, {central + 10});
  ASSERT_EQ(Run(), 0) << testing::PrintToString(BoxTexts());
  EXPECT_TRUE(BoxTexts().empty());
  ExpectExtracted(entries);
}

TEST_F(MultiDiskTest, SkippedDataCarriesOnToTheNextPiece) {
  // big.bin exists and the user declines to overwrite it: its data, which
  // runs onto disk 2, is passed over and the walk goes on after it there.
  std::vector<RawEntry> entries = Entries();
  MakeSet(SpannedArchive(entries), {kBigData + 3000});
  fixture::WriteFile(target_->HostPath("out/big.bin"), std::string("keep"));
  int prepared = fixture::PrepareForTest("A:\\SFX.EXE", image_.config);
  ASSERT_EQ(prepared, 0);
  lstrcpyA(gSession.targetFolder, "C:\\out");
  gSession.overwriteAll = false;
  native::ScriptAnswers({IDNO, IDOK});
  native::ScriptDiskChanges({{}, Swap(2)});
  ASSERT_EQ(RunExtraction(), 0) << testing::PrintToString(BoxTexts());
  EXPECT_EQ(fixture::ReadFile(target_->HostPath("out/big.bin")), Text("keep"));
  EXPECT_EQ(fixture::ReadFile(target_->HostPath("out/sub/c.txt")), fixture::MakeData("text", 5000));
}

// A next piece with nothing in it while a Deflate entry's data goes on: the
// entry ends short and is reported as damage; no disk beyond the set is
// asked for.
TEST_F(MultiDiskTest, AnEmptyNextPieceInsideAnEntryIsDamage) {
  std::vector<RawEntry> entries = Entries();
  MakeSet(SpannedArchive(entries), {kBigData + 9000 + 30 + 9 + 100});
  ASSERT_EQ(disks_.size(), 2u);
  fixture::WriteFile(*disks_[1] / "SFX.EXE", Bytes());
  native::ScriptDiskChanges({Swap(2)});
  EXPECT_EQ(Run(), ABORT_STOP);
  ASSERT_EQ(BoxTexts().size(), 2u) << testing::PrintToString(BoxTexts());
  EXPECT_EQ(BoxTexts()[0], "Please insert disk 2 in drive A:.");
  EXPECT_EQ(BoxTexts()[1],
            "ZIP damaged: file C:\\out\\sub\\c.txt: less data than the 5000 bytes declared.  "
            "Possible cause: file transfer error.");
  EXPECT_EQ(gSession.exitCode, EXIT_DAMAGED);
  EXPECT_FALSE(fixture::FileExists(target_->HostPath("out/sub/c.txt")));
  EXPECT_EQ(fixture::ReadFile(target_->HostPath("out/big.bin")), entries[1].data);
}

// An entry of more than 2 GiB, declined, is passed over piece by piece (each
// under 2 GiB, as the builder writes them): no seek takes more than the
// signed 32-bit range. The pieces are sparse files, so nothing is written.
TEST_F(MultiDiskTest, DecliningAnEntryOfMoreThan2GiBSkipsItPieceByPiece) {
  const uint32_t hole = 0x48000000u;  // 1.125 GiB in each piece
  std::vector<RawEntry> entries = {StoredEntry("a.txt", Text("first file")),
                                   StoredEntry("huge.bin", Text("h")),
                                   StoredEntry("c.txt", Text("after"))};
  const size_t hugeData = 4 + 30 + 5 + 10 + 30 + 8;
  MakeSet(SpannedArchive(entries), {hugeData + 1});
  ASSERT_EQ(disks_.size(), 2u);
  // huge.bin declares its byte and both holes.
  Bytes first = fixture::ReadFile(*disks_[0] / "SFX.EXE");
  const std::string name = "huge.bin";
  auto at = std::search(first.begin(), first.end(), name.begin(), name.end());
  ASSERT_NE(at, first.end());
  size_t header = (size_t)(at - first.begin()) - 30;
  uint32_t declared = 1 + 2 * hole;
  for (size_t field : {18, 22})
    for (int i = 0; i < 4; i++) first[header + field + i] = (uint8_t)(declared >> (8 * i));
  fixture::WriteFile(*disks_[0] / "SFX.EXE", first);
  ASSERT_EQ(truncate((*disks_[0] / "SFX.EXE").c_str(), (off_t)first.size() + hole), 0);
  Bytes second = fixture::ReadFile(*disks_[1] / "SFX.EXE");
  int fd = open((*disks_[1] / "SFX.EXE").c_str(), O_WRONLY | O_TRUNC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(pwrite(fd, second.data(), second.size(), (off_t)hole), (ssize_t)second.size());
  close(fd);

  fixture::WriteFile(target_->HostPath("out/huge.bin"), std::string("keep"));
  ASSERT_EQ(fixture::PrepareForTest("A:\\SFX.EXE", image_.config), 0)
      << testing::PrintToString(BoxTexts());
  lstrcpyA(gSession.targetFolder, "C:\\out");
  gSession.overwriteAll = false;
  native::ScriptAnswers({IDNO, IDOK});
  native::ScriptDiskChanges({{}, Swap(2)});
  ASSERT_EQ(RunExtraction(), 0) << testing::PrintToString(BoxTexts());
  EXPECT_EQ(fixture::ReadFile(target_->HostPath("out/huge.bin")), Text("keep"));
  EXPECT_EQ(fixture::ReadFile(target_->HostPath("out/c.txt")), Text("after"));
  EXPECT_EQ(fixture::ReadFile(target_->HostPath("out/a.txt")), Text("first file"));
}

// Disk 0 stands for the last disk of a set: it is asked for with message 2,
// which names no number.
TEST_F(MultiDiskTest, LastDiskIsAskedForWithoutANumber) {
  MakeSet(SpannedArchive(Entries()), {kBigData + 3000});
  ASSERT_EQ(fixture::PrepareForTest("A:\\SFX.EXE", image_.config), 0);
  const struct {
    const char* what;
    int answer;
    int code;
  } cases[] = {{"OK once the last disk is in", IDOK, 0}, {"Cancel", IDCANCEL, ABORT_STOP}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    native::ClearBoxes();
    Insert(1);
    native::ScriptAnswers({c.answer});
    native::ScriptDiskChanges({native::DiskChange{'A', disks_[1]->path(), "PKBACK# 000"}});
    EXPECT_EQ(fixture::RunWithRecovery([] { PromptForDisk(0, true); }), c.code);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Please insert last disk of set in drive A:."});
    if (c.code == 0) EXPECT_TRUE(PieceOpen(2));  // the disk that was put in
  }
}

// A piece is named like the image with the extension replaced; an image
// name without one gets it appended, and a dot in a folder name is no
// extension.
TEST_F(MultiDiskTest, PieceNamesOfImagePathsWithoutADot) {
  MakeSet(SpannedArchive(Entries()), {kBigData + 3000});
  ASSERT_EQ(fixture::PrepareForTest("A:\\SFX.EXE", image_.config), 0);
  Bytes first = fixture::ReadFile(*disks_[0] / "SFX.EXE");
  std::filesystem::create_directories(*disks_[0] / "v1.2");
  static bool exeName;
  const struct {
    const char* imagePath;
    bool exe;
    const char* piece;  // the only file of that name on the disk
  } cases[] = {
      {"A:\\SETUP", true, "SETUP.EXE"},
      {"A:\\SETUP", false, "SETUP.ZIP"},
      {"A:\\v1.2\\SETUP", true, "v1.2/SETUP.EXE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.imagePath + std::string(c.exe ? " .EXE" : " .ZIP"));
    native::ClearBoxes();
    fixture::WriteFile(*disks_[0] / c.piece, first);
    lstrcpyA(gSession.imagePath, c.imagePath);
    exeName = c.exe;
    EXPECT_EQ(fixture::RunWithRecovery([] { PromptForDisk(1, exeName); }), 0);
    EXPECT_TRUE(BoxTexts().empty()) << testing::PrintToString(BoxTexts());
    EXPECT_NE(ArchiveFile(), 0);
    std::filesystem::remove(*disks_[0] / c.piece);
  }
}

// A set copied from its disks into folders disk1\, disk2\... on a hard disk:
// each piece is found in the sibling folder named for its disk, with no
// prompt; a missing folder falls back to the prompt, and on a removable
// drive only the labels count, as before.
TEST_F(MultiDiskTest, SetCopiedToFoldersNeedsNoPrompt) {
  std::vector<RawEntry> entries = Entries();
  Bytes archive = SpannedArchive(entries);
  for (bool exe : {true, false}) {
    SCOPED_TRACE(exe ? ".EXE pieces" : ".ZIP pieces");
    MakeSet(archive, {kBigData + 3000, kBigData + 9000 + 30 + 9 + 100}, exe);
    CopyTo("set", 0);
    ASSERT_EQ(RunFrom("C:\\set\\Disk1\\SFX.EXE"), 0) << testing::PrintToString(BoxTexts());
    EXPECT_TRUE(BoxTexts().empty()) << testing::PrintToString(BoxTexts());
    EXPECT_TRUE(PieceOpen(3, exe));
    ExpectExtracted(entries);
    fixture::ReleaseTestState();
    std::filesystem::remove_all(target_->HostPath("out"));
  }
  {
    SCOPED_TRACE("disk 2 not copied: asked for, Abort ends the run");
    MakeSet(archive, {kBigData + 3000});
    CopyTo("set", 2);
    native::ScriptAnswers({IDABORT});
    EXPECT_EQ(RunFrom("C:\\set\\Disk1\\SFX.EXE"), ABORT_STOP);
    EXPECT_EQ(BoxTexts().size(), 1u) << testing::PrintToString(BoxTexts());
    native::ClearBoxes();
    fixture::ReleaseTestState();
  }
  {
    SCOPED_TRACE("a removable drive goes by its labels only");
    MakeSet(archive, {kBigData + 3000});
    fixture::TempDir media;
    std::filesystem::create_directories(media.path() + "/disk1");
    std::filesystem::create_directories(media.path() + "/disk2");
    std::filesystem::copy_file(*disks_[0] / "SFX.EXE", media.path() + "/disk1/SFX.EXE");
    std::filesystem::copy_file(*disks_[1] / "SFX.EXE", media.path() + "/disk2/SFX.EXE");
    native::MapDrive('B', media.path(), true);
    native::SetVolumeLabel('B', Label(1));
    // The label stays "disk 1": the prompt for disk 2 comes, Cancel ends it.
    native::ScriptAnswers({IDCANCEL});
    EXPECT_EQ(RunFrom("B:\\disk1\\SFX.EXE"), ABORT_STOP);
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"Please insert disk 2 in drive B:."}));
    native::ClearBoxes();
    fixture::ReleaseTestState();
  }
}

// With the builder's mark, the copied pieces are taken only when they are
// the set's own: a piece from another set (here one byte changed at its
// head) or a missing one makes the image ask for its disks as usual.
TEST_F(MultiDiskTest, ACopiedSetIsTakenOnlyWhenItsMarkMatches) {
  std::vector<RawEntry> entries = Entries();
  Bytes archive = SpannedArchive(entries);
  for (bool exe : {true, false}) {
    const char* pieceName = exe ? "SFX.EXE" : "SFX.ZIP";
    struct Case {
      const char* what;
      int changedDisk;  // 0: none
      int skipDisk;     // 0: none
    };
    const Case cases[] = {
        {"the set's own pieces", 0, 0},
        {"disk 2 from another set", 2, 0},
        {"the last disk from another set", 3, 0},
        {"disk 3 missing", 0, 3},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(exe ? ".EXE pieces: " : ".ZIP pieces: ") + c.what);
      MakeSet(archive, {kBigData + 3000, kBigData + 9000 + 30 + 9 + 100}, exe);
      MarkSet(exe);
      CopyTo("set", c.skipDisk);
      if (c.changedDisk) {
        std::string path =
            target_->HostPath("set/Disk" + std::to_string(c.changedDisk) + "/" + pieceName);
        Bytes piece = fixture::ReadFile(path);
        piece[10] ^= 0x20;
        fixture::WriteFile(path, piece);
      }
      bool ours = !c.changedDisk && !c.skipDisk;
      if (!ours) native::ScriptAnswers({IDABORT});
      int code = RunFrom("C:\\set\\Disk1\\SFX.EXE");
      if (ours) {
        EXPECT_EQ(code, 0) << testing::PrintToString(BoxTexts());
        EXPECT_TRUE(BoxTexts().empty()) << testing::PrintToString(BoxTexts());
        ExpectExtracted(entries);
      } else {
        // The first piece asked for by name is refused with the rest.
        EXPECT_EQ(code, ABORT_STOP);
        EXPECT_EQ(BoxTexts(),
                  (std::vector<std::string>{
                      std::string("The disk in the drive appears to be\nmissing or has an "
                                  "incorrect label.\nInsert disk number ") +
                      (exe ? "2." : "1.")}));
        EXPECT_FALSE(std::filesystem::exists(target_->HostPath("out/sub/c.txt")));
      }
      native::ClearBoxes();
      fixture::ReleaseTestState();
      std::filesystem::remove_all(target_->HostPath("out"));
    }
  }
}

// With the piece table (every set the builder writes has one) the image
// vouches for whole pieces: a piece changed where no head check looks, and
// changed consistently so that its entry still extracts without a CRC
// failure, ends the run as damaged before a byte of it is used; a piece
// cut short too. Disk 1's piece ends where the table says, so a signature
// appended to the image is never read as archive bytes.
TEST_F(MultiDiskTest, APieceTableVouchesForWholePieces) {
  // Piece 2 begins 100 bytes into pad.bin's data, so that b.txt's local
  // header lies past its first 64 bytes.
  const Bytes genuine = Text("the genuine text"), altered = Text("the altered text");
  std::vector<RawEntry> entries = {StoredEntry("a.txt", Text("first file")),
                                   StoredEntry("pad.bin", fixture::MakeData("random", 300, 9)),
                                   StoredEntry("b.txt", genuine)};
  Bytes archive = SpannedArchive(entries);
  const size_t padData = 4 + 30 + 5 + 10 + 30 + 7;
  const char kDamaged[] =
      "Zip file is damaged, truncated, or has been changed since it was created.   If you "
      "downloaded this file, try downloading again.";
  enum Change { NONE, ALTER_B, CUT_SHORT, SIGN_DISK1 };
  struct Case {
    const char* what;
    Change change;
    bool whole;  // the run extracts everything
  };
  const Case cases[] = {
      {"as built", NONE, true},
      {"b.txt altered on piece 2 with its CRC to match", ALTER_B, false},
      {"piece 2 a byte short", CUT_SHORT, false},
      {"disk 1 signed: a certificate table after its piece", SIGN_DISK1, true},
  };
  for (bool exe : {true, false}) {
    const char* pieceName = exe ? "SFX.EXE" : "SFX.ZIP";
    for (const Case& c : cases) {
      if (c.change == SIGN_DISK1 && !exe) continue;  // the .ZIP piece is no image
      SCOPED_TRACE(std::string(exe ? ".EXE pieces: " : ".ZIP pieces: ") + c.what);
      MakeSet(archive, {padData + 100}, exe, true);
      Bytes second = fixture::ReadFile(*disks_[1] / pieceName);
      if (c.change == ALTER_B) {
        auto name = std::search(second.begin(), second.end(), "b.txt", "b.txt" + 5);
        ASSERT_NE(name, second.end());
        size_t header = (size_t)(name - second.begin()) - 30;
        ASSERT_GT(header, 64u);
        std::copy(altered.begin(), altered.end(), second.begin() + (long)header + 30 + 5);
        uint32_t crc = fixture::Crc32(altered.data(), altered.size());
        for (int i = 0; i < 4; i++) second[header + 14 + i] = (uint8_t)(crc >> (8 * i));
      } else if (c.change == CUT_SHORT) {
        second.pop_back();
      }
      fixture::WriteFile(*disks_[1] / pieceName, second);
      if (c.change == SIGN_DISK1) {
        // Padding to 8 bytes, then a table whose bytes the walk would take
        // for pad.bin's data, or for a record.
        Bytes first = fixture::ReadFile(*disks_[0] / "SFX.EXE");
        first.resize((first.size() + 7) / 8 * 8, 0);
        Bytes table = {0x40, 0x05, 0, 0, 0, 2, 2, 0, 'P', 'K', 3, 4};
        table.resize(0x540, 0x30);
        first.insert(first.end(), table.begin(), table.end());
        fixture::WriteFile(*disks_[0] / "SFX.EXE", first);
      }
      native::ScriptDiskChanges({Swap(2)});
      int code = Run();
      if (c.whole) {
        EXPECT_EQ(code, 0) << testing::PrintToString(BoxTexts());
        ExpectExtracted(entries);
      } else {
        EXPECT_EQ(code, ABORT_STOP);
        EXPECT_EQ(gSession.exitCode, EXIT_DAMAGED);
        EXPECT_EQ(BoxTexts(),
                  (std::vector<std::string>{"Please insert disk 2 in drive A:.", kDamaged}));
        EXPECT_EQ(fixture::ReadFile(target_->HostPath("out/a.txt")), Text("first file"));
        // pad.bin runs on into piece 2: nothing of it, or of b.txt, stays.
        EXPECT_FALSE(fixture::FileExists(target_->HostPath("out/pad.bin")));
        EXPECT_FALSE(fixture::FileExists(target_->HostPath("out/b.txt")));
      }
      native::ClearBoxes();
      fixture::ReleaseTestState();
      std::filesystem::remove_all(target_->HostPath("out"));
    }
  }
}

}  // namespace
