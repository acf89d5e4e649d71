// ExtractState: the extraction's part of the process-wide state. Every other
// room keeps its own in its own files: the session (core/session.h), the
// recovery chain (recovery.cpp), the reports' buffer (report.cpp), the wide
// calls' table (wide_calls.cpp), the catalog (resources/catalog.cpp), the
// header strings (startup/image.cpp), and in ui/ the dialogs' module, font
// and window (dialog_font.cpp), the shell's browser (browse.cpp), the run's
// progress and the meter (meter.cpp), the queue drain's clock
// (input_filter.cpp).
#ifndef SFX_CORE_STATE_H
#define SFX_CORE_STATE_H

#include <stdint.h>

#include "core/zip_records.h"
#include "platform/platform.h"
#include "core/recovery.h"
#include "core/session.h"

enum {
  IO_BLOCK = 65536,        // bytes per read and per write: one queue drain each
  IO_BUFFER_SIZE = IO_BLOCK + 20,  // allocated size of inBuf and outBuf
  DISK_SET_BLOCK = 2048,   // bytes per read from the removable disks of a set
  DRAIN_INTERVAL_MS = 50,  // longest wait of the queue on a slow medium
};

// pieceLeft of a piece read to its file's end: a single image, a set
// without a piece table.
enum : uint32_t { PIECE_TO_FILE_END = 0xFFFFFFFFu };

// Whether a set's pieces copied to folders disk1\, disk2\... are the
// image's own, looked at once a run, when the first of them is wanted.
enum CopiedSet : uint8_t { COPIED_SET_UNKNOWN, COPIED_SET_OURS, COPIED_SET_FOREIGN };

struct ExtractState {
  // Start-up and environment.
  // The reports' block (core/report.h's MessageBuffer()), named here too
  // until the extraction's formatting asks report.cpp for it.
  char* messageBuffer;
  UINT systemCodePage;  // GetACP's during a run; 0 outside one
  bool targetIsNew;     // the run made the target folder: all in it is its own

  // Image and input.
  HFILE archiveFile;
  HFILE outFile;
  uint16_t currentDisk;
  bool multiDisk;
  bool partsAreExe;
  bool smallReads;  // disks of a set or an image on a slow medium
  uint8_t copiedSet;  // CopiedSet: whether the pieces in sibling folders are the set's
  // A set's piece table (pieceCount entries), read from disk 1 at start-up,
  // and the block each piece is read into to check it; both absent when
  // the image has no table.
  struct SetPiece* pieceTable;
  uint8_t* pieceCheckBuf;
  // Archive bytes of the open piece not yet read or passed over: a piece
  // ends where its table entry says, whatever follows it in the file (a
  // signature of disk 1). Without a table, the file's end.
  uint32_t pieceLeft;
  uint8_t recordSignatures[SIG_COUNT][4];
  uint8_t* inBuf;
  // Archive bytes read into inBuf ahead of the walk and not yet taken:
  // records and names come from here, and the data that follows them.
  uint8_t* aheadPtr;
  uint32_t aheadCount;

  // Output.
  uint8_t* outBuf;  // an entry's decoded bytes, gathered for one write per block
  // The entries' Deflate decoder (its window and tables), one for the run:
  // allocated with inBuf and outBuf, freed at teardown.
  struct InflateState* entryDecoder;

  // CRC-32.
  uint32_t crcTable[256];
  // crcTable advanced by 1 to 7 further zero bytes: CrcUpdate takes eight
  // bytes per step with them.
  uint32_t crcSlices[7][256];
  uint32_t runningCrc;

  // Current entry. The header is packed; the two bytes before it put its
  // compressedSize on a 4-byte boundary, where EntryRemaining() refers to it.
  alignas(4) uint16_t entryHeaderAlign;
  ZipLocalHeader entryHeader;
  char entryPath[NAME_TEXT_SIZE];
  char entryDisplayName[NAME_TEXT_SIZE];
  bool entryEncrypted;  // the current entry's data is encrypted
  bool entryHasDescriptor;
  char* password;
  uint32_t keys[3];
  uint32_t entryOutputLeft;  // bytes the entry may still write: its declared size

  // Settings. Pieces on slow media: the size of the next write and of the
  // next read (IO_BLOCK down to DISK_SET_BLOCK; 0, as at start, for
  // IO_BLOCK).
  uint32_t writeSize;
  uint32_t readSize;

  // Remembered within one run, so that files in known folders cost no
  // folder probes: whether the target's drive was checked, and the last
  // folder chain made or found (empty at the start of a run).
  bool driveChecked;
  char knownFolder[NAME_TEXT_SIZE];
};

extern ExtractState gState;

// entryRemaining is the compressedSize field of entryHeader itself, counted
// down as the entry's bytes are consumed: one storage, two names.
inline uint32_t& EntryRemaining() { return gState.entryHeader.compressedSize; }
static_assert((__builtin_offsetof(ExtractState, entryHeader) +
               __builtin_offsetof(ZipLocalHeader, compressedSize)) % 4 == 0,
              "entryRemaining is aligned");

// Puts every field back to its initial value (ResetProcessState).
void ResetExtractState();

#endif
