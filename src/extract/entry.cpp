// One local entry of the archive: classify it, make its folders, ask before
// overwriting, then create, fill, stamp, close and verify its output file.
#include "extract/entry.h"

#include <string.h>

#include "core/crc.h"
#include "core/seam.h"
#include "core/messages.h"
#include "core/report.h"
#include "core/session.h"
#include "core/recovery.h"
#include "core/unicode_text.h"
#include "core/wide_calls.h"
#include "crypt/crypt.h"
#include "crypt/zip_aes.h"
#include "extract/aes_field.h"
#include "extract/archive_input.h"
#include "extract/central.h"
#include "extract/pace.h"
#include "extract/paths.h"
#include "extract/signatures.h"
#include "extract/written.h"
#include "inflate/inflate.h"

static const char kUnsafeNameText[] =
    "Unsafe file name in ZIP: %s.  The entry would be written outside the target folder.";

static const char kNoFormText[] = "Cannot unzip %s here: its name needs Windows NT or later.";

static const char kTooMuchDataText[] =
    "ZIP damaged: file %s: more data than the %lu bytes declared.  Possible cause: file "
    "transfer error.";

// The entry being read. Global, not on the stack of ReadLocalEntry: a
// report ends the run through the non-local jump, and the run driver's
// recovery then closes and removes the output file left open here
// (EndEntries).
struct Entry {
  // The run's settings (BeginEntries).
  uint32_t nameMax;   // the longest stored name taken, in bytes
  bool utf8Names;     // the image's names are UTF-8
  bool wideRun;       // paths reach the system through the wide calls
  bool overwriteAll;  // existing files are replaced without a question
  // The next Unzip asks for a password first: the session's at the run's
  // start, then whether the last entry read was encrypted.
  bool askPassword;
  bool encrypted;      // the entry's data is encrypted
  bool aes;            // ... with AES: method 99 and an AES field
  bool hasDescriptor;  // a data descriptor follows the entry's data
  // The header is packed; the two bytes before it put its compressedSize on
  // a 4-byte boundary, where Remaining() refers to it.
  alignas(4) uint16_t headerAlign;
  ZipLocalHeader header;
  char path[NAME_TEXT_SIZE];         // the stored name, then the joined path
  char displayName[NAME_TEXT_SIZE];  // the path the reports name and the file goes by
  uint32_t outputLeft;               // bytes the entry may still write: its declared size
  uint32_t crc;                      // CRC-32 of the bytes written so far, preset
  ZipKeys keys;                      // the cipher's keys over the entry's data
  uint16_t method;                   // the method the data is decoded by (an AES entry's own)
  ZipAesField aesField;              // an AES entry's field: its version, strength and method
  ZipAesContext aesContext;          // an AES entry's keys and MAC over its data
  HFILE outFile;                     // the output file while it is written; 0 when none
  // Pieces on slow media: the size of the next write (IO_BLOCK down to
  // DISK_SET_BLOCK; 0 for IO_BLOCK).
  uint32_t writeSize;
  // Allocated at start-up, freed at teardown: the decoded bytes, gathered
  // for one write per block, and the Deflate decoder (its window and
  // tables), one for every entry of the process.
  uint8_t* outBlock;
  InflateState* decoder;
};

static Entry gEntry;

// The entry's bytes not yet read are the compressedSize field of the header
// itself, counted down as they are consumed: one storage, two names.
static uint32_t& Remaining() { return gEntry.header.compressedSize; }
static_assert(
    (__builtin_offsetof(Entry, header) + __builtin_offsetof(ZipLocalHeader, compressedSize)) % 4 ==
        0,
    "Remaining() is aligned");

bool AllocateEntryBlocks() {
  // Both are attempted before a failure is reported.
  gEntry.decoder = NewInflateState();
  gEntry.outBlock = (uint8_t*)LocalAlloc(LMEM_ZEROINIT, IO_BUFFER_SIZE);
  return gEntry.decoder && gEntry.outBlock;
}

void FreeEntryBlocks() {
  FreeInflateState(gEntry.decoder);
  if (gEntry.outBlock) LocalFree(gEntry.outBlock);
  gEntry.decoder = nullptr;
  gEntry.outBlock = nullptr;
}

