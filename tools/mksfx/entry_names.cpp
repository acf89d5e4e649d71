#include "mksfx/entry_names.h"

#include "core/unicode_text.h"
#include "core/zip_records.h"
#include "mksfx/codepage.h"
#include "mksfx/names.h"

namespace mksfx {

namespace {

enum { UNICODE_PATH_VERSION = 1, UNICODE_PATH_HEADER = 5 };

bool IsAscii(const std::string& text) {
  for (char c : text)
    if (uint8_t(c) >= 0x80) return false;
  return true;
}

// Calls `visit` with each field's tag and data; false when the fields do not
// fill the area exactly (then nothing in it is trusted or changed).
template <typename Visit>
bool ForEachExtraField(const Bytes& extra, Visit visit) {
  size_t at = 0;
  while (at + 4 <= extra.size()) {
    uint16_t tag = Get16(&extra[at]);
    size_t size = Get16(&extra[at + 2]);
    if (at + 4 + size > extra.size()) return false;
    visit(tag, &extra[at + 4], size);
    at += 4 + size;
  }
  return at == extra.size();
}

// The UTF-8 name of a Unicode path field that was written for `stored`: a
// field whose CRC is of another name is stale and left unused.
bool UnicodePathName(const Bytes& extra, const std::string& stored, std::string* utf8) {
  bool found = false;
  uint32_t crc = Crc32(reinterpret_cast<const uint8_t*>(stored.data()), stored.size());
  bool whole = ForEachExtraField(extra, [&](uint16_t tag, const uint8_t* data, size_t size) {
    if (found || tag != ZIP_EXTRA_UNICODE_PATH || size < UNICODE_PATH_HEADER) return;
    if (data[0] != UNICODE_PATH_VERSION || Get32(data + 1) != crc) return;
    utf8->assign(reinterpret_cast<const char*>(data + UNICODE_PATH_HEADER),
                 size - UNICODE_PATH_HEADER);
    found = true;
  });
  return whole && found;
}

void DropUnicodePath(Bytes& extra) {
  Bytes kept;
  bool whole = ForEachExtraField(extra, [&](uint16_t tag, const uint8_t* data, size_t size) {
    if (tag == ZIP_EXTRA_UNICODE_PATH) return;
    Append16(kept, tag);
    Append16(kept, uint16_t(size));
    AppendBytes(kept, data, size);
  });
  if (whole) extra = kept;
}

// Archives from Unix often hold UTF-8 names without saying so.
std::string Utf8Hint(const std::string& stored) {
  std::string utf8;
  if (!CodePageToUtf8(stored, CODEPAGE_UTF8, &utf8)) return "";
  return " (it reads as UTF-8 \"" + utf8 +
         "\": give --from-codepage 65001 for an archive whose UTF-8 names are "
         "not marked)";
}

// The name as Unicode text; `unmarked` tells that it was read in the code
// page of unmarked names.
std::string UnicodeName(const SourceEntry& e, const NameOptions& options, bool* unmarked) {
  std::string utf8;
  *unmarked = false;
  if ((e.local.generalFlags | e.central.generalFlags) & ZIP_FLAG_UTF8) return e.name;
  if (UnicodePathName(e.localExtra, e.name, &utf8) ||
      UnicodePathName(e.centralExtra, e.name, &utf8))
    return utf8;
  if (IsAscii(e.name)) return e.name;
  *unmarked = true;
  if (!CodePageToUtf8(e.name, options.fromCodePage, &utf8))
    Fail("entry name " + Quoted(e.name) + " is not text in code page " +
         std::to_string(options.fromCodePage) + Utf8Hint(e.name));
  return utf8;
}

// The name in the image's code page. The way back must give the same text,
// so that nothing was approximated. `stored` is the name as the archive holds
// it, for a hint when it was `unmarked`.
std::string InImageCodePage(const std::string& utf8, const std::string& stored, bool unmarked,
                            const NameOptions& options) {
  std::string converted, back;
  if (!CodePageToUtf8(utf8, CODEPAGE_UTF8, &back))
    Fail("entry name " + Quoted(utf8) + " is not valid UTF-8");
  if (Utf8ToCodePage(utf8, options.codePage, &converted) &&
      CodePageToUtf8(converted, options.codePage, &back) && back == utf8)
    return converted;
  std::string hint = unmarked ? Utf8Hint(stored) : "";
  if (hint.empty()) hint = "; give the code page of the Windows it is meant for with --codepage";
  Fail("entry " + Quoted(utf8) + " has no name in code page " + std::to_string(options.codePage) +
       hint);
}

std::string ImageName(const std::string& utf8, const std::string& stored, bool unmarked,
                      const NameOptions& options) {
  std::string problem = NameProblem(utf8, CODEPAGE_UTF8);
  if (!problem.empty()) Fail("entry " + Quoted(utf8) + " has a name the stub refuses: " + problem);
  std::string page = std::to_string(options.codePage);
  std::string name = IsAscii(utf8) ? utf8 : InImageCodePage(utf8, stored, unmarked, options);
  // In a double-byte code page a trail byte may read as '\' byte by byte.
  problem = NameProblem(name, options.codePage);
  if (!problem.empty())
    Fail("entry " + Quoted(utf8) + " has a name the stub refuses in code page " + page + ": " +
         problem);
  if (name.size() > ZIP_NAME_MAX)
    Fail("entry name longer than 200 bytes: " + Quoted(utf8) + " takes " +
         std::to_string(name.size()) + " bytes in code page " + page);
  return name;
}

// The name as it stays, in UTF-8: judged by the stub's rules as Windows NT
// takes it, in UTF-16.
std::string Utf8ImageName(const std::string& utf8) {
  std::string problem = Utf8Problem(utf8);
  if (!problem.empty()) Fail("entry name " + QuotedUtf8(utf8) + " is not valid UTF-8: " + problem);
  problem = NameProblem(utf8, CODEPAGE_UTF8);
  if (!problem.empty()) Fail("entry " + Quoted(utf8) + " has a name the stub refuses: " + problem);
  // The stub reads a UTF-8 name of at most 600 bytes (200 characters of
  // up to three bytes); the UTF-16 form it joins to the folder is shorter.
  if (utf8.size() > ZIP_UTF8_NAME_MAX)
    Fail("entry name longer than 600 bytes: " + Quoted(utf8) + " takes " +
         std::to_string(utf8.size()) + " bytes as UTF-8 (" +
         std::to_string(Utf16Length(utf8.c_str())) + " UTF-16 units)");
  return utf8;
}

}  // namespace

void ConvertEntryNames(SourceArchive& archive, const NameOptions& options) {
  std::vector<std::string> utf8Names;
  uint16_t marked = options.unicode ? uint16_t(ZIP_FLAG_UTF8) : uint16_t(0);
  for (SourceEntry& e : archive.entries) {
    bool unmarked;
    std::string utf8 = UnicodeName(e, options, &unmarked);
    utf8Names.push_back(utf8);
    std::string name =
        options.unicode ? Utf8ImageName(utf8) : ImageName(utf8, e.name, unmarked, options);
    e.name = e.centralName = name;
    e.local.nameLength = e.central.nameLength = uint16_t(name.size());
    e.local.generalFlags = uint16_t((e.local.generalFlags & ~ZIP_FLAG_UTF8) | marked);
    e.central.generalFlags = uint16_t((e.central.generalFlags & ~ZIP_FLAG_UTF8) | marked);
    DropUnicodePath(e.localExtra);
    DropUnicodePath(e.centralExtra);
    e.local.extraLength = uint16_t(e.localExtra.size());
    e.central.extraLength = uint16_t(e.centralExtra.size());
  }
  // With the Overwrite box checked a later entry would silently replace an
  // earlier one; without it the user would be asked about a file in an
  // empty folder.
  std::string collision =
      NameCollision(utf8Names, options.unicode ? NameFolding::UTF16 : NameFolding::CODE_PAGE);
  if (!collision.empty()) Fail(collision);
}

}  // namespace mksfx
