#include "wine/disk_drive.h"

#include <filesystem>
#include <fstream>
#include <vector>

#include <gtest/gtest.h>

#include "support/process.h"

namespace wine {
namespace {

// The prefix's environment is set up by Ready(): the driver runs in it.
int DefineDrive(char letter, const std::string& folder) {
  std::string drive = std::string(1, letter) + ":";
  std::vector<std::string> argv = {"/usr/lib/wine/wine64",
                                   std::string(SFX_BIN_DIR) + "/winedriver.exe", "--drive", drive,
                                   folder};
  // The driver says OK on success; the exit status says as much.
  proc::SpawnOptions options;
  options.output = proc::Output::Discard;
  return proc::Run(argv, options);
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
