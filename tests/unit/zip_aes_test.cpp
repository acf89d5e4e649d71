// The AES entry layer (crypt/zip_aes.h) against archives of real zippers:
// 7-Zip's AES-128, -192 and -256 and bsdtar's AES-128 and -256 entries open
// byte-exact, in blocks of any size; a wrong password fails the verifier
// (or, one time in 65,536, the MAC); one changed byte of the encrypted data
// or of the MAC fails the MAC; and the context holds no key once an entry
// is done.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "crypt/zip_aes.h"
#include "support/process.h"
#include "support/aes_entries.h"
#include "support/fixture.h"

namespace {

using fixture::Bytes;

// Packs four small sources with real command-line zippers, then opens the AES entries of the
// result. ZipOf returns an archive's bytes, AesEntriesOf picks out the AES entries with their
// parsed fields, and fixture::OpenAesEntry must answer with an empty string for a good entry, or
// with "verifier" or "MAC" for a refused one. The last two tests need no zipper and call the
// ZipAes functions directly. There the order is a start call, then any number of calls on the
// data, then ZipAesFinish or ZipAesCheckMac, after which the context must be all zero.
const char kPassword[] = "correct horse";

// The name goes into the shell line unquoted, so it must be a plain command word.
bool Have(const std::string& tool) {
  return fixture::Run("command -v " + tool + " > /dev/null 2>&1") == 0;
}

// ZipOf packs one call's result and the tests compare with another's, so the seeds stay fixed. The
// sizes matter too: 70001 is 4375 * 16 + 1, which ends one byte into an AES block, and the four
// bytes of tiny.txt fill less than one block.
std::map<std::string, Bytes> Sources() {
  return {{"text.txt", fixture::MakeData("text", 100000, 3)},
          {"noise.bin", fixture::MakeData("random", 70001, 4)},
          {"tiny.txt", Bytes{'t', 'i', 'n', 'y'}},
          {"empty.txt", Bytes()}};
}

// The archive a zipper's command makes of the sources; ZIP stands for it.
Bytes ZipOf(const std::string& command) {
  fixture::TempDir dir;
  std::string names;
  for (const auto& [name, data] : Sources()) {
    fixture::WriteFile(dir / name, data);
    names += " " + name;
  }
  std::string line = command;
  // Replaces the first "ZIP" only, and the command must hold one: without it find gives npos and
  // replace throws. The lower-case "-tzip" does not match.
  line.replace(line.find("ZIP"), 3, proc::ShellQuote(dir / "out.zip"));
  // Running inside the folder keeps the entry names bare, so they match the keys of Sources. The
  // names may land after "> /dev/null"; the shell still passes them as arguments.
  fixture::RunOutput r =
      fixture::RunCapturing("cd " + proc::ShellQuote(dir.path()) + " && " + line + names);
  // EXPECT rather than ASSERT, since ASSERT needs a function returning void. After a failure the
  // caller gets empty bytes.
  EXPECT_EQ(r.status, 0) << line << "\n" << r.output;
  return r.status == 0 ? fixture::ReadFile(dir / "out.zip") : Bytes();
}

struct Zipper {
  const char* what;
  const char* tool;
  std::string command;
  // The strength that every AES field in this zipper's archive must carry.
  uint8_t strength;
};

std::vector<Zipper> Zippers() {
  // The password holds a space, hence the single quotes; a password with a quote of its own would
  // break both command lines.
  std::string p = std::string(" -p'") + kPassword + "'";
  std::string bsd =
      std::string("bsdtar --format zip --passphrase '") + kPassword + "' --options zip:encryption=";
  return {
      {"7z AES-128", "7z", "7z a -bd -tzip -mem=AES128" + p + " ZIP > /dev/null", ZIP_AES_128},
      {"7z AES-192", "7z", "7z a -bd -tzip -mem=AES192" + p + " ZIP > /dev/null", ZIP_AES_192},
      {"7z AES-256", "7z", "7z a -bd -tzip -mem=AES256" + p + " ZIP > /dev/null", ZIP_AES_256},
      {"bsdtar AES-128", "bsdtar", bsd + "aes128 -cf ZIP", ZIP_AES_128},
      {"bsdtar AES-256", "bsdtar", bsd + "aes256 -cf ZIP", ZIP_AES_256},
  };
}

// The AES entries of an archive, each with its field (local and central
// alike), checked for the form the format gives them.
struct AesEntry {
  fixture::ListedZipEntry entry;
  ZipAesField field;
};

std::vector<AesEntry> AesEntriesOf(const Bytes& zip) {
  std::vector<fixture::ListedZipEntry> listed;
  EXPECT_EQ(fixture::ListArchive(zip, &listed), "");
  std::vector<AesEntry> found;
  for (const fixture::ListedZipEntry& e : listed) {
    // For an AES entry the header's method is only this marker; the real compression method is in
    // the extra field.
    if (e.method != ZIP_METHOD_AES) continue;
    AesEntry a{e, {}};
    ZipAesField central;
    EXPECT_EQ(fixture::FindAesField(e.localExtra, &a.field), 1) << e.name;
    EXPECT_EQ(fixture::FindAesField(e.centralExtra, &central), 1) << e.name;
    EXPECT_TRUE(central.version == a.field.version && central.strength == a.field.strength &&
                central.method == a.field.method)
        << e.name;
    // Bit 0 of the general purpose flags marks an encrypted entry.
    EXPECT_TRUE(e.localFlags & 1) << e.name;
    found.push_back(a);
  }
  return found;
}

TEST(ZipAes, OpensTheEntriesOfRealZippersByteExact) {
  std::map<std::string, Bytes> sources = Sources();
  for (const Zipper& z : Zippers()) {
    SCOPED_TRACE(z.what);
    // A missing tool is a failure here but does not stop the other zippers; the next test skips it
    // silently, so it is reported once.
    if (!Have(z.tool)) {
      ADD_FAILURE() << z.tool << " is missing";
      continue;
    }
    std::vector<AesEntry> entries = AesEntriesOf(ZipOf(z.command));
    // bsdtar leaves an empty file unencrypted; every zipper encrypts the rest.
    EXPECT_GE(entries.size(), 3u);
    for (const AesEntry& a : entries) {
      SCOPED_TRACE(a.entry.name);
      EXPECT_EQ(a.field.strength, z.strength);
      // AE-1 keeps the plain data's CRC, AE-2 stores none.
      if (a.field.version == ZIP_AES_AE2) EXPECT_EQ(a.entry.crc, 0u);
      // One byte at a time, then 4093 (255 * 16 + 13), so that calls end in mid-block, then more
      // than any entry holds, so that one call takes it all.
      for (size_t step : {size_t(1), size_t(4093), size_t(1) << 20}) {
        Bytes plain;
        ASSERT_EQ(fixture::OpenAesEntry(a.entry.data, a.field, kPassword, step, &plain), "")
            << step;
        EXPECT_TRUE(plain == sources[a.entry.name]) << step;
        if (a.field.version == ZIP_AES_AE1)
          EXPECT_EQ(fixture::Crc32(plain.data(), plain.size()), a.entry.crc);
      }
    }
  }
}

TEST(ZipAes, WrongPasswordsAndChangedBytesAreRefused) {
  for (const Zipper& z : Zippers()) {
    SCOPED_TRACE(z.what);
    if (!Have(z.tool)) continue;
    std::vector<AesEntry> entries = AesEntriesOf(ZipOf(z.command));
    ASSERT_FALSE(entries.empty());
    // Counted over the whole archive, because a single entry may pass the two-byte verifier by
    // chance and be refused only by the MAC.
    int verifierRefusals = 0;
    for (const AesEntry& a : entries) {
      Bytes plain;
      std::string verdict =
          fixture::OpenAesEntry(a.entry.data, a.field, "Correct horse", 4096, &plain);
      EXPECT_TRUE(verdict == "verifier" || verdict == "MAC") << a.entry.name << ": " << verdict;
      verifierRefusals += verdict == "verifier";
    }
    EXPECT_GE(verifierRefusals, 1);
    // The offsets below need a long entry. With tiny.txt stored under AES-256, the size is 16 + 2
    // + 4 + 10 = 32 and size / 2 = 16 would hit the verifier, not the data.
    const AesEntry& largest =
        *std::max_element(entries.begin(), entries.end(), [](const AesEntry& a, const AesEntry& b) {
          return a.entry.data.size() < b.entry.data.size();
        });
    size_t size = largest.entry.data.size();
    // An entry's bytes are salt, verifier, encrypted data and MAC, in that order; for AES-256 the
    // data starts at 16 + 2 = 18.
    uint32_t dataStart = ZipAesSaltSize(largest.field.strength) + ZIP_AES_VERIFIER_SIZE;
    // Bytes of the encrypted data (first, middle, last) and of the MAC (first, last).
    for (size_t at : {size_t(dataStart), size / 2, size - ZIP_AES_MAC_SIZE - 1,
                      size - ZIP_AES_MAC_SIZE, size - 1}) {
      // A fresh copy for each offset, so exactly one byte differs. The password is right, so the
      // verifier passes and the MAC alone must notice.
      Bytes changed = largest.entry.data;
      changed[at] ^= 0x20;
      Bytes plain;
      EXPECT_EQ(fixture::OpenAesEntry(changed, largest.field, kPassword, 4096, &plain), "MAC")
          << at;
    }
  }
}

// Looks at the raw bytes of the whole structure, so one field or padding byte left nonzero fails
// the test.
bool AllZero(const ZipAesContext& c) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(&c);
  for (size_t i = 0; i < sizeof c; i++)
    if (p[i] != 0) return false;
  return true;
}

