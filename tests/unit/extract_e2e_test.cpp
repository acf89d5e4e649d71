// Whole runs over archives made by real zippers: the result must match what
// unzip makes of the same archive, encrypted streamed archives must open,
// and no stored name may place anything outside the target folder.
#include <stdlib.h>
#include <sys/stat.h>

#include <time.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/crc.h"
#include "core/session.h"
#include "core/recovery.h"
#include "crypt/crypt.h"
#include "platform/native/native_control.h"
#include "support/checksums.h"
#include "support/extract_harness.h"
#include "support/zip_builder.h"
#include "ui/meter.h"

namespace {

using fixture::BoxTexts;
using fixture::Bytes;
using fixture::ExtractHarness;
using fixture::TempDir;

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

uint16_t Get16(const Bytes& b, size_t at) { return (uint16_t)(b[at] | b[at + 1] << 8); }
uint32_t Get32(const Bytes& b, size_t at) {
  return Get16(b, at) | (uint32_t)Get16(b, at + 2) << 16;
}

// A source tree with the block-boundary sizes, text, random data, nesting
// and an empty folder.
std::vector<std::string> MakeSourceTree(const std::string& dir) {
  struct File {
    const char* name;
    const char* kind;
    size_t size;
  };
  const File files[] = {
      {"empty.txt", "text", 0},        {"one.bin", "random", 1},
      {"block.bin", "random", 2048},   {"two.bin", "random", 4096},
      {"twoplus.bin", "random", 4097}, {"text.txt", "text", 70000},
      {"big.bin", "random", 300000},   {"nested/deeper/file.txt", "text", 3000},
  };
  uint32_t seed = 11;
  for (const File& f : files)
    fixture::WriteFile(dir + "/" + f.name, fixture::MakeData(f.kind, f.size, seed++));
  fixture::Run("mkdir -p '" + dir + "/emptydir'");
  // Even seconds survive the DOS time exactly.
  fixture::Run("find '" + dir + "' -exec touch -d '2021-03-04 05:06:08' {} +");
  return {"empty.txt", "one.bin", "block.bin", "two.bin", "twoplus.bin",
          "text.txt",  "big.bin", "nested",    "emptydir"};
}

// The label becomes part of the test's name, so it may hold only letters and digits. The sevenZip
// flag picks the zipper and also switches off the comparison of file times.
struct ZipperCase {
  const char* label;
  bool sevenZip;
  const char* options;
};

class RealZipperTest : public ::testing::TestWithParam<ZipperCase> {};

TEST_P(RealZipperTest, ResultMatchesUnzip) {
  const ZipperCase& zipper = GetParam();
  // Zippers and unzip read and write DOS times in local time; the native
  // platform takes local time as UTC.
  setenv("TZ", "UTC", 1);
  tzset();
  TempDir source;
  std::vector<std::string> names = MakeSourceTree(source.path());
  Bytes archive = zipper.sevenZip ? fixture::ZipWith7z(source.path(), names, zipper.options)
                                  : fixture::ZipWithInfoZip(source.path(), names, zipper.options);
  ASSERT_FALSE(archive.empty());

  ExtractHarness harness;
  ASSERT_EQ(harness.Extract(archive), 0) << testing::PrintToString(BoxTexts());
  EXPECT_TRUE(BoxTexts().empty());

  TempDir reference;
  fixture::WriteFile(reference / "a.zip", archive);
  ASSERT_EQ(fixture::Run("unzip -q -o '" + reference / "a.zip" + "' -d '" + reference / "x" + "'"),
            0);
  std::vector<std::string> tree = fixture::ListTree(reference / "x");
  EXPECT_EQ(fixture::ListTree(harness.Host("out")), tree);
  int files = 0;
  for (const std::string& item : tree) {
    if (item.back() == '/') continue;
    files++;
    EXPECT_EQ(fixture::ReadFile(harness.Host("out/" + item)),
              fixture::ReadFile(reference / "x/" + item))
        << item;
    if (!zipper.sevenZip)  // 7-Zip adds its own time fields, which unzip prefers
      EXPECT_EQ(fixture::ModificationTime(harness.Host("out/" + item)),
                fixture::ModificationTime(reference / "x/" + item))
          << item;
  }
  EXPECT_EQ(RunProgress().filesDone, files);
  EXPECT_EQ(fixture::OpenFileCount(), 1);  // the image alone
}

INSTANTIATE_TEST_SUITE_P(Zippers, RealZipperTest,
                         ::testing::Values(ZipperCase{"InfoZipStored", false, "-r -0"},
                                           ZipperCase{"InfoZipDeflated", false, "-r -9"},
                                           ZipperCase{"SevenZipStored", true, "-mx0"},
                                           ZipperCase{"SevenZipDeflated", true, "-mx5"}),
                         [](const ::testing::TestParamInfo<ZipperCase>& info) {
                           return std::string(info.param.label);
                         });

// Info-ZIP writing to a pipe cannot seek back: it sets bit 3 and adds
// descriptors, yet still fills the sizes in the local headers.
Bytes ZipEncryptedToPipe(const std::string& dir, const std::string& options) {
  TempDir out;
  std::string command = "cd '" + dir + "' && zip -q -X " + options +
                        " -P secret - a.txt sub/b.bin > '" + out / "e.zip" + "'";
  EXPECT_EQ(fixture::Run(command), 0) << command;
  return fixture::ReadFile(out / "e.zip");
}

TEST(EncryptedArchive, StreamedInfoZipArchiveOpensWithItsPassword) {
  TempDir source;
  Bytes a = fixture::MakeData("text", 10000, 3);
  Bytes b = fixture::MakeData("random", 5000, 4);
  fixture::WriteFile(source / "a.txt", a);
  fixture::WriteFile(source / "sub/b.bin", b);
  for (const char* options : {"-0", "-6"}) {
    SCOPED_TRACE(options);
    Bytes archive = ZipEncryptedToPipe(source.path(), options);
    // The fixed part of a local header is 30 bytes, and the reads below do not check their range.
    ASSERT_GE(archive.size(), 30u);
    // The flags are at offset 6. Bit 0 means encrypted and bit 3 means a descriptor follows, so
    // the mask 9 must come back whole.
    ASSERT_EQ(Get16(archive, 6) & 9, 9) << "expected an encrypted entry with a descriptor";
    ASSERT_NE(Get32(archive, 18), 0u) << "expected the size in the local header";

    ExtractHarness harness;
    ASSERT_EQ(harness.Prepare(archive), 0);
    harness.SetPassword("secret");
    ASSERT_EQ(harness.Run(), 0) << testing::PrintToString(BoxTexts());
    EXPECT_EQ(fixture::ReadFile(harness.Host("out/a.txt")), a);
    EXPECT_EQ(fixture::ReadFile(harness.Host("out/sub/b.bin")), b);
  }
}

uint8_t CheckByteFor(const std::string& password, const uint8_t* header);

TEST(EncryptedArchive, MissingOrWrongPasswordEndsTheRunBeforeTheFileIsMade) {
  TempDir source;
  fixture::WriteFile(source / "a.txt", std::string("plain text"));
  fixture::WriteFile(source / "sub/b.bin", std::string("more"));
  Bytes archive = ZipEncryptedToPipe(source.path(), "-0");
  // The encryption header is random: one wrong password in 256 passes the
  // check byte, so the wrong one is chosen to fail it.
  const uint8_t* header = &archive[30 + Get16(archive, 26) + Get16(archive, 28)];
  // With bit 3 set the check byte is the high byte of the DOS time at offset 10, otherwise the
  // high byte of the CRC at offset 14. A time of 0x2A66, for example, gives 0x2A.
  uint8_t wanted = (Get16(archive, 6) & 8) ? archive[11] : archive[17];
  std::string wrong = "wrong";
  // Tries "wrong", then "wrong0", "wrong1" and so on until one fails the check. A candidate passes
  // by chance about once in 256, so the loop nearly always ends at once.
  for (int i = 0; CheckByteFor(wrong, header) == wanted; i++) wrong = "wrong" + std::to_string(i);
  struct Case {
    const char* password;
    const char* report;
  };
  // A null password means SetPassword is not called at all. The second case points into the string
  // wrong, which must not change while the table is in use.
  const Case cases[] = {{nullptr, "No password specified"},
                        {wrong.c_str(), "Incorrect password specified"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.report);
    ExtractHarness harness;
    ASSERT_EQ(harness.Prepare(archive), 0);
    if (c.password) harness.SetPassword(c.password);
    EXPECT_EQ(harness.Run(), ABORT_STOP);
    // Comparing the whole list also proves that there was just one box: the run stops at a.txt and
    // does not go on to report sub/b.bin, which is encrypted as well.
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{c.report});
    EXPECT_FALSE(fixture::FileExists(harness.Host("out/a.txt")));
  }
}

