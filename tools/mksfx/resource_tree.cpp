#include "mksfx/resource_tree.h"

#include <string.h>

#include <algorithm>

namespace mksfx {

namespace {

enum {
  DIRECTORY_HEADER_SIZE = 16,
  DIRECTORY_ENTRY_SIZE = 8,
  DATA_ENTRY_SIZE = 16,
  DIR_NAMED_COUNT = 12,  // within the directory header
  DIR_ID_COUNT = 14,
  TREE_LEVELS = 3,  // type, name, language
  // Counted over the whole tree, not per directory, so it bounds the work even when several
  // entries lead to the same subdirectory.
  MAX_TREE_ENTRIES = 65536,
  DATA_ALIGNMENT = 8,
};

// In an entry's first word this bit marks a name offset instead of a number, in the second a
// subdirectory instead of a data entry. The other 31 bits are then an offset from the section
// start.
enum : uint32_t { HIGH_BIT = 0x80000000u };

// --- reading ---

struct TreeReader {
  const Bytes& section;
  uint32_t sectionRva;
  std::vector<Resource>* resources;
  std::string* reason;
  size_t entriesSeen = 0;
  uint64_t dataBytes = 0;  // of every resource read so far

  bool Refuse(const std::string& text) {
    *reason = "the resource directory is damaged: " + text;
    return false;
  }

  bool ReadName(uint32_t offset, std::u16string* name) {
    if (!Fits(offset, 2, section.size())) return Refuse("a name lies outside the section");
    uint16_t length = Get16(&section[offset]);
    if (length == 0 || !Fits(offset + 2, uint64_t(length) * 2, section.size()))
      return Refuse("a name is empty or runs past the section");
    name->clear();
    for (uint16_t i = 0; i < length; i++)
      name->push_back(char16_t(Get16(&section[offset + 2 + 2 * i])));
    return true;
  }

  bool ReadData(uint32_t offset, Resource resource) {
    if (!Fits(offset, DATA_ENTRY_SIZE, section.size()))
      return Refuse("a data entry lies outside the section");
    const uint8_t* p = &section[offset];
    uint32_t rva = Get32(p);
    uint32_t size = Get32(p + 4);
    if (rva < sectionRva || !Fits(rva - sectionRva, size, section.size()))
      return Refuse("a resource's data lies outside the section");
    // Entries that share their data could make a small section read as a
    // huge one; no linker writes them.
    dataBytes += size;
    if (dataBytes > section.size()) return Refuse("the resources hold more data than the section");
    resource.codePage = Get32(p + 8);
    resource.dataRva = rva;
    resource.data.assign(section.begin() + (rva - sectionRva),
                         section.begin() + (rva - sectionRva + size));
    resources->push_back(resource);
    return true;
  }

