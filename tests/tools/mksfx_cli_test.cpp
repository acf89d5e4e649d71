// The builder as a command: the checks before an image is written, which
// outputs it may replace, and what it says (--version, the summary line, -q,
// the progress bar).
#include <filesystem>
#include <string>
#include <vector>

#include "support/zip_builder.h"
#include "tools/mksfx_support.h"

namespace mksfx_test {
namespace {

using fixture::RawEntry;
using fixture::StoredEntry;

// Runs the builder through the shell and judges it by exit status, printed text and the files left
// in the scratch folder. The fixture supplies the sample folder, the stub and the scratch paths;
// the helpers here add hand-made ZIP entries and the common start of a build command. Tests that
// build an image often hand it back to the tool with --list or --verify, so that what the builder
// said is compared with what the image holds. Within a test the order of commands matters, since a
// later build may meet the output of an earlier one.
Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// CRC and size describe the data before compression and are set explicitly, so a test can falsify
// one header field, or cut the stream, and leave the rest consistent.
RawEntry DeflateEntry(const std::string& name, const Bytes& data) {
  RawEntry e;
  e.name = name;
  e.method = 8;
  e.data = Deflated(data);
  e.crcGiven = true;
  e.crc = Crc(data, 0, data.size());
  e.uncompressedGiven = true;
  e.uncompressedSize = uint32_t(data.size());
  return e;
}

class MksfxCommandTest : public MksfxTest {
 protected:
  // Only builds go through here; --verify, --list, --version and --help are run on kMksfx
  // directly, without the stub argument. The result is shell text, so callers may add redirections
  // at its end.
  std::string Run(const std::string& args) { return kMksfx + " " + StubArg() + " " + args; }
};

// A damaged entry is refused by name before anything is written; --no-check
// builds it anyway, and --verify then names it.
TEST_F(MksfxCommandTest, ChecksEveryUnencryptedEntryBeforeWriting) {
  Bytes text = TextData(200);
  RawEntry badCrc = StoredEntry("bad-crc.txt", Text("stored data"));
  badCrc.crcGiven = true;
  badCrc.crc = 0x12345678;
  RawEntry cut = DeflateEntry("cut.txt", text);
  // The header still declares the full size and CRC, so the missing half of the stream is the sole
  // fault.
  cut.data.resize(cut.data.size() / 2);
  RawEntry longer = DeflateEntry("longer.txt", text);
  // The CRC still fits the whole text; only the declared size is too small, and the check has to
  // report that rather than a CRC error.
  longer.uncompressedSize = 100;
  RawEntry badCrcDeflate = DeflateEntry("crc.txt", text);
  // Flipping one bit is enough for a mismatch while stream and size stay right. The expected text
  // stops at "CRC 0x", so the values printed after it are not pinned.
  badCrcDeflate.crc ^= 1;
  struct Case {
    RawEntry entry;
    const char* expected;
  } cases[] = {
      {badCrc, "entry \"bad-crc.txt\": CRC 0x"},
      {cut, "entry \"cut.txt\": the Deflate data is damaged or cut short"},
      {longer, "entry \"longer.txt\": it inflates to more than the 100 bytes its header declares"},
      {badCrcDeflate, "entry \"crc.txt\": CRC 0x"},
  };
  // Each expected text serves twice: after "damaged archive: " from the builder and after "FAILED
  // " from --verify, which ties both commands to the same wording.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry.name);
    std::string zip = scratch_ / "damaged.zip";
    std::string out = scratch_ / "out.exe";
    // The sound entry comes first, so the check has to go on past it and name the second one.
    WriteFile(zip, fixture::BuildArchive({DeflateEntry("good.txt", text), c.entry}));
    // The --no-check build of the previous round left an image here; without the removal the
    // FileExists check below would find that one.
    std::filesystem::remove(out);
    RunResult r = Shell(Run(Quote(zip) + " -o " + Quote(out)));
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.output.find(std::string("damaged archive: ") + c.expected), std::string::npos)
        << r.output;
    EXPECT_FALSE(fixture::FileExists(out));

    r = Shell(Run("--no-check " + Quote(zip) + " -o " + Quote(out)));
    ASSERT_EQ(r.status, 0) << r.output;
    RunResult verify = Shell(kMksfx + " --verify " + Quote(out));
    EXPECT_NE(verify.status, 0);
    EXPECT_NE(verify.output.find(std::string("FAILED  ") + c.expected), std::string::npos)
        << verify.output;
  }

  // Encrypted entries cannot be tested without the password: they pass.
  Build encrypted = RunMksfx(StubArg() + " " + Quote(Zip("zip -q -e -P pw -r ZIP .", "e.zip")),
                             scratch_ / "e.exe");
  EXPECT_EQ(encrypted.status, 0) << encrypted.errors;
}

