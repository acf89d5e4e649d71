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

// Names may be 200 bytes long; the meter has room for 99 characters. The cut
// never splits a double-byte character.
int ShortenMeterText(char* text) {
  int length = lstrlenA(text);
  if (length <= METER_TEXT_MAX) return length;
  const int keep = METER_TEXT_MAX - (int)(sizeof kEllipsis - 1);
  char* end = text;
  for (;;) {
    char* next = CharNextA(end);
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

// With create: makes the meter font, selects it and returns the font
// it replaced (absent when no font could be made). Without: selects
// `previous` back and deletes the font that comes out.
static HFONT SelectMeterFont(HDC dc, HFONT previous, bool create) {
  if (!create) {
    if (previous) DeleteObject(SelectObject(dc, previous));
    return nullptr;
  }
  HDC display = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
  LOGFONTA description = {};
  description.lfHeight = -(METER_FONT_POINTS * GetDeviceCaps(display, LOGPIXELSY)) / 72;
  // The system's own character set and dialog face: a fixed set would ask
  // for glyphs the system may not have (empty boxes), whatever the code page.
  description.lfCharSet = DEFAULT_CHARSET;
  lstrcpyA(description.lfFaceName, "MS Shell Dlg");
  HFONT font = CreateFontIndirectA(&description);
  if (display) DeleteDC(display);
  if (!font) return nullptr;
  return (HFONT)SelectObject(dc, font);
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
  HFONT previous = SelectMeterFont(dc, nullptr, true);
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
  // Without a measured height both parts are still painted, the text a
  // quarter of the way down, so that no part of the control is left unpainted.
  SIZE extent;
  int textHeight = GetTextExtentPoint32A(dc, "X", 1, &extent) ? extent.cy : 0;
  int x = width / 2;
  int y = (height - textHeight) >> 2;
  ExtTextOutA(dc, x, y, TEXT_OUT_OPTIONS, &filled, text, (UINT)length, nullptr);
  ExchangeColours(dc);
  ExtTextOutA(dc, x, y, TEXT_OUT_OPTIONS, &remaining, text, (UINT)length, nullptr);
  SelectMeterFont(dc, previous, false);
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
      SendMessageA(meter, MTR_SETRANGE, 100, 0);
      SendMessageA(meter, MTR_SETPOS, 50, 0);
      return 0;
    case WM_PAINT:
      PaintMeter(meter);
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
  // Without a dialog there is no status line (and a null window would mean
  // every window to InvalidateRect).
  if (gState.meterVisible || !gState.mainDialog) return;
  SetDlgItemTextA(gState.mainDialog, IDC_STATUS, text);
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

// A step that leaves the percentage as it was changes nothing on screen:
// a large archive repaints a hundred times, not once per block.
void ShowProgress() {
  uint16_t percent = ProgressPercent();
  if (percent == gState.lastMeterPercent) return;
  gState.lastMeterPercent = percent;
  // A shown meter repaints itself when its position is set: once is enough.
  if (gState.meterVisible)
    SendMeterPosition();
  else
    RepaintMeter();
}

int AskOverwrite(const char* question) {
  if (gState.unattended) return IDYES;  // -y: the publisher's files replace old ones
  if (gState.meterVisible) {
    // Keep the meter current while the question is open.
    SendMeterPosition();
    RepaintMeter();
  }
  return MessageBoxA(gState.mainDialog, question, kCaption, MB_YESNOCANCEL);
}
