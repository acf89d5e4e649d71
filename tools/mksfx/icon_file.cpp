/*
 * Turns the bytes of an .ico file into checked images, and writes and reads the group directory
 * that lists such images as resources. ReadIconFile works from the outside in: file size, header,
 * directory bounds, overlapping data, then each image, which it copies and passes to CheckImage.
 * The first test that fails gives its reason through Refuse and ends the reading, so each step can
 * rely on the ones before it. GroupIconData writes the same entry layout that ReadGroupIcon takes
 * apart.
 */
#include "mksfx/icon_file.h"

#include <string.h>

#include <algorithm>

namespace mksfx {

namespace {

enum {
  ICONDIR_SIZE = 6,
  // An entry in a file ends with a 32-bit offset, one in a resource with a 16-bit id; hence 16
  // bytes here and 14 below.
  ICONDIRENTRY_SIZE = 16,
  GRPICONDIRENTRY_SIZE = 14,
  ICON_TYPE = 1,
  CURSOR_TYPE = 2,
  PNG_SIGNATURE_SIZE = 8,
  PNG_IHDR_END = 33,  // signature, chunk length and type, 13 bytes of IHDR
  PNG_BIT_DEPTH = 24,
  PNG_COLOUR_TYPE = 25,
  DIB_BIT_COUNT = 14,
};

const uint8_t kPngSignature[PNG_SIGNATURE_SIZE] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Returns false so that a caller can give the reason and fail in one statement.
bool Refuse(std::string* reason, const std::string& text) {
  *reason = text;
  return false;
}

// Each image is copied into the stub: two entries on the same bytes would
// multiply them (and the image's size) without adding an image.
bool ImagesApart(const uint8_t* directory, uint16_t count, std::string* reason) {
  struct Span {
    uint32_t offset, size;
    uint16_t index;
  };
  std::vector<Span> spans;
  for (uint16_t i = 0; i < count; i++) {
    const uint8_t* e = directory + i * ICONDIRENTRY_SIZE;
    spans.push_back({Get32(e + 12), Get32(e + 8), i});
  }
  // Once sorted by offset, an overlap anywhere shows between two neighbours, so one pass finds it.
  // The index settles equal offsets, which keeps the message the same from run to run.
  std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) {
    return a.offset != b.offset ? a.offset < b.offset : a.index < b.index;
  });
  for (size_t i = 1; i < spans.size(); i++) {
    const Span& before = spans[i - 1];
    const Span& after = spans[i];
    // Summed in 64 bits, since a 32-bit sum could wrap and hide an overlap. Images may touch:
    // offset 100 and size 50 leave a next offset of 150 free.
    if (uint64_t(before.offset) + before.size <= after.offset) continue;
    // Neighbours are in offset order; the message names them in directory order, counted from 1.
    uint16_t first = std::min(before.index, after.index),
             second = std::max(before.index, after.index);
    return Refuse(reason, "images " + std::to_string(first + 1) + " and " +
                              std::to_string(second + 1) + " of " + std::to_string(count) +
                              (before.offset == after.offset ? " share their data" : " overlap") +
                              "; each image of an icon needs bytes of its own");
  }
  return true;
}

// Bits per pixel of a PNG image from its IHDR chunk; 0 when it is unreadable.
uint16_t PngBitCount(const Bytes& data) {
  // The size test also covers the reads of bit depth and colour type below, at bytes 24 and 25.
  if (data.size() < PNG_IHDR_END || memcmp(&data[12], "IHDR", 4) != 0) return 0;
  // Channels by PNG colour type; 0 marks types that PNG does not define. Depth 8 with type 6 gives
  // 8 * 4 = 32 bits.
  static const uint8_t kChannels[7] = {1, 0, 3, 1, 2, 0, 4};
  uint8_t type = data[PNG_COLOUR_TYPE];
  if (type > 6 || kChannels[type] == 0) return 0;
  return uint16_t(data[PNG_BIT_DEPTH] * kChannels[type]);
}

// Checks one image's data and completes a directory entry that left its
// planes or bit count at 0, as many icon editors do.
bool CheckImage(IconImage* image, const std::string& which, std::string* reason) {
  const Bytes& d = image->data;
  image->png =
      d.size() >= PNG_SIGNATURE_SIZE && memcmp(d.data(), kPngSignature, PNG_SIGNATURE_SIZE) == 0;
  uint16_t bits = 0;
  if (image->png) {
    bits = PngBitCount(d);
    if (bits == 0) return Refuse(reason, which + " is a PNG image without a readable IHDR chunk");
  } else {
    // Data too short for the size field counts as 0 and is refused by the next test.
    uint32_t headerSize = d.size() >= 4 ? Get32(d.data()) : 0;
    if (headerSize != 40 && headerSize != 108 && headerSize != 124)
      return Refuse(reason, which + " is neither a PNG image nor a Windows bitmap");
    // Must come before the bit count is read at byte 14, which then surely lies inside the data.
    if (d.size() < headerSize) return Refuse(reason, which + " is shorter than its bitmap header");
    bits = Get16(&d[DIB_BIT_COUNT]);
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
      return Refuse(reason, which + " has " + std::to_string(bits) +
                                " bits per pixel; icons have 1, 4, 8, 16, 24 or 32");
  }
  // Values that the directory does give are kept; only zeros are filled in.
  if (image->planes == 0) image->planes = 1;
  if (image->bitCount == 0) image->bitCount = bits;
  return true;
}

}  // namespace

