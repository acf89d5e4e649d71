// The dialog font made at start-up when the ANSI code page is double-byte.
#include "ui/ui.h"

HFONT CreateDialogFont() {
  LOGFONTA font = {};
  font.lfHeight = 14;
  font.lfCharSet = SHIFTJIS_CHARSET;  // for all five double-byte code pages alike
  font.lfOutPrecision = OUT_DEFAULT_PRECIS;
  font.lfClipPrecision = CLIP_STROKE_PRECIS | CLIP_LH_ANGLES;
  font.lfQuality = PROOF_QUALITY;
  font.lfPitchAndFamily = VARIABLE_PITCH | FF_DONTCARE;
  lstrcpyA(font.lfFaceName, "Helv");
  return CreateFontIndirectA(&font);
}
