// Windows paths onto host folders: one host folder per drive letter or UNC
// share, a Windows-style current folder, and name matching without regard to
// case, so that the logic sees the same files it would see on Windows.
#include <ctype.h>
#include <dirent.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/native/internal.h"
#include "platform/native/native_control.h"

namespace native {
namespace detail {
namespace {

DriveSetup gDrives[26];
std::vector<std::pair<std::string, std::string>> gShares;  // "\\s\share", host
std::string gCurrentRoot = "C:";
std::vector<std::string> gCurrentParts;
bool gCurrentIsUtf8 = false;  // the names came from SetCurrentDirectoryW

bool EqualNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (tolower((unsigned char)a[i]) != tolower((unsigned char)b[i])) return false;
  return true;
}

bool EqualNoCase(const char* a, const std::string& b) {
  size_t i = 0;
  for (; a[i] != 0 && i < b.size(); ++i)
    if (tolower((unsigned char)a[i]) != tolower((unsigned char)b[i])) return false;
  return a[i] == 0 && i == b.size();
}

bool HasWildcard(const std::string& name) { return name.find_first_of("*?") != std::string::npos; }

std::string WithoutTrailingSlashes(std::string host) {
  while (host.size() > 1 && host.back() == '/') host.pop_back();
  return host;
}

// "\\server\share" with '\' separators and no trailing separator.
std::string NormalShare(const std::string& prefix) {
  std::string share = prefix;
  for (char& c : share)
    if (c == '/') c = '\\';
  while (!share.empty() && share.back() == '\\') share.pop_back();
  return share;
}

// One name of a path: "." stays, ".." climbs (never above the root), and,
// as on Windows, trailing dots and blanks are dropped from other names.
void AddName(std::string name, std::vector<std::string>* parts) {
  if (name == "..") {
    if (!parts->empty()) parts->pop_back();
    return;
  }
  if (name != "." && !HasWildcard(name)) {
    while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
  }
  if (name.empty() || name == ".") return;
  parts->push_back(std::move(name));
}

// Windows reads a path in characters: on a double-byte code page a trail
// byte of 0x5C is part of a name, not a separator.
void AddNames(const char* text, std::vector<std::string>* parts, PathText form) {
  const char* start = text;
  for (const char* p = text;; p = NextChar(p, form)) {
    if (*p == 0 || IsSeparator(*p)) {
      AddName(std::string(start, (size_t)(p - start)), parts);
      if (*p == 0) return;
      start = p + 1;
    }
  }
}

// Reads "\\server\share" at `text`; returns the rest of the text or nullptr.
const char* ParseShare(const char* text, std::string* root) {
  const char* p = text + 2;
  std::string server, share;
  while (*p && !IsSeparator(*p)) server += *p++;
  if (*p) ++p;
  while (*p && !IsSeparator(*p)) share += *p++;
  if (server.empty() || share.empty()) return nullptr;
  std::string wanted = "\\\\" + server + "\\" + share;
  for (const auto& entry : gShares) {
    if (EqualNoCase(entry.first, wanted)) {
      *root = entry.first;
      return p;
    }
  }
  return nullptr;
}

bool Exists(const std::string& host, struct stat* info) { return lstat(host.c_str(), info) == 0; }

bool Exists(const std::string& host) {
  struct stat info;
  return Exists(host, &info);
}

// The host name in `folder` of an entry whose name differs from `name` only
// in case; `exact` when there is none. The folder is read afresh each time,
// as a lookup on Windows would.
std::string CaseVariantIn(const std::string& folder, const std::string& name,
                          const std::string& exact) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return exact;
  std::string found = exact;
  while (struct dirent* item = readdir(dir)) {
    if (EqualNoCase(item->d_name, name)) {
      found = folder + "/" + item->d_name;
      break;
    }
  }
  closedir(dir);
  return found;
}

// The host name in `folder` for `name`: the exact name when it exists,
// else one that differs only in case, else the name as given.
std::string ChildOf(const std::string& folder, const std::string& name) {
  std::string exact = folder + "/" + name;
  if (Exists(exact) || HasWildcard(name)) return exact;
  return CaseVariantIn(folder, name, exact);
}

}  // namespace

