// The seam: every function that a lower room calls and a higher room (or a
// peer) defines, declared here so that no room includes one above it. Each
// group says why the call must go up. The layer check reads this file: a
// call up the rooms that is not declared here fails it.
#ifndef SFX_CORE_SEAM_H
#define SFX_CORE_SEAM_H

#include <stdint.h>

// --- What a run shows and asks (defined in ui/) ---
// The reports (core) and the walk (extract) find what must be shown or asked
// deep inside a run; the boxes and the queue belong to the interface, which
// sits beside the extraction and above core.

// The longest wait of the queue on a slow medium: the drain and the sizes of
// slow reads and writes are paced by it.
enum { DRAIN_INTERVAL_MS = 50 };

// Drains the message queue after a write; true when the user asked to abort.
bool PumpMessagesCheckAbort();
// Drains the queue when half of DRAIN_INTERVAL_MS has passed since it last
// was (pieces take about that long on a slow medium, so the queue never
// waits the whole interval); Yes to the abort question ends the run.
void DrainQueueIfDue();
// Names the entry about to be unzipped (its output `path`) in the status
// line (or the meter).
void ShowFileNameStatus(const char* path);
// The overwrite question, with the meter brought up to date while it is
// open: IDYES, IDNO or IDCANCEL.
int AskOverwrite(const char* question);
// The disk prompt when the drive holds no disk of the set: IDABORT, IDRETRY
// or IDIGNORE.
int AskForDisk(const char* text);
// OK or Cancel (the prompt for another disk of the set); true for OK.
bool AskOkCancel(const char* text);
// The box of a report: the text as an error.
void ShowReportBox(const char* text);

// --- The progress of a run, owned by the meter (defined in ui/) ---
// The walk counts what it writes; the meter that shows it is the
// interface's.

// A run of `totalBytes` begins: no byte and no file done, the meter at 0,
// the hourglass shown and the queue drain's interval counted from now.
void ProgressBeginRun(uint32_t totalBytes);
// `bytes` more were written; the meter moves at each step of 64 KiB.
void ProgressAdvance(uint32_t bytes);
// One more file was unzipped whole.
void ProgressFileDone();
// The run ended, however it did: the arrow comes back.
void ProgressEndRun();

// --- The run (defined in extract/) ---
// The main dialog's Unzip starts it; the interface and the extraction are
// peers and include nothing of each other.

// Unzips the whole archive into targetFolder under a recovery point of its
// own. 0 when the walk reached its end, else ABORT_CANCEL or ABORT_STOP.
int RunExtraction();

// --- The texts (defined in resources/) ---
// Every room shows texts, the reports of core among them; the catalog is
// decoded by the Deflate decoder, a room above core.

// The text of a message (core/messages.h names them), or "" when the
// catalog does not hold it.
const char* GetMessageText(int index);

#endif
