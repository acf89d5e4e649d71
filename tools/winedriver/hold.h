// Holding the desktop for a whole test run. Wine closes the default desktop,
// and the explorer.exe that draws it, about a second after the last program
// using it ends; the next windowed program then starts a new explorer, which
// keeps that program's output open for a while. A person's desktop stays up:
// so does this one while the holder runs.
//
//   winedriver --hold     opens the desktop (starting explorer), prints
//                         "HOLDING <explorer's process id>" and waits until
//                         it is ended (the fixture's clean-up ends the server)
//
// Prints "ERROR <what>" and exits 1 when no explorer draws the desktop.
#ifndef SFX_TOOLS_WINEDRIVER_HOLD_H
#define SFX_TOOLS_WINEDRIVER_HOLD_H

int RunHold(int argc, char** argv);

#endif
