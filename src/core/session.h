// Session: what one process of the image was asked to do and how it went:
// the image's own path and name form, the options of the command line and
// the dialog, the target folder and the exit code.
#ifndef SFX_CORE_SESSION_H
#define SFX_CORE_SESSION_H

#include <stdint.h>

#include "core/zip_records.h"
#include "platform/platform.h"

enum {
  PATH_TEXT_SIZE = 261,   // logPath; the longest folder, in characters
  ENTRY_TEXT_SIZE = 264,  // the longest joined path, in characters
  // imagePath, targetFolder, entryPath, entryDisplayName, knownFolder: in a
  // wide run a character of a path takes up to three bytes.
  NAME_TEXT_SIZE = 3 * ENTRY_TEXT_SIZE,
};

// Who writes each field: start-up (main.cpp, and options.cpp for the
// command line), the main dialog, the run, or the functions below.
struct Session {
  // --- The image and its name form (start-up) ---
  char imagePath[NAME_TEXT_SIZE];  // the image file, as the run names it
  // The image's names are UTF-8 (SFX_UTF8_NAMES). On Windows NT that makes
  // a wide run: targetFolder, entry paths and the paths of the command line
  // are UTF-8 and reach the system through the wide calls. Elsewhere they
  // are converted to the ANSI code page entry by entry.
  bool utf8Names;
  bool wideRun;
  // A wide run's image path as the system gave it, for what takes ANSI
  // text (the archiver's command line).
  char imagePathAnsi[PATH_TEXT_SIZE];
  bool doubleByteCodePage;  // the ANSI code page has lead bytes: paths go by character

  // --- The options (start-up, then the main dialog and the run) ---
  // Existing files are replaced without a question: the image's default,
  // then the dialog's Overwrite box.
  bool overwriteAll;
  bool autoUnzip;  // -AUTO or the image's flag: the run starts without the dialog's Unzip
  // -y: nobody is at the screen. Every question takes its safe answer, no
  // box is shown, and each failure goes to the exit code and to logPath
  // (when -log: named one) as one line.
  bool unattended;
  char logPath[PATH_TEXT_SIZE];
  // The stored password came from -pwfile: the next Unzip asks no password
  // (TakeGivenPassword clears it).
  bool passwordGiven;
  // The next Unzip asks for a password first: set at start-up when the
  // image asks for one, then by each entry read to whether it was encrypted.
  bool askPassword;
  // The folder the run unzips into: the header's default, -AUTO's, then
  // what the main dialog's field holds.
  char targetFolder[NAME_TEXT_SIZE];

  // --- How it went ---
  int exitCode;  // ExitCode: what the process ends with; only RecordExitCode writes it
};

// One per process. Its writers are the ones named above; every other file
// reads it through the functions below, or is handed what it needs.
extern Session gSession;

// The longest stored name the run takes, in bytes.
inline uint32_t StoredNameMax() { return ZIP_NAME_MAX * (1 + 2 * gSession.utf8Names); }

// The image file, as the run names it, and in the form ANSI calls take (a
// wide run's as the system gave it).
const char* ImagePath();
const char* AnsiImagePath();
bool WideRun();
bool DoubleByteCodePage();
bool Unattended();
const char* LogPath();
// The next Unzip asks for a password first.
bool PasswordAskedFirst();
// True once after -pwfile gave the password: it then stands for the
// password dialog of the next Unzip.
bool TakeGivenPassword();

// Records how the process is to end: every writer of the exit code calls it.
void RecordExitCode(int code);

// Puts every field back to its initial value.
void ResetSession();

#endif
