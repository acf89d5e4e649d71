// Folder listings kept between lookups. A name that does not exist with its
// exact case can only be matched by comparing every name in its folder, and
// reading a whole folder for each new file was most of the cost of unzipping
// many small files. A listing is kept while an inotify watch on its folder
// reports every change to it; the reported changes are applied before each
// use, so a listing always holds what a fresh read of the folder would give.
// Without inotify (or past its watch limit) callers read the folder as before.
#include <ctype.h>
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "platform/native/internal.h"

namespace native {
namespace detail {
namespace {

struct Listing {
  int watch;
  dev_t device;
  ino_t inode;
  // Lower case -> as stored; a folder may hold names that differ only in case.
  std::unordered_multimap<std::string, std::string> names;
};

const size_t kMaxListings = 16;
const uint32_t kWatchedChanges = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                 IN_DELETE_SELF | IN_ONLYDIR;

int gNotify = -1;  // -2: unavailable
std::vector<Listing> gListings;

std::string Lower(const char* name) {
  std::string lower = name;
  for (char& c : lower) c = (char)tolower((unsigned char)c);
  return lower;
}

void AddName(Listing& listing, const char* name) {
  std::string lower = Lower(name);
  auto range = listing.names.equal_range(lower);
  for (auto it = range.first; it != range.second; ++it)
    if (it->second == name) return;
  listing.names.emplace(lower, name);
}

void RemoveName(Listing& listing, const char* name) {
  auto range = listing.names.equal_range(Lower(name));
  for (auto it = range.first; it != range.second; ++it) {
    if (it->second == name) {
      listing.names.erase(it);
      return;
    }
  }
}

bool NotifyReady() {
  if (gNotify == -1) {
    gNotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (gNotify < 0) gNotify = -2;
  }
  return gNotify >= 0;
}

void DropListing(size_t index, bool removeWatch) {
  if (removeWatch) inotify_rm_watch(gNotify, gListings[index].watch);
  gListings.erase(gListings.begin() + (long)index);
}

long ListingOfWatch(int watch) {
  for (size_t i = 0; i < gListings.size(); ++i)
    if (gListings[i].watch == watch) return (long)i;
  return -1;
}

void ApplyChange(const struct inotify_event& event) {
  if (event.mask & IN_Q_OVERFLOW) {
    while (!gListings.empty()) DropListing(gListings.size() - 1, true);
    return;
  }
  long index = ListingOfWatch(event.wd);
  if (index < 0) return;
  // The kernel drops the watch itself after these.
  if (event.mask & (IN_IGNORED | IN_DELETE_SELF | IN_UNMOUNT)) {
    DropListing((size_t)index, false);
    return;
  }
  if (event.len == 0) return;
  Listing& listing = gListings[(size_t)index];
  if (event.mask & (IN_CREATE | IN_MOVED_TO)) AddName(listing, event.name);
  if (event.mask & (IN_DELETE | IN_MOVED_FROM)) RemoveName(listing, event.name);
}

// Every change reported so far, in order.
void ApplyChanges() {
  alignas(struct inotify_event) char buffer[16384];
  for (;;) {
    ssize_t got = read(gNotify, buffer, sizeof buffer);
    if (got <= 0) return;
    for (char* p = buffer; p < buffer + got;) {
      const struct inotify_event* event = (const struct inotify_event*)p;
      ApplyChange(*event);
      p += sizeof *event + event->len;
    }
  }
}

// Watches the folder open on `fd` (so the watch is on the very folder read),
// then reads its names. The watch comes first: a change during the read is
// reported and applied later, which leaves the same names either way.
Listing* ReadListing(int fd) {
  struct stat info;
  char self[64];
  snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
  int watch = fstat(fd, &info) == 0 ? inotify_add_watch(gNotify, self, kWatchedChanges) : -1;
  DIR* dir = watch >= 0 ? fdopendir(fd) : nullptr;
  if (!dir) {
    if (watch >= 0) inotify_rm_watch(gNotify, watch);
    close(fd);
    return nullptr;
  }
  long old = ListingOfWatch(watch);
  if (old >= 0) DropListing((size_t)old, false);
  if (gListings.size() >= kMaxListings) DropListing(0, true);
  gListings.push_back(Listing{watch, info.st_dev, info.st_ino, {}});
  Listing& listing = gListings.back();
  while (struct dirent* item = readdir(dir)) {
    if (strcmp(item->d_name, ".") != 0 && strcmp(item->d_name, "..") != 0)
      AddName(listing, item->d_name);
  }
  closedir(dir);
  return &listing;
}

Listing* ListingOf(const std::string& folder, const struct stat* known) {
  struct stat info;
  if (!known || S_ISLNK(known->st_mode)) {
    if (stat(folder.c_str(), &info) != 0) return nullptr;
    known = &info;
  }
  if (!S_ISDIR(known->st_mode)) return nullptr;
  for (Listing& listing : gListings)
    if (listing.device == known->st_dev && listing.inode == known->st_ino) return &listing;
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  return fd >= 0 ? ReadListing(fd) : nullptr;
}

}  // namespace

bool CaseVariantFromListing(const std::string& folder, const struct stat* folderInfo,
                            const std::string& name, std::string* hostName) {
  if (!NotifyReady()) return false;
  ApplyChanges();
  Listing* listing = ListingOf(folder, folderInfo);
  if (!listing) return false;
  // The exact name was looked for first; any other spelling will do, as any
  // of them would for a read of the folder.
  auto found = listing->names.find(Lower(name.c_str()));
  *hostName = folder + "/" + (found == listing->names.end() ? name : found->second);
  return true;
}

void ResetListings() {
  if (gNotify < 0) return;
  while (!gListings.empty()) DropListing(gListings.size() - 1, true);
  ApplyChanges();
}

}  // namespace detail
}  // namespace native
