// The handle-based file calls (_lopen family) over host descriptors, with
// Windows' read-only refusal (the tests run as root, who may write anything),
// injected write faults and a budget of calls.
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/native/internal.h"
#include "platform/native/native_control.h"

namespace native {
namespace detail {
namespace {

struct OpenFile {
  int fd = -1;
  bool canRead = false;
  bool canWrite = false;
};

// Handle values look like small Windows handles and are never 0, which the
// logic uses for "closed".
const HFILE kFirstHandle = 0x100;
const HFILE kHandleStep = 4;

std::vector<OpenFile> gFiles;

long long gFaultAfter = -1;  // bytes that may still be written; < 0: no fault
WriteFault gFaultKind = WriteFault::None;

long long gCallsLeft = -1;  // file calls that may still be made; < 0: no budget
bool gBudgetSpent = false;

OpenFile* FileOf(HFILE file) {
  if (file < kFirstHandle || (file - kFirstHandle) % kHandleStep != 0) return nullptr;
  size_t slot = (size_t)((file - kFirstHandle) / kHandleStep);
  if (slot >= gFiles.size() || gFiles[slot].fd < 0) return nullptr;
  return &gFiles[slot];
}

HFILE AddFile(int fd, bool canRead, bool canWrite) {
  size_t slot = 0;
  while (slot < gFiles.size() && gFiles[slot].fd >= 0) ++slot;
  if (slot == gFiles.size()) gFiles.emplace_back();
  gFiles[slot].fd = fd;
  gFiles[slot].canRead = canRead;
  gFiles[slot].canWrite = canWrite;
  return kFirstHandle + (HFILE)slot * kHandleStep;
}

bool OwnerMayWrite(const struct stat& info) { return (info.st_mode & S_IWUSR) != 0; }

// A host file for a Windows path that names a file (no trailing separator).
std::string HostFileFor(LPCSTR path, PathText form = ANSI_PATH) {
  WinPath resolved;
  if (!ResolvePath(path, &resolved, form) || !NamesAreValid(resolved, false, form)) return "";
  if (resolved.parts.empty() || resolved.trailingSeparator) return "";
  return HostPathOf(resolved);
}

bool WriteAll(int fd, const char* buffer, size_t count) {
  while (count > 0) {
    ssize_t done = write(fd, buffer, count);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return false;
    buffer += done;
    count -= (size_t)done;
  }
  return true;
}

// The clock of GetTickCount: still, unless file calls are made to cost time.
DWORD gClock = 0;
unsigned gWriteCostPerKiB = 0;
unsigned gReadCostPerKiB = 0;

void SpendTime(unsigned costPerKiB, UINT bytes) {
  gClock += (DWORD)(((unsigned long long)bytes * costPerKiB + 1023) / 1024);
}

// False once the budget of file calls is spent.
bool TakeFileCall() {
  if (gCallsLeft < 0) return true;
  if (gCallsLeft == 0) {
    gBudgetSpent = true;
    return false;
  }
  gCallsLeft--;
  return true;
}

// Opens or makes a host file as CreateFile's `disposition` says, for
// reading and/or writing. Refuses folders, and read-only files when it
// would write or truncate them, as Windows does. `readOnlyNew` makes a new
// file read-only (its handle stays writable). With `noFollow`
// (FILE_FLAG_OPEN_REPARSE_POINT) a final link is not followed: Windows
// would open the link itself, which no host call writes, so it is refused.
HFILE OpenHostFile(const std::string& host, bool canRead, bool canWrite, DWORD disposition,
                   bool readOnlyNew, bool noFollow = false) {
  if (host.empty()) return HFILE_ERROR;
  bool mayCreate =
      disposition == CREATE_NEW || disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS;
  bool truncates = disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING;
  if ((!mayCreate && disposition != OPEN_EXISTING && disposition != TRUNCATE_EXISTING) ||
      (disposition == TRUNCATE_EXISTING && !canWrite))
    return HFILE_ERROR;
  // No access asked for: a handle that only tells about the file.
  int access = canRead && canWrite    ? O_RDWR
               : canWrite             ? O_WRONLY
               : canRead || mayCreate ? O_RDONLY
                                      : O_PATH;
  if (mayCreate) {
    // The common case, a new file, in one call.
    int fresh = open(host.c_str(), access | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fresh >= 0) {
      if (readOnlyNew) fchmod(fresh, 0444);
      return AddFile(fresh, canRead, canWrite);
    }
    if (disposition == CREATE_NEW) return HFILE_ERROR;
  }
  struct stat info;
  bool existed = (noFollow ? lstat : stat)(host.c_str(), &info) == 0;
  if (existed && S_ISLNK(info.st_mode)) return HFILE_ERROR;
  if (!existed && !mayCreate) return HFILE_ERROR;
  if (existed && (S_ISDIR(info.st_mode) || ((canWrite || truncates) && !OwnerMayWrite(info))))
    return HFILE_ERROR;
  int flags = access | O_CLOEXEC | (mayCreate ? O_CREAT : 0) | (truncates ? O_TRUNC : 0) |
              (noFollow ? O_NOFOLLOW : 0);
  int fd = open(host.c_str(), flags, 0644);
  if (fd < 0) return HFILE_ERROR;
  if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    close(fd);
    return HFILE_ERROR;
  }
  if (!existed && readOnlyNew) fchmod(fd, 0444);
  return AddFile(fd, canRead, canWrite);
}

// Refuses folders and read-only files, as Windows does.
BOOL DeleteHostFile(const std::string& host) {
  struct stat info;
  if (host.empty() || lstat(host.c_str(), &info) != 0 || S_ISDIR(info.st_mode) ||
      !OwnerMayWrite(info))
    return FALSE;
  return unlink(host.c_str()) == 0;
}

}  // namespace

int HostDescriptor(HFILE file, bool* writable) {
  OpenFile* open = FileOf(file);
  if (!open) return -1;
  if (writable) *writable = open->canWrite;
  return open->fd;
}

void ResetFiles() {
  for (OpenFile& file : gFiles)
    if (file.fd >= 0) close(file.fd);
  gFiles.clear();
  gFaultAfter = -1;
  gFaultKind = WriteFault::None;
  gCallsLeft = -1;
  gBudgetSpent = false;
  gClock = 0;
  gWriteCostPerKiB = 0;
  gReadCostPerKiB = 0;
}

DWORD ClockNow() { return gClock; }

}  // namespace detail

