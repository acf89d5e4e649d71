// mksfx --encrypt: every file entry of a folder or a ZIP encrypted as it
// stands, AES-256 and AES-128 in the AE-2 form or traditional encryption;
// the images test good in 7-Zip (and unzip for traditional encryption),
// extract byte-exact there and through the crypt layer, and pass --verify
// with and without the password. The password comes from a file or from a
// terminal that does not echo, never from the command line. AES entries in
// an input ZIP are taken when the stub can read them and refused, with the
// reason, when they are damaged.
#include <stdio.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "crypt/zip_aes.h"
#include "mksfx/span_files.h"
#include "mksfx/span_view.h"
#include "support/aes_entries.h"
#include "support/zip_builder.h"
#include "tools/mksfx_support.h"

namespace mksfx_test {
namespace {

namespace fs = std::filesystem;

const char kPassword[] = "Tr0ub4dor & 3";

class EncryptTest : public MksfxTest {
 protected:
  void SetUp() override {
    MksfxTest::SetUp();
    if (IsSkipped()) return;
    passwordFile_ = scratch_ / "password.txt";
    WriteFile(passwordFile_, std::string(kPassword) + "\r\nthe second line is not read\n");
  }
  // mksfx with the test stub; stdout and stderr together.
  RunResult Mksfx(const std::string& args) {
    return Shell(kMksfx + " " + StubArg() + " " + args + " 2>&1");
  }
  std::string Encrypt(const std::string& cipher) {
    return "--encrypt " + cipher + " --password-file " + Quote(passwordFile_);
  }
  std::string passwordFile_;
};

// What 7-Zip (or unzip) unpacks from an image, below `folder`.
std::map<std::string, Bytes> Unpacked(const std::string& command, const std::string& folder) {
  RunResult r = Shell(command);
  EXPECT_EQ(r.status, 0) << command << "\n" << r.output;
  std::map<std::string, Bytes> files;
  if (!fs::exists(folder)) return files;
  for (const auto& item : fs::recursive_directory_iterator(folder))
    if (item.is_regular_file())
      files[fs::relative(item.path(), folder).generic_string()] = ReadFile(item.path().string());
  return files;
}

TEST_F(EncryptTest, EncryptsEveryFileEntryAndOtherToolsOpenTheImage) {
  ASSERT_TRUE(HaveTool("7z"));
  struct Case {
    const char* cipher;
    uint8_t strength;  // 0: traditional encryption
    const char* named;
  } ciphers[] = {
      {"aes256", ZIP_AES_256,
       "encrypted with AES-256 (AE-2, salts from the system's random source)"},
      {"aes128", ZIP_AES_128,
       "encrypted with AES-128 (AE-2, salts from the system's random source)"},
      {"zipcrypto", 0, "encrypted with traditional ZIP encryption"},
  };
  // A folder, an Info-ZIP archive and one streamed to a pipe (bit 3, sizes
  // only in the descriptors and the directory).
  std::string inputs[] = {source_, Zip("zip -q -r ZIP ."),
                          Zip("zip -q -r - . | cat > ZIP", "streamed.zip")};
  for (const Case& c : ciphers) {
    for (const std::string& input : inputs) {
      SCOPED_TRACE(std::string(c.cipher) + " " + input);
      std::string out = scratch_ / "out.exe";
      RunResult r = Mksfx(Encrypt(c.cipher) + " -o " + Quote(out) + " " + Quote(input));
      ASSERT_EQ(r.status, 0) << r.output;
      // Four files; the folders "sub/", "sub/deep/" and "emptydir/" stay as they are.
      EXPECT_NE(r.output.find("; 4 entries " + std::string(c.named) +
                              ": the image asks for the password before the first entry"),
                std::string::npos)
          << r.output;
      bool warned =
          r.output.find("protects nothing against a known-plaintext attack") != std::string::npos;
      EXPECT_EQ(warned, c.strength == 0) << r.output;
      // The stub decrypts AES entries: an AES image warns of nothing.
      EXPECT_EQ(r.output.find("warning") != std::string::npos, c.strength == 0) << r.output;
      Bytes image = ReadFile(out);
      EXPECT_TRUE(ConfigOf(image).flags & SFX_ASK_PASSWORD);
      for (const ImageEntry& e : ImageEntries(image)) {
        bool folder = e.localName.back() == '/';
        EXPECT_EQ((e.localFlags & 9), folder ? 0 : 1) << e.localName;  // encrypted, no descriptor
        EXPECT_EQ(e.centralFlags, e.localFlags) << e.localName;
        ZipAesField local, central;
        int found = fixture::FindAesField(e.localExtra, &local);
        EXPECT_EQ(found, folder || c.strength == 0 ? 0 : 1) << e.localName;
        if (found != 1) continue;
        ASSERT_EQ(fixture::FindAesField(e.centralExtra, &central), 1) << e.localName;
        EXPECT_TRUE(local.version == ZIP_AES_AE2 && local.strength == c.strength &&
                    central.version == ZIP_AES_AE2 && central.strength == c.strength &&
                    central.method == local.method)
            << e.localName;
      }
      // The crypt layer, block by block as the stub will read.
      ExpectSourceFiles(StubEntries(image, kPassword), SourceFiles());
      std::string to = scratch_ / "7z-out";
      fs::remove_all(to);
      EXPECT_EQ(
          Unpacked("7z x -y -p" + Quote(kPassword) + " -o" + Quote(to) + " " + Quote(out), to),
          SourceFiles());
      RunResult test = Shell("7z t -p" + Quote(kPassword) + " " + Quote(out));
      EXPECT_NE(test.output.find("Everything is Ok"), std::string::npos) << test.output;
      if (c.strength == 0) {
        ExpectOtherToolsAccept(out, kPassword);
        to = scratch_ / "unzip-out";
        fs::remove_all(to);
        EXPECT_EQ(
            Unpacked("unzip -q -P " + Quote(kPassword) + " -d " + Quote(to) + " " + Quote(out), to),
            SourceFiles());
      }
      RunResult verify = Shell(kMksfx + " --verify " + Quote(out));
      EXPECT_EQ(verify.status, 0) << verify.output;
      EXPECT_NE(verify.output.find("checked structurally only"), std::string::npos)
          << verify.output;
      verify =
          Shell(kMksfx + " --verify " + Quote(out) + " --password-file " + Quote(passwordFile_));
      EXPECT_EQ(verify.status, 0) << verify.output;
      EXPECT_NE(
          verify.output.find("\"text.txt\": " + std::string(c.strength ? "AES-" : "traditional")),
          std::string::npos)
          << verify.output;
      EXPECT_EQ(verify.output.find("structurally only"), std::string::npos) << verify.output;
    }
  }
}

// Every salt (and every traditional header) from the system's random
// source: no two alike within an image or between two builds.
TEST_F(EncryptTest, SaltsAreFreshForEveryEntryAndEveryBuild) {
  std::set<Bytes> salts;
  size_t seen = 0;
  for (int build = 0; build < 2; build++) {
    std::string out = scratch_ / ("out" + std::to_string(build) + ".exe");
    RunResult r = Mksfx(Encrypt("aes128") + " -o " + Quote(out) + " " + Quote(source_));
    ASSERT_EQ(r.status, 0) << r.output;
    Bytes image = ReadFile(out);
    std::vector<fixture::ListedZipEntry> entries;
    ASSERT_EQ(fixture::ListArchive(image, &entries), "");
    for (const fixture::ListedZipEntry& e : entries) {
      if (e.method != ZIP_METHOD_AES) continue;
      salts.insert(Bytes(e.data.begin(), e.data.begin() + 8));
      seen++;
    }
  }
  EXPECT_EQ(seen, 8u);
  EXPECT_EQ(salts.size(), seen);
}

// A pseudo-terminal for mksfx: answers its two prompts and collects all it
// shows. Prints the screen, then "status N".
const char kTerminal[] =
    "import os, pty, sys\n"
    "pid, fd = pty.fork()\n"
    "if pid == 0:\n"
    "    os.execv(sys.argv[1], sys.argv[1:2] + sys.argv[4:])\n"
    "screen = b''\n"
    "def until(text):\n"
    "    global screen\n"
    "    while text not in screen:\n"
    "        try: chunk = os.read(fd, 1024)\n"
    "        except OSError: chunk = b''\n"
    "        if not chunk: return\n"
    "        screen += chunk\n"
    "until(b'Password for the image: ')\n"
    "os.write(fd, sys.argv[2].encode() + b'\\n')\n"
    "until(b'again: ')\n"
    "os.write(fd, sys.argv[3].encode() + b'\\n')\n"
    "until(b'\\xff')\n"
    "_, status = os.waitpid(pid, 0)\n"
    "sys.stdout.write(screen.decode('latin-1') + '\\nstatus %d\\n' % "
    "os.waitstatus_to_exitcode(status))\n";

TEST_F(EncryptTest, AsksTwiceOnATerminalWithoutEcho) {
  ASSERT_TRUE(HaveTool("python3"));
  WriteFile(scratch_ / "terminal.py", std::string(kTerminal));
  std::string out = scratch_ / "out.exe";
  auto typed = [&](const std::string& first, const std::string& second) {
    return Shell("python3 " + Quote(scratch_ / "terminal.py") + " " + Quote(kMksfx) + " " +
                 Quote(first) + " " + Quote(second) + " " + StubArg() + " --encrypt aes256 -o " +
                 Quote(out) + " " + Quote(source_));
  };
  RunResult r = typed("typed secret", "typed secret");
  EXPECT_NE(r.output.find("status 0"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("The same password again: "), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("typed secret"), std::string::npos) << r.output;  // never echoed
  ExpectSourceFiles(StubEntries(ReadFile(out), "typed secret"), SourceFiles());

  fs::remove(out);
  r = typed("typed secret", "typed secreT");
  EXPECT_NE(r.output.find("the two passwords differ; nothing was written"), std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("status 1"), std::string::npos) << r.output;
  EXPECT_FALSE(fs::exists(out));
}

TEST_F(EncryptTest, RefusesPasswordsItCannotHandOn) {
  std::string zip = Zip("zip -q -r ZIP .");
  std::string encrypted = Zip("zip -q -e -P other -r ZIP .", "encrypted.zip");
  struct Case {
    const char* what;
    std::string fileText;  // the password file's content
    std::string args;      // before -o; PWFILE stands for the file
    std::string message;
  } cases[] = {
      {"on the command line", "", "--encrypt aes256 --password hunter2",
       "no option takes the password itself"},
      {"on the command line, with =", "", "--encrypt aes256 --password=hunter2",
       "no option takes the password itself"},
      {"no terminal to ask on", "", "--encrypt aes256 < /dev/null",
       "--encrypt needs --password-file FILE, or a terminal"},
      {"an empty first line", "\nhunter2\n", "--encrypt aes256 --password-file PWFILE",
       "first line of the password file"},
      {"beyond ASCII", "p\xc3\xa4sswort\n", "--encrypt aes256 --password-file PWFILE",
       "outside printable ASCII"},
      {"a tab", "pass\tword\n", "--encrypt aes256 --password-file PWFILE",
       "outside printable ASCII"},
      {"longer than the box takes", std::string(255, 'x'),
       "--encrypt aes128 --password-file PWFILE", "the image's password box takes 254"},
      {"no such file", "", "--encrypt aes256 --password-file /nonexistent/pw",
       "is no file to read a password from"},
      {"a password file without --encrypt", "hunter2", "--password-file PWFILE",
       "--password-file goes with --encrypt"},
      {"an unknown cipher", "hunter2", "--encrypt aes192 --password-file PWFILE",
       "--encrypt takes aes256, aes128 or zipcrypto"},
      {"an encrypted input", "hunter2", "--encrypt aes256 --password-file PWFILE ENCRYPTED",
       "is encrypted already"},
  };
  std::string file = scratch_ / "pw.txt";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(file, c.fileText);
    std::string args = c.args, input = Quote(zip);
    for (size_t at; (at = args.find("PWFILE")) != std::string::npos;)
      args.replace(at, 6, Quote(file));
    if (size_t at = args.find(" ENCRYPTED"); at != std::string::npos) {
      args.erase(at);
      input = Quote(encrypted);
    }
    std::string out = scratch_ / "refused.exe";
    RunResult r =
        Shell(kMksfx + " " + StubArg() + " -o " + Quote(out) + " " + input + " " + args + " 2>&1");
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    // A refusal never repeats the password.
    EXPECT_EQ(r.output.find("hunter2"), std::string::npos) << r.output;
    EXPECT_FALSE(fs::exists(out));
  }
}

// An input already in traditional encryption is taken as it is, with the
// warning; -q silences it.
TEST_F(EncryptTest, WarnsOfTraditionalEncryptionInTheInput) {
  std::string zip = Zip("zip -q -e -P secret -r ZIP .");
  std::string out = scratch_ / "out.exe";
  RunResult r = Mksfx("-o " + Quote(out) + " " + Quote(zip));
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("mksfx: warning: " + zip +
                          " holds entries in traditional ZIP encryption, which protects "
                          "nothing against a known-plaintext attack"),
            std::string::npos)
      << r.output;
  r = Mksfx("-q -o " + Quote(out) + " " + Quote(zip));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.output, "");
  r = Mksfx("-o " + Quote(out) + " " + Quote(source_));
  EXPECT_EQ(r.output.find("warning"), std::string::npos) << r.output;
}

