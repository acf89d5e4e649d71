#include "mksfx/span_files.h"

#include <stdio.h>

#include "core/config.h"
#include "mksfx/host.h"
#include "mksfx/sfx_layout.h"

namespace mksfx {

namespace {

#ifdef _WIN32
// Windows takes either slash in a path; elsewhere a backslash is an ordinary character in a name.
const char kSeparators[] = "/\\";
#else
const char kSeparators[] = "/";
#endif

// `out/app.exe` gives `out`, `app.exe` gives `.`, and `/app.exe` gives `/` rather than an empty
// string.
std::string FolderPart(const std::string& path) {
  size_t slash = path.find_last_of(kSeparators);
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string NamePart(const std::string& path) {
  size_t slash = path.find_last_of(kSeparators);
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsFile(const std::string& path) { return ExaminePath(path).regular; }

// A folder with those above it that are not there yet: the -o path of a
// set may name a folder still to be made, as the disk folders are.
void MakeFolderChain(const std::string& path) {
  PathInfo info = ExaminePath(path);
  if (info.folder) return;
  std::string parent = FolderPart(path);
  if (!info.exists && parent != path) MakeFolderChain(parent);
  MakeFolder(path);
}

// A missing file is fine, but one that cannot be removed is an error: ReadSet could take a stale
// piece for part of the new set. `shown` is the shorter path for the message.
void RemoveLeftOver(const std::string& path, const std::string& shown, bool quiet) {
  if (!IsFile(path)) return;
  if (!RemoveFile(path)) Fail("cannot remove " + path + ", left from an earlier set");
  if (!quiet) printf("mksfx: removed %s, left from an earlier set\n", shown.c_str());
}

// Takes the first signature found. Without one, the zeroed block lacks SFX_MULTI_DISK, so ReadSet
// reports no set.
SfxConfig ConfigOfImage(const Bytes& image) {
  std::vector<uint32_t> found = FindConfigSignatures(image);
  if (found.empty()) {
    SfxConfig none = {};
    return none;
  }
  return ReadConfig(image, found[0]);
}

}  // namespace

SetPlace PlaceOfSet(const std::string& output) {
  SetPlace place;
  place.root = FolderPart(output);
  std::string name = NamePart(output);
  // The dot is sought in the name alone, so `v1.2/app` has the stem `app`. Just the last extension
  // goes: `app.tar.exe` gives `app.tar`.
  size_t dot = name.rfind('.');
  place.stem = dot == std::string::npos ? name : name.substr(0, dot);
  return place;
}

std::string SetFilePath(const SetPlace& place, int disk, const std::string& name) {
  std::string root = place.root;
  // A root such as `/` already ends in a separator and gets no second one.
  if (root.find_last_of(kSeparators) != root.size() - 1) root += "/";
  return root + DiskFolder(disk) + "/" + name;
}

void WriteSpanSet(const SetPlace& place, const SpanSet& set, bool quiet) {
  for (const SetFile& f : set.files) {
    MakeFolderChain(FolderPart(SetFilePath(place, f.disk, f.name)));
    WriteWholeFile(SetFilePath(place, f.disk, f.name), f.bytes);
  }
  // Pieces of the other kind on this set's disks (disk 1's image stays),
  // and every piece on the disks after its last.
  std::string exe = PieceName(place.stem, true), zip = PieceName(place.stem, false);
  for (int disk = 1; disk <= set.disks; disk++) {
    std::string other = set.exeParts || set.single ? zip : disk > 1 ? exe : "";
    if (!other.empty())
      RemoveLeftOver(SetFilePath(place, disk, other), DiskFolder(disk) + "/" + other, quiet);
  }
  for (int disk = set.disks + 1; disk <= SET_MAX_DISKS; disk++) {
    bool any = IsFile(SetFilePath(place, disk, exe)) || IsFile(SetFilePath(place, disk, zip));
    if (!any) break;
    RemoveLeftOver(SetFilePath(place, disk, exe), DiskFolder(disk) + "/" + exe, quiet);
    RemoveLeftOver(SetFilePath(place, disk, zip), DiskFolder(disk) + "/" + zip, quiet);
  }
}

void PrintSpanSet(const SetPlace& place, const SpanSet& set, uint64_t diskSize) {
  if (set.single) {
    printf(
        "mksfx: the image fits on one disk of %llu bytes: %s/%s is a single image, it asks for no "
        "disk label\n",
        (unsigned long long)diskSize, DiskFolder(1).c_str(), set.files[0].name.c_str());
    return;
  }
  printf("mksfx: a set of %d disks of at most %llu bytes, in %s; label each disk as shown:\n",
         set.disks, (unsigned long long)diskSize, place.root.c_str());
  int shown = 0;
  for (const SetFile& f : set.files) {
    std::string file = DiskFolder(f.disk) + "/" + f.name;
    std::string label = f.disk != shown ? "\"" + DiskLabel(f.disk) + "\"" : "";
    printf("  %-24s %10zu bytes  %s\n", file.c_str(), f.bytes.size(), label.c_str());
    shown = f.disk;
  }
}

bool ReadSet(const std::string& path, SetView* set, std::string* single) {
  SetPlace place;
  std::string imagePath = path;
  *single = path;
  if (ExaminePath(path).exists) {
    // The disk-1 image itself, in disk1/ below the set's folder.
    place = PlaceOfSet(path);
    place.root += "/..";
  } else {
    place = PlaceOfSet(path);
    imagePath = SetFilePath(place, 1, PieceName(place.stem, true));
    if (!IsFile(imagePath)) return false;
    *single = imagePath;
  }
  Bytes image = ReadWholeFile(imagePath);
  SfxConfig config = ConfigOfImage(image);
  if (!(config.flags & SFX_MULTI_DISK)) return false;

  bool exe = (config.flags & SFX_PARTS_ARE_EXE) != 0;
  std::string piece = PieceName(place.stem, exe);
  std::vector<Bytes> pieces;
  std::vector<std::string> files = {DiskFolder(1) + "/" + NamePart(imagePath)};
  // Disk 1's share ends where the piece table says, whatever follows it in
  // the file (a signature); without a table, at the file's end.
  std::vector<SetPiece> table = ReadPieceTable(image, config);
  uint64_t archiveEnd = exe ? image.size() : config.archiveStart;
  if (exe && !table.empty() && uint64_t(config.archiveStart) + table[0].size <= image.size())
    archiveEnd = uint64_t(config.archiveStart) + table[0].size;
  if (exe) {
    pieces.push_back(Bytes(image.begin(), image.begin() + long(archiveEnd)));
  } else {
    std::string first = SetFilePath(place, 1, piece);
    if (!IsFile(first)) Fail("the set's disk 1 holds no " + piece + " beside " + imagePath);
    pieces.push_back(ReadWholeFile(first));
    files.push_back(DiskFolder(1) + "/" + piece);
  }
  for (int disk = 2; disk <= SET_MAX_DISKS && IsFile(SetFilePath(place, disk, piece)); disk++) {
    pieces.push_back(ReadWholeFile(SetFilePath(place, disk, piece)));
    files.push_back(DiskFolder(disk) + "/" + piece);
  }
  *set = JoinSet(image, config.archiveStart, pieces, exe);
  set->image = image;
  set->imageArchiveEnd = archiveEnd;
  set->files = files;
  set->fileSizes.push_back(image.size());
  for (size_t k = exe ? 1 : 0; k < pieces.size(); k++) set->fileSizes.push_back(pieces[k].size());
  return true;
}

}  // namespace mksfx