void SetFileCallCosts(unsigned msPerKiBWritten, unsigned msPerKiBRead) {
  detail::gWriteCostPerKiB = msPerKiBWritten;
  detail::gReadCostPerKiB = msPerKiBRead;
}

void InjectWriteFault(long long afterBytes, WriteFault kind) {
  bool active = afterBytes >= 0 && kind != WriteFault::None;
  detail::gFaultAfter = active ? afterBytes : -1;
  detail::gFaultKind = active ? kind : WriteFault::None;
}

void LimitFileCalls(long long calls) {
  detail::gCallsLeft = calls < 0 ? -1 : calls;
  detail::gBudgetSpent = false;
}

bool FileCallBudgetSpent() { return detail::gBudgetSpent; }

}  // namespace native

using native::detail::OpenFile;
using native::detail::TakeFileCall;

HFILE _lopen(LPCSTR path, int mode) {
  if (!TakeFileCall()) return HFILE_ERROR;
  int access = mode & 3;
  if (access == 3) return HFILE_ERROR;
  return native::detail::OpenHostFile(native::detail::HostFileFor(path), access != OF_WRITE,
                                      access != OF_READ, OPEN_EXISTING, false);
}

// Attribute bit 1 makes a new file read-only.
HFILE _lcreat(LPCSTR path, int attribute) {
  if (!TakeFileCall()) return HFILE_ERROR;
  return native::detail::OpenHostFile(native::detail::HostFileFor(path), true, true, CREATE_ALWAYS,
                                      (attribute & 1) != 0);
}

// CreateFile's access, disposition, read-only attribute and
// FILE_FLAG_OPEN_REPARSE_POINT on a host file; sharing and security are not
// modelled.
static HANDLE CreateHostFile(const std::string& hostFile, DWORD access, DWORD disposition,
                             DWORD flags) {
  HFILE file = native::detail::OpenHostFile(
      hostFile, (access & GENERIC_READ) != 0, (access & GENERIC_WRITE) != 0, disposition,
      (flags & FILE_ATTRIBUTE_READONLY) != 0, (flags & FILE_FLAG_OPEN_REPARSE_POINT) != 0);
  return file == HFILE_ERROR ? INVALID_HANDLE_VALUE : (HANDLE)(intptr_t)file;
}

