// The version resource of --version-info as Windows reads it: a program of
// the tests' own calls GetFileVersionInfoW and VerQueryValueW under Wine, as
// the Properties sheet does, on images of both stubs; such an image still
// runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "wine/wine_harness.h"

namespace fs = std::filesystem;

namespace {

// Text of one to four UTF-8 bytes a character (the emoji a surrogate pair).
const char kCompany[] = "M\xC3\xBCller & S\xC3\xB8n \xE8\xA1\xA8 \xF0\x9F\x98\x80";

const std::vector<std::string> kOptions = {
    "--version-info", "FileVersion=3.1.4.1",
    "--version-info", "ProductVersion=3.1",
    "--version-info", "ProductName=Demo",
    "--version-info", std::string("CompanyName=") + kCompany,
    "--version-info", "FileDescription=Demo installer",
    "--version-info", "LegalCopyright=(c) 2024 The Demo people",
    "--version-info", "OriginalFilename=setup.exe"};

const std::string kExpected =
    "fixed FileVersion=3.1.4.1\n"
    "fixed ProductVersion=3.1.0.0\n"
    "translation 0409 04E4\n"
    "string CompanyName=" +
    std::string(kCompany) +
    "\n"
    "string FileDescription=Demo installer\n"
    "string FileVersion=3.1.4.1\n"
    "string LegalCopyright=(c) 2024 The Demo people\n"
    "string OriginalFilename=setup.exe\n"
    "string ProductName=Demo\n"
    "string ProductVersion=3.1\n";

class VersionInfoUnderWine : public wine::OnBothStubs {
 protected:
  // Puts the reader of this stub's width on T: and runs it on T:\<image>;
  // its exit status, its output in `output`.
  int ReadVersion(const std::string& image, std::string* output) {
    std::string reader = arch() == wine::Arch::Win32 ? "verreader32.exe" : "verreader.exe";
    wine::WriteFile(Host("verreader.exe"), wine::ReadFile(std::string(SFX_BIN_DIR) + "/" + reader));
    return wine::RunWine(arch(), {"T:\\verreader.exe", "T:\\" + image}, output);
  }

  std::string Zip() {
    wine::WriteFile(Host("src/readme.txt"), std::string("version test\r\n"));
    std::string zip = Host("payload.zip");
    wine::ZipFolder(Host("src"), zip);
    return zip;
  }
};

TEST_P(VersionInfoUnderWine, GetFileVersionInfoReadsEveryField) {
  std::string zip = Zip();
  Place(Build(zip, kOptions), "setup.exe");
  std::string output;
  ASSERT_EQ(ReadVersion("setup.exe", &output), 0) << output;
  EXPECT_EQ(output, kExpected);

  // The 64-bit reader takes the product image's resource too: the loader
  // maps it as data, whatever its width.
  if (arch() == wine::Arch::Win64) {
    Place(wine::BuildImage(wine::Arch::Win32, zip, kOptions), "setup32.exe");
    ASSERT_EQ(ReadVersion("setup32.exe", &output), 0) << output;
    EXPECT_EQ(output, kExpected);
  }

  // Without the option there is none to read.
  Place(Build(zip, {}), "plain.exe");
  EXPECT_EQ(ReadVersion("plain.exe", &output), 1) << output;

  // The image still runs and unzips.
  wine::Transcript run = Run({"T:\\setup.exe", "-AUTO", "T:\\out"});
  EXPECT_EQ(run.driverStatus, 0) << run.raw;
  EXPECT_EQ(run.exitCode, 0) << run.raw;
  EXPECT_EQ(wine::ReadFile(Host("out/readme.txt")), wine::ReadFile(Host("src/readme.txt")));
}

SFX_ON_BOTH_STUBS(VersionInfoUnderWine);

}  // namespace
