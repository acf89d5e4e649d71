// The version resource an image may carry (--version-info): the fields the
// publisher gives, the VS_VERSIONINFO bytes Windows shows in a program's
// properties, and those bytes read back for --list and --verify.
#ifndef MKSFX_VERSION_INFO_H
#define MKSFX_VERSION_INFO_H

#include <stdint.h>

#include <string>
#include <utility>
#include <vector>

#include "mksfx/bytes.h"

namespace mksfx {

enum : uint16_t {
  RT_VERSION_ID = 16,
  VERSION_RESOURCE_NAME = 1,          // VS_VERSION_INFO
  VERSION_DEFAULT_LANGUAGE = 0x0409,  // U.S. English
  VERSION_CODEPAGE_UNICODE = 1200,
};

// A value takes at most this many UTF-16 units: nine of them keep the
// resource far below the 64 KiB its 16-bit lengths can describe.
enum { VERSION_VALUE_MAX_UNITS = 1024 };

// What --version-info gave. Values are UTF-8; the string table is written
// in a fixed order of keys, so the order of the options does not matter.
struct VersionInfo {
  bool given = false;                                        // --version-info came at least once
  std::vector<std::pair<std::string, std::string>> strings;  // key and value, keys unique
  uint16_t language = VERSION_DEFAULT_LANGUAGE;              // of the string table and the resource
  int codePage = 0;                                          // of the string table; 0: the image's
};

// Takes one "KEY=VALUE"; a key given before is replaced. False with the
// reason for an unknown key, a malformed version, a language or code page
// that is none, a value that is not UTF-8, empty or too long.
bool SetVersionField(VersionInfo* info, const std::string& keyValue, std::string* reason);

// True when the publisher gave anything at all.
inline bool HasVersionInfo(const VersionInfo& info) { return info.given; }

// The resource's bytes; `imageCodePage` stands in for a code page not given.
Bytes VersionResource(const VersionInfo& info, int imageCodePage);

// A version resource as read from a file.
struct VersionFacts {
  uint16_t fileVersion[4] = {0, 0, 0, 0};  // the fixed part's numbers
  uint16_t productVersion[4] = {0, 0, 0, 0};
  uint32_t tableLanguage = 0;  // the first string table's key
  uint32_t tableCodePage = 0;
  std::vector<std::pair<std::string, std::string>> strings;  // of that table, as UTF-8
  std::vector<uint32_t> translations;  // language | code page << 16, from VarFileInfo
};

// Reads a VS_VERSIONINFO; false with the reason when it is damaged.
bool ReadVersionResource(const Bytes& data, VersionFacts* facts, std::string* reason);

// What disagrees inside a resource that reads: a dotted version string that
// differs from the fixed part, a table that the translations do not list.
// Empty when nothing does.
std::string VersionDisagreement(const VersionFacts& facts);

// "1.2.3.4".
std::string DottedVersion(const uint16_t numbers[4]);

}  // namespace mksfx

#endif
