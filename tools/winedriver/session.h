// The interactive session: the driver starts the child, then takes one
// command per line on stdin and answers each with one line on stdout, so a
// test can walk a dialog step by step.
//
//   winedriver --session [--timeout SECONDS] [--unset NAME]... [--set NAME=VALUE]...
//              -- COMMAND LINE
//
// --unset removes an environment variable from the child's environment,
// --set gives it one.
//
// Fields are separated by tabs; texts are UTF-8, escaped as in the
// transcript.
// Windows are named by their handle in hex. ID 0 names the window itself,
// any other ID the child control with that identifier. Every wait has its
// own bound in seconds. Replies are "OK" with fields, or "ERR" and a reason.
//
//   window SECONDS TITLE        -> OK HWND        a visible top-level window
//   box SECONDS                 -> OK HWND CAPTION TEXT BUTTONS ICON
//                                  the next message box not reported before
//   answer HWND BUTTON [HWND ID MSG WPARAM LPARAM]
//                               -> OK             presses a button of a box,
//                                  then posts the message given, right behind
//                                  it in the child's queue
//   text HWND ID                -> OK TEXT
//   state HWND ID               -> OK VISIBLE ENABLED CHECKED STYLE(hex)
//   type HWND ID TEXT           -> OK             replaces an edit's text
//                                                 character by character
//   click HWND ID               -> OK             a button click (BM_CLICK)
//   post HWND ID MSG WPARAM LPARAM -> OK
//   send HWND ID MSG WPARAM LPARAM -> OK RESULT
//   rect HWND ID                -> OK LEFT TOP RIGHT BOTTOM  client area on screen
//   colours                     -> OK HIGHLIGHT HIGHLIGHTTEXT  (RRGGBB)
//   move HWND X Y               -> OK
//   gone SECONDS HWND           -> OK             the window is gone or hidden
//   exit SECONDS                -> OK CODE        the child ended by itself
//   postuntilexit SECONDS HWND ID MSG WPARAM LPARAM
//                               -> OK POSTED CODE posts the message again at
//                                  each poll while the child runs, until it
//                                  ends by itself; ERR when a message box
//                                  shows first (the child stays)
//   sleep MILLISECONDS          -> OK
//
// The child is killed when the session's timeout passes or stdin ends while
// it still runs; the exit status is then 2, otherwise 0 (1: bad usage).
#ifndef SFX_TOOLS_WINEDRIVER_SESSION_H
#define SFX_TOOLS_WINEDRIVER_SESSION_H

int RunSession(int argc, char** argv);

#endif
