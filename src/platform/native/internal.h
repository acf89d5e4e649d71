// What the pieces of the native platform emulation share among themselves:
// Windows path resolution onto host folders, and the per-piece resets.
#ifndef SFX_PLATFORM_NATIVE_INTERNAL_H
#define SFX_PLATFORM_NATIVE_INTERNAL_H

#include <sys/stat.h>
#include <time.h>

#include <string>
#include <vector>

#include "platform/native/win32_shim.h"

namespace native {
namespace detail {

// A Windows path after resolution against the current folder: the root it
// hangs from ("C:" or "\\server\share") and its folder names below it, with
// "." and ".." already applied.
struct WinPath {
  std::string root;
  std::vector<std::string> parts;
  bool trailingSeparator = false;  // the text as given ended in '\' or '/'
};

inline bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// How a path's bytes make characters: an A call's path is in the ANSI code
// page (a double-byte character may end in 0x5C); a W call's path arrives
// here as UTF-8, which is also what its names become on the host.
enum PathText { ANSI_PATH, UTF8_PATH };
// The character after the one at `position`, never past the NUL.
const char* NextChar(const char* position, PathText form);

// False when the path is empty or names no mapped drive or share.
bool ResolvePath(const char* path, WinPath* result, PathText form = ANSI_PATH);
// Whether every name is one Windows accepts; with `wildcardLast` the last
// name may hold '*' and '?'.
bool NamesAreValid(const WinPath& path, bool wildcardLast, PathText form = ANSI_PATH);
// What a test set up for one drive letter.
struct DriveSetup {
  std::string hostFolder;  // "" when the letter is not mapped
  bool removable = false;
  std::string label;  // "" when none was set
};
const DriveSetup& DriveOf(char letter);
// The root ("C:" or "\\server\share") of the current folder.
std::string CurrentRoot();

// The host folder of the path's root ("" when not mapped).
const std::string& HostRoot(const std::string& root);
// Host path of the first `count` names (all when count < 0). Names are
// matched without regard to case, as on Windows. `exactIsMissing`: the
// caller already found no entry with the names exactly as given.
std::string HostPathOf(const WinPath& path, int count = -1, bool exactIsMissing = false);
// ResolvePath + NamesAreValid(no wildcards) + HostPathOf; "" on failure.
std::string HostFileOf(const char* path);

// The host descriptor behind a file handle, -1 when it is not open;
// `writable` tells whether the handle was opened for writing.
int HostDescriptor(HFILE file, bool* writable);

// FILETIME (100 ns since 1601) from and to host time.
FILETIME FileTimeOf(const struct timespec& host);
struct timespec HostTimeOf(const FILETIME& time);
// The zone LocalFileTimeToFileTime applies: UTC minus local time, minutes.
extern int gZoneBiasMinutes;

// The milliseconds GetTickCount reports.
DWORD ClockNow();

// False while a run has turned the call records off.
bool KeepingCallRecords();

void ResetPaths();
void ResetFiles();
void ResetFolders();
void ResetMemory();
void ResetText();
void ResetBoxes();
void ResetProcess();
void ResetShell();
void ResetWindows();
void ResetGdi();

// The ANSI code page GetACP reports.
UINT CurrentCodePage();
// Whether the conversions know CP_UTF8 (SetUtf8Conversions).
bool Utf8Known();

// Text between the W calls and the records, which keep UTF-8 (text set by
// an A call stays in the bytes of the ANSI code page).
typedef std::vector<WCHAR> WideText;  // no NUL at the end
// `count` units, or up to the NUL when negative. False on an unpaired
// surrogate (a name that cannot exist in UTF-8).
bool Utf8OfWide(LPCWSTR text, int count, std::string* utf8);
// The same for text that is only shown: an unpaired surrogate becomes U+FFFD.
std::string ShownUtf8(LPCWSTR text, int count);
// Stored text as UTF-16: from UTF-8, or from the ANSI code page's bytes.
WideText WideOf(const std::string& text, bool isUtf8);
// Stored text in the ANSI code page, as an A call reads it back ('?' for a
// character the code page lacks).
std::string AnsiOf(const std::string& text, bool isUtf8);
// Whether the bytes are valid UTF-8.
bool IsUtf8(const std::string& text);
// Copies with Windows' convention for W results that are cut: at most
// size - 1 units and a NUL; the units copied.
int CopyWide(const WideText& text, LPWSTR buffer, int size);

// Marks a window painted and gives its client area (BeginPaint).
void ValidateWindow(HWND window, RECT* client);

}  // namespace detail
}  // namespace native

#endif
