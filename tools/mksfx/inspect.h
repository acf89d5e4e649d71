// Looking at a finished image: --list prints what it holds, --verify checks
// it the way the stub would and more.
#ifndef MKSFX_INSPECT_H
#define MKSFX_INSPECT_H

#include <string>

#include "mksfx/bytes.h"

namespace mksfx {

// Both print to stdout and return the process exit code. With a password,
// --verify decrypts the encrypted entries and checks them whole (MAC and
// content); without one it checks their form alone.
int ListImage(const std::string& path);
int VerifyImage(const std::string& path, const std::string& password = "");
// The same for an image already in memory; `path` only names it.
int ListImageBytes(const Bytes& image, const std::string& path);
int VerifyImageBytes(const Bytes& image, const std::string& path, const std::string& password = "");

}  // namespace mksfx

#endif
