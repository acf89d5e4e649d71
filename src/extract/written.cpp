// The files a run has written. In a target folder the run makes, whatever
// is there is the run's own, and nothing needs noting. Elsewhere each file
// costs one query of its handle, noted in an open-addressed table of file
// indices with room for twice the most entries an archive lists, so that it
// is never more than half full; its pages come zeroed from the system, and
// only those a run's files land in are ever touched. The table is looked in
// only when an entry's path already exists.
//
// The index alone is the identity: a run's files lie under one target
// folder, on one volume (a mount point inside the target is a link, which
// the run never writes through; one in the target's own path leads to one
// volume all the same). The index comes from the file
// system's own query where the system has it: the full handle information
// also asks for the volume's serial number, which costs a trip to the mount
// manager per file under some systems.
#include "extract/written.h"

#include "core/messages.h"
#include "core/report.h"
#include "core/wide_calls.h"
#include "extract/paths.h"

// The 64-bit file index, its halves in the order the system gives them: a
// run takes every index the same way.
struct FileIdentity {
  DWORD half[2];
};

// NtQueryInformationFile and its class for the file index alone.
typedef LONG(WINAPI* QueryFileFn)(HANDLE, void* status, void* answer, ULONG size, ULONG kind);
enum { FILE_INTERNAL_INFORMATION = 6 };

enum {
  MOST_FILES = 65536,  // an archive lists fewer
  SLOT_COUNT = 2 * MOST_FILES,
};

// The run's table, taken at its first file outside a new target folder and
// given back at its end (ForgetWrittenFiles).
struct WrittenFiles {
  FileIdentity* slots;    // SLOT_COUNT slots, all zero: an empty slot; null before the first file
  uint32_t used;          // slots taken
  QueryFileFn queryFile;  // none on Windows 9x
};

static WrittenFiles gWritten;

static bool IsEmpty(const FileIdentity& id) { return (id.half[0] | id.half[1]) == 0; }

// Where `id` is, or the empty slot where it would go. File indices of one
// folder are mostly close together: they land in few pages.
static FileIdentity* SlotFor(const FileIdentity& id) {
  uint32_t slot = id.half[0] + id.half[1];
  for (;;) {
    FileIdentity& at = gWritten.slots[slot % SLOT_COUNT];
    if (IsEmpty(at) || (at.half[0] == id.half[0] && at.half[1] == id.half[1])) return &at;
    slot++;
  }
}

// False when the system gives no identity (then nothing can be matched).
static bool IdentityOf(HFILE file, FileIdentity* id) {
  HANDLE handle = (HANDLE)(intptr_t)file;
  if (gWritten.queryFile) {
    ULONG_PTR status[2];  // the status block: a status and a count
    if (gWritten.queryFile(handle, status, id, sizeof *id, FILE_INTERNAL_INFORMATION) != 0)
      return false;
  } else {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle, &info)) return false;
    *id = *(const FileIdentity*)&info.nFileIndexHigh;
  }
  return !IsEmpty(*id);
}

void NoteWrittenFile(HFILE file) {
  if (TargetIsNew()) return;
  if (!gWritten.slots) {
    HMODULE system = GetModuleHandleA("ntdll");
    gWritten.queryFile =
        system ? (QueryFileFn)(void*)GetProcAddress(system, "NtQueryInformationFile") : nullptr;
    gWritten.slots = (FileIdentity*)VirtualAlloc(nullptr, SLOT_COUNT * sizeof(FileIdentity),
                                                 MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (!gWritten.slots) ReportFailure(EXIT_SYSTEM, kNoMemoryText);
  }
  FileIdentity id;
  if (!IdentityOf(file, &id)) return;
  FileIdentity* slot = SlotFor(id);
  if (!IsEmpty(*slot)) return;
  // More files than an archive can list: not what a zipper wrote.
  if (gWritten.used == MOST_FILES) ReportFatalMessage(MSG_DAMAGED);
  gWritten.used++;
  *slot = id;
}

bool WrittenThisRun(const char* path) {
  if (TargetIsNew()) return true;
  if (!gWritten.slots) return false;
  HFILE file = OpenNamedFile(path, OPEN_QUERY);
  if (file == HFILE_ERROR) return false;
  FileIdentity id;
  bool known = IdentityOf(file, &id);
  _lclose(file);
  return known && !IsEmpty(*SlotFor(id));
}

void ForgetWrittenFiles() {
  if (gWritten.slots) VirtualFree(gWritten.slots, 0, MEM_RELEASE);
  gWritten.slots = nullptr;
  gWritten.used = 0;
}