void BeginEntries(const RunSettings& run) {
  gEntry.nameMax = run.nameMax;
  gEntry.utf8Names = run.utf8Names;
  gEntry.wideRun = run.wideRun;
  gEntry.overwriteAll = run.overwriteAll;
  gEntry.askPassword = run.askPassword;
  gEntry.outFile = 0;
  // A target on a slow medium starts with small writes; any other learns
  // from its first ones.
  gEntry.writeSize = PathOnSlowMedium(run.targetFolder) ? (uint32_t)DISK_SET_BLOCK : 0;
}

bool EndEntries() {
  // The file the run stopped inside is incomplete: it goes; the files
  // finished before it stay.
  if (gEntry.outFile) {
    _lclose(gEntry.outFile);
    gEntry.outFile = 0;
    DeleteNamedFile(gEntry.displayName);
  }
  ForgetKeys(&gEntry.keys);
  ZipAesWipe(&gEntry.aesContext);
  return gEntry.askPassword;
}

// A file whose contents are known to be wrong is not left looking complete:
// it goes, and the report says why.
static void RemoveOutputFile() {
  if (gEntry.outFile) {
    _lclose(gEntry.outFile);
    gEntry.outFile = 0;
  }
  DeleteNamedFile(gEntry.displayName);
}

[[noreturn]] static void ReportBadCrc() {
  RemoveOutputFile();
  char text[MESSAGE_BUFFER_SIZE];
  wsprintfA(text, GetMessageText(MSG_BAD_CRC), gEntry.displayName, (DWORD)~gEntry.crc,
            (DWORD)gEntry.header.crc32);
  ReportFatal(text);
}

// The CRC of what came may well be the right one: more or less data than
// declared is said as what happened instead.
[[noreturn]] static void ReportWrongSize(const char* format) {
  RemoveOutputFile();
  char text[MESSAGE_BUFFER_SIZE];
  wsprintfA(text, format, gEntry.displayName, (DWORD)gEntry.header.uncompressedSize);
  ReportFatal(text);
}

// --- Output ---

// One write per piece, each followed by a queue drain; on a slow target the
// pieces shrink so that one takes at most half of DRAIN_INTERVAL_MS. Only a
// piece of at least half the size tells the medium's speed: the small
// files of an archive are written untimed.
static void WritePieces(const uint8_t* bytes, uint32_t count) {
  while (count > 0) {
    uint32_t limit = gEntry.writeSize ? gEntry.writeSize : (uint32_t)IO_BLOCK;
    uint32_t size = count < limit ? count : limit;
    bool timed = size >= limit / 2;
    DWORD started = timed ? GetTickCount() : 0;
    UINT written = _lwrite(gEntry.outFile, (LPCCH)bytes, size);
    if (timed && written == size)
      gEntry.writeSize = NextPieceSize(gEntry.writeSize, size, GetTickCount() - started);
    CheckWrite(written, size, gEntry.displayName);
    bytes += size;
    count -= size;
  }
}

// Counts, meters, checks and writes output; each write drains the queue. An
// entry never writes past its declared size: more output than declared is
// damage, reported as more data than declared before the excess reaches
// the file.
static void WriteOutput(const uint8_t* bytes, uint32_t count) {
  ProgressAdvance(count);
  gEntry.crc = CrcUpdate(gEntry.crc, bytes, count);
  if (count > gEntry.outputLeft) ReportWrongSize(kTooMuchDataText);
  gEntry.outputLeft -= count;
  WritePieces(bytes, count);
}

// The entry's next block of data, decrypted: points *next at it and returns
// its length, never more than the entry still holds; 0 once its data is used
// up, and when a set's next piece has nothing where it goes on: then the
// entry's data ends there and its short output is reported as damage.
static uint32_t RefillInput(const uint8_t** next) {
  uint32_t& remaining = Remaining();
  if (remaining == 0) return 0;
  uint8_t* block;
  uint32_t got = TakeDataBytes(remaining, &block);
  remaining = got ? remaining - got : 0;
  if (gEntry.aes)
    ZipAesDecrypt(&gEntry.aesContext, block, got);
  else if (gEntry.encrypted)
    DecryptBytes(&gEntry.keys, block, got);
  *next = block;
  return got;
}

