// AES entries under Wine on both stubs: 7-Zip's and bsdtar's archives
// extract byte-exact with the password typed into the dialog and with
// -y -pwfile:, a wrong password leaves nothing, and an image the builder
// encrypted itself extracts.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/exit_code.h"
#include "support/process.h"
#include "wine/dialog_session.h"
#include "wine/wine_harness.h"

#include "dialog_ids.h"

namespace fs = std::filesystem;

namespace {

// Runs self-extracting images made from AES archives and compares what they unzip with the
// sources. The fixture's SetUp writes the sources and a password file into the host folder that
// the program sees as T:. Zip packs them, Build makes an image of the archive, and Place returns
// the path to start. One test drives the dialogs through a DialogSession; the others use Run with
// -y and check the exit code and that no box appeared.
const char kPassword[] = "correct horse";
const char kPasswordTitle[] = "Folvex Self-Extractor - Password";
enum { ID_PASSWORD_OK = 1 };  // the dialog manager's IDOK

class AesUnderWine : public wine::OnBothStubs {
 protected:
  void SetUp() override {
    wine::OnBothStubs::SetUp();
    // A skip in the base SetUp returns only from that function, so this one has to stop by itself.
    if (IsSkipped()) return;
    wine::WriteFile(Host("src/a.txt"), wine::Prose(60000, 31));
    wine::WriteFile(Host("src/sub/b.bin"), wine::Noise(40000, 32));
    // The line end is not part of the password: the runs succeed only if the readers of this file
    // drop it.
    wine::WriteFile(Host("pw.txt"), std::string(kPassword) + "\r\n");
  }

  // T:\payload.zip made in T:\src by `command`.
  std::string Zip(const std::string& command) {
    // "7z a" adds to an archive that exists, so the previous zipper's entries would stay in it.
    fs::remove(Host("payload.zip"));
    std::string line = "cd " + proc::ShellQuote(Host("src")) + " && " + command;
    EXPECT_EQ(proc::Shell(line, 300).status, 0) << line;
    return Host("payload.zip");
  }

  void ExpectExtracted() {
    for (const char* name : {"a.txt", "sub/b.bin"})
      EXPECT_EQ(wine::ReadFile(Host(std::string("out/") + name)),
                wine::ReadFile(Host(std::string("src/") + name)))
          << name;
  }
};

struct Zipper {
  const char* what;
  std::string command;
};

std::vector<Zipper> Zippers() {
  // Zip runs the command in T:\src, so ../payload.zip is the file whose path it returns.
  std::string p = std::string(" -p'") + kPassword + "' ../payload.zip a.txt sub/b.bin >/dev/null";
  std::string bsd = std::string("bsdtar --format zip --passphrase '") + kPassword +
                    "' -cf ../payload.zip --options zip:encryption=";
  return {{"7z AES-128", "7z a -bd -tzip -mem=AES128" + p},
          {"7z AES-256", "7z a -bd -tzip -mem=AES256" + p},
          {"bsdtar AES-256", bsd + "aes256 a.txt sub/b.bin"}};
}

TEST_P(AesUnderWine, RealZippersArchivesOpenWithTheTypedPassword) {
  for (const Zipper& z : Zippers()) {
    SCOPED_TRACE(z.what);
    // Files left by the previous zipper could pass for this one's result.
    fs::remove_all(Host("out"));
    std::string exe = Place(Build(Zip(z.command), {"--folder", "T:\\out"}));
    wine::SessionOptions options;
    options.arch = arch();
    wine::DialogSession s({exe}, options);
    std::string dialog = s.WaitWindow(wine::TitleFor("setup.exe"));
    ASSERT_FALSE(dialog.empty());
    s.Click(dialog, IDC_UNZIP);
    std::string password = s.WaitWindow(kPasswordTitle);
    ASSERT_FALSE(password.empty());
    s.Type(password, IDC_PASSWORD_FIELD, kPassword);
    s.Click(password, ID_PASSWORD_OK);
    wine::SeenBox done = s.WaitBox();
    EXPECT_EQ(done.text, "2 file(s) unzipped successfully");
    // The box is answered before the main dialog is used again.
    s.Answer(done, "ok");
    ExpectExtracted();
    // Control 2 is the dialog manager's IDCANCEL; the main dialog has to close before the program
    // can exit.
    s.Click(dialog, 2);
    EXPECT_EQ(s.WaitExit(), EXIT_COMPLETE);
  }
}

TEST_P(AesUnderWine, UnattendedRunsTakeThePasswordFile) {
  wine::WriteFile(Host("wrong.txt"), std::string("wrong horse\r\n"));
  for (const Zipper& z : Zippers()) {
    SCOPED_TRACE(z.what);
    std::string exe = Place(Build(Zip(z.command), {"--folder", "T:\\out"}));
    // One image serves both runs. The folder is removed before each, so after the wrong password
    // its absence shows that this run left nothing, not even the target folder.
    for (bool right : {true, false}) {
      SCOPED_TRACE(right ? "right password" : "wrong password");
      fs::remove_all(Host("out"));
      std::string file = right ? "-pwfile:T:\\pw.txt" : "-pwfile:T:\\wrong.txt";
      wine::Transcript t = Run({exe, "-y", file, "-AUTO", "T:\\out"});
      EXPECT_EQ(t.driverStatus, 0) << t.raw;
      EXPECT_TRUE(t.boxes.empty()) << t.raw;
      EXPECT_EQ(t.exitCode, right ? EXIT_COMPLETE : EXIT_DAMAGED);
      if (right)
        ExpectExtracted();
      else
        EXPECT_FALSE(fs::exists(Host("out")));
    }
  }
}

TEST_P(AesUnderWine, ImagesTheBuilderEncryptsExtract) {
  fs::remove_all(Host("out"));
  // The builder reads the password file by its host path and the stub reads the same file as
  // T:\pw.txt, so both must take the same password from it.
  std::string exe = Place(Build(Host("src"), {"--folder", "T:\\out", "--encrypt", "aes256",
                                              "--password-file", Host("pw.txt")}));
  wine::Transcript t = Run({exe, "-y", "-pwfile:T:\\pw.txt", "-AUTO", "T:\\out"});
  EXPECT_EQ(t.driverStatus, 0) << t.raw;
  EXPECT_TRUE(t.boxes.empty()) << t.raw;
  EXPECT_EQ(t.exitCode, EXIT_COMPLETE);
  ExpectExtracted();
}

SFX_ON_BOTH_STUBS(AesUnderWine);

}  // namespace
