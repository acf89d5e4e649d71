// A removable drive under Wine whose "disks" are host folders, each carrying
// its volume label in a .windows-label file. Changing the disk goes through
// Wine's mount manager (winedriver --drive), which points the dosdevices
// link at the folder and reads the label anew.
#ifndef SFX_TESTS_WINE_DISK_DRIVE_H
#define SFX_TESTS_WINE_DISK_DRIVE_H

#include <string>

namespace wine {

class DiskDrive {
 public:
  explicit DiskDrive(char letter = 'a');
  // Takes the drive away again.
  ~DiskDrive();
  DiskDrive(const DiskDrive&) = delete;
  DiskDrive& operator=(const DiskDrive&) = delete;

  // Puts the disk in: the drive now shows `hostFolder` and its label.
  // Fails the test when Wine refuses.
  void Insert(const std::string& hostFolder);

 private:
  char letter_;
};

// Writes the label a disk folder shows in the drive ("" for none).
void LabelDisk(const std::string& hostFolder, const std::string& label);

}  // namespace wine

#endif
