// Searching, folder creation, drive types and volume labels. Every search
// and folder creation is recorded so tests can check which prefixes the
// logic probed.
#include <ctype.h>
#include <dirent.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "platform/native/internal.h"
#include "platform/native/native_control.h"

namespace native {
namespace detail {
namespace {

std::vector<PathCall> gPathCalls;
std::set<intptr_t> gSearches;
intptr_t gNextSearch = 0x5000;

int Lower(char c) { return tolower((unsigned char)c); }

int Lower(WCHAR c) { return c < 0x80 ? tolower(c) : c; }

// '?' stands for one byte of an ANSI name and, as on Windows, one UTF-16
// unit of a wide one.
template <typename Unit>
bool GlobMatches(const Unit* pattern, const Unit* name) {
  const Unit* starPattern = nullptr;
  const Unit* starName = nullptr;
  while (*name) {
    if (*pattern == '*') {
      starPattern = ++pattern;
      starName = name;
    } else if (*pattern == '?' || (*pattern && Lower(*pattern) == Lower(*name))) {
      ++pattern;
      ++name;
    } else if (starPattern) {
      pattern = starPattern;
      name = ++starName;
    } else {
      return false;
    }
  }
  while (*pattern == '*') ++pattern;
  return *pattern == 0;
}

bool GlobMatches(const std::string& pattern, const std::string& name, PathText form) {
  if (form == ANSI_PATH) return GlobMatches(pattern.c_str(), name.c_str());
  WideText widePattern = WideOf(pattern, true);
  WideText wideName = WideOf(name, IsUtf8(name));
  widePattern.push_back(0);
  wideName.push_back(0);
  return GlobMatches(widePattern.data(), wideName.data());
}

// Windows patterns: case ignored; a final ".*" may also match nothing
// ("*.*" matches every name, "a.*" matches "a"); a final "." matches names
// without an extension ("*." matches "readme").
bool PatternMatches(const std::string& pattern, const std::string& name, PathText form) {
  if (GlobMatches(pattern, name, form)) return true;
  size_t n = pattern.size();
  if (n >= 2 && pattern.compare(n - 2, 2, ".*") == 0)
    return GlobMatches(pattern.substr(0, n - 2), name, form);
  if (n >= 1 && pattern[n - 1] == '.' && name.find('.') == std::string::npos)
    return GlobMatches(pattern.substr(0, n - 1), name, form);
  return false;
}

bool LessNoCase(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](char x, char y) { return Lower(x) < Lower(y); });
}

// The names in a host folder in the order a search meets them: "." and ".."
// first (below the root), then the rest without regard to case.
std::vector<std::string> FolderNames(const std::string& host, bool isRoot) {
  std::vector<std::string> names;
  DIR* dir = opendir(host.c_str());
  if (!dir) return names;
  while (struct dirent* item = readdir(dir)) {
    std::string name = item->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end(), LessNoCase);
  if (!isRoot) names.insert(names.begin(), {".", ".."});
  return names;
}

// Everything but the names, which the A and W forms give differently. A
// host symbolic link stands for a Windows link: the reparse-point bit on
// the facts of what it leads to.
template <typename FindData>
void FillFoundFacts(const struct stat& info, bool isLink, FindData* found) {
  memset(found, 0, sizeof *found);
  if (isLink) found->dwFileAttributes = FILE_ATTRIBUTE_REPARSE_POINT;
  if (S_ISDIR(info.st_mode)) {
    found->dwFileAttributes |= FILE_ATTRIBUTE_DIRECTORY;
  } else {
    found->dwFileAttributes |= FILE_ATTRIBUTE_ARCHIVE;
    if (!(info.st_mode & S_IWUSR)) found->dwFileAttributes |= FILE_ATTRIBUTE_READONLY;
    unsigned long long size = (unsigned long long)info.st_size;
    found->nFileSizeLow = (DWORD)size;
    found->nFileSizeHigh = (DWORD)(size >> 32);
  }
  found->ftCreationTime = FileTimeOf(info.st_ctim);
  found->ftLastAccessTime = FileTimeOf(info.st_atim);
  found->ftLastWriteTime = FileTimeOf(info.st_mtim);
}

void FillFound(const std::string& name, const struct stat& info, bool isLink,
               WIN32_FIND_DATAA* found) {
  FillFoundFacts(info, isLink, found);
  size_t length = std::min(name.size(), (size_t)MAX_PATH - 1);
  memcpy(found->cFileName, name.data(), length);
}

// A host name that is not UTF-8 was made by an A call: its bytes are the
// ANSI code page's.
void FillFound(const std::string& name, const struct stat& info, bool isLink,
               WIN32_FIND_DATAW* found) {
  FillFoundFacts(info, isLink, found);
  CopyWide(WideOf(name, IsUtf8(name)), found->cFileName, MAX_PATH);
}

// What a search finds at `host`, false for nothing: the item's status, or
// for a link the status of what it leads to, as Windows gives a symbolic
// link's attributes; a link that leads nowhere is still there, as an empty
// file.
bool LookAt(const std::string& host, struct stat* info, bool* isLink) {
  if (lstat(host.c_str(), info) != 0) return false;
  *isLink = S_ISLNK(info->st_mode);
  if (*isLink && stat(host.c_str(), info) != 0) {
    info->st_mode = S_IFREG | 0644;
    info->st_size = 0;
  }
  return true;
}

// The item a search for `path` finds: its name and host status, and
// whether it is a link.
bool FindItem(LPCSTR path, PathText form, std::string* name, struct stat* info, bool* isLink) {
  WinPath resolved;
  if (!ResolvePath(path, &resolved, form) || !NamesAreValid(resolved, true, form)) return false;
  // A root, or any path that ends in a separator, names no item.
  if (resolved.parts.empty() || resolved.trailingSeparator) return false;
  int folderCount = (int)resolved.parts.size() - 1;
  const std::string& last = resolved.parts.back();
  if (last.find_first_of("*?") == std::string::npos) {
    // An item that exists with its names exactly as given is the one the
    // name-by-name match would find: one call answers.
    std::string exact = HostRoot(resolved.root);
    for (const std::string& part : resolved.parts) exact += "/" + part;
    if (LookAt(exact, info, isLink)) {
      *name = last;
      return true;
    }
    std::string item = HostPathOf(resolved, -1, true);
    if (!LookAt(item, info, isLink)) return false;
    *name = item.substr(item.rfind('/') + 1);
    return true;
  }
  std::string host = HostPathOf(resolved, folderCount);
  for (const std::string& candidate : FolderNames(host, folderCount == 0)) {
    if (PatternMatches(last, candidate, form) && LookAt(host + "/" + candidate, info, isLink)) {
      *name = candidate;
      return true;
    }
  }
  return false;
}

// "X:\" (or "X:/", or "X:") to its letter; 0 for anything else.
char DriveLetterOfRoot(LPCSTR root) {
  if (!root) return CurrentRoot().size() == 2 ? CurrentRoot()[0] : 0;
  if (!isalpha((unsigned char)root[0]) || root[1] != ':') return 0;
  if (root[2] && !(IsSeparator(root[2]) && root[3] == 0)) return 0;
  return (char)toupper((unsigned char)root[0]);
}

bool IsFolder(const std::string& host) {
  struct stat info;
  return !host.empty() && stat(host.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

void CopyBounded(const std::string& text, LPSTR buffer, DWORD size) {
  if (!buffer || size == 0) return;
  size_t length = std::min(text.size(), (size_t)size - 1);
  memcpy(buffer, text.data(), length);
  buffer[length] = 0;
}

template <typename FindData>
HANDLE FindFirst(const char* path, PathText form, FindData* found) {
  std::string name;
  struct stat info;
  bool isLink = false;
  if (!found || !FindItem(path, form, &name, &info, &isLink)) return INVALID_HANDLE_VALUE;
  FillFound(name, info, isLink, found);
  intptr_t search = gNextSearch++;
  gSearches.insert(search);
  return (HANDLE)search;
}

void RecordPathCall(const char* op, const std::string& path) {
  if (KeepingCallRecords()) gPathCalls.push_back({op, path});
}

// One folder; fails when it exists (also as a file) or its parent is missing.
BOOL MakeFolder(const char* path, PathText form) {
  WinPath resolved;
  if (!ResolvePath(path, &resolved, form) || !NamesAreValid(resolved, false, form) ||
      resolved.parts.empty())
    return FALSE;
  std::string host = HostPathOf(resolved);
  return mkdir(host.c_str(), 0755) == 0 ? TRUE : FALSE;
}

// One empty folder, not a link to one.
BOOL RemoveFolder(const char* path, PathText form) {
  WinPath resolved;
  if (!ResolvePath(path, &resolved, form) || !NamesAreValid(resolved, false, form) ||
      resolved.parts.empty())
    return FALSE;
  std::string host = HostPathOf(resolved);
  struct stat info;
  if (lstat(host.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return FALSE;
  return rmdir(host.c_str()) == 0 ? TRUE : FALSE;
}

}  // namespace

void ResetFolders() {
  gPathCalls.clear();
  gSearches.clear();
}

}  // namespace detail

const std::vector<PathCall>& PathCalls() { return detail::gPathCalls; }

}  // namespace native

HANDLE FindFirstFileA(LPCSTR path, WIN32_FIND_DATAA* found) {
  native::detail::RecordPathCall("find", path ? path : "");
  return native::detail::FindFirst(path, native::detail::ANSI_PATH, found);
}

// The path is recorded as UTF-8; an unpaired surrogate in it (recorded as
// U+FFFD) fails with ERROR_INVALID_NAME.
HANDLE FindFirstFileW(LPCWSTR path, WIN32_FIND_DATAW* found) {
  native::detail::RecordPathCall("find", native::detail::ShownUtf8(path, -1));
  std::string utf8;
  if (!path || !native::detail::Utf8OfWide(path, -1, &utf8)) {
    SetLastError(ERROR_INVALID_NAME);
    return INVALID_HANDLE_VALUE;
  }
  return native::detail::FindFirst(utf8.c_str(), native::detail::UTF8_PATH, found);
}

BOOL FindClose(HANDLE search) {
  return native::detail::gSearches.erase((intptr_t)search) ? TRUE : FALSE;
}

BOOL CreateDirectoryA(LPCSTR path, void* security) {
  (void)security;
  native::detail::RecordPathCall("mkdir", path ? path : "");
  return native::detail::MakeFolder(path, native::detail::ANSI_PATH);
}

// Recorded and refused like FindFirstFileW.
BOOL CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES security) {
  (void)security;
  native::detail::RecordPathCall("mkdir", native::detail::ShownUtf8(path, -1));
  std::string utf8;
  if (!path || !native::detail::Utf8OfWide(path, -1, &utf8)) {
    SetLastError(ERROR_INVALID_NAME);
    return FALSE;
  }
  return native::detail::MakeFolder(utf8.c_str(), native::detail::UTF8_PATH);
}

BOOL RemoveDirectoryA(LPCSTR path) {
  native::detail::RecordPathCall("rmdir", path ? path : "");
  return native::detail::RemoveFolder(path, native::detail::ANSI_PATH);
}

// Recorded and refused like FindFirstFileW.
BOOL RemoveDirectoryW(LPCWSTR path) {
  native::detail::RecordPathCall("rmdir", native::detail::ShownUtf8(path, -1));
  std::string utf8;
  if (!path || !native::detail::Utf8OfWide(path, -1, &utf8)) {
    SetLastError(ERROR_INVALID_NAME);
    return FALSE;
  }
  return native::detail::RemoveFolder(utf8.c_str(), native::detail::UTF8_PATH);
}

UINT GetDriveTypeA(LPCSTR root) {
  if (root && native::detail::IsSeparator(root[0]) && native::detail::IsSeparator(root[1])) {
    native::detail::WinPath resolved;
    if (!native::detail::ResolvePath(root, &resolved) || !resolved.parts.empty())
      return DRIVE_NO_ROOT_DIR;
    return native::detail::IsFolder(native::detail::HostRoot(resolved.root)) ? DRIVE_REMOTE
                                                                             : DRIVE_NO_ROOT_DIR;
  }
  char letter = native::detail::DriveLetterOfRoot(root);
  if (!letter) return DRIVE_NO_ROOT_DIR;
  native::detail::DriveSetup drive = native::detail::DriveOf(letter);
  if (!native::detail::IsFolder(drive.hostFolder)) return DRIVE_NO_ROOT_DIR;
  return drive.removable ? DRIVE_REMOVABLE : DRIVE_FIXED;
}

// Only drive roots carry labels; a drive without one (or whose host folder
// is missing: no disk in the drive) fails. The label is cut to the buffer.
BOOL GetVolumeInformationA(LPCSTR root, LPSTR label, DWORD labelSize, DWORD* serial,
                           DWORD* maxComponent, DWORD* fsFlags, LPSTR fsName, DWORD fsNameSize) {
  char letter = native::detail::DriveLetterOfRoot(root);
  if (!letter || (root && !root[2])) return FALSE;
  native::detail::DriveSetup drive = native::detail::DriveOf(letter);
  if (drive.label.empty() || !native::detail::IsFolder(drive.hostFolder)) return FALSE;
  native::detail::CopyBounded(drive.label, label, labelSize);
  if (serial) *serial = 0x19800000u + (DWORD)letter;
  if (maxComponent) *maxComponent = 255;
  if (fsFlags) *fsFlags = 0;
  native::detail::CopyBounded("FAT", fsName, fsNameSize);
  return TRUE;
}