std::string IconTooLarge(uint64_t size) {
  return "the file holds " + std::to_string(size) + " bytes; icons of more than " +
         std::to_string(ICON_FILE_MAX >> 20) +
         " MiB are refused (every usual size and depth takes well under one)";
}

bool ReadIconFile(const Bytes& file, std::vector<IconImage>* images, std::string* reason) {
  images->clear();
  if (file.size() > ICON_FILE_MAX) return Refuse(reason, IconTooLarge(file.size()));
  if (file.size() < ICONDIR_SIZE) return Refuse(reason, "the file is too short to be an icon");
  uint16_t type = Get16(&file[2]);
  // A cursor file differs in its type field, so it is tested ahead of the general header check to
  // get a message of its own.
  if (Get16(&file[0]) == 0 && type == CURSOR_TYPE)
    return Refuse(reason, "this is a cursor (.cur), not an icon");
  if (Get16(&file[0]) != 0 || type != ICON_TYPE)
    return Refuse(reason, "no icon header (an .ico file starts with the bytes 00 00 01 00)");
  uint16_t count = Get16(&file[4]);
  if (count == 0) return Refuse(reason, "the icon holds no images");
  // Three images need 6 + 3 * 16 = 54 bytes. ImagesApart and the loop below read entries without
  // further bounds checks and depend on this one.
  if (!Fits(ICONDIR_SIZE, uint64_t(count) * ICONDIRENTRY_SIZE, file.size()))
    return Refuse(reason, "the directory of " + std::to_string(count) +
                              " images runs past the end of the file");
  if (!ImagesApart(&file[ICONDIR_SIZE], count, reason)) return false;
  for (uint16_t i = 0; i < count; i++) {
    const uint8_t* e = &file[ICONDIR_SIZE + i * ICONDIRENTRY_SIZE];
    std::string which = "image " + std::to_string(i + 1) + " of " + std::to_string(count);
    uint32_t size = Get32(e + 8), offset = Get32(e + 12);
    // Must precede the copy below, whose iterators could otherwise run past the end of the file.
    if (size == 0 || !Fits(offset, size, file.size()))
      return Refuse(reason, which + " lies outside the file");
    IconImage image;
    image.width = e[0];
    image.height = e[1];
    image.colorCount = e[2];
    image.planes = Get16(e + 4);
    image.bitCount = Get16(e + 6);
    image.data.assign(file.begin() + offset, file.begin() + offset + size);
    if (!CheckImage(&image, which, reason)) return false;
    images->push_back(std::move(image));
  }
  return true;
}

Bytes GroupIconData(const std::vector<IconImage>& images, uint16_t firstId) {
  Bytes out;
  Append16(out, 0);
  Append16(out, ICON_TYPE);
  Append16(out, uint16_t(images.size()));
  for (size_t i = 0; i < images.size(); i++) {
    const IconImage& image = images[i];
    out.push_back(image.width);
    out.push_back(image.height);
    out.push_back(image.colorCount);
    out.push_back(0);
    Append16(out, image.planes);
    Append16(out, image.bitCount);
    Append32(out, uint32_t(image.data.size()));
    // Ids follow the order of the images, so the RT_ICON resources must be stored in that order:
    // firstId 1 and three images give 1, 2 and 3.
    Append16(out, uint16_t(firstId + i));
  }
  return out;
}

bool ReadGroupIcon(const Bytes& data, std::vector<GroupEntry>* entries) {
  entries->clear();
  if (data.size() < ICONDIR_SIZE || Get16(&data[0]) != 0 || Get16(&data[2]) != ICON_TYPE)
    return false;
  uint16_t count = Get16(&data[4]);
  // The size must match exactly, so leftover bytes count as damage too. Two images need 6 + 2 * 14
  // = 34 bytes.
  if (data.size() != ICONDIR_SIZE + size_t(count) * GRPICONDIRENTRY_SIZE) return false;
  for (uint16_t i = 0; i < count; i++) {
    const uint8_t* e = &data[ICONDIR_SIZE + i * GRPICONDIRENTRY_SIZE];
    entries->push_back({e[0], e[1], e[2], Get16(e + 4), Get16(e + 6), Get32(e + 8), Get16(e + 12)});
  }
  return true;
}

}  // namespace mksfx
