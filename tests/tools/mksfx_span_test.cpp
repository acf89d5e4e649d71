// Multi-disk sets from mksfx --span: the pieces' sizes, names and labels,
// the disk numbers other tools read, the stub's native core extracting the
// set disk by disk, --list and --verify on sets, and what is refused.
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <functional>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/recovery.h"
#include "core/session.h"
#include "crypt/crypt.h"
#include "extract/reader.h"
#include "platform/native/native_control.h"
#include "support/extract_harness.h"
#include "support/zip_builder.h"
#include "tools/mksfx_support.h"

namespace mksfx_test {
namespace {

namespace fs = std::filesystem;

// Many small entries with names of many lengths, so that the cuts of a
// sweep of disk sizes fall on every kind of stretch: signatures, local
// headers with their names and extra fields, encryption headers,
// descriptors, data and the central directory.
std::map<std::string, Bytes> ManyFiles() {
  std::map<std::string, Bytes> files;
  for (int i = 0; i < 24; i++) {
    std::string name = "n" + std::string(size_t(i * 37 % 90 + 1), 'x') + std::to_string(i) + ".txt";
    files[name] = i % 3 == 0 ? NoiseData(size_t(i * 41), uint32_t(i)) : TextData(size_t(i % 7));
  }
  files["noise.bin"] = NoiseData(2500, 3);
  files["deep/folder/inner.txt"] = TextData(40);
  return files;
}

// What one native run over a set gave.
struct SetRun {
  int code = -1;
  std::vector<std::string> boxes;
  std::map<std::string, Bytes> files;  // below the target folder
};

std::map<std::string, Bytes> FilesBelow(const std::string& folder) {
  std::map<std::string, Bytes> files;
  if (!fs::exists(folder)) return files;
  for (const auto& item : fs::recursive_directory_iterator(folder))
    if (item.is_regular_file())
      files[fs::relative(item.path(), folder).generic_string()] = ReadFile(item.path().string());
  return files;
}

class SpanTest : public MksfxTest {
 protected:
  void SetUp() override {
    MksfxTest::SetUp();
    if (IsSkipped()) return;
    root_ = scratch_ / "set";
    fs::create_directories(root_);
    output_ = root_ + "/setup.exe";
  }

  // Runs mksfx with the test stub; stdout and stderr together.
  RunResult Mksfx(const std::string& args) {
    return Shell(kMksfx + " " + StubArg() + " " + args + " 2>&1");
  }
  RunResult BuildSet(const std::string& args, const std::string& input) {
    return Mksfx(args + " -o " + Quote(output_) + " " + Quote(input));
  }
  std::string Disk(int disk) const { return root_ + "/disk" + std::to_string(disk); }
  int Disks() const {
    int n = 0;
    while (fs::exists(Disk(n + 1))) n++;
    return n;
  }

  // The core over the set, as a user runs it: disk 1 in drive A:, the image
  // started from A:\setup.exe, each prompt for the next disk answered after
  // its folder and label were swapped in.
  SetRun ExtractNatively(const std::string& password = "") {
    return ExtractFrom("A:\\setup.exe", password, [this] {
      native::MapDrive('A', Disk(1), true);
      native::SetVolumeLabel('A', "PKBACK# 001");
      std::vector<native::DiskChange> changes;
      for (int disk = 2; disk <= Disks(); disk++) {
        char label[16];
        snprintf(label, sizeof label, "PKBACK# %03d", disk);
        changes.push_back({'A', Disk(disk), label});
      }
      native::ScriptDiskChanges(changes);
    });
  }

  // One run of the core from `image` into C:\out, after `arrange` has set
  // up the drives and answers.
  SetRun ExtractFrom(const std::string& image, const std::string& password,
                     const std::function<void()>& arrange) {
    native::Reset();
    SetRun run;
    {
      fixture::TempDrive target('C');
      arrange();
      SfxConfig config = ConfigOf(ReadFile(Disk(1) + "/setup.EXE"));
      if (fixture::PrepareForTest(image, config) == 0) {
        if (!password.empty()) StorePassword(password.c_str());
        lstrcpyA(gSession.targetFolder, "C:\\out");
        gSession.overwriteAll = true;
        run.code = RunExtraction();
      }
      run.boxes = fixture::BoxTexts();
      run.files = FilesBelow(target.HostPath("out"));
      fixture::ReleaseTestState();
    }
    native::Reset();
    return run;
  }

