// Entry names in the image's ANSI code page: converted from UTF-8 (flag bit
// 11, the Unicode path extra field, a folder's names) or from the code page
// of unmarked names, refused with the name and the code page where there is
// no form for them. Names in the image carry neither bit 11 nor the field.
#include <string>
#include <vector>

#include "mksfx/names.h"
#include "support/name_rule_cases.h"
#include "support/zip_builder.h"
#include "tools/mksfx_support.h"

namespace mksfx_test {
namespace {

using fixture::RawEntry;
using fixture::StoredEntry;

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

RawEntry Marked(const std::string& utf8) {
  RawEntry e = StoredEntry(utf8, Text("x"));
  e.flags = 0x0800;
  return e;
}

// The Unicode path field as Info-ZIP writes it on Unix: version 1, the CRC
// of the name in the header, the UTF-8 name.
Bytes UnicodePathField(const std::string& headerName, const std::string& utf8) {
  Bytes field;
  Add16(field, 0x7075);
  Add16(field, uint16_t(5 + utf8.size()));
  field.push_back(1);
  Add32(field, Crc(Text(headerName), 0, headerName.size()));
  AddText(field, utf8);
  return field;
}

class MksfxNamesTest : public MksfxTest {
 protected:
  // Builds from hand-made entries with `options`; the image's names.
  Build BuildFrom(const std::vector<RawEntry>& entries, const std::string& options = "") {
    WriteFile(scratch_ / "names.zip", fixture::BuildArchive(entries));
    return RunMksfx("--force " + StubArg() + " " + options + " " + Quote(scratch_ / "names.zip"),
                    scratch_ / "out.exe");
  }
  std::vector<std::string> NamesOf(const Build& b) {
    std::vector<std::string> names;
    for (const ImageEntry& e : ImageEntries(b.image)) {
      EXPECT_EQ(e.localName, e.centralName);
      EXPECT_EQ(e.localFlags & 0x0800, 0) << e.localName;
      EXPECT_EQ(e.centralFlags & 0x0800, 0) << e.centralName;
      EXPECT_FALSE(HasField(e.localExtra, 0x7075)) << e.localName;
      EXPECT_FALSE(HasField(e.centralExtra, 0x7075)) << e.centralName;
      names.push_back(e.localName);
    }
    EXPECT_EQ(Shell(kMksfx + " --verify " + Quote(scratch_ / "out.exe")).status, 0);
    return names;
  }
};

TEST_F(MksfxNamesTest, ConvertsEveryNameToTheImagesCodePage) {
  RawEntry fromField = StoredEntry("caf\xC3\xA9-field.txt", Text("x"));  // UTF-8 bytes, unmarked
  fromField.extra = UnicodePathField(fromField.name, "caf\xC3\xA9-field.txt");
  RawEntry stale = StoredEntry("\x82t\x82.txt", Text("x"));  // "été" in code page 437
  stale.extra = UnicodePathField("another name", "wrong.txt");
  struct Case {
    const char* what;
    std::vector<RawEntry> entries;
    std::string options;
    std::vector<std::string> expected;
  } cases[] = {
      {"bit 11 to 1252",
       {Marked("caf\xC3\xA9.txt"),
        Marked("Gr\xC3\xBC\xC3\x9F"
               "e/stra\xC3\x9F"
               "e.txt"),
        Marked("plain.txt")},
       "",
       {"caf\xE9.txt",
        "Gr\xFC\xDF"
        "e/stra\xDF"
        "e.txt",
        "plain.txt"}},
      {"Unicode path field; a stale one is passed over",
       {fromField, stale},
       "",
       {"caf\xE9-field.txt", "\xE9t\xE9.txt"}},
      {"unmarked names in 437 and 850",
       {StoredEntry("\x9A"
                    "ber.txt",
                    Text("x"))},
       "--from-codepage 850",
       {"\xDC"
        "ber.txt"}},
      {"unmarked UTF-8 names",
       {StoredEntry("\xC3\xBC"
                    "ber.txt",
                    Text("x"))},
       "--from-codepage 65001",
       {"\xFC"
        "ber.txt"}},
      // 932 with a trail byte of 0x5C: "so" and "hyo" in Shift-JIS.
      {"to 932",
       {Marked("\xE3\x82\xBD\xE3\x83\x95\xE3\x83\x88/\xE8\xA1\xA8.txt")},
       "--codepage 932",
       {"\x83\x5C\x83\x74\x83\x67/\x95\x5C.txt"}},
      {"to 1250",
       {Marked("\xC5\xBElu\xC5\xA5ou\xC4\x8Dk\xC3\xBD.txt")},
       "--codepage 1250",
       {"\x9Elu\x9Dou\xE8k\xFD.txt"}},
      {"to 1251",
       {Marked("\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82.txt")},
       "--codepage 1251",
       {"\xEF\xF0\xE8\xE2\xE5\xF2.txt"}},
      {"to 936",
       {Marked("\xE4\xB8\xAD\xE6\x96\x87.txt")},
       "--codepage 936",
       {"\xD6\xD0\xCE\xC4.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Build b = BuildFrom(c.entries, c.options);
    ASSERT_EQ(b.status, 0) << b.errors;
    EXPECT_EQ(NamesOf(b), c.expected);
    std::vector<Extracted> entries = StubEntries(b.image);
    EXPECT_EQ(entries.size(), c.expected.size());
  }

  // 150 characters are 300 bytes in UTF-8 but fit in 150 bytes of 1252.
  std::string longName;
  for (int i = 0; i < 150; i++) longName += "\xC3\xA9";
  WriteFile(scratch_ / "long.zip", fixture::ZipWithPython({{longName, Text("x"), 0}}));
  Build b = RunMksfx(StubArg() + " " + Quote(scratch_ / "long.zip"), scratch_ / "out.exe");
  ASSERT_EQ(b.status, 0) << b.errors;
  EXPECT_EQ(NamesOf(b), std::vector<std::string>{std::string(150, '\xE9')});
}

TEST_F(MksfxNamesTest, RefusesNamesWithoutAFormInTheCodePage) {
  struct Case {
    const char* what;
    RawEntry entry;
    std::string options;
    std::string expected;
  } cases[] = {
      {"Japanese in 1252", Marked("\xE6\x97\xA5\xE6\x9C\xAC.txt"), "",
       "entry \"\xE6\x97\xA5\xE6\x9C\xAC.txt\" has no name in code page 1252"},
      {"Greek in 1250", Marked("\xCE\xB1.txt"), "--codepage 1250", "has no name in code page 1250"},
      {"a best fit is no form", Marked("\xC4\x81.txt"), "",
       "entry \"\xC4\x81.txt\" has no name in code page 1252"},
      {"bit 11 on bytes that are no UTF-8", Marked("caf\xE9.txt"), "", "is not valid UTF-8"},
      {"unmarked UTF-8 read as 437", StoredEntry("\xC3\xA9t\xC3\xA9.txt", Text("x")), "",
       "give --from-codepage 65001"},
      {"a device name with a superscript digit", Marked("COM\xC2\xB9.txt"), "",
       "the device name COM"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Build b = BuildFrom({StoredEntry("fine.txt", Text("x")), c.entry}, c.options);
    EXPECT_NE(b.status, 0);
    EXPECT_NE(b.errors.find(c.expected), std::string::npos) << b.errors;
  }
  for (const char* bad : {"--codepage 65001", "--codepage 12345", "--from-codepage latin1"}) {
    RunResult r = Shell(kMksfx + " " + bad + " x.zip -o y.exe");
    EXPECT_EQ(r.status, 2) << bad;
    EXPECT_NE(r.output.find("takes"), std::string::npos) << r.output;
  }
}

// The builder judges names by the stub's own table (the stub's test takes
// the same cases), each refusal with its reason.
TEST(MksfxNameRules, AgreeWithTheStubsTable) {
  const char* const kReasons[] = {
      "",
      "a NUL byte",
      "a control character",
      "a ':'",
      "which Windows does not allow in file names",
      "a step to the parent folder",
      "of dots and blanks only",
      "it names a device",
      "not valid UTF-8",
  };
  for (const fixture::NameRuleCase& c : fixture::NameRuleCases()) {
    std::string problem = mksfx::NameProblem(c.name, int(c.codePage));
    SCOPED_TRACE(mksfx::Escaped(c.name) + " in " + std::to_string(c.codePage) + ": " + problem);
    EXPECT_EQ(problem.empty(), c.verdict == NAME_ALLOWED);
    if (c.verdict != NAME_ALLOWED) {
      EXPECT_NE(problem.find(kReasons[c.verdict]), std::string::npos);
    }
  }
}

// Names that are one file on Windows, or a file and a folder, and names of
// the 8.3 alias shape beside a long name they could meet.
TEST(MksfxNameRules, NamesThatMeetOnWindowsAreFound) {
  struct Case {
    std::vector<std::string> names;
    std::string found;  // "" when they may stand together
  } cases[] = {
      {{"readme.txt", "README.TXT"}, "are one file on Windows"},
      {{"x.txt", "x.txt."}, "are one file on Windows"},
      {{"y", "y "}, "are one file on Windows"},
      {{"a/b.txt", "a\\b.txt"}, "are one file on Windows"},
      {{"Dir/a.txt", "dir/A.TXT"}, "are one file on Windows"},
      {{"caf\xC3\xA9.txt", "CAF\xC3\x89.TXT"}, "are one file on Windows"},
      {{"\xD0\xB4.txt", "\xD0\x94.txt"}, "are one file on Windows"},  // Cyrillic de
      {{"same.txt", "same.txt"}, "are one file on Windows"},
      {{"docs", "DOCS/a.txt"}, "make a file and a folder of the same name"},
      {{"docs/a.txt", "Docs"}, "make a file and a folder of the same name"},
      {{"docs/", "docs"}, "make a file and a folder of the same name"},
      {{"longfilename.txt", "LONGFI~1.TXT"}, "has the shape of the short (8.3) name"},
      {{"sub/My Document.doc", "sub/mydocu~2.doc"}, "has the shape of the short (8.3) name"},
      {{"longfilename.txt", "LO~1.TXT"}, "has the shape of the short (8.3) name"},
      // Together they stay apart.
      {{"docs/", "DOCS/", "docs/a.txt"}, ""},
      {{"longfilename.txt", "other/LONGFI~1.TXT"}, ""},
      {{"longfilename.txt", "LONGFI~1.DOC"}, ""},
      {{"short.txt", "SHORT~1.TXT"}, ""},  // an 8.3 name gets no alias
      {{"a.txt", "b.txt", "a.txt.bak", "a"}, ""},
  };
  for (const Case& c : cases) {
    std::string found = mksfx::NameCollision(c.names);
    SCOPED_TRACE(c.names[0] + " + " + c.names[1] + ": " + found);
    if (c.found.empty()) {
      EXPECT_EQ(found, "");
    } else {
      EXPECT_NE(found.find(c.found), std::string::npos);
    }
  }
}

// A stored name is printed with its control bytes written out, never cut
// at a NUL; names that meet on Windows are refused before anything is written.
TEST_F(MksfxNamesTest, RefusesNamesWithTheNameAndTheReason) {
  using namespace std::string_literals;
  struct Case {
    std::vector<RawEntry> entries;
    std::string expected;
  } cases[] = {
      {{StoredEntry("vis\0ible.txt"s, Text("x"))},
       "entry \"vis\\x00ible.txt\" has a name the stub refuses: a NUL byte inside the name"},
      {{StoredEntry("a*.txt", Text("x"))},
       "entry \"a*.txt\" has a name the stub refuses: the character *"},
      {{StoredEntry("CLOCK$", Text("x"))}, "the device name CLOCK$: it names a device, not a file"},
      {{StoredEntry("sub/ /x.txt", Text("x"))}, "the part \" \" of dots and blanks only"},
      {{StoredEntry("readme.txt", Text("x")), StoredEntry("README.TXT", Text("y"))},
       "entries \"readme.txt\" and \"README.TXT\" are one file on Windows"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    Build b = BuildFrom(c.entries);
    EXPECT_EQ(b.status, 1);
    EXPECT_NE(b.errors.find(c.expected), std::string::npos) << b.errors;
    EXPECT_TRUE(b.image.empty());
  }
}

// --list and --verify show names as the terminal reads them: converted
// from the image's code page to the locale's character set, control bytes
// and characters the terminal has no form for written as \xNN.
TEST_F(MksfxNamesTest, ListAndVerifyPrintNamesInTheTerminalsEncoding) {
  struct Case {
    std::vector<RawEntry> entries;
    std::string options, locale, shown;
  } cases[] = {
      {{Marked("caf\xC3\xA9.txt")}, "", "C.UTF-8", "caf\xC3\xA9.txt"},
      {{Marked("caf\xC3\xA9.txt")}, "", "C", "caf\\xE9.txt"},
      {{Marked("\xE8\xA1\xA8.txt")}, "--codepage 932", "C.UTF-8", "\xE8\xA1\xA8.txt"},
      {{Marked("\xD0\xBF.txt")}, "--codepage 1251", "C.UTF-8", "\xD0\xBF.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown + " " + c.locale);
    Build b = BuildFrom(c.entries, c.options);
    ASSERT_EQ(b.status, 0) << b.errors;
    for (const char* mode : {"--list", "--verify"}) {
      RunResult r = Shell("LC_ALL=" + c.locale + " " + kMksfx + " " + mode + " " +
                          Quote(scratch_ / "out.exe"));
      EXPECT_EQ(r.status, 0) << r.output;
      EXPECT_NE(r.output.find(c.shown), std::string::npos) << mode << "\n" << r.output;
    }
  }
  // A raw image's control byte is written out, never printed.
  fixture::ImageSpec spec;
  spec.archive = fixture::BuildArchive({StoredEntry("bell\x07.txt", Text("x"))});
  WriteFile(scratch_ / "raw.exe", fixture::BuildImage(spec).bytes);
  RunResult r = Shell("LC_ALL=C.UTF-8 " + kMksfx + " --list " + Quote(scratch_ / "raw.exe"));
  EXPECT_NE(r.output.find("bell\\x07.txt"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("bell\x07"), std::string::npos);
}

// A folder's names are UTF-8; the code page is recorded in the build text.
TEST_F(MksfxNamesTest, TakesAFoldersNamesAsUtf8) {
  std::string folder = scratch_ / "intl";
  WriteFile(folder + "/readme.txt", std::string("read me"));
  WriteFile(folder + "/\xE8\xA1\xA8/\xE3\x82\xBD.txt", std::string("table"));
  std::string out = scratch_ / "out.exe";
  RunResult r = Shell(kMksfx + " -q " + StubArg() + " " + Quote(folder) + " -o " + Quote(out));
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.output.find("has no name in code page 1252"), std::string::npos) << r.output;

  r = Shell(kMksfx + " -q " + StubArg() + " --codepage 932 " + Quote(folder) + " -o " + Quote(out));
  ASSERT_EQ(r.status, 0) << r.output;
  Bytes image = ReadFile(out);
  std::vector<std::string> names;
  for (const ImageEntry& e : ImageEntries(image)) names.push_back(e.localName);
  // Sorted by their UTF-8 names; trail bytes of 0x5C in 932.
  std::vector<std::string> expected = {"readme.txt", "\x95\x5C/", "\x95\x5C/\x83\x5C.txt"};
  EXPECT_EQ(names, expected);
  SfxConfig c = ConfigOf(image);
  EXPECT_EQ(c.codePage, 932);
}

}  // namespace
}  // namespace mksfx_test
