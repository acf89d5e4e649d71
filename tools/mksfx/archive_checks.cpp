#include "mksfx/archive_checks.h"

#include "mksfx/entry_data.h"
#include "mksfx/names.h"
#include "mksfx/progress.h"

namespace mksfx {

namespace {

struct DataProgressBase {
  uint64_t before;  // bytes of the entries checked already
};

void ReportDataProgress(uint64_t bytesDone, void* context) {
  ProgressUpdate(static_cast<DataProgressBase*>(context)->before + bytesDone);
}

}  // namespace

void CheckArchiveData(const SourceArchive& archive, const Bytes& file) {
  uint64_t total = 0;
  for (const SourceEntry& e : archive.entries) total += e.central.uncompressedSize;
  ProgressBegin("checking", total);
  DataProgressBase base = {0};
  for (const SourceEntry& e : archive.entries) {
    const ZipCentralHeader& c = e.central;
    // Encrypted data cannot be tested without the password.
    if (!(e.local.generalFlags & ZIP_FLAG_ENCRYPTED)) {
      std::string problem =
          CheckEntryData(file.data() + e.dataOffset,
                         {e.local.method, c.crc32, c.compressedSize, c.uncompressedSize},
                         ReportDataProgress, &base);
      if (!problem.empty()) {
        ProgressEnd();
        Fail("damaged archive: entry " + Quoted(e.name) + ": " + problem);
      }
    }
    base.before += c.uncompressedSize;
    ProgressUpdate(base.before);
  }
  ProgressEnd();
}

}  // namespace mksfx
