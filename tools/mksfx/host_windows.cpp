// The Windows side of host.h: UTF-8 paths become UTF-16 for the wide calls.
#ifdef _WIN32

// windows.h first: the other Windows headers build on it.
#include <windows.h>

#include <io.h>
#include <shellapi.h>
#include <time.h>

#include "mksfx/host.h"

namespace mksfx {

namespace {

// Room for 32767 characters, the longest path the wide calls take, and the terminating zero.
enum { LONG_PATH_CHARS = 32768 };

// Converts twice, first for the length and then into a string of that size. The byte count is
// passed, so no terminating zero is counted. Empty text is answered beforehand because the call
// rejects a length of 0.
std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return std::wstring();
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
  std::wstring wide(size_t(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), &wide[0], n);
  return wide;
}

// The length -1 makes the call count the terminating zero: "abc" gives n = 4 and a string of 3
// characters. An n of 1 is empty text and 0 a failed call; both give an empty string.
std::string Utf8(const wchar_t* wide) {
  int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return std::string();
  std::string utf8(size_t(n - 1), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, &utf8[0], n, nullptr, nullptr);
  return utf8;
}

// Reads the last error, so call it before another system call can replace the error to be
// reported.
std::string SystemError(const std::string& what, const std::string& path) {
  return what + " " + path + ": Windows error " + std::to_string(GetLastError());
}

// "a/b" gives "a" and "/b" gives "/". "C:/b" keeps its slash as "C:/", because "C:" alone means
// the drive's current folder. Without a separator, "C:b" gives "C:" and "b" gives ".".
std::string FolderOf(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  if (slash == std::string::npos)
    return path.size() >= 2 && path[1] == ':' ? path.substr(0, 2) : ".";
  if (slash == 0 || (slash == 2 && path[1] == ':')) return path.substr(0, slash + 1);
  return path.substr(0, slash);
}

// 100-nanosecond steps since 1601 to seconds since 1970.
int64_t UnixSeconds(const FILETIME& time) {
  uint64_t ticks = uint64_t(time.dwHighDateTime) << 32 | time.dwLowDateTime;
  // The subtraction is signed, so a time before 1970 comes out negative instead of wrapping.
  return int64_t(ticks / 10000000) - 11644473600LL;
}

// Access 0 asks for metadata only, and sharing everything lets the open succeed beside other users
// of the file. FILE_FLAG_BACKUP_SEMANTICS is needed to open folders. The caller closes the handle.
HANDLE OpenForIdentity(const std::string& path) {
  return CreateFileW(Wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

bool WriteAll(HANDLE file, const Bytes& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // WriteFile takes a 32-bit count, so longer data goes out in pieces of at most 1 GiB.
    DWORD piece = bytes.size() - done > 0x40000000 ? 0x40000000 : DWORD(bytes.size() - done);
    DWORD written = 0;
    // A write that succeeds with 0 bytes counts as a failure, or the loop would never end.
    if (!WriteFile(file, bytes.data() + done, piece, &written, nullptr) || written == 0)
      return false;
    done += written;
  }
  return true;
}

}  // namespace

// argv is in the process's ANSI code page and cannot hold every character, so the words come from
// the wide command line. argv serves only when the system cannot split that line.
std::vector<std::string> CommandLineWords(int argc, char** argv) {
  int count = 0;
  LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!words) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> result;
  for (int i = 0; i < count; i++) result.push_back(Utf8(words[i]));
  LocalFree(words);
  return result;
}

FILE* OpenHostFile(const std::string& path, const char* mode) {
  return _wfopen(Wide(path).c_str(), Wide(mode).c_str());
}

bool SeekHostFile(FILE* file, uint64_t offset) {
  return _fseeki64(file, int64_t(offset), SEEK_SET) == 0;
}

// For a link these are the attributes of the link itself, not of its target.
PathInfo ExaminePath(const std::string& path) {
  PathInfo info;
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(Wide(path).c_str(), GetFileExInfoStandard, &data)) return info;
  info.exists = true;
  info.folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  info.regular = !info.folder && !(data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE);
  info.size = uint64_t(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
  info.modified = UnixSeconds(data.ftLastWriteTime);
  return info;
}