const char* NextChar(const char* position, PathText form) {
  if (form == ANSI_PATH) return CharNextA(position);
  if (*position == '\0') return position;
  const char* next = position + 1;
  while (((unsigned char)*next & 0xC0) == 0x80) ++next;
  return next;
}

const DriveSetup& DriveOf(char letter) {
  static const DriveSetup kUnmapped;
  int index = toupper((unsigned char)letter) - 'A';
  if (index < 0 || index >= 26) return kUnmapped;
  return gDrives[index];
}

std::string CurrentRoot() { return gCurrentRoot; }

const std::string& HostRoot(const std::string& root) {
  static const std::string kNone;
  if (root.size() == 2 && root[1] == ':') return DriveOf(root[0]).hostFolder;
  for (const auto& entry : gShares)
    if (entry.first == root) return entry.second;
  return kNone;
}

bool ResolvePath(const char* path, WinPath* result, PathText form) {
  if (!path || !*path) return false;
  WinPath resolved;
  const char* rest = path;
  if (IsSeparator(path[0]) && IsSeparator(path[1])) {
    rest = ParseShare(path, &resolved.root);
    if (!rest) return false;
  } else if (isalpha((unsigned char)path[0]) && path[1] == ':') {
    resolved.root = std::string(1, (char)toupper((unsigned char)path[0])) + ":";
    rest = path + 2;
    // "X:" alone is taken as the drive's root; "X:name" is relative to the
    // current folder when X is the current drive.
    if (*rest && !IsSeparator(*rest) && resolved.root == gCurrentRoot)
      resolved.parts = gCurrentParts;
  } else {
    resolved.root = gCurrentRoot;
    if (!IsSeparator(path[0])) resolved.parts = gCurrentParts;
  }
  if (HostRoot(resolved.root).empty()) return false;
  AddNames(rest, &resolved.parts, form);
  const char* last = path;
  for (const char* p = path; *p; p = NextChar(p, form)) last = p;
  resolved.trailingSeparator = IsSeparator(*last);
  *result = std::move(resolved);
  return true;
}

bool NamesAreValid(const WinPath& path, bool wildcardLast, PathText form) {
  for (size_t i = 0; i < path.parts.size(); ++i) {
    bool last = i + 1 == path.parts.size();
    const char* name = path.parts[i].c_str();
    for (const char* p = name; *p; p = NextChar(p, form)) {
      char c = *p;
      if (NextChar(p, form) != p + 1) continue;  // a character of several bytes
      if ((unsigned char)c < 32 || strchr("<>:\"|", c)) return false;
      if ((c == '*' || c == '?') && !(wildcardLast && last)) return false;
    }
  }
  return true;
}

// When a path exists with its names exactly as given, every folder on it
// does too, and the walk name by name would pick those same names: one
// lookup stands for the whole walk. Likewise for the folder of a new name.
std::string HostPathOf(const WinPath& path, int count, bool exactIsMissing) {
  std::string host = HostRoot(path.root);
  if (host.empty()) return "";
  size_t n = count < 0 ? path.parts.size() : std::min((size_t)count, path.parts.size());
  if (n == 0) return host;
  std::string exact = host;
  size_t folderEnd = 0;
  for (size_t i = 0; i < n; ++i) {
    if (i + 1 == n) folderEnd = exact.size();
    exact += '/';
    exact += path.parts[i];
  }
  if (!exactIsMissing && Exists(exact)) return exact;
  const std::string& last = path.parts[n - 1];
  std::string folder = exact.substr(0, folderEnd);
  if (n == 1 || Exists(folder)) {
    if (HasWildcard(last)) return exact;
    return CaseVariantIn(folder, last, exact);
  }
  for (size_t i = 0; i < n; ++i) host = ChildOf(host, path.parts[i]);
  return host;
}

