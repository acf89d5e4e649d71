// LocalAlloc and GlobalAlloc over the C heap. A handle is the block's own
// address. Every live block is registered, so frees of unknown blocks fail
// the Windows way instead of corrupting the heap, leaks can be counted, and
// tests can make chosen allocations fail.
#include <stdlib.h>

#include <map>

#include "platform/native/internal.h"
#include "platform/native/native_control.h"

namespace native {
namespace detail {
namespace {

struct Block {
  size_t size;
  int locks;
};

std::map<void*, Block> gBlocks;

int gFailNth = 0;
bool gFailSticky = false;
int gAllocationsSeen = 0;

// A 32-bit process gets nothing near this; refusing it keeps damaged sizes
// from asking the host for gigabytes.
const size_t kLargestBlock = 512u << 20;

bool NextAllocationFails() {
  if (gFailNth <= 0) return false;
  ++gAllocationsSeen;
  return gAllocationsSeen == gFailNth || (gFailSticky && gAllocationsSeen > gFailNth);
}

void* Allocate(size_t size, bool zeroed) {
  if (NextAllocationFails() || size > kLargestBlock) return nullptr;
  size_t bytes = size ? size : 1;
  void* block = zeroed ? calloc(1, bytes) : malloc(bytes);
  if (block) gBlocks[block] = Block{size, 0};
  return block;
}

// Null on success, the block itself when it is not a live block.
void* Release(void* block) {
  if (!block) return nullptr;
  auto found = gBlocks.find(block);
  if (found == gBlocks.end()) return block;
  gBlocks.erase(found);
  free(block);
  return nullptr;
}

}  // namespace

// Frees what the previous test left allocated.
void ResetMemory() {
  for (auto& entry : gBlocks) free(entry.first);
  gBlocks.clear();
  gFailNth = 0;
  gFailSticky = false;
  gAllocationsSeen = 0;
}

}  // namespace detail

void FailAllocation(int nth, bool sticky) {
  detail::gFailNth = nth;
  detail::gFailSticky = sticky;
  detail::gAllocationsSeen = 0;
}

long OutstandingAllocations() { return (long)detail::gBlocks.size(); }

int AllocationsSinceFailSet() { return detail::gAllocationsSeen; }

}  // namespace native

HLOCAL LocalAlloc(UINT flags, size_t size) {
  return native::detail::Allocate(size, (flags & LMEM_ZEROINIT) != 0);
}

HLOCAL LocalFree(HLOCAL block) { return native::detail::Release(block); }

HGLOBAL GlobalAlloc(UINT flags, size_t size) {
  return native::detail::Allocate(size, (flags & GMEM_ZEROINIT) != 0);
}

LPVOID GlobalLock(HGLOBAL block) {
  auto found = native::detail::gBlocks.find(block);
  if (found == native::detail::gBlocks.end()) return nullptr;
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
