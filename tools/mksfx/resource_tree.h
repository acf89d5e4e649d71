// The Win32 resource directory: the three-level tree of type, name and
// language over data entries, read into a flat list and written back.
#ifndef MKSFX_RESOURCE_TREE_H
#define MKSFX_RESOURCE_TREE_H

#include <stdint.h>

#include <string>
#include <vector>

#include "mksfx/bytes.h"

namespace mksfx {

enum : uint16_t { RT_ICON_ID = 3, RT_GROUP_ICON_ID = 14, RT_MANIFEST_ID = 24 };

// A type or a name: a number, or a text when `name` is not empty.
struct ResourceId {
  uint16_t id = 0;
  std::u16string name;
  bool operator==(const ResourceId& other) const { return id == other.id && name == other.name; }
};

struct Resource {
  ResourceId type;
  ResourceId name;
  uint16_t language = 0;
  uint32_t codePage = 0;
  uint32_t dataRva = 0;  // where the data was found (reading only)
  Bytes data;
};

// Reads the tree that starts at the beginning of `section`, a section loaded
// at `sectionRva`; every data entry must lie inside it. False with a reason
// when the tree is damaged.
bool ReadResourceTree(const Bytes& section, uint32_t sectionRva, std::vector<Resource>* resources,
                      std::string* reason);

// The bytes of a resource section loaded at `sectionRva` that holds
// `resources`: names before numbers at every level, as the loader expects.
Bytes WriteResourceTree(const std::vector<Resource>& resources, uint32_t sectionRva);

}  // namespace mksfx

#endif
