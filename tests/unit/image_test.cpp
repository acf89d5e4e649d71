// Image preparation: the stub checksum, the I/O blocks, the header strings,
// the end-record check and the entry-point check, each failure with its box.
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <memory>
#include <string>

#include "core/exit_code.h"
#include "core/bytes.h"
#include "core/crc.h"
#include "core/session.h"
#include "extract/archive_input.h"
#include "extract/signatures.h"
#include "platform/native/native_control.h"
#include "resources/catalog.h"
#include "startup/image.h"
#include "startup/startup.h"
#include "support/fixture.h"

using namespace fixture;

namespace {

const char kCaptionText[] = "Folvex Self-Extractor";
// Failures to open the image, to get memory, to match the stub checksum or to read the header
// strings show this text; a bad end record shows kDamaged instead. Both come back as code 2, so
// only the box text tells a test which check refused the image.
const char kHeaderCorrupt[] =
    "Folvex Self-Extractor header corrupt.  Possible cause:  bad disk or file transfer error";
const char kDamaged[] =
    "Zip file is damaged, truncated, or has been changed since it was created.   "
    "If you downloaded this file, try downloading again.";

// Built on the first call and kept for the whole run. Spec() copies it into each spec, so damage
// done to one image never reaches the shared bytes.
const Bytes& SmallArchive() {
  static const Bytes archive = ZipWithPython({{"a.txt", MakeData("text", 300), 8}});
  return archive;
}

// Runs image preparation against a real file on a temporary C: drive. A test shapes a spec, lets
// BuildImage turn it into bytes plus a config, damages either one, and hands both to Prepare; it
// then looks at the return code, the recorded boxes and the process state. That state outlives a
// run, so tests that loop over cases call ReleaseTestState after each one and native::ClearBoxes
// before the next.
class ImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    native::Reset();
    drive_ = std::make_unique<TempDrive>('C');
  }
  // The run's state goes first, while the drive that holds its open image still exists; the drive
  // is destroyed last.
  void TearDown() override {
    ReleaseTestState();
    native::Reset();
    drive_.reset();
  }

  ImageSpec Spec() const {
    ImageSpec spec;
    spec.archive = SmallArchive();
    return spec;
  }
  std::string ImagePath() const { return drive_->WinPath("setup.exe"); }
  void Write(const Bytes& bytes) { WriteFile(drive_->HostPath("setup.exe"), bytes); }
  // The config is passed apart from the file. Damage to image.config therefore reaches the run but
  // not the bytes on disk, and damage to the bytes at configOffset reaches only the file. failNth
  // is the number of the allocation to fail, counted from 1; 0 fails none.
  int Prepare(const Image& image, int failNth = 0) {
    Write(image.bytes);
    return PrepareForTest(ImagePath(), image.config, failNth);
  }
  // The one box shown: its text, with the error style and no owner.
  void ExpectFatalBox(const std::string& text) {
    const auto& boxes = native::Boxes();
    // Boxes add up until they are cleared, so a case that skips native::ClearBoxes fails here on
    // its predecessor's box. A failed ASSERT leaves only this helper; the calling test carries on.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, text);
    EXPECT_EQ(boxes[0].caption, kCaptionText);
    EXPECT_EQ(boxes[0].style, (UINT)(MB_OK | MB_ICONERROR));
    EXPECT_EQ(boxes[0].owner, nullptr);
  }

  std::unique_ptr<TempDrive> drive_;
};

