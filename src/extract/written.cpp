// The files a run has written: an open-addressed table of file identities,
// doubled when half full. A new file costs one query of its handle; the
// table is looked in only when an entry's path already exists.
#include "extract/written.h"

#include "core/report.h"
#include "core/state.h"
#include "core/wide_calls.h"

struct FileIdentity {
  DWORD volume;
  DWORD indexHigh;
  DWORD indexLow;
};

enum { FIRST_SLOTS_LOG2 = 10 };

static FileIdentity* gSlots;  // all zero: an empty slot
static uint32_t gSlotsLog2;
static uint32_t gUsed;

static bool IsEmpty(const FileIdentity& id) { return (id.volume | id.indexHigh | id.indexLow) == 0; }

static bool SameIdentity(const FileIdentity& a, const FileIdentity& b) {
  return a.volume == b.volume && a.indexHigh == b.indexHigh && a.indexLow == b.indexLow;
}

// Where `id` is, or the empty slot where it would go.
static FileIdentity* SlotFor(const FileIdentity& id) {
  uint32_t mask = (1u << gSlotsLog2) - 1;
  uint32_t hash = (id.indexLow ^ id.indexHigh * 0x85EBCA77u ^ id.volume * 0xC2B2AE3Du) * 0x9E3779B1u;
  uint32_t slot = hash >> (32 - gSlotsLog2);
  while (!IsEmpty(gSlots[slot]) && !SameIdentity(gSlots[slot], id)) slot = (slot + 1) & mask;
  return &gSlots[slot];
}

static void Grow() {
  FileIdentity* old = gSlots;
  uint32_t oldCount = old ? 1u << gSlotsLog2 : 0;
  uint32_t log2 = old ? gSlotsLog2 + 1 : (uint32_t)FIRST_SLOTS_LOG2;
  gSlots = (FileIdentity*)LocalAlloc(LMEM_FIXED | LMEM_ZEROINIT, sizeof(FileIdentity) << log2);
  if (!gSlots) {
    gSlots = old;
    ReportFailure(EXIT_SYSTEM, kNoMemoryText);
  }
  gSlotsLog2 = log2;
  for (uint32_t i = 0; i < oldCount; i++)
    if (!IsEmpty(old[i])) *SlotFor(old[i]) = old[i];
  if (old) LocalFree(old);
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
  FileIdentity id;
  if (!IdentityOf(file, &id)) return;
  if (!gSlots || (gUsed + 1) * 2 > (1u << gSlotsLog2)) Grow();
  FileIdentity* slot = SlotFor(id);
  if (IsEmpty(*slot)) gUsed++;
  *slot = id;
}

bool WrittenThisRun(const char* path) {
  if (!gSlots) return false;
  HFILE file = OpenNamedFile(path, OPEN_QUERY);
  if (file == HFILE_ERROR) return false;
  FileIdentity id;
  bool known = IdentityOf(file, &id);
  _lclose(file);
  return known && !IsEmpty(*SlotFor(id));
}

void ForgetWrittenFiles() {
  if (gSlots) LocalFree(gSlots);
  gSlots = nullptr;
  gSlotsLog2 = 0;
  gUsed = 0;
}
