// The folders a run has made, their paths packed one after the other, each
// ending in its NUL, in a block of fixed size taken at the first folder; its
// pages come zeroed from the system, and only those the paths land in are
// ever touched. A folder that does not fit (the block holds the paths of
// thousands), or one made when the block could not be had, is not noted and
// stays should the run fail: the run itself goes on.
#include "extract/made_folders.h"

#include <stdint.h>

#include "core/path_text.h"
#include "platform/platform.h"

enum { MADE_FOLDERS_SIZE = 1 << 20 };

// The run's list, taken at its first folder and given back at its end
// (ForgetMadeFolders).
struct MadeFolders {
  char* paths;    // MADE_FOLDERS_SIZE bytes of packed paths; null before the first folder
  uint32_t used;  // bytes of paths taken
};

static MadeFolders gMade;

void NoteMadeFolder(const char* path) {
  if (!gMade.paths) {
    gMade.paths =
        (char*)VirtualAlloc(nullptr, MADE_FOLDERS_SIZE, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (!gMade.paths) return;
  }
  uint32_t size = (uint32_t)TextLength(path) + 1;
  if (size > MADE_FOLDERS_SIZE - gMade.used) return;
  CopyText(gMade.paths + gMade.used, path, (int)size);
  gMade.used += size;
}

void RemoveEmptyMadeFolders() {
  uint32_t end = gMade.used;
  while (end > 0) {
    uint32_t start = end - 1;  // the NUL of the last path
    while (start > 0 && gMade.paths[start - 1] != '\0') start--;
    // Refused where the folder holds anything.
    RemoveFolder(gMade.paths + start);
    end = start;
  }
}

void ForgetMadeFolders() {
  if (gMade.paths) VirtualFree(gMade.paths, 0, MEM_RELEASE);
  gMade.paths = nullptr;
  gMade.used = 0;
}
