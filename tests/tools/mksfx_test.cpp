// The builder, run as a program on archives from real zippers and on folders:
// the image layout field by field, archives that streaming zippers left
// incomplete, reproducibility, --list, --verify and every refusal.
#include <string.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tools/mksfx_support.h"

namespace mksfx_test {
namespace {

// The default -info texts: what the image does, in words for its user.
const char kPlainInfo[] =
    "This self-extracting archive unzips its files into the folder shown in its window when you "
    "click Unzip"
    ", and asks before replacing a file that is already there.\n\nUnattended: -y [-log:FILE] "
    "[-pwfile:FILE] [-AUTO FOLDER]";
// Expected fifth header string when the image asks for a password. It differs from kPlainInfo by
// one sentence, and these texts are compared with the builder's output, so a change of wording
// there has to be made here too.
const char kPasswordInfo[] =
    "This self-extracting archive unzips its files into the folder shown in its window when you "
    "click Unzip"
    ", and asks before replacing a file that is already there. It asks for the password "
    "first.\n\nUnattended: -y [-log:FILE] [-pwfile:FILE] [-AUTO FOLDER]";
// Expected fifth header string for an image built with --overwrite and no --info. The real-stub
// test uses it.
const char kOverwriteInfo[] =
    "This self-extracting archive unzips its files into the folder shown in its window when you "
    "click Unzip"
    ", replacing files that are already there.\n\nUnattended: -y [-log:FILE] [-pwfile:FILE] [-AUTO "
    "FOLDER]";

namespace fs = std::filesystem;

// --- tests ---------------------------------------------------------------

TEST_F(MksfxTest, WritesTheLayoutFieldByFieldForPe32AndPe32Plus) {
  std::string zip = Zip("zip -q -9 -r ZIP .");
  // --title stands without a value directly before --info, so it sets a flag but adds no text.
  std::string options =
      " --folder 'C:\\Target' --prompt 'Unpack now?' --prompt-buttons okcancel --caption 'My Setup'"
      " --title --info 'built for the test' --overwrite --auto --ask-password ";
  // okcancel needs two bits: SFX_PROMPT_ASKS says that the prompt is a question, and
  // SFX_PROMPT_OKCANCEL picks its buttons. yesno sets the first bit alone.
  uint32_t flags = SFX_OVERWRITE_DEFAULT | SFX_CUSTOM_CAPTION | SFX_ASK_PASSWORD | SFX_AUTO_UNZIP |
                   SFX_CUSTOM_TITLE | SFX_PROMPT_ASKS | SFX_PROMPT_OKCANCEL;
  // The strings go in a fixed order: folder first, prompt third, caption fourth, info fifth. The
  // second stays empty even though SFX_CUSTOM_TITLE is set, and an empty string still holds its
  // place.
  std::string header =
      HeaderArea({"C:\\Target", "", "Unpack now?", "My Setup", "built for the test"});
  // Both stub formats go through the same build, because their optional headers differ in size and
  // the field offsets behind them move. The stub is written to stubPath_ before each run so that
  // the builder reads the matching one.
  for (bool plus : {false, true}) {
    SCOPED_TRACE(plus ? "PE32+" : "PE32");
    Bytes stub = MakeStub(plus);
    WriteFile(stubPath_, stub);
    std::string out = scratch_ / "out.exe";
    Build b = RunMksfx(StubArg() + options + Quote(zip), out);
    ASSERT_EQ(b.status, 0) << b.errors;
    ExpectLayout(stub, b.image, header, flags, true);
    ExpectSourceFiles(StubEntries(b.image), SourceFiles());
    ExpectOtherToolsAccept(out);
    EXPECT_EQ(Shell(kMksfx + " --verify " + Quote(out)).status, 0);
  }
}

// The header strings are text of the image's code page: the command
// line's UTF-8 is converted (Café in 1252, 表 in 932's own bytes), text
// that is not UTF-8 is taken as it is, and text the code page cannot hold
// is refused with the option that gave it.
TEST_F(MksfxTest, HeaderStringsAreWrittenInTheImagesCodePage) {
  std::string zip = Zip("zip -q -r ZIP .");
  WriteFile(stubPath_, MakeStub(false));
  // The first rows turn the two bytes C3 A9 into the single byte E9 of code page 1252. For 932, E8
  // A1 A8 becomes 95 5C, whose second byte equals a backslash and must not be treated as one. In
  // the fourth row printf's octal 351 is a lone E9, which is not valid UTF-8 and so passes through
  // unchanged.
  const struct {
    std::string options;
    std::string written;  // NUL-terminated in the header area; "" when refused
    std::string refusal;
  } cases[] = {
      {"--folder 'C:\\Caf\xC3\xA9'", "C:\\Caf\xE9", ""},
      {"--caption 'Caf\xC3\xA9'", "Caf\xE9", ""},
      {"--codepage 932 --caption '\xE8\xA1\xA8x'", "\x95\x5Cx", ""},
      {"--caption \"$(printf 'Caf\\351')\"", "Caf\xE9", ""},
      {"--unicode --prompt '\xCE\xA9\xCE\xBC'", "",
       "the text of --prompt has no form in code page 1252"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    std::string out = scratch_ / "out.exe";
    Build b = RunMksfx(StubArg() + " --info x " + c.options + " " + Quote(zip), out);
    // An empty written marks a row that must be refused. There is no image to search then, so the
    // row ends after the exit status and the message have been checked.
    if (c.written.empty()) {
      EXPECT_NE(b.status, 0);
      EXPECT_NE(b.errors.find(c.refusal), std::string::npos) << b.errors;
      continue;
    }
    ASSERT_EQ(b.status, 0) << b.errors;
    std::string image(b.image.begin(), b.image.end());
    // The NUL on each side pins the whole string, so a longer text that merely contains the
    // expected bytes does not match. The std::string(1, '\0') form is needed because a plain "\0"
    // literal would convert to an empty string.
    EXPECT_NE(image.find(std::string(1, '\0') + c.written + std::string(1, '\0')),
              std::string::npos);
  }
}

// Reads the flags straight from the configuration block, so a bit that the builder sets without
// being asked shows up here. The row with --caption=Caption also covers the form that joins option
// and value with an equals sign.
TEST_F(MksfxTest, PromptButtonsAndDefaultInfo) {
  std::string zip = Zip("zip -q -r ZIP .");
  struct Case {
    const char* args;
    uint32_t flags;
  } cases[] = {
      {"", 0},
      {"--prompt-buttons ok", 0},
      {"--prompt-buttons yesno", SFX_PROMPT_ASKS},
      {"--prompt-buttons okcancel", SFX_PROMPT_ASKS | SFX_PROMPT_OKCANCEL},
      {"--caption=Caption", SFX_CUSTOM_CAPTION},
      {"--crc-after-pe-headers", SFX_CRC_AFTER_PE_HEADERS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    Build b = RunMksfx(StubArg() + " " + c.args + " " + Quote(zip), scratch_ / "out.exe");
    ASSERT_EQ(b.status, 0) << b.errors;
    SfxConfig config = ConfigOf(b.image);
    // SFX_CRC_SKIPS_SIGNING_FIELDS is expected in every row, as each of these builds has a
    // checksum. The unary plus passes a copy of the value, so the macro does not bind a reference
    // to the field itself.
    EXPECT_EQ(+config.flags, c.flags | SFX_CRC_SKIPS_SIGNING_FIELDS);
    // Without --info, string 5 sums up the options and is never empty.
    std::string header(b.image.begin() + config.headerStart, b.image.begin() + config.archiveStart);
    // Five strings give five NULs, because an empty string is stored as its terminator alone. A
    // count other than five means that a string was dropped or that a text holds a NUL of its own.
    EXPECT_EQ(std::count(header.begin(), header.end(), '\0'), 5);
    // The search starts at size - 2 to step over the final terminator, so it finds the NUL that
    // ends the fourth string, and one byte further the fifth begins. 35 is the length of the
    // compared text.
    EXPECT_EQ(header.compare(header.rfind('\0', header.size() - 2) + 1, 35,
                             "This self-extracting archive unzips"),
              0)
        << header;
  }
}

TEST_F(MksfxTest, ChecksumStartsAfterThePeHeadersOrIsLeftOut) {
  std::string zip = Zip("zip -q -r ZIP .");
  std::string out = scratch_ / "out.exe";
  Build after = RunMksfx(StubArg() + " --crc-after-pe-headers " + Quote(zip), out);
  ASSERT_EQ(after.status, 0) << after.errors;
  std::string header = HeaderArea({"", "", "", "", kPlainInfo});
  ExpectLayout(stub_, after.image, header, SFX_CRC_AFTER_PE_HEADERS, true);

  // A new time stamp in the file header is outside the checksum; a changed
  // section table is inside it.
  Bytes stamped = after.image;
  // The made stub has its PE header at offset 64. The time stamp lies 8 bytes into it, after the
  // 4-byte signature, the machine type and the section count.
  stamped[64 + 8] ^= 0xFF;
  WriteFile(out, stamped);
  EXPECT_EQ(Shell(kMksfx + " --verify " + Quote(out)).status, 0);
  Bytes moved = after.image;
  // Offset 12 in a section header is the virtual address, here that of the first section. The
  // section table follows the optional header, so it lies behind the PE headers that this option
  // leaves out of the checksum.
  moved[ReadPe(stub_).sectionTable + 12] ^= 0x10;
  WriteFile(out, moved);
  RunResult r = Shell(kMksfx + " --verify " + Quote(out));
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.output.find("FAILED  stub checksum"), std::string::npos) << r.output;

  // Without a checksum the expected flags are 0 and the last argument of ExpectLayout is false.
  // Elsewhere in these tests that argument is true for images that carry one.
  Build none = RunMksfx(StubArg() + " --no-crc " + Quote(zip), out);
  ASSERT_EQ(none.status, 0) << none.errors;
  ExpectLayout(stub_, none.image, HeaderArea({"", "", "", "", kPlainInfo}), 0, false);
  Bytes changed = none.image;
  changed[0x200] ^= 1;  // not noticed without a checksum
  WriteFile(out, changed);
  // A stored checksum of 0 means that there is none. --verify has to say so in its output yet
  // still succeed, otherwise images built with --no-crc could not pass.
  r = Shell(kMksfx + " --verify " + Quote(out));
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("stub checksum is 0"), std::string::npos) << r.output;
}

// Archives from every zipper at hand: the image passes --verify, unzip and 7z,
// and every entry comes out of its local header alone.
TEST_F(MksfxTest, TakesArchivesFromRealZippers) {
  // Pipe offers write but no working seek or tell, so zipfile cannot go back to fill in the local
  // headers. It then sets bit 3 and puts the CRC and sizes in a descriptor after the data. With
  // "file" as second argument the same script writes to the seekable file instead. Folders and
  // files are sorted to keep the entry order stable.
  WriteFile(scratch_ / "stream.py",
            "import io, os, sys, zipfile\n"
            "class Pipe(io.RawIOBase):\n"
            "    def __init__(self, f): self.f = f\n"
            "    def writable(self): return True\n"
            "    def write(self, b): return self.f.write(b)\n"
            "out = open(sys.argv[1], 'wb')\n"
            "target = Pipe(out) if sys.argv[2] == 'stream' else out\n"
            "with zipfile.ZipFile(target, 'w', zipfile.ZIP_DEFLATED) as z:\n"
            "    for root, dirs, files in sorted(os.walk('.')):\n"
            "        for d in sorted(dirs): z.write(os.path.join(root, d))\n"
            "        for f in sorted(files): z.write(os.path.join(root, f))\n");
  // ZIP is the placeholder that Zip replaces with the archive's path, so it becomes argv[1]. The
  // rows append "file" or "stream" as argv[2].
  std::string py = "python3 " + Quote(scratch_ / "stream.py") + " ZIP ";
  // The rows differ in what the builder has to cope with: stored and deflated data, encryption,
  // missing folder entries, descriptors from output that cannot seek, and bytes ahead of the
  // archive. After zip -A the offsets count from the start of the file; in the row without it they
  // still count from the start of the original archive, so they are off by the size of noise.bin.
  // password must match the one in command, since it is used to read the entries back.
  struct Case {
    const char* name;
    std::string command;
    std::string password;
    const char* tool;
  } cases[] = {
      {"zip -0", "zip -q -0 -r ZIP .", "", "zip"},
      {"zip -9", "zip -q -9 -r ZIP .", "", "zip"},
      {"zip -e", "zip -q -e -P secret -r ZIP .", "secret", "zip"},
      {"zip without folders", "zip -q -D -r ZIP .", "", "zip"},
      {"zip comment", "echo 'the comment' | zip -q -z -r ZIP .", "", "zip"},
      {"preamble, zip -A", "zip -q -r ../a.zip . && cat text.txt ../a.zip > ZIP && zip -q -A ZIP",
       "", "zip"},
      {"preamble, not adjusted", "zip -q -r ../b.zip . && cat noise.bin ../b.zip > ZIP", "", "zip"},
      {"zip to a pipe", "zip -q -r - . | cat > ZIP", "", "zip"},
      {"zip -e to a pipe", "zip -q -e -P pw -r - . | cat > ZIP", "pw", "zip"},
      {"7z", "7z a -bd -tzip ZIP . > /dev/null", "", "7z"},
      {"7z encrypted", "7z a -bd -tzip -pkey ZIP . > /dev/null", "key", "7z"},
      {"python zipfile", py + "file", "", "python3"},
      {"python zipfile streaming", py + "stream", "", "python3"},
      {"bsdtar", "bsdtar --format zip -cf ZIP text.txt noise.bin empty.txt sub emptydir", "",
       "bsdtar"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A zipper that is not installed skips its row without failing the test, so a pass does not
    // prove that each row ran.
    if (!HaveTool(c.tool)) continue;
    // zip and 7z update an archive that already exists. Without the removal, a row would add to
    // the previous row's file, mixing encrypted and plain entries or keeping old folder entries.
    fs::remove(scratch_ / "in.zip");
    std::string zip = Zip(c.command);
    std::string out = scratch_ / "out.exe";
    Build b = RunMksfx(StubArg() + " " + Quote(zip), out);
    ASSERT_EQ(b.status, 0) << b.errors;
    // Encrypted entries make the image ask for the password by itself.
    bool encrypted = !c.password.empty();
    // No option asks for a password here. Both the flag and the longer info text have to follow
    // from the encrypted entries that the builder finds.
    std::string info = encrypted ? kPasswordInfo : kPlainInfo;
    ExpectLayout(stub_, b.image, HeaderArea({"", "", "", "", info}),
                 encrypted ? uint32_t(SFX_ASK_PASSWORD) : 0u, true);
    ExpectSourceFiles(StubEntries(b.image, c.password), SourceFiles());
    ExpectOtherToolsAccept(out, c.password);
    RunResult verify = Shell(kMksfx + " --verify " + Quote(out));
    EXPECT_EQ(verify.status, 0) << verify.output;
  }
}

TEST_F(MksfxTest, KeepsTheZipComment) {
  std::string zip = Zip("echo 'kept comment' | zip -q -z -r ZIP .");
  Build b = RunMksfx(StubArg() + " " + Quote(zip), scratch_ / "out.exe");
  ASSERT_EQ(b.status, 0) << b.errors;
  // The end record has 22 fixed bytes, the last two of which, at offset 20, give the length of the
  // comment behind them. Here that length is 12, as the newline from echo is not part of the
  // comment.
  uint32_t end = ConfigOf(b.image).endRecordOffset;
  std::string comment(b.image.begin() + end + 22,
                      b.image.begin() + end + 22 + Get16(b.image, end + 20));
  EXPECT_EQ(comment, "kept comment");
}

// Streaming writers leave the local CRC and sizes zero and may write the
// descriptor without its signature, or not at all: made by hand, since no
// zipper here writes the last two forms.
Bytes StreamingZip(int descriptorForm, const std::map<std::string, Bytes>& files) {
  // What the central directory repeats about an entry. It is gathered while the local entries are
  // written, because the directory comes after the last of them.
  struct Central {
    std::string name;
    uint16_t method;
    uint32_t crc, packed, size, offset;
  };
  Bytes zip;
  std::vector<Central> central;
  for (const auto& [name, data] : files) {
    Bytes packed = Deflated(data);
    // The offset is zip.size() before the header is appended, so this must stay ahead of the first
    // Add32. The CRC is taken over the unpacked data, and the packed size is that of the Deflate
    // stream.
    Central c{name,
              8,
              Crc(data, 0, data.size()),
              uint32_t(packed.size()),
              uint32_t(data.size()),
              uint32_t(zip.size())};
    Add32(zip, 0x04034B50);
    Add16(zip, 20);
    Add16(zip, 8);  // bit 3
    Add16(zip, 8);
    Add16(zip, 0x6000);  // 12:00
    // DOS date: 44 << 9 | 1 << 5 | 1, which is 1 January 2024, with years counted from 1980.
    Add16(zip, 0x5821);
    // CRC, packed size and unpacked size, all left zero. The true values stand in the central
    // directory, and in the descriptor if the form has one.
    for (int i = 0; i < 3; i++) Add32(zip, 0);
    Add16(zip, uint16_t(name.size()));
    Add16(zip, 0);
    AddText(zip, name);
    zip.insert(zip.end(), packed.begin(), packed.end());
    // Form 16 is the signature plus three 32-bit values, form 12 the three values alone, and form
    // 0 nothing. With form 0 the next header follows the data directly, so the central directory
    // is the one place that holds the sizes.
    if (descriptorForm == 16) Add32(zip, 0x08074B50);
    if (descriptorForm != 0) {
      Add32(zip, c.crc);
      Add32(zip, c.packed);
      Add32(zip, c.size);
    }
    central.push_back(c);
  }
  uint32_t centralAt = uint32_t(zip.size());
  for (const Central& c : central) {
    // Unlike the local headers, these carry the true CRC and sizes. Bit 3 is set here as well, so
    // both headers agree on the flags.
    Add32(zip, 0x02014B50);
    Add16(zip, 20);
    Add16(zip, 20);
    Add16(zip, 8);
    Add16(zip, c.method);
    Add16(zip, 0x6000);
    Add16(zip, 0x5821);
    Add32(zip, c.crc);
    Add32(zip, c.packed);
    Add32(zip, c.size);
    Add16(zip, uint16_t(c.name.size()));
    // Lengths of the extra field and the comment, the disk number and the internal attributes. The
    // 32-bit zero that follows is the external attributes.
    for (int i = 0; i < 4; i++) Add16(zip, 0);
    Add32(zip, 0);
    Add32(zip, c.offset);
    AddText(zip, c.name);
  }
  // Taken before the end record is appended, as the size must cover the directory alone.
  uint32_t centralSize = uint32_t(zip.size()) - centralAt;
  Add32(zip, 0x06054B50);
  // Two 16-bit disk numbers written as one 32-bit zero. The entry count then appears twice, for
  // this disk and for the whole archive.
  Add32(zip, 0);
  Add16(zip, uint16_t(central.size()));
  Add16(zip, uint16_t(central.size()));
  Add32(zip, centralSize);
  Add32(zip, centralAt);
  Add16(zip, 0);
  return zip;
}

TEST_F(MksfxTest, MendsLocalHeadersAndDescriptorsOfStreamingWriters) {
  std::map<std::string, Bytes> files = {{"a.txt", TextData(300)}, {"b.bin", NoiseData(100, 3)}};
  for (int form : {16, 12, 0}) {
    SCOPED_TRACE("descriptor of " + std::to_string(form) + " bytes");
    std::string zip = scratch_ / "stream.zip";
    WriteFile(zip, StreamingZip(form, files));
    std::string out = scratch_ / "out.exe";
    Build b = RunMksfx(StubArg() + " " + Quote(zip), out);
    ASSERT_EQ(b.status, 0) << b.errors;
    // StubEntries works from the local headers, so it finds the data only if the builder has
    // copied the CRC and sizes into them from the central directory.
    std::vector<Extracted> entries = StubEntries(b.image);
    ASSERT_EQ(entries.size(), 2u);
    for (const Extracted& e : entries) EXPECT_EQ(e.flags & 8, 8) << "bit 3 is kept";
    ExpectSourceFiles(entries, files);
    ExpectOtherToolsAccept(out);
    // Every descriptor is written signed, 16 bytes.
    uint32_t at = ConfigOf(b.image).archiveStart;
    // Walks the two entries by hand. The data starts after the 30 fixed bytes, the name (length at
    // 26) and the extra field (length at 28), and the packed size at 18 leads on to the
    // descriptor. Had the builder left that size zero, the descriptor would be looked for at the
    // start of the data and its signature would not match.
    for (int i = 0; i < 2; i++) {
      uint32_t data = at + 30 + Get16(b.image, at + 26) + Get16(b.image, at + 28);
      uint32_t descriptor = data + Get32(b.image, at + 18);
      EXPECT_EQ(Get32(b.image, descriptor), 0x08074B50u);
      // The CRC in the descriptor must equal the one in the local header, so a reader gets the
      // same value from either.
      EXPECT_EQ(Get32(b.image, descriptor + 4), Get32(b.image, at + 14));
      // A descriptor that came in as 12 or 0 bytes now takes 16, so the second entry moves back
      // and its offset has to follow.
      at = descriptor + 16;
    }
  }
}

// The DOS times of the entries in an image, by name, in file order.
std::map<std::string, std::pair<uint16_t, uint16_t>> EntryTimes(const Bytes& image) {
  std::map<std::string, std::pair<uint16_t, uint16_t>> times;
  uint32_t at = ConfigOf(image).archiveStart;
  // Stops at the first signature that is not a local header, which in a well-formed image is the
  // start of the central directory.
  while (Get32(image, at) == 0x04034B50) {
    std::string name(image.begin() + at + 30, image.begin() + at + 30 + Get16(image, at + 26));
    // The pair holds the time first and the date second. The map sorts by name, whatever the order
    // in the image.
    times[name] = {Get16(image, at + 10), Get16(image, at + 12)};
    // The step leaves no room for a descriptor, so this helper suits images made from folders,
    // whose entries have bit 3 clear, and not those made from streamed archives.
    at += 30 + Get16(image, at + 26) + Get16(image, at + 28) + Get32(image, at + 18);
  }
  return times;
}

TEST_F(MksfxTest, ZipsAFolderReproduciblyInSortedOrder) {
  // With SOURCE_DATE_EPOCH set, times are taken in UTC whatever the zone.
  ASSERT_EQ(
      Shell("find " + Quote(source_) + " -exec touch -h -d '2001-02-03 04:05:06 UTC' {} +").status,
      0);
  std::string a = scratch_ / "a.exe", b = scratch_ / "b.exe";
  // This moment lies in 2033, later than the 2001 times set on the files, so it clamps nothing.
  // Its presence alone switches the times to UTC.
  std::string epoch = "SOURCE_DATE_EPOCH=2000000000 ";
  RunResult utc = Shell(epoch + "TZ=UTC " + kMksfx + " -q " + StubArg() + " -o " + Quote(a) + " " +
                        Quote(source_));
  ASSERT_EQ(utc.status, 0) << utc.output;
  // Put together by hand because the environment variables have to stand ahead of the program
  // name, while RunMksfx takes arguments only.
  Build first{utc.status, utc.output, ReadFile(a)};
  // Auckland is 13 hours ahead of UTC in February. Local time would store 17:05:06 instead of
  // 04:05:06, and the bytes would differ.
  RunResult zoned = Shell(epoch + "TZ=Pacific/Auckland " + kMksfx + " -q " + StubArg() + " -o " +
                          Quote(b) + " " + Quote(source_));
  ASSERT_EQ(zoned.status, 0) << zoned.output;
  EXPECT_TRUE(ReadFile(b) == first.image) << "the same folder gives different bytes";

  ExpectLayout(stub_, first.image, HeaderArea({"", "", "", "", kPlainInfo}), 0, true);
  std::vector<Extracted> entries = StubEntries(first.image);
  std::vector<std::string> names;
  for (const Extracted& e : entries) names.push_back(e.name);
  // Folders end in a slash and come before their contents. The order is by byte value: "empty.txt"
  // precedes "emptydir/" because '.' sorts before 'd'.
  std::vector<std::string> expected = {"empty.txt", "emptydir/",          "noise.bin", "sub/",
                                       "sub/deep/", "sub/deep/inner.txt", "text.txt"};
  EXPECT_EQ(names, expected);
  ExpectSourceFiles(entries, SourceFiles());
  ExpectOtherToolsAccept(a);

  // Methods and times as found in the local headers.
  uint32_t at = ConfigOf(first.image).archiveStart;
  std::map<std::string, uint16_t> methods;
  for (size_t i = 0; i < entries.size(); i++) {
    std::string name(first.image.begin() + at + 30,
                     first.image.begin() + at + 30 + Get16(first.image, at + 26));
    methods[name] = Get16(first.image, at + 8);
    // DOS time keeps seconds in units of two, so 04:05:06 is stored as 4, 5 and 3. In the date, 21
    // stands for 2001, counted from 1980, followed by month 2 and day 3.
    EXPECT_EQ(Get16(first.image, at + 10), (4 << 11) | (5 << 5) | 3) << name;
    EXPECT_EQ(Get16(first.image, at + 12), (21 << 9) | (2 << 5) | 3) << name;
    // Flags of zero mean that there is no descriptor, which is why the step to the next header
    // adds up the name, extra field and packed data and nothing more.
    EXPECT_EQ(Get16(first.image, at + 6), 0) << name;
    at += 30 + Get16(first.image, at + 26) + Get16(first.image, at + 28) +
          Get32(first.image, at + 18);
  }
  // Looking up a missing name in this map would yield 0, the same as a stored entry. The
  // comparison with the expected names above is what shows that these entries exist.
  EXPECT_EQ(methods["text.txt"], 8);
  EXPECT_EQ(methods["noise.bin"], 0) << "Deflate does not shrink noise: stored";
  EXPECT_EQ(methods["empty.txt"], 0);
  EXPECT_EQ(methods["sub/"], 0);
}

// Without SOURCE_DATE_EPOCH a folder's times are local time, as Info-ZIP
// stores them (odd seconds rounded up); with it, later times are clamped.
TEST_F(MksfxTest, FolderTimesAreLocalAsInfoZipStoresThem) {
  ASSERT_EQ(
      Shell("find " + Quote(source_) + " -exec touch -h -d '2001-07-03 04:05:07 UTC' {} +").status,
      0);
  std::string out = scratch_ / "berlin.exe";
  RunResult r = Shell("TZ=Europe/Berlin " + kMksfx + " -q " + StubArg() + " -o " + Quote(out) +
                      " " + Quote(source_));
  ASSERT_EQ(r.status, 0) << r.output;
  std::map<std::string, std::pair<uint16_t, uint16_t>> ours = EntryTimes(ReadFile(out));
  ASSERT_EQ(ours.size(), 7u);
  // 06:05:07 summer time in Berlin, rounded up to 06:05:08.
  EXPECT_EQ(ours["text.txt"].first, (6 << 11) | (5 << 5) | 4);
  EXPECT_EQ(ours["text.txt"].second, (21 << 9) | (7 << 5) | 3);

  std::string zip = scratch_ / "infozip.zip";
  // -X leaves out the extra fields, so the DOS time and date are the times to compare. The archive
  // has no comment either, which puts the end record in the last 22 bytes of the file.
  ASSERT_EQ(Shell("cd " + Quote(source_) + " && TZ=Europe/Berlin zip -q -r -X " + Quote(zip) + " .")
                .status,
            0);
  Bytes z = ReadFile(zip);
  // Offset 16 of the end record is the start of the central directory, and offset 10 is the number
  // of entries.
  size_t at = Get32(z, z.size() - 22 + 16);
  for (int i = 0; i < Get16(z, z.size() - 22 + 10); i++) {
    std::string name(z.begin() + long(at) + 46, z.begin() + long(at) + 46 + Get16(z, at + 28));
    // Must come before the lookups, as ours[name] would insert a zero time for an unknown name and
    // hide which entry is missing.
    ASSERT_TRUE(ours.count(name)) << name;
    EXPECT_EQ(ours[name].first, Get16(z, at + 12)) << name;
    EXPECT_EQ(ours[name].second, Get16(z, at + 14)) << name;
    // A central header has 46 fixed bytes, then the name, the extra field and the comment, whose
    // lengths stand at 28, 30 and 32.
    at += 46 + Get16(z, at + 28) + Get16(z, at + 30) + Get16(z, at + 32);
  }

  // Clamped to 2001-01-01 00:00:00 UTC.
  r = Shell("SOURCE_DATE_EPOCH=978307200 TZ=Europe/Berlin " + kMksfx + " -q " + StubArg() + " -o " +
            Quote(out) + " " + Quote(source_));
  ASSERT_EQ(r.status, 0) << r.output;
  for (const auto& [name, time] : EntryTimes(ReadFile(out))) {
    // Midnight shows two things: the July times were lowered to the given moment, and the result
    // is in UTC. In Berlin's winter time it would read 01:00.
    EXPECT_EQ(time.first, 0) << name;
    EXPECT_EQ(time.second, (21 << 9) | (1 << 5) | 1) << name;
  }
  // A value that is not a number has to stop the build. If it were ignored, the image would
  // quietly take local times and no longer be reproducible.
  r = Shell("SOURCE_DATE_EPOCH=soon " + kMksfx + " " + StubArg() + " -o " + Quote(out) + " " +
            Quote(source_));
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.output.find("SOURCE_DATE_EPOCH is not a count of seconds: soon"), std::string::npos)
      << r.output;
}

TEST_F(MksfxTest, SameArchiveAndOptionsGiveTheSameBytes) {
  std::string zip = Zip("zip -q -9 -r ZIP .");
  std::string args = StubArg() + " --folder . --prompt 'Go?' --overwrite " + Quote(zip);
  // The two runs write to different paths, so the name of the output must not find its way into
  // the image.
  Build a = RunMksfx(args, scratch_ / "a.exe");
  Build b = RunMksfx(args, scratch_ / "b.exe");
  // Guards the comparison below: two failed builds would both give an empty image and compare
  // equal.
  ASSERT_EQ(a.status, 0) << a.errors;
  EXPECT_TRUE(a.image == b.image);
}

TEST_F(MksfxTest, ListShowsConfigurationStringsAndEntries) {
  std::string zip = Zip("zip -q -r ZIP .");
  std::string out = scratch_ / "out.exe";
  Build b = RunMksfx(StubArg() + " --folder 'D:\\Dest' --caption Cap --auto " + Quote(zip), out);
  ASSERT_EQ(b.status, 0) << b.errors;
  RunResult r = Shell(kMksfx + " --list " + Quote(out));
  EXPECT_EQ(r.status, 0);
  SfxConfig c = ConfigOf(b.image);
  // The offsets are taken from the image itself, so the list stays right when the layout moves.
  // The spaces after the labels are part of the expected text, so a change in the column width of
  // --list has to be made here too.
  for (std::string expected :
       {std::string("archiveStart       ") + std::to_string(c.archiveStart),
        std::string("endRecordOffset    ") + std::to_string(c.endRecordOffset),
        std::string("SFX_CUSTOM_CAPTION"), std::string("SFX_AUTO_UNZIP"),
        std::string("completeMarker     0xFFFF"), std::string("\"D:\\Dest\""),
        std::string("\"Cap\""), std::string("sub/deep/inner.txt"), std::string("deflate"),
        std::string("noise.bin")})
    EXPECT_NE(r.output.find(expected), std::string::npos) << expected << "\n" << r.output;
}

// Earlier builds put the header area and the archive under a section of
// their own; --list and --verify read those images as well, and neither kind
// is taken for a stub.
TEST_F(MksfxTest, ReadsImagesWithTheArchiveInASection) {
  std::string zip = Zip("zip -q -r ZIP .");
  std::string out = scratch_ / "out.exe";
  // The headers are edited by hand below. With a checksum in the image, --verify would fail on
  // those edits instead of judging the layout.
  Build b = RunMksfx(StubArg() + " --no-crc " + Quote(zip), out);
  ASSERT_EQ(b.status, 0) << b.errors;
  PeFacts pe = ReadPe(b.image);
  SfxConfig c = ConfigOf(b.image);
  Bytes old = b.image;
  // The new section header goes right behind the last one, each being 40 bytes long. This relies
  // on the stub having that much free space between its section table and its first section.
  size_t slot = pe.sectionTable + pe.sections * 40u;
  uint32_t rawSize = uint32_t(old.size()) - c.headerStart;
  // The name field is exactly 8 bytes and needs no terminator when it is full, hence memcpy of 8.
  memcpy(&old[slot], "_folvex_", 8);
  // From here the fields are virtual size, virtual address, raw size and raw offset. The section
  // covers the header area and the archive, from headerStart to the end of the file, and is mapped
  // directly after the last existing section.
  Put32(old, slot + 8, rawSize);
  Put32(old, slot + 12, pe.virtualEnd);
  Put32(old, slot + 16, rawSize);
  Put32(old, slot + 20, c.headerStart);
  Put32(old, slot + 36, 0xE2000040u);
  Put16(old, pe.peOffset + 6, uint16_t(pe.sections + 1));
  // The image size in memory grows by the new section and is rounded up to a full 4 KiB page. For
  // example, a virtualEnd of 0x3000 and a rawSize of 0x1234 give 0x4234, rounded to 0x5000. Offset
  // 56 holds this field in both PE32 and PE32+.
  Put32(old, pe.optionalHeader + 56, (pe.virtualEnd + rawSize + 0xFFF) / 0x1000 * 0x1000);
  std::string oldPath = scratch_ / "old.exe";
  WriteFile(oldPath, old);

  for (const std::string& image : {out, oldPath}) {
    SCOPED_TRACE(image);
    RunResult verify = Shell(kMksfx + " --verify " + Quote(image));
    EXPECT_EQ(verify.status, 0) << verify.output;
    RunResult list = Shell(kMksfx + " --list " + Quote(image));
    EXPECT_EQ(list.status, 0) << list.output;
    EXPECT_NE(list.output.find("sub/deep/inner.txt"), std::string::npos) << list.output;
    RunResult again = Shell(kMksfx + " --stub " + Quote(image) + " -o " +
                            Quote(scratch_ / "again.exe") + " " + Quote(zip) + " 2>&1");
    EXPECT_NE(again.status, 0);
    EXPECT_NE(again.output.find("already carries an archive"), std::string::npos) << again.output;
  }
}

// --verify notices each kind of damage and names it.
TEST_F(MksfxTest, VerifyCatchesDamage) {
  std::string zip = Zip("zip -q -9 -r ZIP .");
  // The options decide which check can notice the damage. Rows that overwrite the last NUL of the
  // header area or edit the configuration use --no-crc, which keeps the stub checksum from being
  // the reason. The entry point lies in the PE headers, so --crc-after-pe-headers leaves it to a
  // check of its own. That field is found at 64 + 24 + 16: PE header, optional header, then its
  // offset there.
  struct Case {
    const char* name;
    const char* options;
    // Gets a copy of the finished image to change in place, with the configuration read before the
    // damage, so its offsets are still right.
    std::function<void(Bytes&, const SfxConfig&)> damage;
    const char* expected;
  } cases[] = {
      {"a changed stub byte", "", [](Bytes& b, const SfxConfig&) { b[0x210] ^= 1; },
       "FAILED  stub checksum"},
      {"a changed header string", "--folder abc",
       [](Bytes& b, const SfxConfig& c) { b[c.headerStart] = 'x'; }, "FAILED  stub checksum"},
      {"a header area without its five strings", "--no-crc",
       [](Bytes& b, const SfxConfig& c) { b[c.archiveStart - 1] = 'x'; }, "FAILED  header strings"},
      {"a truncated archive", "",
       [](Bytes& b, const SfxConfig& c) { b.resize(c.endRecordOffset - 40); },
       "FAILED  no end record"},
      {"a damaged entry", "",
       [](Bytes& b, const SfxConfig& c) {
         // text.txt is Deflate; spoil the middle of its data.
         uint32_t at = c.archiveStart;
         // Steps from one local header to the next until the name matches, adding the 16 bytes of
         // a signed descriptor where bit 3 is set. It has no end condition, so text.txt must be in
         // the archive.
         while (memcmp(&b[at + 30], "text.txt", 8) != 0)
           at += 30 + Get16(b, at + 26) + Get16(b, at + 28) + Get32(b, at + 18) +
                 ((Get16(b, at + 6) & 8) ? 16 : 0);
         uint32_t data = at + 30 + Get16(b, at + 26) + Get16(b, at + 28);
         // Changing a byte in the middle leaves the headers and sizes intact, so the fault can be
         // found only by unpacking the data and checking it.
         b[data + Get32(b, at + 18) / 2] ^= 0x55;
       },
       "FAILED  entry \"text.txt\""},
      {"a changed entry point", "--crc-after-pe-headers",
       [](Bytes& b, const SfxConfig&) { b[64 + 24 + 16] ^= 0x20; }, "FAILED  entry point"},
      {"a zero complete marker", "--no-crc",
       [](Bytes& b, const SfxConfig&) { Put16(b, FindSignature(b) + 42, 0); },
       "FAILED  complete marker"},
      {"a wrong end record offset", "--no-crc",
       [](Bytes& b, const SfxConfig& c) { Put32(b, FindSignature(b) + 20, c.endRecordOffset - 4); },
       "FAILED  no end record at endRecordOffset"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out = scratch_ / "out.exe";
    Build b = RunMksfx(StubArg() + " " + c.options + " " + Quote(zip), out);
    ASSERT_EQ(b.status, 0) << b.errors;
    // The undamaged image must pass first. Otherwise a failure further down could come from the
    // build and not from the damage.
    ASSERT_EQ(Shell(kMksfx + " --verify " + Quote(out)).status, 0);
    Bytes damaged = b.image;
    c.damage(damaged, ConfigOf(b.image));
    WriteFile(scratch_ / "damaged.exe", damaged);
    RunResult r = Shell(kMksfx + " --verify " + Quote(scratch_ / "damaged.exe"));
    EXPECT_NE(r.status, 0) << r.output;
    EXPECT_NE(r.output.find(c.expected), std::string::npos) << r.output;
  }
}

// Each refusal names its reason on stderr, exits non-zero and leaves no output
// (and an existing output as it was).
TEST_F(MksfxTest, RefusesWhatCannotBeMended) {
  std::string longName(201, 'n');
  // Each string is exactly as long as its option allows, and the rows that exceed a limit add one
  // x. Together they make 1348 characters, so all four at their limits still exceed the 1256 bytes
  // of the header area.
  std::string s260(260, 'f'), s513(513, 'p'), s64(64, 'c'), s511(511, 'i');
  // Returns a function, so the archive is made when its row runs and not while the table is built.
  // The rows share the name bad.zip and would otherwise overwrite each other. command is captured
  // by value because the parameter is gone by the time of the call.
  auto zipOf = [&](const std::string& command) {
    return [this, command] { return Zip(command, "bad.zip"); };
  };
  // Makes a real archive and then changes bytes in it, for faults that zippers do not produce
  // themselves.
  auto editedZip = [&](const std::string& command, std::function<void(Bytes&)> edit) {
    return [this, command, edit] {
      std::string zip = Zip(command, "bad.zip");
      Bytes bytes = ReadFile(zip);
      edit(bytes);
      WriteFile(zip, bytes);
      return zip;
    };
  };
  // Pairs a good archive with an altered copy of the stub, so the stub alone can be the cause of
  // the refusal. The returned text holds both the input and a further --stub option.
  auto stubOf = [&](std::function<void(Bytes&)> edit) {
    return [this, edit] {
      Bytes stub = stub_;
      edit(stub);
      WriteFile(scratch_ / "bad-stub.exe", stub);
      return Zip("zip -q -r ZIP .", "good.zip") + " --stub " + Quote(scratch_ / "bad-stub.exe");
    };
  };
  struct Case {
    const char* name;
    std::function<std::string()> input;  // returns the input argument(s)
    std::string options;
    const char* expected;
  } cases[] = {
      {"Zip64 from standard input", zipOf("cat text.txt | zip -q - - > ZIP"), "", "Zip64"},
      {"forced Zip64", zipOf("zip -q -fz ZIP text.txt"), "", "Zip64"},
      {"multi-disk",
       zipOf("head -c 200000 /dev/urandom > ../big.bin && zip -q -j -s 64k ZIP ../big.bin"), "",
       "multi-disk"},
      {"name over 200 bytes",
       zipOf("echo x > " + longName + " && zip -q ZIP " + longName + " && rm " + longName), "",
       "entry name longer than 200 bytes"},
      {"unsupported method", zipOf("7z a -bd -tzip -mm=BZip2 ZIP text.txt > /dev/null"), "",
       "compression method 12"},
      // Two directory entries share one local header (same contents and
      // name, so the headers agree and only the overlap is wrong).
      {"overlapping entries",
       editedZip("cp text.txt ../copy.txt && zip -q -j ZIP text.txt ../copy.txt",
                 [](Bytes& z) {
                   // Points the second directory entry at the first local header. The rename then
                   // works in place, since "copy.txt" and "text.txt" are both 8 bytes long.
                   SetLocalOffset(z, 1, 0);
                   SetCentralName(z, 1, "text.txt");
                 }),
       "", "overlap"},
      {"entry outside the archive",
       editedZip("zip -q ZIP text.txt noise.bin empty.txt",
                 [](Bytes& z) { SetLocalOffset(z, 2, uint32_t(z.size() - 30)); }),
       "", "outside the archive"},
      {"not a zip",
       [this] {
         WriteFile(scratch_ / "bad.zip", TextData(10));
         return scratch_ / "bad.zip";
       },
       "", "not a ZIP archive"},
      {"empty folder",
       [this] {
         fs::create_directories(scratch_ / "nothing");
         return scratch_ / "nothing";
       },
       "", "/nothing holds no files or folders"},
      {"archive over 4 GiB",
       [this] {
         // truncate sets the length without writing data, so the file is sparse and takes hardly
         // any disk space where the file system supports that.
         Shell("truncate -s 5G " + Quote(scratch_ / "huge.zip"));
         return scratch_ / "huge.zip";
       },
       "", "larger than 4 GiB"},
      {"folder over 260", zipOf("zip -q -r ZIP ."), "--folder " + s260 + "x",
       "folder is 261 characters"},
      {"prompt over 513", zipOf("zip -q -r ZIP ."), "--prompt " + s513 + "x",
       "prompt is 514 characters"},
      {"caption over 64", zipOf("zip -q -r ZIP ."), "--caption " + s64 + "x",
       "caption is 65 characters"},
      {"info over 511", zipOf("zip -q -r ZIP ."), "--info " + s511 + "x",
       "info text is 512 characters"},
      {"header area over 1256", zipOf("zip -q -r ZIP ."),
       "--folder " + s260 + " --prompt " + s513 + " --caption " + s64 + " --info " + s511,
       "at most 1256"},
      {"stub without the block", stubOf([](Bytes& s) { s[kStubConfigAt] = 'X'; }), "",
       "signature is missing"},
      {"stub with the block twice",
       stubOf([](Bytes& s) { memcpy(&s[kStubConfigAt + 0x100], SFX_CONFIG_SIGNATURE, 8); }), "",
       "more than once"},
      {"stub with data after its sections", stubOf([](Bytes& s) { s.resize(s.size() + 512, 0); }),
       "", "last section ends at"},
      {"stub of an odd length", stubOf([](Bytes& s) { s.push_back(0); }), "", "multiple of 512"},
      {"already built image",
       [this] {
         std::string zip = Zip("zip -q -r ZIP .", "good.zip");
         // Builds a complete image first and then offers it as the stub for a second build.
         Shell(kMksfx + " " + StubArg() + " -o " + Quote(scratch_ / "built.exe") + " " +
               Quote(zip));
         return Quote(zip) + " --stub " + Quote(scratch_ / "built.exe");
       },
       "", "already carries an archive"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string input = c.input();
    std::string out = scratch_ / "out.exe";
    WriteFile(out, std::string("previous image"));
    // A later --stub wins, so a case's own stub replaces the default one.
    std::string args = "--force " + c.options + " " + StubArg() + " " + input;
    // The order of the redirections matters: stderr is first sent to where stdout is captured,
    // then stdout is discarded. The output therefore holds the error text alone.
    RunResult r = Shell(kMksfx + " " + args + " -o " + Quote(out) + " 2>&1 >/dev/null");
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.output.find(c.expected), std::string::npos) << r.output;
    // The message must be the first thing on stderr, so a warning or a line from another tool
    // ahead of it fails the row.
    EXPECT_EQ(r.output.compare(0, 7, "mksfx: "), 0) << r.output;
    Bytes kept = ReadFile(out);
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "previous image");
    size_t leftovers = 0;
    // The prefix test yields true or false and is added as 1 or 0. The folder searched is the one
    // that holds the output.
    for (const auto& entry : fs::directory_iterator(scratch_.path()))
      leftovers += entry.path().filename().string().rfind(".mksfx-", 0) == 0;
    EXPECT_EQ(leftovers, 0u) << "a temporary file was left behind";
    // zip would update a leftover bad.zip instead of starting afresh, which could carry one row's
    // fault into the next. Removing a file that does not exist is no error here, so rows that made
    // neither archive need no special case.
    fs::remove(scratch_ / "bad.zip");
    fs::remove(scratch_ / "huge.zip");
  }
}

// An entry may hold the block's signature, for instance in another image:
// only the stub's own copy counts.
TEST_F(MksfxTest, AnEntryMayHoldAnotherImage) {
  // The first image is written into the source folder, so the second zip command packs it along
  // with the other files.
  std::string inner = scratch_ / "src/inner.exe";
  Build first = RunMksfx(StubArg() + " " + Quote(Zip("zip -q -r ZIP .")), inner);
  ASSERT_EQ(first.status, 0) << first.errors;
  std::string out = scratch_ / "outer.exe";
  // -0 stores the entries uncompressed, so the inner image's signature stands in the outer archive
  // byte for byte. Deflate would most likely hide it, and the test would prove nothing.
  Build outer = RunMksfx(StubArg() + " " + Quote(Zip("zip -q -0 -r ZIP .", "outer.zip")), out);
  ASSERT_EQ(outer.status, 0) << outer.errors;
  RunResult verify = Shell(kMksfx + " --verify " + Quote(out));
  EXPECT_EQ(verify.status, 0) << verify.output;
  RunResult list = Shell(kMksfx + " --list " + Quote(out));
  // The second signature lies in the archive part and must not lead --list to warn about it.
  EXPECT_EQ(list.output.find("warning"), std::string::npos) << list.output;
}

TEST_F(MksfxTest, HelpAndUsageErrors) {
  RunResult help = Shell(kMksfx + " --help");
  EXPECT_EQ(help.status, 0);
  // Besides the options, the help has to mention UTC and SOURCE_DATE_EPOCH, which govern the times
  // of a folder's entries.
  for (const char* option : {"--stub",
                             "--folder",
                             "--prompt",
                             "--prompt-buttons",
                             "--caption",
                             "--title",
                             "--info",
                             "--overwrite",
                             "--auto",
                             "--ask-password",
                             "--crc-after-pe-headers",
                             "--no-crc",
                             "--list",
                             "--verify",
                             "-o",
                             "UTC",
                             "SOURCE_DATE_EPOCH",
                             "--codepage",
                             "--from-codepage",
                             "--no-check",
                             "--force",
                             "--quiet",
                             "--progress",
                             "--version",
                             "--unicode",
                             "--config",
                             "--version-info"})
    EXPECT_NE(help.output.find(option), std::string::npos) << option;
  // The name limits of both kinds of image.
  EXPECT_NE(help.output.find("names of at most 200 bytes (600\nbytes of UTF-8 with --unicode)"),
            std::string::npos)
      << help.output;

  // The plain names such as x.zip need not exist: the expected messages concern the command line,
  // so it has to be judged before a file is opened. The last two rows give complete command lines
  // and do get as far as opening the file.
  struct Case {
    std::string args;
    const char* expected;
  } cases[] = {
      {"--bogus x.zip -o y.exe", "unknown option --bogus"},
      {"x.zip", "no output"},
      {"-o y.exe", "no input"},
      {"--prompt-buttons maybe x.zip -o y.exe", "ok, yesno or okcancel"},
      {"a.zip b.zip -o y.exe", "more than one input"},
      {"--folder", "needs a value"},
      {StubArg() + " " + Quote(scratch_ / "missing.zip") + " -o " + Quote(scratch_ / "y.exe"),
       "cannot open"},
      {"--verify " + Quote(scratch_ / "missing.exe"), "cannot open"},
  };
  for (const Case& c : cases) {
    RunResult r = Shell(kMksfx + " " + c.args + " 2>&1 >/dev/null");
    EXPECT_NE(r.status, 0) << c.args;
    EXPECT_NE(r.output.find(c.expected), std::string::npos) << c.args << "\n" << r.output;
  }
}

// The real stubs, once they are built: the same layout checks.
class MksfxRealStubTest : public MksfxTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(MksfxRealStubTest, BuildsAVerifiableImage) {
  std::string stubPath = std::string(SFX_BIN_DIR "/") + GetParam();
  // The stub is a build product of its own, so its absence skips the test instead of failing it.
  if (!fs::exists(stubPath)) GTEST_SKIP() << stubPath << " is not built";
  Bytes stub = ReadFile(stubPath);
  std::string zip = Zip("zip -q -9 -r ZIP .");
  std::string out = scratch_ / "out.exe";
  Build b = RunMksfx("--stub " + Quote(stubPath) + " --folder . --overwrite " + Quote(zip), out);
  ASSERT_EQ(b.status, 0) << b.errors;
  ExpectLayout(stub, b.image, HeaderArea({".", "", "", "", kOverwriteInfo}), SFX_OVERWRITE_DEFAULT,
               true);
  ExpectSourceFiles(StubEntries(b.image), SourceFiles());
  ExpectOtherToolsAccept(out);
  RunResult verify = Shell(kMksfx + " --verify " + Quote(out));
  EXPECT_EQ(verify.status, 0) << verify.output;

