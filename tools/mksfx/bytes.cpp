#include "mksfx/bytes.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace mksfx {

void Fail(const std::string& message) { throw BuildError(message); }

void Append16(Bytes& out, uint16_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}

void Append32(Bytes& out, uint32_t v) {
  for (int i = 0; i < 4; i++) out.push_back(uint8_t(v >> (8 * i)));
}

void AppendBytes(Bytes& out, const void* data, size_t size) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  out.insert(out.end(), p, p + size);
}

uint64_t RoundUp(uint64_t value, uint64_t alignment) {
  return (value + alignment - 1) / alignment * alignment;
}

uint32_t Crc32(const uint8_t* data, size_t size) {
  uLong crc = crc32(0L, Z_NULL, 0);
  // zlib takes the length as uInt; feed large ranges in pieces.
  while (size > 0) {
    uInt piece = size > 0x40000000u ? 0x40000000u : uInt(size);
    crc = crc32(crc, data, piece);
    data += piece;
    size -= piece;
  }
  return uint32_t(crc);
}

static std::string SystemError(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + strerror(errno);
}

Bytes ReadWholeFile(const std::string& path) {
  FILE* file = fopen(path.c_str(), "rb");
  if (!file) Fail(SystemError("cannot open", path));
  struct stat info;
  if (fstat(fileno(file), &info) != 0) {
    fclose(file);
    Fail(SystemError("cannot examine", path));
  }
  if (!S_ISREG(info.st_mode)) {
    fclose(file);
    Fail(path + " is not a regular file");
  }
  if (uint64_t(info.st_size) > 0xFFFFFFFFull) {
    fclose(file);
    Fail(path + " is larger than 4 GiB; such archives need Zip64, which the stub cannot read");
  }
  Bytes bytes(size_t(info.st_size));
  size_t got = bytes.empty() ? 0 : fread(bytes.data(), 1, bytes.size(), file);
  bool failed = got != bytes.size() || ferror(file);
  fclose(file);
  if (failed) Fail("cannot read " + path);
  return bytes;
}

static std::string FolderOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

static bool WriteAll(int fd, const Bytes& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

void WriteFileAtomically(const std::string& path, const Bytes& bytes) {
  std::string pattern = FolderOf(path) + "/.mksfx-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  int fd = mkstemp(name.data());
  if (fd < 0) Fail(SystemError("cannot create a temporary file in", FolderOf(path)));
  std::string temp(name.data());

  // mkstemp makes the file private; give it the mode a new file would get.
  mode_t mask = umask(0);
  umask(mask);
  bool ok = fchmod(fd, 0666 & ~mask) == 0 && WriteAll(fd, bytes) && fsync(fd) == 0;
  int savedErrno = errno;
  ok = close(fd) == 0 && ok;
  if (ok && rename(temp.c_str(), path.c_str()) == 0) return;
  if (ok) savedErrno = errno;
  unlink(temp.c_str());
  errno = savedErrno;
  Fail(SystemError("cannot write", path));
}

std::string Hex32(uint32_t value) {
  char text[16];
  snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

}  // namespace mksfx
