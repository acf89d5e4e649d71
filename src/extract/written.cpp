// The files a run has written. In a target folder the run makes, whatever
// is there is the run's own, and nothing needs noting. Elsewhere each new
// file costs one query of its handle, noted in an open-addressed table of
// file identities with room for twice the most entries an archive lists, so
// that it is never more than half full; its pages come zeroed from the
// system, and only those a run's files land in are ever touched. The table
// is looked in only when an entry's path already exists.
#include "extract/written.h"

#include "core/messages.h"
#include "core/report.h"
#include "core/state.h"
#include "core/wide_calls.h"

struct FileIdentity {
  DWORD volume;
  DWORD indexHigh;
  DWORD indexLow;
};

enum {
  MOST_FILES = 65536,  // an archive lists fewer
  SLOT_COUNT = 2 * MOST_FILES,
};

static FileIdentity* gSlots;  // all zero: an empty slot
static uint32_t gUsed;

static bool IsEmpty(const FileIdentity& id) { return (id.volume | id.indexHigh | id.indexLow) == 0; }

// Where `id` is, or the empty slot where it would go. File indices of one
// folder are mostly close together: they land in few pages.
static FileIdentity* SlotFor(const FileIdentity& id) {
  uint32_t slot = id.indexLow;
  for (;;) {
    FileIdentity& at = gSlots[slot % SLOT_COUNT];
    if (IsEmpty(at) ||
        (at.indexLow == id.indexLow && at.indexHigh == id.indexHigh && at.volume == id.volume))
      return &at;
    slot++;
  }
}

// False when the system gives no identity (then nothing can be matched).
static bool IdentityOf(HFILE file, FileIdentity* id) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle((HANDLE)(intptr_t)file, &info)) return false;
  id->volume = info.dwVolumeSerialNumber;
  id->indexHigh = info.nFileIndexHigh;
  id->indexLow = info.nFileIndexLow;
  return !IsEmpty(*id);
}

void NoteWrittenFile(HFILE file) {
  if (gState.targetIsNew) return;
  FileIdentity id;
  if (!IdentityOf(file, &id)) return;
  if (!gSlots) {
    gSlots = (FileIdentity*)VirtualAlloc(nullptr, SLOT_COUNT * sizeof(FileIdentity),
                                         MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (!gSlots) ReportFailure(EXIT_SYSTEM, kNoMemoryText);
  }
  FileIdentity* slot = SlotFor(id);
  if (!IsEmpty(*slot)) return;
  // More files than an archive can list: not what a zipper wrote.
  if (gUsed == MOST_FILES) ReportFatal(GetMessageText(MSG_DAMAGED));
  gUsed++;
  *slot = id;
}

bool WrittenThisRun(const char* path) {
  if (gState.targetIsNew) return true;
  if (!gSlots) return false;
  HFILE file = OpenNamedFile(path, OPEN_QUERY);
  if (file == HFILE_ERROR) return false;
  FileIdentity id;
  bool known = IdentityOf(file, &id);
  _lclose(file);
  return known && !IsEmpty(*SlotFor(id));
}

void ForgetWrittenFiles() {
  if (gSlots) VirtualFree(gSlots, 0, MEM_RELEASE);
  gSlots = nullptr;
  gUsed = 0;
}
