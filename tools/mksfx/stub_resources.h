// The stub's Win32 resources as the builder changes them before an image is
// put together: the manifest's execution level, rewritten in place, and the
// program icon and the version information, for which the resource section
// is written anew. Also what an image's resources say, for --list and
// --verify.
#ifndef MKSFX_STUB_RESOURCES_H
#define MKSFX_STUB_RESOURCES_H

#include <string>
#include <vector>

#include "mksfx/bytes.h"
#include "mksfx/icon_file.h"

namespace mksfx {

// Turns level="asInvoker" into level="requireAdministrator" in the stub's
// manifest, in the room the stub leaves for it: no other byte moves.
void RequireAdministrator(Bytes& stub);

// Puts `images` in place of the stub's icon. The resource section grows when
// it must; the relocations behind it then move, and the headers follow.
void ReplaceIcon(Bytes& stub, const std::vector<IconImage>& images);

// Puts a version resource (VS_VERSIONINFO bytes) in place of any the stub
// holds, in `language`; the resource section is written anew as for an icon.
void SetVersionResource(Bytes& stub, const Bytes& versionInfo, uint16_t language);

struct ResourceFacts {
  bool present = false;          // the file has a resource directory
  std::string executionLevel;    // from the manifest; empty without one
  std::vector<GroupEntry> icon;  // the first icon group's images
  bool iconsComplete = false;    // every image of that group is there, sized as listed
  bool hasVersion = false;       // a version resource is there
  Bytes version;                 // the first one's bytes
};

// Reads the resources of a stub or an image; false with a reason when they
// are damaged.
bool ReadResourceFacts(const Bytes& file, ResourceFacts* facts, std::string* reason);

}  // namespace mksfx

#endif
