// The bytes an attacker adds behind an image's end record (into the ZIP
// comment, after the padding, into a certificate table) so that a reader
// taking the last end record of the file extracts a file its publisher never
// shipped: a local record, then a new central directory listing the image's
// entries and that record, then its end record. The image's last entry must
// defer its sizes to a data descriptor: the new directory gives it a
// compressed size that reaches over everything up to the new record, so a
// walk that takes its sizes from that directory passes over the end of the
// real archive as the rest of that entry's data.
#ifndef SFX_TESTS_SUPPORT_ADDED_DIRECTORY_H
#define SFX_TESTS_SUPPORT_ADDED_DIRECTORY_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace added {

using Bytes = std::vector<uint8_t>;

// Whether a ZIP record signature (local, central, end, descriptor, Zip64
// end or locator) begins at `at`.
bool RecordSignatureAt(const Bytes& bytes, size_t at);
// The first ZIP record signature in [from, to) of `bytes`, or -1.
long FirstRecordSignature(const Bytes& bytes, size_t from, size_t to);

// What to add for `image`, whose end record lies at `endRecord` and whose
// offsets count from the start of the file, when the added bytes will start
// at file offset `at`: a stored local record `name` holding `text`, the new
// directory and its end record. Empty, with a failure of the calling test,
// when the image's last listed entry has no descriptor.
Bytes AddedDirectory(const Bytes& image, size_t endRecord, size_t at, const std::string& name,
                     const std::string& text);

// The same added to a signed image, where the signature does not reach:
// after the PKCS#7 blob of its certificate table, with the table's length
// and the security directory grown to take it, or over the filler of the
// unauthenticated blob attribute that `osslsigncode -addUnauthenticatedBlob`
// adds. The PE checksum is made right again, so that a verifier sees
// nothing amiss. Empty, with a failure of the calling test, when the image
// has no such table (or blob).
Bytes WithRecordsAfterTheSignature(const Bytes& image, const std::string& name,
                                   const std::string& text);
Bytes WithRecordsInTheBlob(const Bytes& image, const std::string& name, const std::string& text);

}  // namespace added

#endif
