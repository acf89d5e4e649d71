// Test fixtures: temporary drives and folders, images laid out the way the
// builder lays them out, archives from real zippers, and the start-up state
// the extraction core expects.
#include "support/fixture.h"

#include "support/checksums.h"
#include "support/process.h"

#include "crypt/crypt.h"
#include "crypt/sha256.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "core/session.h"
#include "core/recovery.h"
#include "inflate/inflate.h"
#include "platform/native/native_control.h"
#include "startup/image.h"
#include "startup/startup.h"
#include "core/report.h"
#include "resources/catalog.h"
#include "ui/ui.h"

namespace fixture {
namespace fs = std::filesystem;

namespace {

// mkdtemp replaces the X's in place, so it needs a writable copy with its terminating zero. On
// failure the test is marked failed and the empty string returned, which RemoveTree takes as
// nothing to delete.
std::string MakeTempFolder(const char* prefix) {
  std::string pattern = std::string("/tmp/") + prefix + "-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (!mkdtemp(name.data())) {
    ADD_FAILURE() << "mkdtemp failed for " << pattern;
    return std::string();
  }
  return std::string(name.data());
}

void RemoveTree(const std::string& path) {
  if (path.empty()) return;
  std::error_code ignored;
  fs::remove_all(path, ignored);
}

uint16_t Get16(const Bytes& b, size_t at) { return (uint16_t)(b[at] | b[at + 1] << 8); }

// Little-endian, like the other accessors here, and without a bounds check: callers test the
// position first.
uint32_t Get32(const Bytes& b, size_t at) {
  return (uint32_t)b[at] | (uint32_t)b[at + 1] << 8 | (uint32_t)b[at + 2] << 16 |
         (uint32_t)b[at + 3] << 24;
}

void Put16(Bytes& b, size_t at, uint16_t v) {
  b[at] = (uint8_t)v;
  b[at + 1] = (uint8_t)(v >> 8);
}

void Put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; i++) b[at + i] = (uint8_t)(v >> (8 * i));
}

bool HasSignature(const Bytes& b, size_t at, uint8_t third, uint8_t fourth) {
  return at + 4 <= b.size() && b[at] == 'P' && b[at + 1] == 'K' && b[at + 2] == third &&
         b[at + 3] == fourth;
}

// Position of the last end record, or -1 when there is none.
long FindEndRecord(const Bytes& archive) {
  // 22 bytes is an end record without a comment. Searching backwards from there also finds a
  // record that a comment follows.
  if (archive.size() < 22) return -1;
  for (long at = (long)archive.size() - 22; at >= 0; at--)
    if (HasSignature(archive, (size_t)at, 5, 6)) return at;
  return -1;
}

// Makes the archive's own offsets count from the start of the image. The
// directory is taken where it stands, right before the end record, and
// bytes put in front of an archive (a marker) are counted in its offsets,
// as a builder writing the image would count them.
void ShiftArchiveOffsets(Bytes& archive, long endRecord, uint32_t shift) {
  if (endRecord < 0) return;
  size_t end = (size_t)endRecord;
  uint16_t entries = Get16(archive, end + 10);
  uint32_t size = Get32(archive, end + 12);
  uint32_t directory = Get32(archive, end + 16);
  // The directory ends where the end record begins, so its size gives its true start. A size
  // larger than the space before the record cannot be right, and the recorded offset is used
  // instead.
  size_t at = size <= end ? end - size : directory;
  if (at >= archive.size()) return;
  // With a 4-byte marker in front, a directory recorded at 100 stands at 104. For a shift of 2048,
  // moved is 2048 + 104 - 100 = 2052, and the recorded offset becomes 2152, which is 2048 + 104.
  // Unsigned wrap-around keeps the sum right when the recorded offset is the larger one.
  uint32_t moved = shift + (uint32_t)at - directory;
  // The walk stops at the first record that is not a whole central header, whatever the entry
  // count says; the end record is still moved.
  for (uint16_t i = 0; i < entries && HasSignature(archive, at, 1, 2) && at + 46 <= archive.size();
       i++) {
    Put32(archive, at + 42, Get32(archive, at + 42) + moved);
    at += 46 + Get16(archive, at + 28) + Get16(archive, at + 30) + Get16(archive, at + 32);
  }
  Put32(archive, end + 16, directory + moved);
}

