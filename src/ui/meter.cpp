// The progress meter control ("Meter"): a bar filled in proportion to
// position / range, with "Unzipping <name>" drawn across it in inverted
// colours over the filled part. While the meter is hidden, the same text
// goes to the dialog's status line.
#include "ui/meter.h"

#include "core/config.h"
#include "core/interface.h"
#include "core/messages.h"
#include "core/path_text.h"
#include "core/report.h"
#include "core/state.h"
#include "core/wide_calls.h"
#include "ui/main_dialog.h"
#include "ui/ui.h"

enum {
  METER_RANGE_WORD = 0,
  METER_POS_WORD = 2,
  TEXT_ALIGN_CENTER_TOP = TA_CENTER | TA_TOP,
  TEXT_OUT_OPTIONS = ETO_OPAQUE | ETO_CLIPPED,
  METER_FONT_POINTS = 8,  // the size of the dialog's own text
};

static const char kMeterClass[] = "Meter";
static const char kEllipsis[] = "...";

void FormatUnzippingText(char* buffer) {
  wsprintfA(buffer, GetMessageText(MSG_UNZIPPING), FileNamePart(gState.entryDisplayName));
}

// The next character of a shown text: in a wide run a UTF-8 sequence.
static char* NextShownChar(char* p) {
  if (!gState.wideRun) return CharNextA(p);
  if (*p == '\0') return p;
  do p++;
  while ((*p & 0xC0) == 0x80);
  return p;
}

// Names may be 200 bytes long; the meter has room for 99 characters. The cut
// never splits a double-byte character.
int ShortenMeterText(char* text) {
  int length = lstrlenA(text);
  if (length <= METER_TEXT_MAX) return length;
  const int keep = METER_TEXT_MAX - (int)(sizeof kEllipsis - 1);
  char* end = text;
  for (;;) {
    char* next = NextShownChar(end);
    if (next == end || next - text > keep) break;
    end = next;
  }
  lstrcpyA(end, kEllipsis);
  return lstrlenA(text);
}

// Position and range are 16-bit and no window is 65536 pixels wide, so the
// product fits in 32 unsigned bits, where a signed product could overflow.
int MeterFillWidth(int width, int position, int range) {
  return (int)((uint32_t)width * (uint32_t)position / (uint32_t)range);
}

// The meter font and the height of its text, made at the first paint
// of a meter and kept until the meter goes: about a hundred paints a run
// then cost no font and no device context each.
static HFONT sMeterFont;
static int sMeterTextHeight;

// Without a measured height the text goes a quarter of the way down.
static int MeasureTextHeight(HDC dc) {
  SIZE extent;
  return GetTextExtentPoint32A(dc, "X", 1, &extent) ? extent.cy : 0;
}

// Selects the meter font into `dc` (made on first use) and returns the font
// it replaced, or nothing when no font could be made.
static HFONT SelectMeterFont(HDC dc) {
  if (!sMeterFont) {
    LOGFONTA description = {};
    description.lfHeight = -(METER_FONT_POINTS * GetDeviceCaps(dc, LOGPIXELSY)) / 72;
    // The system's own character set and dialog face: a fixed set would ask
    // for glyphs the system may not have (empty boxes), whatever the code page.
    description.lfCharSet = DEFAULT_CHARSET;
    lstrcpyA(description.lfFaceName, "MS Shell Dlg");
    sMeterFont = CreateFontIndirectA(&description);
    if (!sMeterFont) return nullptr;
    HFONT previous = (HFONT)SelectObject(dc, sMeterFont);
    sMeterTextHeight = MeasureTextHeight(dc);
    return previous;
  }
  return (HFONT)SelectObject(dc, sMeterFont);
}

static void ForgetMeterFont() {
  if (sMeterFont) DeleteObject(sMeterFont);
  sMeterFont = nullptr;
}

static void ExchangeColours(HDC dc) {
  COLORREF formerText = SetTextColor(dc, GetBkColor(dc));
  SetBkColor(dc, formerText);
}

static void PaintMeter(HWND meter) {
  int range = (int)SendMessageA(meter, MTR_GETRANGE, 0, 0);
  int position = (int)SendMessageA(meter, MTR_GETPOS, 0, 0);
  if (range == 0) {
    range = 1;
    position = 0;
  }
  char text[STATUS_TEXT_SIZE];
  FormatUnzippingText(text);
  int length = ShortenMeterText(text);

  PAINTSTRUCT paint;
  HDC dc = BeginPaint(meter, &paint);
  HFONT previous = SelectMeterFont(dc);
  SetBkColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
  SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHT));
  SetTextAlign(dc, TEXT_ALIGN_CENTER_TOP);
  ExchangeColours(dc);

  RECT client;
  GetClientRect(meter, &client);
  int width = client.right;
  int height = client.bottom;
  RECT filled = {0, 0, MeterFillWidth(width, position, range), height};
  RECT remaining = {filled.right, 0, width, height};
  // Both parts are painted even without a font, so that no part of the
  // control is left unpainted.
  int textHeight = previous ? sMeterTextHeight : MeasureTextHeight(dc);
  int x = width / 2;
  int y = (height - textHeight) >> 2;
  // A wide run paints the text's UTF-16 form.
  WCHAR wide[STATUS_TEXT_SIZE];
  const void* shown = text;
  if (gState.wideRun) {
    length = MultiByteToWideChar(CP_UTF8, 0, text, length, wide, STATUS_TEXT_SIZE);
    shown = wide;
  }
  gWide.extTextOut(dc, x, y, TEXT_OUT_OPTIONS, &filled, shown, (UINT)length, nullptr);
  ExchangeColours(dc);
  gWide.extTextOut(dc, x, y, TEXT_OUT_OPTIONS, &remaining, shown, (UINT)length, nullptr);
  if (previous) SelectObject(dc, previous);
  EndPaint(meter, &paint);
}

