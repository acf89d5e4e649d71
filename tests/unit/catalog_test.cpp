// The message catalog and dialog templates: every text and every control as
// the stub must show them, the limits of the decoding block, and the OEM to
// ANSI conversion of the texts.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string.h>

#include <string>
#include <vector>

#include "core/session.h"
#include "core/recovery.h"
#include "extract/archive_input.h"
#include "extract/entry.h"
#include "platform/native/native_control.h"
#include "resources/catalog.h"
#include "core/report.h"
#include "startup/startup.h"
#include "support/fixture.h"
#include "startup/startup.h"

namespace {

using Bytes = std::vector<uint8_t>;

// --- what the stub must show ------------------------------------------------

struct ExpectedText {
  // Index into catalogOffsets. The table has gaps: 27, 40, 43 and 44, for example, are tested for
  // a few properties and not word for word.
  int index;
  const char* text;
};

// Typed from the message table, not read from the source file, so a wrong
// source file is caught.
const ExpectedText kTexts[] = {
    {0, "This is an incomplete self-extractor;\nplease re-create the file and try again."},
    {1, "Please insert disk %d in drive %s."},
    {2, "Please insert last disk of set in drive %s."},
    {3, "No disk or invalid disk in drive.\nPlease insert disk number %d."},
    {4,
     "The disk in the drive appears to be\nmissing or has an incorrect label.\n"
     "Insert disk number %d."},
    {5, "No password specified"},
    {6, "Incorrect password specified"},
    {7, "NOAUTO"},
    {8, "Setup"},
    {9, "AUTO"},
    {10, "This 32-bit self-extracting Zip file requires Windows 95, 98 or NT"},
    {11, "Abort unzip operation?"},
    {12, "File %s is in use by the system.  Skipping ..."},
    {13, "Unzip Aborted"},
    {14, "Error %d running command %s"},
    {15, "Error changing to \"Unzip To\" folder"},
    {16, "File %s already exists.  Overwrite file?"},
    {17, "No folder specified."},
    {18, "\\TEMP"},
    {19,
     "This file is intended for use under Windows 95, 98, or a system with compatible long "
     "filename support.\nOn the version of Windows you are currently running, any long "
     "filenames will probably be truncated and improper operation may result.\n\n"
     "Continue anyway?"},
    {20, "TEMP="},
    {21, "%d file(s) unzipped successfully"},
    {22, "To unzip all files in %s to the specified folder press the Unzip button."},
    {23, "Folvex"},
    {24, "extensions"},
    {25, "When &done unzipping open: "},
    {28, "Can't create output file: %s"},
    {29, "Unsupported compression method"},
    {30,
     "ZIP damaged: file %s: Bad CRC %08lx (should be %08lx).  Possible cause: file "
     "transfer error."},
    {31, "Invalid ZIP header.  Possible cause: file transfer error."},
    {32, "Could not create \"%s\" - unzip operation cancelled."},
    {33, "Error in folder name specfied on the command line."},
    {34, "Unzipping %s"},
    {35, "Error writing to %s.  Possible cause: disk full."},
    {36, "Error reading %s.  Possible cause: bad disk or file transfer error."},
    {37, "I/O error on file.  Possible cause: file transfer error."},
    {38,
     "To unzip all files in %s press the \"Unzip\" button. Files will be unzipped to the "
     "folder specified in the \"Unzip To Folder\" field. This folder will be created if it "
     "does not exist.\n\nYou can also unzip this file with a standard zip utility like "
     "Folvex or PKUNZIP."},
    {39,
     "Zip file is damaged, truncated, or has been changed since it was created.   If you "
     "downloaded this file, try downloading again."},
    {45, "Drive %s is not a valid drive, unzip operation cancelled."},
    {46,
     "Cannot use command file %s\nWindows does not have a program associated to run with "
     "it."},
    {47, "TMP="},
    {48, "Unzip to Folder:"},
    {49, "TEMP"},
    {50,
     "Zip contains filenames longer than are allowed by\nWindows. Folvex Self-Extractor "
     "cannot process this\nZip file."},
    {51, "this self-extractor file"},
    {52,
     "ZIP damaged: file %s: less data than the %lu bytes declared.  Possible cause: file "
     "transfer error."},
    {53, "ZIP damaged: file %s: another entry for this file was already unzipped."},
    {54, "Can't write through %s: it is a symbolic link, junction or mount point."},
};

// These two texts are looked up by number because their wording is not fixed here; only the
// product name and the absence of a percent sign are required.
const int kAboutText = 43;
const int kArchiverMissingText = 27;

// One control as the template must declare it. Position and size are in dialog units, as in any
// dialog template, and not in pixels.
struct ExpectedControl {
  uint16_t id;
  int atom;               // 0x80 BUTTON, 0x81 EDIT, 0x82 STATIC; 0 for a named class
  const char* className;  // when atom is 0
  const char* text;
  uint32_t style;
  int16_t x, y, cx, cy;
};

// A whole dialog: its header values and its controls in template order. ExpectDialog compares the
// two lists index by index, so moving a row here fails the test even when the same controls are
// present.
struct ExpectedDialog {
  uint16_t x, y, cx, cy;
  const char* title;
  // Bytes of the whole template with its 8 zero bytes at the end, so the main dialog's last
  // control must end at 650 - 8 = 642.
  size_t size;
  std::vector<ExpectedControl> controls;
};

// The order of the rows matters beyond the comparison: Windows moves the keyboard focus through a
// dialog's controls in template order.
const ExpectedDialog kMainDialog = {
    94,
    23,
    230,
    114,
    "",
    650,
    {
        {101, 0x82, nullptr, "", 0x50020080, 6, 6, 162, 24},
        {105, 0x82, nullptr, "Unzip to &folder: ", 0x50020000, 6, 32, 74, 8},
        {106, 0x81, nullptr, "", 0x50810080, 6, 40, 108, 12},
        {115, 0x80, nullptr, "&Browse...", 0x50010000, 118, 39, 50, 14},
        {102, 0x80, nullptr, "&Overwrite files without prompting", 0x50010003, 6, 56, 161, 10},
        {111, 0x80, nullptr, "", 0x50010003, 6, 70, 166, 10},
        {1, 0x80, nullptr, "&Unzip", 0x50010001, 174, 6, 50, 14},
        {113, 0x80, nullptr, "Run &Folvex", 0x50010000, 174, 24, 50, 14},
        {2, 0x80, nullptr, "&Close", 0x50010000, 174, 42, 50, 14},
        {112, 0x80, nullptr, "&About", 0x50010000, 174, 60, 50, 14},
        {104, 0x80, nullptr, "&Help", 0x50010000, 174, 78, 50, 14},
        {103, 0x82, nullptr, "", 0x50020080, 17, 82, 153, 8},
        {109, 0x82, nullptr, "", 0x50020081, 0, 101, 230, 8},
        {201, 0, "meter", "", 0x50800000, 6, 98, 218, 12},
    }};

// Control ids need to be unique only within one dialog, so 1 and 2 appear here as well as in the
// main dialog.
const ExpectedDialog kPasswordDialog = {
    71,
    71,
    186,
    76,
    "Folvex Self-Extractor - Password",
    414,
    {
        {401, 0x82, nullptr,
         "This self-extracting Zip file is password protected.\n\nPlease type the &password:",
         0x50020000, 6, 6, 174, 24},
        {402, 0x81, nullptr, "", 0x508100A0, 6, 38, 174, 12},
        {1, 0x80, nullptr, "OK", 0x50010001, 35, 56, 50, 14},
        {2, 0x80, nullptr, "Cancel", 0x50010000, 101, 56, 50, 14},
    }};

// --- reading a DLGTEMPLATE back -----------------------------------------------

struct ParsedControl {
  uint32_t style, exStyle;
  int16_t x, y, cx, cy;
  uint16_t id;
  // Stays 0 when the class is given by name; className is then filled. With an atom it is the
  // other way round.
  int atom = 0;
  std::string className, text;
  uint16_t creationData;
};

struct ParsedDialog {
  uint32_t style, exStyle;
  uint16_t count;
  int16_t x, y, cx, cy;
  // The template format allows nothing, an ordinal or a string in these places. A string is
  // rejected while parsing, an ordinal later in ExpectDialog.
  int menu = 0, windowClass = 0;  // ordinals; 0 = none / default
  std::string title;
  uint16_t points;
  std::string font;
  std::vector<ParsedControl> controls;
  // Taken straight after the last control without rounding up to a multiple of 4, so it can be
  // compared with the exact start of the trailer.
  size_t end;  // bytes used by header and controls
};

// A forward cursor over the template's bytes. Everything is read through Word, which has the only
// bounds check that stops a read; past the end it records a failure and returns 0, so a broken
// template fails the test without reading outside the block.
class TemplateReader {
 public:
  TemplateReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  uint16_t Word() {
    EXPECT_LE(pos_ + 2, size_) << "template runs past its block";
    // EXPECT_LE only records the failure and carries on, so this second test is what prevents the
    // read.
    if (pos_ + 2 > size_) return 0;
    // The bytes are put together by hand, low byte first, so neither the alignment of the data nor
    // the host's byte order matters.
    uint16_t v = (uint16_t)(data_[pos_] | data_[pos_ + 1] << 8);
    pos_ += 2;
    return v;
  }
  uint32_t Dword() {
    // The low word is read in a statement of its own because C++ does not fix which operand of |
    // is evaluated first; in one expression the halves could be swapped.
    uint32_t low = Word();
    return low | (uint32_t)Word() << 16;
  }
  std::string String() {
    std::string s;
    // Characters are 16 bits wide and a zero word ends the string. A string without its end also
    // stops, since Word returns 0 once the block is used up.
    for (uint16_t c; (c = Word()) != 0;) {
      EXPECT_LT(c, 0x80) << "template strings are ASCII";
      s += (char)c;
    }
    return s;
  }
  // A string or, after 0xFFFF, an ordinal (returned through *ordinal).
  std::string StringOrOrdinal(int* ordinal) {
    // This looks ahead without moving: when the word is not 0xFFFF it is already the first
    // character, or the end, of a string. *ordinal is then left as the caller set it, which is why
    // callers start it at 0.
    if (pos_ + 2 <= size_ && data_[pos_] == 0xFF && data_[pos_ + 1] == 0xFF) {
      Word();
      *ordinal = Word();
      return "";
    }
    return String();
  }
  // Rounds the position up to a multiple of 4, so 5 becomes 8 and 8 stays 8. It counts from the
  // start of the template and not from a memory address.
  void AlignDword() { pos_ = (pos_ + 3) & ~(size_t)3; }
  size_t pos() const { return pos_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// Reads the fields strictly in the order they are stored, since each variable-length string
// decides where the next field begins. Point size and font name are read unconditionally, so the
// template must be one that carries a font. Mismatches are recorded as test failures and parsing
// goes on.
ParsedDialog ParseTemplate(const uint8_t* data, size_t size) {
  TemplateReader r(data, size);
  ParsedDialog d;
  d.style = r.Dword();
  d.exStyle = r.Dword();
  d.count = r.Word();
  d.x = (int16_t)r.Word();
  d.y = (int16_t)r.Word();
  d.cx = (int16_t)r.Word();
  d.cy = (int16_t)r.Word();
  // An ordinal also comes back as an empty string, so the check below rules out only a named menu;
  // the ordinal itself is kept in d.menu.
  std::string menu = r.StringOrOrdinal(&d.menu);
  EXPECT_EQ(menu, "");
  std::string windowClass = r.StringOrOrdinal(&d.windowClass);
  EXPECT_EQ(windowClass, "");
  d.title = r.String();
  d.points = r.Word();
  d.font = r.String();
  // The position is tested too, so that a wrong count cannot keep the loop running long after the
  // data has ended.
  for (int i = 0; i < d.count && r.pos() < size; i++) {
    // Each control starts on a 4-byte boundary, and the strings of the one before can end off it.
    r.AlignDword();
    ParsedControl c;
    c.style = r.Dword();
    c.exStyle = r.Dword();
    c.x = (int16_t)r.Word();
    c.y = (int16_t)r.Word();
    c.cx = (int16_t)r.Word();
    c.cy = (int16_t)r.Word();
    c.id = r.Word();
    c.className = r.StringOrOrdinal(&c.atom);
    int textOrdinal = 0;
    c.text = r.StringOrOrdinal(&textOrdinal);
    EXPECT_EQ(textOrdinal, 0);
    // The length of the extra data for the control. None is skipped here, so a value other than 0
    // would put the following controls out of step; ExpectDialog requires 0.
    c.creationData = r.Word();
    d.controls.push_back(c);
  }
  d.end = r.pos();
  return d;
}

// The caller must make sure that data holds at least want.size bytes, as the trailer is read
// directly and not through the reader's bounds check.
void ExpectDialog(const uint8_t* data, const ExpectedDialog& want) {
  ParsedDialog d = ParseTemplate(data, want.size);
  EXPECT_EQ(d.style, 0x90C800C4u);
  EXPECT_EQ(d.exStyle, 0u);
  EXPECT_EQ(d.count, want.controls.size());
  EXPECT_EQ(d.x, want.x);
  EXPECT_EQ(d.y, want.y);
  EXPECT_EQ(d.cx, want.cx);
  EXPECT_EQ(d.cy, want.cy);
  EXPECT_EQ(d.menu, 0);
  EXPECT_EQ(d.windowClass, 0);
  EXPECT_EQ(d.title, want.title);
  EXPECT_EQ(d.points, 8);
  EXPECT_EQ(d.font, "MS Sans Serif");
  // The loop indexes both lists with one counter, so it must not start when their lengths differ.
  // ASSERT leaves only this helper; the calling test continues.
  ASSERT_EQ(d.controls.size(), want.controls.size());
  for (size_t i = 0; i < want.controls.size(); i++) {
    const ParsedControl& got = d.controls[i];
    const ExpectedControl& c = want.controls[i];
    SCOPED_TRACE("control " + std::to_string(c.id));
    EXPECT_EQ(got.id, c.id);
    EXPECT_EQ(got.atom, c.atom);
    // A std::string cannot be compared with a null pointer, so an atom class, with its null
    // className, is compared as an empty name.
    EXPECT_EQ(got.className, c.className ? c.className : "");
    EXPECT_EQ(got.text, c.text);
    EXPECT_EQ(got.style, c.style);
    EXPECT_EQ(got.exStyle, 0u);
    EXPECT_EQ(got.x, c.x);
    EXPECT_EQ(got.y, c.y);
    EXPECT_EQ(got.cx, c.cx);
    EXPECT_EQ(got.cy, c.cy);
    EXPECT_EQ(got.creationData, 0);
  }
  // Nothing but the zero trailer after the last control.
  EXPECT_EQ(d.end, want.size - 8);
  // Together with the check of d.end this accounts for every byte up to want.size: the controls
  // end where the eight zeros begin.
  for (size_t i = want.size - 8; i < want.size; i++) EXPECT_EQ(data[i], 0) << "byte " << i;
}

// --- streams ------------------------------------------------------------------

Bytes ZlibInflate(const uint8_t* stream, uint32_t length) {
  z_stream z{};
  // Negative window bits mean raw deflate data with no zlib header or checksum; 15 allows the full
  // 32 KB window.
  EXPECT_EQ(inflateInit2(&z, -15), Z_OK);
  // 64 KB is the ceiling for the decoded size. A longer stream would not reach Z_STREAM_END and
  // would fail below.
  Bytes out(1 << 16);
  z.next_in = const_cast<uint8_t*>(stream);
  z.avail_in = length;
  z.next_out = out.data();
  z.avail_out = (uInt)out.size();
  EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
  EXPECT_EQ(z.avail_in, 0u) << "stream length includes bytes after the final block";
  out.resize(z.total_out);
  inflateEnd(&z);
  return out;
}

// The counterpart of ZlibInflate: raw deflate again, so the result can be handed to the stub's
// loader as a catalog stream.
Bytes ZlibDeflate(const Bytes& data) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
  // deflateBound gives room for the worst case, which lets the single Z_FINISH call below complete
  // even for data that does not compress.
  Bytes out(deflateBound(&z, (uLong)data.size()));
  z.next_in = const_cast<uint8_t*>(data.data());
  z.avail_in = (uInt)data.size();
  z.next_out = out.data();
  z.avail_out = (uInt)out.size();
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Tries every byte offset, as a signature need not be aligned. Writing the bound as i + 4 <= size
// keeps it right for fewer than 4 bytes, where size - 4 would wrap around.
bool HoldsZipSignature(const uint8_t* data, size_t size) {
  static const uint8_t kSignatures[][4] = {{0x50, 0x4B, 0x03, 0x04},
                                           {0x50, 0x4B, 0x01, 0x02},
                                           {0x50, 0x4B, 0x05, 0x06},
                                           {0x50, 0x4B, 0x07, 0x08},
                                           {0x50, 0x4B, 0x30, 0x30}};
  for (const auto& sig : kSignatures)
    for (size_t i = 0; i + 4 <= size; i++)
      if (memcmp(data + i, sig, 4) == 0) return true;
  return false;
}

// --- the generated data, decoded by a reference decoder --------------------------

TEST(CatalogData, TextsAreTheStubsOwnWordForWord) {
  // zlib does the decoding here, so a failure points to the generated data and not to the stub's
  // own decoder, which the CatalogLoad tests cover.
  Bytes catalog = ZlibInflate(catalogStream, catalogStreamLength);
  ASSERT_EQ(catalogOffsets[0], 0u);
  for (int i = 0; i < CATALOG_MESSAGES; i++) {
    // Packed back to back, one NUL each.
    const char* text = (const char*)&catalog[catalogOffsets[i]];
    // For example, text 8 is "Setup", so text 9 must begin 5 + 1 = 6 bytes after it. This is an
    // ASSERT because the lookups below rely on the offsets.
    ASSERT_EQ(catalogOffsets[i + 1], catalogOffsets[i] + strlen(text) + 1) << "text " << i;
  }
  for (const ExpectedText& want : kTexts)
    EXPECT_STREQ((const char*)&catalog[catalogOffsets[want.index]], want.text)
        << "message " << want.index;

  // The texts written for this self-extractor: present, and the About text
  // safe to show unformatted in a 500-byte buffer.
  std::string about = (const char*)&catalog[catalogOffsets[kAboutText]];
  EXPECT_NE(about.find("Folvex"), std::string::npos);
  EXPECT_EQ(about.find('%'), std::string::npos);
  EXPECT_LE(about.size(), 495u);
  std::string missing = (const char*)&catalog[catalogOffsets[kArchiverMissingText]];
  EXPECT_NE(missing.find("Folvex"), std::string::npos);
  EXPECT_EQ(missing.find('%'), std::string::npos);
  // Only required not to be empty: the first byte must not be the closing NUL.
  for (int i : {40, 44}) EXPECT_NE(catalog[catalogOffsets[i]], 0) << "message " << i;

  // Stops where the template begins, since template bytes are binary and may take values that a
  // text may not.
  for (uint8_t byte :
       Bytes(catalog.begin(), catalog.begin() + catalogOffsets[CATALOG_MAIN_TEMPLATE])) {
    EXPECT_LT(byte, 0x80);
    EXPECT_NE(byte, '\r');
  }
}

// Uses the real generated streams, so a text that grows too long is caught here before the loader
// would reject the catalog at run time.
TEST(CatalogData, FitsTheBlocksItIsCopiedInto) {
  Bytes catalog = ZlibInflate(catalogStream, catalogStreamLength);
  uint32_t templateStart = catalogOffsets[CATALOG_MAIN_TEMPLATE];
  EXPECT_EQ(catalog.size(), templateStart + 650u) << "nothing follows the template";
  // Equality is allowed: the guard position is the index of the first guard byte, and a catalog of
  // exactly that size ends one byte before it.
  EXPECT_LE(catalog.size(), (size_t)CATALOG_GUARD_POS);
  // A separate limit from the guards: the span counted from the template's start must end inside
  // the block even where it is longer than the template.
  EXPECT_LE(templateStart + TEMPLATE_HANDOVER_SIZE, (uint32_t)CATALOG_BLOCK_SIZE);
  Bytes password = ZlibInflate(passwordTemplateStream, passwordTemplateStreamLength);
  EXPECT_EQ(password.size(), 414u);
}

TEST(CatalogData, TemplatesMatchTheDialogLayouts) {
  Bytes catalog = ZlibInflate(catalogStream, catalogStreamLength);
  // ExpectDialog reads 650 bytes from the pointer it is given, so the size has to be certain
  // first.
  ASSERT_EQ(catalog.size(), catalogOffsets[CATALOG_MAIN_TEMPLATE] + 650u);
  {
    SCOPED_TRACE("main dialog");
    ExpectDialog(&catalog[catalogOffsets[CATALOG_MAIN_TEMPLATE]], kMainDialog);
  }
  Bytes password = ZlibInflate(passwordTemplateStream, passwordTemplateStreamLength);
  ASSERT_EQ(password.size(), 414u);
  SCOPED_TRACE("password dialog");
  ExpectDialog(password.data(), kPasswordDialog);
}

TEST(CatalogData, HoldsNoZipRecordSignature) {
  EXPECT_FALSE(HoldsZipSignature(catalogStream, catalogStreamLength));
  EXPECT_FALSE(HoldsZipSignature(passwordTemplateStream, passwordTemplateStreamLength));
  // The offsets are scanned as raw bytes, because neighbouring values could form a signature
  // between them even when no single offset does.
  EXPECT_FALSE(HoldsZipSignature((const uint8_t*)catalogOffsets, sizeof catalogOffsets));
}

// --- loading through the stub's own decoder ---------------------------------------

class CatalogLoad : public ::testing::Test {
 protected:
  // Both resets come before the allocations, so each test starts with no boxes or state from the
  // one before. The baseline is taken last, which leaves only the blocks of the load itself to be
  // counted against it.
  void SetUp() override {
    native::Reset();
    ResetProcessState();
    // The run's blocks exist before the catalog is loaded; the load brings
    // a decoder of its own.
    ASSERT_TRUE(AllocateEntryBlocks());
    ASSERT_TRUE(AllocateInputBlock());
    baseline_ = native::OutstandingAllocations();
  }
  // The blocks are released before the two resets, while the state that refers to them still
  // exists.
  void TearDown() override {
    ReleaseIoResources();
    native::Reset();
    ResetProcessState();
  }

  // Takes no arguments so that RunWithRecovery can call it the same way as LoadMessageCatalog. Its
  // input therefore passes through the static members, which a test must set first.
  static void LoadTestStream() {
    LoadCatalogFrom(testStream.data(), (uint32_t)testStream.size(), testTextLength);
  }

  // Also used as the failure message of other checks, so it must work when no box was shown.
  std::string LastBox() {
    return native::Boxes().empty() ? "(no box)" : native::Boxes().back().text;
  }

  // Every block, the load's decoder included: it must be gone after the load.
  static long Outstanding() { return native::OutstandingAllocations(); }

  static Bytes testStream;
  static uint32_t testTextLength;
  long baseline_ = 0;
};

Bytes CatalogLoad::testStream;
uint32_t CatalogLoad::testTextLength;

TEST_F(CatalogLoad, GivesEveryTextAndTheMainTemplate) {
  // A result of 0 means the load returned normally; the failure tests below get ABORT_STOP from
  // the same call.
  ASSERT_EQ(fixture::RunWithRecovery(LoadMessageCatalog), 0) << LastBox();
  ASSERT_NE(CatalogBlock(), nullptr);
  for (const ExpectedText& want : kTexts)
    EXPECT_STREQ(GetMessageText(want.index), want.text) << "message " << want.index;
  EXPECT_STREQ(GetMessageText(MSG_THIS_FILE), "this self-extractor file");
  // The template is fetched like a message, by its index, although its bytes are not text.
  ExpectDialog((const uint8_t*)GetMessageText(CATALOG_MAIN_TEMPLATE), kMainDialog);
  // The guard bytes survive into the kept block; the decoding block is gone.
  EXPECT_EQ((uint8_t)CatalogBlock()[CATALOG_GUARD_POS], 0xDE);
  EXPECT_EQ((uint8_t)CatalogBlock()[CATALOG_GUARD_POS + 1], 0xAD);
  // Just one more block than before the load: the catalog that is kept.
  EXPECT_EQ(Outstanding(), baseline_ + 1);
  EXPECT_TRUE(native::Boxes().empty());
}

TEST_F(CatalogLoad, ConvertsOnlyTheTextRegionFromOem) {
  native::MapOemByte(0x8E, 0xC4);
  native::MapOemByte(0x41, 0x61);  // even 7-bit bytes go through the table
  // Six bytes, of which the first three count as text and the rest as template. 0x41 and 0x8E
  // occur in both halves, so the same values must come out converted at 0 and 1 but unchanged at 4
  // and 3.
  testStream = ZlibDeflate({'A', 0x8E, 0, 0x8E, 0x41, 0});
  testTextLength = 3;
  ASSERT_EQ(fixture::RunWithRecovery(LoadTestStream), 0) << LastBox();
  const uint8_t* kept = (const uint8_t*)CatalogBlock();
  EXPECT_EQ(kept[0], 0x61);
  EXPECT_EQ(kept[1], 0xC4);
  EXPECT_EQ(kept[3], 0x8E) << "template bytes are not text";
  EXPECT_EQ(kept[4], 0x41);
}

// Decoded catalogs around the guard bytes: up to 5617 bytes fit; one more
// reaches the first guard. Bytes that happen to equal the guards do not hide
// an overrun.
TEST_F(CatalogLoad, CatalogReachingTheGuardsIsHeaderCorrupt) {
  struct Case {
    size_t size;
    // Needs a size of at least 5619, since both guard positions are written in the data.
    bool guardLookalike;  // decoded bytes 5617/5618 equal the guard bytes
    bool fits;
  };
  const Case cases[] = {
      {1, false, true},    {5616, false, true},  {5617, false, true}, {5618, false, false},
      {5619, true, false}, {5620, false, false}, {5620, true, false}, {20000, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("decoded size " + std::to_string(c.size));
    // The framework prepares the fixture once per test, so each case calls this again for a clean
    // state and a new baseline.
    SetUp();
    Bytes data(c.size);
    // The pattern differs from the guards where it matters: at 5617 it gives 39319 + 175 = 39494,
    // whose low byte is 0x46 and not 0xDE. Without the lookalike flag an overrun therefore changes
    // the first guard.
    for (size_t i = 0; i < c.size; i++) data[i] = (uint8_t)(i * 7 + (i >> 5));
    if (c.guardLookalike) {
      // With these values the guards look untouched after the overrun, so comparing them alone
      // would accept the catalog.
      data[CATALOG_GUARD_POS] = 0xDE;
      data[CATALOG_GUARD_POS + 1] = 0xAD;
    }
    testStream = ZlibDeflate(data);
    // No byte counts as text, so nothing is converted and the kept block can be compared directly
    // with the input.
    testTextLength = 0;
    int code = fixture::RunWithRecovery(LoadTestStream);
    if (c.fits) {
      ASSERT_EQ(code, 0) << LastBox();
      EXPECT_EQ(memcmp(CatalogBlock(), data.data(), c.size), 0);
      EXPECT_EQ(Outstanding(), baseline_ + 1);
    } else {
      EXPECT_EQ(code, ABORT_STOP);
      EXPECT_EQ(LastBox(), kHeaderCorruptText);
      // A rejected catalog must not stay reachable, or later text lookups would read from a block
      // that has been freed.
      EXPECT_EQ(CatalogBlock(), nullptr);
      EXPECT_EQ(Outstanding(), baseline_) << "decoding block not freed";
    }
  }
}

TEST_F(CatalogLoad, NoMemoryForTheDecodingBlockIsHeaderCorrupt) {
  // Counted from this call, so the blocks made in SetUp do not matter: the first one the load asks
  // for fails.
  native::FailAllocation(1);
  EXPECT_EQ(fixture::RunWithRecovery(LoadMessageCatalog), ABORT_STOP);
  EXPECT_EQ(LastBox(), kHeaderCorruptText);
  EXPECT_EQ(CatalogBlock(), nullptr);
}

// The decoder is the second block the load asks for; the report of its
// failure leaves no block behind.
TEST_F(CatalogLoad, NoMemoryForTheDecoderIsReportedWithNothingLeft) {
  native::FailAllocation(2);
  EXPECT_EQ(fixture::RunWithRecovery(LoadMessageCatalog), ABORT_STOP);
  native::FailAllocation(0);
  // Not the corrupt header text that a failed decoding block gives: this failure has its own
  // message and sets the system exit code.
  EXPECT_EQ(LastBox(), "not enough memory");
  EXPECT_EQ(gSession.exitCode, EXIT_SYSTEM);
  EXPECT_EQ(CatalogBlock(), nullptr);
  EXPECT_EQ(Outstanding(), baseline_) << "decoding block not freed";
}

TEST_F(CatalogLoad, PasswordTemplateDecodesIntoItsBlock) {
  // Static so that the lambda can assign it without a capture. It is cleared on its own line
  // because a static initializer would run only once.
  static uint8_t* block;
  block = nullptr;
  ASSERT_EQ(fixture::RunWithRecovery([] { block = DecodePasswordTemplate(); }), 0) << LastBox();
  ASSERT_NE(block, nullptr);
  ExpectDialog(block, kPasswordDialog);
  // The rest of the block after the 414 template bytes must be zero.
  for (int i = 414; i < PASSWORD_TEMPLATE_BLOCK_SIZE; i++) ASSERT_EQ(block[i], 0) << "byte " << i;
  // The caller owns the returned block; freeing it brings the count back to the baseline, so the
  // decoding left nothing else behind.
  LocalFree(block);
  EXPECT_EQ(Outstanding(), baseline_);
}

// The run stops inside the call, so no null pointer is returned for a caller to handle.
TEST_F(CatalogLoad, NoMemoryForThePasswordTemplateIsFatal) {
  native::FailAllocation(1);
  EXPECT_EQ(fixture::RunWithRecovery([] { DecodePasswordTemplate(); }), ABORT_STOP);
  EXPECT_EQ(LastBox(), "no memory for resources");
}

}  // namespace
