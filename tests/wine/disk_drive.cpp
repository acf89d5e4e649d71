#include "wine/disk_drive.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include <gtest/gtest.h>

namespace wine {
namespace {

// The prefix's environment is set up by Ready(): the driver runs in it.
int DefineDrive(char letter, const std::string& folder) {
  std::string drive = std::string(1, letter) + ":";
  std::vector<std::string> argv = {"/usr/lib/wine/wine64", std::string(SFX_BIN_DIR) + "/winedriver.exe",
                                   "--drive", drive, folder};
  pid_t pid = fork();
  if (pid == 0) {
    // The driver says OK on success; the exit status says as much.
    int quiet = open("/dev/null", O_WRONLY);
    if (quiet >= 0) dup2(quiet, 1);
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(&a[0]);
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) < 0) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

DiskDrive::DiskDrive(char letter) : letter_(letter) {}

DiskDrive::~DiskDrive() { DefineDrive(letter_, "-"); }

void DiskDrive::Insert(const std::string& hostFolder) {
  EXPECT_EQ(DefineDrive(letter_, hostFolder), 0) << "drive " << letter_ << ": on " << hostFolder;
}

void LabelDisk(const std::string& hostFolder, const std::string& label) {
  std::string file = hostFolder + "/.windows-label";
  std::error_code ignored;
  std::filesystem::remove(file, ignored);
  if (!label.empty()) std::ofstream(file) << label << "\n";
}

}  // namespace wine
