// The Linux side of host.h.
#ifndef _WIN32

#include <errno.h>
#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <limits.h>
#include <locale.h>
#include <stdlib.h>
#include <string.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include "mksfx/host.h"

namespace mksfx {

namespace {

// Reads errno, so it must be called before another system call can change it.
std::string SystemError(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + strerror(errno);
}

// Works on the text alone: "a/b" gives "a", "b" gives "." and "/b" gives "/", so the result can
// always be opened as a folder name.
std::string FolderOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool WriteAll(int fd, const Bytes& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // write() may take only part of the bytes, so each round goes on from `done`. A result of 0
    // counts as failure, or the loop could spin.
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

}  // namespace

std::vector<std::string> CommandLineWords(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

FILE* OpenHostFile(const std::string& path, const char* mode) { return fopen(path.c_str(), mode); }

bool SeekHostFile(FILE* file, uint64_t offset) {
  return fseeko(file, off_t(offset), SEEK_SET) == 0;
}

PathInfo ExaminePath(const std::string& path) {
  PathInfo info;
  struct stat s;
  // stat() follows links, so a link to a folder counts as a folder. A link that leads nowhere,
  // like any other failure, leaves `exists` false.
  if (stat(path.c_str(), &s) != 0) return info;
  info.exists = true;
  info.folder = S_ISDIR(s.st_mode);
  info.regular = S_ISREG(s.st_mode);
  info.size = uint64_t(s.st_size);
  info.modified = int64_t(s.st_mtime);
  return info;
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  // Device and inode together identify a file, so hard links and symbolic links to it match
  // although the paths differ.
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

bool IsLink(const std::string& path) {
  struct stat s;
  return lstat(path.c_str(), &s) == 0 && S_ISLNK(s.st_mode);
}

std::string RealPath(const std::string& path) {
  // Given a null buffer, realpath() allocates the result, which is copied and then freed here.
  char* real = realpath(path.c_str(), nullptr);
  if (!real) return std::string();
  std::string result(real);
  free(real);
  return result;
}

void WriteWholeFile(const std::string& path, const Bytes& bytes) {
  // The temporary file lies in the target's own folder because rename() cannot move a file to
  // another file system.
  std::string pattern = FolderOf(path) + "/.mksfx-XXXXXX";
  // mkstemp() writes the chosen name over the X's, so it needs a writable, terminated buffer.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  int fd = mkstemp(name.data());
  if (fd < 0) Fail(SystemError("cannot create a temporary file in", FolderOf(path)));
  std::string temp(name.data());

  // mkstemp makes the file private; give it the mode a new file would get.
  mode_t mask = umask(0);
  // The mask can be read only by setting it, so this second call puts it back. A mask of 022 gives
  // the file mode 0644.
  umask(mask);
  // The data is flushed to disk before the rename, so that the final name does not come to stand
  // for unwritten contents.
  bool ok = fchmod(fd, 0666 & ~mask) == 0 && WriteAll(fd, bytes) && fsync(fd) == 0;
  int savedErrno = errno;
  // close() stands first so that it runs even after an earlier failure.
  ok = close(fd) == 0 && ok;
  if (ok && rename(temp.c_str(), path.c_str()) == 0) return;
  // `ok` still true means that the rename failed, so its error is the one to report; it is kept
  // because unlink() may change errno.
  if (ok) savedErrno = errno;
  unlink(temp.c_str());
  errno = savedErrno;
  Fail(SystemError("cannot write", path));
}

void MakeFolder(const std::string& path) {
  if (mkdir(path.c_str(), 0777) == 0) return;
  // EEXIST is also given for a plain file of that name, hence the second look. Missing parent
  // folders are not created.
  if (errno == EEXIST && ExaminePath(path).folder) return;
  Fail(SystemError("cannot create the folder", path));
}

bool RemoveFile(const std::string& path) { return unlink(path.c_str()) == 0; }

std::string ProgramFolder(const char* argv0) {
  char self[PATH_MAX];
  // readlink() adds no terminator, so the string is built from the returned length. Without /proc,
  // argv0 has to do.
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string path = n > 0 ? std::string(self, size_t(n)) : std::string(argv0);
  return FolderOf(path);
}

std::string PathFromFileFolder(const std::string& file, const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  std::string folder = FolderOf(file);
  // For the file "/list" and the path "a" this gives "/a", not "//a"; for "list" it gives "./a".
  return folder == "/" ? folder + path : folder + "/" + path;
}

bool IsTerminal(FILE* stream) { return isatty(fileno(stream)) != 0; }

namespace {

// Reads all of `count` from /dev/urandom, for kernels without getrandom().
bool ReadUrandom(uint8_t* bytes, size_t count) {
  int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < count) {
    ssize_t n = read(fd, bytes + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += size_t(n);
  }
  close(fd);
  return done == count;
}

// The terminal's settings while echo is off, for a signal to put back.
struct termios gSavedTerminal;

// Puts the settings back, then raises the same signal with its default action, so that the program
// still ends as the sender expects.
void RestoreTerminal(int signal) {
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &gSavedTerminal);
  ::signal(signal, SIG_DFL);
  raise(signal);
}

}  // namespace

void SystemRandom(uint8_t* bytes, size_t count) {
  size_t done = 0;
  while (done < count) {
    // getrandom() may return fewer bytes than asked for. On ENOSYS, ReadUrandom fills only what is
    // left.
    ssize_t n = getrandom(bytes + done, count - done, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == ENOSYS) {
      if (ReadUrandom(bytes + done, count - done)) return;
      break;
    }
    if (n <= 0) break;
    done += size_t(n);
  }
  if (done != count)
    Fail(std::string("the system's random source cannot be read: ") + strerror(errno));
}

bool AskHidden(const std::string& prompt, std::string* line) {
  // The settings are saved before the handlers are installed, since RestoreTerminal writes back
  // whatever gSavedTerminal holds.
  if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &gSavedTerminal) != 0) return false;
  struct termios quiet = gSavedTerminal;
  quiet.c_lflag &= ~tcflag_t(ECHO);
  // The newline is still echoed, so that later output starts on its own line.
  quiet.c_lflag |= ECHONL;
  // An interrupt while echo is off must not leave the terminal silent.
  void (*interrupt)(int) = signal(SIGINT, RestoreTerminal);
  void (*terminate)(int) = signal(SIGTERM, RestoreTerminal);
  // Echo goes off (dropping what was typed ahead) before the prompt shows,
  // so that nothing typed after the prompt is dropped.
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  fputs(prompt.c_str(), stderr);
  fflush(stderr);
  line->clear();
  bool ended = false;
  char c;
  while (!ended) {
    // Reading single bytes past stdio leaves nothing after the newline in a buffer of this
    // program.
    ssize_t n = read(STDIN_FILENO, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    ended = n <= 0 || c == '\n';
    if (!ended) line->push_back(c);
  }
  c = 0;
  // Echo returns before the old handlers do, so a signal between the two steps still finds
  // RestoreTerminal.
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &gSavedTerminal);
  signal(SIGINT, interrupt);
  signal(SIGTERM, terminate);
  if (!line->empty() && line->back() == '\r') line->pop_back();
  return true;
}

bool ToTerminalEncoding(const std::string& utf8, std::string* text) {
  // Looked up on the first call and kept for the rest of the run.
  static std::string charset;
  if (charset.empty()) {
    // Only the character type is taken from the environment: numbers keep
    // printing as before.
    setlocale(LC_CTYPE, "");
    charset = nl_langinfo(CODESET);
    if (charset.empty()) charset = "ANSI_X3.4-1968";
  }
  if (charset == "UTF-8" || charset == "utf8") {
    *text = utf8;
    return true;
  }
  iconv_t cd = iconv_open(charset.c_str(), "UTF-8");
  if (cd == iconv_t(-1)) return false;
  text->clear();
  char buffer[256];
  char* next = const_cast<char*>(utf8.data());
  size_t left = utf8.size();
  bool ok = true;
  while (ok && left > 0) {
    char* put = buffer;
    size_t room = sizeof buffer;
    size_t result = iconv(cd, &next, &left, &put, &room);
    text->append(buffer, size_t(put - buffer));
    // E2BIG only means that the 256-byte buffer is full: its contents are already appended, and
    // the next round goes on from `next`. Other errors stop the conversion, leaving the part done
    // so far in `text`.
    ok = result != size_t(-1) || errno == E2BIG;
  }
  iconv_close(cd);
  return ok;
}

bool LocalCalendar(int64_t seconds, struct tm* fields) {
  time_t t = time_t(seconds);
  // The result is null when the year does not fit the calendar field.
  return localtime_r(&t, fields) != nullptr;
}

bool UtcCalendar(int64_t seconds, struct tm* fields) {
  time_t t = time_t(seconds);
  return gmtime_r(&t, fields) != nullptr;
}

}  // namespace mksfx

#endif