// The AES archives of 7-Zip and bsdtar (whose entries stream, bit 3 with
// the sizes in the directory, AE-1 for all but the shortest files) give
// images that pass --verify with the password and open byte-exact.
TEST_F(EncryptTest, TakesTheAesArchivesOfRealZippers) {
  std::string p = Quote(kPassword);
  struct Case {
    const char* tool;
    std::string command;
  } cases[] = {
      {"7z", "7z a -bd -tzip -mem=AES128 -p" + p + " ZIP . > /dev/null"},
      {"7z", "7z a -bd -tzip -mem=AES192 -p" + p + " ZIP . > /dev/null"},
      {"7z", "7z a -bd -tzip -mem=AES256 -p" + p + " ZIP . > /dev/null"},
      {"bsdtar",
       "bsdtar --format zip --options zip:encryption=aes128 --passphrase " + p + " -cf ZIP *"},
      {"bsdtar",
       "bsdtar --format zip --options zip:encryption=aes256 --passphrase " + p + " -cf ZIP *"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    ASSERT_TRUE(HaveTool(c.tool));
    fs::remove(scratch_ / "in.zip");
    std::string zip = Zip(c.command);
    std::string out = scratch_ / "out.exe";
    RunResult r = Mksfx("-o " + Quote(out) + " " + Quote(zip));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("encrypted: the image asks for the password"), std::string::npos)
        << r.output;
    EXPECT_EQ(r.output.find("warning"), std::string::npos) << r.output;
    Bytes image = ReadFile(out);
    EXPECT_TRUE(ConfigOf(image).flags & SFX_ASK_PASSWORD);
    ExpectSourceFiles(StubEntries(image, kPassword), SourceFiles());
    RunResult verify =
        Shell(kMksfx + " --verify " + Quote(out) + " --password-file " + Quote(passwordFile_));
    EXPECT_EQ(verify.status, 0) << verify.output;
    EXPECT_NE(verify.output.find("decrypted and checked (MAC, size"), std::string::npos)
        << verify.output;
    RunResult test = Shell("7z t -p" + p + " " + Quote(out));
    EXPECT_NE(test.output.find("Everything is Ok"), std::string::npos) << test.output;
  }
}

