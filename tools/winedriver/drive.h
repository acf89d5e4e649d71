// Changing the "disk" in a drive under Wine: the drive is pointed at another
// host folder through Wine's mount manager, which also reads the folder's
// .windows-label file as the volume label. Re-pointing the dosdevices link
// alone is not enough: the mount manager keeps the label it read when the
// drive was defined.
//
//   winedriver --drive LETTER: HOSTFOLDER    removable drive on that folder
//   winedriver --drive LETTER: -             drive removed
//
// Prints "OK" and exits 0, or prints "ERROR <what>" and exits 1.
#ifndef SFX_TOOLS_WINEDRIVER_DRIVE_H
#define SFX_TOOLS_WINEDRIVER_DRIVE_H

// Points the drive at a host folder (an empty folder text removes it).
bool DefineDrive(char letter, const char* hostFolder);

int RunDriveChange(int argc, char** argv);

#endif