// The ANSI form: the path's bytes as _lopen and _lcreat take them.
HANDLE CreateFileA(LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                   DWORD disposition, DWORD flags, HANDLE templateFile) {
  (void)share;
  (void)security;
  (void)templateFile;
  if (!TakeFileCall()) return INVALID_HANDLE_VALUE;
  return CreateHostFile(native::detail::HostFileFor(path), access, disposition, flags);
}

// One more file call, as _lcreat and _lopen are. An unpaired surrogate in
// the path fails with ERROR_INVALID_NAME.
HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                   DWORD disposition, DWORD flags, HANDLE templateFile) {
  (void)share;
  (void)security;
  (void)templateFile;
  if (!TakeFileCall()) return INVALID_HANDLE_VALUE;
  std::string utf8;
  if (!path || !native::detail::Utf8OfWide(path, -1, &utf8)) {
    SetLastError(ERROR_INVALID_NAME);
    return INVALID_HANDLE_VALUE;
  }
  return CreateHostFile(native::detail::HostFileFor(utf8.c_str(), native::detail::UTF8_PATH),
                        access, disposition, flags);
}

UINT _lread(HFILE file, LPVOID buffer, UINT count) {
  if (!TakeFileCall()) return (UINT)HFILE_ERROR;
  OpenFile* open = native::detail::FileOf(file);
  if (!open || !open->canRead || (!buffer && count > 0)) return (UINT)HFILE_ERROR;
  char* next = (char*)buffer;
  UINT total = 0;
  while (total < count) {
    ssize_t done = read(open->fd, next + total, count - total);
    if (done < 0 && errno == EINTR) continue;
    if (done < 0) return (UINT)HFILE_ERROR;
    if (done == 0) break;
    total += (UINT)done;
  }
  native::detail::SpendTime(native::detail::gReadCostPerKiB, total);
  return total;
}

// A count of 0 sets the end of the file at the current position, as on
// Windows.
UINT _lwrite(HFILE file, LPCCH buffer, UINT count) {
  if (!TakeFileCall()) return (UINT)HFILE_ERROR;
  OpenFile* open = native::detail::FileOf(file);
  if (!open || !open->canWrite || (!buffer && count > 0)) return (UINT)HFILE_ERROR;
  if (count == 0) {
    off_t here = lseek(open->fd, 0, SEEK_CUR);
    if (here < 0 || ftruncate(open->fd, here) != 0) return (UINT)HFILE_ERROR;
    return 0;
  }
  UINT allowed = count;
  long long& room = native::detail::gFaultAfter;
  if (room >= 0 && (long long)count > room) {
    if (native::detail::gFaultKind == native::WriteFault::Error) return (UINT)HFILE_ERROR;
    allowed = (UINT)room;
  }
  if (!native::detail::WriteAll(open->fd, buffer, allowed)) return (UINT)HFILE_ERROR;
  native::detail::SpendTime(native::detail::gWriteCostPerKiB, allowed);
  if (room >= 0) room -= allowed;
  return allowed;
}

LONG _llseek(HFILE file, LONG offset, int origin) {
  if (!TakeFileCall()) return HFILE_ERROR;
  OpenFile* open = native::detail::FileOf(file);
  if (!open) return HFILE_ERROR;
  int whence = origin == FILE_BEGIN     ? SEEK_SET
               : origin == FILE_CURRENT ? SEEK_CUR
               : origin == FILE_END     ? SEEK_END
                                        : -1;
  if (whence < 0) return HFILE_ERROR;
  off_t position = lseek(open->fd, (off_t)offset, whence);
  if (position < 0 || position > 0x7FFFFFFF) return HFILE_ERROR;
  return (LONG)position;
}

BOOL DeleteFileA(LPCSTR path) {
  if (!TakeFileCall()) return FALSE;
  return native::detail::DeleteHostFile(native::detail::HostFileFor(path));
}

// An unpaired surrogate in the path fails with ERROR_INVALID_NAME.
BOOL DeleteFileW(LPCWSTR path) {
  if (!TakeFileCall()) return FALSE;
  std::string utf8;
  if (!path || !native::detail::Utf8OfWide(path, -1, &utf8)) {
    SetLastError(ERROR_INVALID_NAME);
    return FALSE;
  }
  return native::detail::DeleteHostFile(
      native::detail::HostFileFor(utf8.c_str(), native::detail::UTF8_PATH));
}

