// Signed images: an image signed with Authenticode after building keeps
// passing the stub checksum (signing rewrites only the PE checksum and the
// certificate-table entry, which it leaves out), still unzips, and is still
// refused when the stub, its section table or the archive changes; --verify
// tells a signed image and whether anything was added after signing.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/recovery.h"
#include "core/session.h"
#include "extract/reader.h"
#include "platform/native/native_control.h"
#include "support/added_directory.h"
#include "support/extract_harness.h"
#include "tools/mksfx_support.h"

namespace mksfx_test {
namespace {

namespace fs = std::filesystem;

// SFX_BIN_DIR comes from the build, so these tests sign the stubs the build produced, not the
// synthetic one MakeStub assembles for the base fixture.
std::string BuiltStub(const char* name) { return std::string(SFX_BIN_DIR) + "/" + name; }

// Both codes start at -1, meaning the step was not reached. When preparation fails, code stays -1
// while boxes still holds what was shown.
struct NativeRun {
  int prepared = -1;
  int code = -1;
  std::vector<std::string> boxes;
  std::map<std::string, Bytes> files;
};

// A missing folder gives an empty map, because the directory iterator would throw on it. Keys are
// relative with forward slashes, so they compare directly with the names in SourceFiles; folders
// are left out.
std::map<std::string, Bytes> FilesBelow(const std::string& folder) {
  std::map<std::string, Bytes> files;
  if (!fs::exists(folder)) return files;
  for (const auto& item : fs::recursive_directory_iterator(folder))
    if (item.is_regular_file())
      files[fs::relative(item.path(), folder).generic_string()] = ReadFile(item.path().string());
  return files;
}

// The stub's core over the image file, as started from C:\setup.exe.
NativeRun RunNatively(const Bytes& image) {
  native::Reset();
  NativeRun run;
  {
    fixture::TempDrive drive('C');
    WriteFile(drive.HostPath("setup.exe"), image);
    run.prepared = fixture::PrepareForTest("C:\\setup.exe", ConfigOf(image));
    if (run.prepared == 0) {
      lstrcpyA(gSession.targetFolder, "C:\\out");
      gSession.overwriteAll = true;
      run.code = RunExtraction();
    }
    run.boxes = fixture::BoxTexts();
    run.files = FilesBelow(drive.HostPath("out"));
    fixture::ReleaseTestState();
  }
  native::Reset();
  return run;
}

class SigningTest : public MksfxTest {
 protected:
  void SetUp() override {
    MksfxTest::SetUp();
    if (IsSkipped()) return;
    for (const char* tool : {"openssl", "osslsigncode"})
      if (!HaveTool(tool)) GTEST_SKIP() << tool << " is not installed";
    for (const char* name : {"sfxstub32.exe", "sfxstub64.exe"})
      if (!fs::exists(BuiltStub(name))) GTEST_SKIP() << name << " is not built";
    // A throw-away certificate, made afresh for each test.
    RunResult r =
        Shell("cd " + Quote(scratch_.path()) +
              " && openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out cert.pem -days 2"
              " -subj /CN=folvex-test");
    ASSERT_EQ(r.status, 0) << r.output;
    zip_ = Zip("zip -q -r ZIP .");
  }

  std::string Sign(const std::string& image, const std::string& name) {
    std::string signedImage = scratch_ / name;
    fs::remove(signedImage);
    RunResult r =
        Shell("osslsigncode sign -certs " + Quote(scratch_ / "cert.pem") + " -key " +
              Quote(scratch_ / "key.pem") + " -in " + Quote(image) + " -out " + Quote(signedImage));
    EXPECT_EQ(r.status, 0) << r.output;
    return signedImage;
  }

