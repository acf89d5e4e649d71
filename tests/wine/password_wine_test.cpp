// Encrypted archives under Wine, the password typed into the real dialog:
// archives from Info-ZIP (to a file and to a pipe) and 7-Zip, stored and
// Deflate entries, several under one password and mixed with plain ones; a
// wrong or missing password; the dialog's own behaviour and a screenshot.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/exit_code.h"
#include "wine/dialog_session.h"
#include "support/process.h"
#include "wine/wine_harness.h"

#include "dialog_ids.h"

namespace fs = std::filesystem;

namespace {

using wine::Bytes;

const char kMainTitle[] = "Folvex Self-Extractor - setup.exe";
const char kPasswordTitle[] = "Folvex Self-Extractor - Password";
// The password dialog's OK and Cancel: the dialog manager's own IDOK and
// IDCANCEL, which dialogs.txt leaves unnamed; its other controls come from
// dialog_ids.h.
enum {
  ID_PASSWORD_OK = 1,
  ID_PASSWORD_CANCEL = 2,
};

// 200 copies of `text`: a file that Deflate shrinks.
Bytes Repeated(const std::string& text) {
  Bytes bytes;
  for (int i = 0; i < 200; i++) bytes.insert(bytes.end(), text.begin(), text.end());
  return bytes;
}

class PasswordUnderWine : public wine::OnStubUnderTest {
 protected:
  void SetUp() override {
    wine::OnStubUnderTest::SetUp();
    if (IsSkipped()) return;
    wine::WriteFile(Host("src/a.txt"), Repeated("encrypted text, "));
    wine::WriteFile(Host("src/sub/b.bin"), wine::Noise(40000, 3));
    wine::WriteFile(Host("src/plain.txt"), Repeated("plain text, "));
  }

  // Runs a shell command in T:\src that writes T:\payload.zip.
  std::string Zip(const std::string& command) {
    fs::remove(Host("payload.zip"));
    std::string line = "cd " + proc::ShellQuote(Host("src")) + " && " + command;
    EXPECT_EQ(proc::Shell(line, 300).status, 0) << line;
    return Host("payload.zip");
  }

  // Every call overwrites the same setup.exe, so the session on the former image has to be over
  // first.
  std::string Place(const std::string& zip, const std::vector<std::string>& options) {
    wine::WriteFile(Host("setup.exe"), wine::BuildImageOn(GetParam(), zip, options));
    return "T:\\setup.exe";
  }

