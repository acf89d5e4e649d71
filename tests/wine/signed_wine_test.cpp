// What a signature vouches for, on both stubs: the archive the image's
// configuration block places, which the stub checksum and so the signature
// cover. Records added behind it where the signature does not reach (the
// certificate table) or where the builder did not look (the comment) make
// the image damaged, before anything is written, while the signature still
// verifies; bytes that hold no record change nothing, however far they put
// the end record from the end of the file.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/exit_code.h"
#include "support/added_directory.h"
#include "support/process.h"
#include "wine/wine_harness.h"

namespace fs = std::filesystem;

namespace {

using proc::ShellQuote;
using wine::Bytes;
using wine::kDamaged;

// Python's zipfile: two Deflate entries, written into a pipe when
// `streamed` (each defers its sizes to a descriptor), with a comment of
// `comment` bytes.
const char kZipScript[] = R"(
import sys, zipfile
out, streamed, comment = sys.argv[1], sys.argv[2] == "1", int(sys.argv[3])
sink = sys.stdout.buffer if streamed else open(out, "wb")
z = zipfile.ZipFile(sink, "w", zipfile.ZIP_DEFLATED)
z.writestr("a.txt", b"first file\r\n" * 50)
z.writestr("z.txt", b"the last entry, Deflate " * 300)
z.comment = (b"A long comment without records. " * 2100)[:comment]
z.close()
)";

class SignedImages : public wine::OnBothStubs {
 protected:
  void SetUp() override {
    wine::OnBothStubs::SetUp();
    if (IsSkipped()) return;
    for (const char* tool : {"openssl", "osslsigncode", "python3"})
      if (Shell(std::string("command -v ") + tool).status != 0)
        GTEST_SKIP() << tool << " is missing";
    wine::WriteFile(Host("zip.py"), std::string(kZipScript));
  }

  proc::ShellResult Shell(const std::string& command) {
    return proc::Shell("cd " + ShellQuote(Host("")) + " && " + command, 300);
  }

  // The zip the script makes, as an image of this stub.
  Bytes ImageOf(bool streamed, int comment) {
    std::string zip = Host("payload.zip");
    fs::remove(zip);
    std::string command = "python3 zip.py " + ShellQuote(zip);
    command += streamed ? " 1 0 | cat > " + ShellQuote(zip) : " 0 " + std::to_string(comment);
    proc::ShellResult r = Shell(command);
    EXPECT_EQ(r.status, 0) << r.output;
    return Build(zip, {});
  }

  // A throw-away certificate; `subject` extras make it as large as wanted.
  void MakeCertificate(const std::string& extras = "") {
    proc::ShellResult r = Shell(
        "openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out cert.pem -days 2 "
        "-subj /CN=folvex-test" +
        extras);
    ASSERT_EQ(r.status, 0) << r.output;
  }

  Bytes Sign(const Bytes& image, const std::string& options = "") {
    wine::WriteFile(Host("unsigned.exe"), image);
    fs::remove(Host("signed.exe"));
    proc::ShellResult r = Shell("osslsigncode sign -certs cert.pem -key key.pem" + options +
                                " -in unsigned.exe -out signed.exe");
    EXPECT_EQ(r.status, 0) << r.output;
    return fs::exists(Host("signed.exe")) ? wine::ReadFile(Host("signed.exe")) : Bytes();
  }

  proc::ShellResult VerifySignature(const Bytes& image) {
    wine::WriteFile(Host("check.exe"), image);
    return Shell("osslsigncode verify -CAfile cert.pem -in check.exe");
  }

  proc::ShellResult VerifyImage(const Bytes& image) {
    wine::WriteFile(Host("check.exe"), image);
    return Shell(ShellQuote(wine::BinPath("mksfx")) + " --verify check.exe");
  }
};

// The end record's comment holds the added bytes, as an input the builder
// now refuses would have made it: laid out over the zero padding.
Bytes WithRecordsInTheComment(const Bytes& image, const std::string& name,
                              const std::string& text) {
  long config = wine::ConfigOffset(image);
  EXPECT_GE(config, 0);
  size_t end = wine::Read32(image, (size_t)config + 20);
  Bytes comment = added::AddedDirectory(image, end, end + 22, name, text);
  Bytes out(image.begin(), image.begin() + (long)end + 22);
  out[end + 20] = (uint8_t)comment.size();
  out[end + 21] = (uint8_t)(comment.size() >> 8);
  out.insert(out.end(), comment.begin(), comment.end());
  out.resize((out.size() + 511) / 512 * 512, 0);
  return out;
}

