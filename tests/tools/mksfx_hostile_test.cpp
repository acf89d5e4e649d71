// Archives made to make the stub write what other tools do not show: records
// hidden in an entry's data, an end record that hides entries, names that
// leave the target folder or open a device. The builder refuses each, naming
// the entry, and --verify fails an image that holds one.
#include <string>
#include <vector>

#include "mksfx/names.h"
#include "support/added_directory.h"
#include "support/zip_builder.h"
#include "tools/mksfx_support.h"

namespace mksfx_test {
namespace {

using fixture::RawEntry;
using fixture::StoredEntry;

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The local record of a stored entry, as it would stand in an archive.
Bytes LocalRecord(const std::string& name, const std::string& contents) {
  Bytes archive = fixture::BuildArchive({StoredEntry(name, Text(contents))});
  archive.resize(30 + name.size() + contents.size());
  return archive;
}

// A Deflate entry whose declared data goes on after the stream's end.
RawEntry DeflateWithTail(const std::string& name, const std::string& contents, const Bytes& tail) {
  RawEntry e;
  e.name = name;
  e.method = 8;
  e.data = Deflated(Text(contents));
  e.data.insert(e.data.end(), tail.begin(), tail.end());
  e.crcGiven = true;
  e.crc = Crc(Text(contents), 0, contents.size());
  e.uncompressedGiven = true;
  e.uncompressedSize = uint32_t(contents.size());
  return e;
}

class MksfxHostileTest : public MksfxTest {
 protected:
  // Builds from `archive`; returns what mksfx said on stderr and its status.
  Build BuildFrom(const Bytes& archive) {
    WriteFile(scratch_ / "hostile.zip", archive);
    return RunMksfx(StubArg() + " " + Quote(scratch_ / "hostile.zip"), scratch_ / "out.exe");
  }
  // Lays the archive out as an image without the builder's checks and runs
  // --verify on it.
  RunResult VerifyUnchecked(const Bytes& archive) {
    fixture::ImageSpec spec;
    spec.archive = archive;
    WriteFile(scratch_ / "unchecked.exe", fixture::BuildImage(spec).bytes);
    return Shell(kMksfx + " --verify " + Quote(scratch_ / "unchecked.exe"));
  }
};

TEST_F(MksfxHostileTest, RefusesRecordsHiddenInAnEntrysData) {
  Bytes hidden = LocalRecord("setup.bat", "format c:");
  std::string tail = std::to_string(hidden.size()) +
                     " bytes of its declared data follow the end of its Deflate stream";
  struct Case {
    const char* name;
    std::vector<RawEntry> entries;
    std::string refusal;  // in the build's message
    std::string failure;  // in --verify's report
  } cases[] = {
      {"after the end of a Deflate stream",
       {DeflateWithTail("setup.bat", "echo harmless", hidden),
        StoredEntry("readme.txt", Text("hello"))},
       "entry \"setup.bat\": " + tail,
       "FAILED  entry \"setup.bat\": " + tail},
      {"in a stored folder entry",
       {StoredEntry("docs/", hidden), StoredEntry("readme.txt", Text("hello"))},
       "folder entry \"docs/\" carries data",
       "FAILED  entry \"docs/\": a folder entry that carries " + std::to_string(hidden.size()) +
           " bytes"},
      {"after the empty stream of a folder entry",
       {DeflateWithTail("docs/", "", hidden)},
       "entry \"docs/\": " + tail,
       "FAILED  entry \"docs/\": " + tail},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes archive = fixture::BuildArchive(c.entries);
    Build b = BuildFrom(archive);
    EXPECT_NE(b.status, 0);
    EXPECT_NE(b.errors.find(c.refusal), std::string::npos) << b.errors;
    RunResult verify = VerifyUnchecked(archive);
    EXPECT_NE(verify.status, 0) << verify.output;
    EXPECT_NE(verify.output.find(c.failure), std::string::npos) << verify.output;
  }
}

TEST_F(MksfxHostileTest, RefusesAnEndRecordThatHidesEntries) {
  std::vector<RawEntry> three = {StoredEntry("a.txt", Text("a")), StoredEntry("b.txt", Text("b")),
                                 StoredEntry("c.txt", Text("c"))};
  Bytes lowered = fixture::BuildArchive(three);
  size_t end = lowered.size() - 22;
  Put16(lowered, end + 8, 1);
  Put16(lowered, end + 10, 1);
  Build b = BuildFrom(lowered);
  EXPECT_NE(b.status, 0);
  EXPECT_NE(b.errors.find("the end record counts 1 entries, but the central directory holds more"),
            std::string::npos)
      << b.errors;
  RunResult verify = VerifyUnchecked(lowered);
  EXPECT_NE(verify.status, 0) << verify.output;
  EXPECT_NE(verify.output.find("FAILED  central directory: the end record counts 1 entries"),
            std::string::npos)
      << verify.output;

  // A count that wrapped past 65535 without Zip64: 65537 entries read as 1.
  std::vector<RawEntry> many;
  for (int i = 0; i < 65537; i++) many.push_back(StoredEntry(std::to_string(i), Bytes()));
  b = BuildFrom(fixture::BuildArchive(many));
  EXPECT_NE(b.status, 0);
  EXPECT_NE(b.errors.find("counts 1 entries, but the central directory holds more"),
            std::string::npos)
      << b.errors;
}

// An end record hidden in the comment, which other tools take for the
// archive's (it is the file's last), with a directory that lists a record
// of its own beside the two real entries: the comment is 65,535 bytes long,
// so the builder's search for the end record from the back passes over it.
// The builder refuses a comment that holds a record signature of any kind,
// and --verify fails an image that has one; a plain comment is kept.
TEST_F(MksfxHostileTest, RefusesACommentThatHoldsRecords) {
  fixture::RawEntry streamed = fixture::DeflatedEntry("b.txt", TextData(40));
  streamed.flags = 8;  // sizes in the local header too, as the builder writes them
  Bytes archive = fixture::BuildArchive({StoredEntry("a.txt", Text("first")), streamed});
  size_t end = archive.size() - 22;
  auto withComment = [&](Bytes comment) {
    Bytes out = archive;
    Put16(out, end + 20, uint16_t(comment.size()));
    out.insert(out.end(), comment.begin(), comment.end());
    return out;
  };
  Bytes hidden = added::AddedDirectory(archive, end, end + 22, "hidden.bat", "echo hidden\r\n");
  hidden.resize(0xFFFF, 0);
  struct Case {
    const char* what;
    Bytes comment;
    std::string signature;  // "": a comment the builder keeps
  } cases[] = {
      {"a hidden end record and directory", hidden, "0x04034B50) at byte 16 of its 65535"},
      {"a local header's signature", Text("see PK\x03\x04"), "0x04034B50) at byte 4 of its 8"},
      {"a central header's", Text("PK\x01\x02"), "0x02014B50) at byte 0 of its 4"},
      {"an end record's", Text("xPK\x05\x06"), "0x06054B50) at byte 1 of its 5"},
      {"a Zip64 end record's", Text("xxPK\x06\x06"), "0x06064B50) at byte 2"},
      {"a Zip64 locator's", Text("PK\x06\x07"), "0x07064B50) at byte 0"},
      {"a descriptor's", Text("PK\x07\x08"), "0x08074B50) at byte 0"},
      {"plain text", Text("Setup of PK tools, version 3.4 (PK\x05 is no record)"), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes input = withComment(c.comment);
    Build b = BuildFrom(input);
    if (c.signature.empty()) {
      ASSERT_EQ(b.status, 0) << b.errors;
      SfxConfig config = ConfigOf(b.image);
      uint16_t length = Get16(b.image, config.endRecordOffset + 20);
      EXPECT_EQ(Bytes(b.image.begin() + config.endRecordOffset + 22,
                      b.image.begin() + config.endRecordOffset + 22 + length),
                c.comment);
      continue;
    }
    EXPECT_NE(b.status, 0);
    EXPECT_NE(b.errors.find("the archive's comment holds a ZIP record signature (" + c.signature),
              std::string::npos)
        << b.errors;
    EXPECT_FALSE(fixture::FileExists(scratch_ / "out.exe"));
    // Laid out by hand, with the end record the builder would take.
    fixture::ImageSpec spec;
    spec.archive = input;
    spec.endRecord = long(end);
    WriteFile(scratch_ / "commented.exe", fixture::BuildImage(spec).bytes);
    RunResult verify = Shell(kMksfx + " --verify " + Quote(scratch_ / "commented.exe"));
    EXPECT_NE(verify.status, 0) << verify.output;
    EXPECT_NE(verify.output.find("FAILED  the end record's comment holds a ZIP record"),
              std::string::npos)
        << verify.output;
  }
}

TEST_F(MksfxHostileTest, RefusesLocalAndCentralHeadersThatDisagree) {
  std::vector<RawEntry> entries = {StoredEntry("a.txt", Text("a")),
                                   StoredEntry("b.txt", Text("b"))};
  Bytes renamed = fixture::BuildArchive(entries);
  size_t second = 30 + 5 + 1;
  ASSERT_EQ(Get32(renamed, second), 0x04034B50u);
  renamed[second + 30] = 'x';  // the stub would write x.txt, unzip -l shows b.txt
  Build b = BuildFrom(renamed);
  EXPECT_NE(b.status, 0);
  EXPECT_NE(b.errors.find("entry \"b.txt\" is named \"x.txt\" in its local header"),
            std::string::npos)
      << b.errors;
  RunResult verify = VerifyUnchecked(renamed);
  EXPECT_NE(verify.status, 0) << verify.output;
  EXPECT_NE(verify.output.find("FAILED  the record walk meets \"x.txt\""), std::string::npos)
      << verify.output;

  Bytes restored = fixture::BuildArchive(entries);
  Put16(restored, second + 8, 8);  // Deflate in the local header, stored in the central one
  b = BuildFrom(restored);
  EXPECT_NE(b.status, 0);
  EXPECT_NE(b.errors.find("local header of entry \"b.txt\" disagrees"), std::string::npos)
      << b.errors;
}

// Names the stub refuses, or that Windows would take for a device or a place
// outside the target folder, are refused when the image is built.
TEST_F(MksfxHostileTest, RefusesUnsafeNamesAtBuildTime) {
  struct Case {
    std::string name;
    const char* reason;
  } refused[] = {
      {"../evil.txt", "parent folder"},
      {"sub/../../evil.txt", "parent folder"},
      {"sub\\..\\evil.txt", "parent folder"},
      {".../evil.txt", "parent folder"},
      {".. /evil.txt", "parent folder"},
      {"sub/..", "parent folder"},
      {"C:evil.txt", "':'"},
      {"sub/file.txt:stream", "':'"},
      {"/etc/evil.txt", "leading separator"},
      {"\\evil.txt", "leading separator"},
      {"tab\there.txt", "control character"},
      {"bell\x07.txt", "control character"},
      {"CON", "device name"},
      {"con.txt", "device name"},
      {"sub/COM1", "device name"},
      {"COM1 ", "device name"},
      {"COM1.", "device name"},
      {"com9.tar.gz", "device name"},
      {"LPT1 .txt", "device name"},
      {"aux", "device name"},
      {"Nul.", "device name"},
      {"PRN/x.txt", "device name"},
      {"conin$", "device name"},
      {"CONOUT$.log", "device name"},
      {"", "empty name"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    Bytes archive = fixture::BuildArchive(
        {StoredEntry("fine.txt", Text("ok")), StoredEntry(c.name, Text("x"))});
    Build b = BuildFrom(archive);
    EXPECT_NE(b.status, 0);
    EXPECT_NE(b.errors.find("entry \"" + mksfx::Escaped(c.name) + "\" has a name the stub refuses"),
              std::string::npos)
        << b.errors;
    EXPECT_NE(b.errors.find(c.reason), std::string::npos) << b.errors;
    EXPECT_FALSE(fixture::FileExists(scratch_ / "out.exe"));
  }
  for (const char* name : {"CONSOLE.txt", "COM10", "LPT", "COM0", "a..b.txt", ".hidden", "./x.txt",
                           "sub/.x", "nul_device.txt", "x.con"}) {
    SCOPED_TRACE(name);
    Build b = BuildFrom(fixture::BuildArchive({StoredEntry(name, Text("x"))}));
    EXPECT_EQ(b.status, 0) << b.errors;
  }
}

TEST_F(MksfxHostileTest, RefusesUnsafeNamesFromAFolderAndInVerify) {
  std::string folder = scratch_ / "devices";
  WriteFile(folder + "/readme.txt", std::string("hello"));
  WriteFile(folder + "/sub/aux.txt", std::string("device"));
  Build b = RunMksfx(StubArg() + " " + Quote(folder), scratch_ / "out.exe");
  EXPECT_NE(b.status, 0);
  EXPECT_NE(
      b.errors.find("entry \"sub/aux.txt\" has a name the stub refuses: the device name aux.txt"),
      std::string::npos)
      << b.errors;

  RunResult verify = VerifyUnchecked(fixture::BuildArchive({StoredEntry("../up.txt", Text("x"))}));
  EXPECT_NE(verify.status, 0) << verify.output;
  EXPECT_NE(verify.output.find(
                "FAILED  entry \"../up.txt\": the stub refuses its name: a step to the parent"),
            std::string::npos)
      << verify.output;
}

// A second archive appended to an image: other tools list its entries, the
// stub walks the first. --verify fails it; padding alone after the end
// record passes.
TEST_F(MksfxHostileTest, VerifyFailsZipRecordsAfterTheArchive) {
  fixture::ImageSpec spec;
  spec.archive = fixture::BuildArchive({StoredEntry("listed.txt", Text("first"))});
  Bytes image = fixture::BuildImage(spec).bytes;
  WriteFile(scratch_ / "plain.exe", image);
  RunResult verify = Shell(kMksfx + " --verify " + Quote(scratch_ / "plain.exe"));
  EXPECT_EQ(verify.output.find("after the archive hold a ZIP record"), std::string::npos)
      << verify.output;
  EXPECT_NE(verify.output.find("after the archive hold no ZIP record"), std::string::npos)
      << verify.output;

  Bytes second = fixture::BuildArchive({StoredEntry("hidden.txt", Text("second"))});
  Bytes appended = image;
  appended.insert(appended.end(), second.begin(), second.end());
  WriteFile(scratch_ / "appended.exe", appended);
  verify = Shell(kMksfx + " --verify " + Quote(scratch_ / "appended.exe"));
  EXPECT_NE(verify.status, 0);
  EXPECT_NE(
      verify.output.find("FAILED  the " +
                         std::to_string(appended.size() - fixture::BuildImage(spec).archiveEnd) +
                         " bytes after the archive hold a ZIP record (0x04034B50) at " +
                         std::to_string(image.size())),
      std::string::npos)
      << verify.output;
}

}  // namespace
}  // namespace mksfx_test
