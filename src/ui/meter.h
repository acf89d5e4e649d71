// The progress meter control ("Meter") and the texts it shares with the
// status line.
#ifndef SFX_UI_METER_H
#define SFX_UI_METER_H

#include "platform/platform.h"

enum {
  STATUS_TEXT_SIZE = 292,  // "Unzipping <name>" for the status line
  METER_TEXT_MAX = 99,     // characters the meter paints
};

// Message 34 with the file name part of entryDisplayName, into a buffer of
// STATUS_TEXT_SIZE bytes.
void FormatUnzippingText(char* buffer);
// Cuts `text` to at most METER_TEXT_MAX bytes on a character boundary,
// ending in "..." when anything was cut; returns its new length.
int ShortenMeterText(char* text);
// Width of the filled part: width * position / range, the product first.
// All three are at least 0; range at least 1.
int MeterFillWidth(int width, int position, int range);

#endif
