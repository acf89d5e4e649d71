#include "mksfx/progress.h"

#include <stdio.h>
#include <string.h>

#include <chrono>

#include "mksfx/host.h"

namespace mksfx {

namespace {

using Clock = std::chrono::steady_clock;

const std::chrono::milliseconds kMoment(500);       // quicker steps show nothing
const std::chrono::milliseconds kRedrawEvery(100);  // at most this often
enum { BAR_WIDTH = 30, LABEL_WIDTH = 10 };

struct ProgressState {
  ProgressMode mode = PROGRESS_AUTO;
  // Only the pointer is kept, so the text must live until ProgressEnd.
  const char* label = "";
  uint64_t total = 0;
  Clock::time_point started;
  Clock::time_point drawn;
  bool shown = false;  // a bar line stands on the terminal
  int percent = -1;
};

ProgressState gProgress;

void Draw(uint64_t done) {
  // A step with no work counts as complete, which also avoids dividing by zero.
  int percent = gProgress.total == 0 ? 100 : int(done * 100 / gProgress.total);
  if (percent > 100) percent = 100;
  if (gProgress.shown && percent == gProgress.percent) return;
  char bar[BAR_WIDTH + 1];
  // Rounds down, so the bar is full only at 100: 99 percent fills 29 of 30 cells.
  int filled = percent * BAR_WIDTH / 100;
  memset(bar, '#', size_t(filled));
  memset(bar + filled, '.', size_t(BAR_WIDTH - filled));
  bar[BAR_WIDTH] = '\0';
  fprintf(stderr, "\r%-*s [%s] %3d%%", LABEL_WIDTH, gProgress.label, bar, percent);
  fflush(stderr);
  gProgress.shown = true;
  gProgress.percent = percent;
}

}  // namespace

void SetProgressMode(ProgressMode mode) { gProgress.mode = mode; }

void ProgressBegin(const char* label, uint64_t total) {
  gProgress.label = label;
  gProgress.total = total;
  gProgress.started = gProgress.drawn = Clock::now();
  gProgress.shown = false;
  gProgress.percent = -1;
  if (gProgress.mode == PROGRESS_ALWAYS) Draw(0);
}

void ProgressUpdate(uint64_t done) {
  if (gProgress.mode == PROGRESS_OFF) return;
  Clock::time_point now = Clock::now();
  if (!gProgress.shown) {
    if (gProgress.mode != PROGRESS_ALWAYS &&
        (now - gProgress.started < kMoment || !IsTerminal(stderr)))
      return;
  } else if (now - gProgress.drawn < kRedrawEvery) {
    return;
  }
  gProgress.drawn = now;
  Draw(done);
}

void ProgressEnd() {
  if (!gProgress.shown) return;
  // Brings the bar to 100 percent even when the last updates were throttled.
  Draw(gProgress.total);
  // A terminal line is wiped; elsewhere the finished bar stays as a record.
  if (IsTerminal(stderr))
    fprintf(stderr, "\r%*s\r", LABEL_WIDTH + BAR_WIDTH + 8, "");
  else
    fputc('\n', stderr);
  fflush(stderr);
  gProgress.shown = false;
}

}  // namespace mksfx
