// The one seam between the extraction and the user interface, declared here
// so that neither room includes the other. What a run shows and asks is
// defined by the user interface (ui/); the run itself by the extraction.
#ifndef SFX_CORE_INTERFACE_H
#define SFX_CORE_INTERFACE_H

// --- What a run shows and asks (defined in ui/) ---

// Drains the message queue after a write; true when the user asked to abort.
bool PumpMessagesCheckAbort();
// Names the entry about to be unzipped in the status line (or the meter).
void ShowFileNameStatus();
// bytesDone moved on by a step: the meter shows the run's new percentage.
void ShowProgress();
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

// --- The run (defined in extract/) ---

// Unzips the whole archive into targetFolder under a recovery point of its
// own. 0 when the walk reached its end, else ABORT_CANCEL or ABORT_STOP.
int RunExtraction();

#endif