fixture::RawEntry AesEntry(const std::string& name, Bytes field, size_t dataSize) {
  fixture::RawEntry e = fixture::StoredEntry(name, Bytes(dataSize, 0x5A));
  e.method = ZIP_METHOD_AES;
  e.flags = 1;
  e.crcGiven = true;
  e.uncompressedGiven = true;
  e.uncompressedSize = 3;
  Bytes extra = {0x01, 0x99, uint8_t(field.size()), 0};
  for (uint8_t b : field) extra.push_back(b);
  e.extra = e.centralExtra = extra;
  return e;
}

// AES entries of an input ZIP: a good one is taken (the stub reads it);
// each damage is refused with its reason before an image is written.
TEST_F(EncryptTest, TakesGoodAesEntriesAndRefusesDamagedOnes) {
  const Bytes aes256 = {2, 0, 'A', 'E', 3, 0, 0};  // AE-2, AES-256, stored
  auto with = [](fixture::RawEntry e, const std::function<void(fixture::RawEntry&)>& change) {
    change(e);
    return e;
  };
  fixture::RawEntry good = AesEntry("good.txt", aes256, 16 + 2 + 3 + 10);
  struct Case {
    const char* what;
    fixture::RawEntry entry;
    std::string message;  // empty: taken
  } cases[] = {
      {"good", good, ""},
      {"salt, verifier and MAC cut short", AesEntry("a.txt", aes256, 27),
       "cannot hold the salt, password verifier and MAC (28 bytes)"},
      {"strength 4", AesEntry("a.txt", {2, 0, 'A', 'E', 4, 0, 0}, 40),
       "not one the format defines"},
      {"vendor version 3", AesEntry("a.txt", {3, 0, 'A', 'E', 3, 0, 0}, 40),
       "not one the format defines"},
      {"field cut to 6 bytes", AesEntry("a.txt", {2, 0, 'A', 'E', 3, 0}, 40),
       "not one the format defines"},
      {"an unknown method inside", AesEntry("a.txt", {2, 0, 'A', 'E', 3, 12, 0}, 40),
       "compression method 12 under its AES encryption"},
      {"no encryption flag", with(good, [](fixture::RawEntry& e) { e.flags = 0; }),
       "without the encryption flag"},
      {"method 99 without the field",
       with(good, [](fixture::RawEntry& e) { e.extra = e.centralExtra = {}; }),
       "without the AES extra field"},
      {"the field on a stored entry", with(good, [](fixture::RawEntry& e) { e.method = 0; }),
       "an AES extra field (0x9901) on an entry of method 0"},
      {"the central header's strength differs",
       with(good, [](fixture::RawEntry& e) { e.centralExtra[8] = 1; }),
       "disagrees with its local header on its AES encryption"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string zip = scratch_ / "hostile.zip";
    WriteFile(zip, fixture::BuildArchive({c.entry}));
    Build b = RunMksfx(StubArg() + " " + Quote(zip), scratch_ / "hostile.exe");
    if (c.message.empty()) {
      EXPECT_EQ(b.status, 0) << b.errors;
      continue;
    }
    EXPECT_NE(b.status, 0);
    EXPECT_NE(b.errors.find(c.message), std::string::npos) << b.errors;
  }
}

// --verify reads the form without the password and the data with it: one
// changed byte of an entry's encrypted data fails its MAC, a wrong password
// its verifier; a strength out of range is damage either way.
TEST_F(EncryptTest, VerifyFindsChangedDataAndDamagedFields) {
  std::string out = scratch_ / "out.exe";
  ASSERT_EQ(Mksfx(Encrypt("aes256") + " -o " + Quote(out) + " " + Quote(source_)).status, 0);
  Bytes image = ReadFile(out);
  std::vector<fixture::ListedZipEntry> entries;
  ASSERT_EQ(fixture::ListArchive(image, &entries), "");
  size_t text = 0;
  while (entries[text].name != "text.txt") text++;
  size_t local = 0;
  for (uint32_t i = 0; i + 4 <= image.size(); i++) {
    if (Get32(image, i) == 0x04034B50 && Get16(image, i + 26) == 8 &&
        std::string(image.begin() + i + 30, image.begin() + i + 38) == "text.txt") {
      local = i;
      break;
    }
  }
  ASSERT_NE(local, 0u);
  size_t data = local + 30 + 8 + Get16(image, local + 28);
  std::string wrongFile = scratch_ / "wrong.txt";
  WriteFile(wrongFile, std::string("Tr0ub4dor & 4\n"));
  struct Case {
    const char* what;
    size_t at;       // the byte changed; 0: none
    std::string pw;  // the password file, or none
    bool passes;
    std::string line;
  } cases[] = {
      {"as built, with the password", 0, passwordFile_, true, "decrypted and checked (MAC, size)"},
      {"a wrong password", 0, wrongFile, false,
       "the password does not fit it (its password verifier differs)"},
      {"encrypted data changed, no password", data + 20, "", true, "checked structurally only"},
      {"encrypted data changed", data + 20, passwordFile_, false,
       "its MAC does not match: the encrypted data was changed"},
      {"MAC changed", data + entries[text].compressedSize - 1, passwordFile_, false,
       "its MAC does not match"},
      {"strength 4", local + 30 + 8 + 8, "", false, "not one the format defines"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes changed = image;
    if (c.at == local + 30 + 8 + 8)
      changed[c.at] = 4;
    else if (c.at)
      changed[c.at] ^= 0x01;
    std::string path = scratch_ / "changed.exe";
    WriteFile(path, changed);
    RunResult r = Shell(kMksfx + " --verify " + Quote(path) +
                        (c.pw.empty() ? "" : " --password-file " + Quote(c.pw)));
    EXPECT_EQ(r.status == 0, c.passes) << r.output;
    EXPECT_NE(r.output.find("\"text.txt\": "), std::string::npos) << r.output;
    EXPECT_NE(r.output.find(c.line), std::string::npos) << r.output;
  }
}

// The disk (from 0) whose piece holds byte `at` of a joined set.
size_t PieceHolding(const mksfx::SetView& set, uint64_t at) {
  size_t disk = 0;
  while (disk + 1 < set.pieceStart.size() && set.pieceStart[disk + 1] <= at) disk++;
  return disk;
}

// Each AES entry's salt and verifier, and its MAC, read from the joined
// set by the records alone: false when one of them runs on to the next
// disk, where the stub would have to read it across the change.
bool EncryptionStretchesWhole(const mksfx::SetView& set, int* entries) {
  const Bytes& b = set.bytes;
  uint64_t at = set.archiveStart + 4;  // after the spanning signature
  while (at + 30 <= b.size() && Get32(b, at) == 0x04034B50) {
    uint16_t flags = Get16(b, at + 6), method = Get16(b, at + 8), nameLength = Get16(b, at + 26),
             extraLength = Get16(b, at + 28);
    uint32_t packed = Get32(b, at + 18);
    uint64_t data = at + 30 + nameLength + extraLength;
    if (method == ZIP_METHOD_AES) {
      ZipAesField field;
      EXPECT_EQ(fixture::FindAesField(
                    Bytes(b.begin() + long(data - extraLength), b.begin() + long(data)), &field),
                1);
      uint64_t front = data + ZipAesSaltSize(field.strength) + ZIP_AES_VERIFIER_SIZE,
               end = data + packed;
      if (PieceHolding(set, at) != PieceHolding(set, front - 1)) return false;
      if (PieceHolding(set, end - ZIP_AES_MAC_SIZE) != PieceHolding(set, end - 1)) return false;
      ++*entries;
    }
    at = data + packed + ((flags & 8) ? 16 : 0);
  }
  return true;
}

// A set cut at every size in a sweep keeps each AES entry's salt and
// verifier on the disk of its local header, and its MAC on one disk;
// --verify with the password reads every entry whole across the disks.
TEST_F(EncryptTest, SetsKeepEachEncryptionHeaderAndMacOnOneDisk) {
  std::string out = scratch_ / "set/setup.exe";
  fs::create_directories(scratch_ / "set");
  int built = 0, cut = 0;
  for (uint64_t size = 1536; size <= 2560; size += 7) {
    SCOPED_TRACE(size);
    RunResult r = Mksfx(Encrypt("aes256") + " --span " + std::to_string(size) + " -o " +
                        Quote(out) + " " + Quote(source_) + " --force");
    if (r.status != 0) {
      // A disk too small for the image's first stretch is refused as it was.
      EXPECT_NE(r.output.find("is too small"), std::string::npos) << r.output;
      continue;
    }
    built++;
    mksfx::SetView set;
    std::string single;
    ASSERT_TRUE(mksfx::ReadSet(out, &set, &single));
    cut += set.pieceStart.size() > 1;
    int entries = 0;
    EXPECT_TRUE(EncryptionStretchesWhole(set, &entries));
    EXPECT_EQ(entries, 4);
    RunResult verify =
        Shell(kMksfx + " --verify " + Quote(out) + " --password-file " + Quote(passwordFile_));
    EXPECT_EQ(verify.status, 0) << verify.output;
  }
  EXPECT_GE(built, 50);
  EXPECT_EQ(cut, built);
}

}  // namespace
}  // namespace mksfx_test