static void StoreMeterWord(HWND meter, int index, WPARAM value) {
  SetWindowWord(meter, index, (WORD)value);
  InvalidateRect(meter, nullptr, FALSE);
  UpdateWindow(meter);
}

static LRESULT CALLBACK MeterWndProc(HWND meter, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      sMeterFont = nullptr;  // there is one meter at a time: its font comes with it
      SendMessageA(meter, MTR_SETRANGE, 100, 0);
      SendMessageA(meter, MTR_SETPOS, 50, 0);
      return 0;
    case WM_PAINT:
      PaintMeter(meter);
      return 0;
    case WM_DESTROY:
      ForgetMeterFont();
      return 0;
    case WM_GETDLGCODE:
      return DLGC_STATIC;
    case MTR_SETRANGE:
      StoreMeterWord(meter, METER_RANGE_WORD, wParam);
      return 0;
    case MTR_GETRANGE:
      return (WORD)GetWindowWord(meter, METER_RANGE_WORD);
    case MTR_SETPOS:
      StoreMeterWord(meter, METER_POS_WORD, wParam);
      return 0;
    case MTR_GETPOS:
      return (WORD)GetWindowWord(meter, METER_POS_WORD);
    default:
      return DefWindowProcA(meter, message, wParam, lParam);
  }
}

void RegisterMeterClass(HINSTANCE instance) {
  WNDCLASSA meterClass = {};
  meterClass.style = CS_VREDRAW | CS_HREDRAW;
  meterClass.lpfnWndProc = MeterWndProc;
  meterClass.cbWndExtra = 4;
  meterClass.hInstance = instance;
  meterClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  meterClass.lpszClassName = kMeterClass;
  RegisterClassA(&meterClass);
}

void ShowFileNameStatus() {
  char text[STATUS_TEXT_SIZE];
  FormatUnzippingText(text);
  // A shown meter names the entry at its next step.
  if (gState.meterVisible) {
    gState.meterTextStale = true;
    return;
  }
  // Without a dialog there is no status line (and a null window would mean
  // every window to InvalidateRect).
  if (!gState.mainDialog) return;
  SetItemText(gState.mainDialog, IDC_STATUS, text);
  InvalidateRect(GetDlgItem(gState.mainDialog, IDC_STATUS), nullptr, FALSE);
}

// --- Progress of a run ---

// done * 100 / total in full width by shifting and subtracting: a 64-bit
// division would pull the compiler's helpers and their unwind tables into
// the stub. Only the low bits of the quotient are kept.
static uint32_t WidePercent(uint32_t done, uint32_t total) {
  uint64_t product = (uint64_t)done * 100;
  uint64_t remainder = 0;
  uint32_t quotient = 0;
  for (int bit = 39; bit >= 0; bit--) {  // done * 100 < 2^39
    remainder = remainder << 1 | ((product >> bit) & 1);
    quotient <<= 1;
    if (remainder >= total) {
      remainder -= total;
      quotient |= 1;
    }
  }
  return quotient;
}

uint16_t ProgressPercent() {
  uint32_t total = sfxConfig.totalUncompressed;
  if (total == 0) return 0;
  return (uint16_t)WidePercent(gState.bytesDone, total);
}

static void SendMeterPosition() {
  SendDlgItemMessageA(gState.mainDialog, IDC_METER, MTR_SETPOS, ProgressPercent(), 0);
}

static void RepaintMeter() {
  // Without a dialog there is nothing to repaint (a null window would mean
  // every window).
  if (!gState.mainDialog) return;
  InvalidateRect(GetDlgItem(gState.mainDialog, IDC_METER), nullptr, FALSE);
  UpdateWindow(gState.mainDialog);
}

// At every step a hidden meter is repainted (the status line with it); a
// shown one gets its position only when the percentage changes (it then
// repaints itself, once), and is repainted otherwise only when it names an
// entry no longer current. The position of a hidden meter is not recorded,
// so that the meter, once shown, moves at its first step.
void ShowProgress() {
  if (!gState.meterVisible) {
    RepaintMeter();
    return;
  }
  uint16_t percent = ProgressPercent();
  if (percent != gState.lastMeterPercent) {
    gState.lastMeterPercent = percent;
    gState.meterTextStale = false;
    SendMeterPosition();
  } else if (gState.meterTextStale) {
    gState.meterTextStale = false;
    RepaintMeter();
  }
}

int AskOverwrite(const char* question) {
  if (gState.unattended) return IDYES;  // -y: the publisher's files replace old ones
  if (gState.meterVisible) {
    // Keep the meter current while the question is open.
    SendMeterPosition();
    RepaintMeter();
  }
  return ShowMessageBox(gState.mainDialog, question, MB_YESNOCANCEL);
}
