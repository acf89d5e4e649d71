// Child processes for the tests: start one (in a process group of its own,
// its pipes close-on-exec so no other child inherits them), read its output
// to the end with a deadline, wait for it with a deadline, end its group.
#ifndef SFX_TESTS_SUPPORT_PROCESS_H
#define SFX_TESTS_SUPPORT_PROCESS_H

#include <sys/types.h>

#include <string>
#include <vector>

namespace proc {

// Seconds on a monotonic clock.
double Now();

enum class Output { Inherit, Discard, Pipe };

struct SpawnOptions {
  std::string dir;                  // working folder; empty: this one
  Output output = Output::Inherit;  // the child's stdout
  bool input = false;               // a pipe to the child's stdin
  bool searchPath = false;          // argv[0] found through PATH
};

struct Child {
  pid_t pid = -1;  // also its process group
  int out = -1;    // read end of its stdout (Output::Pipe)
  int in = -1;     // write end of its stdin (input)
};

// Starts argv; pid -1 when it cannot. The caller closes the descriptors.
Child Spawn(const std::vector<std::string>& argv, const SpawnOptions& options = {});

// Appends what `fd` delivers until its end or `deadline`; false on timeout.
bool ReadAll(int fd, double deadline, std::string* text);
// The next line (without its line ending) from `fd`, keeping what follows in
// `buffer`; false at the deadline or the end of the output.
bool ReadLine(int fd, double deadline, std::string* buffer, std::string* line);

// Exit status of `pid`: its exit code, 128 + the signal when killed, -1 on error.
int Wait(pid_t pid);
// True with the status when `pid` ended before `deadline`; false while it runs.
bool WaitUntil(pid_t pid, double deadline, int* status);
// Kills the process group of `pid` (what the test itself started) and reaps `pid`.
void KillGroup(pid_t pid);

// Spawns, then waits: the exit status.
int Run(const std::vector<std::string>& argv, const SpawnOptions& options = {});

// A shell command with its stdout and stderr together, ended with its whole
// group when it outlives `seconds`.
struct ShellResult {
  int status = -1;  // the exit status; kTimedOut when it was ended at the deadline
  std::string output;
};
constexpr int kTimedOut = -2;
ShellResult Shell(const std::string& command, double seconds);
// The text as one word of a shell command.
std::string ShellQuote(const std::string& text);

}  // namespace proc

#endif