// What the builder writes, the reader opens, however each cuts the data;
// keys and their schedule are gone from the context after each entry.
TEST(ZipAes, EncryptAndDecryptAgreeAndLeaveNoKeyBehind) {
  const uint8_t password[] = {'p', 'w'};
  // Long enough for AES-256; AES-128 has a salt of 8 bytes and AES-192 one of 12.
  const uint8_t salt[ZIP_AES_SALT_MAX] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  Bytes plain = fixture::MakeData("random", 1000, 9);
  for (uint8_t strength : {ZIP_AES_128, ZIP_AES_192, ZIP_AES_256}) {
    SCOPED_TRACE(int(strength));
    ZipAesContext c;
    uint8_t verifier[ZIP_AES_VERIFIER_SIZE], mac[ZIP_AES_MAC_SIZE];
    // Starting to encrypt writes the verifier, which the decrypting starts below take as input.
    ASSERT_TRUE(ZipAesStart(&c, password, sizeof password, strength, salt, verifier));
    Bytes data = plain;
    ZipAesEncrypt(&c, data.data(), uint32_t(data.size()));
    ZipAesFinish(&c, mac);
    EXPECT_TRUE(AllZero(c));
    EXPECT_NE(data, plain);
    // Sizes around the 16-byte block, so calls begin and end at different places within one. With
    // 17, 58 calls cover 986 bytes and the last takes 14.
    for (size_t step : {1, 15, 16, 17, 999}) {
      Bytes back = data;
      ASSERT_TRUE(ZipAesStartDecrypt(&c, password, sizeof password, strength, salt, verifier));
      for (size_t at = 0; at < back.size(); at += step)
        ZipAesDecrypt(&c, back.data() + at, uint32_t(std::min(step, back.size() - at)));
      EXPECT_TRUE(ZipAesCheckMac(&c, mac)) << step;
      EXPECT_TRUE(AllZero(c));
      EXPECT_EQ(back, plain) << step;
    }
    // One flipped bit with the right password: the start itself must refuse, and must clear the
    // context as well.
    uint8_t wrong[ZIP_AES_VERIFIER_SIZE] = {uint8_t(verifier[0] ^ 1), verifier[1]};
    EXPECT_FALSE(ZipAesStartDecrypt(&c, password, sizeof password, strength, salt, wrong));
    EXPECT_TRUE(AllZero(c));
  }
  ZipAesContext c;
  uint8_t verifier[ZIP_AES_VERIFIER_SIZE];
  // The valid strengths are 1 to 3; these are the neighbours on both sides and the largest byte
  // value.
  for (uint32_t strength : {0u, 4u, 255u})
    EXPECT_FALSE(ZipAesStart(&c, password, 2, strength, salt, verifier));
}

