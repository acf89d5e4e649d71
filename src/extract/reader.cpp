// The run: the driver, which sets up every module of the room for one run
// and tears each down however the run ends, and the record walk over the
// appended archive. The only file of the room that reads the session: the
// modules get what they need through their begin calls.
#include "extract/reader.h"

#include "core/config.h"
#include "core/seam.h"
#include "core/messages.h"
#include "core/report.h"
#include "core/session.h"
#include "core/recovery.h"
#include "extract/archive_input.h"
#include "extract/central.h"
#include "extract/entry.h"
#include "extract/made_folders.h"
#include "extract/multidisk.h"
#include "extract/paths.h"
#include "extract/run_settings.h"
#include "extract/signatures.h"
#include "extract/written.h"

// The run in progress, taken from the session as it starts: each module's
// begin call keeps what it needs, and the walk reads the name limit here.
static RunSettings gRun;

static void TakeRunSettings() {
  gRun.imagePath = gSession.imagePath;
  gRun.targetFolder = gSession.targetFolder;
  gRun.nameMax = StoredNameMax();
  gRun.utf8Names = gSession.utf8Names;
  gRun.wideRun = gSession.wideRun;
  gRun.overwriteAll = gSession.overwriteAll;
  gRun.askPassword = gSession.askPassword;
}

// --- The walk ---

static void SkipEndRecord() {
  ZipEndRecord record;
  // Nothing after the end record is read, its comment included.
  if (!TakeArchiveBytes(&record, sizeof record)) ReportReadError(READ_ERROR_END_RECORD);
}

static void SkipCentralHeader() {
  ZipCentralHeader header;
  if (!TakeArchiveBytes(&header, sizeof header)) ReportReadError(READ_ERROR_CENTRAL_HEADER);
  if (header.nameLength > gRun.nameMax) ReportFatalMessage(MSG_NAMES_TOO_LONG);
  // The name must be there whole; it is dropped unread.
  if (!ReadAhead(header.nameLength)) ReportReadError(READ_ERROR_NAME);
  SkipArchiveBytes((uint32_t)header.nameLength + header.extraLength + header.commentLength);
}

// From the archive's start to its end record (a set's to its central
// directory): every local entry is extracted as it comes.
static void WalkArchive() {
  uint8_t bytes[4];
  for (;;) {
    TakeWholeRecord(bytes, 4, READ_ERROR_SIGNATURE, READ_ERROR_SIGNATURE_NEXT_DISK);
    switch (ClassifySignature(bytes)) {
      case SIG_LOCAL_HEADER:
        ReadLocalEntry();
        break;
      case SIG_CENTRAL_HEADER: {
        // A multi-disk walk ends at the central directory, which may lie on
        // a disk that is never asked for.
        if (ArchiveInPieces()) return;
        // The directory was read whole before the walk: pass over it.
        uint32_t rest = CentralDirectoryReached(ArchivePosition() - 4);
        if (rest)
          SkipArchiveBytes(rest);
        else
          SkipCentralHeader();
        break;
      }
      case SIG_END_RECORD:
        EndRecordReached(ArchivePosition() - 4);
        SkipEndRecord();
        return;
      case SIG_SPANNING_TEMP:
        break;
      default:  // SIG_SPANNING or unknown bytes
        if (!ArchiveInPieces()) ReportFatalMessage(MSG_INVALID_HEADER);
        break;
    }
  }
}

// --- The driver ---

int RunExtraction() {
  RecoveryPoint point;
  volatile int code = 0;
  TakeRunSettings();
  ProgressBeginRun(sfxConfig.totalUncompressed);
  BeginPaths(gRun);
  BeginEntries(gRun);
  ForgetCopiedSet();
  EnterRecoveryPoint(&point);
  // A run that does not reach the end was stopped, by the user unless a
  // report says otherwise.
  gSession.exitCode = EXIT_STOPPED;
  if (SFX_SETJMP(point.buffer) == 0) {
    RewindArchiveInput();
    // A set's directory lies on its last disk, which the walk never asks
    // for: only a single image is held to its directory.
    if (!ArchiveInPieces()) OpenCentralDirectory(gRun);
    WalkArchive();
    gSession.exitCode = EXIT_COMPLETE;
  } else {
    code = point.code;
  }
  // The file the run stopped inside goes, and the keys are wiped.
  gSession.askPassword = EndEntries();
  // So do the folders a stopped run made for nothing.
  if (code) RemoveEmptyMadeFolders();
  CloseCentralDirectory();
  ForgetWrittenFiles();
  ForgetMadeFolders();
  ProgressEndRun();
  LeaveRecoveryPoint(&point);
  return code;
}
