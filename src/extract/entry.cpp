// One local entry of the archive: classify it, make its folders, ask before
// overwriting, then create, fill, stamp, close and verify its output file.
#include "extract/entry.h"

#include <string.h>

#include "crypt/crypt.h"
#include "extract/central.h"
#include "extract/crc.h"
#include "extract/multidisk.h"
#include "extract/paths.h"
#include "extract/reader.h"
#include "extract/written.h"
#include "core/report.h"
#include "core/state.h"
#include "inflate/inflate.h"
#include "core/messages.h"
#include "core/interface.h"
#include "core/unicode_text.h"
#include "core/wide_calls.h"

static const char kUnsafeNameText[] =
    "Unsafe file name in ZIP: %s.  The entry would be written outside the target folder.";

static const char kNoFormText[] = "Cannot unzip %s here: its name needs Windows NT or later.";

static const char kTooMuchDataText[] =
    "ZIP damaged: file %s: more data than the %lu bytes declared.  Possible cause: file "
    "transfer error.";

// A file whose contents are known to be wrong is not left looking complete:
// it goes, and the report says why.
static void RemoveOutputFile() {
  if (gState.outFile) {
    _lclose(gState.outFile);
    gState.outFile = 0;
  }
  DeleteNamedFile(gState.entryDisplayName);
}

[[noreturn]] static void ReportBadCrc() {
  RemoveOutputFile();
  wsprintfA(gState.messageBuffer, GetMessageText(MSG_BAD_CRC), gState.entryDisplayName,
            (DWORD)~gState.runningCrc, (DWORD)gState.entryHeader.crc32);
  ReportFatal(gState.messageBuffer);
}

// The CRC of what came may well be the right one: more or less data than
// declared is said as what happened instead.
[[noreturn]] static void ReportWrongSize(const char* text) {
  RemoveOutputFile();
  wsprintfA(gState.messageBuffer, text, gState.entryDisplayName,
            (DWORD)gState.entryHeader.uncompressedSize);
  ReportFatal(gState.messageBuffer);
}

// --- Output ---

// One write per piece, each followed by a queue drain; on a slow target the
// pieces shrink so that one takes at most half of DRAIN_INTERVAL_MS. Only a
// piece of at least half the size tells the medium's speed: the small
// files of an archive are written untimed.
static void WritePieces(const uint8_t* bytes, uint32_t count) {
  while (count > 0) {
    uint32_t limit = gState.writeSize ? gState.writeSize : (uint32_t)IO_BLOCK;
    uint32_t size = count < limit ? count : limit;
    bool timed = size >= limit / 2;
    DWORD started = timed ? GetTickCount() : 0;
    UINT written = _lwrite(gState.outFile, (LPCCH)bytes, size);
    if (timed && written == size)
      gState.writeSize = NextPieceSize(gState.writeSize, size, GetTickCount() - started);
    CheckWrite(written, size);
    bytes += size;
    count -= size;
  }
}

// Counts, meters, checks and writes output; each write drains the queue. An
// entry never writes past its declared size: more output than declared is
// damage, reported as a CRC failure before the excess reaches the file.
static void WriteOutput(const uint8_t* bytes, uint32_t count) {
  ProgressAdvance(count);
  CrcUpdate(bytes, count);
  if (count > gState.entryOutputLeft) ReportWrongSize(kTooMuchDataText);
  gState.entryOutputLeft -= count;
  WritePieces(bytes, count);
}

// The cursor of an entry's decoded bytes: they gather in outBuf and go to
// the file a whole block at a time.
struct DecodedOutput {
  uint32_t filled;  // bytes in outBuf not yet written
};

// The source of an entry's Deflate data: the reader's blocks.
static uint32_t TakeEntryData(void*, const uint8_t** block) { return RefillInput(block); }

// The sink: takes every byte; output WriteOutput refuses ends the run with
// its report, never the decoding alone.
static bool TakeDecoded(void* context, const uint8_t* bytes, uint32_t count) {
  DecodedOutput* output = (DecodedOutput*)context;
  while (count > 0) {
    uint32_t piece = IO_BLOCK - output->filled;
    if (piece > count) piece = count;
    memcpy(gState.outBuf + output->filled, bytes, piece);
    output->filled += piece;
    bytes += piece;
    count -= piece;
    if (output->filled == IO_BLOCK) {
      WriteOutput(gState.outBuf, IO_BLOCK);
      output->filled = 0;
    }
  }
  return true;
}

