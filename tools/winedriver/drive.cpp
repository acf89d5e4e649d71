#include "drive.h"

#include <windows.h>
#include <winioctl.h>

#include <stdio.h>
#include <string.h>

#include <vector>

namespace {

// Wine's own extension of the mount manager's controls.
const DWORD kDefineUnixDrive =
    CTL_CODE('m', 32, METHOD_BUFFERED, FILE_READ_ACCESS | FILE_WRITE_ACCESS);

// The fixed head of the request. Offsets count bytes from its start, and an offset left at zero
// means no such text was supplied.
struct UnixDrive {
  ULONG size;
  ULONG type;
  ULONG fsType;
  DWORD serial;
  ULONGLONG unixDevice;
  WCHAR letter;
  USHORT mountPointOffset;
  USHORT deviceOffset;
  USHORT labelOffset;
};

}  // namespace

bool DefineDrive(char letter, const char* hostFolder) {
  size_t length = strlen(hostFolder);
  std::vector<char> request(sizeof(UnixDrive) + length + 1, 0);
  UnixDrive* drive = (UnixDrive*)request.data();
  drive->size = (ULONG)request.size();
  drive->type = length ? DRIVE_REMOVABLE : DRIVE_NO_ROOT_DIR;
  drive->letter = (WCHAR)letter;
  if (length) {
    drive->mountPointOffset = sizeof(UnixDrive);
    memcpy(request.data() + sizeof(UnixDrive), hostFolder, length);
  }
  HANDLE manager =
      CreateFileW(L"\\\\.\\MountPointManager", GENERIC_READ | GENERIC_WRITE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (manager == INVALID_HANDLE_VALUE) return false;
  DWORD returned = 0;
  BOOL ok = DeviceIoControl(manager, kDefineUnixDrive, request.data(), (DWORD)request.size(),
                            nullptr, 0, &returned, nullptr);
  CloseHandle(manager);
  return ok != FALSE;
}

int RunDriveChange(int argc, char** argv) {
  if (argc != 4 || strlen(argv[2]) != 2 || argv[2][1] != ':') {
    fputs("usage: winedriver --drive LETTER: HOSTFOLDER|-\n", stderr);
    return 1;
  }
  const char* folder = strcmp(argv[3], "-") == 0 ? "" : argv[3];
  if (!DefineDrive(argv[2][0], folder)) {
    printf("ERROR\tthe mount manager refused drive %s (%lu)\n", argv[2], GetLastError());
    return 1;
  }
  printf("OK\n");
  return 0;
}
