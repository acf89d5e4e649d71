// .ico files: their images, checked, and the group directory that lists them
// as RT_ICON resources.
#ifndef MKSFX_ICON_FILE_H
#define MKSFX_ICON_FILE_H

#include <stdint.h>

#include <string>
#include <vector>

#include "mksfx/bytes.h"

namespace mksfx {

// One image of an icon, as its directory entry describes it. A width or
// height of 0 means 256.
struct IconImage {
  uint8_t width = 0;
  uint8_t height = 0;
  uint8_t colorCount = 0;
  uint16_t planes = 0;
  uint16_t bitCount = 0;
  Bytes data;  // a DIB (header, colours, XOR and AND masks) or a PNG file
  bool png = false;
};

// Larger icon files are refused before they are read: an icon of every
// usual size and depth takes well under a megabyte.
enum : uint32_t { ICON_FILE_MAX = 4u << 20 };
// The reason given for an icon file of `size` bytes over the limit.
std::string IconTooLarge(uint64_t size);

// The images of an .ico file, in file order; false with a reason when the
// file is no icon this builder can take: over ICON_FILE_MAX, a damaged
// directory, images that share or overlap their data, or an image that is
// neither a bitmap nor a PNG image.
bool ReadIconFile(const Bytes& file, std::vector<IconImage>* images, std::string* reason);

// The RT_GROUP_ICON data for `images`, stored as RT_ICON resources numbered
// from `firstId`.
Bytes GroupIconData(const std::vector<IconImage>& images, uint16_t firstId);

// Reads a group directory back; false when it is damaged.
struct GroupEntry {
  uint8_t width, height, colorCount;
  uint16_t planes, bitCount;
  uint32_t bytes;
  uint16_t id;
};
bool ReadGroupIcon(const Bytes& data, std::vector<GroupEntry>* entries);

}  // namespace mksfx

#endif