TEST(Crc32, StandardVectors) {
  // The lookups and updates below read the table, so it has to be built first.
  BuildCrcTable();
  EXPECT_EQ(CrcTable()[0], 0u);
  EXPECT_EQ(CrcTable()[1], 0x77073096u);
  EXPECT_EQ(CrcTable()[255], 0x2D02EF8Du);
  struct Case {
    std::string text;
    uint32_t crc;
  } cases[] = {{"", 0}, {"abc", 0x352441C2u}, {"123456789", 0xCBF43926u}};
  for (const Case& c : cases) {
    // CrcUpdate works on the raw register: the caller starts it at all ones and inverts the
    // result. For the empty text nothing is added, and ~0xFFFFFFFF gives the expected 0.
    uint32_t crc = CrcUpdate(0xFFFFFFFFu, (const uint8_t*)c.text.data(), (uint32_t)c.text.size());
    EXPECT_EQ(~crc, c.crc) << c.text;
  }
  // Split updates continue where the last one stopped.
  Bytes data = MakeData("random", 5000, 7);
  // The register goes from one call to the next without being inverted; only the final value is.
  uint32_t split = CrcUpdate(0xFFFFFFFFu, data.data(), 1234);
  split = CrcUpdate(split, data.data() + 1234, 5000 - 1234);
  EXPECT_EQ(~split, Crc32(data.data(), data.size()));
  // Eight bytes are taken per step: every length and start around that
  // step must agree with the byte-wise reference.
  for (uint32_t start = 0; start < 8; start++) {
    // 40 bytes are five full steps. A length of 15, for example, is one step and seven single
    // bytes, and the eight starts move the data through every alignment within a step.
    for (uint32_t length = 0; length <= 40; length++) {
      uint32_t crc = CrcUpdate(0xFFFFFFFFu, data.data() + start, length);
      EXPECT_EQ(~crc, Crc32(data.data() + start, length)) << start << "+" << length;
    }
  }
}

TEST(BytesDiffer, ComparesOnlyTheCount) {
  // The hex escape ends at the 'x', which is no hex digit, so the array holds P, K, 3, 4, x, y, z.
  // It differs from b only in the seventh byte: a count of 6 finds them equal and a count of 7
  // does not.
  const char a[] = "PK\x03\x04xyz";
  const char b[] = "PK\x03\x04xyQ";
  EXPECT_EQ(BytesDiffer(a, b, 0), 0);
  EXPECT_EQ(BytesDiffer(a, "Q", 0), 0);
  EXPECT_EQ(BytesDiffer(a, b, 6), 0);
  EXPECT_EQ(BytesDiffer(a, b, 7), 1);
  EXPECT_EQ(BytesDiffer("a", "b", 1), 1);
}

TEST(RecordSignatures, BuiltWithTheLeadingP) {
  BuildRecordSignatures();
  // The rows stand in the order of the signature indexes, because the loop uses the row number
  // both to fetch a signature and as the class expected back.
  const uint8_t expected[SIG_COUNT][4] = {{0x50, 0x4B, 3, 4},
                                          {0x50, 0x4B, 1, 2},
                                          {0x50, 0x4B, 5, 6},
                                          {0x50, 0x4B, 7, 8},
                                          {0x50, 0x4B, 0x30, 0x30}};
  for (int s = 0; s < SIG_COUNT; s++) {
    EXPECT_EQ(memcmp(RecordSignature(s), expected[s], 4), 0) << s;
    EXPECT_EQ(ClassifySignature(expected[s]), s);
  }
  // The first three bytes match row 0 and only the fourth differs, so a match needs all four.
  // SIG_COUNT is the answer for a signature that is not in the table.
  EXPECT_EQ(ClassifySignature((const uint8_t*)"PK\x03\x05"), SIG_COUNT);
}

TEST_F(ImageTest, PreparesAGoodImage) {
  ImageSpec spec = Spec();
  // This flag alone does not put the archive in pieces, as the ArchiveInPieces check below shows;
  // the multi-disk test gets there with SFX_MULTI_DISK.
  spec.flags = SFX_PARTS_ARE_EXE;
  Image image = BuildImage(spec);
  ASSERT_EQ(Prepare(image), 0);
  EXPECT_TRUE(native::Boxes().empty());
  EXPECT_NE(ArchiveFile(), 0);
  EXPECT_NE(CatalogBlock(), nullptr);
  EXPECT_FALSE(ArchiveInPieces());
  EXPECT_STREQ(BuildInfoText(), "build info");
  EXPECT_TRUE(VerifyEntryPoint());
  // The image stays open, and the run's three blocks (the decoder, the
  // output and the input block) are held, until teardown.
  long held = native::OutstandingAllocations();
  // Closes the image and frees the three blocks. The catalog's blocks stay allocated, or the
  // difference would be more than 3.
  ReleaseIoResources();
  EXPECT_EQ(held - native::OutstandingAllocations(), 3);
  EXPECT_EQ(ArchiveFile(), 0);
  EXPECT_EQ(fixture::OpenFileCount(), 0);
}