// The traditional cipher, written here apart from the code under test: the
// plain 12th header byte a password gives.
uint8_t CheckByteFor(const std::string& password, const uint8_t* header) {
  uint32_t k0 = 0x12345678u, k1 = 0x23456789u, k2 = 0x34567890u;
  // The order matters: k1 is computed from the new k0, and k2 from the new k1. The arithmetic
  // relies on unsigned values wrapping at 32 bits.
  auto update = [&](uint8_t c) {
    k0 = checksums::CrcStep(k0, c);
    k1 = (k1 + (k0 & 0xFF)) * 134775813u + 1;
    k2 = checksums::CrcStep(k2, (uint8_t)(k1 >> 24));
  };
  for (char c : password) update((uint8_t)c);
  uint8_t plain = 0;
  // All twelve bytes must be decrypted even though only the last is wanted, because each plain
  // byte changes the keys for the next one.
  for (int i = 0; i < 12; i++) {
    uint16_t t = (uint16_t)(k2 | 2);
    // The cast keeps the product of two 16-bit values out of signed int, which it could overflow.
    // For t = 0x0102 the product with 0x0103 is 0x10506, so the key byte is 0x05.
    plain = (uint8_t)(header[i] ^ (uint8_t)(((uint32_t)t * (t ^ 1)) >> 8));
    update(plain);
  }
  return plain;
}

