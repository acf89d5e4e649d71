// The central directory as the list of what a run may write.
//
// The end record is the one the configuration block places, which the
// stub checksum and so a signature cover: bytes added later, in a
// certificate table say, cannot bring in another directory. Nothing after
// its signature may hold a ZIP record, so that what a listing tool takes
// (the last end record, a second archive appended) is this archive too.
// An image that places no end record has the last one in the file's final
// 66,000 bytes, where the common listing tools look. Its directory is checked
// whole before the walk starts; during the walk the listed entries are taken
// in the order of their offsets, which in archives as zippers write them is
// the directory's own order: a cursor moves through the directory beside the
// walk and costs one small read per block of it. Only a directory listed out
// of order needs an index, 8 bytes per entry (at most 512 KiB).
#include "extract/central.h"

#include "core/bytes.h"
#include "core/config.h"
#include "core/seam.h"
#include "core/messages.h"
#include "core/report.h"
#include "core/wide_calls.h"
#include "extract/archive_input.h"
#include "extract/signatures.h"

enum {
  END_RECORD_BYTES = 4 + sizeof(ZipEndRecord),
  CENTRAL_FIXED_BYTES = 4 + sizeof(ZipCentralHeader),
  // How far back from the end of the file the end record is looked for.
  END_SEARCH_BYTES = 66000,
  CENTRAL_BLOCK = 4096,  // holds any central header with its name
};

struct CentralDirectory {
  bool open;                     // a run on a single image holds its walk to the directory
  bool utf8Names;                // the run's names are UTF-8 (RunSettings)
  uint32_t nameMax;              // the longest stored name the run takes (RunSettings)
  HFILE file;                    // the second handle on the image; 0 when none
  uint32_t fileSize;             // the image's size
  uint32_t start;                // file position of the first central header
  uint32_t end;                  // file position of the end record, where it ends
  uint32_t shift;                // added to a listed offset gives the file position
  uint16_t total;                // entries listed
  uint16_t reached;              // listed entries the walk has reached, in offset order
  uint32_t nextEntry;            // in-order directory: position of the next listed entry
  uint32_t* index;               // out-of-order directory: (offset, position) pairs by offset
  uint32_t blockStart;           // file position of block's first byte
  uint32_t blockCount;           // bytes of the file in block; 0 when it holds none
  uint8_t block[CENTRAL_BLOCK];  // the directory's bytes read last
};

static CentralDirectory gCentral;

// Flags a record must share with its listing: encryption always; the UTF-8
// mark where it decides how the name is read.
static uint16_t NameFlagsThatMatter() {
  return gCentral.utf8Names ? ZIP_FLAG_ENCRYPTED | ZIP_FLAG_UTF8 : ZIP_FLAG_ENCRYPTED;
}

[[noreturn]] static void ReportDamaged() { ReportFatalMessage(MSG_DAMAGED); }

// `count` bytes of the file at `position`, from the block or read into it.
static const uint8_t* Fetch(uint32_t position, uint32_t count) {
  CentralDirectory& c = gCentral;
  if (position < c.blockStart || position - c.blockStart > c.blockCount ||
      count > c.blockCount - (position - c.blockStart)) {
    c.blockCount = 0;
    if (position > c.fileSize || count > c.fileSize - position) ReportDamaged();
    uint32_t want = c.fileSize - position;
    if (want > (uint32_t)CENTRAL_BLOCK) want = CENTRAL_BLOCK;
    DWORD started = GetTickCount();
    if ((uint32_t)_llseek(c.file, (LONG)position, FILE_BEGIN) != position ||
        _lread(c.file, c.block, want) != want)
      ReportReadError(READ_ERROR_CENTRAL_HEADER);
    LearnReadSpeed(want, GetTickCount() - started);
    DrainQueueIfDue();  // a slow medium keeps the queue answered
    c.blockStart = position;
    c.blockCount = want;
  }
  return c.block + (position - c.blockStart);
}

