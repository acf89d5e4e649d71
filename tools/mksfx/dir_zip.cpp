#include "mksfx/dir_zip.h"

#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>

#include "core/zip_records.h"
#include "mksfx/zip_input.h"

namespace fs = std::filesystem;

namespace mksfx {

namespace {

enum : uint16_t { MADE_BY_DOS_20 = 20, NEEDS_STORED = 10, NEEDS_DEFLATE = 20 };
enum : uint32_t { DOS_ATTR_FOLDER = 0x10, DOS_ATTR_ARCHIVE = 0x20 };

struct DirEntry {
  std::string name;  // relative, '/' separators, folders end in '/'
  std::string path;  // on the host
};

void Collect(const std::string& root, const std::string& relative, std::vector<DirEntry>& out) {
  std::error_code error;
  fs::directory_iterator it(relative.empty() ? root : root + "/" + relative, error);
  if (error) Fail("cannot read the folder " + root + "/" + relative + ": " + error.message());
  for (; it != fs::directory_iterator(); it.increment(error)) {
    std::string name = it->path().filename().string();
    std::string child = relative.empty() ? name : relative + "/" + name;
    std::string path = it->path().string();
    fs::file_status status = fs::status(it->path(), error);
    if (error) Fail("cannot examine " + path + ": " + error.message());
    if (fs::is_directory(status)) {
      if (fs::is_symlink(it->symlink_status()))
        Fail(path + " is a link to a folder; links to folders are not followed");
      out.push_back({child + "/", path});
      Collect(root, child, out);
    } else if (fs::is_regular_file(status)) {
      out.push_back({child, path});
    } else {
      Fail(path + " is neither a file nor a folder");
    }
  }
  if (error) Fail("cannot read the folder " + root + "/" + relative + ": " + error.message());
}

// MS-DOS date and time of the file's modification time, in UTC so that the
// archive does not depend on the builder's time zone.
void DosTimeOf(const std::string& path, uint16_t* time, uint16_t* date) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) Fail("cannot examine " + path + ": " + strerror(errno));
  struct tm t;
  time_t seconds = info.st_mtime;
  gmtime_r(&seconds, &t);
  int year = t.tm_year + 1900;
  if (year < 1980) {
    *date = (0 << 9) | (1 << 5) | 1;  // 1980-01-01 00:00:00, the earliest DOS date
    *time = 0;
    return;
  }
  if (year > 2107) {
    *date = uint16_t((127 << 9) | (12 << 5) | 31);
    *time = uint16_t((23 << 11) | (59 << 5) | 29);
    return;
  }
  *date = uint16_t((year - 1980) << 9 | (t.tm_mon + 1) << 5 | t.tm_mday);
  *time = uint16_t(t.tm_hour << 11 | t.tm_min << 5 | t.tm_sec / 2);
}

// Raw Deflate at level 9; empty when it would not be smaller than the input.
Bytes Deflate(const Bytes& data) {
  if (data.empty()) return Bytes();
  z_stream z;
  memset(&z, 0, sizeof z);
  if (deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) Fail("zlib failed to start");
  Bytes out(deflateBound(&z, uLong(data.size())));
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = uInt(data.size());
  z.next_out = out.data();
  z.avail_out = uInt(out.size());
  int result = deflate(&z, Z_FINISH);
  size_t produced = out.size() - z.avail_out;
  deflateEnd(&z);
  if (result != Z_STREAM_END) Fail("zlib failed to compress");
  if (produced >= data.size()) return Bytes();
  out.resize(produced);
  return out;
}

struct BuiltEntry {
  ZipCentralHeader central;
  std::string name;
};

BuiltEntry AppendEntry(Bytes& zip, const DirEntry& entry) {
  if (entry.name.size() > ZIP_NAME_MAX) Fail("entry name longer than 200 bytes: " + entry.name);
  bool folder = entry.name.back() == '/';
  Bytes data;
  if (!folder) data = ReadWholeFile(entry.path);
  Bytes packed = Deflate(data);
  bool deflated = !packed.empty();
  const Bytes& stored = deflated ? packed : data;

  ZipLocalHeader local = {};
  local.versionNeeded = deflated ? NEEDS_DEFLATE : NEEDS_STORED;
  local.method = deflated ? ZIP_METHOD_DEFLATE : ZIP_METHOD_STORED;
  DosTimeOf(entry.path, &local.modTime, &local.modDate);
  local.crc32 = Crc32(data.data(), data.size());
  local.compressedSize = uint32_t(stored.size());
  local.uncompressedSize = uint32_t(data.size());
  local.nameLength = uint16_t(entry.name.size());

  BuiltEntry built;
  built.name = entry.name;
  ZipCentralHeader& c = built.central;
  c = {};
  c.versionMadeBy = MADE_BY_DOS_20;
  c.versionNeeded = local.versionNeeded;
  c.method = local.method;
  c.modTime = local.modTime;
  c.modDate = local.modDate;
  c.crc32 = local.crc32;
  c.compressedSize = local.compressedSize;
  c.uncompressedSize = local.uncompressedSize;
  c.nameLength = local.nameLength;
  c.externalAttributes = folder ? DOS_ATTR_FOLDER : DOS_ATTR_ARCHIVE;
  c.localHeaderOffset = uint32_t(zip.size());

  Append32(zip, ZIP_SIG_LOCAL);
  AppendBytes(zip, &local, sizeof local);
  AppendBytes(zip, built.name.data(), built.name.size());
  AppendBytes(zip, stored.data(), stored.size());
  if (zip.size() > 0xFFFFFFFFull)
    Fail("the folder holds more than 4 GiB once zipped; such archives need Zip64");
  return built;
}

}  // namespace

Bytes ZipDirectory(const std::string& root) {
  std::vector<DirEntry> entries;
  Collect(root, "", entries);
  std::sort(entries.begin(), entries.end(),
            [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  if (entries.size() > 0xFFFF)
    Fail("the folder holds more than 65535 files and folders; such archives need Zip64");

  Bytes zip;
  std::vector<BuiltEntry> built;
  for (const DirEntry& entry : entries) built.push_back(AppendEntry(zip, entry));
  uint32_t centralOffset = uint32_t(zip.size());
  for (const BuiltEntry& b : built) {
    Append32(zip, ZIP_SIG_CENTRAL);
    AppendBytes(zip, &b.central, sizeof b.central);
    AppendBytes(zip, b.name.data(), b.name.size());
  }
  ZipEndRecord end = {};
  end.entriesOnDisk = end.totalEntries = uint16_t(built.size());
  end.centralDirectorySize = uint32_t(zip.size() - centralOffset);
  end.centralDirectoryOffset = centralOffset;
  Append32(zip, ZIP_SIG_END);
  AppendBytes(zip, &end, sizeof end);
  if (zip.size() > 0xFFFFFFFFull)
    Fail("the folder holds more than 4 GiB once zipped; such archives need Zip64");
  return zip;
}

}  // namespace mksfx