TEST(EncryptedArchive, SevenZipArchivesCheckAgainstTheCrcAndDecrypt) {
  // 7-Zip fills in the CRC before the data and sets no descriptor bit: the
  // check byte is the CRC's high byte.
  TempDir source;
  Bytes a = fixture::MakeData("text", 10000, 3);
  Bytes b = fixture::MakeData("random", 5000, 4);
  fixture::WriteFile(source / "a.txt", a);
  fixture::WriteFile(source / "sub/b.bin", b);
  for (const char* level : {"-mx0", "-mx5"}) {
    SCOPED_TRACE(level);
    // The method is named outright because 7-Zip can also encrypt ZIP entries with AES, which is a
    // different format.
    Bytes archive = fixture::ZipWith7z(source.path(), {"a.txt", "sub/b.bin"},
                                       std::string(level) + " -mem=ZipCrypto -psecret");
    // Bit 0 set and bit 3 clear: this takes the CRC form of the check byte, where the streamed
    // archives above use the time.
    ASSERT_EQ(Get16(archive, 6) & 9, 1) << "expected encryption without a descriptor";
    ExtractHarness harness;
    ASSERT_EQ(harness.Prepare(archive), 0);
    harness.SetPassword("secret");
    ASSERT_EQ(harness.Run(), 0) << testing::PrintToString(BoxTexts());
    EXPECT_EQ(fixture::ReadFile(harness.Host("out/a.txt")), a);
    EXPECT_EQ(fixture::ReadFile(harness.Host("out/sub/b.bin")), b);
  }
}

TEST(EncryptedArchive, EncryptedAndPlainEntriesInOneArchive) {
  TempDir source;
  fixture::WriteFile(source / "secret.txt", fixture::MakeData("text", 3000, 1));
  fixture::WriteFile(source / "plain.txt", fixture::MakeData("text", 2000, 2));
  std::string zip = source / "mixed.zip";
  ASSERT_EQ(fixture::Run("cd '" + source.path() +
                         "' && zip -q -X -P secret mixed.zip secret.txt"
                         " && zip -q -X mixed.zip plain.txt"),
            0);
  Bytes archive = fixture::ReadFile(zip);
  ExtractHarness harness;
  ASSERT_EQ(harness.Prepare(archive), 0);
  harness.SetPassword("secret");
  ASSERT_EQ(harness.Run(), 0) << testing::PrintToString(BoxTexts());
  EXPECT_EQ(fixture::ReadFile(harness.Host("out/secret.txt")), fixture::MakeData("text", 3000, 1));
  EXPECT_EQ(fixture::ReadFile(harness.Host("out/plain.txt")), fixture::MakeData("text", 2000, 2));
  EXPECT_EQ(RunProgress().filesDone, 2);
}

