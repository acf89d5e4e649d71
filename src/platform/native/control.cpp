// Back to the state a fresh process starts in, so tests do not see each
// other's drives, boxes, faults, open files or blocks.
#include "platform/native/internal.h"
#include "platform/native/native_control.h"

namespace native {

namespace detail {
namespace {
bool gKeepRecords = true;
}  // namespace

bool KeepingCallRecords() { return gKeepRecords; }
}  // namespace detail

void KeepCallRecords(bool keep) { detail::gKeepRecords = keep; }

void Reset() {
  detail::gKeepRecords = true;
  detail::ResetFiles();
  detail::ResetFolders();
  detail::ResetPaths();
  detail::ResetMemory();
  detail::ResetText();
  detail::ResetBoxes();
  detail::ResetProcess();
  detail::ResetShell();
  detail::ResetWindows();
  detail::ResetGdi();
}

}  // namespace native
