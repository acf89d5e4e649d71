// Drawing in the native window model: device contexts with their colours,
// alignment and selected font, fonts made from descriptions, and a record
// of every text drawn (see ui_hooks.h).
#include <string.h>

#include <string>
#include <vector>

#include "platform/native/internal.h"
#include "platform/native/ui_hooks.h"

namespace native {
namespace detail {
namespace {

// Context i has the handle kDcBase + 4 * i, so the third one is 0x200008. Fonts count up from
// kFontBase in the same way.
const intptr_t kDcBase = 0x200000;
const intptr_t kFontBase = 0x300000;
// The font a fresh context starts with.
const HGDIOBJ kSystemFont = (HGDIOBJ)(intptr_t)0x2FFFF0;
const int kDefaultDpi = 96;
// Text extents of the model's fonts: every character is this big.
const int kCharWidth = 6;
const int kCharHeight = 13;

struct Dc {
  HWND window = nullptr;
  COLORREF background = 0x00FFFFFF;
  COLORREF foreground = 0;
  UINT align = 0;
  HGDIOBJ font = kSystemFont;
  // Cleared by EndPaint and DeleteDC. The entry itself stays in gDcs, since erasing it would shift
  // the index that each later handle stands for.
  bool live = true;
};

std::vector<Dc> gDcs;
std::vector<CreatedFont> gFonts;
std::vector<HGDIOBJ> gDeleted;
std::vector<TextDraw> gDraws;
bool gFailFonts = false;
bool gFailExtent = false;
int gDpi = kDefaultDpi;

// Turns a handle back into its entry: 0x200008 less the base is 8, which gives index 2, while
// 0x200006 fails the remainder test and null comes out negative. The pointer leads into gDcs, so
// it must not be kept across NewDc, which may move the entries, or ResetGdi.
Dc* FindDc(HDC dc) {
  intptr_t value = (intptr_t)dc - kDcBase;
  if (value < 0 || value % 4 != 0) return nullptr;
  size_t index = (size_t)(value / 4);
  if (index >= gDcs.size() || !gDcs[index].live) return nullptr;
  return &gDcs[index];
}

HDC NewDc(HWND window) {
  Dc dc;
  dc.window = window;
  gDcs.push_back(dc);
  return (HDC)(kDcBase + 4 * (intptr_t)(gDcs.size() - 1));
}

}  // namespace

// Emptying gDcs and gFonts starts the numbering again from the bases, so a handle kept from before
// the reset may come to name a new object.
void ResetGdi() {
  gDcs.clear();
  gFonts.clear();
  gDeleted.clear();
  gDraws.clear();
  gFailFonts = false;
  gFailExtent = false;
  gDpi = kDefaultDpi;
}

}  // namespace detail

const std::vector<CreatedFont>& FontsCreated() { return detail::gFonts; }
// Counts creations, not fonts still in use: DeleteObject takes nothing out of gFonts. The face
// name must match in case too.
int DialogFontsCreated() {
  int count = 0;
  for (const CreatedFont& f : detail::gFonts)
    if (strcmp(f.description.lfFaceName, "Helv") == 0) count++;
  return count;
}
const std::vector<HGDIOBJ>& ObjectsDeleted() { return detail::gDeleted; }
void FailFontCreation(bool fail) { detail::gFailFonts = fail; }
void FailTextExtent(bool fail) { detail::gFailExtent = fail; }
// GetDeviceCaps reads the value when asked, so contexts that are already open report the change as
// well.
void SetDisplayDpi(int dotsPerInch) { detail::gDpi = dotsPerInch; }
const std::vector<TextDraw>& TextDraws() { return detail::gDraws; }
void ClearTextDraws() { detail::gDraws.clear(); }

}  // namespace native

using native::detail::Dc;
using native::detail::FindDc;

HDC BeginPaint(HWND window, PAINTSTRUCT* paint) {
  // Must come before ValidateWindow, which fills rcPaint; clearing afterwards would wipe the
  // rectangle.
  memset(paint, 0, sizeof *paint);
  native::detail::ValidateWindow(window, &paint->rcPaint);
  paint->hdc = native::detail::NewDc(window);
  return paint->hdc;
}

BOOL EndPaint(HWND window, const PAINTSTRUCT* paint) {
  (void)window;
  // Looking the handle up first makes a second EndPaint harmless: a context that is no longer live
  // is not found.
  if (Dc* dc = FindDc(paint->hdc)) dc->live = false;
  return TRUE;
}