TEST(EncryptedArchive, WrongPasswordWithAMatchingCheckByteEndsInTheCrcReport) {
  TempDir source;
  fixture::WriteFile(source / "a.txt", fixture::MakeData("text", 4000, 5));
  Bytes archive = fixture::ZipWith7z(source.path(), {"a.txt"}, "-mx0 -mem=ZipCrypto -psecret");
  ASSERT_EQ(Get16(archive, 6) & 9, 1);
  const uint8_t* header = &archive[30 + Get16(archive, 26) + Get16(archive, 28)];
  uint8_t wanted = archive[17];  // the CRC's high byte
  std::string wrong;
  for (int i = 0; i < 100000 && wrong.empty(); i++) {
    std::string guess = "guess" + std::to_string(i);
    if (CheckByteFor(guess, header) == wanted) wrong = guess;
  }
  ASSERT_FALSE(wrong.empty());
  ExtractHarness harness;
  ASSERT_EQ(harness.Prepare(archive), 0);
  harness.SetPassword(wrong.c_str());
  EXPECT_EQ(harness.Run(), ABORT_STOP);
  ASSERT_EQ(BoxTexts().size(), 1u);
  EXPECT_EQ(BoxTexts()[0].rfind("ZIP damaged: file C:\\out\\a.txt: Bad CRC", 0), 0u)
      << BoxTexts()[0];
}

// The keys on their own: what the test's own encryptor made comes back,
// whatever pieces it is decrypted in, as long as the keys go on from one
// piece to the next; the 12th plain byte of the header is the check byte.
TEST(ZipKeys, DecryptWhatWasEncryptedInAnyPieces) {
  BuildCrcTable();
  Bytes plain = fixture::MakeData("text", 3000, 2);
  Bytes sealed = fixture::ZipEncrypt("pass word", plain, 0xA7);
  ASSERT_EQ(sealed.size(), ENCRYPTION_HEADER_SIZE + plain.size());
  for (size_t piece : {(size_t)1, (size_t)7, (size_t)12, (size_t)4096}) {
    SCOPED_TRACE(piece);
    Bytes bytes = sealed;
    ZipKeys keys;
    InitKeys(&keys, "pass word");
    for (size_t at = 0; at < bytes.size(); at += piece)
      DecryptBytes(&keys, bytes.data() + at, (uint32_t)std::min(piece, bytes.size() - at));
    EXPECT_EQ(bytes[ENCRYPTION_HEADER_SIZE - 1], 0xA7);
    EXPECT_TRUE(std::equal(plain.begin(), plain.end(), bytes.begin() + ENCRYPTION_HEADER_SIZE));
    ForgetKeys(&keys);
    EXPECT_EQ(keys.k[0] | keys.k[1] | keys.k[2], 0u);
  }
  // Another password makes other bytes.
  Bytes bytes = sealed;
  ZipKeys keys;
  InitKeys(&keys, "pass word ");
  DecryptBytes(&keys, bytes.data(), (uint32_t)bytes.size());
  EXPECT_FALSE(std::equal(plain.begin(), plain.end(), bytes.begin() + ENCRYPTION_HEADER_SIZE));
}

TEST(StoredPassword, ReplacingAndForgettingWipeTheOldCopy) {
  native::Reset();
  ASSERT_TRUE(StorePassword("first secret"));
  EXPECT_STREQ(StoredPassword(), "first secret");
  ASSERT_TRUE(StorePassword("second"));
  EXPECT_STREQ(StoredPassword(), "second");
  EXPECT_EQ(native::OutstandingAllocations(), 1);
  ForgetPassword();
  EXPECT_EQ(StoredPassword(), nullptr);
  EXPECT_EQ(native::OutstandingAllocations(), 0);
  // No block for the copy: no password at all, rather than the old one.
  ASSERT_TRUE(StorePassword("third"));
  native::FailAllocation(1);
  EXPECT_FALSE(StorePassword("fourth"));
  native::FailAllocation(0);
  EXPECT_EQ(StoredPassword(), nullptr);

  char text[] = "wipe me";
  WipeBytes(text, sizeof text - 1);
  EXPECT_EQ(std::string(text, sizeof text - 1), std::string(sizeof text - 1, '\0'));
  native::Reset();
}