// Sum of the uncompressed sizes of the local headers, walked in file order.
uint32_t SumLocalSizes(const Bytes& archive) {
  uint32_t total = 0;
  size_t at = 0;
  while (at + 4 <= archive.size()) {
    // A bare PK00 marker may stand in front of the first header; only its 4 bytes are skipped.
    if (HasSignature(archive, at, '0', '0')) {
      at += 4;
      continue;
    }
    if (!HasSignature(archive, at, 3, 4) || at + 30 > archive.size()) break;
    total += Get32(archive, at + 22);
    // Bit 3 announces a data descriptor behind the data. With its signature it takes 16 bytes:
    // signature, CRC and two sizes.
    bool descriptor = (Get16(archive, at + 6) & 8) != 0;
    // The compressed size is widened first, so that a huge value runs past the end and stops the
    // loop instead of wrapping in 32 bits.
    at += 30 + Get16(archive, at + 26) + Get16(archive, at + 28) + (size_t)Get32(archive, at + 18);
    if (descriptor) at += 16;
  }
  return total;
}

const uint32_t kPeOffset = 0x80;
const char kDosText[] = "This program is a test stub.";
const char kFiller[] = "stub code and initialised data ";

// A fake PE image: DOS header, PE signature, file header, optional header,
// one section header, the configuration block at configOffset, filler.
Bytes MakeStub(uint32_t size, uint32_t configOffset, uint32_t entryPoint) {
  Bytes stub(size, 0);
  stub[0] = 'M';
  stub[1] = 'Z';
  memcpy(&stub[2], kDosText, sizeof kDosText - 1);
  Put32(stub, 60, kPeOffset);
  size_t pe = kPeOffset;
  memcpy(&stub[pe], "PE\0\0", 4);
  Put16(stub, pe + 4, 0x14C);  // i386
  Put16(stub, pe + 6, 1);      // sections
  Put32(stub, pe + PE_TIME_STAMP, 0x5F5E1000);
  Put16(stub, pe + 20, 224);  // optional header size
  Put16(stub, pe + 22, 0x010F);
  size_t opt = pe + 24;
  Put16(stub, opt, 0x10B);  // PE32
  Put32(stub, pe + PE_ENTRY_POINT, entryPoint);
  Put32(stub, opt + 32, 4096);  // section alignment
  Put32(stub, opt + 36, 512);   // file alignment
  Put16(stub, opt + 68, 2);     // GUI
  Put32(stub, opt + 92, 16);    // data directories
  size_t section = pe + PE_SECTION_TABLE;
  memcpy(&stub[section], ".text\0\0\0", 8);
  Put32(stub, section + 8, size - 512);   // virtual size
  Put32(stub, section + 12, 4096);        // virtual address
  Put32(stub, section + 16, size - 512);  // raw size
  Put32(stub, section + 20, 512);         // raw offset
  Put32(stub, section + 36, 0x60000020);
  for (size_t i = configOffset + sizeof(SfxConfig); i < size; i++)
    stub[i] = (uint8_t)kFiller[i % (sizeof kFiller - 1)];
  return stub;
}

// The state keeps only the locked pointer, so the handle is looked up from it before unlocking and
// freeing. Clearing the pointer makes a second call harmless.
void FreeText(char** text) {
  if (!*text) return;
  HGLOBAL block = GlobalHandle(*text);
  GlobalUnlock(block);
  GlobalFree(block);
  *text = nullptr;
}

// GPTR zero-fills the block, so a new buffer reads as an empty text.
char* AllocText(size_t size) { return (char*)GlobalLock(GlobalAlloc(GPTR, size)); }

}  // namespace

TempDrive::TempDrive(char letter, bool removable)
    : host_(MakeTempFolder("sfxdrive")), letter_(letter) {
  native::MapDrive(letter, host_, removable);
}

TempDrive::~TempDrive() { RemoveTree(host_); }