std::string HostFileOf(const char* path) {
  WinPath resolved;
  if (!ResolvePath(path, &resolved) || !NamesAreValid(resolved, false)) return "";
  return HostPathOf(resolved);
}

void ResetPaths() {
  for (DriveSetup& drive : gDrives) drive = DriveSetup();
  gShares.clear();
  gCurrentRoot = "C:";
  gCurrentParts.clear();
  gCurrentIsUtf8 = false;
}

}  // namespace detail

void MapDrive(char letter, const std::string& hostFolder, bool removable) {
  int index = toupper((unsigned char)letter) - 'A';
  if (index < 0 || index >= 26) return;
  detail::gDrives[index].hostFolder = detail::WithoutTrailingSlashes(hostFolder);
  detail::gDrives[index].removable = removable;
}

void MapShare(const std::string& uncPrefix, const std::string& hostFolder) {
  std::string share = detail::NormalShare(uncPrefix);
  for (auto& entry : detail::gShares) {
    if (detail::EqualNoCase(entry.first, share)) {
      entry.second = detail::WithoutTrailingSlashes(hostFolder);
      return;
    }
  }
  detail::gShares.emplace_back(share, detail::WithoutTrailingSlashes(hostFolder));
}

void SetVolumeLabel(char letter, const std::string& label) {
  int index = toupper((unsigned char)letter) - 'A';
  if (index >= 0 && index < 26) detail::gDrives[index].label = label;
}

std::string HostPath(const std::string& windowsPath) {
  return detail::HostFileOf(windowsPath.c_str());
}

}  // namespace native

namespace native {
namespace detail {
namespace {

bool EnterFolder(const char* path, PathText form) {
  WinPath resolved;
  if (!ResolvePath(path, &resolved, form) || !NamesAreValid(resolved, false, form)) return FALSE;
  struct stat info;
  std::string host = HostPathOf(resolved);
  if (stat(host.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return FALSE;
  gCurrentRoot = resolved.root;
  gCurrentParts = resolved.parts;
  gCurrentIsUtf8 = form == UTF8_PATH;
  return TRUE;
}

std::string CurrentFolderText() {
  std::string text = gCurrentRoot;
  if (gCurrentParts.empty()) text += '\\';
  for (const std::string& name : gCurrentParts) text += "\\" + name;
  return text;
}

}  // namespace
}  // namespace detail
}  // namespace native

BOOL SetCurrentDirectoryA(LPCSTR path) {
  return native::detail::EnterFolder(path, native::detail::ANSI_PATH);
}

// An unpaired surrogate fails, as a name that cannot exist.
BOOL SetCurrentDirectoryW(LPCWSTR path) {
  std::string utf8;
  if (!path || !native::detail::Utf8OfWide(path, -1, &utf8)) return FALSE;
  return native::detail::EnterFolder(utf8.c_str(), native::detail::UTF8_PATH);
}

// Like Windows: the length without the NUL when it fits, else the size
// needed including the NUL, and the buffer untouched.
DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer) {
  std::string text =
      native::detail::AnsiOf(native::detail::CurrentFolderText(), native::detail::gCurrentIsUtf8);
  if (!buffer || size <= text.size()) return (DWORD)text.size() + 1;
  memcpy(buffer, text.c_str(), text.size() + 1);
  return (DWORD)text.size();
}

DWORD GetCurrentDirectoryW(DWORD size, LPWSTR buffer) {
  native::detail::WideText text =
      native::detail::WideOf(native::detail::CurrentFolderText(), native::detail::gCurrentIsUtf8);
  if (!buffer || size <= text.size()) return (DWORD)text.size() + 1;
  return (DWORD)native::detail::CopyWide(text, buffer, (int)size);
}
