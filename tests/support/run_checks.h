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

// An entry as the central directory lists it.
struct ListedEntry {
  std::string name;  // as stored, up to its first NUL
  uint32_t crc;
  uint32_t size;  // uncompressed
  // An AE-2 entry (method 99) stores 0 for its CRC: its MAC is the check,
  // and only the size is compared here.
  bool crcKnown = true;
};

// The entries the central directory of `image` lists: the archive's own,
// through the end record at `endRecord` that the configuration block
// places, or when that is 0 as listing tools find it, through the last end
// record within the file's final 66,000 bytes (and not before
// `archiveStart`). Empty when there is none.
std::vector<ListedEntry> ListedEntries(const Bytes& image, uint32_t archiveStart,
                                       uint32_t endRecord = 0);

// What in the target folder `outHost` the listing does not account for: a
// file no listed file entry names, or one whose size and CRC-32 are not
// those of any listed entry of its name (a file cut short or written with
// other contents); a folder that is neither listed nor above a listed name.
std::vector<std::string> UnlistedOutput(const std::string& outHost,
                                        const std::vector<ListedEntry>& listed);

}  // namespace fixture

#endif