DWORD GetFileType(HANDLE file) {
  OpenFile* open = native::detail::FileOf((HFILE)(intptr_t)file);
  struct stat host;
  if (!open || fstat(open->fd, &host) != 0) return FILE_TYPE_UNKNOWN;
  if (S_ISREG(host.st_mode)) return FILE_TYPE_DISK;
  if (S_ISCHR(host.st_mode)) return FILE_TYPE_CHAR;
  if (S_ISFIFO(host.st_mode) || S_ISSOCK(host.st_mode)) return FILE_TYPE_PIPE;
  return FILE_TYPE_UNKNOWN;
}

BOOL GetFileInformationByHandle(HANDLE file, BY_HANDLE_FILE_INFORMATION* info) {
  if (!TakeFileCall()) return FALSE;
  OpenFile* open = native::detail::FileOf((HFILE)(intptr_t)file);
  struct stat host;
  if (!open || !info || fstat(open->fd, &host) != 0) return FALSE;
  *info = BY_HANDLE_FILE_INFORMATION();
  info->dwFileAttributes = S_ISDIR(host.st_mode)                 ? FILE_ATTRIBUTE_DIRECTORY
                           : native::detail::OwnerMayWrite(host) ? FILE_ATTRIBUTE_NORMAL
                                                                 : FILE_ATTRIBUTE_READONLY;
  info->dwVolumeSerialNumber = (DWORD)host.st_dev;
  info->nFileSizeHigh = (DWORD)((unsigned long long)host.st_size >> 32);
  info->nFileSizeLow = (DWORD)host.st_size;
  info->nNumberOfLinks = (DWORD)host.st_nlink;
  info->nFileIndexHigh = (DWORD)((unsigned long long)host.st_ino >> 32);
  info->nFileIndexLow = (DWORD)host.st_ino;
  return TRUE;
}

LONG NtQueryInformationFile(HANDLE file, void* status, void* answer, ULONG size, ULONG kind) {
  const LONG STATUS_INVALID_HANDLE = (LONG)0xC0000008, STATUS_INVALID_INFO_CLASS = (LONG)0xC0000003,
             STATUS_INFO_LENGTH_MISMATCH = (LONG)0xC0000004;
  const ULONG FILE_INTERNAL_INFORMATION = 6;
  if (!TakeFileCall()) return STATUS_INVALID_HANDLE;
  if (kind != FILE_INTERNAL_INFORMATION) return STATUS_INVALID_INFO_CLASS;
  if (size < 8) return STATUS_INFO_LENGTH_MISMATCH;
  OpenFile* open = native::detail::FileOf((HFILE)(intptr_t)file);
  struct stat host;
  if (!open || fstat(open->fd, &host) != 0) return STATUS_INVALID_HANDLE;
  unsigned long long index = (unsigned long long)host.st_ino;
  memcpy(answer, &index, 8);
  ULONG_PTR* block = (ULONG_PTR*)status;
  block[0] = 0;
  block[1] = 8;
  return 0;
}

HFILE _lclose(HFILE file) {
  OpenFile* open = native::detail::FileOf(file);
  if (!open) return HFILE_ERROR;
  close(open->fd);
  open->fd = -1;
  return 0;
}

namespace native {
namespace detail {
namespace {

// A null time, and the values 0 and all ones, leave that time as it is.
struct timespec HostTimeOrOmit(const FILETIME* time) {
  struct timespec host;
  bool omit = !time || (time->dwLowDateTime == 0 && time->dwHighDateTime == 0) ||
              (time->dwLowDateTime == 0xFFFFFFFF && time->dwHighDateTime == 0xFFFFFFFF);
  if (!omit) return HostTimeOf(*time);
  host.tv_sec = 0;
  host.tv_nsec = UTIME_OMIT;
  return host;
}

}  // namespace
}  // namespace detail
}  // namespace native

// The handle is an HFILE cast to HANDLE. Windows wants write access for this;
// the creation time has no host counterpart and is ignored.
BOOL SetFileTime(HANDLE file, const FILETIME* creation, const FILETIME* access,
                 const FILETIME* write) {
  (void)creation;
  OpenFile* open = native::detail::FileOf((HFILE)(intptr_t)file);
  if (!open || !open->canWrite) return FALSE;
  struct timespec times[2] = {native::detail::HostTimeOrOmit(access),
                              native::detail::HostTimeOrOmit(write)};
  return futimens(open->fd, times) == 0 ? TRUE : FALSE;
}

DWORD GetTickCount(void) { return native::detail::ClockNow(); }
