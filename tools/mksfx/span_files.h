// Sets on the host: the folders disk1/, disk2/, ... beside the output name,
// each holding what goes on that disk, and reading such a set back.
#ifndef MKSFX_SPAN_FILES_H
#define MKSFX_SPAN_FILES_H

#include <stdint.h>

#include <string>

#include "mksfx/span_set.h"
#include "mksfx/span_view.h"

namespace mksfx {

// Where the set for an output name goes: the output's folder and its name
// without the extension (the stub replaces the extension in the file name
// part only, and appends one to a name without any).
struct SetPlace {
  std::string root;
  std::string stem;
};
SetPlace PlaceOfSet(const std::string& output);
// "ROOT/disk2/NAME.EXE"
std::string SetFilePath(const SetPlace& place, int disk, const std::string& name);

// Writes the set's files into their folders, then removes what an earlier
// set of the same name left that is no part of this one; `quiet`: says
// nothing about it.
void WriteSpanSet(const SetPlace& place, const SpanSet& set, bool quiet);
// Where each file went and the volume label each disk must carry.
void PrintSpanSet(const SetPlace& place, const SpanSet& set, uint64_t diskSize);

// Reads the set that `path` names: the output name it was built for (with
// disk1/ beside it) or the disk-1 image itself. False when `path` names no
// set; `*single` is then the file to take as a single image (`path`, or
// disk1/NAME.EXE when the archive fit on one disk).
bool ReadSet(const std::string& path, SetView* set, std::string* single);

}  // namespace mksfx

#endif
