#include "support/added_directory.h"

#include <gtest/gtest.h>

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

}  // namespace added
