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

static char* gPaths;    // the packed paths
static uint32_t gUsed;  // bytes of gPaths taken

void NoteMadeFolder(const char* path) {
  if (!gPaths) {
    gPaths = (char*)VirtualAlloc(nullptr, MADE_FOLDERS_SIZE, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (!gPaths) return;
  }
  uint32_t size = (uint32_t)TextLength(path) + 1;
  if (size > MADE_FOLDERS_SIZE - gUsed) return;
  CopyText(gPaths + gUsed, path, (int)size);
  gUsed += size;
}

void RemoveEmptyMadeFolders() {
  uint32_t end = gUsed;
  while (end > 0) {
    uint32_t start = end - 1;  // the NUL of the last path
    while (start > 0 && gPaths[start - 1] != '\0') start--;
    // Refused where the folder holds anything.
    RemoveFolder(gPaths + start);
    end = start;
  }
}

void ForgetMadeFolders() {
  if (gPaths) VirtualFree(gPaths, 0, MEM_RELEASE);
  gPaths = nullptr;
  gUsed = 0;
}
