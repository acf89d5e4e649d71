// The progress meter control ("Meter") and the texts it shares with the
// status line.
#ifndef SFX_UI_METER_H
#define SFX_UI_METER_H

#include <stdint.h>

#include "core/state.h"

// Meter control messages.
enum MeterMessage {
  MTR_SETRANGE = WM_USER + 0,
  MTR_GETRANGE = WM_USER + 1,
  MTR_SETPOS = WM_USER + 2,
  MTR_GETPOS = WM_USER + 3,
};

enum {
  STATUS_TEXT_SIZE = NAME_TEXT_SIZE + 32,  // "Unzipping <name>" for the status line
  METER_TEXT_MAX = 99,     // characters the meter paints
};

// MSG_UNZIPPING with the file name part of entryDisplayName, into a buffer of
// STATUS_TEXT_SIZE bytes.
void FormatUnzippingText(char* buffer);
// Cuts `text` to at most METER_TEXT_MAX bytes on a character boundary,
// ending in "..." when anything was cut; returns its new length.
int ShortenMeterText(char* text);
// Meter position for the bytes flushed so far: bytesDone * 100 / total,
// 0 while the total is 0.
uint16_t ProgressPercent();
// Width of the filled part: width * position / range, the product first.
// All three are at least 0; range at least 1.
int MeterFillWidth(int width, int position, int range);

#endif