int InflateEntry() {
  DecodedOutput output = {0};
  DecoderStream stream = {TakeEntryData, TakeDecoded, &output};
  int result = Inflate(gState.entryDecoder, &stream);
  // The last partial block; counted like the others, so that an archive of
  // small entries moves the meter too.
  if (output.filled > 0) WriteOutput(gState.outBuf, output.filled);
  return result;
}

// Two entries whose names are one file on Windows are no archive a zipper
// writes: the later one never replaces what the earlier one wrote, and the
// report names it.
static void CheckNotWrittenThisRun() {
  if (WrittenThisRun(gState.entryPath))
    ReportNamedFailure(EXIT_DAMAGED, GetMessageText(MSG_SAME_FILE), gState.entryPath);
}

// Whether something is at the entry's path already. A link there is never
// written through (RefuseLink).
static bool OutputPathTaken() {
  DWORD attributes = PathAttributes(gState.entryPath);
  if (attributes == NO_PATH_ATTRIBUTES) return false;
  RefuseLink(gState.entryPath, attributes);
  return true;
}

// A new file in one call; only where something is already there does the
// run look whether it wrote that one itself, and replace it. Where nothing
// is found, the new file was refused for another reason, and so is any
// other way of making it (a link that leads nowhere, which some systems
// show as nothing, would be followed).
static void CreateOutputFile() {
  CopyText(gState.entryDisplayName, gState.entryPath, NAME_TEXT_SIZE);
  HFILE file = OpenNamedFile(gState.entryDisplayName, OPEN_CREATE_NEW);
  if (file == HFILE_ERROR && OutputPathTaken()) {
    CheckNotWrittenThisRun();
    file = OpenNamedFile(gState.entryDisplayName, OPEN_REPLACE);
  }
  if (file == HFILE_ERROR)
    ReportNamedFailure(EXIT_SYSTEM, GetMessageText(MSG_CANNOT_CREATE_FILE), gState.entryDisplayName);
  gState.outFile = file;
}

// MS-DOS time and date fields; out-of-range values are pulled to the nearest
// valid one so that the conversion accepts them.
static uint16_t ClampField(uint16_t word, int shift, uint16_t mask, uint16_t low, uint16_t high) {
  uint16_t value = (uint16_t)((word >> shift) & mask);
  if (value < low) value = low;
  if (value > high) value = high;
  return (uint16_t)((word & ~(mask << shift)) | (value << shift));
}

static void SetEntryFileTime() {
  uint16_t time = gState.entryHeader.modTime;
  uint16_t date = gState.entryHeader.modDate;
  time = ClampField(time, 0, 0x1F, 0, 29);
  time = ClampField(time, 5, 0x3F, 0, 59);
  time = ClampField(time, 11, 0x1F, 0, 23);
  date = ClampField(date, 0, 0x1F, 1, 31);
  date = ClampField(date, 5, 0x0F, 1, 12);
  // A date the conversion still refuses (the 30th of February) leaves the
  // file's time as it is: a zero time shifted by the zone would be 1601.
  FILETIME local, utc;
  if (!DosDateTimeToFileTime(date, time, &local) || !LocalFileTimeToFileTime(&local, &utc)) return;
  SetFileTime((HANDLE)(intptr_t)gState.outFile, &utc, &utc, &utc);
}

// The bytes a Deflate stream leaves of its entry's declared data, which no
// zipper writes: they are read, not passed over, since a reader that goes
// by the stream's end would take a record there that the run and a listing
// never show. One holding a record signature is damage. An encrypted
// entry's are decrypted as they come in and cannot be judged: any is.
// `last` holds the latest four bytes, the oldest in its low byte, so that
// its bytes in memory (x86 is little-endian) are the four in file order;
// the zeros it starts with begin no signature.
static void TakeAfterStream(uint32_t* last, const uint8_t* bytes, uint32_t count) {
  for (uint32_t i = 0; i < count; i++) {
    *last = *last >> 8 | (uint32_t)bytes[i] << 24;
    if (HoldsRecordSignature((const uint8_t*)last)) ReportFatalMessage(MSG_DAMAGED);
  }
}

static void CheckDataAfterStream() {
  uint32_t last = 0;
  // Whole bytes the decoder fetched ahead come first, then the rest of the
  // block, then the rest of the entry.
  const InflateState* decoder = gState.entryDecoder;
  uint32_t held = decoder->bitBuffer >> (decoder->bitCount & 7u);
  uint32_t heldCount = decoder->bitCount >> 3;
  const uint8_t* block = decoder->in;
  uint32_t count = decoder->inAvail;
  if (gState.entryEncrypted && (heldCount || count || EntryRemaining()))
    ReportFatalMessage(MSG_DAMAGED);
  TakeAfterStream(&last, (const uint8_t*)&held, heldCount);
  for (;;) {
    TakeAfterStream(&last, block, count);
    count = RefillInput(&block);
    if (count == 0) break;
  }
}