// An image whose encrypted entries it never asks a password for could only
// fail: the builder sets the flag itself and says so; given, it stays quiet.
TEST_F(MksfxCommandTest, EncryptedEntriesMakeTheImageAskForThePassword) {
  std::string plain = Zip("zip -q -r ZIP .", "plain.zip");
  std::string secret = Zip("zip -q -e -P pw -r ZIP .", "e.zip");
  // `flag` is whether the listing must show the password flag, `said` whether the builder must
  // announce it. They differ only when --ask-password is given: the flag is set, but nothing is
  // announced.
  struct Case {
    std::string input, options;
    bool flag;
    bool said;
  } cases[] = {
      {secret, "", true, true},
      {secret, "--ask-password", true, false},
      {plain, "", false, false},
      {secret, "--span 64k", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input + " " + c.options);
    // The pointer difference is the index of the case, giving 0.exe to 3.exe, so no build meets
    // another's output. It works only because c is a reference into the array.
    std::string out = scratch_ / (std::to_string(&c - cases) + ".exe");
    RunResult r = Shell(Run(c.options + " " + Quote(c.input) + " -o " + Quote(out)));
    ASSERT_EQ(r.status, 0) << r.output;
    // Comparing two booleans checks the absence of the message as strictly as its presence.
    EXPECT_EQ(r.output.find("encrypted: the image asks for the password") != std::string::npos,
              c.said)
        << r.output;
    RunResult list = Shell(kMksfx + " --list " + Quote(out));
    EXPECT_EQ(list.output.find("SFX_ASK_PASSWORD") != std::string::npos, c.flag) << list.output;
    EXPECT_EQ(list.output.find("It asks for the password first.") != std::string::npos, c.flag)
        << list.output;
  }
}

TEST_F(MksfxCommandTest, ReplacesAnExistingOutputOnlyWhenItIsAnImageOrForced) {
  std::string zip = Zip("zip -q -r ZIP .");
  std::string out = scratch_ / "out.exe";
  WriteFile(out, std::string("my notes"));
  RunResult r = Shell(Run(Quote(zip) + " -o " + Quote(out)));
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.output.find(out + " exists and is not a self-extractor image; give --force"),
            std::string::npos)
      << r.output;
  EXPECT_EQ(ReadFile(out), Text("my notes"));

  r = Shell(Run("--force " + Quote(zip) + " -o " + Quote(out)));
  ASSERT_EQ(r.status, 0) << r.output;
  Bytes first = ReadFile(out);
  EXPECT_NE(FindSignature(first), 0u);
  // An earlier image is replaced without asking.
  r = Shell(Run("--folder C:\\\\Other " + Quote(zip) + " -o " + Quote(out)));
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_FALSE(ReadFile(out) == first);

  // --force does not lift the refusals for the input and the stub. The path through src/.. spells
  // the input differently, so comparing the path texts alone would miss it.
  struct Case {
    std::string args;
    const char* expected;
  } refused[] = {
      {Quote(zip) + " -o " + Quote(zip), "-o names the input itself"},
      {"--force " + Quote(zip) + " -o " + Quote(scratch_ / "src/../in.zip"),
       "-o names the input itself"},
      {"--force " + Quote(zip) + " -o " + Quote(stubPath_), "-o names the stub itself"},
      {Quote(zip) + " -o " + Quote(source_), "is a folder"},
  };
  // Taken before the refused commands and compared once after the loop, so damage done by any of
  // them shows.
  Bytes zipBytes = ReadFile(zip);
  for (const Case& c : refused) {
    SCOPED_TRACE(c.args);
    r = Shell(Run(c.args));
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.output.find(c.expected), std::string::npos) << r.output;
  }
  EXPECT_EQ(ReadFile(zip), zipBytes);
  EXPECT_EQ(ReadFile(stubPath_), stub_);
}

TEST_F(MksfxCommandTest, SaysWhatItDid) {
  RunResult version = Shell(kMksfx + " --version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.output.compare(0, 6, "mksfx "), 0) << version.output;
  EXPECT_NE(version.output.find("zlib"), std::string::npos) << version.output;

  // One line on stdout: entries, bytes, image size and path.
  std::string out = scratch_ / "out.exe";
  // With stderr dropped, the whole of stdout can be compared for equality, which rules out a
  // second line.
  RunResult r = Shell(Run(Quote(source_) + " -o " + Quote(out) + " 2>/dev/null"));
  ASSERT_EQ(r.status, 0) << r.output;
  size_t bytes = 0;
  for (const auto& [name, data] : SourceFiles()) bytes += data.size();
  // The 7 entries are four files and three folders; the byte count sums the files alone.
  std::string expected = "mksfx: 7 entries, " + std::to_string(bytes) +
                         " bytes unpacked, image of " + std::to_string(ReadFile(out).size()) +
                         " bytes written to " + out + "\n";
  EXPECT_EQ(r.output, expected);

  r = Shell(Run("-q " + Quote(source_) + " -o " + Quote(out)));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.output, "");
}

