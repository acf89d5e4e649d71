// recorder: stands in for the full archiver in the tests. Writes the command
// line it was started with to "recorded.txt" next to itself, then ends.
// The text goes to a scratch name first, so a test never reads half of it.
#include <windows.h>

#include <string.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  char folder[MAX_PATH];
  DWORD length = GetModuleFileNameA(nullptr, folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return 1;
  char* slash = strrchr(folder, '\\');
  if (!slash) return 1;
  slash[1] = '\0';

  char scratch[MAX_PATH + 32], done[MAX_PATH + 32];
  lstrcpyA(scratch, folder);
  lstrcatA(scratch, "recording.tmp");
  lstrcpyA(done, folder);
  lstrcatA(done, "recorded.txt");

  HANDLE file = CreateFileA(scratch, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  const char* line = GetCommandLineA();
  DWORD written = 0;
  BOOL whole = WriteFile(file, line, (DWORD)strlen(line), &written, nullptr);
  CloseHandle(file);
  if (!whole) return 1;
  return MoveFileExA(scratch, done, MOVEFILE_REPLACE_EXISTING) ? 0 : 1;
}
