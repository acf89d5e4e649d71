// LocalAlloc and GlobalAlloc over the C heap. A handle is the block's own
// address. Every live block is registered, so frees of unknown blocks fail
// the Windows way instead of corrupting the heap, leaks can be counted, and
// tests can make chosen allocations fail. Each block is followed by guard
// bytes that are checked when it is freed, so that a write just past its end
// is seen without the sanitizers too.
#include <stdlib.h>
#include <string.h>

#include <map>
#include <string>

#include "platform/native/internal.h"
#include "platform/native/native_control.h"

// Under AddressSanitizer the guard bytes are poisoned as well, so that it
// reports the write where it happens.
#if defined(__SANITIZE_ADDRESS__)
#define SFX_NATIVE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SFX_NATIVE_ASAN 1
#endif
#endif
#ifdef SFX_NATIVE_ASAN
#include <sanitizer/asan_interface.h>
#define POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define POISON(p, n) ((void)(p), (void)(n))
#define UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace native {
namespace detail {
namespace {

struct Block {
  size_t size;
  int locks;
  bool discarded;  // a moveable block of 0 bytes: GlobalLock gives nothing
};

const size_t kGuardBytes = 16;
const uint8_t kGuardByte = 0xFD;
int gOverruns = 0;

std::map<void*, Block> gBlocks;

int gFailNth = 0;
bool gFailSticky = false;
int gAllocationsSeen = 0;

std::string gWatchedText;
int gFreedHoldingWatched = 0;

bool HoldsWatchedText(const void* block, size_t size) {
  if (gWatchedText.empty() || size < gWatchedText.size()) return false;
  const char* bytes = (const char*)block;
  for (size_t i = 0; i + gWatchedText.size() <= size; i++)
    if (memcmp(bytes + i, gWatchedText.data(), gWatchedText.size()) == 0) return true;
  return false;
}

// A 32-bit process gets nothing near this; refusing it keeps damaged sizes
// from asking the host for gigabytes.
const size_t kLargestBlock = 512u << 20;

bool NextAllocationFails() {
  if (gFailNth <= 0) return false;
  ++gAllocationsSeen;
  return gAllocationsSeen == gFailNth || (gFailSticky && gAllocationsSeen > gFailNth);
}

void* Allocate(size_t size, bool zeroed, bool discarded = false) {
  if (NextAllocationFails() || size > kLargestBlock) return nullptr;
  void* block = zeroed ? calloc(1, size + kGuardBytes) : malloc(size + kGuardBytes);
  if (!block) return nullptr;
  memset((uint8_t*)block + size, kGuardByte, kGuardBytes);
  POISON((uint8_t*)block + size, kGuardBytes);
  gBlocks[block] = Block{size, 0, discarded};
  return block;
}

void CheckGuard(void* block, size_t size) {
  const uint8_t* guard = (const uint8_t*)block + size;
  UNPOISON(guard, kGuardBytes);
  for (size_t i = 0; i < kGuardBytes; i++)
    if (guard[i] != kGuardByte) {
      ++gOverruns;
      return;
    }
}

// Null on success, the block itself when it is not a live block.
void* Release(void* block) {
  if (!block) return nullptr;
  auto found = gBlocks.find(block);
  if (found == gBlocks.end()) return block;
  if (HoldsWatchedText(block, found->second.size)) ++gFreedHoldingWatched;
  CheckGuard(block, found->second.size);
  gBlocks.erase(found);
  free(block);
  return nullptr;
}

}  // namespace

// Frees what the previous test left allocated.
void ResetMemory() {
  for (auto& entry : gBlocks) {
    UNPOISON((uint8_t*)entry.first + entry.second.size, kGuardBytes);
    free(entry.first);
  }
  gBlocks.clear();
  gOverruns = 0;
  gFailNth = 0;
  gFailSticky = false;
  gAllocationsSeen = 0;
  gWatchedText.clear();
  gFreedHoldingWatched = 0;
}

}  // namespace detail

void FailAllocation(int nth, bool sticky) {
  detail::gFailNth = nth;
  detail::gFailSticky = sticky;
  detail::gAllocationsSeen = 0;
}

long OutstandingAllocations() { return (long)detail::gBlocks.size(); }

int AllocationsSinceFailSet() { return detail::gAllocationsSeen; }

int BlocksOverrun() { return detail::gOverruns; }

void WatchText(const std::string& text) {
  detail::gWatchedText = text;
  detail::gFreedHoldingWatched = 0;
}

int FreedBlocksHoldingWatchedText() { return detail::gFreedHoldingWatched; }

int LiveBlocksHoldingWatchedText() {
  int count = 0;
  for (auto& entry : detail::gBlocks)
    if (detail::HoldsWatchedText(entry.first, entry.second.size)) count++;
  return count;
}

}  // namespace native

HLOCAL LocalAlloc(UINT flags, size_t size) {
  return native::detail::Allocate(size, (flags & LMEM_ZEROINIT) != 0);
}

HLOCAL LocalFree(HLOCAL block) { return native::detail::Release(block); }

HGLOBAL GlobalAlloc(UINT flags, size_t size) {
  bool discarded = (flags & GMEM_MOVEABLE) && size == 0;
  return native::detail::Allocate(size, (flags & GMEM_ZEROINIT) != 0, discarded);
}

LPVOID GlobalLock(HGLOBAL block) {
  auto found = native::detail::gBlocks.find(block);
  if (found == native::detail::gBlocks.end() || found->second.discarded) return nullptr;
  ++found->second.locks;
  return block;
}

// Nonzero while the block stays locked, as on Windows.
BOOL GlobalUnlock(HGLOBAL block) {
  auto found = native::detail::gBlocks.find(block);
  if (found == native::detail::gBlocks.end()) return FALSE;
  if (found->second.locks > 0) --found->second.locks;
  return found->second.locks > 0 ? TRUE : FALSE;
}

HGLOBAL GlobalFree(HGLOBAL block) { return native::detail::Release(block); }

HGLOBAL GlobalHandle(LPCVOID pointer) {
  void* block = const_cast<void*>(pointer);
  return native::detail::gBlocks.count(block) ? block : nullptr;
}

// Pages are blocks of the same register: leaks and failures count alike.
LPVOID VirtualAlloc(LPVOID address, size_t size, DWORD type, DWORD protect) {
  if (address || size == 0 || type != (MEM_RESERVE | MEM_COMMIT) || protect != PAGE_READWRITE)
    return nullptr;
  return native::detail::Allocate(size, true);
}

BOOL VirtualFree(LPVOID address, size_t size, DWORD type) {
  if (!address || size != 0 || type != MEM_RELEASE) return FALSE;
  return native::detail::Release(address) == nullptr;
}