// Accepts either separator: out\a.txt and out/a.txt name the same host file.
std::string TempDrive::HostPath(const std::string& relative) const {
  std::string path = host_ + "/" + relative;
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

std::string TempDrive::WinPath(const std::string& relative) const {
  std::string path = std::string(1, letter_) + ":\\" + relative;
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

TempDir::TempDir() : path_(MakeTempFolder("sfxtest")) {}

TempDir::~TempDir() { RemoveTree(path_); }

// A missing file reads as empty; FileExists tells the two apart.
Bytes ReadFile(const std::string& hostPath) {
  std::ifstream in(hostPath, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Makes missing parent folders and replaces an existing file whole, so no tail of a longer old one
// remains.
void WriteFile(const std::string& hostPath, const Bytes& bytes) {
  fs::path parent = fs::path(hostPath).parent_path();
  std::error_code ignored;
  if (!parent.empty()) fs::create_directories(parent, ignored);
  std::ofstream out(hostPath, std::ios::binary | std::ios::trunc);
  out.write((const char*)bytes.data(), (std::streamsize)bytes.size());
}

void WriteFile(const std::string& hostPath, const std::string& text) {
  WriteFile(hostPath, Bytes(text.begin(), text.end()));
}

bool FileExists(const std::string& hostPath) {
  std::error_code ignored;
  return fs::is_regular_file(hostPath, ignored);
}

bool IsDirectory(const std::string& hostPath) {
  std::error_code ignored;
  return fs::is_directory(hostPath, ignored);
}

// Gives the shell's exit code, or -1 when the shell could not be started or was ended by a signal.
int Run(const std::string& command) {
  int status = system(command.c_str());
  if (status == -1 || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

RunOutput RunCapturing(const std::string& command) {
  RunOutput result{-1, ""};
  // The parentheses make the redirection cover a whole list of commands, not just the last one.
  FILE* pipe = popen(("( " + command + " ) 2>&1").c_str(), "r");
  if (!pipe) return result;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
  // Reading to the end comes first, since a child blocked on a full pipe would never exit and
  // pclose waits for it.
  int status = pclose(pipe);
  result.status = status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

Bytes MakeData(const std::string& kind, size_t size, uint32_t seed) {
  Bytes data(size, 0);
  uint32_t x = seed ? seed : 1;
  auto next = [&x]() {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
  };
  if (kind == "random") {
    for (auto& b : data) b = (uint8_t)(next() >> 7);
  } else if (kind == "text") {
    static const char* const kWords[] = {"alpha", "beta",   "folder",  "entry", "window",
                                         "block", "stored", "deflate", "disk",  "header"};
    size_t at = 0;
    while (at < size) {
      const char* word = kWords[next() % 10];
      for (const char* p = word; *p && at < size; p++) data[at++] = (uint8_t)*p;
      if (at < size) data[at++] = (next() % 8 == 0) ? '\n' : ' ';
    }
  } else if (kind != "zero") {
    ADD_FAILURE() << "unknown data kind " << kind;
  }
  return data;
}

uint32_t Crc32(const uint8_t* bytes, size_t count) { return checksums::Crc32(bytes, count); }

void ResealStubCrc(Image* image) {
  image->config.stubCrc = checksums::ResealStubChecksum(&image->bytes, image->configOffset);
}

Image BuildImage(const ImageSpec& spec) {
  Image image;
  EXPECT_TRUE(spec.stubSize % 512 == 0 && spec.stubSize >= 1024) << "stub size " << spec.stubSize;
  image.peOffset = kPeOffset;
  image.configOffset = 512;
  Bytes& b = image.bytes;
  b = MakeStub(spec.stubSize, image.configOffset, spec.entryPoint);
  uint32_t pieceTable = (uint32_t)b.size();
  b.resize(b.size() + spec.pieceCount * sizeof(SetPiece), 0);

  uint32_t headerStart = 0;
  if (spec.withHeader) {
    headerStart = (uint32_t)b.size();
    if (!spec.headerArea.empty()) {
      b.insert(b.end(), spec.headerArea.begin(), spec.headerArea.end());
    } else {
      for (const std::string& s : spec.headerStrings) {
        b.insert(b.end(), s.begin(), s.end());
        b.push_back(0);
      }
    }
  }
  uint32_t archiveStart = (uint32_t)b.size();
  Bytes archive = spec.archive;
  long endRecord = spec.endRecord >= 0 ? spec.endRecord : FindEndRecord(archive);
  ShiftArchiveOffsets(archive, endRecord, archiveStart);
  b.insert(b.end(), archive.begin(), archive.end());
  image.archiveEnd = (uint32_t)b.size();
  b.resize((b.size() + 511) / 512 * 512, 0);

  SfxConfig& c = image.config;
  memset(&c, 0, sizeof c);
  memcpy(c.signature, SFX_CONFIG_SIGNATURE, 8);
  c.archiveStart = archiveStart;
  c.headerStart = headerStart;
  c.endRecordOffset = spec.withEndRecord && endRecord >= 0 ? archiveStart + (uint32_t)endRecord : 0;
  c.totalUncompressed = SumLocalSizes(spec.archive);
  c.flags = spec.flags;
  c.pieceCount = spec.pieceCount;
  c.pieceTable = spec.pieceCount ? pieceTable : 0;
  c.completeMarker = spec.completeMarker;
  c.entryPoint = spec.entryPoint;
  memcpy(&b[image.configOffset], &c, sizeof c);
  if (spec.withCrc) ResealStubCrc(&image);
  return image;
}

void WritePieceTable(Image* image, const std::vector<Bytes>& pieces) {
  EXPECT_EQ(pieces.size(), image->config.pieceCount);
  size_t at = image->config.pieceTable;
  for (const Bytes& piece : pieces) {
    Put32(image->bytes, at, (uint32_t)piece.size());
    Sha256 sha;
    Sha256Start(&sha);
    Sha256Update(&sha, piece.data(), (uint32_t)piece.size());
    Sha256Finish(&sha, &image->bytes[at + 4]);
    at += sizeof(SetPiece);
  }
  // The block in the file carries the table's place too.
  memcpy(&image->bytes[image->configOffset], &image->config, sizeof image->config);
  ResealStubCrc(image);
}

// Returns 0 when the work comes back normally and the point's code when it jumps back here. The
// recovery point is left on both paths. A jump runs no destructors, so the work must not hold C++
// objects that need them.
int RunWithRecovery(void (*work)()) {
  RecoveryPoint point;
  volatile int code = 0;
  EnterRecoveryPoint(&point);
  if (SFX_SETJMP(point.buffer) == 0)
    work();
  else
    code = point.code;
  LeaveRecoveryPoint(&point);
  return code;
}

int PrepareForTest(const std::string& windowsPath, const SfxConfig& config, int failNthAllocation,
                   const std::function<void()>& beforePrepare) {
  ResetProcessState();
  sfxConfig = config;
  AllocateHeaderBlocks();
  AllocateMessageBuffer();
  lstrcpynA(gSession.imagePath, windowsPath.c_str(), PATH_TEXT_SIZE);
  if (beforePrepare) beforePrepare();
  if (failNthAllocation) native::FailAllocation(failNthAllocation);
  int code = RunWithRecovery([] { PrepareImage(gSession.targetFolder); });
  if (failNthAllocation) native::FailAllocation(0);
  return code;
}

int OpenFileCount() {
  // The emulation's handles are 0x100, 0x104, ...: a slot is reused once
  // closed, so a test's few files lie in the first slots.
  int open = 0;
  for (HFILE file = 0x100; file < 0x100 + 4 * 256; file += 4)
    if (_llseek(file, 0, FILE_CURRENT) != HFILE_ERROR) open++;
  return open;
}

}  // namespace fixture

// The bounds of the program's data and zero-initialised sections (glibc's
// start files and the linker define them).
extern "C" char __data_start[], _end[];

namespace fixture {

// Read byte by byte, the sanitizer's guard bytes between the globals
// included: it is told to let this one function read them.
__attribute__((no_sanitize("address"))) bool StaticStorageHolds(const void* bytes, size_t count) {
  const volatile char* from = __data_start;
  const char* wanted = (const char*)bytes;
  size_t size = (size_t)(_end - __data_start);
  for (size_t at = 0; at + count <= size; at++) {
    size_t i = 0;
    while (i < count && from[at + i] == wanted[i]) i++;
    if (i == count) return true;
  }
  return false;
}

void ReleaseTestState() {
  ReleaseIoResources();
  FreeMessageBuffer();
  FreeHeaderStrings();
  FreeMessageCatalog();
  ForgetPassword();
}

namespace {

Bytes ZipFolder(const std::string& dir, const std::string& tool, const std::string& arguments,
                const std::vector<std::string>& names) {
  TempDir out;
  std::string archive = out / "out.zip";
  std::string command = "cd " + proc::ShellQuote(dir) + " && " + tool + " " + arguments + " " +
                        proc::ShellQuote(archive);
  for (const std::string& name : names) command += " " + proc::ShellQuote(name);
  command += " >/dev/null";
  int status = Run(command);
  EXPECT_EQ(status, 0) << command;
  return ReadFile(archive);
}

}  // namespace

Bytes ZipWithInfoZip(const std::string& dir, const std::vector<std::string>& names,
                     const std::string& options) {
  // -X leaves out the extra file attributes, which would vary with the host.
  return ZipFolder(dir, "zip", "-q -X " + options, names);
}

Bytes ZipWith7z(const std::string& dir, const std::vector<std::string>& names,
                const std::string& options) {
  return ZipFolder(dir, "7z", "a -tzip -bd " + options, names);
}

Bytes ZipWithPython(const std::vector<PyEntry>& entries) {
  TempDir work;
  std::string manifest;
  for (size_t i = 0; i < entries.size(); i++) {
    std::string data = work / ("data" + std::to_string(i));
    WriteFile(data, entries[i].data);
    manifest += entries[i].name + "\t" + std::to_string(entries[i].method) + "\t" + data + "\n";
  }
  WriteFile(work / "manifest", manifest);
  static const char kScript[] =
      "import sys, zipfile\n"
      "z = zipfile.ZipFile(sys.argv[2], \"w\")\n"
      "for line in open(sys.argv[1]).read().splitlines():\n"
      "    name, method, path = line.split(\"\\t\")\n"
      "    info = zipfile.ZipInfo(name, (2020, 1, 2, 3, 4, 6))\n"
      "    info.compress_type = int(method)\n"
      "    z.writestr(info, open(path, \"rb\").read())\n"
      "z.close()\n";
  std::string archive = work / "out.zip";
  std::string command = "python3 -c " + proc::ShellQuote(kScript) + " " +
                        proc::ShellQuote(work / "manifest") + " " + proc::ShellQuote(archive);
  int status = Run(command);
  EXPECT_EQ(status, 0) << command;
  return ReadFile(archive);
}

}  // namespace fixture
