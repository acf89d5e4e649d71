// Cases that run on both stubs: the x86-64 twin under 64-bit Wine and the
// i686 product under 32-bit Wine. What only the product can get wrong (its
// stdcall entry point, calling conventions, the non-local jump in 32-bit
// code, 4-byte pointers in structures, PE32 headers) shows up in the Win32
// instances. Emulated starts are slow, so each case starts the stub once.
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/exit_code.h"
#include "support/process.h"
#include "wine/dialog_session.h"
#include "wine/wine_harness.h"

namespace fs = std::filesystem;

namespace {

using wine::kCaption;
using wine::kHeaderCorrupt;
using wine::Noise;
using wine::Prose;
using wine::ReadText;

const char kBadCrc[] =
    "ZIP damaged: file %s: Bad CRC %08lx (should be %08lx).  Possible cause: file transfer error.";

// 2021-06-15 10:20:30 UTC: whole even seconds, so MS-DOS times hold them
// exactly and every archiver stores the same value.
const time_t kBaseTime = 1623752430;
const time_t kTimeStep = 86402;

void SetModified(const std::string& path, time_t when) {
  struct timespec times[2] = {{when, 0}, {when, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

time_t Modified(const std::string& path) {
  struct stat s;
  return stat(path.c_str(), &s) == 0 ? s.st_mtime : -1;
}

// Runs a peer archiver in `dir`; its exit status.
int RunIn(const std::string& dir, const std::vector<std::string>& argv) {
  proc::SpawnOptions options;
  options.dir = dir;
  options.output = proc::Output::Discard;
  options.searchPath = true;
  return proc::Run(argv, options);
}

// Makes a zip file from a folder with one of the peer archivers.
struct Archiver {
  const char* name;
  std::vector<std::string> command;  // run in the folder; "OUT" is the zip
  bool largeEntry;                   // the tree holds a 20 MB file too
};

// Python's zipfile: folders as their own entries, everything under data/
// stored and the rest deflated, times taken from the files (UTC).
const char kZipfileScript[] = R"(
import os, sys, time, zipfile
src, out = sys.argv[1], sys.argv[2]
with zipfile.ZipFile(out, 'w') as z:
    for root, dirs, files in os.walk(src):
        dirs.sort()
        rel = os.path.relpath(root, src)
        if rel != '.':
            z.writestr(zipfile.ZipInfo(rel + '/', time.gmtime(os.stat(root).st_mtime)[:6]), b'')
        for f in sorted(files):
            path = os.path.join(root, f)
            name = os.path.normpath(os.path.join(rel, f))
            info = zipfile.ZipInfo(name, time.gmtime(os.stat(path).st_mtime)[:6])
            info.compress_type = zipfile.ZIP_STORED if name.startswith('data') else zipfile.ZIP_DEFLATED
            with open(path, 'rb') as data:
                z.writestr(info, data.read())
)";

const Archiver kArchivers[] = {
    {"Info-ZIP, Deflate", {"zip", "-q", "-r", "-X", "OUT", "."}, false},
    {"Info-ZIP, stored", {"zip", "-q", "-r", "-X", "-0", "OUT", "."}, false},
    {"7z, Deflate",
     {"7z", "a", "-tzip", "-mm=Deflate", "-bd", "-bso0", "-bsp0", "OUT", "."},
     false},
    {"7z, stored", {"7z", "a", "-tzip", "-mx=0", "-bd", "-bso0", "-bsp0", "OUT", "."}, false},
    {"Python zipfile, both methods", {"python3", "-c", kZipfileScript, ".", "OUT"}, true},
};

class BothStubs : public wine::OnBothStubs {
 protected:
  // A tree of files, each with its own time: text, binary, empty, nested.
  void MakeTree(const std::string& dir, bool withLargeEntry) {
    files_ = {{"readme.txt", Prose(3000, 1)},
              {"data/values.bin", Noise(70000, 2)},
              {"data/empty.txt", {}},
              {"docs/notes/deep/note.txt", Prose(900, 3)},
              {"docs/manual.txt", Prose(200000, 4)}};
    if (withLargeEntry) files_.push_back({"large.txt", Prose(20 << 20, 5)});
    time_t when = kBaseTime;
    for (const auto& f : files_) {
      wine::WriteFile(dir + "/" + f.first, f.second);
      SetModified(dir + "/" + f.first, when);
      when += kTimeStep;
    }
  }

  // Every file of the tree in `folder` (relative to T:), byte for byte and
  // with its time.
  void ExpectTreeIn(const std::string& folder) {
    time_t when = kBaseTime;
    for (const auto& f : files_) {
      std::string path = Host(folder + "/" + f.first);
      ASSERT_TRUE(fs::exists(path)) << f.first;
      EXPECT_TRUE(wine::ReadFile(path) == f.second) << f.first << " differs";
      EXPECT_EQ(Modified(path), when) << f.first;
      when += kTimeStep;
    }
  }

  std::string ZipWith(const Archiver& archiver, const std::string& dir) {
    std::string zip = Host("payload.zip");
    std::vector<std::string> argv = archiver.command;
    for (std::string& a : argv)
      if (a == "OUT") a = zip;
    EXPECT_EQ(RunIn(dir, argv), 0) << archiver.name;
    return zip;
  }

  std::vector<std::pair<std::string, wine::Bytes>> files_;
};

TEST_P(BothStubs, InfoShowsTheBuildTextAndEnds) {
  wine::WriteFile(Host("src/a.txt"), std::string("a"));
  std::string zip = Host("payload.zip");
  wine::ZipFolder(Host("src"), zip);
  std::string exe = Place(Build(zip, {"--auto", "--folder", "T:\\out", "--info", "-win32 -le"}));
  wine::Transcript t = Run({exe, "-info"}, {"ok"});
  EXPECT_EQ(t.driverStatus, 0) << t.raw;
  ASSERT_EQ(t.boxes.size(), 1u) << t.raw;
  EXPECT_EQ(t.boxes[0].caption, kCaption);
  // The folder it unzips to ends the text.
  EXPECT_EQ(t.boxes[0].text, "-win32 -le\n\nUnzips to: T:\\out");
  EXPECT_EQ(t.boxes[0].buttons, "ok");
  EXPECT_EQ(t.exitCode, EXIT_COMPLETE);
  EXPECT_FALSE(fs::exists(Host("out")));
}

// Each peer's archive, unzipped unattended: the same bytes and times.
TEST_P(BothStubs, AutoUnzipsEveryPeersArchive) {
  for (const Archiver& archiver : kArchivers) {
    SCOPED_TRACE(archiver.name);
    std::string src = Host("src");
    MakeTree(src, archiver.largeEntry);
    std::string exe = Place(Build(ZipWith(archiver, src), {}));
    wine::Transcript t = Run({exe, "-AUTO", "T:\\out"}, {}, archiver.largeEntry ? 120 : 60);
    EXPECT_EQ(t.driverStatus, 0) << t.raw;
    EXPECT_TRUE(t.boxes.empty()) << t.raw;
    // The main dialog may be seen while it unzips, and nothing else.
    for (const std::string& window : t.windows)
      EXPECT_EQ(window, std::string("#32770 ") + wine::TitleFor("setup.exe")) << t.raw;
    EXPECT_EQ(t.exitCode, EXIT_COMPLETE);
    ExpectTreeIn("out");
    fs::remove_all(Host("out"));
    fs::remove_all(src);
  }
}

// A stored entry changed after building: its CRC check reports it, the
// abort jumps out of the run and the program ends by itself. What came
// before stays; nothing after it is unzipped.
TEST_P(BothStubs, DamagedEntryEndsInTheCrcReport) {
  wine::Bytes second = Noise(5000, 7);
  wine::WriteFile(Host("src/1 first.txt"), std::string("first entry\r\n"));
  wine::WriteFile(Host("src/2 second.bin"), second);
  wine::WriteFile(Host("src/3 third.txt"), std::string("third entry\r\n"));
  std::string zip = Host("payload.zip");
  ASSERT_EQ(RunIn(Host("src"),
                  {"zip", "-q", "-X", "-0", zip, "1 first.txt", "2 second.bin", "3 third.txt"}),
            0);
  wine::Bytes image = Build(zip, {});
  auto at = std::search(image.begin(), image.end(), second.begin(), second.end());
  ASSERT_NE(at, image.end());
  at[2500] ^= 0x55;
  wine::Bytes damaged(at, at + second.size());

  std::string exe = Place(image);
  wine::Transcript t = Run({exe, "-AUTO", "T:\\out"}, {"ok"});
  EXPECT_EQ(t.driverStatus, 0) << t.raw;
  ASSERT_EQ(t.boxes.size(), 1u) << t.raw;
  char text[300];
  snprintf(text, sizeof text, kBadCrc, "T:\\out\\2 second.bin",
           (unsigned long)crc32(0, damaged.data(), (uInt)damaged.size()),
           (unsigned long)crc32(0, second.data(), (uInt)second.size()));
  EXPECT_EQ(t.boxes[0].text, text);
  EXPECT_EQ(t.boxes[0].caption, kCaption);
  EXPECT_TRUE(t.boxes[0].icon);
  EXPECT_TRUE(t.exited);
  EXPECT_EQ(t.exitCode, EXIT_DAMAGED);
  // The main dialog may be seen while it unzips, and nothing else.
  for (const std::string& window : t.windows)
    EXPECT_EQ(window, std::string("#32770 ") + wine::TitleFor("setup.exe")) << t.raw;
  EXPECT_EQ(wine::ReadFile(Host("out/1 first.txt")), wine::ReadFile(Host("src/1 first.txt")));
  // The file that failed its check is removed; the one before it stays.
  EXPECT_FALSE(fs::exists(Host("out/2 second.bin")));
  EXPECT_FALSE(fs::exists(Host("out/3 third.txt")));
}

// Names the builder refuses, put into an image by hand: each ends the run
// with its own report, and what was unzipped before stays as it was. Two
// names for one file on Windows never replace the first one's file.
// Changes the data of a stored entry that lies whole in `piece` past its
// first 64 bytes, and its local header's CRC to match, so that the entry
// itself shows nothing wrong; false when there is none.
bool AlterAStoredEntry(wine::Bytes& piece) {
  for (size_t at = 64; at + 30 <= piece.size(); at++) {
    if (wine::Read32(piece, at) != 0x04034B50 || piece[at + 8] != 0 || piece[at + 9] != 0) continue;
    size_t data =
        at + 30 + (piece[at + 26] | piece[at + 27] << 8) + (piece[at + 28] | piece[at + 29] << 8);
    size_t size = wine::Read32(piece, at + 18);
    if (size == 0 || data + size > piece.size()) continue;
    for (size_t i = data; i < data + size; i++) piece[i] = piece[i] == 'x' ? 'y' : 'x';
    uint32_t crc = (uint32_t)crc32(0, &piece[data], (uInt)size);
    for (int i = 0; i < 4; i++) piece[at + 14 + i] = (uint8_t)(crc >> (8 * i));
    return true;
  }
  return false;
}

// A set as the builder wrote it, copied to a hard disk: disk1\setup.EXE
// takes the other pieces from their sibling folders, without a prompt.
// Disk 1 signed as a publisher signs an image still runs: its share of the
// archive ends where the image's piece table says. Each piece is checked
// whole against that table before a byte of it is used: one from
// elsewhere, or changed past its head with its entry's CRC to match, is
// damage; a missing one is asked for by its own number, which under -y is
// the missing-disk failure, with no box.
TEST_P(BothStubs, ACopiedSetRunsFromItsFoldersByItsMark) {
  files_.clear();
  for (int i = 0; i < 20; i++)
    files_.push_back({"small" + std::to_string(10 + i) + ".txt", Prose(3000, 20 + i)});
  files_.push_back({"noise.bin", Noise(60000, 9)});
  for (const auto& f : files_) wine::WriteFile(Host("src/" + f.first), f.second);
  std::string zip = Host("payload.zip");
  ASSERT_EQ(RunIn(Host("src"), {"zip", "-q", "-r", "-X", "-0", zip, "."}), 0);
  std::string stub = wine::BinPath(wine::StubFile(arch()));
  fs::create_directories(Host("set"));
  // Disk 1 must hold some whole files beside the stub: 64k leaves room for
  // a few after the 64-bit one's 49 KiB.
  ASSERT_EQ(RunIn(Host(""), {wine::BinPath("mksfx"), "--stub", stub, "--span", "64k", "-o",
                             Host("set/setup.exe"), zip}),
            0);
  ASSERT_TRUE(fs::exists(Host("set/disk3/setup.EXE")));
  bool canSign = RunIn("/", {"sh", "-c", "command -v openssl && command -v osslsigncode"}) == 0;
  if (canSign)
    ASSERT_EQ(
        RunIn(Host(""), {"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
                         "key.pem", "-out", "cert.pem", "-days", "2", "-subj", "/CN=folvex-test"}),
        0);
  const char kDamaged[] =
      "Zip file is damaged, truncated, or has been changed since it was created.";
  enum Change { NONE, SIGN_DISK1, HEAD, PAST_HEAD, MISSING };
  struct Case {
    const char* what;
    Change change;
    int exitCode;
    const char* logged;  // nullptr: every file unzipped, no log
  };
  const Case cases[] = {
      {"the set as written", NONE, EXIT_COMPLETE, nullptr},
      {"disk 1 signed", SIGN_DISK1, EXIT_COMPLETE, nullptr},
      {"disk 2 from elsewhere", HEAD, EXIT_DAMAGED, kDamaged},
      {"disk 2 changed past its first 64 bytes", PAST_HEAD, EXIT_DAMAGED, kDamaged},
      {"disk 3 missing", MISSING, EXIT_SYSTEM, "Insert disk number 3."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.change == SIGN_DISK1 && !canSign) {
      ADD_FAILURE() << "openssl or osslsigncode is missing: disk 1 is not signed";
      continue;
    }
    fs::remove_all(Host("out"));
    fs::remove(Host("run.log"));
    std::string piece = Host(c.change == SIGN_DISK1 ? "set/disk1/setup.EXE"
                             : c.change == MISSING  ? "set/disk3/setup.EXE"
                                                    : "set/disk2/setup.EXE");
    wine::Bytes saved = wine::ReadFile(piece);
    wine::Bytes changed = saved;
    if (c.change == HEAD) changed[20] ^= 0x01;
    if (c.change == PAST_HEAD) ASSERT_TRUE(AlterAStoredEntry(changed));
    if (c.change == SIGN_DISK1) {
      ASSERT_EQ(RunIn(Host(""), {"osslsigncode", "sign", "-certs", "cert.pem", "-key", "key.pem",
                                 "-in", piece, "-out", Host("signed.EXE")}),
                0);
      changed = wine::ReadFile(Host("signed.EXE"));
      ASSERT_GT(changed.size(), saved.size());
    }
    if (c.change == MISSING)
      fs::remove(piece);
    else
      wine::WriteFile(piece, changed);
    wine::Transcript t =
        Run({"T:\\set\\disk1\\setup.EXE", "-y", "-log:T:\\run.log", "-AUTO", "T:\\out"});
    wine::WriteFile(piece, saved);
    EXPECT_EQ(t.driverStatus, 0) << t.raw;
    EXPECT_TRUE(t.boxes.empty()) << t.raw;
    EXPECT_EQ(t.exitCode, c.exitCode) << t.raw;
    std::string log = ReadText(Host("run.log"));
    size_t whole = 0;
    for (const auto& f : files_)
      whole +=
          fs::exists(Host("out/" + f.first)) && wine::ReadFile(Host("out/" + f.first)) == f.second;
    if (!c.logged) {
      EXPECT_EQ(log, "");
      EXPECT_EQ(whole, files_.size());
    } else {
      EXPECT_NE(log.find(c.logged), std::string::npos) << log;
      EXPECT_LT(whole, files_.size());
      // What lies on disk 1 and is written is written whole.
      EXPECT_GT(whole, 0u);
    }
  }
}

TEST_P(BothStubs, NamesWindowsCannotTakeEndTheRunWithTheirReport) {
  struct Case {
    std::string name;  // patched over a placeholder of the same length
    std::string text;
    int exitCode;
    bool targetThere;
  };
  const char kSameFileText[] =
      "ZIP damaged: file T:\\out\\README.TXT: another entry for this file was already unzipped.";
  // A run that makes its target knows all there is its own; in one that was
  // there, it knows its files by the system's file index.
  const Case cases[] = {
      {"README.TXT", kSameFileText, EXIT_DAMAGED, false},
      {"README.TXT", kSameFileText, EXIT_DAMAGED, true},
      {"CLOCK$", "Unsafe file name in ZIP: CLOCK$.  The entry names a device, not a file.",
       EXIT_DAMAGED, false},
      {"a*b.txt",
       "Unsafe file name in ZIP: a*b.txt.  Windows does not allow this name for a file or folder.",
       EXIT_DAMAGED, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + (c.targetThere ? " into a folder that was there" : ""));
    fs::remove_all(Host("src"));
    fs::remove_all(Host("out"));
    fs::remove(Host("payload.zip"));
    if (c.targetThere) wine::WriteFile(Host("out/zz.txt"), std::string("there\r\n"));
    std::string placeholder(c.name.size(), 'q');
    wine::WriteFile(Host("src/readme.txt"), std::string("first\r\n"));
    wine::WriteFile(Host("src/" + placeholder), std::string("second\r\n"));
    std::string zip = Host("payload.zip");
    ASSERT_EQ(RunIn(Host("src"), {"zip", "-q", "-X", zip, "readme.txt", placeholder}), 0);
    wine::Bytes image = Build(zip, {});
    // The name in the local header and in its listing.
    int patched = 0;
    for (auto at = image.begin();
         (at = std::search(at, image.end(), placeholder.begin(), placeholder.end())) != image.end();
         ++patched)
      at = std::copy(c.name.begin(), c.name.end(), at);
    ASSERT_EQ(patched, 2);

    wine::Transcript t = Run({Place(image), "-AUTO", "T:\\out"}, {"ok"});
    EXPECT_EQ(t.driverStatus, 0) << t.raw;
    ASSERT_EQ(t.boxes.size(), 1u) << t.raw;
    EXPECT_EQ(t.boxes[0].text, c.text);
    EXPECT_EQ(t.exitCode, c.exitCode);
    EXPECT_EQ(ReadText(Host("out/readme.txt")), "first\r\n");
    std::vector<std::string> made;
    for (const auto& item : fs::directory_iterator(Host("out")))
      made.push_back(item.path().filename().string());
    std::sort(made.begin(), made.end());
    std::vector<std::string> expected{"readme.txt"};
    if (c.targetThere) expected.push_back("zz.txt");
    EXPECT_EQ(made, expected);
  }
}

// Links another user planted in a target that was there are never written
// through: the run stops at the entry with the cannot-write report, and
// nothing lands outside. Wine 8 shows a host symbolic link to a folder as a
// reparse point, as Windows shows a link or junction; one to a file it shows
// as a plain file (the native tests hold that case), and one to a file not
// there yet as nothing, though CreateFile would follow it. Wine makes no
// links itself (CreateSymbolicLinkW does nothing, setting a reparse point
// is not supported), so the host's links stand for them.
TEST_P(BothStubs, LinksInTheTargetAreNeverWrittenThrough) {
  const struct {
    const char* entry;
    const char* text;
  } cases[] = {
      {"sub/x.txt",
       "Can't write through T:\\out\\sub: it is a symbolic link, junction or mount point."},
      {"dangling.txt", "Can't create output file: T:\\out\\dangling.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    fs::remove_all(Host("src"));
    fs::remove_all(Host("out"));
    fs::remove_all(Host("outside"));
    fs::remove(Host("payload.zip"));
    wine::WriteFile(Host("outside/file.txt"), std::string("outside\r\n"));
    fs::create_directories(Host("out"));
    fs::create_directory_symlink(Host("outside"), Host("out/sub"));
    fs::create_symlink(Host("outside/new.txt"), Host("out/dangling.txt"));
    wine::WriteFile(Host("src/first.txt"), std::string("first\r\n"));
    wine::WriteFile(Host(std::string("src/") + c.entry), std::string("planted\r\n"));
    std::string zip = Host("payload.zip");
    ASSERT_EQ(RunIn(Host("src"), {"zip", "-q", "-X", zip, "first.txt", c.entry}), 0);
    wine::Transcript t = Run({Place(Build(zip, {})), "-AUTO", "T:\\out"}, {"ok"});
    EXPECT_EQ(t.driverStatus, 0) << t.raw;
    ASSERT_EQ(t.boxes.size(), 1u) << t.raw;
    EXPECT_EQ(t.boxes[0].text, c.text);
    EXPECT_EQ(t.exitCode, EXIT_SYSTEM);
    EXPECT_EQ(ReadText(Host("out/first.txt")), "first\r\n");
    std::vector<std::string> outside;
    for (const auto& item : fs::directory_iterator(Host("outside")))
      outside.push_back(item.path().filename().string());
    EXPECT_EQ(outside, std::vector<std::string>{"file.txt"});
  }
}

// With the checksum starting after the PE headers, tools may still stamp
// the headers after building; the section table stays covered.
TEST_P(BothStubs, ChecksumAfterPeHeadersCoversTheSectionTableOnly) {
  wine::WriteFile(Host("src/a.txt"), Prose(5000, 9));
  std::string zip = Host("payload.zip");
  wine::ZipFolder(Host("src"), zip);
  wine::Bytes good = Build(zip, {"--crc-after-pe-headers"});
  uint32_t pe = wine::Read32(good, 60);
  uint32_t sections = good[pe + 6] | good[pe + 7] << 8;
  uint32_t optionalSize = good[pe + 20] | good[pe + 21] << 8;
  const uint32_t timeStamp = pe + 8;
  const uint32_t checkSum = pe + 24 + 64;
  // The name of the stub's last section: the loader never reads it. The
  // archive follows that section as plain data, under no header of its own.
  const uint32_t lastSectionName = pe + 24 + optionalSize + 40 * (sections - 1);
  ASSERT_NE(std::string((const char*)&good[lastSectionName], 8), "_folvex_");

  wine::Bytes stamped = good;
  wine::Write32(&stamped, timeStamp, wine::Read32(good, timeStamp) ^ 0x01020304);
  wine::Write32(&stamped, checkSum, 0x0004F00D);
  std::string exe = Place(stamped, "stamped.exe");
  wine::Transcript t = Run({exe, "-AUTO", "T:\\stamped"});
  EXPECT_EQ(t.driverStatus, 0) << t.raw;
  EXPECT_TRUE(t.boxes.empty()) << t.raw;
  EXPECT_EQ(t.exitCode, EXIT_COMPLETE);
  EXPECT_EQ(wine::ReadFile(Host("stamped/a.txt")), wine::ReadFile(Host("src/a.txt")));

  wine::Bytes renamed = good;
  renamed[lastSectionName + 7] = '!';
  exe = Place(renamed, "renamed.exe");
  t = Run({exe, "-AUTO", "T:\\renamed"}, {"ok"});
  EXPECT_EQ(t.driverStatus, 0) << t.raw;
  ASSERT_EQ(t.boxes.size(), 1u) << t.raw;
  EXPECT_EQ(t.boxes[0].text, kHeaderCorrupt);
  EXPECT_TRUE(t.boxes[0].icon);
  EXPECT_EQ(t.exitCode, EXIT_DAMAGED);
  EXPECT_FALSE(fs::exists(Host("renamed")));
}

// A default image signed with a throw-away certificate: signing rewrites
// the PE checksum and the certificate-table entry and appends the table,
// and the image still unzips; a byte of the stub changed after signing is
// refused as before.
TEST_P(BothStubs, SignedImageUnzipsAndATamperedOneIsRefused) {
  for (const char* tool : {"openssl", "osslsigncode"})
    if (RunIn("/", {"sh", "-c", std::string("command -v ") + tool}) != 0)
      GTEST_SKIP() << tool << " is missing";
  wine::WriteFile(Host("src/a.txt"), Prose(5000, 11));
  std::string zip = Host("payload.zip");
  wine::ZipFolder(Host("src"), zip);
  wine::WriteFile(Host("unsigned.exe"), Build(zip, {}));
  ASSERT_EQ(
      RunIn(Host(""), {"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
                       "key.pem", "-out", "cert.pem", "-days", "2", "-subj", "/CN=folvex-test"}),
      0);
  ASSERT_EQ(RunIn(Host(""), {"osslsigncode", "sign", "-certs", "cert.pem", "-key", "key.pem", "-in",
                             "unsigned.exe", "-out", "signed.exe"}),
            0);
  wine::Bytes signedImage = wine::ReadFile(Host("signed.exe"));

  struct Case {
    const char* name;
    bool tampered;
  } cases[] = {{"signed.exe", false}, {"tampered.exe", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    wine::Bytes image = signedImage;
    if (c.tampered) image[wine::Read32(image, 60) + 24 + 4] ^= 1;  // the stub's SizeOfCode
    std::string exe = Place(image, c.name);
    wine::Transcript t = Run({exe, "-AUTO", "T:\\out"}, c.tampered ? std::vector<std::string>{"ok"}
                                                                   : std::vector<std::string>{});
    EXPECT_EQ(t.driverStatus, 0) << t.raw;
    if (c.tampered) {
      ASSERT_EQ(t.boxes.size(), 1u) << t.raw;
      EXPECT_EQ(t.boxes[0].text, kHeaderCorrupt);
      EXPECT_EQ(t.exitCode, EXIT_DAMAGED);
    } else {
      EXPECT_TRUE(t.boxes.empty()) << t.raw;
      EXPECT_EQ(t.exitCode, EXIT_COMPLETE);
      EXPECT_EQ(wine::ReadFile(Host("out/a.txt")), wine::ReadFile(Host("src/a.txt")));
      fs::remove_all(Host("out"));
    }
  }
  EXPECT_FALSE(fs::exists(Host("out")));
}

// The same image as earlier builds laid it out: a last section named
// "_folvex_" covers the header strings and the archive, so that Windows maps
// them with the stub, and the stub checksum covers that section's header.
wine::Bytes InEarlierLayout(const wine::Bytes& image) {
  wine::Bytes old = image;
  const uint32_t pe = wine::Read32(old, 60);
  const uint32_t sections = old[pe + 6] | old[pe + 7] << 8;
  const uint32_t optionalHeader = pe + 24;
  const uint32_t optionalSize = old[pe + 20] | old[pe + 21] << 8;
  const uint32_t sectionAlignment = wine::Read32(old, optionalHeader + 32);
  const uint32_t sizeOfHeaders = wine::Read32(old, optionalHeader + 60);
  const uint32_t last = optionalHeader + optionalSize + 40 * (sections - 1);
  const uint32_t slot = last + 40;
  uint32_t virtualEnd = wine::Read32(old, last + 12) + wine::Read32(old, last + 8);
  virtualEnd = (virtualEnd + sectionAlignment - 1) / sectionAlignment * sectionAlignment;
  long config = wine::ConfigOffset(old);
  EXPECT_GE(config, 0);
  const uint32_t headerStart = wine::Read32(old, (size_t)config + 16);
  const uint32_t rawSize = (uint32_t)old.size() - headerStart;
  EXPECT_EQ(headerStart % 512, 0u);
  EXPECT_EQ(rawSize % 512, 0u);
  EXPECT_LE(slot + 40, sizeOfHeaders);
  for (uint32_t i = slot; i < slot + 40; i++) EXPECT_EQ(old[i], 0) << "section slot byte " << i;

  memcpy(&old[slot], "_folvex_", 8);
  wine::Write32(&old, slot + 8, rawSize);
  wine::Write32(&old, slot + 12, virtualEnd);
  wine::Write32(&old, slot + 16, rawSize);
  wine::Write32(&old, slot + 20, headerStart);
  wine::Write32(&old, slot + 36, 0xE2000040u);  // data, read, write, execute
  old[pe + 6] = (uint8_t)(sections + 1);
  uint32_t sizeOfImage =
      (virtualEnd + rawSize + sectionAlignment - 1) / sectionAlignment * sectionAlignment;
  wine::Write32(&old, optionalHeader + 56, sizeOfImage);
  wine::ResealStubCrc(&old);
  return old;
}

// Images of earlier builds, with the archive in a section of its own, still
// run: the stub takes its header strings and archive by file offsets.
TEST_P(BothStubs, ImageOfTheEarlierLayoutStillRuns) {
  wine::WriteFile(Host("src/a.txt"), Prose(5000, 11));
  wine::WriteFile(Host("src/sub/b.bin"), Noise(3000, 12));
  std::string zip = Host("payload.zip");
  wine::ZipFolder(Host("src"), zip);
  wine::Bytes old = InEarlierLayout(Build(zip, {"--info", "earlier layout"}));
  std::string exe = Place(old, "old.exe");
  wine::Transcript t = Run({exe, "-AUTO", "T:\\out"});
  EXPECT_EQ(t.driverStatus, 0) << t.raw;
  EXPECT_TRUE(t.boxes.empty()) << t.raw;
  EXPECT_EQ(t.exitCode, EXIT_COMPLETE);
  EXPECT_EQ(wine::ReadFile(Host("out/a.txt")), wine::ReadFile(Host("src/a.txt")));
  EXPECT_EQ(wine::ReadFile(Host("out/sub/b.bin")), wine::ReadFile(Host("src/sub/b.bin")));
}

// -y: an image that asks before starting, asks for a password and asks
// before overwriting runs to its end with no box and no window waiting; the
// password comes from a file, a failure only from the exit code and the log.
TEST_P(BothStubs, UnattendedRunsAskNothing) {
  wine::WriteFile(Host("src/a.txt"), Prose(5000, 13));
  std::string zip = Host("payload.zip");
  ASSERT_EQ(RunIn(Host("src"), {"zip", "-q", "-X", "-P", "right", zip, "a.txt"}), 0);
  std::string exe = Place(Build(zip, {"--folder", "T:\\out", "--ask-password", "--prompt", "Go on?",
                                      "--prompt-buttons", "yesno"}));
  wine::WriteFile(Host("pw.txt"), std::string("right\r\n"));
  struct Case {
    const char* what;
    std::vector<std::string> commandLine;
    int exitCode;
    const char* logged;  // in the log's only line; nullptr: no log written
  } cases[] = {
      {"password from a file",
       {exe, "-y", "-pwfile:T:\\pw.txt", "-log:T:\\run.log", "-AUTO", "T:\\out"},
       EXIT_COMPLETE,
       nullptr},
      {"no password", {exe, "-y", "-log:T:\\run.log"}, EXIT_DAMAGED, "No password specified"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    wine::WriteFile(Host("out/a.txt"), std::string("old"));
    wine::Transcript t = Run(c.commandLine);
    EXPECT_EQ(t.driverStatus, 0) << t.raw;
    EXPECT_TRUE(t.boxes.empty()) << t.raw;
    EXPECT_TRUE(t.exited) << t.raw;
    for (const std::string& window : t.windows)
      EXPECT_EQ(window, std::string("#32770 ") + wine::TitleFor("setup.exe")) << t.raw;
    EXPECT_EQ(t.exitCode, c.exitCode);
    if (c.logged) {
      std::string log = ReadText(Host("run.log"));
      EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
      EXPECT_NE(log.find(c.logged), std::string::npos) << log;
      EXPECT_EQ(log.find("right"), std::string::npos) << log;
      EXPECT_EQ(ReadText(Host("out/a.txt")), "old");
    } else {
      EXPECT_FALSE(fs::exists(Host("run.log")));
      EXPECT_TRUE(wine::ReadFile(Host("out/a.txt")) == wine::ReadFile(Host("src/a.txt")));
    }
    fs::remove_all(Host("out"));
    fs::remove(Host("run.log"));
  }
}

// A click or key that reaches the dialog during a -y run would ask "Abort
// unzip operation?" and hold the script until somebody answers: it is
// dropped. The input keeps coming from the moment the dialog shows (the run
// starts first: its command was posted before the window appeared) until
// the stub ends; many small entries keep the run going for many drains.
TEST_P(BothStubs, InputDuringAYesRunIsDropped) {
  const int kEntries = 600;
  for (int i = 0; i < kEntries; i++) {
    std::string name = "many/f" + std::to_string(i) + ".txt";
    wine::WriteFile(Host("src/" + name), Prose(2000 + i, 20 + i));
  }
  std::string zip = Host("payload.zip");
  wine::ZipFolder(Host("src"), zip);
  std::string exe = Place(Build(zip, {"--folder", "T:\\out"}));
  const unsigned kKeyDown = 0x0100, kLeftButtonDown = 0x0201;
  const struct {
    const char* what;
    unsigned message;
    long long wParam, lParam;
  } inputs[] = {
      {"a click", kLeftButtonDown, 0x0001, 0x000A000A},
      {"the Enter key", kKeyDown, 0x0D, 1},
  };
  wine::SessionOptions options;
  options.arch = arch();
  for (const auto& input : inputs) {
    SCOPED_TRACE(input.what);
    fs::remove_all(Host("out"));
    wine::DialogSession s({exe, "-y"}, options);
    std::string dialog = s.WaitWindow(wine::TitleFor("setup.exe"));
    ASSERT_FALSE(dialog.empty());
    int posted = 0;
    EXPECT_EQ(s.PostUntilExit(dialog, 0, input.message, input.wParam, input.lParam, &posted, 120),
              EXIT_COMPLETE);
    EXPECT_GT(posted, 0);
    EXPECT_EQ(wine::Tree(Host("out")), wine::Tree(Host("src")));
  }
}

// A run that fails (here at a wrong password from -pwfile:) takes away the
// folders it made and left empty, the target too when it made it; what was
// there before stays.
TEST_P(BothStubs, AFailedRunTakesAwayTheFoldersItMade) {
  wine::WriteFile(Host("src/docs/deep/a.txt"), Prose(5000, 17));
  std::string zip = Host("payload.zip");
  ASSERT_EQ(RunIn(Host("src"), {"zip", "-q", "-r", "-X", "-P", "right", zip, "docs"}), 0);
  std::string exe = Place(Build(zip, {"--folder", "T:\\out"}));
  wine::WriteFile(Host("pw.txt"), std::string("wrong\r\n"));
  for (bool targetThere : {false, true}) {
    SCOPED_TRACE(targetThere ? "into a folder that was there" : "into a new folder");
    fs::remove_all(Host("out"));
    if (targetThere) wine::WriteFile(Host("out/old.txt"), std::string("old"));
    wine::Transcript t = Run({exe, "-y", "-pwfile:T:\\pw.txt", "-AUTO", "T:\\out"});
    EXPECT_EQ(t.driverStatus, 0) << t.raw;
    EXPECT_TRUE(t.boxes.empty()) << t.raw;
    EXPECT_EQ(t.exitCode, EXIT_DAMAGED);
    EXPECT_EQ(fs::exists(Host("out")), targetThere);
    if (targetThere)
      EXPECT_EQ(wine::Tree(Host("out")),
                (std::map<std::string, wine::Bytes>{{"old.txt", {'o', 'l', 'd'}}}));
  }
}

// The command line as scripts write it. Wine quotes each word as Windows
// programs expect (Python's list2cmdline, .NET's argument lists do the
// same): a folder the caller quoted already comes out as
// "\"T:\target dir\"", which is refused (exit 3), never the root of T:;
// a trailing backslash is doubled before the closing quote. Every leading
// switch is read before a long path is reported, and a device is no
// password file.
TEST_P(BothStubs, CommandLineAsScriptsWriteIt) {
  wine::WriteFile(Host("src/a.txt"), Prose(3000, 14));
  std::string zip = Host("payload.zip");
  wine::ZipFolder(Host("src"), zip);
  std::string exe = Place(Build(zip, {"--folder", "T:\\out"}), "my setup\\setup.exe");
  const std::string longPath = "T:\\" + std::string(300, 'p') + ".txt";
  const char kBadFolder[] = "Error in folder name specfied on the command line.";
  struct Case {
    const char* what;
    std::vector<std::string> words;  // after the program
    std::vector<std::string> answers;
    int exitCode;
    const char* box;     // the one box; nullptr: none
    const char* folder;  // where a.txt lands; nullptr: nowhere
  } cases[] = {
      {"folder quoted again",
       {"-AUTO", "\"T:\\target dir\""},
       {"ok"},
       EXIT_SYSTEM,
       kBadFolder,
       nullptr},
      {"folder quoted again, -y",
       {"-y", "-AUTO", "\"T:\\target dir\""},
       {},
       EXIT_SYSTEM,
       nullptr,
       nullptr},
      {"trailing backslash",
       {"-y", "-AUTO", "T:\\target dir\\"},
       {},
       EXIT_COMPLETE,
       nullptr,
       "target dir"},
      {"long path before -y",
       {"-pwfile:" + longPath, "-log:T:\\run.log", "-y"},
       {},
       EXIT_SYSTEM,
       nullptr,
       nullptr},
      {"a port as password file",
       {"-y", "-pwfile:COM1", "-log:T:\\run.log"},
       {},
       EXIT_DAMAGED,
       nullptr,
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> commandLine = {exe};
    commandLine.insert(commandLine.end(), c.words.begin(), c.words.end());
    wine::Transcript t = Run(commandLine, c.answers);
    EXPECT_EQ(t.driverStatus, 0) << t.raw;
    EXPECT_TRUE(t.exited) << t.raw;
    EXPECT_EQ(t.exitCode, c.exitCode) << t.raw;
    if (c.box) {
      EXPECT_EQ(t.boxes.size(), 1u) << t.raw;
      if (!t.boxes.empty()) EXPECT_EQ(t.boxes[0].text, c.box);
    } else {
      EXPECT_TRUE(t.boxes.empty()) << t.raw;
    }
    EXPECT_FALSE(fs::exists(Host("a.txt"))) << "unzipped into the root of T:";
    EXPECT_FALSE(fs::exists(Host("out")));
    if (c.folder)
      EXPECT_EQ(wine::ReadFile(Host(std::string(c.folder) + "/a.txt")),
                wine::ReadFile(Host("src/a.txt")));
    if (fs::exists(Host("run.log")))
      EXPECT_EQ(ReadText(Host("run.log")).find("T:\\my setup\\setup.exe: "), 0u)
          << ReadText(Host("run.log"));
    fs::remove_all(Host("target dir"));
    fs::remove(Host("run.log"));
  }
}

SFX_ON_BOTH_STUBS(BothStubs);

}  // namespace
