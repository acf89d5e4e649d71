// The progress meter control ("Meter"): a bar filled in proportion to
// position / range, with "Unzipping <name>" drawn across it in inverted
// colours over the filled part. While the meter is hidden, the same text
// goes to the dialog's status line.
#include "ui/meter.h"

#include "core/config.h"
#include "core/seam.h"
#include "core/messages.h"
#include "core/path_text.h"
#include "core/report.h"
#include "core/session.h"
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
  const char* path = RunProgress().entryPath ? RunProgress().entryPath : "";
  wsprintfA(buffer, GetMessageText(MSG_UNZIPPING), FileNamePart(path));
}

// The next character of a shown text: in a wide run a UTF-8 sequence.
static char* NextShownChar(char* p) {
  if (!WideRun()) return CharNextA(p);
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
  if (WideRun()) {
    length = MultiByteToWideChar(CP_UTF8, 0, text, length, wide, STATUS_TEXT_SIZE);
    shown = wide;
  }
  RunTextOut()(dc, x, y, TEXT_OUT_OPTIONS, &filled, shown, (UINT)length, nullptr);
  ExchangeColours(dc);
  RunTextOut()(dc, x, y, TEXT_OUT_OPTIONS, &remaining, shown, (UINT)length, nullptr);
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

// --- Progress of a run ---

enum {
  // Bytes between two steps of the meter: a large archive moves it a
  // hundred times, not once per block.
  PROGRESS_STEP = 65536,
};

// The run's progress and the meter's showing of it, reached through the
// functions here. One for the process rather than passed along: the walk
// reports into it from deep inside the run, and the delay timer's message,
// which comes through the dialog procedure, reads it.
static Progress progress;

const Progress& RunProgress() { return progress; }

void SetMeterShown(bool shown) { progress.meterShown = shown; }

void ResetProgress() { progress = Progress(); }

void ShowFileNameStatus(const char* path) {
  progress.entryPath = path;
  char text[STATUS_TEXT_SIZE];
  FormatUnzippingText(text);
  // A shown meter names the entry at its next step.
  if (progress.meterShown) {
    progress.textStale = true;
    return;
  }
  // Without a dialog there is no status line (and a null window would mean
  // every window to InvalidateRect).
  HWND dialog = MainDialogWindow();
  if (!dialog) return;
  SetItemText(dialog, IDC_STATUS, text);
  InvalidateRect(GetDlgItem(dialog, IDC_STATUS), nullptr, FALSE);
}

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
  uint32_t total = progress.totalBytes;
  if (total == 0) return 0;
  return (uint16_t)WidePercent(progress.bytesDone, total);
}

static void SendMeterPosition() {
  SendDlgItemMessageA(MainDialogWindow(), IDC_METER, MTR_SETPOS, ProgressPercent(), 0);
}

static void RepaintMeter() {
  // Without a dialog there is nothing to repaint (a null window would mean
  // every window).
  HWND dialog = MainDialogWindow();
  if (!dialog) return;
  InvalidateRect(GetDlgItem(dialog, IDC_METER), nullptr, FALSE);
  UpdateWindow(dialog);
}

// At every step a hidden meter is repainted (the status line with it); a
// shown one gets its position only when the percentage changes (it then
// repaints itself, once), and is repainted otherwise only when it names an
// entry no longer current. The position of a hidden meter is not recorded,
// so that the meter, once shown, moves at its first step.
static void ShowProgress() {
  if (!progress.meterShown) {
    RepaintMeter();
    return;
  }
  uint16_t percent = ProgressPercent();
  if (percent != progress.lastPercent) {
    progress.lastPercent = percent;
    progress.textStale = false;
    SendMeterPosition();
  } else if (progress.textStale) {
    progress.textStale = false;
    RepaintMeter();
  }
}

void ProgressBeginRun(uint32_t totalBytes) {
  progress.totalBytes = totalBytes;
  progress.bytesDone = 0;
  progress.lastStepBytes = 0;
  progress.filesDone = 0;
  progress.lastPercent = 0;  // the meter starts each run at 0
  progress.textStale = false;
  progress.running = true;
  RestartQueueDrain();
  SetCursor(LoadCursorA(nullptr, IDC_WAIT));
}

void ProgressAdvance(uint32_t bytes) {
  progress.bytesDone += bytes;
  if (progress.bytesDone >= progress.lastStepBytes + PROGRESS_STEP) {
    progress.lastStepBytes = progress.bytesDone;
    ShowProgress();
  }
}

void ProgressFileDone() { progress.filesDone++; }

void ProgressEndRun() {
  SetCursor(LoadCursorA(nullptr, IDC_ARROW));
  progress.running = false;
}

int AskOverwrite(const char* question) {
  if (Unattended()) return IDYES;  // -y: the publisher's files replace old ones
  if (progress.meterShown) {
    // Keep the meter current while the question is open.
    SendMeterPosition();
    RepaintMeter();
  }
  return ShowMessageBox(MainDialogWindow(), question, MB_YESNOCANCEL);
}

// --- The meter in the main dialog ---

static void ShowMeter(HWND dialog, HWND meter) {
  ShowWindow(GetDlgItem(dialog, IDC_STATUS), SW_HIDE);
  SetMeterShown(true);
  ShowWindow(meter, SW_SHOW);
}

// Small single-disk images wait for the delay timer, so that a short run
// shows file names instead of a meter that barely moves.
void PrepareMeter(HWND dialog) {
  SetMeterShown(false);
  HWND meter = GetDlgItem(dialog, IDC_METER);
  if (!meter) return;
  SendMessageA(meter, MTR_SETPOS, 0, 0);
  SendMessageA(meter, MTR_SETRANGE, 100, 0);
  progress.delayTimer = 0;
  if ((int32_t)sfxConfig.endRecordOffset < METER_DELAY_LIMIT && !(sfxConfig.flags & SFX_MULTI_DISK))
    progress.delayTimer = SetTimer(dialog, METER_TIMER_ID, METER_DELAY_MS, nullptr);
  if (progress.delayTimer == 0) ShowMeter(dialog, meter);
}

void StopMeterTimer(HWND dialog) {
  if (progress.delayTimer != 0) KillTimer(dialog, METER_TIMER_ID);
  progress.delayTimer = 0;
}

// The meter waits for this timer; it is shown only while less than a third
// of the data is out.
void ShowMeterAfterDelay(HWND dialog) {
  StopMeterTimer(dialog);
  HWND meter = GetDlgItem(dialog, IDC_METER);
  if (!meter || !progress.running || progress.bytesDone >= progress.totalBytes / 3) return;
  ShowMeter(dialog, meter);
  // Where the run is, not where the meter was left before it.
  progress.lastPercent = ProgressPercent();
  progress.textStale = false;
  SendMessageA(meter, MTR_SETPOS, progress.lastPercent, 0);
  InvalidateRect(meter, nullptr, FALSE);
}

static void RepaintDialog(HWND dialog) {
  InvalidateRect(dialog, nullptr, FALSE);
  UpdateWindow(dialog);
}

// The meter goes away after the run; the status line it replaced stays
// hidden.
void FinishMeter(HWND dialog) {
  SendDlgItemMessageA(dialog, IDC_METER, MTR_SETPOS, 100, 0);
  RepaintDialog(dialog);
  HWND meter = GetDlgItem(dialog, IDC_METER);
  if (meter && progress.meterShown) ShowWindow(meter, SW_HIDE);
  RepaintDialog(dialog);
  SetDlgItemTextA(dialog, IDC_STATUS, "");
}
