// Native stand-ins for the user interface the extraction code calls: the
// queue drain after each write (which can be made to ask the abort question)
// and the status line.
#ifndef SFX_PLATFORM_NATIVE_UI_HOOKS_H
#define SFX_PLATFORM_NATIVE_UI_HOOKS_H

#include <string>

namespace native {

// The n-th following queue drain (1-based) finds a click on the dialog and
// asks "Abort unzip operation?"; 0 never.
void ClickDuringDrain(int nth);
int DrainCount();
// Texts ShowFileNameStatus put into the status line, in order.
const std::string& LastStatusText();
// How many times start-up asked for the double-byte dialog font.
int DialogFontsCreated();
void ResetUiHooks();

}  // namespace native

#endif