// How a test damages an image after it was built.
using Damage = std::function<void(Image*)>;

// The checksum is sealed when the image is built and the damage comes afterwards, so a changed
// byte gives code 0 only if the flags leave it out of the count, it lies past the stretch, or no
// checksum is stored.
struct ChecksumCase {
  const char* name;
  uint32_t flags;
  bool withCrc;
  Damage damage;
  int code;  // 0: prepared, 2: header corrupt
};

// XOR with a nonzero value changes the byte whatever it held, so a poke can never turn out to be
// no damage. Writing a fixed value could.
void Poke(Image* image, size_t at) { image->bytes[at] ^= 0x5A; }

TEST_F(ImageTest, StubChecksum) {
  const uint32_t after = SFX_CRC_AFTER_PE_HEADERS;
  const uint32_t skip = SFX_CRC_SKIPS_SIGNING_FIELDS;
  // Most cases come in groups that change the same byte under different flags, or the bytes on
  // either side of a limit. With the PE headers skipped, the byte at PE_SECTION_TABLE - 1 is free
  // to change and the one at PE_SECTION_TABLE is not. "Stored value differs" changes only the
  // config in memory, which shows that the expected CRC is taken from there and not from the file.
  const ChecksumCase cases[] = {
      {"untouched", 0, true, [](Image*) {}, 0},
      {"untouched, after PE headers", after, true, [](Image*) {}, 0},
      {"time stamp", 0, true, [](Image* i) { Poke(i, i->peOffset + PE_TIME_STAMP); }, 2},
      {"time stamp, after PE headers", after, true,
       [](Image* i) { Poke(i, i->peOffset + PE_TIME_STAMP); }, 0},
      {"DOS header, after PE headers", after, true, [](Image* i) { Poke(i, 10); }, 0},
      {"last optional-header byte, after PE headers", after, true,
       [](Image* i) { Poke(i, i->peOffset + PE_SECTION_TABLE - 1); }, 0},
      {"section table, after PE headers", after, true,
       [](Image* i) { Poke(i, i->peOffset + PE_SECTION_TABLE); }, 2},
      {"stub body", 0, true, [](Image* i) { Poke(i, 3000); }, 2},
      {"header string", 0, true, [](Image* i) { Poke(i, i->config.headerStart + 1); }, 2},
      {"reserved config byte", 0, true,
       [](Image* i) { Poke(i, i->configOffset + offsetof(SfxConfig, reserved2)); }, 2},
      // Signing rewrites the PE checksum and the certificate-table entry:
      // images that say so leave exactly those out; earlier ones do not.
      {"PE checksum, signing fields left out", skip, true,
       [](Image* i) { Poke(i, i->peOffset + 88); }, 0},
      {"PE checksum, earlier image", 0, true, [](Image* i) { Poke(i, i->peOffset + 88); }, 2},
      {"certificate-table entry, signing fields left out", skip, true,
       [](Image* i) {
         // The entry takes eight bytes, 152 to 159 from the PE header, and both ends are changed
         // here. The PE checksum takes 88 to 91. The cases for bytes 87 and 160 show that the gaps
         // are no wider than the fields.
         Poke(i, i->peOffset + 152);
         Poke(i, i->peOffset + 159);
       },
       0},
      {"certificate-table entry, earlier image", 0, true,
       [](Image* i) { Poke(i, i->peOffset + 152); }, 2},
      {"byte before the PE checksum", skip, true, [](Image* i) { Poke(i, i->peOffset + 87); }, 2},
      {"byte after the certificate-table entry", skip, true,
       [](Image* i) { Poke(i, i->peOffset + 160); }, 2},
      {"directory count", skip, true, [](Image* i) { Poke(i, i->peOffset + 116); }, 2},
      {"section table, signing fields left out", skip, true,
       [](Image* i) { Poke(i, i->peOffset + PE_SECTION_TABLE); }, 2},
      {"PE checksum, after PE headers and signing fields left out", skip | after, true,
       [](Image* i) { Poke(i, i->peOffset + 88); }, 0},
      {"archive data is not covered", 0, true,
       [](Image* i) { Poke(i, i->config.archiveStart + 40); }, 0},
      {"no checksum stored", 0, false, [](Image* i) { Poke(i, 3000); }, 0},
      {"stored value differs", 0, true, [](Image* i) { i->config.stubCrc ^= 1; }, 2},
      {"signature missing from the file", 0, true, [](Image* i) { Poke(i, i->configOffset + 3); },
       2},
      {"file shorter than the stretch", 0, true,
       [](Image* i) { i->bytes.resize(i->config.archiveStart - 1); }, 2},
      {"stretch of 0 bytes", 0, true, [](Image* i) { i->config.archiveStart = 0; }, 2},
  };
  for (const ChecksumCase& c : cases) {
    SCOPED_TRACE(c.name);
    native::ClearBoxes();
    ImageSpec spec = Spec();
    spec.flags = c.flags;
    spec.withCrc = c.withCrc;
    // Keeps the end-record check out of these results, so a failure of that kind cannot stand in
    // for one of the checksum.
    spec.withEndRecord = false;
    Image image = BuildImage(spec);
    c.damage(&image);
    EXPECT_EQ(Prepare(image), c.code);
    if (c.code) {
      ExpectFatalBox(kHeaderCorrupt);
      EXPECT_EQ(gSession.exitCode, EXIT_DAMAGED);
    } else {
      EXPECT_TRUE(native::Boxes().empty());
    }
    // A prepared image stays open until it is released, and the next case writes its own image to
    // the same path.
    ReleaseTestState();
  }
}