// Stored data goes out straight from the input block, one write per block
// read.
static void CopyStoredData() {
  const uint8_t* block;
  while (uint32_t got = RefillInput(&block)) WriteOutput(block, got);
}

static void ExtractEntryData() {
  gState.runningCrc = 0xFFFFFFFFu;
  gState.entryOutputLeft = gState.entryHeader.uncompressedSize;
  CreateOutputFile();

  if (EntryRemaining() > 0) {
    switch (gState.entryHeader.method) {
      case ZIP_METHOD_STORED:
        ShowFileNameStatus();
        CopyStoredData();
        break;
      case ZIP_METHOD_DEFLATE:
        ShowFileNameStatus();
        // Damage in the stream shows up in the CRC check below; records
        // after the stream end the run here.
        if (InflateEntry() == INFLATE_OK)
          CheckDataAfterStream();
        else
          // The walk goes on at the end of the entry, never inside it.
          SkipArchiveBytes(EntryRemaining());
        break;
      default:
        ReportFatalMessage(MSG_UNSUPPORTED_METHOD);
    }
  }
  ProgressFileDone();

  SetEntryFileTime();
  NoteWrittenFile(gState.outFile);
  _lclose(gState.outFile);
  gState.outFile = 0;
  // Less output than declared is damage too, whatever the CRC says.
  if (gState.entryOutputLeft != 0) ReportWrongSize(GetMessageText(MSG_SHORT_DATA));
  if (~gState.runningCrc != gState.entryHeader.crc32) ReportBadCrc();
}

// --- The entry record ---

static bool ConfirmOverwrite() {
  if (gSession.overwriteAll) return true;
  if (!OutputPathTaken()) return true;
  CheckNotWrittenThisRun();
  CopyText(gState.entryDisplayName, gState.entryPath, NAME_TEXT_SIZE);
  char question[MESSAGE_BUFFER_SIZE];
  wsprintfA(question, GetMessageText(MSG_OVERWRITE), gState.entryDisplayName);
  int answer = AskOverwrite(question);
  if (answer == IDYES) return true;
  if (answer == IDNO) return false;
  AbortExtraction(ABORT_CANCEL);
}


static void ReadHeaderFields() {
  TakeWholeRecord(&gState.entryHeader, sizeof gState.entryHeader, READ_ERROR_LOCAL_HEADER,
                  READ_ERROR_LOCAL_HEADER_NEXT_DISK);
}

[[noreturn]] static void ReportEntryName(const char* text) {
  ReportNamedFailure(EXIT_DAMAGED, text, gState.entryPath);
}

// Whether `ansi` (`size` bytes) is the exact form of the `units` of `wide`:
// the way back gives them again. A best fit ('f' for a fullwidth f, '/'
// for a division slash, 'O' for an Omega) sets no default-character flag:
// only the way back tells it from the real character. Where it is not
// exact, each character that does not come back stands as '?' in `ansi`,
// so that the report shows no look-alike.
__attribute__((noinline)) static bool IsExactAnsiForm(char* ansi, int size, WCHAR* wide, int units) {
  WCHAR back[WIDE_PATH_UNITS];
  int count = MultiByteToWideChar(CP_ACP, 0, ansi, size, back, WIDE_PATH_UNITS);
  bool exact = count == units;
  for (int i = 0; i < units; i++) {
    if (i < count && back[i] == wide[i]) continue;
    wide[i] = '?';
    exact = false;
  }
  if (!exact) {
    size = WideCharToMultiByte(CP_ACP, 0, wide, units, ansi, NAME_TEXT_SIZE - 1, nullptr, nullptr);
    ansi[size > 0 ? size : 0] = '\0';
  }
  return exact;
}