  // One directory at `offset`; `level` 0 holds types, 1 names, 2 languages.
  bool ReadDirectory(uint32_t offset, int level, Resource resource) {
    if (!Fits(offset, DIRECTORY_HEADER_SIZE, section.size()))
      return Refuse("a directory lies outside the section");
    uint32_t count = uint32_t(Get16(&section[offset + DIR_NAMED_COUNT])) +
                     Get16(&section[offset + DIR_ID_COUNT]);
    uint32_t entries = offset + DIRECTORY_HEADER_SIZE;
    if (!Fits(entries, uint64_t(count) * DIRECTORY_ENTRY_SIZE, section.size()))
      return Refuse("a directory's entries run past the section");
    for (uint32_t i = 0; i < count; i++) {
      if (++entriesSeen > MAX_TREE_ENTRIES) return Refuse("it has too many entries");
      const uint8_t* p = &section[entries + i * DIRECTORY_ENTRY_SIZE];
      uint32_t key = Get32(p);
      uint32_t target = Get32(p + 4);
      ResourceId id;
      if (key & HIGH_BIT) {
        if (level == TREE_LEVELS - 1) return Refuse("a language is named, not numbered");
        if (!ReadName(key & ~HIGH_BIT, &id.name)) return false;
      } else {
        if (key > 0xFFFF) return Refuse("a number above 65535");
        id.id = uint16_t(key);
      }
      if (level == 0) resource.type = id;
      if (level == 1) resource.name = id;
      if (level == 2) resource.language = id.id;
      bool subdirectory = (target & HIGH_BIT) != 0;
      if (subdirectory != (level < TREE_LEVELS - 1))
        return Refuse("the tree is not three levels deep");
      bool ok = subdirectory ? ReadDirectory(target & ~HIGH_BIT, level + 1, resource)
                             : ReadData(target, resource);
      if (!ok) return false;
    }
    return true;
  }
};

// --- writing ---

// Names sort before numbers, names by their code units, numbers by value.
bool IdLess(const ResourceId& a, const ResourceId& b) {
  // One of the two is a name and the other a number here, so `a` comes first exactly when it is
  // the name.
  if (a.name.empty() != b.name.empty()) return !a.name.empty();
  if (!a.name.empty()) return a.name < b.name;
  return a.id < b.id;
}

// Equal types, and equal names within a type, must end up adjacent: WriteResourceTree opens a new
// directory wherever neighbours differ.
bool ResourceLess(const Resource* a, const Resource* b) {
  if (!(a->type == b->type)) return IdLess(a->type, b->type);
  if (!(a->name == b->name)) return IdLess(a->name, b->name);
  return a->language < b->language;
}

// One directory to write: its entries' keys and where each entry points.
struct Directory {
  uint32_t offset = 0;
  std::vector<ResourceId> keys;
  std::vector<uint32_t> targets;  // directory offsets (high bit set) or data entries
};

void PutDirectory(Bytes& out, const Directory& d, const std::vector<uint32_t>& nameOffsets,
                  size_t* nextName) {
  uint16_t named = 0;
  for (const ResourceId& k : d.keys) named += !k.name.empty();
  Put16(&out[d.offset + DIR_NAMED_COUNT], named);
  Put16(&out[d.offset + DIR_ID_COUNT], uint16_t(d.keys.size() - named));
  for (size_t i = 0; i < d.keys.size(); i++) {
    uint8_t* p = &out[d.offset + DIRECTORY_HEADER_SIZE + i * DIRECTORY_ENTRY_SIZE];
    Put32(p, d.keys[i].name.empty() ? d.keys[i].id : (nameOffsets[(*nextName)++] | HIGH_BIT));
    Put32(p + 4, d.targets[i]);
  }
}

uint32_t DirectorySize(size_t entries) {
  return uint32_t(DIRECTORY_HEADER_SIZE + entries * DIRECTORY_ENTRY_SIZE);
}

}  // namespace

// After a false result `resources` may still hold what was read before the damage was met.
bool ReadResourceTree(const Bytes& section, uint32_t sectionRva, std::vector<Resource>* resources,
                      std::string* reason) {
  resources->clear();
  TreeReader reader{section, sectionRva, resources, reason};
  return reader.ReadDirectory(0, 0, Resource());
}

Bytes WriteResourceTree(const std::vector<Resource>& resources, uint32_t sectionRva) {
  std::vector<const Resource*> sorted;
  for (const Resource& r : resources) sorted.push_back(&r);
  std::sort(sorted.begin(), sorted.end(), ResourceLess);

  // The directories, breadth first: the root, one per type, one per name.
  Directory root;
  std::vector<Directory> types, names;
  for (size_t i = 0; i < sorted.size(); i++) {
    const Resource* r = sorted[i];
    bool newType = i == 0 || !(sorted[i - 1]->type == r->type);
    bool newName = newType || !(sorted[i - 1]->name == r->name);
    if (newType) {
      root.keys.push_back(r->type);
      types.emplace_back();
    }
    if (newName) {
      types.back().keys.push_back(r->name);
      names.emplace_back();
    }
    names.back().keys.push_back(ResourceId{r->language, {}});
  }
  uint32_t at = DirectorySize(root.keys.size());
  for (Directory& d : types) {
    d.offset = at;
    at += DirectorySize(d.keys.size());
  }
  for (Directory& d : names) {
    d.offset = at;
    at += DirectorySize(d.keys.size());
  }
  // Then the names' texts, in the order the entries use them.
  std::vector<uint32_t> nameOffsets;
  std::vector<const std::u16string*> texts;
  for (const ResourceId& k : root.keys)
    if (!k.name.empty()) texts.push_back(&k.name);
  for (const Directory& d : types)
    for (const ResourceId& k : d.keys)
      if (!k.name.empty()) texts.push_back(&k.name);
  for (const std::u16string* t : texts) {
    nameOffsets.push_back(at);
    at += uint32_t(2 + 2 * t->size());
  }
  // Then the data entries and, last, the data itself.
  at = uint32_t(RoundUp(at, 4));
  uint32_t dataEntries = at;
  at += uint32_t(DATA_ENTRY_SIZE * sorted.size());
  std::vector<uint32_t> dataOffsets;
  for (const Resource* r : sorted) {
    at = uint32_t(RoundUp(at, DATA_ALIGNMENT));
    dataOffsets.push_back(at);
    at += uint32_t(r->data.size());
  }

  Bytes out(at, 0);
  size_t nameIndex = 0, language = 0;
  for (size_t t = 0; t < types.size(); t++) root.targets.push_back(types[t].offset | HIGH_BIT);
  size_t nameDir = 0;
  for (Directory& d : types)
    for (size_t k = 0; k < d.keys.size(); k++)
      d.targets.push_back(names[nameDir++].offset | HIGH_BIT);
  for (Directory& d : names)
    for (size_t k = 0; k < d.keys.size(); k++)
      d.targets.push_back(dataEntries + uint32_t(DATA_ENTRY_SIZE * language++));
  PutDirectory(out, root, nameOffsets, &nameIndex);
  for (const Directory& d : types) PutDirectory(out, d, nameOffsets, &nameIndex);
  for (const Directory& d : names) PutDirectory(out, d, nameOffsets, &nameIndex);
  for (size_t i = 0; i < texts.size(); i++) {
    Put16(&out[nameOffsets[i]], uint16_t(texts[i]->size()));
    for (size_t c = 0; c < texts[i]->size(); c++)
      Put16(&out[nameOffsets[i] + 2 + 2 * c], uint16_t((*texts[i])[c]));
  }
  for (size_t i = 0; i < sorted.size(); i++) {
    uint8_t* p = &out[dataEntries + DATA_ENTRY_SIZE * i];
    Put32(p, sectionRva + dataOffsets[i]);
    Put32(p + 4, uint32_t(sorted[i]->data.size()));
    Put32(p + 8, sorted[i]->codePage);
    if (!sorted[i]->data.empty())
      memcpy(&out[dataOffsets[i]], sorted[i]->data.data(), sorted[i]->data.size());
  }
  return out;
}

}  // namespace mksfx
