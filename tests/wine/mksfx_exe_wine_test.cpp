// The Windows build of the builder, mksfx.exe, run under Wine: from a folder
// (names beyond ASCII included) and from a zip it writes exactly the bytes
// the Linux build writes, and it refuses what the Linux build refuses. What
// it encrypts, with salts from the system's random source of Windows, the
// Linux build verifies and 7-Zip opens.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/process.h"
#include "wine/wine_harness.h"

namespace fs = std::filesystem;

namespace {

using proc::ShellQuote;
using wine::BinPath;
using wine::kWine64;
using wine::WinePath;

// File times are clamped to this and taken in UTC on both builds.
const char kEpoch[] = "SOURCE_DATE_EPOCH=2000000000 ";

typedef proc::ShellResult Outcome;

// Every command here, Wine's included, ends within the deadline or is ended
// with what it started.
constexpr double kCommandSeconds = 300;

Outcome Shell(const std::string& command) { return proc::Shell(command, kCommandSeconds); }

class MksfxExeUnderWine : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!wine::Ready(&why)) GTEST_SKIP() << why;
    if (!fs::exists(BinPath("mksfx.exe"))) GTEST_SKIP() << "mksfx.exe is not built";
    char pattern[] = "/tmp/sfxmksfxexe_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    if (!dir_.empty()) fs::remove_all(dir_, ignored);
  }
  // Runs both builds with `options` (host paths; Z: paths for Wine).
  void BuildBoth(const std::string& linuxOptions, const std::string& wineOptions, Outcome* onLinux,
                 Outcome* underWine) {
    *onLinux = Shell(kEpoch + ShellQuote(BinPath("mksfx")) + " --stub " +
                     ShellQuote(BinPath("sfxstub32.exe")) + " " + linuxOptions + " -o " +
                     ShellQuote(dir_ + "/linux.exe"));
    *underWine = Shell(kEpoch + std::string(kWine64) + " " + ShellQuote(BinPath("mksfx.exe")) +
                       " --stub " + ShellQuote(WinePath(BinPath("sfxstub32.exe"))) + " " +
                       wineOptions + " -o " + ShellQuote(WinePath(dir_ + "/windows.exe")));
  }
  std::string dir_;
};

