#include "mksfx/dir_zip.h"

#include <string.h>
#include <time.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>

#include "core/zip_records.h"
#include "mksfx/entry_names.h"
#include "mksfx/host.h"
#include "mksfx/progress.h"
#include "mksfx/zip_input.h"

namespace fs = std::filesystem;

namespace mksfx {

namespace {

enum : uint16_t { MADE_BY_DOS_20 = 20, NEEDS_STORED = 10, NEEDS_DEFLATE = 20 };
enum : uint32_t { DOS_ATTR_FOLDER = 0x10, DOS_ATTR_ARCHIVE = 0x20 };
const size_t kDeflatePiece = 1 << 20;
const size_t kMostEntries = 0xFFFF;  // without Zip64

// The trailing '/' in `name` is the only mark of a folder here; AppendEntry tests for it. `path`
// never carries that slash.
struct DirEntry {
  std::string name;  // relative, UTF-8, '/' separators, folders end in '/'
  std::string path;  // on the host, UTF-8
  uint64_t size;
  int64_t modified;
};

// Folders count as size 0, so that the progress total adds up file bytes only.
DirEntry Examined(const std::string& name, const std::string& path) {
  PathInfo info = ExaminePath(path);
  if (!info.exists) Fail("cannot examine " + path);
  return {name, path, info.folder ? 0 : info.size, info.modified};
}

// The walk of the input folder. Links are followed, to files and to folders
// alike, as long as they stay inside the folder: a link that leads out of
// it would put files in the image that nobody chose by naming the folder,
// and one that leads back to a folder the walk is in would never end.
struct FolderWalk {
  std::string root;               // the input folder as given
  std::string realRoot;           // where it leads, links followed
  std::vector<std::string> open;  // where each folder being walked leads, outermost first
  std::vector<DirEntry>* out;     // every file and folder found so far
};

// True when `path` is `folder` or lies inside it.
bool Holds(const std::string& folder, const std::string& path) {
  if (path.compare(0, folder.size(), folder) != 0) return false;
  return path.size() == folder.size() || folder.back() == '/' || path[folder.size()] == '/';
}

std::string Joined(const std::string& folder, const std::string& name) {
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// Where the entry at `path` leads; refuses a link that leaves the folder or
// leads nowhere.
std::string LeadsTo(const FolderWalk& walk, const std::string& path, const std::string& plain) {
  if (!IsLink(path)) return plain;
  std::string real = RealPath(path);
  if (real.empty()) Fail(path + " is a link that leads nowhere");
  if (!Holds(walk.realRoot, real))
    Fail(path + " is a link to " + real + ", outside the folder " + walk.root +
         "; links that leave the folder are not followed");
  return real;
}

void Collect(FolderWalk& walk, const std::string& relative) {
  std::string folder = relative.empty() ? walk.root : walk.root + "/" + relative;
  std::error_code error;
  fs::directory_iterator it(fs::u8path(folder), error);
  if (error) Fail("cannot read the folder " + folder + ": " + error.message());
  for (; it != fs::directory_iterator(); it.increment(error)) {
    std::string name = it->path().filename().u8string();
    std::string child = relative.empty() ? name : relative + "/" + name;
    std::string path = folder + "/" + name;
    std::string real = LeadsTo(walk, path, Joined(walk.open.back(), name));
    fs::file_status status = fs::status(it->path(), error);
    if (error) Fail("cannot examine " + path + ": " + error.message());
    if (fs::is_directory(status)) {
      for (const std::string& open : walk.open)
        if (Holds(real, open))
          Fail(path + " is a link to " + real +
               ", a folder it lies in; links that loop are not followed");
      walk.out->push_back(Examined(child + "/", path));
      walk.open.push_back(real);
      Collect(walk, child);
      walk.open.pop_back();
    } else if (fs::is_regular_file(status)) {
      walk.out->push_back(Examined(child, path));
    } else {
      Fail(path + " is neither a file nor a folder");
    }
    // Links may name one folder many times over: stop at the limit, not
    // after walking them all.
    if (walk.out->size() > kMostEntries)
      Fail("the folder holds more than 65535 files and folders; such archives need Zip64");
  }
  if (error) Fail("cannot read the folder " + folder + ": " + error.message());
}

// MS-DOS date and time as Info-ZIP makes them: odd seconds rounded up (DOS
// times count two seconds), local time, clamped to 1980..2107.
void DosTimeOf(int64_t seconds, const FolderTimes& times, uint16_t* time, uint16_t* date) {
  if (times.reproducible && seconds > times.latest) seconds = times.latest;
  // Rounding the whole count rather than the seconds field lets the carry run through: 23:59:59
  // becomes 00:00:00 of the next day. It comes after the clamp, so an odd `latest` of 101 is
  // stored as 102.
  seconds += seconds & 1;
  struct tm t;
  bool known = times.reproducible ? UtcCalendar(seconds, &t) : LocalCalendar(seconds, &t);
  int year = known ? t.tm_year + 1900 : 1980;
  // A time that could not be broken down is treated like one before 1980, and `t` is not read in
  // that case.
  if (!known || year < 1980) {
    *date = (0 << 9) | (1 << 5) | 1;  // 1980-01-01 00:00:00, the earliest DOS date
    *time = 0;
    return;
  }
  // The year field has seven bits counted from 1980, so 1980 + 127 = 2107 is the last year it can
  // hold.
  if (year > 2107) {
    *date = uint16_t((127 << 9) | (12 << 5) | 31);
    *time = uint16_t((23 << 11) | (59 << 5) | 29);
    return;
  }
  *date = uint16_t((year - 1980) << 9 | (t.tm_mon + 1) << 5 | t.tm_mday);
  *time = uint16_t(t.tm_hour << 11 | t.tm_min << 5 | t.tm_sec / 2);
}

// Raw Deflate at level 9; empty when it would not be smaller than the input.
// Fed in pieces so that the progress bar moves within a large file; `before`
// is the amount of work done before this file.
Bytes Deflate(const Bytes& data, uint64_t before) {
  if (data.empty()) return Bytes();
  z_stream z;
  memset(&z, 0, sizeof z);
  if (deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    Fail("zlib failed to start");
  Bytes out(deflateBound(&z, uLong(data.size())));
  z.next_in = const_cast<Bytef*>(data.data());
  z.next_out = out.data();
  z.avail_out = uInt(out.size());
  size_t fed = 0;
  int result = Z_OK;
  while (result == Z_OK) {
    size_t piece = data.size() - fed < kDeflatePiece ? data.size() - fed : kDeflatePiece;
    z.avail_in = uInt(piece);
    fed += piece;
    result = deflate(&z, fed == data.size() ? Z_FINISH : Z_NO_FLUSH);
    if (result == Z_OK && z.avail_in != 0) break;  // no room left: cannot happen within the bound
    ProgressUpdate(before + fed);
  }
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

BuiltEntry AppendEntry(Bytes& zip, const DirEntry& entry, const FolderTimes& times,
                       uint64_t before) {
  if (entry.name.size() > 0xFFFF) Fail("entry name too long: " + entry.name);
  bool folder = entry.name.back() == '/';
  Bytes data;
  if (!folder) data = ReadWholeFile(entry.path);
  Bytes packed = Deflate(data, before);
  bool deflated = !packed.empty();
  const Bytes& stored = deflated ? packed : data;

  ZipLocalHeader local = {};
  local.versionNeeded = deflated ? NEEDS_DEFLATE : NEEDS_STORED;
  local.generalFlags = ZIP_FLAG_UTF8;
  local.method = deflated ? ZIP_METHOD_DEFLATE : ZIP_METHOD_STORED;
  DosTimeOf(entry.modified, times, &local.modTime, &local.modDate);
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
  c.generalFlags = local.generalFlags;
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

Bytes ZipDirectory(const std::string& root, const FolderTimes& times) {
  std::vector<DirEntry> entries;
  FolderWalk walk;
  walk.root = root;
  walk.realRoot = RealPath(root);
  if (walk.realRoot.empty()) Fail("cannot read the folder " + root);
  walk.open.push_back(walk.realRoot);
  walk.out = &entries;
  Collect(walk, "");
  if (entries.empty())
    Fail("the folder " + root + " holds no files or folders; an image needs at least one entry");
  std::sort(entries.begin(), entries.end(),
            [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  if (entries.size() > kMostEntries)
    Fail("the folder holds more than 65535 files and folders; such archives need Zip64");

  uint64_t total = 0, done = 0;
  for (const DirEntry& entry : entries) total += entry.size;
  ProgressBegin("zipping", total);
  Bytes zip;
  std::vector<BuiltEntry> built;
  for (const DirEntry& entry : entries) {
    built.push_back(AppendEntry(zip, entry, times, done));
    done += entry.size;
    ProgressUpdate(done);
  }
  ProgressEnd();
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
