// The one seam between the extraction and the user interface, declared here
// so that neither room includes the other. What a run shows and asks is
// defined by the user interface (ui/); the run itself by the extraction.
#ifndef SFX_CORE_INTERFACE_H
#define SFX_CORE_INTERFACE_H

#include <stdint.h>

// --- What a run shows and asks (defined in ui/) ---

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

// Unzips the whole archive into targetFolder under a recovery point of its
// own. 0 when the walk reached its end, else ABORT_CANCEL or ABORT_STOP.
int RunExtraction();

#endif
