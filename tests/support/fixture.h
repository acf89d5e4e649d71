// Test fixtures: temporary drives, images built the way the builder lays
// them out, archives from real zippers, and start-up state for the core.
#ifndef SFX_TESTS_SUPPORT_FIXTURE_H
#define SFX_TESTS_SUPPORT_FIXTURE_H

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "core/config.h"

namespace fixture {

using Bytes = std::vector<uint8_t>;

// A fresh host folder mapped as a drive letter; removed when destroyed.
class TempDrive {
 public:
  explicit TempDrive(char letter = 'C', bool removable = false);
  ~TempDrive();
  TempDrive(const TempDrive&) = delete;
  TempDrive& operator=(const TempDrive&) = delete;
  const std::string& host() const { return host_; }
  char letter() const { return letter_; }
  // Host path of a path relative to the drive root ("a/b.txt").
  std::string HostPath(const std::string& relative) const;
  // Windows path "X:\rel\..." of a path relative to the drive root.
  std::string WinPath(const std::string& relative) const;

 private:
  std::string host_;
  char letter_;
};

// A fresh host folder for scratch files (archives, zip inputs).
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

Bytes ReadFile(const std::string& hostPath);
void WriteFile(const std::string& hostPath, const Bytes& bytes);
void WriteFile(const std::string& hostPath, const std::string& text);
bool FileExists(const std::string& hostPath);
bool IsDirectory(const std::string& hostPath);
// Runs a shell command; returns its exit status. Output goes to the log.
int Run(const std::string& command);
// Runs a shell command and collects what it prints on stdout and stderr
// (unless the command redirects them itself); status -1 when it did not exit.
struct RunOutput {
  int status;
  std::string output;
};
RunOutput RunCapturing(const std::string& command);
// Deterministic test data: kind "text", "random", "zero".
Bytes MakeData(const std::string& kind, size_t size, uint32_t seed = 1);

// What a test image holds. The stub part is a fake PE-like block of
// `stubSize` bytes that embeds the configuration block (signature included).
struct ImageSpec {
  Bytes archive;  // a complete ZIP archive, offsets counted from its own start
  std::vector<std::string> headerStrings = {"", "", "", "", "build info"};
  // When not empty, the header area exactly as given (damaged areas).
  Bytes headerArea;
  bool withHeader = true;
  uint32_t flags = 0;
  bool withCrc = true;
  bool withEndRecord = true;  // endRecordOffset filled in
  // Where the archive's own end record lies; -1: the last one in it. Bytes
  // after it are the comment, whatever records they hold.
  long endRecord = -1;
  uint16_t completeMarker = 0xFFFF;
  uint32_t stubSize = 4096;
  uint32_t entryPoint = 0x1234;
  // Room for a set's piece table of this many entries (zeros) between the
  // stub and the header strings, as the builder lays it out; WritePieceTable
  // fills it in.
  uint16_t pieceCount = 0;
};

struct Image {
  Bytes bytes;
  SfxConfig config;           // what the builder patched into the stub
  uint32_t configOffset = 0;  // where the block sits in the stub
  uint32_t peOffset = 0;      // e_lfanew: "PE\0\0", file header, optional header
  uint32_t archiveEnd = 0;    // end of the archive; zero padding follows
};

// Offsets inside the fake stub's PE headers, counted from peOffset.
enum {
  PE_TIME_STAMP = 8,       // file header TimeDateStamp
  PE_ENTRY_POINT = 40,     // optional header AddressOfEntryPoint
  PE_SECTION_TABLE = 248,  // first section header
};

// The CRC-32 of ZIP, computed independently of the code under test.
uint32_t Crc32(const uint8_t* bytes, size_t count);
// Recomputes stubCrc over image.bytes after a test changed them (the stored
// value in the file and in image.config).
void ResealStubCrc(Image* image);

// Lays the image out as the builder does (archive offsets shifted, padding
// to 512, stub checksum last).
Image BuildImage(const ImageSpec& spec);
// Writes the size and SHA-256 of each piece into the image's piece table,
// then reseals the stub checksum.
void WritePieceTable(Image* image, const std::vector<Bytes>& pieces);

// The whole native start-up for an image file at `windowsPath` (on a mapped
// drive): resets gState, copies `config` into sfxConfig, allocates the text
// blocks and sets imagePath, then runs PrepareImage under a recovery point.
// Returns 0 when preparation succeeded, else the recovery code (the report
// is in native::Boxes()). A nonzero `failNthAllocation` makes that
// allocation of PrepareImage fail (counted after the fixture's own blocks).
// `beforePrepare` runs on the fresh state just before PrepareImage, where
// start-up chooses the form of the run's names.
int PrepareForTest(const std::string& windowsPath, const SfxConfig& config,
                   int failNthAllocation = 0, const std::function<void()>& beforePrepare = nullptr);
// Frees what PrepareForTest and the run allocated; closes files.
void ReleaseTestState();
// Runs `work` under a recovery point: 0 when it returned, else the code the
// abort carried.
int RunWithRecovery(void (*work)());
// Files the platform has open now: the image, a piece of a set, an output
// file. The modules keep their handles to themselves; this asks the
// emulation about each handle it can have given out.
int OpenFileCount();
// Whether the `count` bytes occur anywhere in the program's static storage
// (its data and zero-initialised sections): a secret the modules keep
// there must be wiped once it is used.
bool StaticStorageHolds(const void* bytes, size_t count);

// Archives made by real zippers from files under `dir` (relative names).
Bytes ZipWithInfoZip(const std::string& dir, const std::vector<std::string>& names,
                     const std::string& options = "");
Bytes ZipWith7z(const std::string& dir, const std::vector<std::string>& names,
                const std::string& options = "");
// Python's zipfile; `entries` are (name, data, method 0 or 8).
struct PyEntry {
  std::string name;
  Bytes data;
  int method = 8;
};
Bytes ZipWithPython(const std::vector<PyEntry>& entries);

}  // namespace fixture

#endif