// The CRC the stub computes over [start, count) of the file, its field
// cleared where the stretch holds it.
uint32_t StretchCrc(const Image& image, uint32_t count, uint32_t start) {
  Bytes copy(image.bytes.begin(), image.bytes.begin() + count);
  // The field follows the 8-byte signature, at offsets 8 to 11. The second bound matters when the
  // stretch ends early: with 10 bytes from the signature on, only offsets 8 and 9 are cleared, and
  // with 8 bytes none are.
  for (uint32_t i = image.configOffset + 8; i < image.configOffset + 12 && i < count; i++)
    copy[i] = 0;
  return Crc32(copy.data() + start, count - start);
}

// The bounds of the checked stretch: a signature found at its very end has
// its field cut off (only bytes inside are cleared), and PE headers that do
// not fit inside it fail the check, also when a wrapped offset would give a
// stretch whose CRC matches.
TEST_F(ImageTest, ChecksumStaysInsideTheStretch) {
  // In the wrapping case the start is a 32-bit sum: 0xFFFFFFF0 + SFX_PE_HEADERS_SIZE comes out as
  // SFX_PE_HEADERS_SIZE - 16, a place well inside the stretch. The stored CRC is counted from
  // there, so the check has to fail on the offset itself and not on the value.
  const uint32_t after = SFX_CRC_AFTER_PE_HEADERS;
  const struct {
    const char* what;
    uint32_t flags;
    int stretchPastSignature;  // archiveStart - configOffset; 0: as built
    uint32_t lfanew;           // e_lfanew written into the file; 0: as built
    uint32_t crcStart;         // where the stored CRC starts counting
    int code;
  } cases[] = {
      {"signature is the stretch's last 8 bytes", 0, 8, 0, 0, 0},
      {"half the field inside the stretch", 0, 10, 0, 0, 0},
      {"e_lfanew beyond the stretch, wrapping to a matching CRC", after, 0, 0xFFFFFFF0u,
       0xFFFFFFF0u + SFX_PE_HEADERS_SIZE, 2},
      {"PE headers end past the stretch", after, 0, 1, 0, 2},  // lfanew: the stretch - 100
      {"PE headers end exactly at the stretch", after, 0, 2, 0, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    native::ClearBoxes();
    ImageSpec spec = Spec();
    spec.flags = c.flags;
    spec.withEndRecord = false;
    Image image = BuildImage(spec);
    if (c.stretchPastSignature) {
      // Moves the end of the stretch into the config block, 8 or 10 bytes after the start of the
      // signature. The file itself keeps its length.
      image.config.archiveStart = image.configOffset + (uint32_t)c.stretchPastSignature;
      image.config.headerStart = 0;  // no header strings inside the stretch
    }
    uint32_t count = image.config.archiveStart;
    // In the table 1 and 2 are markers, as the real offsets depend on the length of the built
    // stub. Marker 1 starts the PE headers 100 bytes before the end, too late for them to fit;
    // marker 2 makes them end exactly there, which leaves no byte to check.
    uint32_t lfanew = c.lfanew == 1   ? count - 100
                      : c.lfanew == 2 ? count - SFX_PE_HEADERS_SIZE
                                      : c.lfanew;
    // Offset 60 is e_lfanew in the DOS header. It has to be written before the CRC is taken, or
    // the four changed bytes would cause the mismatch by themselves.
    if (lfanew) memcpy(&image.bytes[60], &lfanew, 4);
    image.config.stubCrc = StretchCrc(image, count, c.crcStart);
    EXPECT_EQ(Prepare(image), c.code);
    if (c.code) {
      ExpectFatalBox(kHeaderCorrupt);
      EXPECT_EQ(gSession.exitCode, EXIT_DAMAGED);
    } else {
      EXPECT_TRUE(native::Boxes().empty());
    }
    ReleaseTestState();
    // Catches a write past the end of a block even when the code returned is right, such as
    // clearing all four field bytes when the copy ends after two of them.
    EXPECT_EQ(native::BlocksOverrun(), 0);
  }
}

TEST_F(ImageTest, ChecksumFindsTheFirstSignatureCopy) {
  // A second copy of the signature earlier in the stub is taken for the
  // block: its "stubCrc" bytes are cleared instead of the real field's.
  ImageSpec spec = Spec();
  Image image = BuildImage(spec);
  memcpy(&image.bytes[440], SFX_CONFIG_SIGNATURE, 8);
  // Sealed again once the copy is in place, so the new bytes at 440 are not what makes the check
  // fail; the difference comes from which four bytes get cleared.
  ResealStubCrc(&image);
  EXPECT_EQ(Prepare(image), 2);
  ExpectFatalBox(kHeaderCorrupt);
}

TEST_F(ImageTest, ImageThatCannotBeOpened) {
  Image image = BuildImage(Spec());
  // The config is sound but nothing was written under this name, so opening the file is the step
  // that fails.
  EXPECT_EQ(PrepareForTest(drive_->WinPath("missing.exe"), image.config), 2);
  ExpectFatalBox(kHeaderCorrupt);
  EXPECT_EQ(ArchiveFile(), 0);
  EXPECT_EQ(fixture::OpenFileCount(), 0);
}

TEST_F(ImageTest, AllocationFailures) {
  // Allocations in order: checksum copy, the entries' decoder, the output
  // block, the input block, then the catalog's blocks.
  struct Case {
    const char* name;
    // Counted from the start of the run: an allocation added ahead of these moves every number in
    // the table.
    int nth;
  } cases[] = {{"checksum copy", 1}, {"entry decoder", 2}, {"output block", 3}, {"input block", 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    native::ClearBoxes();
    Image image = BuildImage(Spec());
    EXPECT_EQ(Prepare(image, c.nth), 2);
    ExpectFatalBox(kHeaderCorrupt);
    if (c.nth > 1) {
      // All three blocks are attempted before the report: the two that
      // were had are held until teardown.
      long held = native::OutstandingAllocations();
      ReleaseIoResources();
      EXPECT_EQ(held - native::OutstandingAllocations(), 2);
    }
    ReleaseTestState();
  }
}

TEST_F(ImageTest, HeaderAreaReadShort) {
  ImageSpec spec = Spec();
  // A file cut this short would fail the checksum first, with the same code and the same box, and
  // the short read would never be reached.
  spec.withCrc = false;
  spec.withEndRecord = false;
  Image image = BuildImage(spec);
  image.bytes.resize(image.config.headerStart + 3);
  EXPECT_EQ(Prepare(image), 2);
  ExpectFatalBox(kHeaderCorrupt);
}

TEST_F(ImageTest, EndRecordCheck) {
  struct Case {
    const char* name;
    Damage damage;
    int code;
  } cases[] = {
      {"in place", [](Image*) {}, 0},
      {"offset one byte off", [](Image* i) { i->config.endRecordOffset += 1; }, 2},
      {"signature damaged", [](Image* i) { Poke(i, i->config.endRecordOffset + 3); }, 2},
      {"file truncated before the record",
       [](Image* i) { i->bytes.resize(i->config.endRecordOffset); }, 2},
      {"file ends inside the signature",
       [](Image* i) { i->bytes.resize(i->config.endRecordOffset + 3); }, 2},
      {"offset beyond the file", [](Image* i) { i->config.endRecordOffset = 0x7FFFFF00; }, 2},
      {"offset 0: no check",
       [](Image* i) {
         // An end record without a comment is 22 bytes long, so this changes the first byte of its
         // signature. The run still passes, because an offset of 0 turns the check off.
         i->config.endRecordOffset = 0;
         Poke(i, i->archiveEnd - 22);
       },
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    native::ClearBoxes();
    ImageSpec spec = Spec();
    spec.withCrc = false;
    Image image = BuildImage(spec);
    c.damage(&image);
    EXPECT_EQ(Prepare(image), c.code);
    if (c.code)
      ExpectFatalBox(kDamaged);
    else
      EXPECT_TRUE(native::Boxes().empty());
    ReleaseTestState();
  }
}

TEST_F(ImageTest, MultiDiskSkipsTheEndRecordCheck) {
  native::Reset();
  TempDrive floppy('A', true);
  // A label of this form marks a disk of a spanned ZIP set, here the first.
  native::SetVolumeLabel('A', "PKBACK# 001");
  ImageSpec spec = Spec();
  spec.flags = SFX_MULTI_DISK;
  Image image = BuildImage(spec);
  // In a single-file image an offset that is just one byte off is refused, as EndRecordCheck
  // shows. Preparing this image without a box therefore proves that the offset was not used.
  image.config.endRecordOffset += 5;
  WriteFile(floppy.HostPath("SETUP.EXE"), image.bytes);
  EXPECT_EQ(PrepareForTest(floppy.WinPath("SETUP.EXE"), image.config), 0);
  EXPECT_TRUE(native::Boxes().empty());
  EXPECT_TRUE(ArchiveInPieces());
  EXPECT_EQ(fixture::OpenFileCount(), 1);  // disk 1's piece
  EXPECT_STREQ(BuildInfoText(), "build info");
}

// The strings are laid out in the order folder, a second string with no expected value here,
// prompt, caption and build info. Rows that expect a corrupt header stop after that flag; the
// pointers left out are null and are not read.
struct HeaderCase {
  const char* name;
  std::vector<std::string> strings;
  uint32_t flags;
  // Expected results; ignored when corrupt.
  bool corrupt;
  const char* folder;
  const char* prompt;  // nullptr: absent
  const char* caption;
  const char* buildInfo;
};

TEST_F(ImageTest, HeaderStrings) {
  // Each pair is the longest text accepted and one character more, the closing NUL not counted.
  const std::string s260(260, 'f'), s261(261, 'f');
  const std::string s513(513, 'p'), s514(514, 'p');
  const std::string s64(64, 'c'), s65(65, 'c');
  const std::string s511(511, 'b'), s512(512, 'b');
  // The area holds at most 1256 bytes: string 2 fills it up to there.
  const std::string fill1256(1256 - 5, 'r'), fill1257(1257 - 5, 'r');
  // Each of the five strings adds a NUL, so fill1256 is 1251 characters long and fills the area
  // exactly. The caption's limit holds even with SFX_CUSTOM_CAPTION clear, when its text is not
  // used. The c_str() pointers stay valid because the strings above outlive the table.
  const HeaderCase cases[] = {
      {"all five",
       {"C:\\Out", "x", "Go on?", "My caption", "-win32 -le"},
       SFX_CUSTOM_CAPTION,
       false,
       "C:\\Out",
       "Go on?",
       "My caption",
       "-win32 -le"},
      {"caption without its flag",
       {"D:\\", "", "", "Cap", "info"},
       0,
       false,
       "D:\\",
       nullptr,
       "",
       "info"},
      {"empty strings", {"", "", "", "", ""}, SFX_CUSTOM_CAPTION, false, "", nullptr, "", ""},
      {"folder at its limit", {s260, "", "", "", ""}, 0, false, s260.c_str(), nullptr, "", ""},
      {"folder over its limit", {s261, "", "", "", ""}, 0, true},
      {"prompt at its limit", {"", "", s513, "", ""}, 0, false, "", s513.c_str(), "", ""},
      {"prompt over its limit", {"", "", s514, "", ""}, 0, true},
      {"caption at its limit",
       {"", "", "", s64, ""},
       SFX_CUSTOM_CAPTION,
       false,
       "",
       nullptr,
       s64.c_str(),
       ""},
      {"caption over its limit", {"", "", "", s65, ""}, SFX_CUSTOM_CAPTION, true},
      {"caption over its limit, flag clear", {"", "", "", s65, ""}, 0, true},
      {"build info at its limit", {"", "", "", "", s511}, 0, false, "", nullptr, "", s511.c_str()},
      {"build info over its limit", {"", "", "", "", s512}, 0, true},
      {"area of 1256 bytes", {"", fill1256, "", "", ""}, 0, false, "", nullptr, "", ""},
      {"area of 1257 bytes", {"", fill1257, "", "", ""}, 0, true},
      {"four strings", {"a", "b", "c", "d"}, 0, true},
      {"no strings", {}, 0, true},
  };
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.name);
    native::ClearBoxes();
    ImageSpec spec = Spec();
    spec.headerStrings = c.strings;
    spec.flags = c.flags;
    Image image = BuildImage(spec);
    int code = Prepare(image);
    if (c.corrupt) {
      EXPECT_EQ(code, 2);
      ExpectFatalBox(kHeaderCorrupt);
    } else {
      // Stops the test on failure, since the strings compared below mean nothing after a refused
      // image.
      ASSERT_EQ(code, 0);
      EXPECT_STREQ(gSession.targetFolder, c.folder);
      // An empty prompt comes back as a null pointer, while an empty folder, caption or build info
      // comes back as an empty string.
      if (c.prompt)
        EXPECT_STREQ(StartPromptText(), c.prompt);
      else
        EXPECT_EQ(StartPromptText(), nullptr);
      EXPECT_STREQ(HeaderCaption(), c.caption);
      EXPECT_STREQ(BuildInfoText(), c.buildInfo);
    }
    ReleaseTestState();
  }
}

TEST_F(ImageTest, DamagedHeaderAreas) {
  struct Case {
    const char* name;
    std::function<void(ImageSpec*)> shape;
    Damage damage;
  } cases[] = {
      {"last string without its NUL",
       [](ImageSpec* s) {
         // The length is given because the text holds NULs, at which the plain constructor would
         // stop. Nine characters leave out the literal's own closing NUL, so "e" ends the area
         // unterminated.
         std::string area("a\0b\0c\0d\0e", 9);
         s->headerArea.assign(area.begin(), area.end());
       },
       [](Image*) {}},
      {"header after the archive start", [](ImageSpec*) {},
       [](Image* i) { i->config.headerStart = i->config.archiveStart + 1; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    native::ClearBoxes();
    ImageSpec spec = Spec();
    spec.withCrc = false;
    // Shaping changes the spec and must come before the build, so that the image is laid out
    // around the odd area; damage changes the finished image.
    c.shape(&spec);
    Image image = BuildImage(spec);
    c.damage(&image);
    EXPECT_EQ(Prepare(image), 2);
    ExpectFatalBox(kHeaderCorrupt);
    ReleaseTestState();
  }
}

TEST_F(ImageTest, NoHeaderStrings) {
  ImageSpec spec = Spec();
  spec.withHeader = false;
  Image image = BuildImage(spec);
  // A headerStart of 0 means that the image has no header strings, which is allowed. A header that
  // is present but empty is refused, as the "no strings" case of HeaderStrings shows.
  EXPECT_EQ(image.config.headerStart, 0u);
  ASSERT_EQ(Prepare(image), 0);
  EXPECT_STREQ(gSession.targetFolder, "");
  EXPECT_EQ(StartPromptText(), nullptr);
  EXPECT_STREQ(HeaderCaption(), "");
  EXPECT_STREQ(BuildInfoText(), "");
}

// Checks VerifyEntryPoint without preparing the image first. The short files stop one byte before
// the end of the 64-byte DOS header and one byte before the section table. Setting byte 62, the
// third of the little-endian e_lfanew at 60, to 0x40 moves the offset to 4 MiB or more, far beyond
// the file.
TEST_F(ImageTest, EntryPoint) {
  struct Case {
    const char* name;
    Damage damage;
    int failNth;  // allocation to fail, 0 none
    bool same;
  } cases[] = {
      {"as recorded", [](Image*) {}, 0, true},
      {"recorded value differs", [](Image* i) { i->config.entryPoint ^= 0x100; }, 0, false},
      {"entry point changed in the file",
       [](Image* i) { Poke(i, i->peOffset + PE_ENTRY_POINT + 1); }, 0, false},
      {"file shorter than the DOS header", [](Image* i) { i->bytes.resize(63); }, 0, false},
      {"file ends inside the PE headers",
       [](Image* i) { i->bytes.resize(i->peOffset + PE_SECTION_TABLE - 1); }, 0, false},
      {"e_lfanew beyond the file", [](Image* i) { i->bytes[62] = 0x40; }, 0, false},
      // The headers need no block: a failing allocation cannot pass for a
      // changed image.
      {"no memory to be had", [](Image*) {}, 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    native::ClearBoxes();
    Image image = BuildImage(Spec());
    c.damage(&image);
    Write(image.bytes);
    // Stands in for preparation: the function needs only the config and the image path. Both are
    // set after the reset, which would otherwise clear them.
    ResetProcessState();
    sfxConfig = image.config;
    lstrcpyA(gSession.imagePath, ImagePath().c_str());
    long before = native::OutstandingAllocations();
    native::FailAllocation(c.failNth);
    EXPECT_EQ(VerifyEntryPoint(), c.same);
    // Takes the injected failure back, so that an allocation it did not hit cannot fail in later
    // code.
    native::FailAllocation(0);
    EXPECT_EQ(native::OutstandingAllocations(), before);
    // A mismatch is told only by the return value; showing a box is left to the caller.
    EXPECT_TRUE(native::Boxes().empty());
  }
  // The image that cannot be opened a second time.
  lstrcpyA(gSession.imagePath, drive_->WinPath("gone.exe").c_str());
  // The config still comes from the last case, which was accepted, so the path is the only thing
  // that can make this fail.
  EXPECT_FALSE(VerifyEntryPoint());
}

}  // namespace