// Several archives from Python's zipfile in one interpreter run; names are
// written exactly as given.
std::vector<Bytes> ZipEachWithPython(const std::vector<std::vector<fixture::PyEntry>>& archives) {
  TempDir work;
  std::string manifest;
  for (size_t a = 0; a < archives.size(); a++) {
    for (size_t i = 0; i < archives[a].size(); i++) {
      const fixture::PyEntry& entry = archives[a][i];
      std::string data = work / ("data" + std::to_string(a) + "_" + std::to_string(i));
      fixture::WriteFile(data, entry.data);
      manifest += std::to_string(a) + "\t" + entry.name + "\t" + std::to_string(entry.method) +
                  "\t" + data + "\n";
    }
  }
  fixture::WriteFile(work / "manifest", manifest);
  static const char kScript[] =
      "import sys, zipfile\n"
      "out = {}\n"
      "for line in open(sys.argv[1]).read().splitlines():\n"
      "    index, name, method, path = line.split('\\t')\n"
      "    if index not in out:\n"
      "        out[index] = zipfile.ZipFile(sys.argv[2] + '/' + index + '.zip', 'w')\n"
      "    info = zipfile.ZipInfo(name, (2020, 1, 2, 3, 4, 6))\n"
      "    info.compress_type = int(method)\n"
      "    out[index].writestr(info, open(path, 'rb').read())\n"
      "for z in out.values():\n"
      "    z.close()\n";
  fixture::WriteFile(work / "make.py", std::string(kScript));
  std::string command =
      "python3 '" + work / "make.py" + "' '" + work / "manifest" + "' '" + work.path() + "'";
  EXPECT_EQ(fixture::Run(command), 0) << command;
  std::vector<Bytes> result;
  for (size_t a = 0; a < archives.size(); a++)
    result.push_back(fixture::ReadFile(work / (std::to_string(a) + ".zip")));
  return result;
}

// Names that try to leave the target folder. Each archive holds a harmless
// entry first, so the run is seen to work up to the refused name.
TEST(UnsafeNames, AreRefusedAndNothingLandsOutsideTheTarget) {
  struct Case {
    const char* target;
    const char* name;
  };
  const Case cases[] = {
      {"C:\\t\\out", "../evil.txt"},
      {"C:\\t\\out", "..\\evil.txt"},
      {"C:\\t\\out", "sub/../../evil.txt"},
      {"C:\\t\\out", "sub\\..\\..\\evil.txt"},
      {"C:\\t\\out", ".../evil.txt"},
      {"C:\\t\\out", "../evil/"},
      {"C:\\t\\out", "sub/../../"},
      {"C:\\t\\out", "C:/evil.txt"},
      {"C:\\t\\out", "D:evil.txt"},
      {"C:\\t\\out", "D:\\evil.txt"},
      {"C:\\t\\out", "ok.txt:hidden"},
      {"", "/evil.txt"},
      {"", "\\evil.txt"},
      {"", "/evil/"},
      {"", "//server/share/evil.txt"},
      {"", "\\\\server\\share\\evil.txt"},
      {"\\", "//server/share/evil.txt"},
      {"\\", "\\\\server\\share\\"},
  };
  std::vector<std::vector<fixture::PyEntry>> contents;
  for (const Case& c : cases)
    contents.push_back({{"ok.txt", Text("fine"), 0}, {c.name, Text("payload"), 8}});
  std::vector<Bytes> archives = ZipEachWithPython(contents);
  for (size_t i = 0; i < archives.size(); i++) {
    const Case& c = cases[i];
    const Bytes& archive = archives[i];
    SCOPED_TRACE(std::string("'") + c.target + "' + '" + c.name + "'");
    ExtractHarness harness;
    fixture::TempDrive other('D');
    TempDir share;
    native::MapShare("\\\\server\\share", share.path());
    fixture::WriteFile(harness.Host("t/cur/keep"), std::string("x"));
    ASSERT_EQ(harness.Prepare(archive, c.target), 0);
    std::vector<std::string> before = fixture::ListTree(harness.Host(""));
    ASSERT_TRUE(SetCurrentDirectoryA("C:\\t\\cur"));
    EXPECT_EQ(harness.Run(), ABORT_STOP);
    ASSERT_EQ(native::Boxes().size(), 1u);
    const native::ShownBox& box = native::Boxes()[0];
    EXPECT_EQ(box.text, std::string("Unsafe file name in ZIP: ") + c.name +
                            ".  The entry would be written outside the target folder.");
    EXPECT_EQ(box.caption, "Folvex Self-Extractor");
    EXPECT_EQ(box.style, (UINT)(MB_OK | MB_ICONERROR));

    // Only the harmless entry arrived, inside the target.
    std::string inside = std::string(c.target) == ""     ? "t/cur/"
                         : std::string(c.target) == "\\" ? ""
                                                         : "t/out/";
    std::vector<std::string> expected = before;
    if (!inside.empty() && inside != "t/cur/") expected.push_back(inside);
    expected.push_back(inside + "ok.txt");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(fixture::ListTree(harness.Host("")), expected);
    EXPECT_TRUE(fixture::ListTree(other.host()).empty());
    EXPECT_TRUE(fixture::ListTree(share.path()).empty());
  }
}