TEST_F(MksfxExeUnderWine, WritesTheSameBytesAsTheLinuxBuild) {
  std::string src = dir_ + "/src";
  wine::WriteFile(src + "/readme.txt", std::string("first line\r\nsecond line\r\n"));
  wine::WriteFile(src + "/data/values.bin", wine::Prose(70000, 1));
  wine::WriteFile(src + "/data/empty.txt", std::string());
  wine::WriteFile(src + "/\xE8\xA1\xA8/\xE3\x82\xBD\xE3\x83\x95\xE3\x83\x88.txt",
                  std::string("932"));
  ASSERT_EQ(Shell("find " + ShellQuote(src) + " -exec touch -d '2001-02-03 04:05:07' {} +").status,
            0);
  std::string zip = dir_ + "/in.zip";
  ASSERT_EQ(Shell("cd " + ShellQuote(src) + " && zip -q -r -X " + ShellQuote(zip) + " .").status,
            0);

  struct Case {
    const char* what;
    std::string linuxOptions, wineOptions;
  } cases[] = {
      {"a folder", "--codepage 932 " + ShellQuote(src),
       "--codepage 932 " + ShellQuote(WinePath(src))},
      // Info-ZIP on Unix stores UTF-8 names without marking them.
      {"a zip", "--codepage 932 --from-codepage 65001 --folder . " + ShellQuote(zip),
       "--codepage 932 --from-codepage 65001 --folder . " + ShellQuote(WinePath(zip))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Outcome onLinux, underWine;
    BuildBoth(c.linuxOptions, c.wineOptions, &onLinux, &underWine);
    ASSERT_EQ(onLinux.status, 0) << onLinux.output;
    ASSERT_EQ(underWine.status, 0) << underWine.output;
    EXPECT_NE(underWine.output.find("mksfx: 6 entries, 70028 bytes unpacked"), std::string::npos)
        << underWine.output;
    wine::Bytes linuxImage = wine::ReadFile(dir_ + "/linux.exe");
    ASSERT_FALSE(linuxImage.empty());
    EXPECT_TRUE(linuxImage == wine::ReadFile(dir_ + "/windows.exe")) << "the two builds differ";
    Outcome verify = Shell(std::string(kWine64) + " " + ShellQuote(BinPath("mksfx.exe")) +
                           " --verify " + ShellQuote(WinePath(dir_ + "/windows.exe")));
    EXPECT_EQ(verify.status, 0) << verify.output;
  }

  // A name without a form in the default code page is refused by both.
  Outcome onLinux, underWine;
  BuildBoth(ShellQuote(src), ShellQuote(WinePath(src)), &onLinux, &underWine);
  EXPECT_EQ(onLinux.status, 1) << onLinux.output;
  EXPECT_EQ(underWine.status, 1) << underWine.output;
  EXPECT_NE(underWine.output.find("has no name in code page 1252"), std::string::npos)
      << underWine.output;
}

// A multi-disk set: the same disk folders and pieces from both builds, and
// mksfx.exe reads the set back from its Windows path.
TEST_F(MksfxExeUnderWine, WritesTheSameSetAsTheLinuxBuild) {
  std::string src = dir_ + "/src";
  wine::WriteFile(src + "/values.bin", wine::Noise(150000, 1));
  wine::WriteFile(src + "/readme.txt", std::string("first line\r\nsecond line\r\n"));
  for (const char* parts : {"exe", "zip"}) {
    SCOPED_TRACE(parts);
    std::string options = std::string(" --span 50k --parts ") + parts + " ";
    Outcome onLinux, underWine;
    BuildBoth(options + ShellQuote(src), options + ShellQuote(WinePath(src)), &onLinux, &underWine);
    ASSERT_EQ(onLinux.status, 0) << onLinux.output;
    ASSERT_EQ(underWine.status, 0) << underWine.output;
    EXPECT_NE(underWine.output.find("\"PKBACK# 003\""), std::string::npos) << underWine.output;
    std::string piece = std::string(".") + (parts[0] == 'e' ? "EXE" : "ZIP");
    int disks = 0;
    for (int disk = 1; fs::exists(dir_ + "/disk" + std::to_string(disk)); disk++, disks++) {
      std::string folder = dir_ + "/disk" + std::to_string(disk) + "/";
      wine::Bytes linuxPiece = wine::ReadFile(folder + "linux" + piece);
      ASSERT_FALSE(linuxPiece.empty()) << folder;
      EXPECT_TRUE(linuxPiece == wine::ReadFile(folder + "windows" + piece)) << folder;
    }
    EXPECT_GE(disks, 4);
    Outcome verify = Shell(std::string(kWine64) + " " + ShellQuote(BinPath("mksfx.exe")) +
                           " --verify " + ShellQuote(WinePath(dir_ + "/windows.exe")));
    EXPECT_EQ(verify.status, 0) << verify.output;
    EXPECT_NE(verify.output.find("a set of " + std::to_string(disks) + " disks"), std::string::npos)
        << verify.output;
  }
}

// AES-256 with salts from RtlGenRandom, looked up at run time: the Linux
// build verifies the image whole with the password and 7-Zip tests it
// good; no console to ask on, mksfx.exe refuses to go on without the file.
TEST_F(MksfxExeUnderWine, EncryptsWithTheRandomSourceOfWindows) {
  std::string src = dir_ + "/src";
  wine::WriteFile(src + "/readme.txt", std::string("first line\r\nsecond line\r\n"));
  wine::WriteFile(src + "/data/values.bin", wine::Bytes(5000, 0x5A));
  std::string password = dir_ + "/password.txt";
  wine::WriteFile(password, std::string("wine and AES\r\n"));
  std::string image = dir_ + "/windows.exe";
  Outcome built = Shell(std::string(kWine64) + " " + ShellQuote(BinPath("mksfx.exe")) + " --stub " +
                        ShellQuote(WinePath(BinPath("sfxstub32.exe"))) +
                        " --encrypt aes256 --password-file " + ShellQuote(WinePath(password)) +
                        " -o " + ShellQuote(WinePath(image)) + " " + ShellQuote(WinePath(src)));
  ASSERT_EQ(built.status, 0) << built.output;
  EXPECT_NE(built.output.find("2 entries encrypted with AES-256"), std::string::npos)
      << built.output;
  Outcome verify = Shell(ShellQuote(BinPath("mksfx")) + " --verify " + ShellQuote(image) +
                         " --password-file " + ShellQuote(password));
  EXPECT_EQ(verify.status, 0) << verify.output;
  EXPECT_NE(
      verify.output.find("\"data/values.bin\": AES-256 (AE-2) deflate, decrypted and checked"),
      std::string::npos)
      << verify.output;
  if (Shell("command -v 7z").status == 0) {
    Outcome tested = Shell("7z t -p'wine and AES' " + ShellQuote(image));
    EXPECT_NE(tested.output.find("Everything is Ok"), std::string::npos) << tested.output;
  }
  Outcome asked = Shell(std::string(kWine64) + " " + ShellQuote(BinPath("mksfx.exe")) + " --stub " +
                        ShellQuote(WinePath(BinPath("sfxstub32.exe"))) + " --encrypt aes256 -o " +
                        ShellQuote(WinePath(dir_ + "/asked.exe")) + " " +
                        ShellQuote(WinePath(src)) + " < /dev/null");
  EXPECT_EQ(asked.status, 1) << asked.output;
  EXPECT_NE(asked.output.find("needs --password-file FILE, or a terminal"), std::string::npos)
      << asked.output;
}

}  // namespace