// Compares what the paths open, not their spelling, so two hard links to one file match. Both
// handles stay open until the comparison is done, since a file index identifies a file reliably
// only while it is open. A path that cannot be opened matches nothing.
bool SameFile(const std::string& a, const std::string& b) {
  HANDLE first = OpenForIdentity(a);
  if (first == INVALID_HANDLE_VALUE) return false;
  HANDLE second = OpenForIdentity(b);
  BY_HANDLE_FILE_INFORMATION x, y;
  bool same = second != INVALID_HANDLE_VALUE && GetFileInformationByHandle(first, &x) &&
              GetFileInformationByHandle(second, &y) &&
              x.dwVolumeSerialNumber == y.dwVolumeSerialNumber &&
              x.nFileIndexHigh == y.nFileIndexHigh && x.nFileIndexLow == y.nFileIndexLow;
  CloseHandle(first);
  if (second != INVALID_HANDLE_VALUE) CloseHandle(second);
  return same;
}

bool IsLink(const std::string& path) {
  DWORD attributes = GetFileAttributesW(Wide(path).c_str());
  // INVALID_FILE_ATTRIBUTES has all bits set and would pass the bit test, so it is ruled out
  // first.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// The system's final name of what the path opens, without its \\?\ prefix.
std::string RealPath(const std::string& path) {
  HANDLE file = OpenForIdentity(path);
  if (file == INVALID_HANDLE_VALUE) return std::string();
  // Static, which keeps 64 KiB off the stack; calls share the buffer and must not run in two
  // threads at once.
  static wchar_t name[LONG_PATH_CHARS];
  DWORD n = GetFinalPathNameByHandleW(file, name, LONG_PATH_CHARS,
                                      FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  CloseHandle(file);
  // When the buffer is too small the call returns the size needed, so such a count means that no
  // name was stored.
  if (n == 0 || n >= LONG_PATH_CHARS) return std::string();
  std::string real = Utf8(name);
  // The longer prefix is tested first because it begins with the shorter one. \\?\UNC\server\share
  // becomes \\server\share, and \\?\C:\a becomes C:\a.
  if (real.compare(0, 8, "\\\\?\\UNC\\") == 0) {
    real = "\\\\" + real.substr(8);
  } else if (real.compare(0, 4, "\\\\?\\") == 0) {
    real = real.substr(4);
  }
  for (char& c : real)
    if (c == '\\') c = '/';
  return real;
}

// Writes a new file in the target's folder and then moves it over the target, so a failed write
// leaves the old file in place and the move stays on one volume.
void WriteWholeFile(const std::string& path, const Bytes& bytes) {
  std::string folder = FolderOf(path);
  // "C:" gets no separator, since "C:\" would mean the root instead of the drive's current folder.
  std::string separator =
      folder.back() == '\\' || folder.back() == '/' || folder.back() == ':' ? "" : "\\";
  std::string temp;
  HANDLE file = INVALID_HANDLE_VALUE;
  // CREATE_NEW refuses a name that is taken, and the next number is tried, from 0 to 99. Another
  // error would only repeat, so it ends the loop.
  for (unsigned attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; attempt++) {
    temp = folder + separator + ".mksfx-" + std::to_string(GetCurrentProcessId()) + "-" +
           std::to_string(attempt);
    file = CreateFileW(Wide(temp).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
  }
  if (file == INVALID_HANDLE_VALUE) Fail(SystemError("cannot create a temporary file in", folder));
  bool ok = WriteAll(file, bytes) && FlushFileBuffers(file);
  // CloseHandle stands first so that it runs even after a failed write; a handle left open would
  // also block the deletion below.
  ok = CloseHandle(file) && ok;
  if (ok && MoveFileExW(Wide(temp).c_str(), Wide(path).c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return;
  // The deletion may change the last error, so the one to report is kept and put back.
  DWORD error = GetLastError();
  DeleteFileW(Wide(temp).c_str());
  SetLastError(error);
  Fail(SystemError("cannot write", path));
}

void MakeFolder(const std::string& path) {
  if (CreateDirectoryW(Wide(path).c_str(), nullptr)) return;
  // A folder that is already there is a success; a file of that name is not.
  if (GetLastError() == ERROR_ALREADY_EXISTS && ExaminePath(path).folder) return;
  Fail(SystemError("cannot create the folder", path));
}

bool RemoveFile(const std::string& path) { return DeleteFileW(Wide(path).c_str()) != 0; }

// The argument is not used, as the system names the running program's file. If that call fails,
// the empty path leads to ".".
std::string ProgramFolder(const char*) {
  std::wstring self(LONG_PATH_CHARS, L'\0');
  DWORD n = GetModuleFileNameW(nullptr, &self[0], LONG_PATH_CHARS);
  self.resize(n);
  return FolderOf(Utf8(self.c_str()));
}

// "icons/a.ico" beside "C:/set/x.cfg" becomes "C:/set/icons/a.ico". A path with a leading
// separator or a drive letter is returned unchanged.
std::string PathFromFileFolder(const std::string& file, const std::string& path) {
  bool absolute = (!path.empty() && (path[0] == '/' || path[0] == '\\')) ||
                  (path.size() >= 2 && path[1] == ':');
  if (absolute) return path;
  std::string folder = FolderOf(file);
  char last = folder.empty() ? '/' : folder.back();
  return last == '/' || last == '\\' || last == ':' ? folder + path : folder + "/" + path;
}

bool IsTerminal(FILE* stream) { return _isatty(_fileno(stream)) != 0; }

void SystemRandom(uint8_t* bytes, size_t count) {
  // RtlGenRandom, exported by advapi32 as SystemFunction036 and declared in
  // no header of its own: looked up when it is needed.
  typedef BOOLEAN(WINAPI * GenRandom)(PVOID buffer, ULONG length);
  // Kept between calls once found; after a failed lookup the next call tries again. The library
  // stays loaded because the pointer leads into it.
  static GenRandom generate = nullptr;
  if (!generate) {
    HMODULE advapi = LoadLibraryW(L"advapi32.dll");
    if (advapi)
      generate = reinterpret_cast<GenRandom>(
          reinterpret_cast<void*>(GetProcAddress(advapi, "SystemFunction036")));
  }
  while (count > 0) {
    ULONG piece = count > 0x10000 ? 0x10000 : ULONG(count);
    if (!generate || !generate(bytes, piece))
      Fail("the system's random source (RtlGenRandom) cannot be used");
    bytes += piece;
    count -= piece;
  }
}

bool AskHidden(const std::string& prompt, std::string* line) {
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode;
  // Standard input that is no console returns false here, before a prompt is printed.
  if (input == INVALID_HANDLE_VALUE || !GetConsoleMode(input, &mode)) return false;
  fputs(prompt.c_str(), stderr);
  fflush(stderr);
  // Line input keeps backspace working while echo is off. The old mode is restored after the line
  // is read.
  SetConsoleMode(input,
                 (mode & ~DWORD(ENABLE_ECHO_INPUT)) | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT);
  std::wstring typed;
  wchar_t c;
  DWORD read = 0;
  while (ReadConsoleW(input, &c, 1, &read, nullptr) && read == 1 && c != L'\n')
    if (c != L'\r') typed.push_back(c);
  SetConsoleMode(input, mode);
  fputs("\n", stderr);
  *line = Utf8(typed.c_str());
  // Unlike a plain memset before the memory is released, this call is not optimised away.
  if (!typed.empty()) SecureZeroMemory(&typed[0], typed.size() * sizeof(wchar_t));
  return true;
}

// False when a character has no exact form in the console's code page, so the caller can choose
// another form. UTF-8 is passed through beforehand because WideCharToMultiByte does not accept
// usedDefault for it.
bool ToTerminalEncoding(const std::string& utf8, std::string* text) {
  text->clear();
  if (utf8.empty()) return true;
  UINT codePage = GetConsoleOutputCP();
  if (codePage == 0) codePage = GetACP();
  if (codePage == CP_UTF8) {
    *text = utf8;
    return true;
  }
  std::wstring wide = Wide(utf8);
  BOOL usedDefault = FALSE;
  int n = WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide.data(), int(wide.size()),
                              nullptr, 0, nullptr, &usedDefault);
  if (n <= 0 || usedDefault) return false;
  text->resize(size_t(n));
  WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide.data(), int(wide.size()), &(*text)[0], n,
                      nullptr, &usedDefault);
  return !usedDefault;
}

bool LocalCalendar(int64_t seconds, struct tm* fields) {
  __time64_t t = seconds;
  return _localtime64_s(fields, &t) == 0;
}

bool UtcCalendar(int64_t seconds, struct tm* fields) {
  __time64_t t = seconds;
  return _gmtime64_s(fields, &t) == 0;
}

}  // namespace mksfx

#endif
