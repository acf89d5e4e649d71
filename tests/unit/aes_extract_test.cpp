// AES entries through whole runs: real zippers' archives extract byte-exact,
// a wrong password leaves nothing, a changed byte of encrypted data is
// damage with no file left, and a header that is not one AES entry the
// stub can read is the damaged-archive report before any output.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/recovery.h"
#include "crypt/zip_aes.h"
#include "support/extract_harness.h"
#include "support/fixture.h"
#include "support/process.h"

namespace {

using fixture::BoxTexts;
using fixture::Bytes;
using fixture::ExtractHarness;
using fixture::TempDir;

const char kPassword[] = "correct horse";
const char kDamaged[] =
    "Zip file is damaged, truncated, or has been changed since it was created.   If you "
    "downloaded this file, try downloading again.";

Bytes TextData() { return fixture::MakeData("text", 100000, 3); }
Bytes NoiseData() { return fixture::MakeData("random", 70001, 4); }

// An archive of `names` (of text.txt, noise.bin and empty.txt) made by
// `command`, ZIP standing for the archive's path; empty when the tool fails.
Bytes ZipOf(const std::string& command, const std::string& names = "text.txt noise.bin") {
  TempDir dir;
  fixture::WriteFile(dir / "text.txt", TextData());
  fixture::WriteFile(dir / "noise.bin", NoiseData());
  fixture::WriteFile(dir / "empty.txt", Bytes());
  std::string line = command;
  line.replace(line.find("ZIP"), 3, proc::ShellQuote(dir / "out.zip"));
  fixture::RunOutput r =
      fixture::RunCapturing("cd " + proc::ShellQuote(dir.path()) + " && " + line + " " + names);
  if (r.status != 0) ADD_FAILURE() << line << "\n" << r.output;
  return r.status == 0 ? fixture::ReadFile(dir / "out.zip") : Bytes();
}

std::string SevenZip(const std::string& strength, const std::string& level = "") {
  return "7z a -bd -tzip " + level + " -mem=" + strength + " -p'" + kPassword + "' ZIP > /dev/null";
}

std::string Bsdtar(const std::string& strength) {
  return std::string("bsdtar --format zip --passphrase '") + kPassword +
         "' --options zip:encryption=" + strength + " -cf ZIP";
}

uint32_t Get16(const Bytes& b, size_t at) { return b[at] | b[at + 1] << 8; }
uint32_t Get32(const Bytes& b, size_t at) { return Get16(b, at) | Get16(b, at + 2) << 16; }
void Put16(Bytes* b, size_t at, uint32_t v) {
  (*b)[at] = (uint8_t)v;
  (*b)[at + 1] = (uint8_t)(v >> 8);
}
void Put32(Bytes* b, size_t at, uint32_t v) {
  Put16(b, at, v & 0xFFFF);
  Put16(b, at + 2, v >> 16);
}

// Where the first entry's records lie: its local header at 0, its central
// header where the end record says the directory starts.
struct FirstEntry {
  size_t central;
  size_t localExtra;  // the local extra area
  size_t aesField;    // the local 0x9901 field's tag
  size_t data;        // the entry's data
};

FirstEntry Locate(const Bytes& zip) {
  FirstEntry e{};
  size_t end = zip.size() - 22;
  while (end > 0 && Get32(zip, end) != 0x06054b50) end--;
  e.central = Get32(zip, end + 16);
  e.localExtra = 30 + Get16(zip, 26);
  e.data = e.localExtra + Get16(zip, 28);
  for (size_t at = e.localExtra; at + 4 <= e.data; at += 4 + Get16(zip, at + 2))
    if (Get16(zip, at) == 0x9901) e.aesField = at;
  return e;
}

TEST(AesExtract, RealZippersArchivesExtractByteExact) {
  struct Case {
    const char* what;
    std::string command;
  };
  const Case cases[] = {
      {"7z AES-128", SevenZip("AES128")},   {"7z AES-192", SevenZip("AES192")},
      {"7z AES-256", SevenZip("AES256")},   {"7z AES-256 stored", SevenZip("AES256", "-mx0")},
      {"bsdtar AES-128", Bsdtar("aes128")}, {"bsdtar AES-256", Bsdtar("aes256")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes zip = ZipOf(c.command, "text.txt noise.bin empty.txt");
    ASSERT_FALSE(zip.empty());
    ASSERT_EQ(Get16(zip, 8), 99u);
    ExtractHarness harness;
    ASSERT_EQ(harness.Prepare(zip), 0);
    harness.SetPassword(kPassword);
    ASSERT_EQ(harness.Run(), 0) << testing::PrintToString(BoxTexts());
    EXPECT_EQ(fixture::ReadFile(harness.Host("out/text.txt")), TextData());
    EXPECT_EQ(fixture::ReadFile(harness.Host("out/noise.bin")), NoiseData());
    // 7-Zip encrypts an empty file too: salt, verifier and MAC alone.
    EXPECT_TRUE(fixture::FileExists(harness.Host("out/empty.txt")));
    EXPECT_EQ(fixture::ReadFile(harness.Host("out/empty.txt")), Bytes());
  }
}

TEST(AesExtract, WrongPasswordOrAChangedByteLeavesNoFile) {
  Bytes zip = ZipOf(SevenZip("AES256"));
  ASSERT_FALSE(zip.empty());
  FirstEntry first = Locate(zip);
  struct Case {
    const char* what;
    const char* password;
    size_t changed;  // the byte turned over; 0 for none
    std::string box;
  };
  const size_t encrypted = first.data + 16 + 2 + 100;
  const size_t mac = first.data + Get32(zip, 18) - 3;
  const Case cases[] = {
      {"wrong password", "wrong horse", 0, "Incorrect password specified"},
      {"no password", nullptr, 0, "No password specified"},
      {"encrypted byte", kPassword, encrypted, kDamaged},
      {"MAC byte", kPassword, mac, kDamaged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes archive = zip;
    if (c.changed) archive[c.changed] ^= 0x40;
    ExtractHarness harness;
    ASSERT_EQ(harness.Prepare(archive), 0);
    if (c.password) harness.SetPassword(c.password);
    EXPECT_EQ(harness.Run(), ABORT_STOP);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{c.box});
    EXPECT_EQ(fixture::ListTree(harness.Host("out")), std::vector<std::string>{});
    EXPECT_EQ(fixture::OpenFileCount(), 1);  // the image alone
  }
}

TEST(AesExtract, HeadersThatAreNoReadableAesEntryAreDamageBeforeOutput) {
  Bytes zip = ZipOf(SevenZip("AES128", "-mx0"));
  ASSERT_FALSE(zip.empty());
  const FirstEntry e = Locate(zip);
  ASSERT_NE(e.aesField, 0u);
  const size_t field = e.aesField + 4;  // version 2, "AE" 2, strength 1, method 2
  struct Case {
    const char* what;
    std::function<void(Bytes*)> change;
  };
  const Case cases[] = {
      {"field size 6", [&](Bytes* z) { Put16(z, e.aesField + 2, 6); }},
      {"vendor id", [&](Bytes* z) { (*z)[field + 2] = 'X'; }},
      {"version 3", [&](Bytes* z) { Put16(z, field, 3); }},
      {"strength 0", [&](Bytes* z) { (*z)[field + 4] = 0; }},
      {"strength 4", [&](Bytes* z) { (*z)[field + 4] = 4; }},
      {"actual method LZMA", [&](Bytes* z) { Put16(z, field + 5, 14); }},
      {"field but no encryption flag",
       [&](Bytes* z) {
         Put16(z, 6, Get16(*z, 6) & ~1u);
         Put16(z, e.central + 8, Get16(*z, e.central + 8) & ~1u);
       }},
      {"field but method stored",
       [&](Bytes* z) {
         Put16(z, 8, 0);
         Put16(z, e.central + 10, 0);
       }},
      {"method 99 with no field", [&](Bytes* z) { Put16(z, e.aesField, 0x7777); }},
      {"shorter than salt, verifier and MAC",
       [&](Bytes* z) {
         Put32(z, 18, 8 + 2 + 9);
         Put32(z, e.central + 20, 8 + 2 + 9);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes archive = zip;
    c.change(&archive);
    ExtractHarness harness;
    ASSERT_EQ(harness.Prepare(archive), 0);
    harness.SetPassword(kPassword);
    EXPECT_EQ(harness.Run(), ABORT_STOP);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{kDamaged});
    // Not even the target folder: nothing is made for the entry.
    EXPECT_FALSE(fixture::FileExists(harness.Host("out/text.txt")));
    EXPECT_EQ(fixture::ListTree(harness.Host("out")), std::vector<std::string>{});
  }
}

// bsdtar writes AE-1 entries, which keep the CRC, 7-Zip AE-2 ones, whose
// CRC field is 0: only the first is checked against the output.
TEST(AesExtract, OnlyAe1EntriesCheckTheirCrc) {
  struct Case {
    const char* what;
    std::string command;
    bool reported;  // the changed CRC is the Bad CRC report
  };
  const Case cases[] = {
      {"AE-1 (bsdtar)", Bsdtar("aes256"), true},
      {"AE-2 (7z)", SevenZip("AES256"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes zip = ZipOf(c.command);
    ASSERT_FALSE(zip.empty());
    const FirstEntry e = Locate(zip);
    ASSERT_EQ(Get16(zip, e.aesField + 4), c.reported ? 1u : 2u);
    std::string name(zip.begin() + 30, zip.begin() + e.localExtra);
    // Local (unless a descriptor follows) and central alike.
    if (!(Get16(zip, 6) & 8)) Put32(&zip, 14, Get32(zip, 14) ^ 1);
    Put32(&zip, e.central + 16, Get32(zip, e.central + 16) ^ 1);
    ExtractHarness harness;
    ASSERT_EQ(harness.Prepare(zip), 0);
    harness.SetPassword(kPassword);
    EXPECT_EQ(harness.Run(), c.reported ? ABORT_STOP : 0);
    EXPECT_EQ(fixture::FileExists(harness.Host("out/" + name)), !c.reported);
    if (c.reported) {
      ASSERT_EQ(BoxTexts().size(), 1u);
      EXPECT_EQ(BoxTexts()[0].rfind("ZIP damaged: file C:\\out\\" + name + ": Bad CRC", 0), 0u)
          << BoxTexts()[0];
    }
  }
}

// Whether the AES key of the archive's first entry is anywhere in static
// storage.
bool FirstKeyKept(const Bytes& zip) {
  const FirstEntry e = Locate(zip);
  uint8_t strength = zip[e.aesField + 8];
  ZipAesContext c;
  uint8_t verifier[ZIP_AES_VERIFIER_SIZE];
  EXPECT_TRUE(ZipAesStart(&c, (const uint8_t*)kPassword, sizeof kPassword - 1, strength,
                          &zip[e.data], verifier));
  bool kept = fixture::StaticStorageHolds(&c.cipher, sizeof c.cipher);
  ZipAesWipe(&c);
  return kept;
}

// The derived keys go once the entry is done, and when the run stops inside
// it (here at more output than its declared size).
TEST(AesExtract, KeysAreWipedAfterTheEntryAndWhenTheRunStopsInIt) {
  Bytes zip = ZipOf(SevenZip("AES256"));
  ASSERT_FALSE(zip.empty());
  const FirstEntry e = Locate(zip);
  struct Case {
    const char* what;
    bool shortened;  // the declared size one byte short
    int result;
  };
  const Case cases[] = {{"whole run", false, 0}, {"stopped inside the entry", true, ABORT_STOP}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes archive = zip;
    if (c.shortened) {
      Put32(&archive, 22, Get32(archive, 22) - 1);
      Put32(&archive, e.central + 24, Get32(archive, e.central + 24) - 1);
    }
    ExtractHarness harness;
    ASSERT_EQ(harness.Prepare(archive), 0);
    harness.SetPassword(kPassword);
    EXPECT_EQ(harness.Run(), c.result) << testing::PrintToString(BoxTexts());
    EXPECT_FALSE(FirstKeyKept(archive));
  }
}

}  // namespace