// A name marked UTF-8 in an image of UTF-8 names: a wide run takes it as
// it is (the name check finds bad UTF-8); elsewhere valid UTF-8 goes to the
// ANSI code page, where a name with no exact form stops the run (a '?' or a
// look-alike would name another file). An ASCII name is the same in every
// code page, also on Windows 95, which converts no UTF-8 and so stops at
// any other. Returns the name's new length.
static int TakeUtf8Name(int length) {
  char* name = gState.entryPath;
  const char* refused = GetMessageText(MSG_NAME_NOT_ALLOWED);
  if (!(gState.entryHeader.generalFlags & ZIP_FLAG_UTF8)) ReportEntryName(refused);
  if (gSession.wideRun) return length;
  if (JudgeEntryName(name, (uint32_t)length, CODE_PAGE_UTF8, nullptr) == NAME_NOT_UTF8) ReportEntryName(refused);
  int i = 0;
  while (i < length && (uint8_t)name[i] < 0x80) i++;
  if (i == length) return length;
  WCHAR wide[WIDE_PATH_UNITS];
  int units = MultiByteToWideChar(CP_UTF8, 0, name, length, wide, WIDE_PATH_UNITS);
  // The report names the entry in the best form there is: the converted one
  // with '?' for what has no form, or, where nothing converts, the stored
  // bytes.
  char ansi[NAME_TEXT_SIZE];
  int size = WideCharToMultiByte(CP_ACP, 0, wide, units, ansi, NAME_TEXT_SIZE - 1, nullptr, nullptr);
  ansi[size > 0 ? size : 0] = '\0';
  bool exact = size > 0 && IsExactAnsiForm(ansi, size, wide, units);
  if (size > 0) CopyText(name, ansi, NAME_TEXT_SIZE);
  if (!exact) ReportEntryName(kNoFormText);
  return size;
}

// The stored name in the run's form: the bytes as they are, or in an image
// of UTF-8 names as above. The builder marks every name of such an image;
// an unmarked one is not what it wrote. Returns the name's length.
static int TakeNameForm(int length) {
  return gSession.utf8Names ? TakeUtf8Name(length) : length;
}

// An empty name has nothing to classify by, and a name that would reach
// outside the target folder is refused before anything is made for it.
static void CheckEntryName(int length) {
  const char* name = gState.entryPath;
  if (name[0] == '\0') ReportFatalMessage(MSG_INVALID_HEADER);
  // The stored length counts a NUL inside the name, which would cut it.
  NameVerdict verdict = JudgeStoredName(name, length);
  if (verdict == NAME_ALLOWED) return;
  const char* text = kUnsafeNameText;
  if (verdict == NAME_DEVICE)
    text = GetMessageText(MSG_NAME_IS_DEVICE);
  else if (verdict != NAME_PARENT_STEP && verdict != NAME_DRIVE_OR_STREAM && verdict != NAME_FROM_ROOT)
    text = GetMessageText(MSG_NAME_NOT_ALLOWED);
  ReportEntryName(text);
}

static bool NameIsFolder(const char* name) { return EndsInSeparator(name); }

static void ExtractFolderEntry() {
  CopyText(gState.entryDisplayName, gState.entryPath, NAME_TEXT_SIZE);
  CreateFolderChain();
  // A folder has no data: whatever is declared is passed over, never read
  // as records.
  SkipArchiveBytes(EntryRemaining());
}

static void ExtractFileEntry() {
  CopyText(gState.entryDisplayName, gState.entryPath, NAME_TEXT_SIZE);
  JoinTargetPath();
  // Folders come first, so they stay even when the file is then skipped.
  CreateFolderChain();
  if (!ConfirmOverwrite()) {
    SkipArchiveBytes(EntryRemaining());
    return;
  }
  if (gState.entryEncrypted && !CheckPassword())
    ReportFatalMessage(gState.password ? MSG_WRONG_PASSWORD : MSG_NO_PASSWORD);
  ExtractEntryData();
}

void ReadLocalEntry() {
  uint32_t recordStart = ArchivePosition() - 4;  // the signature is taken
  ReadHeaderFields();
  const ZipLocalHeader& header = gState.entryHeader;
  gState.entryEncrypted = (header.generalFlags & ZIP_FLAG_ENCRYPTED) != 0;
  gSession.askPassword = gState.entryEncrypted;
  gState.entryHasDescriptor = (header.generalFlags & ZIP_FLAG_DESCRIPTOR) != 0;
  if (header.nameLength > StoredNameMax()) ReportFatalMessage(MSG_NAMES_TOO_LONG);
  ReadEntryName(header.nameLength, gState.entryPath);
  // Nothing is made for a record the directory does not list as it stands.
  MatchListedEntry(recordStart);
  SkipArchiveBytes(header.extraLength);
  CheckEntryName(TakeNameForm(header.nameLength));

  if (NameIsFolder(gState.entryPath))
    ExtractFolderEntry();
  else
    ExtractFileEntry();

  // The descriptor's own values are never read: the local header's count.
  if (header.generalFlags & ZIP_FLAG_DESCRIPTOR) SkipArchiveBytes(sizeof(ZipDataDescriptor));
}