// The cursor of an entry's decoded bytes: they gather in outBlock and go to
// the file a whole block at a time.
struct DecodedOutput {
  uint32_t filled;  // bytes in outBlock not yet written
};

// The source of an entry's Deflate data: the byte source's blocks.
static uint32_t TakeEntryData(void*, const uint8_t** block) { return RefillInput(block); }

// The sink: takes every byte; output WriteOutput refuses ends the run with
// its report, never the decoding alone.
static bool TakeDecoded(void* context, const uint8_t* bytes, uint32_t count) {
  DecodedOutput* output = (DecodedOutput*)context;
  while (count > 0) {
    uint32_t piece = IO_BLOCK - output->filled;
    if (piece > count) piece = count;
    memcpy(gEntry.outBlock + output->filled, bytes, piece);
    output->filled += piece;
    bytes += piece;
    count -= piece;
    if (output->filled == IO_BLOCK) {
      WriteOutput(gEntry.outBlock, IO_BLOCK);
      output->filled = 0;
    }
  }
  return true;
}

// Decodes the entry's Deflate data into its output file; Inflate's result.
static int InflateEntry() {
  DecodedOutput output = {0};
  DecoderStream stream = {TakeEntryData, TakeDecoded, &output};
  int result = Inflate(gEntry.decoder, &stream);
  // The last partial block; counted like the others, so that an archive of
  // small entries moves the meter too.
  if (output.filled > 0) WriteOutput(gEntry.outBlock, output.filled);
  return result;
}

// Two entries whose names are one file on Windows are no archive a zipper
// writes: the later one never replaces what the earlier one wrote, and the
// report names it.
static void CheckNotWrittenThisRun() {
  if (WrittenThisRun(gEntry.path))
    ReportNamedFailure(EXIT_DAMAGED, GetMessageText(MSG_SAME_FILE), gEntry.path);
}

// Whether something is at the entry's path already. A link there is never
// written through (RefuseLink).
static bool OutputPathTaken() {
  DWORD attributes = PathAttributes(gEntry.path);
  if (attributes == NO_PATH_ATTRIBUTES) return false;
  RefuseLink(gEntry.path, attributes);
  return true;
}

