// What the builder's tests share: a synthetic stub, a reader of images that
// works as the stub does, the layout checks, and running mksfx.
#ifndef SFX_TESTS_TOOLS_MKSFX_SUPPORT_H
#define SFX_TESTS_TOOLS_MKSFX_SUPPORT_H

#include <gtest/gtest.h>
#include <stdint.h>

#include <map>
#include <string>
#include <vector>

#include "core/config.h"
#include "support/fixture.h"

namespace mksfx_test {

using Bytes = std::vector<uint8_t>;
using fixture::ReadFile;
using fixture::WriteFile;
using RunResult = fixture::RunOutput;

extern const std::string kMksfx;

// --- bytes ---
uint16_t Get16(const Bytes& b, size_t at);
uint32_t Get32(const Bytes& b, size_t at);
void Put16(Bytes& b, size_t at, uint16_t v);
void Put32(Bytes& b, size_t at, uint32_t v);
void Add16(Bytes& b, uint16_t v);
void Add32(Bytes& b, uint32_t v);
void AddText(Bytes& b, const std::string& s);
uint32_t Crc(const Bytes& b, size_t from, size_t to);
// The 32-byte SHA-256 of `b`.
Bytes Sha256Of(const Bytes& b);
// Raw Deflate of `data` at level 9.
Bytes Deflated(const Bytes& data);

RunResult Shell(const std::string& command);
std::string Quote(const std::string& s);
bool HaveTool(const std::string& name);

// Deterministic contents: text that compresses and bytes that do not.
Bytes TextData(size_t lines);
Bytes NoiseData(size_t size, uint32_t seed);

// The source folder that the zippers archive.
std::map<std::string, Bytes> SourceFiles();
void MakeSourceFolder(const std::string& root);

// --- a synthetic stub ---
// A small valid PE32 (or PE32+) GUI program: headers, .text and .data, each
// 512 bytes of raw data; .data holds the configuration block.
enum : uint32_t {
  kStubEntryPoint = 0x1010,
  kStubConfigAt = 0x420,
  kStubSize = 0x600,
  kStubSectionAlignment = 0x1000,
};
Bytes MakeStub(bool pe32Plus);

// --- reading an image the way the stub does ---
struct Extracted {
  std::string name;
  Bytes data;
  uint16_t flags;
};

// Local headers only, in file order, from archiveStart: the CRC and sizes
// come from the local header, bit 3 means 16 descriptor bytes to pass over.
// Returns an empty text when every entry came out whole.
std::string ReadLikeStub(const Bytes& image, uint32_t archiveStart, const std::string& password,
                         std::vector<Extracted>* entries);
// An image's entries as the stub reads them; fails the test on any problem.
std::vector<Extracted> StubEntries(const Bytes& image, const std::string& password = "");
// Every source file came out with its contents.
void ExpectSourceFiles(const std::vector<Extracted>& entries,
                       const std::map<std::string, Bytes>& files);

// --- the layout ---
struct PeFacts {
  uint32_t peOffset, optionalHeader, sectionTable;
  uint16_t sections;
  uint32_t entryPoint, sectionAlignment, sizeOfImage;
  uint32_t virtualEnd;  // of the stub's sections, aligned
};
PeFacts ReadPe(const Bytes& b);
// The optional header's CheckSum as the loader's own check computes it.
uint32_t PeFileChecksum(const Bytes& b);
uint32_t FindSignature(const Bytes& b);
SfxConfig ConfigOf(const Bytes& image);
std::string HeaderArea(const std::vector<std::string>& strings);
// Checks everything the builder writes, against the stub it started from.
void ExpectLayout(const Bytes& stub, const Bytes& image, const std::string& header, uint32_t flags,
                  bool checksum);

// --- running the builder ---
struct Build {
  int status;
  std::string errors;
  Bytes image;
};
// Runs mksfx ARGS -o OUTPUT; stderr only is collected.
Build RunMksfx(const std::string& args, const std::string& output);
void ExpectOtherToolsAccept(const std::string& image, const std::string& password = "");

// Both headers of every entry of an image, in the central directory's order.
struct ImageEntry {
  std::string localName, centralName;
  uint16_t localFlags, centralFlags;
  Bytes localExtra, centralExtra;
};
std::vector<ImageEntry> ImageEntries(const Bytes& image);
// An extra-field area holds a field of this tag.
bool HasField(const Bytes& extra, uint16_t tag);

// Edits of a zip's central directory (single disk, no comment).
size_t CentralHeaderAt(const Bytes& zip, int index);
void SetLocalOffset(Bytes& zip, int index, uint32_t offset);
// Overwrites the name of central header `index` with one of the same length.
void SetCentralName(Bytes& zip, int index, const std::string& name);

class MksfxTest : public ::testing::Test {
 protected:
  void SetUp() override;
  std::string StubArg() const { return "--stub " + Quote(stubPath_); }
  // Runs a zipper inside the source folder; ZIP in the command is the archive.
  std::string Zip(const std::string& command, const std::string& name = "in.zip");

  fixture::TempDir scratch_;
  std::string stubPath_, source_;
  Bytes stub_;
};

}  // namespace mksfx_test

#endif
