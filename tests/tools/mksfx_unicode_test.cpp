// --unicode: entry names stay UTF-8 and carry bit 11 in both headers, the
// image says so in its flags, names are judged as Windows NT takes them (in
// UTF-16, folded unit by unit), and --list and --verify read them as UTF-8.
// Without the option every image stays as it was.
#include <locale.h>
#include <stddef.h>
#include <wctype.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "mksfx/names.h"
#include "mksfx/upcase.h"
#include "support/zip_builder.h"
#include "tools/mksfx_support.h"

namespace mksfx_test {
namespace {

using fixture::RawEntry;
using fixture::StoredEntry;

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

RawEntry Marked(const std::string& utf8, const std::string& data = "x") {
  RawEntry e = StoredEntry(utf8, Text(data));
  e.flags = 0x0800;
  return e;
}

// Files in six scripts and Latin accents: Greek, Cyrillic, Japanese (表 and
// ソ end in 0x5C in Shift-JIS), Arabic, an emoji beyond the BMP (a surrogate
// pair in UTF-16), ß and accented Latin.
std::map<std::string, Bytes> ScriptFiles() {
  return {
      {"\xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1/"
       "\xCE\xB1\xCF\x81\xCF\x87\xCE\xB5\xCE\xAF\xCE\xBF.txt",
       Text("greek")},
      {"\xD0\x9A\xD0\xB8\xD1\x80\xD0\xB8\xD0\xBB\xD0\xBB\xD0\xB8\xD1\x86\xD0\xB0/"
       "\xD1\x84\xD0\xB0\xD0\xB9\xD0\xBB.txt",
       Text("cyrillic")},
      {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E/\xE8\xA1\xA8\xE3\x82\xBD.txt", Text("japanese")},
      {"\xD8\xB9\xD8\xB1\xD8\xA8\xD9\x8A.txt", Text("arabic")},
      {"\xF0\x9F\x98\x80 smile.txt", Text("emoji")},
      {"caf\xC3\xA9 cr\xC3\xA8me/Stra\xC3\x9F"
       "e.txt",
       Text("latin")},
  };
}

class MksfxUnicodeTest : public MksfxTest {
 protected:
  Build BuildFrom(const std::vector<RawEntry>& entries, const std::string& options) {
    WriteFile(scratch_ / "names.zip", fixture::BuildArchive(entries));
    return RunMksfx("--force " + StubArg() + " " + options + " " + Quote(scratch_ / "names.zip"),
                    scratch_ / "out.exe");
  }

  // The image holds exactly `files` (and their folders), every name as the
  // same UTF-8 bytes in both headers with bit 11, and reads back as such.
  void ExpectUtf8Image(const Build& b, const std::string& path,
                       const std::map<std::string, Bytes>& files) {
    ASSERT_EQ(b.status, 0) << b.errors;
    SfxConfig c = ConfigOf(b.image);
    EXPECT_TRUE(c.flags & SFX_UTF8_NAMES);
    EXPECT_EQ(c.codePage, 1252);
    std::vector<std::string> names;
    for (const ImageEntry& e : ImageEntries(b.image)) {
      SCOPED_TRACE(e.localName);
      EXPECT_EQ(e.localName, e.centralName);
      EXPECT_EQ(e.localFlags & 0x0800, 0x0800);
      EXPECT_EQ(e.centralFlags & 0x0800, 0x0800);
      EXPECT_FALSE(HasField(e.localExtra, 0x7075));
      EXPECT_FALSE(HasField(e.centralExtra, 0x7075));
      if (e.localName.back() != '/') names.push_back(e.localName);
    }
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected;
    for (const auto& file : files) expected.push_back(file.first);
    EXPECT_EQ(names, expected);
    ExpectSourceFiles(StubEntries(b.image), files);
    ExpectOtherToolsAccept(path);
    RunResult verify = Shell("LC_ALL=C.UTF-8 " + kMksfx + " --verify " + Quote(path));
    EXPECT_EQ(verify.status, 0) << verify.output;
    RunResult list = Shell("LC_ALL=C.UTF-8 " + kMksfx + " --list " + Quote(path));
    for (const auto& file : files) {
      EXPECT_NE(list.output.find(" " + file.first + "\n"), std::string::npos) << file.first << "\n"
                                                                              << list.output;
      EXPECT_NE(verify.output.find("\"" + file.first + "\""), std::string::npos) << file.first;
    }
    EXPECT_NE(list.output.find("SFX_UTF8_NAMES"), std::string::npos);
  }
};

// From a folder, from Python's zipfile (bit 11) and from Info-ZIP (UTF-8
// bytes, unmarked: --from-codepage 65001), with the default code page 1252,
// which holds none of the scripts but Latin.
TEST_F(MksfxUnicodeTest, KeepsNamesInEveryScriptAsUtf8) {
  std::map<std::string, Bytes> files = ScriptFiles();
  std::string folder = scratch_ / "scripts";
  for (const auto& [name, data] : files) WriteFile(folder + "/" + name, data);
  std::vector<fixture::PyEntry> pyEntries;
  for (const auto& [name, data] : files) pyEntries.push_back({name, data, 8});
  WriteFile(scratch_ / "python.zip", fixture::ZipWithPython(pyEntries));
  WriteFile(scratch_ / "infozip.zip", fixture::ZipWithInfoZip(folder, {"."}, "-r"));
  struct Case {
    const char* what;
    std::string input, options;
  } cases[] = {
      {"folder", folder, ""},
      {"Python zipfile", scratch_ / "python.zip", ""},
      {"Info-ZIP", scratch_ / "infozip.zip", "--from-codepage 65001"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string out = scratch_ / "out.exe";
    Build b =
        RunMksfx("--force --unicode " + StubArg() + " " + c.options + " " + Quote(c.input), out);
    ExpectUtf8Image(b, out, files);
  }

  // The summary line and the -info text say which names the image holds;
  // without --unicode the scripts have no form in 1252.
  std::string out = scratch_ / "out.exe";
  RunResult r =
      Shell(kMksfx + " --force --unicode " + StubArg() + " " + Quote(folder) + " -o " + Quote(out));
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find(" bytes written to " + out +
                          ", names as UTF-8 for any script (header strings in code "
                          "page 1252)\n"),
            std::string::npos)
      << r.output;
  RunResult list = Shell(kMksfx + " --list " + Quote(out));
  EXPECT_NE(list.output.find("Its file names may be in any script (Windows NT and later)."),
            std::string::npos)
      << list.output;
  r = Shell(kMksfx + " --force " + StubArg() + " " + Quote(folder) + " -o " + Quote(out));
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.output.find("has no name in code page 1252"), std::string::npos) << r.output;
}

// Every byte but the image's flags, its checksums and bit 11 of each header
// stays as a build without --unicode writes it; that build carries neither.
TEST_F(MksfxUnicodeTest, ChangesNothingElseInAnImage) {
  std::string common = "--force " + StubArg() + " --info fixed " + Quote(source_);
  std::string plainPath = scratch_ / "plain.exe", unicodePath = scratch_ / "unicode.exe";
  Build plain = RunMksfx(common, plainPath);
  Build unicode = RunMksfx("--unicode " + common, unicodePath);
  ASSERT_EQ(plain.status, 0) << plain.errors;
  ASSERT_EQ(unicode.status, 0) << unicode.errors;
  ASSERT_EQ(plain.image.size(), unicode.image.size());

  SfxConfig c = ConfigOf(plain.image);
  EXPECT_EQ(c.flags & SFX_UTF8_NAMES, 0u);
  EXPECT_EQ(ConfigOf(unicode.image).flags, c.flags | SFX_UTF8_NAMES);
  std::vector<size_t> allowed;
  uint32_t config = FindSignature(plain.image);
  for (size_t i = 0; i < 4; i++) {
    allowed.push_back(config + offsetof(SfxConfig, flags) + i);
    allowed.push_back(config + offsetof(SfxConfig, stubCrc) + i);
    allowed.push_back(ReadPe(plain.image).optionalHeader + 64 + i);  // CheckSum
  }
  uint32_t central = Get32(plain.image, c.endRecordOffset + 16);
  for (const ImageEntry& e : ImageEntries(plain.image)) {
    EXPECT_EQ(e.localFlags & 0x0800, 0) << e.localName;
    EXPECT_EQ(e.centralFlags & 0x0800, 0) << e.centralName;
    allowed.push_back(Get32(plain.image, central + 42) +
                      7);  // the high byte of each header's flags
    allowed.push_back(central + 9);
    central += 46 + Get16(plain.image, central + 28) + Get16(plain.image, central + 30) +
               Get16(plain.image, central + 32);
  }
  for (size_t at = 0; at < plain.image.size(); at++) {
    if (plain.image[at] == unicode.image[at]) continue;
    EXPECT_NE(std::find(allowed.begin(), allowed.end(), at), allowed.end())
        << "byte " << at << " differs";
  }
  EXPECT_EQ(Shell(kMksfx + " --verify " + Quote(unicodePath)).status, 0);
}

// Names that are no strict UTF-8 are refused with the name, its control
// bytes and bad bytes written out, the reason and where it starts.
TEST_F(MksfxUnicodeTest, RefusesMarkedNamesThatAreNoUtf8) {
  using namespace std::string_literals;
  struct Case {
    std::string name;
    const char* expected;
  } cases[] = {
      {"caf\xC0\xA9.txt",
       "\"caf\\xC0\\xA9.txt\" is not valid UTF-8: an overlong form at byte 4 (\\xC0\\xA9)"},
      {"\xE0\x80\xAF.txt", "an overlong form at byte 1 (\\xE0\\x80\\xAF)"},
      {"\xED\xA0\x80.txt", "a surrogate code point (U+D800 to U+DFFF) at byte 1 (\\xED\\xA0\\x80)"},
      {"ab\xE2\x82", "a truncated sequence at byte 3 (\\xE2\\x82)"},
      {"ab\xE2\x82x.txt", "a truncated sequence at byte 3 (\\xE2\\x82)"},
      {"\x80"
       "abc",
       "a continuation byte without a lead byte at byte 1 (\\x80)"},
      {"\xF4\x90\x80\x80.txt", "a value above U+10FFFF at byte 1 (\\xF4\\x90\\x80\\x80)"},
      {"a\0b.txt"s, "\"a\\x00b.txt\" is not valid UTF-8: a NUL byte at byte 2 (\\x00)"},
      {"bell\x07\xFF.txt",
       "\"bell\\x07\\xFF.txt\" is not valid UTF-8: a byte that never occurs in UTF-8 at byte 6"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    Build b = BuildFrom({StoredEntry("fine.txt", Text("x")), Marked(c.name)}, "--unicode");
    EXPECT_EQ(b.status, 1);
    EXPECT_NE(b.errors.find("entry name "), std::string::npos) << b.errors;
    EXPECT_NE(b.errors.find(c.expected), std::string::npos) << b.errors;
    EXPECT_TRUE(b.image.empty());
  }
}

// The stub's rules hold for UTF-8 names too, and its 600 bytes a UTF-8 name.
TEST_F(MksfxUnicodeTest, RefusesWhatTheStubWouldRefuse) {
  struct Case {
    std::vector<RawEntry> entries;
    std::string expected;  // "" when built
  } cases[] = {
      {{Marked("COM\xC2\xB9.txt")}, "the device name COM\xC2\xB9"},
      {{Marked("\xCE\xA9/../x.txt")}, "a step to the parent folder"},
      {{Marked("\xE6\x97\xA5:x.txt")}, "a ':' (drive letter or stream)"},
      {{Marked("\xE6\x97\xA5\x01.txt")}, "a control character"},
      // A trail byte of 0x5C in Shift-JIS means nothing here.
      {{Marked("\xE8\xA1\xA8/\xE3\x82\xBD"), Marked("\xE8\xA1\xA8\\x")}, ""},
      {{Marked("\xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1.txt"),
        Marked("\xCE\xA9\xCE\x9C\xCE\x88\xCE\x93\xCE\x91.TXT")},
       "are one file on Windows"},
      // Beyond the code pages' letters: Armenian ա and Ա.
      {{Marked("\xD5\xA1.txt"), Marked("\xD4\xB1.txt")}, "are one file on Windows"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entries[0].name + ": " + c.expected);
    Build b = BuildFrom(c.entries, "--unicode --codepage 932");
    if (c.expected.empty()) {
      EXPECT_EQ(b.status, 0) << b.errors;
      continue;
    }
    EXPECT_EQ(b.status, 1);
    EXPECT_NE(b.errors.find(c.expected), std::string::npos) << b.errors;
  }

  // 200 characters of 表 take 600 bytes, the most a UTF-8 name may take;
  // one more is refused.
  std::string table200;
  for (int i = 0; i < 200; i++) table200 += "\xE8\xA1\xA8";
  for (const std::string& name : {table200, table200 + "\xE8\xA1\xA8"}) {
    WriteFile(scratch_ / "long.zip", fixture::ZipWithPython({{name, Text("x"), 0}}));
    Build b = RunMksfx("--force --unicode " + StubArg() + " " + Quote(scratch_ / "long.zip"),
                       scratch_ / "out.exe");
    if (name.size() <= 600) {
      EXPECT_EQ(b.status, 0) << b.errors;
      continue;
    }
    EXPECT_EQ(b.status, 1);
    EXPECT_NE(b.errors.find("entry name longer than 600 bytes: \"" + name.substr(0, 60) +
                            "...\" takes 603 bytes as UTF-8 (201 UTF-16 units)"),
              std::string::npos)
        << b.errors;
  }
}

// --list and --verify read a name as UTF-8 when the image says so or the
// entry carries bit 11, and print it as the terminal reads it.
TEST_F(MksfxUnicodeTest, ListAndVerifyReadUtf8Names) {
  const std::string omega = "\xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1.txt";
  Build b = BuildFrom({Marked(omega), Marked("\xE8\xA1\xA8.txt")}, "--unicode");
  ASSERT_EQ(b.status, 0) << b.errors;
  for (const char* mode : {"--list", "--verify"}) {
    SCOPED_TRACE(mode);
    RunResult r = Shell("LC_ALL=C " + kMksfx + " " + mode + " " + Quote(scratch_ / "out.exe"));
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("\\xCE\\xA9\\xCE\\xBC\\xCE\\xAD\\xCE\\xB3\\xCE\\xB1.txt"),
              std::string::npos)
        << r.output;
    EXPECT_EQ(r.output.find(omega), std::string::npos);
  }

  // Images made elsewhere: bit 11 without the image's flag, and the flag on
  // an entry without bit 11, which other tools would read in a code page.
  fixture::ImageSpec spec;
  spec.archive = fixture::BuildArchive({Marked(omega)});
  WriteFile(scratch_ / "marked.exe", fixture::BuildImage(spec).bytes);
  RunResult list = Shell("LC_ALL=C.UTF-8 " + kMksfx + " --list " + Quote(scratch_ / "marked.exe"));
  EXPECT_NE(list.output.find(" " + omega + "\n"), std::string::npos) << list.output;

  spec.archive = fixture::BuildArchive({StoredEntry(omega, Text("x"))});
  spec.flags = SFX_UTF8_NAMES;
  WriteFile(scratch_ / "unmarked.exe", fixture::BuildImage(spec).bytes);
  RunResult verify =
      Shell("LC_ALL=C.UTF-8 " + kMksfx + " --verify " + Quote(scratch_ / "unmarked.exe"));
  EXPECT_NE(verify.status, 0);
  EXPECT_NE(verify.output.find("FAILED  entry \"" + omega +
                               "\": the image's names are UTF-8, but this one lacks"),
            std::string::npos)
      << verify.output;
}

// Windows NT compares names in UTF-16, each unit upper-cased on its own.
TEST(MksfxUnicodeNames, MeetAsWindowsFoldsThem) {
  struct Case {
    std::vector<std::string> names;
    std::string found;  // "" when they may stand together
  } cases[] = {
      {{"\xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1.txt",
        "\xCE\xA9\xCE\x9C\xCE\x88\xCE\x93\xCE\x91.TXT"},
       "are one file"},                                                 // Ωμέγα, ΩΜΈΓΑ
      {{"\xCF\x83.txt", "\xCF\x82.txt"}, "are one file"},               // σ, final ς
      {{"\xD0\xB4\xD0\xB0/a", "\xD0\x94\xD0\x90\\A"}, "are one file"},  // да/, ДА\ .
      {{"\xD5\xA1.txt", "\xD4\xB1.txt"}, "are one file"},               // Armenian ա, Ա
      {{"\xEF\xBD\x81.txt", "\xEF\xBC\xA1.txt"}, "are one file"},       // full-width a, A
      {{"\xC7\x86", "\xC7\x84"}, "are one file"},                       // ǆ, Ǆ
      {{"\xF0\x9F\x98\x80.txt", "\xF0\x9F\x98\x80.TXT. "},
       "are one file"},  // emoji, trailing dot and blank
      {{"\xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1",
        "\xCE\xA9\xCE\x9C\xCE\x88\xCE\x93\xCE\x91/x.txt"},
       "make a file and a folder"},
      // Beyond ASCII a character of a long name may be anything in its alias.
      {{"\xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1 long name.txt", "AB~1.TXT"},
       "the short (8.3) name"},
      {{"\xF0\x9F\x98\x80\xF0\x9F\x98\x80 long name.txt", "__LONG~1.TXT"}, "the short (8.3) name"},
      {{"caf\xC3\xA9terias.txt", "CAF_TE~1.TXT"}, "the short (8.3) name"},
      // Apart: no one-to-one upper case, another plane, no case at all.
      {{"Stra\xC3\x9F"
        "e.txt",
        "STRASSE.txt"},
       ""},
      {{"\xF0\x90\x90\xA8.txt", "\xF0\x90\x90\x80.txt"}, ""},  // Deseret, beyond the BMP
      {{"\xE3\x82\xBD.txt", "\xE3\x81\x9D.txt"}, ""},          // katakana and hiragana so
      {{"\xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1 long name.txt", "other/AB~1.TXT"}, ""},
      {{"\xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1 long name.txt", "AB~1.DOC"}, ""},
  };
  for (const Case& c : cases) {
    std::string found = mksfx::NameCollision(c.names, mksfx::NameFolding::UTF16);
    SCOPED_TRACE(c.names[0] + " + " + c.names[1] + ": " + found);
    if (c.found.empty()) {
      EXPECT_EQ(found, "");
    } else {
      EXPECT_NE(found.find(c.found), std::string::npos);
    }
  }
}

// The builder's own table against the host's C.UTF-8 locale, made here
// explicitly so that the environment's locale does not matter.
TEST(MksfxUnicodeNames, UpcaseTableAgreesWithTheUnicodeMappings) {
  locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
  if (utf8 == locale_t(0)) GTEST_SKIP() << "no C.UTF-8 locale";
  int differing = 0;
  for (uint32_t unit = 0; unit < 0x10000; unit++) {
    uint16_t expected = uint16_t(unit);
    if (unit < 0xD800 || unit > 0xDFFF) {
      wint_t upper = towupper_l(wint_t(unit), utf8);
      if (upper < 0x10000) expected = uint16_t(upper);
    }
    if (mksfx::UpcaseUnit(uint16_t(unit)) != expected && ++differing <= 10)
      ADD_FAILURE() << std::hex << "U+" << unit << ": " << mksfx::UpcaseUnit(uint16_t(unit))
                    << ", not " << expected;
  }
  freelocale(utf8);
  EXPECT_EQ(differing, 0);
}

}  // namespace
}  // namespace mksfx_test
