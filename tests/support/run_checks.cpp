/*
 * Parses a ZIP image in two separate ways and compares an output folder with each result.
 * ReachableEntries walks the local headers from front to back, and OutputProblems holds the folder
 * to those names and declared sizes. ListedEntries reads the central directory back from the end
 * record, and UnlistedOutput holds the folder to its names, sizes and CRCs. Both comparisons turn
 * archive names and paths on disk into the same Key, so spellings that Windows treats alike match.
 * A malformed record ends a parse early, and the entries gathered until then are returned.
 */
#include "support/run_checks.h"

#include <string.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "support/fixture.h"

namespace fixture {
namespace fs = std::filesystem;

namespace {

const uint32_t kNameMax = 200;
const uint32_t kLocalFields = 26;    // after the signature
const uint32_t kCentralFields = 42;  // after the signature
const uint32_t kDescriptorSize = 16;
const uint32_t kLargestSkip = 0x7FFFFFFF;
// 1979-12-31 00:00 UTC: the earliest MS-DOS time in any zone.
const long long kEarliestTime = 315532800LL - 86400;

// Little-endian, without a bounds check: callers make sure that at + 1 lies inside the image.
// Bytes 50 4B give 0x4B50.
uint16_t Get16(const Bytes& b, uint64_t at) { return (uint16_t)(b[at] | b[at + 1] << 8); }

uint32_t Get32(const Bytes& b, uint64_t at) {
  // Each byte is widened before its shift; as a plain int, a high byte of 0x80 or more would be
  // shifted into the sign bit.
  return (uint32_t)b[at] | (uint32_t)b[at + 1] << 8 | (uint32_t)b[at + 2] << 16 |
         (uint32_t)b[at + 3] << 24;
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// A path as Windows resolves it below a folder, in one spelling: names
// split at either separator, "." dropped, ".." climbing, trailing dots and
// blanks dropped, ASCII letters in lower case.
std::string Key(const std::string& path) {
  std::vector<std::string> parts;
  std::string name;
  // Runs one step past the end so that the last name is flushed like the others. "A\.\B. /../c"
  // gives "a", drops ".", adds "b", removes it again at ".." and ends as "a/c".
  for (size_t i = 0; i <= path.size(); i++) {
    if (i < path.size() && !IsSeparator(path[i])) {
      char c = path[i];
      name += (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c;
      continue;
    }
    // Tested before the trimming below, which would reduce ".." to nothing. At the top there is
    // nothing to climb from, so "../x" becomes "x".
    if (name == "..") {
      if (!parts.empty()) parts.pop_back();
    } else {
      while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
      if (!name.empty()) parts.push_back(name);
    }
    name.clear();
  }
  std::string key;
  for (const std::string& part : parts) key += (key.empty() ? "" : "/") + part;
  return key;
}

// The folders above a key ("a/b/c" gives "a" and "a/b").
void AddParents(const std::string& key, std::set<std::string>* folders) {
  for (size_t slash = key.find('/'); slash != std::string::npos; slash = key.find('/', slash + 1))
    folders->insert(key.substr(0, slash));
}

}  // namespace

std::vector<ReachedEntry> ReachableEntries(const Bytes& image, uint32_t archiveStart) {
  std::vector<ReachedEntry> reached;
  uint64_t at = archiveStart;
  // The sum is 64-bit, so a skip that lands past the end of the image makes this false instead of
  // wrapping, and the walk stops.
  auto has = [&](uint64_t count) { return at + count <= image.size(); };
  while (has(4)) {
    bool pk = image[at] == 'P' && image[at + 1] == 'K';
    uint8_t third = image[at + 2], fourth = image[at + 3];
    // Moves past the signature before judging it. The marker "PK00" therefore needs no branch of
    // its own: the loop goes on with the next four bytes.
    at += 4;
    if (pk && third == 3 && fourth == 4) {
      if (!has(kLocalFields)) break;
      // Offsets count from behind the signature: the flags, at offset 6 of the record, are at + 2
      // here.
      uint16_t flags = Get16(image, at + 2);
      uint32_t compressed = Get32(image, at + 14);
      uint32_t declared = Get32(image, at + 18);
      uint16_t nameLength = Get16(image, at + 22);
      uint16_t extraLength = Get16(image, at + 24);
      at += kLocalFields;
      if (nameLength > kNameMax || !has(nameLength)) break;
      std::string name(image.begin() + (long)at, image.begin() + (long)(at + nameLength));
      // Only the reported name is cut at a NUL; the skip below still uses the full nameLength. A
      // name that starts with NUL becomes empty and ends the walk, so reached names have a last
      // character for OutputProblems to test.
      name.resize(strlen(name.c_str()));
      if (name.empty()) break;
      reached.push_back({name, declared});
      // Comes after the push, so an entry declaring more than 0x7FFFFFFF bytes still counts as
      // reached, but nothing behind it does.
      if (compressed > kLargestSkip) break;
      at += (uint64_t)nameLength + extraLength + compressed;
      // With a 5-byte name, no extra field, 10 bytes of data and bit 3 set, the walk moves on by 5
      // + 0 + 10 + 16 = 31.
      if (flags & 8) at += kDescriptorSize;
    } else if (pk && third == 1 && fourth == 2) {
      if (!has(kCentralFields)) break;
      uint16_t nameLength = Get16(image, at + 24);
      // The lengths of the extra field and of the comment, both of which follow the name.
      uint32_t skip = (uint32_t)Get16(image, at + 26) + Get16(image, at + 28);
      at += kCentralFields;
      if (nameLength > kNameMax || !has(nameLength)) break;
      at += nameLength + skip;
    } else if (!(pk && third == '0' && fourth == '0')) {
      break;  // the end record, or no record at all
    }
  }
  return reached;
}

bool IsDeviceName(const std::string& component) {
  // Cut at the first dot, not the last: "nul.tar.gz" is judged as "NUL".
  std::string stem = component.substr(0, component.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  for (char& c : stem)
    if (c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
  for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
    if (stem == device) return true;
  if (stem.size() != 4 || (stem.compare(0, 3, "COM") != 0 && stem.compare(0, 3, "LPT") != 0))
    return false;
  unsigned char digit = (unsigned char)stem[3];
  // The three high bytes are the superscripts 1, 2 and 3 in Latin-1, which Windows also takes as
  // port digits. COM0 is not matched.
  return (digit >= '1' && digit <= '9') || digit == 0xB9 || digit == 0xB2 || digit == 0xB3;
}

std::vector<std::string> OutputProblems(const std::string& outHost,
                                        const std::vector<ReachedEntry>& reached) {
  std::map<std::string, uint32_t> fileSizes;  // key -> largest declared size
  std::set<std::string> folders;
  for (const ReachedEntry& entry : reached) {
    std::string key = Key(entry.name);
    // A file entry accounts for the folders above it: "a/b.txt" allows the folder "a" without an
    // entry of its own.
    AddParents(key, &folders);
    if (IsSeparator(entry.name.back())) {
      folders.insert(key);
    } else {
      // The lookup creates the key with size 0, so an empty file is still a known name. For
      // duplicates the largest size counts: 10 and 30 allow up to 30 bytes.
      uint32_t& size = fileSizes[key];
      if (entry.declaredSize > size) size = entry.declaredSize;
    }
  }

  std::vector<std::string> problems;
  std::error_code error;
  fs::recursive_directory_iterator it(outHost, error), end;
  for (; !error && it != end; it.increment(error)) {
    // The + 1 drops the separator, so `outHost` must come without a trailing slash.
    std::string relative = it->path().string().substr(outHost.size() + 1);
    for (const fs::path& part : fs::path(relative))
      if (IsDeviceName(part.string())) problems.push_back("device name: " + relative);
    struct stat info;
    // lstat looks at a link itself, not at its target, so a link is reported as neither file nor
    // folder.
    if (lstat(it->path().c_str(), &info) != 0) {
      problems.push_back("vanished: " + relative);
      continue;
    }
    std::string key = Key(relative);
    if (S_ISDIR(info.st_mode)) {
      if (!folders.count(key)) problems.push_back("folder no entry names: " + relative);
    } else if (!S_ISREG(info.st_mode)) {
      problems.push_back("neither file nor folder: " + relative);
    } else if (!fileSizes.count(key)) {
      problems.push_back("file no entry names: " + relative);
    } else {
      if ((unsigned long long)info.st_size > fileSizes[key])
        problems.push_back("larger than declared: " + relative);
      if ((long long)info.st_mtime < kEarliestTime)
        problems.push_back("time before 1980: " + relative);
    }
  }
  // A target folder that does not exist is no problem, as a run may write nothing; one that exists
  // but cannot be listed is.
  if (error && fs::exists(outHost)) problems.push_back("cannot list " + outHost);
  return problems;
}

std::vector<ListedEntry> ListedEntries(const Bytes& image, uint32_t archiveStart,
                                       uint32_t endRecord) {
  // An end record of 22 bytes with the longest comment, 65,535, spans 65,557 bytes, which the
  // search window covers.
  const uint64_t kEndRecord = 22, kSearch = 66000;
  std::vector<ListedEntry> listed;
  // Also keeps the subtractions from image.size() below from wrapping.
  if (image.size() < archiveStart + kEndRecord) return listed;
  uint64_t lowest = image.size() > kSearch ? image.size() - kSearch : 0;
  if (lowest < archiveStart) lowest = archiveStart;
  uint64_t end = 0;
  bool found = false;
  if (endRecord != 0) {
    end = endRecord;
    found =
        end >= archiveStart && end + kEndRecord <= image.size() && Get32(image, end) == 0x06054B50;
  }
  // Searches backwards, and the decrement comes before the body: for 100 bytes it starts at 79 and
  // first tests 78, the last place where 22 bytes fit. With `endRecord` given the loop does not
  // run, so a bad placed record yields an empty list.
  for (uint64_t at = image.size() - kEndRecord + 1; endRecord == 0 && at-- > lowest;)
    if (Get32(image, at) == 0x06054B50) {
      end = at;
      found = true;
      break;
    }
  if (!found) return listed;
  uint32_t size = Get32(image, end + 12);
  uint16_t total = Get16(image, end + 10);
  // Keeps the directory's start, counted back from the end record, from falling before
  // `archiveStart`. The offset stored in the end record is not used.
  if (size > end - archiveStart) return listed;
  uint64_t at = end - size;
  for (uint16_t i = 0; i < total; i++) {
    if (at + 46 > end || Get32(image, at) != 0x02014B50) break;
    uint16_t nameLength = Get16(image, at + 28);
    // Checked against `end` before the name is copied, so the name's bytes are known to lie inside
    // the image.
    uint64_t next = at + 46 + nameLength + Get16(image, at + 30) + Get16(image, at + 32);
    if (next > end) break;
    std::string name(image.begin() + (long)(at + 46), image.begin() + (long)(at + 46 + nameLength));
    name.resize(strlen(name.c_str()));
    listed.push_back({name, Get32(image, at + 16), Get32(image, at + 24)});
    // An AES entry listed with CRC 0 is AE-2 (an AE-1 one with CRC 0 must
    // pass the stub's CRC check): its MAC vouches for the contents.
    if (Get16(image, at + 10) == 99 && listed.back().crc == 0) listed.back().crcKnown = false;
    at = next;
  }
  return listed;
}

std::vector<std::string> UnlistedOutput(const std::string& outHost,
                                        const std::vector<ListedEntry>& listed) {
  std::map<std::string, std::vector<const ListedEntry*>> files;
  std::set<std::string> folders;
  for (const ListedEntry& entry : listed) {
    // ListedEntries keeps a name that begins with NUL as an empty string, on which back() below
    // would be undefined.
    if (entry.name.empty()) continue;
    std::string key = Key(entry.name);
    AddParents(key, &folders);
    if (IsSeparator(entry.name.back()))
      folders.insert(key);
    else
      files[key].push_back(&entry);
  }
  std::vector<std::string> problems;
  std::error_code error;
  fs::recursive_directory_iterator it(outHost, error), last;
  for (; !error && it != last; it.increment(error)) {
    std::string relative = it->path().string().substr(outHost.size() + 1);
    std::string key = Key(relative);
    if (it->is_directory()) {
      if (!folders.count(key)) problems.push_back("folder not listed: " + relative);
      continue;
    }
    auto named = files.find(key);
    if (named == files.end()) {
      problems.push_back("file not listed: " + relative);
      continue;
    }
    std::ifstream in(it->path(), std::ios::binary);
    Bytes contents((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    uint32_t crc = Crc32(contents.data(), contents.size());
    bool same = false;
    // Several entries may share one key; contents that match any of them pass.
    for (const ListedEntry* entry : named->second)
      same = same || (entry->size == contents.size() && (!entry->crcKnown || entry->crc == crc));
    if (!same) problems.push_back("contents not as listed: " + relative);
  }
  return problems;
}

}  // namespace fixture
