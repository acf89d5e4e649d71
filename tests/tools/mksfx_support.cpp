#include "tools/mksfx_support.h"

#include "support/aes_entries.h"
#include "support/checksums.h"
#include "support/process.h"
#include "crypt/sha256.h"

#include <string.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>

namespace mksfx_test {

namespace fs = std::filesystem;

// SFX_BIN_DIR has to be a string literal, as it is joined by literal concatenation. The string is
// built during start-up, so static initialisers in other files must not read it.
const std::string kMksfx = SFX_BIN_DIR "/mksfx";

// --- small helpers -------------------------------------------------------

uint16_t Get16(const Bytes& b, size_t at) { return uint16_t(b.at(at) | b.at(at + 1) << 8); }
// The low half comes first, so the bytes 50 4B 03 04 read as 0x04034B50. Both halves go through
// at(), so an offset past the end throws instead of reading foreign memory.
uint32_t Get32(const Bytes& b, size_t at) {
  return uint32_t(Get16(b, at)) | uint32_t(Get16(b, at + 2)) << 16;
}
// Overwrites in place and never grows the buffer; an offset past the end throws. Add16 and Add32
// are the ones that append.
void Put16(Bytes& b, size_t at, uint16_t v) {
  b.at(at) = uint8_t(v);
  b.at(at + 1) = uint8_t(v >> 8);
}
void Put32(Bytes& b, size_t at, uint32_t v) {
  Put16(b, at, uint16_t(v));
  Put16(b, at + 2, uint16_t(v >> 16));
}
void Add16(Bytes& b, uint16_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
void Add32(Bytes& b, uint32_t v) {
  Add16(b, uint16_t(v));
  Add16(b, uint16_t(v >> 16));
}
void AddText(Bytes& b, const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }

uint32_t Crc(const Bytes& b, size_t from, size_t to) {
  return fixture::Crc32(b.data() + from, to - from);
}

Bytes Sha256Of(const Bytes& b) {
  Sha256 sha;
  Sha256Start(&sha);
  Sha256Update(&sha, b.data(), uint32_t(b.size()));
  Bytes digest(SHA256_DIGEST_SIZE);
  Sha256Finish(&sha, digest.data());
  return digest;
}

RunResult Shell(const std::string& command) { return fixture::RunCapturing(command); }
std::string Quote(const std::string& s) { return proc::ShellQuote(s); }

// The line count sets both the size and the seed; TextData(800) asks for 25600 bytes.
Bytes TextData(size_t lines) { return fixture::MakeData("text", lines * 32, uint32_t(lines)); }
Bytes NoiseData(size_t size, uint32_t seed) { return fixture::MakeData("random", size, seed); }

// Called afresh both to write the files and to compare results, so the generators must give the
// same bytes for the same arguments. The set covers an empty file and a nested path.
std::map<std::string, Bytes> SourceFiles() {
  return {
      {"text.txt", TextData(800)},
      {"noise.bin", NoiseData(6000, 7)},
      {"empty.txt", Bytes()},
      {"sub/deep/inner.txt", TextData(20)},
  };
}

// The empty folder is not in SourceFiles; an archive may carry an entry for it, which
// ExpectSourceFiles passes over.
void MakeSourceFolder(const std::string& root) {
  for (const auto& [name, data] : SourceFiles()) WriteFile(root + "/" + name, data);
  fs::create_directories(root + "/emptydir");
}

// --- a synthetic stub ----------------------------------------------------

void AddSection(Bytes& b, const char* name, uint32_t vsize, uint32_t va, uint32_t rawSize,
                uint32_t rawAt, uint32_t flags) {
  char padded[8] = {0};
  memcpy(padded, name, strlen(name));
  b.insert(b.end(), padded, padded + 8);
  Add32(b, vsize);
  Add32(b, va);
  Add32(b, rawSize);
  Add32(b, rawAt);
  for (int i = 0; i < 3; i++) Add32(b, 0);
  Add32(b, flags);
}

// Lays out only the headers that ReadPe reads, plus two sections. The PE signature is at 64 and
// the optional header at 88, so the 32-bit section table runs from 312 to 392 and the 64-bit one
// from 328 to 408, both ahead of the raw data at 0x200.
Bytes MakeStub(bool pe32Plus) {
  Bytes b(64, 0);
  b[0] = 'M';
  b[1] = 'Z';
  Put32(b, 60, 64);
  // The explicit length keeps the two zero bytes, at which a plain C string would end.
  AddText(b, std::string("PE\0\0", 4));
  uint16_t optionalSize = pe32Plus ? 240 : 224;
  Add16(b, pe32Plus ? 0x8664 : 0x14C);
  Add16(b, 2);           // sections
  Add32(b, 0x12345678);  // time stamp
  Add32(b, 0);
  Add32(b, 0);
  Add16(b, optionalSize);
  Add16(b, pe32Plus ? 0x0022 : 0x0102);
  // The fields set below lie at the same offsets in both optional header formats, so one set of
  // writes serves either.
  size_t opt = b.size();
  b.resize(opt + optionalSize, 0);
  Put16(b, opt, pe32Plus ? 0x20B : 0x10B);
  Put32(b, opt + 16, kStubEntryPoint);
  Put32(b, opt + 32, kStubSectionAlignment);
  Put32(b, opt + 36, 0x200);
  Put32(b, opt + 56, 0x3000);  // SizeOfImage
  Put32(b, opt + 60, 0x200);   // SizeOfHeaders
  Put16(b, opt + 68, 2);       // GUI
  AddSection(b, ".text", 0x10, 0x1000, 0x200, 0x200, 0x60000020);
  AddSection(b, ".data", 0x80, 0x2000, 0x200, 0x400, 0xC0000040);
  // Growing the buffer comes after the section headers, which are appended at its end. It also
  // zeroes the raw data, so the configuration block holds nothing but its signature.
  b.resize(kStubSize, 0);
  b[0x200] = 0xC3;
  memcpy(&b[kStubConfigAt], SFX_CONFIG_SIGNATURE, 8);
  return b;
}

// --- reading an image the way the stub does ------------------------------

namespace {

// Traditional ZIP decryption.
struct Keys {
  // These starting values are fixed by the ZIP format. The password bytes must go through Update
  // before the first Decrypt.
  uint32_t k[3] = {0x12345678, 0x23456789, 0x34567890};
  void Update(uint8_t plain) {
    k[0] = checksums::CrcStep(k[0], plain);
    // Each key feeds on the new value of the one before, so the order of the three lines matters.
    // The multiplication is meant to wrap at 32 bits.
    k[1] = (k[1] + (k[0] & 0xFF)) * 134775813 + 1;
    k[2] = checksums::CrcStep(k[2], uint8_t(k[1] >> 24));
  }
  uint8_t Decrypt(uint8_t cipher) {
    // Keeping t to 16 bits means t * (t ^ 1) is at most 65535 * 65534, which still fits 32 bits.
    uint32_t t = (k[2] | 2) & 0xFFFF;
    uint8_t plain = cipher ^ uint8_t((t * (t ^ 1)) >> 8);
    // The keys advance by the plain byte, as they did when encrypting. Skipping a byte, even one
    // of the encryption header, would garble everything after it.
    Update(plain);
    return plain;
  }
};

}  // namespace

std::string ReadLikeStub(const Bytes& image, uint32_t archiveStart, const std::string& password,
                         std::vector<Extracted>* entries) {
  size_t at = archiveStart;
  for (;;) {
    if (at + 4 > image.size()) return "ran off the end at " + std::to_string(at);
    uint32_t signature = Get32(image, at);
    if (signature == 0x06054B50) return "";
    if (signature == 0x02014B50) {
      at += 46 + Get16(image, at + 28) + Get16(image, at + 30) + Get16(image, at + 32);
      continue;
    }
    if (signature != 0x04034B50) return "no record signature at " + std::to_string(at);
    uint16_t flags = Get16(image, at + 6), method = Get16(image, at + 8),
             time = Get16(image, at + 10);
    uint32_t crc = Get32(image, at + 14), packed = Get32(image, at + 18),
             size = Get32(image, at + 22);
    uint16_t nameLength = Get16(image, at + 26), extraLength = Get16(image, at + 28);
    if (nameLength > 200) return "name too long";
    Extracted e;
    e.name.assign(reinterpret_cast<const char*>(&image[at + 30]), nameLength);
    e.flags = flags;
    size_t data = at + 30 + nameLength + extraLength;
    if (data + packed > image.size()) return e.name + ": data runs off the end";
    Bytes raw(image.begin() + long(data), image.begin() + long(data + packed));
    if (method == ZIP_METHOD_AES) {
      // AES entries: decrypted in blocks as the stub reads, MAC checked, the
      // real method from the field; AE-2 entries carry no CRC.
      Bytes extra(image.begin() + long(at + 30 + nameLength), image.begin() + long(data));
      ZipAesField field;
      if (!(flags & 1) || fixture::FindAesField(extra, &field) != 1)
        return e.name + ": AES entry without its field";
      std::string problem = fixture::OpenAesEntry(raw, field, password, 65536, &e.data);
      if (!problem.empty()) return e.name + ": " + problem;
      if (e.data.size() != size) return e.name + ": size differs from the local header";
      if (field.version == ZIP_AES_AE1 && Crc(e.data, 0, e.data.size()) != crc)
        return e.name + ": CRC differs from the local header";
      entries->push_back(e);
      at = data + packed + ((flags & 8) ? 16 : 0);
      continue;
    }
    if (flags & 1) {
      Keys keys;
      for (char c : password) keys.Update(uint8_t(c));
      if (raw.size() < 12) return e.name + ": no encryption header";
      for (auto& byte : raw) byte = keys.Decrypt(byte);
      uint8_t check = (flags & 8) ? uint8_t(time >> 8) : uint8_t(crc >> 24);
      if (raw[11] != check) return e.name + ": password check byte does not match";
      raw.erase(raw.begin(), raw.begin() + 12);
    }
    if (method == 8) {
      if (!fixture::InflateRaw(raw, &e.data)) return e.name + ": bad Deflate data";
    } else if (method == 0) {
      e.data = raw;
    } else {
      return e.name + ": method " + std::to_string(method);
    }
    if (e.data.size() != size) return e.name + ": size differs from the local header";
    if (Crc(e.data, 0, e.data.size()) != crc) return e.name + ": CRC differs from the local header";
    entries->push_back(e);
    at = data + packed + ((flags & 8) ? 16 : 0);
  }
}

// Strips repeated prefixes, so ././a becomes a. A bare ./ leaves nothing, and ExpectSourceFiles
// drops such a name.
std::string StripDotSlash(std::string name) {
  while (name.compare(0, 2, "./") == 0) name.erase(0, 2);
  return name;
}

void ExpectSourceFiles(const std::vector<Extracted>& entries,
                       const std::map<std::string, Bytes>& files) {
  std::map<std::string, Bytes> got;
  for (const Extracted& e : entries) {
    std::string name = StripDotSlash(e.name);
    if (!name.empty() && name.back() != '/') got[name] = e.data;
  }
  for (const auto& [name, data] : files) {
    ASSERT_TRUE(got.count(name)) << name << " is missing";
    EXPECT_TRUE(got[name] == data) << name << " differs";
  }
}

// --- the layout ----------------------------------------------------------

PeFacts ReadPe(const Bytes& b) {
  // Reads without checking the MZ or PE signatures. The section table is found through the stored
  // optional header size, so both PE formats work.
  PeFacts f;
  f.peOffset = Get32(b, 60);
  f.sections = Get16(b, f.peOffset + 6);
  f.optionalHeader = f.peOffset + 24;
  f.sectionTable = f.optionalHeader + Get16(b, f.peOffset + 20);
  f.entryPoint = Get32(b, f.optionalHeader + 16);
  f.sectionAlignment = Get32(b, f.optionalHeader + 32);
  f.sizeOfImage = Get32(b, f.optionalHeader + 56);
  f.virtualEnd = 0;
  for (uint16_t i = 0; i < f.sections; i++) {
    size_t s = f.sectionTable + i * 40u;
    uint32_t size = Get32(b, s + 8);
    // A section may leave its virtual size at zero; its raw size then stands in.
    if (size == 0) size = Get32(b, s + 16);
    uint32_t end = Get32(b, s + 12) + size;
    // Rounds up to the alignment, which must not be zero: with 0x1000, a section at 0x2000 of size
    // 0x80 ends at 0x3000.
    end = (end + f.sectionAlignment - 1) / f.sectionAlignment * f.sectionAlignment;
    f.virtualEnd = std::max(f.virtualEnd, end);
  }
  return f;
}

// The PE checksum: 16-bit words summed with the carry folded back in, plus the file length. Its
// own field counts as zero, so the result can be compared with a finished file; this needs the
// field to start at an even offset.
uint32_t PeFileChecksum(const Bytes& b) {
  size_t field = Get32(b, 60) + 24 + 64;
  uint32_t sum = 0;
  for (size_t i = 0; i < b.size(); i += 2) {
    // A file of odd length is summed as if one zero byte followed.
    uint32_t word = b[i] | (i + 1 < b.size() ? b[i + 1] << 8 : 0);
    if (i >= field && i < field + 4) word = 0;
    sum += word;
    // Folding at every step keeps the sum within 16 bits: 0xFFFF + 2 is 0x10001 and becomes 2.
    sum = (sum & 0xFFFF) + (sum >> 16);
  }
  return (sum & 0xFFFF) + uint32_t(b.size());
}

// Gives the first match, or 0 when there is none, so callers need an image that carries the
// signature.
uint32_t FindSignature(const Bytes& b) {
  for (size_t i = 0; i + 8 <= b.size(); i++) {
    if (memcmp(&b[i], SFX_CONFIG_SIGNATURE, 8) == 0) return uint32_t(i);
  }
  return 0;
}

// Copied out rather than read in place, since the block may start at any byte offset.
SfxConfig ConfigOf(const Bytes& image) {
  SfxConfig c;
  memcpy(&c, &image.at(FindSignature(image)), sizeof c);
  return c;
}

// Every string gets its own zero byte, the last one too: a and bc make 5 bytes.
std::string HeaderArea(const std::vector<std::string>& strings) {
  std::string area;
  for (const auto& s : strings) area += s + std::string(1, '\0');
  return area;
}

void ExpectLayout(const Bytes& stub, const Bytes& image, const std::string& header, uint32_t flags,
                  bool checksum) {
  PeFacts pe = ReadPe(stub);
  uint32_t configAt = FindSignature(stub);
  SfxConfig c = ConfigOf(image);
  uint32_t headerStart = uint32_t(stub.size());
  uint32_t archiveStart = headerStart + uint32_t(header.size());

  ASSERT_EQ(image.size() % 512, 0u);
  EXPECT_EQ(+c.headerStart, headerStart);
  EXPECT_EQ(+c.archiveStart, archiveStart);
  EXPECT_EQ(std::string(image.begin() + headerStart, image.begin() + archiveStart), header);
  // With a checksum the builder adds the flag that leaves the signing fields out.
  EXPECT_EQ(+c.flags, flags | (checksum ? uint32_t(SFX_CRC_SKIPS_SIGNING_FIELDS) : 0u));
  EXPECT_EQ(+c.completeMarker, 0xFFFF);
  EXPECT_EQ(+c.entryPoint, pe.entryPoint);

  // The archive follows the stub's last section as plain data: the section
  // table and the image size stay the stub's, and apart from the block and
  // the PE checksum the stub is unchanged.
  Bytes restored(image.begin(), image.begin() + headerStart);
  for (size_t i = 8; i < sizeof(SfxConfig); i++) restored[configAt + i] = stub[configAt + i];
  size_t checkSum = pe.optionalHeader + 64;
  Put32(restored, checkSum, Get32(stub, checkSum));
  EXPECT_TRUE(restored == stub) << "the stub changed outside the fields the builder writes";
  EXPECT_EQ(ReadPe(image).virtualEnd, pe.virtualEnd);
  // The PE checksum holds for the whole file: the stub checksum leaves it out.
  EXPECT_EQ(Get32(image, checkSum), PeFileChecksum(image));

  // The archive's own offsets count from the start of the file.
  uint32_t end = c.endRecordOffset;
  ASSERT_EQ(Get32(image, end), 0x06054B50u);
  uint16_t count = Get16(image, end + 10);
  uint32_t central = Get32(image, end + 16);
  EXPECT_EQ(central + Get32(image, end + 12), end);
  uint32_t total = 0;
  for (uint16_t i = 0; i < count; i++) {
    ASSERT_EQ(Get32(image, central), 0x02014B50u);
    uint32_t local = Get32(image, central + 42);
    ASSERT_EQ(Get32(image, local), 0x04034B50u);
    uint16_t nameLength = Get16(image, central + 28);
    EXPECT_EQ(memcmp(&image[local + 30], &image[central + 46], nameLength), 0);
    total += Get32(image, central + 24);
    central += 46 + nameLength + Get16(image, central + 30) + Get16(image, central + 32);
  }
  EXPECT_EQ(+c.totalUncompressed, total);
  size_t archiveEnd = end + 22 + Get16(image, end + 20);
  EXPECT_TRUE(
      std::all_of(image.begin() + long(archiveEnd), image.end(), [](uint8_t b) { return b == 0; }));
  EXPECT_LT(image.size() - archiveEnd, 512u);

  // The checksum, computed over the finished bytes with its own field zero.
  if (!checksum) {
    EXPECT_EQ(+c.stubCrc, 0u);
    return;
  }
  EXPECT_EQ(+c.stubCrc, checksums::StubChecksum(image, configAt));
}

// --- running the builder -------------------------------------------------

Build RunMksfx(const std::string& args, const std::string& output) {
  // The order of redirections matters: stderr goes to the captured output first, then stdout is
  // dropped. Reversed, both would be lost.
  RunResult r = Shell(kMksfx + " " + args + " -o " + Quote(output) + " 2>&1 >/dev/null");
  Build b{r.status, r.output, {}};
  // After a failed build the image stays empty, so tests check the status before reading from it.
  if (r.status == 0) b.image = ReadFile(output);
  return b;
}

bool HaveTool(const std::string& name) { return Shell("command -v " + name).status == 0; }

// A reading problem is recorded without stopping the test, and the entries before it are still
// returned.
std::vector<Extracted> StubEntries(const Bytes& image, const std::string& password) {
  std::vector<Extracted> entries;
  std::string problem = ReadLikeStub(image, ConfigOf(image).archiveStart, password, &entries);
  EXPECT_EQ(problem, "");
  return entries;
}

// unzip is required here, so callers must know it is installed, while 7z is used only when found.
void ExpectOtherToolsAccept(const std::string& image, const std::string& password) {
  std::string p = password.empty() ? "" : " -P " + Quote(password);
  RunResult unzip = Shell("unzip -t" + p + " " + Quote(image));
  EXPECT_EQ(unzip.status, 0) << unzip.output;
  if (HaveTool("7z")) {
    std::string q = password.empty() ? "" : " -p" + Quote(password);
    // Forcing the ZIP type keeps 7z from opening the image as an executable. Its password is
    // attached to the option, whereas unzip takes it as a separate word.
    RunResult sevenZip = Shell("7z t -tzip" + q + " " + Quote(image));
    EXPECT_EQ(sevenZip.status, 0) << sevenZip.output;
    EXPECT_NE(sevenZip.output.find("Everything is Ok"), std::string::npos) << sevenZip.output;
  }
}

void MksfxTest::SetUp() {
  // The skip ends only this function; a derived SetUp has to test IsSkipped before it goes on.
  if (!fs::exists(kMksfx)) GTEST_SKIP() << "mksfx is not built";
  stubPath_ = scratch_ / "stub32.exe";
  stub_ = MakeStub(false);
  WriteFile(stubPath_, stub_);
  source_ = scratch_ / "src";
  MakeSourceFolder(source_);
}

// Runs the command inside the source folder, so entry names are relative to it.
std::string MksfxTest::Zip(const std::string& command, const std::string& name) {
  std::string zip = scratch_ / name;
  std::string line = command;
  // The search starts from the front each time, so the inserted path must not itself contain ZIP
  // or the loop would not end.
  for (size_t at; (at = line.find("ZIP")) != std::string::npos;) line.replace(at, 3, Quote(zip));
  RunResult r = Shell("cd " + Quote(source_) + " && " + line);
  EXPECT_EQ(r.status, 0) << line << "\n" << r.output;
  return zip;
}

// Keeps local and central values apart, so tests can see where the two headers of one entry
// differ. Entries come in central directory order.
std::vector<ImageEntry> ImageEntries(const Bytes& image) {
  SfxConfig c = ConfigOf(image);
  std::vector<ImageEntry> entries;
  uint32_t central = Get32(image, c.endRecordOffset + 16);
  for (uint16_t i = 0; i < Get16(image, c.endRecordOffset + 10); i++) {
    uint32_t local = Get32(image, central + 42);
    ImageEntry e;
    uint16_t n = Get16(image, local + 26), x = Get16(image, local + 28);
    e.localName.assign(image.begin() + local + 30, image.begin() + local + 30 + n);
    e.localExtra.assign(image.begin() + local + 30 + n, image.begin() + local + 30 + n + x);
    e.localFlags = Get16(image, local + 6);
    // The two lengths are reused for the central header. The step to the next entry below needs
    // these values, not the local ones.
    n = Get16(image, central + 28);
    x = Get16(image, central + 30);
    e.centralName.assign(image.begin() + central + 46, image.begin() + central + 46 + n);
    e.centralExtra.assign(image.begin() + central + 46 + n, image.begin() + central + 46 + n + x);
    e.centralFlags = Get16(image, central + 8);
    entries.push_back(e);
    central += 46 + n + x + Get16(image, central + 32);
  }
  return entries;
}

// Extra data is a run of fields, each a tag and a size of 2 bytes apiece and then the data, so a
// 5-byte field advances by 9. A tail under 4 bytes ends the search.
bool HasField(const Bytes& extra, uint16_t tag) {
  for (size_t at = 0; at + 4 <= extra.size(); at += 4 + Get16(extra, at + 2))
    if (Get16(extra, at) == tag) return true;
  return false;
}

size_t CentralHeaderAt(const Bytes& zip, int index) {
  size_t end = zip.size() - 22;
  size_t at = Get32(zip, end + 16);
  for (int i = 0; i < index; i++)
    at += 46 + Get16(zip, at + 28) + Get16(zip, at + 30) + Get16(zip, at + 32);
  return at;
}

void SetLocalOffset(Bytes& zip, int index, uint32_t offset) {
  Put32(zip, CentralHeaderAt(zip, index) + 42, offset);
}

// The new name must be as long as the old one, because nothing after it is moved. The local header
// keeps its name, so the two then disagree.
void SetCentralName(Bytes& zip, int index, const std::string& name) {
  size_t at = CentralHeaderAt(zip, index);
  ASSERT_EQ(Get16(zip, at + 28), name.size());
  std::copy(name.begin(), name.end(), zip.begin() + long(at + 46));
}

// Produces raw Deflate data, the form Inflate reads. The single call with Z_FINISH needs room for
// the whole result, hence the buffer sized by compressBound with some to spare and cut down
// afterwards.
Bytes Deflated(const Bytes& data) {
  Bytes packed(compressBound(uLong(data.size())) + 64);
  z_stream z = {};
  deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = uInt(data.size());
  z.next_out = packed.data();
  z.avail_out = uInt(packed.size());
  deflate(&z, Z_FINISH);
  packed.resize(z.total_out);
  deflateEnd(&z);
  return packed;
}

}  // namespace mksfx_test