TEST_F(MksfxCommandTest, ShowsProgressOnATerminalOrWhenAsked) {
  std::string out = scratch_ / "out.exe";
  // The order of the redirections matters: stderr goes to the captured stream first, then stdout
  // is discarded. The other way round both would be lost.
  RunResult r =
      Shell(Run("--progress " + Quote(source_) + " -o " + Quote(out) + " 2>&1 >/dev/null"));
  ASSERT_EQ(r.status, 0) << r.output;
  for (const char* step : {"zipping", "checking"}) {
    // The bar is searched for from the step's name onwards, so a full bar shown earlier does not
    // count.
    size_t at = r.output.find(step);
    ASSERT_NE(at, std::string::npos) << r.output;
    EXPECT_NE(r.output.find("[##############################] 100%", at), std::string::npos)
        << r.output;
  }

  // Work this small ends before a bar would show, also on a terminal; -q
  // keeps the bar away even when asked for.
  if (!HaveTool("script")) GTEST_SKIP() << "script is not installed";
  for (const char* options : {"", "-q --progress"}) {
    SCOPED_TRACE(options);
    std::string command = Run(std::string(options) + " " + Quote(source_) + " -o " + Quote(out));
    // script runs the command on a pseudo-terminal, and -e hands its exit status back. The command
    // already contains quoted paths and is quoted once more to arrive as one argument.
    r = Shell("script -qec " + Quote(command) + " /dev/null");
    EXPECT_EQ(r.status, 0) << r.output;
    // Any '[' counts as a bar, so nothing else printed here, paths included, may contain one.
    EXPECT_EQ(r.output.find('['), std::string::npos) << r.output;
  }
}

// --help sorts its options into groups, in this order, each option under
// its own; a group no option belongs to yet is left out.
TEST_F(MksfxCommandTest, HelpGroupsItsOptions) {
  RunResult help = Shell(kMksfx + " --help");
  ASSERT_EQ(help.status, 0);
  // Headings include their line breaks, so the same words inside a sentence do not match. The
  // blanks around an option matter too: "  --version " does not match --version-info.
  const struct {
    const char* heading;
    std::vector<const char*> options;
  } groups[] = {
      {"\nInput options:\n", {"  INPUT ", "  --config FILE ", "  --stub FILE "}},
      {"\nImage options:\n",
       {"  -o, --output FILE ", "  --folder TEXT ", "  --icon FILE.ico ",
        "  --version-info KEY=VALUE\n", "  --span SIZE ", "  --no-crc "}},
      {"\nName options:\n", {"  --codepage N ", "  --from-codepage N ", "  --unicode "}},
      {"\nEncryption options:\n",
       {"  --encrypt aes256|aes128|zipcrypto\n", "  --password-file FILE "}},
      {"\nCheck options:\n", {"  --no-check ", "  --list IMAGE ", "  --verify IMAGE "}},
      {"\nOther options:\n", {"  -q, --quiet ", "  --version ", "  -h, --help "}},
      {"\nRecipe files:\n", {"    version-info = FileVersion=1.2.3\n"}},
      {"\nVersion information:\n", {"Language takes a language number"}},
  };
  const size_t count = sizeof groups / sizeof groups[0];
  size_t previous = 0;
  for (size_t g = 0; g < count; g++) {
    SCOPED_TRACE(groups[g].heading);
    size_t at = help.output.find(groups[g].heading);
    ASSERT_NE(at, std::string::npos) << help.output;
    // With `previous` starting at 0, the first heading also has to have text before it.
    EXPECT_GT(at, previous);
    // The last group has no heading after it; npos is the largest size_t, so its range runs to the
    // end of the text.
    size_t next = g + 1 < count ? help.output.find(groups[g + 1].heading) : std::string::npos;
    for (const char* option : groups[g].options) {
      size_t found = help.output.find(option, at);
      // One comparison covers two failures: an option listed under a later heading lies beyond
      // `next`, and a missing one gives npos, which is not below `next` even in the last group.
      EXPECT_LT(found, next) << option;
    }
    previous = at;
  }
  // The whole help text is searched, so these words may not appear in an option's description
  // either.
  for (const char* absent : {"Compression", "Installer"})
    EXPECT_EQ(help.output.find(absent), std::string::npos) << absent;
  for (const char* line :
       {"usage: mksfx [options] -o OUTPUT.exe INPUT\n", "       mksfx --config RECIPE [options]\n"})
    EXPECT_NE(help.output.find(line), std::string::npos) << line;
}

}  // namespace
}  // namespace mksfx_test