TEST(ZipAes, ReadsOnlyTheFieldTheFormatDefines) {
  struct Case {
    const char* what;
    // Seven bytes: version (low byte first), the vendor id "AE", strength, and the real method
    // (low byte first).
    Bytes data;
    bool good;
  } cases[] = {
      {"AE-2, AES-256, Deflate", {2, 0, 'A', 'E', 3, 8, 0}, true},
      {"AE-1, AES-128, stored", {1, 0, 'A', 'E', 1, 0, 0}, true},
      {"AE-2, AES-192, an unknown method (judged by the caller)", {2, 0, 'A', 'E', 2, 14, 0}, true},
      {"version 0", {0, 0, 'A', 'E', 3, 8, 0}, false},
      {"version 3", {3, 0, 'A', 'E', 3, 8, 0}, false},
      {"vendor id \"EA\"", {2, 0, 'E', 'A', 3, 8, 0}, false},
      {"strength 0", {2, 0, 'A', 'E', 0, 8, 0}, false},
      {"strength 4", {2, 0, 'A', 'E', 4, 8, 0}, false},
      {"cut to 6 bytes", {2, 0, 'A', 'E', 3, 8}, false},
      {"8 bytes", {2, 0, 'A', 'E', 3, 8, 0, 0}, false},
  };
  for (const Case& c : cases) {
    ZipAesField field;
    EXPECT_EQ(ZipAesReadField(c.data.data(), uint32_t(c.data.size()), &field), c.good) << c.what;
    if (!c.good) continue;
    uint8_t written[ZIP_AES_EXTRA_SIZE];
    ZipAesWriteField(&field, written);
    // Comparing vectors checks the length too, so the writer must give back the same seven bytes
    // that were read.
    EXPECT_EQ(Bytes(written, written + sizeof written), c.data) << c.what;
  }
  EXPECT_EQ(ZipAesSaltSize(ZIP_AES_128), 8u);
  EXPECT_EQ(ZipAesSaltSize(ZIP_AES_192), 12u);
  EXPECT_EQ(ZipAesSaltSize(ZIP_AES_256), 16u);
  // Salt, verifier and MAC: 16 + 2 + 10. An unknown strength gives 0.
  EXPECT_EQ(ZipAesOverhead(ZIP_AES_256), 28u);
  EXPECT_EQ(ZipAesOverhead(4), 0u);
}

}  // namespace
