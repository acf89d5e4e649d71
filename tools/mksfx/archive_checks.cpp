#include "mksfx/archive_checks.h"

#include "mksfx/entry_data.h"
#include "mksfx/names.h"

namespace mksfx {

void CheckEntryNames(const SourceArchive& archive) {
  for (const SourceEntry& e : archive.entries) {
    std::string problem = NameProblem(e.name, NAME_BYTES);
    if (!problem.empty()) Fail("entry " + Quoted(e.name) + " has a name the stub refuses: " + problem);
  }
}

void CheckArchiveData(const SourceArchive& archive, const Bytes& file) {
  for (const SourceEntry& e : archive.entries) {
    if (e.local.generalFlags & ZIP_FLAG_ENCRYPTED) continue;  // no password to test it with
    const ZipCentralHeader& c = e.central;
    std::string problem =
        CheckEntryData(file.data() + e.dataOffset, {e.local.method, c.crc32, c.compressedSize, c.uncompressedSize});
    if (!problem.empty()) Fail("damaged archive: entry " + Quoted(e.name) + ": " + problem);
  }
}

}  // namespace mksfx