  std::string zip_;
};

TEST_F(SigningTest, SignedImagesRunAndVerify) {
  std::map<std::string, Bytes> expected;
  for (const auto& [name, data] : SourceFiles()) expected[name] = data;
  for (const char* stub : {"sfxstub32.exe", "sfxstub64.exe"}) {
    for (const char* mode : {"", "--crc-after-pe-headers"}) {
      SCOPED_TRACE(std::string(stub) + " " + mode);
      std::string out = scratch_ / "setup.exe";
      Build b = RunMksfx("--stub " + Quote(BuiltStub(stub)) + " " + mode + " " + Quote(zip_), out);
      ASSERT_EQ(b.status, 0) << b.errors;
      EXPECT_EQ(PeFileChecksum(b.image), Get32(b.image, ReadPe(b.image).optionalHeader + 64));
      RunResult verify = Shell(kMksfx + " --verify " + Quote(out));
      EXPECT_EQ(verify.status, 0) << verify.output;
      EXPECT_NE(verify.output.find("note    not signed"), std::string::npos) << verify.output;

      std::string signedPath = Sign(out, "signed.exe");
      RunResult check = Shell("osslsigncode verify -CAfile " + Quote(scratch_ / "cert.pem") +
                              " -in " + Quote(signedPath));
      EXPECT_EQ(check.status, 0) << check.output;
      verify = Shell(kMksfx + " --verify " + Quote(signedPath));
      EXPECT_EQ(verify.status, 0) << verify.output;
      EXPECT_NE(verify.output.find("ok      signed: a certificate table of "), std::string::npos)
          << verify.output;
      EXPECT_NE(verify.output.find("right after the archive, ending the file"), std::string::npos);
      RunResult list = Shell(kMksfx + " --list " + Quote(signedPath));
      EXPECT_NE(list.output.find("signed: certificate table of "), std::string::npos)
          << list.output;
      if (HaveTool("unzip")) {
        EXPECT_EQ(Shell("unzip -tq " + Quote(signedPath)).status, 0);
      }

      NativeRun run = RunNatively(ReadFile(signedPath));
      EXPECT_EQ(run.prepared, 0);
      EXPECT_EQ(run.code, 0);
      EXPECT_EQ(run.boxes, std::vector<std::string>{});
      EXPECT_EQ(run.files, expected);
    }
  }
}

// A byte changed after signing, in the stub's code, its section table or
// the archive, is still refused; bytes added after the signature are named.
TEST_F(SigningTest, ChangesAfterSigningAreCaught) {
  const char kHeaderCorrupt[] =
      "Folvex Self-Extractor header corrupt.  Possible cause:  bad disk or file transfer error";
  std::string out = scratch_ / "setup.exe";
  Build b = RunMksfx("--stub " + Quote(BuiltStub("sfxstub32.exe")) + " " + Quote(zip_), out);
  ASSERT_EQ(b.status, 0) << b.errors;
  Bytes image = ReadFile(Sign(out, "signed.exe"));
  PeFacts pe = ReadPe(image);
  SfxConfig c = ConfigOf(image);
  uint32_t textByte = Get32(image, pe.sectionTable + 20) + 100;  // the first section's raw data
  size_t dataByte = c.archiveStart;  // the middle of the first entry with data
  while (Get32(image, dataByte) == 0x04034B50) {
    uint32_t packed = Get32(image, dataByte + 18);
    size_t data = dataByte + 30 + Get16(image, dataByte + 26) + Get16(image, dataByte + 28);
    if (packed != 0) {
      dataByte = data + packed / 2;
      break;
    }
    dataByte = data;
  }
  struct Case {
    const char* what;
    size_t at;
    bool stubCrc;  // refused before any window: header corrupt
  } cases[] = {
      {"stub code", textByte, true},
      {"section table", pe.sectionTable + 8, true},
      {"archive: an entry's data", dataByte, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Bytes changed = image;
    changed[k.at] ^= 0x20;
    NativeRun run = RunNatively(changed);
    if (k.stubCrc) {
      EXPECT_EQ(run.prepared, ABORT_STOP);
      EXPECT_EQ(run.boxes, std::vector<std::string>{kHeaderCorrupt});
    } else {
      EXPECT_EQ(run.prepared, 0);
      EXPECT_EQ(run.code, ABORT_STOP);
      EXPECT_EQ(run.boxes.size(), 1u);
    }
    WriteFile(scratch_ / "changed.exe", changed);
    EXPECT_NE(Shell(kMksfx + " --verify " + Quote(scratch_ / "changed.exe")).status, 0);
  }

  Bytes appended = image;
  appended.insert(appended.end(), 16, 'x');
  WriteFile(scratch_ / "appended.exe", appended);
  RunResult verify = Shell(kMksfx + " --verify " + Quote(scratch_ / "appended.exe"));
  EXPECT_NE(verify.status, 0);
  EXPECT_NE(verify.output.find("bytes were added after signing"), std::string::npos)
      << verify.output;
}

// Python's zipfile writing into a pipe: every entry defers its sizes to a
// descriptor, the last one is Deflate.
const char kStreamingZipScript[] =
    "import sys, zipfile\n"
    "z = zipfile.ZipFile(sys.stdout.buffer, 'w', zipfile.ZIP_DEFLATED)\n"
    "z.writestr('a.txt', b'first file\\r\\n' * 50)\n"
    "z.writestr('z.txt', b'the last entry ' * 300)\n"
    "z.close()\n";

// A file added to a signed image where the signature does not reach: a new
// directory and end record in the certificate table give the last entry a
// size that reaches a record there. The signature still verifies, and a
// listing tool that takes the last end record shows the file; --verify
// fails the image and the stub refuses it before it writes anything.
TEST_F(SigningTest, RecordsAddedToTheCertificateTableAreRefused) {
  const char kDamaged[] =
      "Zip file is damaged, truncated, or has been changed since it was created.   If you "
      "downloaded this file, try downloading again.";
  WriteFile(scratch_ / "stream.py", std::string(kStreamingZipScript));
  std::string zip =
      Zip("python3 " + Quote(scratch_ / "stream.py") + " | cat > ZIP", "streamed.zip");
  ASSERT_EQ(Get16(ReadFile(zip), 6) & 8, 8) << "not streamed";
  for (const char* stub : {"sfxstub32.exe", "sfxstub64.exe"}) {
    std::string out = scratch_ / "setup.exe";
    Build b = RunMksfx("--stub " + Quote(BuiltStub(stub)) + " " + Quote(zip), out);
    ASSERT_EQ(b.status, 0) << b.errors;
    struct Case {
      const char* what;
      const char* signOptions;
      Bytes (*add)(const Bytes&, const std::string&, const std::string&);
    } cases[] = {
        {"after the PKCS#7 blob", "", added::WithRecordsAfterTheSignature},
        {"inside an unauthenticated attribute", " -addUnauthenticatedBlob",
         added::WithRecordsInTheBlob},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(stub) + ", " + c.what);
      std::string signedPath = scratch_ / "signed.exe";
      fs::remove(signedPath);
      RunResult r = Shell("osslsigncode sign -certs " + Quote(scratch_ / "cert.pem") + " -key " +
                          Quote(scratch_ / "key.pem") + c.signOptions + " -in " + Quote(out) +
                          " -out " + Quote(signedPath));
      ASSERT_EQ(r.status, 0) << r.output;
      Bytes attacked = c.add(ReadFile(signedPath), "evil.bat", "echo evil\r\n");
      ASSERT_FALSE(attacked.empty());
      std::string attackedPath = scratch_ / "attacked.exe";
      WriteFile(attackedPath, attacked);

      RunResult check = Shell("osslsigncode verify -CAfile " + Quote(scratch_ / "cert.pem") +
                              " -in " + Quote(attackedPath));
      EXPECT_EQ(check.status, 0) << check.output;
      EXPECT_EQ(check.output.find("invalid PE checksum"), std::string::npos) << check.output;
      if (HaveTool("unzip"))
        EXPECT_NE(Shell("unzip -Z1 " + Quote(attackedPath)).output.find("evil.bat"),
                  std::string::npos);
      RunResult verify = Shell(kMksfx + " --verify " + Quote(attackedPath));
      EXPECT_NE(verify.status, 0) << verify.output;
      EXPECT_NE(verify.output.find("FAILED  the certificate table holds a ZIP record"),
                std::string::npos)
          << verify.output;

      NativeRun run = RunNatively(attacked);
      EXPECT_EQ(run.prepared, 0);
      EXPECT_EQ(run.code, ABORT_STOP);
      EXPECT_EQ(run.boxes, std::vector<std::string>{kDamaged});
      EXPECT_TRUE(run.files.empty());
    }
  }
}

}  // namespace
}  // namespace mksfx_test
