// What differs between the builder's Linux and Windows builds: file names
// (UTF-8 bytes here, UTF-16 there), files and their times, replacing a file
// in one step, the program's own folder and terminals. Paths are UTF-8.
#ifndef MKSFX_HOST_H
#define MKSFX_HOST_H

#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "mksfx/bytes.h"

namespace mksfx {

// The command line as UTF-8 words (on Windows read afresh in UTF-16, so that
// names outside the ANSI code page survive).
std::vector<std::string> CommandLineWords(int argc, char** argv);

FILE* OpenHostFile(const std::string& path, const char* mode);
// Moves to `offset` from the start, beyond 2 GiB too; false when it cannot.
bool SeekHostFile(FILE* file, uint64_t offset);

struct PathInfo {
  bool exists = false;
  bool folder = false;
  bool regular = false;
  uint64_t size = 0;
  int64_t modified = 0;  // seconds since 1970-01-01 UTC
};
PathInfo ExaminePath(const std::string& path);

// True when both paths exist and name the same file.
bool SameFile(const std::string& a, const std::string& b);

// True when `path` itself is a link: a symbolic link (on Windows also a
// junction or another reparse point).
bool IsLink(const std::string& path);
// The absolute path `path` leads to once every link on the way is followed,
// with '/' separators; empty when it leads nowhere.
std::string RealPath(const std::string& path);

// Writes to a temporary file beside `path`, then puts it in place of `path`
// in one step, so that a failure never leaves a half-written output.
void WriteWholeFile(const std::string& path, const Bytes& bytes);

// Creates a folder unless it exists as one already.
void MakeFolder(const std::string& path);
// Removes a file; false when it could not be removed.
bool RemoveFile(const std::string& path);

// The folder the running program was loaded from.
std::string ProgramFolder(const char* argv0);

// `path` as read from the file `file`: a relative path is taken from that
// file's folder, an absolute one stays as it is.
std::string PathFromFileFolder(const std::string& file, const std::string& path);

bool IsTerminal(FILE* stream);

// Fills `bytes` from the system's random source (getrandom() or
// /dev/urandom here, RtlGenRandom on Windows); refuses to go on without it.
void SystemRandom(uint8_t* bytes, size_t count);

// Asks on the terminal for a line and reads it without showing what is
// typed, as UTF-8; false when standard input is no terminal.
bool AskHidden(const std::string& prompt, std::string* line);

// UTF-8 text in the encoding of the terminal mksfx prints to: the locale's
// character set here (nl_langinfo(CODESET)), the console's code page on
// Windows. False when a character has no form there.
bool ToTerminalEncoding(const std::string& utf8, std::string* text);

// Calendar fields of a time, in the local zone or in UTC; false when the
// time cannot be broken down.
bool LocalCalendar(int64_t seconds, struct tm* fields);
bool UtcCalendar(int64_t seconds, struct tm* fields);

}  // namespace mksfx

#endif