  // The disk whose piece holds the first central header: the last one the
  // stub asks for.
  int CentralDisk() {
    RunResult list = Shell(kMksfx + " --list " + Quote(output_));
    size_t at = list.output.find("central directory on disk ");
    return at == std::string::npos ? 0 : atoi(list.output.c_str() + at + 26);
  }

  std::vector<std::string> InsertPrompts(int upTo) {
    std::vector<std::string> prompts;
    for (int disk = 2; disk <= upTo; disk++)
      prompts.push_back("Please insert disk " + std::to_string(disk) + " in drive A:.");
    return prompts;
  }

  void ExpectExtractsWhole(const std::map<std::string, Bytes>& files,
                           const std::string& password = "") {
    SetRun run = ExtractNatively(password);
    EXPECT_EQ(run.code, 0) << testing::PrintToString(run.boxes);
    EXPECT_EQ(run.boxes, InsertPrompts(CentralDisk()));
    EXPECT_EQ(run.files.size(), files.size());
    for (const auto& [name, data] : files) EXPECT_TRUE(run.files[name] == data) << name;
  }

  std::string root_, output_;
};

uint64_t FileSize(const std::string& path) {
  return fs::exists(path) ? uint64_t(fs::file_size(path)) : 0;
}

TEST_F(SpanTest, PiecesFitTheirDisksCarryTheirLabelsAndOtherToolsJoinThem) {
  for (bool exe : {true, false}) {
    SCOPED_TRACE(exe ? ".EXE pieces" : ".ZIP pieces");
    const uint64_t size = 3000;
    RunResult r = BuildSet("--span 3000" + std::string(exe ? "" : " --parts zip"), source_);
    ASSERT_EQ(r.status, 0) << r.output;
    int disks = Disks();
    ASSERT_GE(disks, 4);
    std::string piece = exe ? "setup.EXE" : "setup.ZIP";
    for (int disk = 1; disk <= disks; disk++) {
      SCOPED_TRACE("disk " + std::to_string(disk));
      // Everything on a disk fits it; only the last disk may be short.
      uint64_t used = FileSize(Disk(disk) + "/" + piece) +
                      (exe || disk > 1 ? 0 : FileSize(Disk(1) + "/setup.EXE"));
      EXPECT_LE(used, size);
      if (disk < disks) EXPECT_GT(used, size - 300);
      std::vector<std::string> names;
      for (const auto& item : fs::directory_iterator(Disk(disk)))
        names.push_back(item.path().filename());
      std::sort(names.begin(), names.end());
      std::vector<std::string> expected = {piece};
      if (disk == 1 && !exe) expected = {"setup.EXE", "setup.ZIP"};
      EXPECT_EQ(names, expected);
      char label[32];
      snprintf(label, sizeof label, "\"PKBACK# %03d\"", disk);
      EXPECT_NE(r.output.find(label), std::string::npos) << r.output;
    }

    Bytes image = ReadFile(Disk(1) + "/setup.EXE");
    SfxConfig c = ConfigOf(image);
    EXPECT_EQ(+c.flags,
              +(SFX_MULTI_DISK | SFX_CRC_SKIPS_SIGNING_FIELDS | (exe ? SFX_PARTS_ARE_EXE : 0u)));
    EXPECT_EQ(c.endRecordOffset, 0u);
    // The piece starts the archive with the spanning signature.
    Bytes first =
        exe ? Bytes(image.begin() + c.archiveStart, image.end()) : ReadFile(Disk(1) + "/" + piece);
    EXPECT_EQ(Get32(first, 0), 0x08074B50u);
    // The disk-1 image keeps the stub's sections; the rest is plain data:
    // the piece table, one entry for each disk with the size and SHA-256
    // of its piece (on disk 1 with .EXE pieces, of what follows
    // archiveStart), then the header strings.
    EXPECT_EQ(c.pieceTable, stub_.size());
    ASSERT_EQ(c.pieceCount, disks);
    EXPECT_EQ(c.headerStart, c.pieceTable + 36u * disks);
    for (int disk = 1; disk <= disks; disk++) {
      Bytes bytes = disk == 1 && exe ? first : ReadFile(Disk(disk) + "/" + piece);
      size_t entry = c.pieceTable + 36u * (disk - 1);
      EXPECT_EQ(Get32(image, entry), bytes.size()) << disk;
      EXPECT_EQ(Bytes(image.begin() + entry + 4, image.begin() + entry + 36), Sha256Of(bytes))
          << disk;
    }
    // but for the PE checksum, which holds for the disk-1 file.
    Bytes head(image.begin(), image.begin() + kStubConfigAt);
    size_t checkSum = ReadPe(stub_).optionalHeader + 64;
    EXPECT_EQ(Get32(head, checkSum), PeFileChecksum(image));
    Put32(head, checkSum, Get32(stub_, checkSum));
    EXPECT_TRUE(std::equal(stub_.begin(), stub_.begin() + kStubConfigAt, head.begin()));
    if (!exe) EXPECT_EQ(image.size() % 512, 0u);

    RunResult verify = Shell(kMksfx + " --verify " + Quote(output_));
    EXPECT_EQ(verify.status, 0) << verify.output;

    // Info-ZIP's zip joins the pieces by the disk numbers and offsets in
    // the records when they carry its split names.
    if (!HaveTool("zip") || !HaveTool("unzip")) continue;
    fixture::TempDir split;
    for (int disk = 1; disk <= disks; disk++) {
      char name[16];
      snprintf(name, sizeof name, "s.z%02d", disk);
      fs::copy_file(Disk(disk) + "/" + piece, disk == disks ? split / "s.zip" : split / name);
    }
    RunResult join = Shell("cd " + Quote(split.path()) +
                           " && zip -s 0 s.zip --out joined.zip && unzip -t joined.zip");
    EXPECT_EQ(join.status, 0) << join.output;
  }
}

TEST_F(SpanTest, TheCoreExtractsSetsOfEveryDiskSize) {
  std::string many = scratch_ / "many";
  for (const auto& [name, data] : ManyFiles()) WriteFile(many + "/" + name, data);
  struct Input {
    const char* what;
    std::string command;
    std::string password;
  } inputs[] = {
      {"zip", "zip -q -r ZIP .", ""},
      // Encryption headers, and descriptors after the data.
      {"zip -e to a pipe", "zip -q -e -P pw -r - . | cat > ZIP", "pw"},
  };
  for (const Input& input : inputs) {
    std::string zip = scratch_ / "many.zip";
    ASSERT_EQ(Shell("rm -f " + Quote(zip) + " && cd " + Quote(many) + " && " +
                    std::string(input.command).replace(input.command.find("ZIP"), 3, Quote(zip)))
                  .status,
              0);
    for (uint64_t size : {2700, 2777, 2911, 3060, 3299, 3500, 4096, 6001}) {
      for (bool exe : {true, false}) {
        SCOPED_TRACE(std::string(input.what) + ", --span " + std::to_string(size) +
                     (exe ? " exe" : " zip"));
        RunResult r = BuildSet("--span " + std::to_string(size) + (exe ? "" : " --parts zip"), zip);
        ASSERT_EQ(r.status, 0) << r.output;
        for (int disk = 2; disk <= Disks(); disk++)
          EXPECT_LE(FileSize(Disk(disk) + (exe ? "/setup.EXE" : "/setup.ZIP")), size);
        ExpectExtractsWhole(ManyFiles(), input.password);
      }
    }
  }
}

TEST_F(SpanTest, TheCoreExtractsTheSourceFolder) {
  for (bool exe : {true, false}) {
    SCOPED_TRACE(exe ? ".EXE pieces" : ".ZIP pieces");
    RunResult r = BuildSet("--span 3k" + std::string(exe ? "" : " --parts zip"), source_);
    ASSERT_EQ(r.status, 0) << r.output;
    ExpectExtractsWhole(SourceFiles());
  }
}

// Stored entries of 300 bytes each: every piece holds local headers past
// its first 64 bytes whose data lies whole on it.
std::map<std::string, Bytes> StoredFiles() {
  std::map<std::string, Bytes> files;
  for (int i = 0; i < 30; i++) files["f" + std::to_string(10 + i) + ".txt"] = TextData(10);
  return files;
}

// Changes the data of a stored entry that lies whole in `piece` past its
// first 64 bytes, and its local header's CRC to match: a change that no
// check of the entry itself finds. Returns the entry's name.
std::string AlterAStoredEntry(Bytes& piece) {
  for (size_t at = 64; at + 30 <= piece.size(); at++) {
    if (Get32(piece, at) != 0x04034B50 || Get16(piece, at + 8) != 0) continue;
    size_t data = at + 30 + Get16(piece, at + 26) + Get16(piece, at + 28);
    size_t size = Get32(piece, at + 18);
    if (size == 0 || data + size > piece.size()) continue;
    for (size_t i = data; i < data + size; i++) piece[i] = piece[i] == 'x' ? 'y' : 'x';
    Put32(piece, at + 14, Crc(piece, data, data + size));
    return std::string(piece.begin() + long(at) + 30,
                       piece.begin() + long(at) + 30 + Get16(piece, at + 26));
  }
  return "";
}

// The set as the builder wrote it, copied to a hard disk: disk1\setup.EXE
// finds its other pieces in the sibling folders with no prompt. Each piece
// is checked whole against the image's table before it is used: one
// changed at its head or past it, even with its entry's CRC to match, ends
// the run as damaged; a missing one is asked for by its own number.
TEST_F(SpanTest, ACopiedSetRunsFromItsFoldersByItsMark) {
  std::string zip = scratch_ / "stored.zip";
  std::vector<fixture::RawEntry> entries;
  for (const auto& [name, data] : StoredFiles())
    entries.push_back(fixture::StoredEntry(name, data));
  WriteFile(zip, fixture::BuildArchive(entries));
  ASSERT_EQ(BuildSet("--span 2700", zip).status, 0);
  ASSERT_GE(Disks(), 4);
  const std::string damaged =
      "Zip file is damaged, truncated, or has been changed since it was created.   If you "
      "downloaded "
      "this file, try downloading again.";
  enum Change { NONE, HEAD, PAST_HEAD, MISSING };
  struct Case {
    const char* what;
    Change change;
    int code;
    std::vector<std::string> boxes;
  };
  const Case cases[] = {
      {"the set as written", NONE, 0, {}},
      {"disk 3 from elsewhere", HEAD, ABORT_STOP, {damaged}},
      {"disk 3 changed past its first 64 bytes", PAST_HEAD, ABORT_STOP, {damaged}},
      {"disk 3 missing",
       MISSING,
       ABORT_STOP,
       {"The disk in the drive appears to be\nmissing or has an incorrect label.\nInsert disk "
        "number 3."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string piece = Disk(3) + "/setup.EXE";
    Bytes saved = ReadFile(piece);
    Bytes changed = saved;
    std::string altered;
    if (c.change == HEAD) changed[20] ^= 0x01;
    if (c.change == PAST_HEAD) {
      altered = AlterAStoredEntry(changed);
      ASSERT_FALSE(altered.empty());
    }
    if (c.change == MISSING)
      fs::remove(piece);
    else
      WriteFile(piece, changed);
    SetRun run = ExtractFrom("D:\\disk1\\setup.EXE", "", [&] {
      native::MapDrive('D', root_);
      if (c.code) native::ScriptAnswers({IDABORT});
    });
    WriteFile(piece, saved);
    EXPECT_EQ(run.code, c.code) << testing::PrintToString(run.boxes);
    EXPECT_EQ(run.boxes, c.boxes);
    if (c.code == 0) {
      EXPECT_EQ(run.files, StoredFiles());
    } else {
      EXPECT_LT(run.files.size(), StoredFiles().size());
      // Disk 2's entries were written; nothing of disk 3's.
      EXPECT_GT(run.files.size(), 2u);
      if (!altered.empty()) EXPECT_EQ(run.files.count(altered), 0u) << altered;
    }
  }
}

// Signing disk 1, as a publisher signs an image, appends a certificate
// table after disk 1's share of the archive: the stub and --list read that
// share only as far as the piece table says and go on at disk 2; --verify
// names the signature, and bytes added after signing.
TEST_F(SpanTest, ASignedDiskOneListsVerifiesAndExtracts) {
  for (const char* tool : {"openssl", "osslsigncode"})
    if (!HaveTool(tool)) GTEST_SKIP() << tool << " is not installed";
  ASSERT_EQ(
      Shell("cd " + Quote(scratch_.path()) +
            " && openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out cert.pem -days 2"
            " -subj /CN=folvex-test")
          .status,
      0);
  // The product stub: signing needs the data directories a real program has.
  std::string stub = std::string(SFX_BIN_DIR) + "/sfxstub32.exe";
  if (!fs::exists(stub)) GTEST_SKIP() << stub << " is not built";
  std::map<std::string, Bytes> files;
  for (int i = 0; i < 4; i++)
    files["part" + std::to_string(i) + ".bin"] = NoiseData(40000, uint32_t(i));
  for (const auto& [name, data] : files) WriteFile(scratch_ / ("parts/" + name), data);
  RunResult built = Shell(kMksfx + " --stub " + Quote(stub) + " --span 48k -o " + Quote(output_) +
                          " " + Quote(scratch_ / "parts") + " 2>&1");
  ASSERT_EQ(built.status, 0) << built.output;
  ASSERT_GE(Disks(), 4);
  std::string image = Disk(1) + "/setup.EXE";
  std::string signedImage = scratch_ / "signed.EXE";
  RunResult sign =
      Shell("osslsigncode sign -certs " + Quote(scratch_ / "cert.pem") + " -key " +
            Quote(scratch_ / "key.pem") + " -in " + Quote(image) + " -out " + Quote(signedImage));
  ASSERT_EQ(sign.status, 0) << sign.output;
  fs::rename(signedImage, image);

  RunResult list = Shell(kMksfx + " --list " + Quote(output_));
  EXPECT_EQ(list.status, 0) << list.output;
  EXPECT_NE(list.output.find("central directory on disk " + std::to_string(Disks())),
            std::string::npos)
      << list.output;
  EXPECT_NE(list.output.find("disk 1 signed: certificate table of "), std::string::npos)
      << list.output;
  RunResult verify = Shell(kMksfx + " --verify " + Quote(output_));
  EXPECT_EQ(verify.status, 0) << verify.output;
  EXPECT_NE(verify.output.find("ok      disk 1 signed: a certificate table of "), std::string::npos)
      << verify.output;
  EXPECT_NE(verify.output.find("ok      the piece table vouches for the"), std::string::npos)
      << verify.output;

  // From the disks, and copied to folders.
  ExpectExtractsWhole(files);
  SetRun copied = ExtractFrom("D:\\disk1\\setup.EXE", "", [&] { native::MapDrive('D', root_); });
  EXPECT_EQ(copied.code, 0) << testing::PrintToString(copied.boxes);
  EXPECT_EQ(copied.files, files);

  Bytes grown = ReadFile(image);
  grown.push_back(0x55);
  WriteFile(image, grown);
  verify = Shell(kMksfx + " --verify " + Quote(output_));
  EXPECT_NE(verify.status, 0);
  EXPECT_NE(verify.output.find("FAILED  disk 1 signed, but the certificate table at "),
            std::string::npos)
      << verify.output;
}

// The -o path of a set may name folders not made yet; they are made, as
// the disk folders are. A file in the way is refused with its name.
TEST_F(SpanTest, TheOutputFolderIsMadeWhenItIsNotThere) {
  std::string output = root_ + "/new/deeper/setup.exe";
  RunResult r = Mksfx("--span 2700 -o " + Quote(output) + " " + Quote(source_));
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(fs::exists(root_ + "/new/deeper/disk2/setup.EXE"));
  RunResult verify = Shell(kMksfx + " --verify " + Quote(output));
  EXPECT_EQ(verify.status, 0) << verify.output;

  WriteFile(root_ + "/plain", std::string("a file"));
  r = Mksfx("--span 2700 -o " + Quote(root_ + "/plain/setup.exe") + " " + Quote(source_));
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.output.find("cannot create the folder " + root_ + "/plain"), std::string::npos)
      << r.output;
}

TEST_F(SpanTest, AnImageThatFitsOneDiskIsAPlainImage) {
  RunResult r = BuildSet("--span 1m --parts zip", source_);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(Disks(), 1);
  EXPECT_NE(r.output.find("asks for no disk label"), std::string::npos) << r.output;
  Bytes image = ReadFile(Disk(1) + "/setup.EXE");
  EXPECT_EQ(+ConfigOf(image).flags, +SFX_CRC_SKIPS_SIGNING_FIELDS);
  ExpectSourceFiles(StubEntries(image), SourceFiles());
  EXPECT_FALSE(fs::exists(Disk(1) + "/setup.ZIP"));
  EXPECT_EQ(Shell(kMksfx + " --verify " + Quote(output_)).status, 0);
}

TEST_F(SpanTest, ARebuildLeavesNothingOfTheEarlierSet) {
  ASSERT_EQ(BuildSet("--span 2700 --parts zip", source_).status, 0);
  int before = Disks();
  RunResult r = BuildSet("--span 4000", source_);
  ASSERT_EQ(r.status, 0) << r.output;
  int after = 0;
  while (fs::exists(Disk(after + 1) + "/setup.EXE")) after++;
  ASSERT_LT(after, before);
  for (int disk = 1; disk <= before; disk++) {
    EXPECT_FALSE(fs::exists(Disk(disk) + "/setup.ZIP")) << disk;
    EXPECT_EQ(fs::exists(Disk(disk) + "/setup.EXE"), disk <= after) << disk;
  }
  EXPECT_NE(r.output.find("left from an earlier set"), std::string::npos) << r.output;
  RunResult verify = Shell(kMksfx + " --verify " + Quote(output_));
  EXPECT_EQ(verify.status, 0) << verify.output;

  // The disk-1 image is replaced only when it is an image, as a single
  // output is.
  WriteFile(Disk(1) + "/setup.EXE", std::string("not an image"));
  RunResult refused = BuildSet("--span 4000", source_);
  EXPECT_NE(refused.status, 0);
  EXPECT_NE(refused.output.find("--force"), std::string::npos) << refused.output;
  EXPECT_EQ(BuildSet("--span 4000 --force", source_).status, 0);
}

TEST_F(SpanTest, ListAndVerifyFindTheSetAndNameItsDamage) {
  ASSERT_EQ(BuildSet("--span 2700", source_).status, 0);
  int disks = Disks();
  ASSERT_GE(disks, 4);
  // Given the output name or the disk-1 image itself.
  for (const std::string& path : {output_, Disk(1) + "/setup.EXE"}) {
    RunResult list = Shell(kMksfx + " --list " + Quote(path));
    EXPECT_EQ(list.status, 0) << list.output;
    EXPECT_NE(list.output.find("a set of " + std::to_string(disks) + " disks"), std::string::npos)
        << list.output;
    EXPECT_NE(list.output.find("SFX_MULTI_DISK SFX_PARTS_ARE_EXE"), std::string::npos);
    EXPECT_NE(list.output.find("pieceTable         " + std::to_string(disks) + " entries at "),
              std::string::npos);
    EXPECT_NE(list.output.find("sub/deep/inner.txt"), std::string::npos);
    RunResult verify = Shell(kMksfx + " --verify " + Quote(path));
    EXPECT_EQ(verify.status, 0) << verify.output;
    EXPECT_NE(verify.output.find("the mark for copies of the set matches its pieces (" +
                                 std::to_string(disks - 1) + " files besides the image)"),
              std::string::npos)
        << verify.output;
  }

  struct Damage {
    const char* what;
    int disk;
    std::function<void(Bytes&)> change;  // empty: the disk's piece is gone
    const char* expected;
  };
  const Damage damages[] = {
      {"the last disk missing", disks, nullptr, "FAILED  record walk"},
      {"a data byte changed", 2, [](Bytes& b) { b[b.size() / 2] ^= 0x55; }, "FAILED  entry"},
      {"a central header's disk number", disks,
       [](Bytes& b) {
         size_t at = b.size() - 4;
         while (Get32(b, at) != 0x02014B50) at--;
         Put16(b, at + 34, uint16_t(Get16(b, at + 34) + 1));
       },
       "FAILED  the record walk meets"},
      // Another set's piece: the mark a copied set is checked by no longer holds.
      {"the head of a piece", 2, [](Bytes& b) { b[10] ^= 0x20; },
       "FAILED  the mark for copies of the set does not match its pieces"},
      // What the stub checks each piece by before it uses it.
      {"a byte past the head of a piece", 2, [](Bytes& b) { b[100] ^= 0x20; },
       "FAILED  disk 2's piece is not the one the piece table vouches for (SHA-256)"},
      {"a piece a byte longer", 3, [](Bytes& b) { b.push_back(0); },
       "FAILED  disk 3's piece holds "},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.what);
    std::string piece = Disk(d.disk) + "/setup.EXE";
    Bytes saved = ReadFile(piece);
    if (d.change) {
      Bytes changed = saved;
      d.change(changed);
      WriteFile(piece, changed);
    } else {
      fs::remove(piece);
    }
    RunResult verify = Shell(kMksfx + " --verify " + Quote(output_));
    EXPECT_NE(verify.status, 0);
    EXPECT_NE(verify.output.find(d.expected), std::string::npos) << verify.output;
    WriteFile(piece, saved);
  }
}

TEST_F(SpanTest, RefusesDiskSizesTheSetCannotKeep) {
  // An entry whose local header, with a 3000-byte extra field, is larger
  // than a disk.
  fixture::RawEntry wide = fixture::StoredEntry("wide.txt", TextData(3));
  wide.extra.assign(3000, 0);
  Put16(wide.extra, 0, 0xCAFE);
  Put16(wide.extra, 2, 2996);
  std::string wideZip = scratch_ / "wide.zip";
  WriteFile(wideZip,
            fixture::BuildArchive({fixture::StoredEntry("a.txt", NoiseData(5000, 1)), wide}));
  std::string bigZip = scratch_ / "big.zip";
  WriteFile(bigZip,
            fixture::BuildArchive({fixture::StoredEntry("big.bin", NoiseData(2600000, 2))}));

  struct Case {
    std::string args;
    const char* expected;
  } cases[] = {
      {"--span 2600 " + Quote(wideZip),
       "--span 2600 is too small: the local header of entry \"wide.txt\" with its name, extra "
       "field takes 3038 bytes"},
      {"--span 1500 " + Quote(source_), "--span 1500 is too small: the image alone takes"},
      {"--span 1700 --parts zip " + Quote(source_),
       "--span 1700 is too small: the image alone takes 2048 bytes"},
      {"--span 2500 " + Quote(bigZip), "would need more than 999 disks"},
      {"--span 0 " + Quote(source_), "--span takes a disk size"},
      {"--span 12q " + Quote(source_), "--span takes a disk size"},
      {"--span 5000m " + Quote(source_), "--span takes a disk size"},
      {"--parts exe " + Quote(source_), "--parts goes with --span"},
      {"--span 2k --parts rar " + Quote(source_), "--parts takes exe or zip"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    RunResult r = Mksfx(c.args + " -o " + Quote(output_));
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.output.find(c.expected), std::string::npos) << r.output;
    EXPECT_EQ(Disks(), 0);
  }
}

}  // namespace
}  // namespace mksfx_test
