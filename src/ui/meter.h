// The progress meter control ("Meter") and the texts it shares with the
// status line.
#ifndef SFX_UI_METER_H
#define SFX_UI_METER_H

#include <stdint.h>

#include "core/session.h"

// Meter control messages.
enum MeterMessage {
  MTR_SETRANGE = WM_USER + 0,
  MTR_GETRANGE = WM_USER + 1,
  MTR_SETPOS = WM_USER + 2,
  MTR_GETPOS = WM_USER + 3,
};

enum {
  STATUS_TEXT_SIZE = NAME_TEXT_SIZE + 32,  // "Unzipping <name>" for the status line
  METER_TEXT_MAX = 99,                     // characters the meter paints
};

// MSG_UNZIPPING with the file name part of the entry's path (the one
// ShowFileNameStatus named last), into a buffer of STATUS_TEXT_SIZE bytes.
void FormatUnzippingText(char* buffer);
// Cuts `text` to at most METER_TEXT_MAX bytes on a character boundary,
// ending in "..." when anything was cut; returns its new length.
int ShortenMeterText(char* text);
// The progress of a run as the extraction reports it (core/seam.h),
// and the meter's showing of it. ProgressBeginRun sets the run's fields;
// whether the meter shows is decided by PrepareMeter just before the run
// and by the delay timer during it.
struct Progress {
  uint32_t totalBytes;     // what the run writes in all: the image's declared total
  uint32_t bytesDone;      // bytes written so far
  uint32_t lastStepBytes;  // bytesDone at the meter's last step
  int32_t filesDone;       // files unzipped whole
  uint16_t lastPercent;    // the position last sent in this run
  bool textStale;          // a shown meter names an entry no longer current
  bool running;            // from ProgressBeginRun to ProgressEndRun
  bool meterShown;         // the meter, not the status line, shows the run
  uintptr_t delayTimer;    // the timer the meter waits for, or 0
  // The path of the entry being unzipped, which the run keeps for as long
  // as it names it (ShowFileNameStatus); null before the first.
  const char* entryPath;
};

// The current run's progress, or the last one's: for the box after the run
// (and for tests).
const Progress& RunProgress();
// Meter position for the bytes flushed so far: bytesDone * 100 / total,
// 0 while the total is 0.
uint16_t ProgressPercent();
// Whether the meter, not the status line, shows the run.
void SetMeterShown(bool shown);
// The meter at 0 for a run about to begin: shown at once, or, for a small
// single-disk image, once the delay timer fires.
void PrepareMeter(HWND dialog);
void StopMeterTimer(HWND dialog);
// The delay timer fired: the meter comes up unless the run is over or a
// third of it is done.
void ShowMeterAfterDelay(HWND dialog);
// After the run: the meter at 100 and gone, the status line empty.
void FinishMeter(HWND dialog);
void ResetProgress();
// Width of the filled part: width * position / range, the product first.
// All three are at least 0; range at least 1.
int MeterFillWidth(int width, int position, int range);

#endif