// A new file in one call; only where something is already there does the
// run look whether it wrote that one itself, and replace it. Where nothing
// is found, the new file was refused for another reason, and so is any
// other way of making it (a link that leads nowhere, which some systems
// show as nothing, would be followed).
static void CreateOutputFile() {
  CopyText(gEntry.displayName, gEntry.path, NAME_TEXT_SIZE);
  HFILE file = OpenNamedFile(gEntry.displayName, OPEN_CREATE_NEW);
  if (file == HFILE_ERROR && OutputPathTaken()) {
    CheckNotWrittenThisRun();
    file = OpenNamedFile(gEntry.displayName, OPEN_REPLACE);
  }
  if (file == HFILE_ERROR)
    ReportNamedFailure(EXIT_SYSTEM, GetMessageText(MSG_CANNOT_CREATE_FILE), gEntry.displayName);
  gEntry.outFile = file;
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
  uint16_t time = gEntry.header.modTime;
  uint16_t date = gEntry.header.modDate;
  time = ClampField(time, 0, 0x1F, 0, 29);
  time = ClampField(time, 5, 0x3F, 0, 59);
  time = ClampField(time, 11, 0x1F, 0, 23);
  date = ClampField(date, 0, 0x1F, 1, 31);
  date = ClampField(date, 5, 0x0F, 1, 12);
  // A date the conversion still refuses (the 30th of February) leaves the
  // file's time as it is: a zero time shifted by the zone would be 1601.
  FILETIME local, utc;
  if (!DosDateTimeToFileTime(date, time, &local) || !LocalFileTimeToFileTime(&local, &utc)) return;
  SetFileTime((HANDLE)(intptr_t)gEntry.outFile, &utc, &utc, &utc);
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
  const InflateState* decoder = gEntry.decoder;
  uint32_t held = decoder->bitBuffer >> (decoder->bitCount & 7u);
  uint32_t heldCount = decoder->bitCount >> 3;
  const uint8_t* block = decoder->in;
  uint32_t count = decoder->inAvail;
  if (gEntry.encrypted && (heldCount || count || Remaining())) ReportFatalMessage(MSG_DAMAGED);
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

// The MAC that ends an AES entry's data, which may begin a set's next
// piece; one that differs is damage, and the file open goes with the report.
static void CheckAesMac() {
  uint8_t mac[ZIP_AES_MAC_SIZE];
  uint32_t have = 0;
  while (have < ZIP_AES_MAC_SIZE) {
    uint8_t* block;
    uint32_t got = TakeDataBytes(ZIP_AES_MAC_SIZE - have, &block);
    if (got == 0) ReportFatalMessage(MSG_DAMAGED);
    memcpy(mac + have, block, got);
    have += got;
  }
  if (!ZipAesCheckMac(&gEntry.aesContext, mac)) ReportFatalMessage(MSG_DAMAGED);
}

static void ExtractEntryData() {
  gEntry.crc = 0xFFFFFFFFu;
  gEntry.outputLeft = gEntry.header.uncompressedSize;
  CreateOutputFile();

  if (Remaining() > 0) {
    switch (gEntry.method) {
      case ZIP_METHOD_STORED:
        ShowFileNameStatus(gEntry.displayName);
        CopyStoredData();
        break;
      case ZIP_METHOD_DEFLATE:
        ShowFileNameStatus(gEntry.displayName);
        // Damage in the stream shows up in the CRC check below; records
        // after the stream end the run here.
        if (InflateEntry() == INFLATE_OK)
          CheckDataAfterStream();
        else if (gEntry.aes)
          // An AE-2 entry has no CRC to find the damage by.
          ReportFatalMessage(MSG_DAMAGED);
        else
          // The walk goes on at the end of the entry, never inside it.
          SkipArchiveBytes(Remaining());
        break;
      default:
        ReportFatalMessage(MSG_UNSUPPORTED_METHOD);
    }
  }
  if (gEntry.aes) CheckAesMac();
  ProgressFileDone();

  SetEntryFileTime();
  NoteWrittenFile(gEntry.outFile);
  _lclose(gEntry.outFile);
  gEntry.outFile = 0;
  // Less output than declared is damage too, whatever the CRC says.
  if (gEntry.outputLeft != 0) ReportWrongSize(GetMessageText(MSG_SHORT_DATA));
  // An AE-2 entry stores no CRC: its MAC is the check.
  if (gEntry.aes && gEntry.aesField.version == ZIP_AES_AE2) return;
  if (~gEntry.crc != gEntry.header.crc32) ReportBadCrc();
}

// --- The entry record ---

static bool ConfirmOverwrite() {
  if (gEntry.overwriteAll) return true;
  if (!OutputPathTaken()) return true;
  CheckNotWrittenThisRun();
  CopyText(gEntry.displayName, gEntry.path, NAME_TEXT_SIZE);
  char question[MESSAGE_BUFFER_SIZE];
  wsprintfA(question, GetMessageText(MSG_OVERWRITE), gEntry.displayName);
  int answer = AskOverwrite(question);
  if (answer == IDYES) return true;
  if (answer == IDNO) return false;
  AbortExtraction(ABORT_CANCEL);
}

// Whether the stored password fits the entry: its 12-byte encryption
// header, decrypted, must end in the entry's check byte. The header is
// taken from the entry's data either way.
static bool PasswordFits() {
  const char* password = StoredPassword();
  if (!password) return false;
  // A declared size below the header's own would read the header out of
  // whatever follows the entry and leave the walk inside it.
  uint32_t& remaining = Remaining();
  if (remaining < (uint32_t)ENCRYPTION_HEADER_SIZE) ReportReadError(READ_ERROR_ENCRYPTION_HEADER);
  uint8_t header[ENCRYPTION_HEADER_SIZE];
  if (!TakeArchiveBytes(header, sizeof header)) ReportReadError(READ_ERROR_ENCRYPTION_HEADER);
  remaining -= ENCRYPTION_HEADER_SIZE;
  InitKeys(&gEntry.keys, password);
  DecryptBytes(&gEntry.keys, header, sizeof header);
  // Writers that stream (bit 3) cannot know the CRC in advance and check
  // against the time instead.
  uint8_t check = gEntry.hasDescriptor ? (uint8_t)(gEntry.header.modTime >> 8)
                                       : (uint8_t)(gEntry.header.crc32 >> 24);
  return header[ENCRYPTION_HEADER_SIZE - 1] == check;
}

// An AES entry's salt and verifier, taken from its data: whether the
// stored password derives that verifier. The MAC is held back from the
// data the decoder sees.
static bool AesPasswordFits() {
  const char* password = StoredPassword();
  if (!password) return false;
  uint32_t strength = gEntry.aesField.strength;
  uint32_t saltSize = ZipAesSaltSize(strength);
  uint8_t start[ZIP_AES_SALT_MAX + ZIP_AES_VERIFIER_SIZE];
  if (!TakeArchiveBytes(start, saltSize + ZIP_AES_VERIFIER_SIZE))
    ReportReadError(READ_ERROR_ENCRYPTION_HEADER);
  Remaining() -= ZipAesOverhead(strength);
  return ZipAesStartDecrypt(&gEntry.aesContext, (const uint8_t*)password, lstrlenA(password),
                            strength, start, start + saltSize);
}

// What the local header and its AES field say must be one AES entry the
// stub can read, before anything is made for it: the field, the method 99
// and the encryption flag all three or none, a known method inside, and
// room for the salt, verifier and MAC.
static void CheckAesEntry(bool hasField) {
  gEntry.method = gEntry.header.method;
  gEntry.aes = hasField;
  bool aesMethod = gEntry.method == ZIP_METHOD_AES;
  if (!hasField && !aesMethod) return;
  const ZipAesField& field = gEntry.aesField;
  if (!hasField || !aesMethod || !gEntry.encrypted ||
      (field.method != ZIP_METHOD_STORED && field.method != ZIP_METHOD_DEFLATE) ||
      Remaining() < ZipAesOverhead(field.strength))
    ReportFatalMessage(MSG_DAMAGED);
  gEntry.method = field.method;
}

static void ReadHeaderFields() {
  TakeWholeRecord(&gEntry.header, sizeof gEntry.header, READ_ERROR_LOCAL_HEADER,
                  READ_ERROR_LOCAL_HEADER_NEXT_DISK);
}

static void ReadEntryName(uint16_t length, char* buffer) {
  if (!TakeArchiveBytes(buffer, length)) ReportReadError(READ_ERROR_NAME);
  buffer[length] = '\0';
}

[[noreturn]] static void ReportEntryName(const char* text) {
  ReportNamedFailure(EXIT_DAMAGED, text, gEntry.path);
}

// Whether `ansi` (`size` bytes) is the exact form of the `units` of `wide`:
// the way back gives them again. A best fit ('f' for a fullwidth f, '/'
// for a division slash, 'O' for an Omega) sets no default-character flag:
// only the way back tells it from the real character. Where it is not
// exact, each character that does not come back stands as '?' in `ansi`,
// so that the report shows no look-alike.
__attribute__((noinline)) static bool IsExactAnsiForm(char* ansi, int size, WCHAR* wide,
                                                      int units) {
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
  char* name = gEntry.path;
  const char* refused = GetMessageText(MSG_NAME_NOT_ALLOWED);
  if (!(gEntry.header.generalFlags & ZIP_FLAG_UTF8)) ReportEntryName(refused);
  if (gEntry.wideRun) return length;
  if (JudgeEntryName(name, (uint32_t)length, CODE_PAGE_UTF8, nullptr) == NAME_NOT_UTF8)
    ReportEntryName(refused);
  int i = 0;
  while (i < length && (uint8_t)name[i] < 0x80) i++;
  if (i == length) return length;
  WCHAR wide[WIDE_PATH_UNITS];
  int units = MultiByteToWideChar(CP_UTF8, 0, name, length, wide, WIDE_PATH_UNITS);
  // The report names the entry in the best form there is: the converted one
  // with '?' for what has no form, or, where nothing converts, the stored
  // bytes.
  char ansi[NAME_TEXT_SIZE];
  int size =
      WideCharToMultiByte(CP_ACP, 0, wide, units, ansi, NAME_TEXT_SIZE - 1, nullptr, nullptr);
  ansi[size > 0 ? size : 0] = '\0';
  bool exact = size > 0 && IsExactAnsiForm(ansi, size, wide, units);
  if (size > 0) CopyText(name, ansi, NAME_TEXT_SIZE);
  if (!exact) ReportEntryName(kNoFormText);
  return size;
}

// The stored name in the run's form: the bytes as they are, or in an image
// of UTF-8 names as above. The builder marks every name of such an image;
// an unmarked one is not what it wrote. Returns the name's length.
static int TakeNameForm(int length) { return gEntry.utf8Names ? TakeUtf8Name(length) : length; }

// An empty name has nothing to classify by, and a name that would reach
// outside the target folder is refused before anything is made for it.
static void CheckEntryName(int length) {
  const char* name = gEntry.path;
  if (name[0] == '\0') ReportFatalMessage(MSG_INVALID_HEADER);
  // The stored length counts a NUL inside the name, which would cut it.
  NameVerdict verdict = JudgeStoredName(name, length);
  if (verdict == NAME_ALLOWED) return;
  const char* text = kUnsafeNameText;
  if (verdict == NAME_DEVICE)
    text = GetMessageText(MSG_NAME_IS_DEVICE);
  else if (verdict != NAME_PARENT_STEP && verdict != NAME_DRIVE_OR_STREAM &&
           verdict != NAME_FROM_ROOT)
    text = GetMessageText(MSG_NAME_NOT_ALLOWED);
  ReportEntryName(text);
}

static bool NameIsFolder(const char* name) { return EndsInSeparator(name); }

static void ExtractFolderEntry() {
  CopyText(gEntry.displayName, gEntry.path, NAME_TEXT_SIZE);
  CreateFolderChain(gEntry.path);
  // A folder has no data: whatever is declared is passed over, never read
  // as records.
  SkipArchiveBytes(Remaining());
}

static void ExtractFileEntry() {
  CopyText(gEntry.displayName, gEntry.path, NAME_TEXT_SIZE);
  JoinTargetPath(gEntry.path);
  // Folders come first, so they stay even when the file is then skipped.
  CreateFolderChain(gEntry.path);
  if (!ConfirmOverwrite()) {
    SkipArchiveBytes(Remaining());
    return;
  }
  bool fits = gEntry.aes ? AesPasswordFits() : gEntry.encrypted ? PasswordFits() : true;
  if (!fits) ReportFatalMessage(StoredPassword() ? MSG_WRONG_PASSWORD : MSG_NO_PASSWORD);
  ExtractEntryData();
}

void ReadLocalEntry() {
  uint32_t recordStart = ArchivePosition() - 4;  // the signature is taken
  ReadHeaderFields();
  const ZipLocalHeader& header = gEntry.header;
  gEntry.encrypted = (header.generalFlags & ZIP_FLAG_ENCRYPTED) != 0;
  gEntry.askPassword = gEntry.encrypted;
  gEntry.hasDescriptor = (header.generalFlags & ZIP_FLAG_DESCRIPTOR) != 0;
  if (header.nameLength > gEntry.nameMax) ReportFatalMessage(MSG_NAMES_TOO_LONG);
  ReadEntryName(header.nameLength, gEntry.path);
  // Nothing is made for a record the directory does not list as it stands.
  MatchListedEntry(recordStart, &gEntry.header, gEntry.path);
  CheckAesEntry(TakeAesField(header.extraLength, &gEntry.aesField));
  CheckEntryName(TakeNameForm(header.nameLength));

  if (NameIsFolder(gEntry.path))
    ExtractFolderEntry();
  else
    ExtractFileEntry();

  // The descriptor's own values are never read: the local header's count.
  if (header.generalFlags & ZIP_FLAG_DESCRIPTOR) SkipArchiveBytes(sizeof(ZipDataDescriptor));
}
