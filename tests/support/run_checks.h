// What a run over a hostile archive may leave behind, judged independently
// of the code under test: the entries a sound walk reaches, and the problems
// with an output folder that holds anything else.
#ifndef SFX_TESTS_SUPPORT_RUN_CHECKS_H
#define SFX_TESTS_SUPPORT_RUN_CHECKS_H

#include <stdint.h>

#include <string>
#include <vector>

namespace fixture {

using Bytes = std::vector<uint8_t>;

struct ReachedEntry {
  std::string name;       // as stored, up to its first NUL
  uint32_t declaredSize;  // the local header's uncompressed size
};

// The local entries a sequential walk over `image` reaches from
// `archiveStart` when every entry's declared data (and its descriptor) is
// passed over whole: nothing inside an entry's data is ever a record. The
// walk ends where the stub's must: at the end record, at bytes that are no
// record, at a short read or at a name longer than 200 bytes.
std::vector<ReachedEntry> ReachableEntries(const Bytes& image, uint32_t archiveStart);

// Whether a path component names a Windows device in any folder (CON, PRN,
// AUX, NUL, COM1-9, LPT1-9, CONIN$, CONOUT$, with any extension and with
// trailing blanks before it).
bool IsDeviceName(const std::string& component);

// What is wrong with the target folder `outHost` after a run, given the
// entries a sound walk reaches: a file or folder no reached name accounts
// for, a device name, a file larger than its name's declared size, a time
// before 1980 or a link. Empty when nothing is.
std::vector<std::string> OutputProblems(const std::string& outHost,
                                        const std::vector<ReachedEntry>& reached);

}  // namespace fixture

#endif