  // A missing file ends only this helper; the caller goes on to its next name.
  void ExpectSame(const std::string& name) {
    ASSERT_TRUE(fs::exists(Host("out/" + name))) << name;
    EXPECT_EQ(wine::ReadFile(Host("out/" + name)), wine::ReadFile(Host("src/" + name))) << name;
  }
};

TEST_P(PasswordUnderWine, RealToolsArchivesOpenWithTheTypedPassword) {
  struct Case {
    const char* what;
    const char* command;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"Info-ZIP to a file, Deflate",
       "zip -q -X -P secret ../payload.zip a.txt sub/b.bin",
       {"a.txt", "sub/b.bin"}},
      {"Info-ZIP to a pipe, stored",
       "zip -q -X -0 -P secret - a.txt sub/b.bin > ../payload.zip",
       {"a.txt", "sub/b.bin"}},
      {"7-Zip ZipCrypto",
       "7z a -tzip -mx5 -mem=ZipCrypto -psecret ../payload.zip a.txt sub/b.bin >/dev/null",
       {"a.txt", "sub/b.bin"}},
      {"mixed with a plain entry",
       "zip -q -X -P secret ../payload.zip a.txt && zip -q -X ../payload.zip plain.txt",
       {"a.txt", "plain.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(Host("out"));
    std::string image = Place(Zip(c.command), {"--folder", "T:\\out", "--ask-password"});
    wine::DialogSession s({image});
    std::string dialog = s.WaitWindow(kMainTitle);
    ASSERT_FALSE(dialog.empty());
    s.Click(dialog, IDC_UNZIP);
    std::string password = s.WaitWindow(kPasswordTitle);
    ASSERT_FALSE(password.empty());
    s.Type(password, IDC_PASSWORD_FIELD, "secret");
    s.Click(password, ID_PASSWORD_OK);
    wine::SeenBox done = s.WaitBox();
    EXPECT_EQ(done.text, std::to_string(c.names.size()) + " file(s) unzipped successfully");
    s.Answer(done, "ok");
    for (const std::string& name : c.names) ExpectSame(name);
    s.Click(dialog, 2);
    EXPECT_EQ(s.WaitExit(), EXIT_COMPLETE);
  }
}

TEST_P(PasswordUnderWine, WrongOrMissingPasswordStopsBeforeTheFile) {
  std::string zip = Zip("zip -q -X -P secret ../payload.zip a.txt");
  {
    SCOPED_TRACE("wrong password");
    wine::DialogSession s({Place(zip, {"--folder", "T:\\out", "--ask-password"})});
    std::string dialog = s.WaitWindow(kMainTitle);
    ASSERT_FALSE(dialog.empty());
    s.Click(dialog, IDC_UNZIP);
    std::string password = s.WaitWindow(kPasswordTitle);
    s.Type(password, IDC_PASSWORD_FIELD, "wrong");
    s.Click(password, ID_PASSWORD_OK);
    wine::SeenBox box = s.WaitBox();
    EXPECT_EQ(box.text, "Incorrect password specified");
    EXPECT_TRUE(box.icon);
    s.Answer(box, "ok");
    EXPECT_EQ(s.WaitExit(), EXIT_DAMAGED);
    EXPECT_FALSE(fs::exists(Host("out/a.txt")));
  }
  {
    // The builder makes an image of encrypted entries ask for the password
    // even without --ask-password: no image ends in "No password specified".
    SCOPED_TRACE("encrypted entries, no --ask-password");
    wine::DialogSession s({Place(zip, {"--folder", "T:\\out"})});
    std::string dialog = s.WaitWindow(kMainTitle);
    ASSERT_FALSE(dialog.empty());
    s.Click(dialog, IDC_UNZIP);
    std::string password = s.WaitWindow(kPasswordTitle);
    ASSERT_FALSE(password.empty());
    s.Type(password, IDC_PASSWORD_FIELD, "wrong");
    s.Click(password, ID_PASSWORD_OK);
    wine::SeenBox box = s.WaitBox();
    EXPECT_EQ(box.text, "Incorrect password specified");
    s.Answer(box, "ok");
    EXPECT_EQ(s.WaitExit(), EXIT_DAMAGED);
    EXPECT_FALSE(fs::exists(Host("out/a.txt")));
  }
}

TEST_P(PasswordUnderWine, DialogComesFirstStaysOpenWhenEmptyAndCancelGoesBack) {
  // Nothing is encrypted: the image asks anyway.
  std::string image =
      Place(Zip("zip -q -X ../payload.zip plain.txt"), {"--folder", "T:\\out", "--ask-password"});
  wine::DialogSession s({image});
  std::string dialog = s.WaitWindow(kMainTitle);
  ASSERT_FALSE(dialog.empty());
  s.Click(dialog, IDC_UNZIP);
  std::string password = s.WaitWindow(kPasswordTitle);
  ASSERT_FALSE(password.empty());
  EXPECT_FALSE(s.State(dialog, IDC_UNZIP).enabled);
  s.Click(password, ID_PASSWORD_OK);  // empty field: stays open
  EXPECT_FALSE(s.WaitGone(password, 1.5));
  s.Type(password, IDC_PASSWORD_FIELD, "hidden");
  wine::ScreenRect area = wine::WithFrame(s.ClientRect(password, 0));
  wine::Screenshot("password-dialog", &area);
  s.Click(password, ID_PASSWORD_CANCEL);
  EXPECT_TRUE(s.WaitGone(password));
  EXPECT_TRUE(s.WaitState(dialog, IDC_UNZIP, wine::Enabled).enabled);
  EXPECT_FALSE(fs::exists(Host("out")));
  s.Click(dialog, 2);
  EXPECT_EQ(s.WaitExit(), EXIT_STOPPED);
}

SFX_ON_STUB64(PasswordUnderWine);

}  // namespace