  // A finished image is itself a ZIP with a preamble: it can be rebuilt on
  // another stub, with the same entries.
  std::string again = scratch_ / "again.exe";
  // The old stub ahead of the archive is treated as a preamble and dropped. Its options do not
  // carry over either: the first build had --folder and --overwrite, yet the new image is expected
  // to have empty strings, flags of 0 and the plain info text.
  Build rebuilt = RunMksfx(StubArg() + " " + Quote(out), again);
  ASSERT_EQ(rebuilt.status, 0) << rebuilt.errors;
  ExpectLayout(stub_, rebuilt.image, HeaderArea({"", "", "", "", kPlainInfo}), 0, true);
  ExpectSourceFiles(StubEntries(rebuilt.image), SourceFiles());

  // Without --stub, the 32-bit stub beside mksfx is used.
  if (std::string(GetParam()) == "sfxstub32.exe") {
    // Uses the same options and archive as the build above, so equal bytes prove that the default
    // stub is this one.
    Build byDefault = RunMksfx("--folder . --overwrite " + Quote(zip), scratch_ / "default.exe");
    ASSERT_EQ(byDefault.status, 0) << byDefault.errors;
    EXPECT_TRUE(byDefault.image == b.image);
  }
}

// Runs the test once for each real stub. The names are file names inside SFX_BIN_DIR, and the
// first must match the string compared in the test for the default-stub check to run.
INSTANTIATE_TEST_SUITE_P(MksfxStubs, MksfxRealStubTest,
                         ::testing::Values("sfxstub32.exe", "sfxstub64.exe"));

}  // namespace
}  // namespace mksfx_test