TEST(LeadingSeparators, OneIsDroppedBelowAFolderAndADoubledOneFailsSafely) {
  Bytes archive = fixture::ZipWithPython(
      {{"/a.txt", Text("a"), 0}, {"\\sub/b.txt", Text("b"), 8}, {"//c.txt", Text("c"), 0}});
  ExtractHarness harness;
  // One leading separator is dropped, so /a.txt lands at C:\out\a.txt. From //c.txt one still
  // remains, which leaves "C:\out\" as the folder to create, and that fails.
  EXPECT_EQ(harness.Extract(archive, "C:\\out"), ABORT_STOP);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{
                            "Could not create \"C:\\out\\\" - unzip operation cancelled."});
  // The entries before the failing one stay in place, and c.txt appears nowhere.
  EXPECT_EQ(fixture::ListTree(harness.Host("")),
            (std::vector<std::string>{"img/", "img/sfx.exe", "out/", "out/a.txt", "out/sub/",
                                      "out/sub/b.txt"}));
}

TEST(EmptyTarget, EntriesGoBelowTheCurrentFolder) {
  Bytes archive = fixture::ZipWithPython({{"dir/a.txt", Text("a"), 0}, {"b.txt", Text("b"), 0}});
  ExtractHarness harness;
  fixture::WriteFile(harness.Host("cur/keep"), std::string("x"));
  ASSERT_EQ(harness.Prepare(archive, ""), 0);
  // The target is empty, so the paths are relative and the current folder must be set before Run.
  ASSERT_TRUE(SetCurrentDirectoryA("C:\\cur"));
  EXPECT_EQ(harness.Run(), 0) << testing::PrintToString(BoxTexts());
  EXPECT_EQ(fixture::ListTree(harness.Host("cur")),
            (std::vector<std::string>{"b.txt", "dir/", "dir/a.txt", "keep"}));
}

TEST(LongNames, PathOverTheLimitIsRefusedBeforeAnythingIsMade) {
  std::string name = std::string(120, 'd') + "/" + std::string(79, 'f');  // 200 bytes
  Bytes archive = fixture::ZipWithPython({{name, Text("x"), 0}});
  std::string target = "C:\\" + std::string(70, 't');  // 73 + 1 + 200 = 274
  ExtractHarness harness;
  EXPECT_EQ(harness.Extract(archive, target), ABORT_STOP);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"File name too long: " + name});
  // Not even the target folder was made, so the length was checked before any folder was created.
  EXPECT_EQ(fixture::ListTree(harness.Host("")), (std::vector<std::string>{"img/", "img/sfx.exe"}));

  // The same name below a shorter folder fits.
  ExtractHarness shorter;
  // Here the path is 53 + 1 + 200 = 254 characters, below the 260 of Windows' MAX_PATH, where the
  // 274 above went over it.
  EXPECT_EQ(shorter.Extract(archive, "C:\\" + std::string(50, 't')), 0);
  EXPECT_EQ(fixture::ReadFile(shorter.Host(std::string(50, 't') + "/" + name)), Text("x"));
}

}  // namespace
