/*
 * Starts child processes with fork and exec, then collects their output and exit status under
 * deadlines. Spawn hands back a pid and the parent's pipe ends; the read functions work on a
 * descriptor, the wait functions on the pid, and their deadlines are absolute Now() values. Shell
 * chains them: spawn, read to the end, wait, and kill the group when either of the last two
 * overruns. A pid is waited for once, since a reaped one gives -1.
 */
#include "support/process.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace proc {

double Now() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

Child Spawn(const std::vector<std::string>& argv, const SpawnOptions& options) {
  Child child;
  int out[2] = {-1, -1}, in[2] = {-1, -1};
  if (options.output == Output::Pipe && pipe2(out, O_CLOEXEC) != 0) return child;
  if (options.input && pipe2(in, O_CLOEXEC) != 0) {
    if (out[0] >= 0) close(out[0]), close(out[1]);
    return child;
  }
  // Built before fork, so the child allocates no memory between fork and exec. The pointers borrow
  // from argv.
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    // The copy dup2 makes lacks close-on-exec, so stdout stays open across exec while the original
    // ends close.
    if (options.output == Output::Pipe) dup2(out[1], 1);
    if (options.output == Output::Discard) {
      int null = open("/dev/null", O_WRONLY);
      if (null >= 0) dup2(null, 1);
    }
    if (options.input) dup2(in[0], 0);
    // Failures after fork cannot reach Spawn's return value: they show up as exit status 126 for
    // the folder and 127 for exec.
    if (!options.dir.empty() && chdir(options.dir.c_str()) != 0) _exit(126);
    if (options.searchPath)
      execvp(args[0], args.data());
    else
      execv(args[0], args.data());
    _exit(127);
  }
  // While the parent held this write end, a reader of out[0] would never see the end of the
  // output.
  if (out[1] >= 0) close(out[1]);
  if (in[0] >= 0) close(in[0]);
  if (pid < 0) {
    if (out[0] >= 0) close(out[0]);
    if (in[1] >= 0) close(in[1]);
    return child;
  }
  // Also here: whichever of parent and child runs first, the group exists.
  setpgid(pid, pid);
  child.pid = pid;
  child.out = out[0];
  child.in = in[1];
  return child;
}

namespace {

// Waits for `fd` to be readable; false at the deadline.
bool Readable(int fd, double deadline) {
  for (;;) {
    // Computed again after each interruption, so signals do not extend the deadline. Less than a
    // millisecond left counts as none.
    int left = (int)((deadline - Now()) * 1000);
    if (left <= 0) return false;
    struct pollfd p = {fd, POLLIN, 0};
    int ready = poll(&p, 1, left);
    if (ready < 0 && errno == EINTR) continue;
    return ready > 0;
  }
}

// One read into `text`: the bytes read, 0 at the end, -1 on an error.
ssize_t ReadSome(int fd, std::string* text) {
  char chunk[4096];
  for (;;) {
    ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n > 0) text->append(chunk, (size_t)n);
    return n;
  }
}

// Exit code 3 gives 3; death by SIGKILL (9) gives 137.
int Decode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

}  // namespace

bool ReadAll(int fd, double deadline, std::string* text) {
  for (;;) {
    if (!Readable(fd, deadline)) return false;
    if (ReadSome(fd, text) <= 0) return true;
  }
}

bool ReadLine(int fd, double deadline, std::string* buffer, std::string* line) {
  for (;;) {
    // The buffer is searched before `fd` is touched, so lines already read come out even past the
    // deadline or with fd -1. From "a\r\nb" the line is "a" and "b" stays buffered.
    size_t end = buffer->find('\n');
    if (end != std::string::npos) {
      *line = buffer->substr(0, end);
      buffer->erase(0, end + 1);
      if (!line->empty() && line->back() == '\r') line->pop_back();
      return true;
    }
    if (fd < 0 || !Readable(fd, deadline) || ReadSome(fd, buffer) <= 0) return false;
  }
}

int Wait(pid_t pid) {
  int status = 0;
  for (;;) {
    if (waitpid(pid, &status, 0) == pid) return Decode(status);
    if (errno != EINTR) return -1;
  }
}

bool WaitUntil(pid_t pid, double deadline, int* status) {
  for (;;) {
    int raw = 0;
    pid_t done = waitpid(pid, &raw, WNOHANG);
    if (done == pid) {
      *status = Decode(raw);
      return true;
    }
    if (done < 0 && errno != EINTR) {
      *status = -1;
      return true;
    }
    // Checked after waitpid, so a child that has already ended is reported even when the deadline
    // has passed.
    if (Now() >= deadline) return false;
    usleep(20 * 1000);
  }
}

void KillGroup(pid_t pid) {
  // Negating 0 would signal the caller's own group, and negating -1 would signal process 1.
  if (pid <= 0) return;
  kill(-pid, SIGKILL);
  Wait(pid);
}

int Run(const std::vector<std::string>& argv, const SpawnOptions& options) {
  Child child = Spawn(argv, options);
  if (child.pid < 0) return -1;
  // Closed before waiting: a child that reads its stdin then sees the end instead of blocking
  // forever.
  if (child.out >= 0) close(child.out);
  if (child.in >= 0) close(child.in);
  return Wait(child.pid);
}

ShellResult Shell(const std::string& command, double seconds) {
  ShellResult result;
  SpawnOptions options;
  options.output = Output::Pipe;
  // The parentheses make the redirection cover the whole command, so in "a; b" both parts are
  // captured.
  Child child = Spawn({"/bin/sh", "-c", "( " + command + " ) 2>&1"}, options);
  if (child.pid < 0) return result;
  double deadline = Now() + seconds;
  // Reading comes before waiting because a child blocked on a full pipe would not exit. A
  // background process that keeps the pipe open holds this up until the deadline.
  bool ended = ReadAll(child.out, deadline, &result.output);
  close(child.out);
  if (ended && WaitUntil(child.pid, deadline, &result.status)) return result;
  KillGroup(child.pid);
  result.status = kTimedOut;
  return result;
}

std::string ShellQuote(const std::string& text) {
  // Within single quotes only the quote itself is special, so it closes, escapes and reopens: it's
  // becomes 'it'\''s'.
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted += c;
  }
  return quoted + "'";
}

}  // namespace proc