DWORD GetSysColor(int index) {
  switch (index) {
    case COLOR_HIGHLIGHT:
      return native::HIGHLIGHT_COLOUR;
    case COLOR_HIGHLIGHTTEXT:
      return native::HIGHLIGHT_TEXT_COLOUR;
    default:
      return 0;
  }
}

HDC CreateDCA(LPCSTR driver, LPCSTR device, LPCSTR output, const void* mode) {
  (void)device;
  (void)output;
  (void)mode;
  if (!driver || strcmp(driver, "DISPLAY") != 0) return nullptr;
  // With no window behind it, text drawn on this context is recorded with a null window.
  return native::detail::NewDc(nullptr);
}

BOOL DeleteDC(HDC dc) {
  Dc* d = FindDc(dc);
  if (!d) return FALSE;
  d->live = false;
  return TRUE;
}

int GetDeviceCaps(HDC dc, int index) {
  if (!FindDc(dc)) return 0;
  return index == LOGPIXELSY ? native::detail::gDpi : 0;
}

HFONT CreateFontIndirectA(const LOGFONTA* font) {
  if (native::detail::gFailFonts || !font) return nullptr;
  // Taken before the push, when the size is still the new font's index: the first font gets
  // 0x300000.
  HFONT handle = (HFONT)(native::detail::kFontBase + 4 * (intptr_t)native::detail::gFonts.size());
  native::detail::gFonts.push_back({handle, *font});
  return handle;
}

// The first selection into a fresh context returns kSystemFont, which the caller can select again
// to restore it. A null object changes nothing.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
  Dc* d = FindDc(dc);
  if (!d || !object) return nullptr;
  HGDIOBJ previous = d->font;
  d->font = object;
  return previous;
}

BOOL DeleteObject(HGDIOBJ object) {
  if (!object) return FALSE;
  // Only noted: a context that has the object selected keeps it, and deleting it twice records it
  // twice.
  native::detail::gDeleted.push_back(object);
  return TRUE;
}

COLORREF SetBkColor(HDC dc, COLORREF colour) {
  Dc* d = FindDc(dc);
  if (!d) return 0xFFFFFFFF;
  COLORREF previous = d->background;
  d->background = colour;
  return previous;
}

COLORREF GetBkColor(HDC dc) {
  Dc* d = FindDc(dc);
  return d ? d->background : 0xFFFFFFFF;
}

COLORREF SetTextColor(HDC dc, COLORREF colour) {
  Dc* d = FindDc(dc);
  if (!d) return 0xFFFFFFFF;
  COLORREF previous = d->foreground;
  d->foreground = colour;
  return previous;
}

UINT SetTextAlign(HDC dc, UINT align) {
  Dc* d = FindDc(dc);
  if (!d) return 0xFFFFFFFF;
  UINT previous = d->align;
  d->align = align;
  return previous;
}

BOOL GetTextExtentPoint32A(HDC dc, LPCSTR text, int count, SIZE* size) {
  (void)text;
  if (!FindDc(dc) || native::detail::gFailExtent) return FALSE;
  // Five characters measure 30 by 13, whatever they are. On failure the caller's size is left
  // untouched.
  size->cx = count * native::detail::kCharWidth;
  size->cy = native::detail::kCharHeight;
  return TRUE;
}

namespace native {
namespace detail {
namespace {

// Copies the context's colours, alignment and font as they are now, so later changes to the
// context leave earlier records alone. A null rect is recorded as all zeros.
BOOL RecordDraw(HDC dc, int x, int y, UINT options, const RECT* rect, const std::string& text,
                bool wide) {
  Dc* d = FindDc(dc);
  if (!d) return FALSE;
  TextDraw draw;
  draw.window = d->window;
  draw.x = x;
  draw.y = y;
  draw.options = options;
  draw.clip = rect ? *rect : RECT{0, 0, 0, 0};
  draw.text = text;
  draw.background = d->background;
  draw.foreground = d->foreground;
  draw.align = d->align;
  draw.font = d->font;
  draw.wide = wide;
  gDraws.push_back(draw);
  return TRUE;
}

}  // namespace
}  // namespace detail
}  // namespace native

BOOL ExtTextOutA(HDC dc, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT count,
                 const int* dx) {
  (void)dx;
  // The count sets the length, so the text needs no NUL at its end.
  return native::detail::RecordDraw(dc, x, y, options, rect,
                                    text ? std::string(text, count) : std::string(), false);
}

// `count` is in UTF-16 units.
BOOL ExtTextOutW(HDC dc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count,
                 const INT* dx) {
  (void)dx;
  return native::detail::RecordDraw(dc, x, y, options, rect,
                                    text ? native::detail::ShownUtf8(text, (int)count) : "", true);
}