// A file added where the signature does not reach, to an image whose last
// entry defers its sizes to a descriptor: the new directory gives that
// entry a size reaching the added record. osslsigncode still says the
// signature is good and a listing tool shows the file; --verify fails the
// image and the stub reports it damaged before it writes anything.
TEST_P(SignedImages, RecordsAddedBehindTheArchiveAreRefused) {
  MakeCertificate();
  Bytes image = ImageOf(true, 0);
  struct Case {
    const char* what;
    const char* signOptions;  // nullptr: not signed
    Bytes (*add)(const Bytes&, const std::string&, const std::string&);
    const char* failure;  // in --verify's report
  } cases[] = {
      {"after the PKCS#7 blob, the table grown", "", added::WithRecordsAfterTheSignature,
       "FAILED  the certificate table holds a ZIP record"},
      {"inside an unauthenticated attribute", " -addUnauthenticatedBlob",
       added::WithRecordsInTheBlob, "FAILED  the certificate table holds a ZIP record"},
      {"in the end record's comment", nullptr, WithRecordsInTheComment,
       "FAILED  the end record's comment holds a ZIP record"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(Host("out"));
    Bytes attacked =
        c.add(c.signOptions ? Sign(image, c.signOptions) : image, "evil.bat", "echo evil\r\n");
    ASSERT_FALSE(attacked.empty());
    if (c.signOptions) {
      proc::ShellResult check = VerifySignature(attacked);
      EXPECT_EQ(check.status, 0) << check.output;
    }
    proc::ShellResult verify = VerifyImage(attacked);
    EXPECT_NE(verify.status, 0) << verify.output;
    EXPECT_NE(verify.output.find(c.failure), std::string::npos) << verify.output;

    wine::Transcript t = Run({Place(attacked), "-AUTO", "T:\\out"}, {"ok"});
    EXPECT_EQ(t.driverStatus, 0) << t.raw;
    ASSERT_EQ(t.boxes.size(), 1u) << t.raw;
    EXPECT_EQ(t.boxes[0].text, kDamaged);
    EXPECT_EQ(t.exitCode, EXIT_DAMAGED);
    EXPECT_TRUE(!fs::exists(Host("out")) || wine::Tree(Host("out")).empty());
  }
}

// A 65,000-byte comment and a signature, or a certificate table of more
// than 66,000 bytes alone (a certificate that names many hosts), put the
// end record far from the end of the file: the image still unzips.
TEST_P(SignedImages, AnEndRecordFarFromTheEndOfTheFileStillUnzips) {
  std::string names = "subjectAltName=DNS:folvex.example";
  for (int i = 0; i < 3000; i++) names += ",DNS:host" + std::to_string(i) + ".folvex.example";
  struct Case {
    const char* what;
    int comment;
    std::string certificateExtras;
  } cases[] = {
      {"a 65,000-byte comment", 65000, ""},
      {"a large certificate table", 0, " -addext " + ShellQuote(names)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(Host("out"));
    MakeCertificate(c.certificateExtras);
    Bytes image = Sign(ImageOf(false, c.comment));
    ASSERT_FALSE(image.empty());
    long config = wine::ConfigOffset(image);
    ASSERT_GE(config, 0);
    ASSERT_GT(image.size() - wine::Read32(image, (size_t)config + 20), 66000u);
    proc::ShellResult verify = VerifyImage(image);
    EXPECT_EQ(verify.status, 0) << verify.output;

    wine::Transcript t = Run({Place(image), "-AUTO", "T:\\out"});
    EXPECT_EQ(t.driverStatus, 0) << t.raw;
    EXPECT_TRUE(t.boxes.empty()) << t.raw;
    EXPECT_EQ(t.exitCode, EXIT_COMPLETE);
    std::map<std::string, Bytes> tree = wine::Tree(Host("out"));
    ASSERT_EQ(tree.size(), 2u);
    std::string first, last;
    for (int i = 0; i < 50; i++) first += "first file\r\n";
    for (int i = 0; i < 300; i++) last += "the last entry, Deflate ";
    EXPECT_EQ(std::string(tree["a.txt"].begin(), tree["a.txt"].end()), first);
    EXPECT_EQ(std::string(tree["z.txt"].begin(), tree["z.txt"].end()), last);
  }
}

}  // namespace

SFX_ON_BOTH_STUBS(SignedImages);