// The last end-record signature that may begin between `lowest` and the
// end of the file, searched backwards in small blocks (the record is almost
// always in the last one) through block, which holds nothing yet; 0 when
// there is none.
static uint32_t FindEndRecord(uint32_t lowest) {
  const uint8_t* signature = RecordSignature(SIG_END_RECORD);
  uint8_t* block = gCentral.block;
  uint32_t next = gCentral.fileSize - END_RECORD_BYTES + 1;  // past the last candidate
  while (next > lowest) {
    uint32_t from = next - lowest > CENTRAL_BLOCK - 3 ? next - (CENTRAL_BLOCK - 3) : lowest;
    uint32_t count = next - from + 3;
    DWORD started = GetTickCount();
    if ((uint32_t)_llseek(gCentral.file, (LONG)from, FILE_BEGIN) != from ||
        _lread(gCentral.file, block, count) != count)
      ReportReadError(READ_ERROR_END_RECORD);
    LearnReadSpeed(count, GetTickCount() - started);
    DrainQueueIfDue();
    for (uint32_t at = next; at-- > from;)
      if (!BytesDiffer(block + (at - from), signature, 4)) return at;
    next = from;
  }
  return 0;
}

// One central header at `position`: checks it lies whole in the directory
// and returns its length; `offset` gets the file position it lists.
static uint32_t ReadListedEntry(uint32_t position, uint32_t* offset) {
  CentralDirectory& c = gCentral;
  if (CENTRAL_FIXED_BYTES > c.end - position) ReportDamaged();
  const uint8_t* p = Fetch(position, CENTRAL_FIXED_BYTES);
  if (BytesDiffer(p, RecordSignature(SIG_CENTRAL_HEADER), 4)) ReportDamaged();
  const ZipCentralHeader* h = (const ZipCentralHeader*)(p + 4);
  if (h->nameLength > c.nameMax) ReportFatalMessage(MSG_NAMES_TOO_LONG);
  uint32_t length =
      CENTRAL_FIXED_BYTES + (uint32_t)h->nameLength + h->extraLength + h->commentLength;
  if (length > c.end - position) ReportDamaged();
  *offset = h->localHeaderOffset + c.shift;
  return length;
}

// Heapsort of the (offset, position) pairs by offset: no recursion and no
// library sort in the stub.
static void SiftDown(uint32_t* pairs, uint32_t root, uint32_t count) {
  for (;;) {
    uint32_t child = 2 * root + 1;
    if (child >= count) return;
    if (child + 1 < count && pairs[2 * (child + 1)] > pairs[2 * child]) child++;
    if (pairs[2 * root] >= pairs[2 * child]) return;
    for (int k = 0; k < 2; k++) {
      uint32_t t = pairs[2 * root + k];
      pairs[2 * root + k] = pairs[2 * child + k];
      pairs[2 * child + k] = t;
    }
    root = child;
  }
}

static void SortPairs(uint32_t* pairs, uint32_t count) {
  for (uint32_t i = count / 2; i-- > 0;) SiftDown(pairs, i, count);
  for (uint32_t last = count; last-- > 1;) {
    for (int k = 0; k < 2; k++) {
      uint32_t t = pairs[k];
      pairs[k] = pairs[2 * last + k];
      pairs[2 * last + k] = t;
    }
    SiftDown(pairs, 0, last);
  }
}

// Every listed entry must lie in the archive before the directory; an
// out-of-order directory gets its index, in which no offset may repeat.
static void CheckDirectory() {
  CentralDirectory& c = gCentral;
  uint32_t position = c.start, offset = 0, previous = 0;
  bool inOrder = true;
  for (uint32_t i = 0; i < c.total; i++) {
    position += ReadListedEntry(position, &offset);
    if (offset < sfxConfig.archiveStart || offset >= c.start) ReportDamaged();
    if (i > 0 && offset <= previous) inOrder = false;
    previous = offset;
  }
  if (inOrder) return;
  c.index = (uint32_t*)LocalAlloc(LMEM_FIXED, (size_t)c.total * 8);
  if (!c.index) ReportHeaderCorruptNoMemory();
  position = c.start;
  for (uint32_t i = 0; i < c.total; i++) {
    c.index[2 * i + 1] = position;
    position += ReadListedEntry(position, &c.index[2 * i]);
  }
  SortPairs(c.index, c.total);
  for (uint32_t i = 1; i < c.total; i++)
    if (c.index[2 * i] == c.index[2 * i - 2]) ReportDamaged();
}

// Nothing after the end record's signature holds a record: its comment,
// the padding and whatever was added to the file (a certificate table, a
// second archive) are read through once.
static void CheckNothingAfter(uint32_t endRecord) {
  for (uint32_t at = endRecord + 4; at <= gCentral.fileSize - 4; at++)
    if (HoldsRecordSignature(Fetch(at, 4))) ReportDamaged();
}

