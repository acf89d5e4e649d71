#include "support/added_directory.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/checksums.h"

namespace added {
namespace {

uint16_t Get16(const Bytes& b, size_t at) { return (uint16_t)(b[at] | b[at + 1] << 8); }
uint32_t Get32(const Bytes& b, size_t at) {
  return (uint32_t)b[at] | (uint32_t)b[at + 1] << 8 | (uint32_t)b[at + 2] << 16 |
         (uint32_t)b[at + 3] << 24;
}
void Set32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; i++) b[at + i] = (uint8_t)(v >> (8 * i));
}
void Put16(Bytes& b, uint32_t v) {
  b.push_back((uint8_t)v);
  b.push_back((uint8_t)(v >> 8));
}
void Put32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; i++) b.push_back((uint8_t)(v >> (8 * i)));
}

const uint16_t kDescriptorFlag = 8;
const size_t kDescriptorSize = 16;  // what the stub passes over after such an entry

}  // namespace

bool RecordSignatureAt(const Bytes& bytes, size_t at) {
  if (at + 4 > bytes.size() || bytes[at] != 'P' || bytes[at + 1] != 'K') return false;
  static const uint8_t kTails[][2] = {{1, 2}, {3, 4}, {5, 6}, {6, 6}, {6, 7}, {7, 8}};
  for (const auto& tail : kTails)
    if (bytes[at + 2] == tail[0] && bytes[at + 3] == tail[1]) return true;
  return false;
}

long FirstRecordSignature(const Bytes& bytes, size_t from, size_t to) {
  for (size_t at = from; at < to; at++)
    if (RecordSignatureAt(bytes, at)) return (long)at;
  return -1;
}

Bytes AddedDirectory(const Bytes& image, size_t endRecord, size_t at, const std::string& name,
                     const std::string& text) {
  uint16_t total = Get16(image, endRecord + 10);
  size_t start = endRecord - Get32(image, endRecord + 12);
  Bytes directory;
  size_t last = 0;  // the last header's position in `directory`
  for (size_t p = start, i = 0; i < total; i++) {
    size_t length = 46 + Get16(image, p + 28) + Get16(image, p + 30) + Get16(image, p + 32);
    last = directory.size();
    directory.insert(directory.end(), image.begin() + (long)p, image.begin() + (long)(p + length));
    p += length;
  }
  if (total == 0 || !(Get16(directory, last + 8) & kDescriptorFlag)) {
    ADD_FAILURE() << "the image's last entry has no descriptor";
    return {};
  }
  size_t local = Get32(directory, last + 42);
  size_t dataAt = local + 30 + Get16(image, local + 26) + Get16(image, local + 28);

  // The descriptor's 16 bytes, then the record the stretched entry reaches.
  Bytes out(kDescriptorSize, 0);
  size_t recordAt = at + out.size();
  Set32(directory, last + 20, (uint32_t)(recordAt - kDescriptorSize - dataAt));
  uint32_t crc = checksums::Crc32((const uint8_t*)text.data(), text.size());
  Bytes header;
  Put32(header, 0x04034B50);
  Put16(header, 20);
  Put16(header, 0);
  Put16(header, 0);
  Put16(header, 0x6C66);
  Put16(header, 0x5A2F);
  Put32(header, crc);
  Put32(header, (uint32_t)text.size());
  Put32(header, (uint32_t)text.size());
  Put16(header, (uint32_t)name.size());
  Put16(header, 0);
  out.insert(out.end(), header.begin(), header.end());
  out.insert(out.end(), name.begin(), name.end());
  out.insert(out.end(), text.begin(), text.end());

  // Its listing: the same fields in the central header's order.
  Put32(directory, 0x02014B50);
  Put16(directory, 20);
  directory.insert(directory.end(), header.begin() + 4, header.begin() + 26);
  Put16(directory, (uint32_t)name.size());
  for (int i = 0; i < 4; i++) Put16(directory, 0);  // extra, comment, disk, attributes
  Put32(directory, 0);
  Put32(directory, (uint32_t)recordAt);
  directory.insert(directory.end(), name.begin(), name.end());

  size_t directoryAt = at + out.size();
  out.insert(out.end(), directory.begin(), directory.end());
  Put32(out, 0x06054B50);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, total + 1u);
  Put16(out, total + 1u);
  Put32(out, (uint32_t)directory.size());
  Put32(out, (uint32_t)directoryAt);
  Put16(out, 0);
  return out;
}

namespace {

const size_t kEndRecordField = 20;  // endRecordOffset in the configuration block
const char kBlobStart[] = "---BEGIN_BLOB---";

// The file offset of the security directory's entry (offset, size).
size_t SecurityEntry(const Bytes& image) {
  size_t pe = Get32(image, 60);
  bool plus = Get16(image, pe + 24) == 0x20B;
  return pe + 24 + (plus ? 112 : 96) + 4 * 8;
}

// The optional header's CheckSum as the loader computes it.
void RefreshPeChecksum(Bytes& image) {
  size_t field = Get32(image, 60) + 24 + 64;
  Set32(image, field, 0);
  uint64_t sum = 0;
  for (size_t at = 0; at < image.size(); at += 2) {
    sum += image[at] | (at + 1 < image.size() ? image[at + 1] << 8 : 0);
    sum = (sum & 0xFFFF) + (sum >> 16);
  }
  sum = (sum & 0xFFFF) + (sum >> 16);
  Set32(image, field, (uint32_t)(sum + image.size()));
}

size_t PinnedEndRecord(const Bytes& image) {
  long config = checksums::FindConfig(image);
  EXPECT_GE(config, 0);
  return config < 0 ? 0 : Get32(image, (size_t)config + kEndRecordField);
}

}  // namespace

Bytes WithRecordsAfterTheSignature(const Bytes& image, const std::string& name,
                                   const std::string& text) {
  size_t entry = SecurityEntry(image);
  size_t table = Get32(image, entry), size = Get32(image, entry + 4);
  if (table == 0 || table + size != image.size()) {
    ADD_FAILURE() << "no certificate table ending the file";
    return {};
  }
  Bytes out = image;
  Bytes more = AddedDirectory(image, PinnedEndRecord(image), image.size(), name, text);
  out.insert(out.end(), more.begin(), more.end());
  out.resize((out.size() + 7) / 8 * 8, 0);
  uint32_t grown = (uint32_t)(out.size() - table);
  Set32(out, entry + 4, grown);
  Set32(out, table, grown);  // the WIN_CERTIFICATE's own length
  RefreshPeChecksum(out);
  return out;
}

Bytes WithRecordsInTheBlob(const Bytes& image, const std::string& name, const std::string& text) {
  size_t table = Get32(image, SecurityEntry(image));
  Bytes marker(kBlobStart, kBlobStart + sizeof kBlobStart - 1);
  auto found = std::search(image.begin() + (long)table, image.end(), marker.begin(), marker.end());
  if (table == 0 || found == image.end()) {
    ADD_FAILURE() << "no unauthenticated blob in the certificate table";
    return {};
  }
  size_t at = (size_t)(found - image.begin()) + marker.size();
  Bytes more = AddedDirectory(image, PinnedEndRecord(image), at, name, text);
  size_t filler = 0;
  while (at + filler < image.size() && image[at + filler] == 0) filler++;
  if (more.size() > filler) {
    ADD_FAILURE() << "the blob's filler holds " << filler << " bytes, " << more.size() << " needed";
    return {};
  }
  Bytes out = image;
  std::copy(more.begin(), more.end(), out.begin() + (long)at);
  RefreshPeChecksum(out);
  return out;
}

}  // namespace added
