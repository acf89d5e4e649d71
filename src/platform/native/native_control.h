// Test-side control of the native platform emulation: which host folder each
// drive letter stands for, how message boxes are answered (and the record of
// every box shown), volume labels, and injected faults.
#ifndef SFX_PLATFORM_NATIVE_NATIVE_CONTROL_H
#define SFX_PLATFORM_NATIVE_NATIVE_CONTROL_H

#include <string>
#include <vector>

#include "platform/native/win32_shim.h"

struct _ITEMIDLIST;
struct _browseinfoW;

namespace native {

// A box shown; MessageBoxW's texts are kept in UTF-8.
struct ShownBox {
  HWND owner;
  std::string text;
  std::string caption;
  UINT style;
  int answer;
  bool wide;  // shown by MessageBoxW
};

// Forget drives, boxes, labels, faults and open files, free every block still
// allocated; current folder C:\.
void Reset();

// Drive letter -> host folder. A removable drive reports DRIVE_REMOVABLE.
void MapDrive(char letter, const std::string& hostFolder, bool removable = false);
// "\\server\share" -> host folder.
void MapShare(const std::string& uncPrefix, const std::string& hostFolder);
void SetVolumeLabel(char letter, const std::string& label);  // "" = unreadable
// Host path for a Windows path ("" when it names no mapped drive or share).
std::string HostPath(const std::string& windowsPath);

// Answers for the next boxes, in order. When the script runs dry, a box is
// answered with its first button (IDOK, IDYES, IDABORT...).
void ScriptAnswers(const std::vector<int>& answers);
// Media changes that go with the next boxes, in order: once the n-th
// following box is answered, the n-th change takes effect (a removable drive
// re-mapped to another folder with another label, as when the user swaps a
// disk before pressing the button). A change with letter 0 changes nothing.
struct DiskChange {
  char letter = 0;
  std::string hostFolder;
  std::string label;
};
void ScriptDiskChanges(const std::vector<DiskChange>& changes);
const std::vector<ShownBox>& Boxes();
void ClearBoxes();

// Whether the path and window call records below are kept (on after
// Reset). Long runs that never read them turn them off, so that memory does
// not grow with the number of entries.
void KeepCallRecords(bool keep);

// Every path passed to FindFirstFileA, CreateDirectoryA and
// RemoveDirectoryA, in order, and those of their W forms in UTF-8.
struct PathCall {
  std::string op;  // "find", "mkdir" or "rmdir"
  std::string path;
};
const std::vector<PathCall>& PathCalls();

// Output writes (through _lwrite): after this many more bytes have been
// written successfully, the next write is cut short (returns fewer bytes) or
// fails with HFILE_ERROR. Negative: no fault.
enum class WriteFault { None, Short, Error };
void InjectWriteFault(long long afterBytes, WriteFault kind);

// A budget of file calls (_lopen, _lcreat, CreateFileW, _lread, _lwrite,
// _llseek, DeleteFileA/W): once
// this many have been made, every further one fails as on a bad disk and
// FileCallBudgetSpent() tells. A run that goes round in circles over the
// archive ends this way instead of hanging. Negative: no budget.
void LimitFileCalls(long long calls);
bool FileCallBudgetSpent();

// A slow target: the clock of GetTickCount stands still but for the file
// calls, which from now on cost this many milliseconds per KiB written or
// read (rounded up per call). Both 0 (the default): time never passes.
void SetFileCallCosts(unsigned msPerKiBWritten, unsigned msPerKiBRead);

// Allocation faults: the n-th following LocalAlloc/GlobalAlloc (1-based) and
// every later one fails while `sticky`, else only that one. 0 disables.
void FailAllocation(int nth, bool sticky = false);
// Allocations not yet freed (leak checks in tests).
long OutstandingAllocations();
// Blocks found written past their end when they were freed.
int BlocksOverrun();
// Allocations asked for since the last FailAllocation with a non-zero n
// (FailAllocation with a large n counts without failing).
int AllocationsSinceFailSet();

// A text watched for in the blocks of LocalAlloc and GlobalAlloc (a secret
// that must be wiped before its block goes back): blocks freed while still
// holding it are counted from this call on, and the live blocks can be
// searched for it. "" stops watching.
void WatchText(const std::string& text);
int FreedBlocksHoldingWatchedText();
int LiveBlocksHoldingWatchedText();

// Module file name reported by GetModuleFileNameA, in the ANSI code page;
// with `utf8` the name is UTF-8, which GetModuleFileNameW gives as it is and
// GetModuleFileNameA with '?' for what the code page lacks.
void SetModuleFileName(const std::string& windowsPath, bool utf8 = false);
// The names LoadLibraryA was asked for, in order (the system folder is
// C:\WINDOWS\system32).
const std::vector<std::string>& LibraryLoads();
// GetACP / GetVersion results.
void SetCodePage(UINT codePage);
void SetVersion(DWORD version);
// Whether GetProcAddress finds the wide functions of kernel32, user32 and
// gdi32 (win32_shim.h); false makes them absent, as on Windows 95 (together
// with a version whose high bit is set, such as 0xC0000004). True after Reset.
void SetWideFunctionsPresent(bool present);
// Whether MultiByteToWideChar and WideCharToMultiByte know CP_UTF8; false as
// on Windows 95, where they fail with ERROR_INVALID_PARAMETER. True after Reset.
void SetUtf8Conversions(bool known);
// A module handle that stands for the system's shell32 (natively
// LoadLibraryA loads nothing): GetProcAddress gives the shell's wide pair
// there, by default a browser the user cancels and a list with no path.
// Reset restores them.
const HMODULE kShellModule = (HMODULE)(intptr_t)0x7C9C0000;
// While set, LoadLibraryA of the system folder's Shell32.dll gives
// kShellModule, as a real start-up would load the shell; off after Reset.
void LoadShellModule(bool load);
typedef _ITEMIDLIST*(WINAPI* ShellBrowseW)(_browseinfoW* info);
typedef BOOL(WINAPI* ShellPathW)(const _ITEMIDLIST* list, LPWSTR path);
void SetShellWideFunctions(ShellBrowseW browse, ShellPathW pathFromList);
// The whole command line GetCommandLineW gives, in UTF-8 (by default the
// module's name in quotes); Reset clears it.
void SetCommandLine(const std::string& utf8);
// The time zone of LocalFileTimeToFileTime: UTC minus local time in minutes
// (300 for New York in winter, -60 for Berlin); 0 after Reset.
void SetTimeZoneBias(int minutes);
// OEM -> ANSI conversion: identity unless a byte is mapped here.
void MapOemByte(unsigned char oem, unsigned char ansi);

// Window calls made by the extraction code. `op` is the call's name
// ("SendDlgItemMessageA", "GetDlgItem", "SetDlgItemTextA", "SetDlgItemTextW",
// "InvalidateRect", "UpdateWindow");
// `item` is the dialog item, also for a window that GetDlgItem returned, and
// -1 for any other window; InvalidateRect puts its erase flag in wParam.
struct WindowCall {
  std::string op;
  int item;
  UINT message;
  WPARAM wParam;
  std::string text;  // SetDlgItemTextA/W: the text put (W's in UTF-8)
};
const std::vector<WindowCall>& WindowCalls();

// Environment variables GetEnvironmentVariableA/W find (none after Reset).
// SetEnvironment's value is in the ANSI code page, SetEnvironmentUtf8's in
// UTF-8; each form of the call converts what it was not given.
void SetEnvironment(const std::string& name, const std::string& value);
void SetEnvironmentUtf8(const std::string& name, const std::string& value);
void RemoveEnvironment(const std::string& name);
// What GetWindowsDirectoryA reports (C:\WINDOWS after Reset).
void SetWindowsFolder(const std::string& windowsPath);
// Default values under HKEY_CLASSES_ROOT by subkey ("folvex\shell\open\command",
// matched without regard to case); a key not set is missing.
void SetClassesRootValue(const std::string& subKey, const std::string& value);
void RemoveClassesRootValue(const std::string& subKey);
// The command lines WinExec was given, in order; every call returns
// `result` (33, a success, after Reset).
const std::vector<std::string>& ProgramsStarted();
void SetWinExecResult(UINT result);
// Keys GetKeyState reports held down (none after Reset).
void SetKeyDown(int virtualKey, bool down);

}  // namespace native

#endif