void OpenCentralDirectory(const RunSettings& run) {
  CentralDirectory& c = gCentral;
  c.utf8Names = run.utf8Names;
  c.nameMax = run.nameMax;
  c.blockStart = c.blockCount = 0;
  c.index = nullptr;
  c.reached = 0;
  c.file = OpenNamedFile(run.imagePath, OPEN_READ);
  if (c.file == HFILE_ERROR) {
    c.file = 0;
    ReportReadError(READ_ERROR_END_RECORD);
  }
  c.open = true;
  LONG size = _llseek(c.file, 0, FILE_END);
  if (size == HFILE_ERROR) ReportReadError(READ_ERROR_END_RECORD);
  c.fileSize = (uint32_t)size;
  uint32_t archiveStart = sfxConfig.archiveStart;
  if (c.fileSize < archiveStart || c.fileSize - archiveStart < END_RECORD_BYTES) ReportDamaged();
  uint32_t endRecord = sfxConfig.endRecordOffset;
  if (endRecord == 0) {
    uint32_t lowest = c.fileSize > END_SEARCH_BYTES ? c.fileSize - END_SEARCH_BYTES : 0;
    if (lowest < archiveStart) lowest = archiveStart;
    endRecord = FindEndRecord(lowest);
  }
  // Start-up found the signature where the block places the record.
  if (endRecord < archiveStart) ReportDamaged();
  const uint8_t* p = Fetch(endRecord, END_RECORD_BYTES);
  const ZipEndRecord* record = (const ZipEndRecord*)(p + 4);
  uint32_t size32 = record->centralDirectorySize;
  if (size32 > endRecord - archiveStart) ReportDamaged();
  c.end = endRecord;
  c.start = endRecord - size32;
  // Bytes before the archive that its offsets do not count, as listing
  // tools allow for.
  c.shift = c.start - record->centralDirectoryOffset;
  c.total = record->totalEntries;
  c.nextEntry = c.start;
  CheckNothingAfter(endRecord);
  CheckDirectory();
}

void CloseCentralDirectory() {
  CentralDirectory& c = gCentral;
  if (!c.open) return;
  if (c.file) _lclose(c.file);
  if (c.index) LocalFree(c.index);
  c.file = 0;
  c.index = nullptr;
  c.open = false;
}

void MatchListedEntry(uint32_t position, ZipLocalHeader* header, const char* name) {
  CentralDirectory& c = gCentral;
  if (!c.open) return;
  if (c.reached == c.total) ReportDamaged();
  uint32_t at, offset;
  if (c.index) {
    offset = c.index[2 * c.reached];
    at = c.index[2 * c.reached + 1];
    ReadListedEntry(at, &offset);
  } else {
    at = c.nextEntry;
    c.nextEntry += ReadListedEntry(at, &offset);
  }
  // Listed entries come in offset order and the walk only moves forward:
  // any other offset is a record the directory does not list here.
  if (offset != position) ReportDamaged();
  ZipLocalHeader& local = *header;
  const uint8_t* p = Fetch(at, CENTRAL_FIXED_BYTES);
  if (((const ZipCentralHeader*)(p + 4))->nameLength != local.nameLength) ReportDamaged();
  // The whole header lies in the directory (checked above), so the name
  // comes from the block as it is, or with one read.
  p = Fetch(at, CENTRAL_FIXED_BYTES + local.nameLength);
  const ZipCentralHeader* listed = (const ZipCentralHeader*)(p + 4);
  if (BytesDiffer(p + CENTRAL_FIXED_BYTES, name, local.nameLength) ||
      listed->method != local.method ||
      ((listed->generalFlags ^ local.generalFlags) & NameFlagsThatMatter()))
    ReportDamaged();
  if (local.generalFlags & ZIP_FLAG_DESCRIPTOR) {
    local.crc32 = listed->crc32;
    local.compressedSize = listed->compressedSize;
    local.uncompressedSize = listed->uncompressedSize;
  } else if (local.crc32 != listed->crc32 || local.compressedSize != listed->compressedSize ||
             local.uncompressedSize != listed->uncompressedSize) {
    ReportDamaged();
  }
  c.reached++;
}

uint32_t CentralDirectoryReached(uint32_t position) {
  CentralDirectory& c = gCentral;
  if (!c.open) return 0;
  if (c.reached != c.total || position != c.start || c.end - c.start < 4) ReportDamaged();
  return c.end - c.start - 4;
}

void EndRecordReached(uint32_t position) {
  CentralDirectory& c = gCentral;
  if (!c.open) return;
  if (c.reached != c.total || position != c.end) ReportDamaged();
}
