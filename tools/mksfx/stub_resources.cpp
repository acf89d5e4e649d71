#include "mksfx/stub_resources.h"

#include <string.h>

#include <map>

#include "mksfx/pe_image.h"
#include "mksfx/resource_tree.h"
#include "mksfx/version_info.h"

namespace mksfx {

namespace {

// The stub's manifest holds the first text, with blanks before "/>" so that
// the second, eleven bytes longer level, fits in its place.
const char kAsInvoker[] = "level=\"asInvoker\" uiAccess=\"false\"           ";
const char kRequireAdministrator[] = "level=\"requireAdministrator\" uiAccess=\"false\"";
static_assert(sizeof kAsInvoker == sizeof kRequireAdministrator, "the level is rewritten in place");

enum : uint32_t { SCN_INITIALIZED_DATA = 0x00000040 };

// The resource section of a PE file and the resources it holds.
struct ResourceSection {
  PeLayout layout;
  int index = -1;  // -1: the file has no resources
  std::vector<Resource> resources;
};

bool ReadResourceSection(const Bytes& file, ResourceSection* rs, std::string* reason) {
  if (!ReadPeLayout(file, &rs->layout, reason)) return false;
  DataDirectory dir = ReadDataDirectory(file, rs->layout, PE_DIR_RESOURCE);
  // No resource directory is no error: the index stays -1 and the list empty.
  if (dir.rva == 0) return true;
  rs->index = SectionOfRva(rs->layout, dir.rva);
  // The tree is read from the section's first byte and later replaces the whole section, so the
  // directory must stand at its start.
  if (rs->index < 0 || rs->layout.sections[rs->index].virtualAddress != dir.rva) {
    *reason = "the resource directory does not begin a section of its own";
    return false;
  }
  const SectionHeader& s = rs->layout.sections[rs->index];
  if (!Fits(s.rawOffset, s.rawSize, file.size())) {
    *reason = "the resource section runs past the end of the file";
    return false;
  }
  Bytes raw(file.begin() + s.rawOffset, file.begin() + s.rawOffset + s.rawSize);
  return ReadResourceTree(raw, s.virtualAddress, &rs->resources, reason);
}

ResourceSection StubResources(const Bytes& stub) {
  ResourceSection rs;
  std::string reason;
  if (!ReadResourceSection(stub, &rs, &reason))
    Fail("the stub's resources cannot be read: " + reason);
  return rs;
}

size_t FindText(const Bytes& data, const char* text) {
  size_t length = strlen(text);
  for (size_t at = 0; at + length <= data.size(); at++)
    if (memcmp(&data[at], text, length) == 0) return at;
  return std::string::npos;
}

std::string ExecutionLevel(const Bytes& manifest) {
  size_t at = FindText(manifest, "level=\"");
  if (at == std::string::npos) return "";
  std::string level;
  // The 7 is the length of the searched text; without a closing quote the level runs to the
  // manifest's end.
  for (at += 7; at < manifest.size() && manifest[at] != '"'; at++) level += char(manifest[at]);
  return level;
}

// True for the sections that may move in memory: only the base relocations,
// which nothing refers to but the data directory.
bool MayMove(const Bytes& stub, const PeLayout& layout, size_t index) {
  DataDirectory relocations = ReadDataDirectory(stub, layout, PE_DIR_BASE_RELOCATION);
  return relocations.rva != 0 && layout.sections[index].virtualAddress == relocations.rva;
}

// Moves the data directories that point into sections that moved.
void MoveDirectories(Bytes& stub, const PeLayout& layout, const std::vector<bool>& moved,
                     uint32_t delta) {
  for (uint32_t d = 0; d < layout.directoryCount; d++) {
    DataDirectory dir = ReadDataDirectory(stub, layout, d);
    if (d == PE_DIR_SECURITY || dir.rva == 0) continue;
    int section = SectionOfRva(layout, dir.rva);
    if (section >= 0 && moved[section])
      WriteDataDirectory(stub, layout, d, {dir.rva + delta, dir.size});
  }
}

uint32_t ImageEnd(const PeLayout& layout) {
  uint64_t end = 0;
  for (const SectionHeader& s : layout.sections) {
    uint64_t e =
        RoundUp(uint64_t(s.virtualAddress) + (s.virtualSize != 0 ? s.virtualSize : s.rawSize),
                layout.sectionAlignment);
    if (e > end) end = e;
  }
  return uint32_t(end);
}

// Puts `tree` in place of the resource section's data. When it needs more
// room, the sections behind it move on in the file and in memory; only the
// relocations may be there, since code refers to everything else by address.
// `change` and `what` name the change in refusals ("a changed icon", "the icon").
void ReplaceResourceSection(Bytes& stub, ResourceSection& rs, const Bytes& tree,
                            const std::string& change, const std::string& what) {
  PeLayout& layout = rs.layout;
  SectionHeader resources = layout.sections[rs.index];
  if (layout.symbolTable != 0) Fail("the stub carries a symbol table; give a stripped stub");
  if (ReadDataDirectory(stub, layout, PE_DIR_SECURITY).rva != 0)
    Fail("the stub is signed; " + change + " would break its signature");
  if (layout.fileAlignment == 0 || layout.fileAlignment > PE_RAW_ALIGNMENT ||
      PE_RAW_ALIGNMENT % layout.fileAlignment)
    Fail("the stub's file alignment is not a divisor of 512");

  uint64_t rawSize = RoundUp(tree.size(), PE_RAW_ALIGNMENT);
  if (rawSize < resources.rawSize) rawSize = resources.rawSize;
  uint32_t rawDelta = uint32_t(rawSize - resources.rawSize);
  uint32_t oldSpan = resources.virtualSize != 0 ? resources.virtualSize : resources.rawSize;
  uint64_t oldEnd = RoundUp(uint64_t(resources.virtualAddress) + oldSpan, layout.sectionAlignment);
  uint64_t newEnd =
      RoundUp(uint64_t(resources.virtualAddress) + tree.size(), layout.sectionAlignment);
  uint32_t virtualDelta = newEnd > oldEnd ? uint32_t(newEnd - oldEnd) : 0;
  if (uint64_t(layout.virtualEnd) + virtualDelta > 0xFFFFFFFFull)
    Fail(what + " is too large for the image");

  std::vector<bool> moved(layout.sections.size(), false);
  for (size_t i = 0; i < layout.sections.size(); i++) {
    const SectionHeader& s = layout.sections[i];
    bool behind = i != size_t(rs.index) && (s.virtualAddress > resources.virtualAddress ||
                                            (s.rawSize != 0 && s.rawOffset > resources.rawOffset));
    if (!behind || (rawDelta == 0 && virtualDelta == 0)) continue;
    if (!MayMove(stub, layout, i))
      Fail(std::string("the section ") + s.name +
           " follows the resources, and only relocations can move");
    if (s.virtualAddress < resources.virtualAddress ||
        (s.rawSize != 0 && s.rawOffset < resources.rawOffset))
      Fail(std::string("the section ") + s.name +
           " lies behind the resources in one way and before them in another");
    moved[i] = true;
  }

  Bytes out(stub.begin(), stub.begin() + resources.rawOffset);
  AppendBytes(out, tree.data(), tree.size());
  out.resize(resources.rawOffset + size_t(rawSize), 0);
  out.insert(out.end(), stub.begin() + resources.rawOffset + resources.rawSize, stub.end());

  MoveDirectories(out, layout, moved, virtualDelta);
  for (size_t i = 0; i < layout.sections.size(); i++) {
    SectionHeader& s = layout.sections[i];
    if (i == size_t(rs.index)) {
      s.virtualSize = uint32_t(tree.size());
      s.rawSize = uint32_t(rawSize);
    } else if (moved[i]) {
      s.virtualAddress += virtualDelta;
      if (s.rawSize != 0) s.rawOffset += rawDelta;
    }
    WriteSectionHeader(out, layout, i, s);
  }
  WriteDataDirectory(out, layout, PE_DIR_RESOURCE,
                     {resources.virtualAddress, uint32_t(tree.size())});
  Put32(&out[SizeOfImageField(layout)], ImageEnd(layout));
  if (resources.characteristics & SCN_INITIALIZED_DATA) {
    uint32_t field = SizeOfInitializedDataField(layout);
    Put32(&out[field], Get32(&out[field]) + rawDelta);
  }
  stub.swap(out);
}

}  // namespace

void RequireAdministrator(Bytes& stub) {
  ResourceSection rs = StubResources(stub);
  // Null only without a resource section; the resource list is then empty and the loop never uses
  // it.
  const SectionHeader* section = rs.index >= 0 ? &rs.layout.sections[rs.index] : nullptr;
  bool manifest = false;
  for (const Resource& r : rs.resources) {
    if (!r.type.name.empty() || r.type.id != RT_MANIFEST_ID) continue;
    manifest = true;
    size_t at = FindText(r.data, kAsInvoker);
    if (at == std::string::npos) continue;
    // Turns an RVA into a file offset: for a section at RVA 0x5000 and file offset 0x2400, data at
    // RVA 0x50A0 and the text 0x60 bytes into it, the result is 0x2500.
    size_t offset = section->rawOffset + (r.dataRva - section->virtualAddress) + at;
    memcpy(&stub[offset], kRequireAdministrator, strlen(kRequireAdministrator));
    return;
  }
  if (!manifest) Fail("the stub carries no manifest in which to ask for elevation");
  // Also reached when the only manifest already asks for an administrator, since the asInvoker
  // text is then gone.
  Fail("the stub's manifest has no asInvoker level with room to rewrite it in place");
}

void ReplaceIcon(Bytes& stub, const std::vector<IconImage>& images) {
  ResourceSection rs = StubResources(stub);
  if (rs.index < 0) Fail("the stub has no resource section to hold an icon");
  // The new group takes the place of the first one, under its name and language.
  ResourceId groupName{1, {}};
  uint16_t language = 0;
  bool found = false;
  std::vector<Resource> kept;
  for (Resource& r : rs.resources) {
    bool numbered = r.type.name.empty();
    if (numbered && r.type.id == RT_GROUP_ICON_ID && !found) {
      groupName = r.name;
      language = r.language;
      found = true;
    }
    if (numbered && (r.type.id == RT_GROUP_ICON_ID || r.type.id == RT_ICON_ID)) continue;
    kept.push_back(std::move(r));
  }
  if (images.size() > 0xFFFE) Fail("the icon holds more images than resources can number");
  for (size_t i = 0; i < images.size(); i++) {
    Resource icon;
    icon.type.id = RT_ICON_ID;
    icon.name.id = uint16_t(i + 1);
    icon.language = language;
    icon.data = images[i].data;
    kept.push_back(std::move(icon));
  }
  Resource group;
  group.type.id = RT_GROUP_ICON_ID;
  group.name = groupName;
  group.language = language;
  group.data = GroupIconData(images, 1);
  kept.push_back(std::move(group));
  uint32_t rva = rs.layout.sections[rs.index].virtualAddress;
  ReplaceResourceSection(stub, rs, WriteResourceTree(kept, rva), "a changed icon", "the icon");
}

void SetVersionResource(Bytes& stub, const Bytes& versionInfo, uint16_t language) {
  ResourceSection rs = StubResources(stub);
  if (rs.index < 0) Fail("the stub has no resource section to hold version information");
  std::vector<Resource> kept;
  for (Resource& r : rs.resources)
    if (!r.type.name.empty() || r.type.id != RT_VERSION_ID) kept.push_back(std::move(r));
  Resource version;
  version.type.id = RT_VERSION_ID;
  version.name.id = VERSION_RESOURCE_NAME;
  version.language = language;
  version.data = versionInfo;
  kept.push_back(std::move(version));
  uint32_t rva = rs.layout.sections[rs.index].virtualAddress;
  ReplaceResourceSection(stub, rs, WriteResourceTree(kept, rva), "version information",
                         "the version information");
}

bool ReadResourceFacts(const Bytes& file, ResourceFacts* facts, std::string* reason) {
  *facts = ResourceFacts();
  ResourceSection rs;
  if (!ReadResourceSection(file, &rs, reason)) return false;
  facts->present = rs.index >= 0;
  bool haveGroup = false;
  for (const Resource& r : rs.resources) {
    if (!r.type.name.empty()) continue;
    if (r.type.id == RT_MANIFEST_ID && facts->executionLevel.empty())
      facts->executionLevel = ExecutionLevel(r.data);
    if (r.type.id == RT_VERSION_ID && !facts->hasVersion) {
      facts->hasVersion = true;
      facts->version = r.data;
    }
    if (r.type.id != RT_GROUP_ICON_ID || haveGroup) continue;
    haveGroup = true;
    if (!ReadGroupIcon(r.data, &facts->icon)) {
      *reason = "the icon group is damaged";
      return false;
    }
  }
  std::map<uint16_t, size_t> iconSizes;
  for (const Resource& r : rs.resources)
    if (r.type.name.empty() && r.type.id == RT_ICON_ID && r.name.name.empty())
      iconSizes[r.name.id] = r.data.size();
  facts->iconsComplete = haveGroup;
  for (const GroupEntry& e : facts->icon) {
    auto found = iconSizes.find(e.id);
    facts->iconsComplete &= found != iconSizes.end() && found->second == e.bytes;
  }
  return true;
}

}  // namespace mksfx
