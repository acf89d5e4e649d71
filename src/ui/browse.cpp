// The Browse button: the shell's folder browser, through the functions
// start-up found in the system's shell32, puts the chosen folder into the
// folder field.
#include "core/messages.h"
#include "core/state.h"
#include "platform/shell_types.h"
#include "ui/folder.h"
#include "ui/main_dialog.h"

enum { BROWSE_FLAGS = BIF_RETURNONLYFSDIRS | BIF_RETURNFSANCESTORS };

static IMalloc* ShellAllocator() {
  if (!gState.getMallocFn) return nullptr;
  IMalloc* allocator = nullptr;
  if (FAILED(gState.getMallocFn(&allocator))) return nullptr;
  return allocator;
}

void BrowseForTargetFolder(HWND dialog) {
  if (!gState.browseForFolderFn || !gState.getPathFromIdListFn) return;
  IMalloc* allocator = ShellAllocator();
  if (!allocator) return;

  char displayName[MAX_PATH];  // the browser fills it; nothing reads it
  BROWSEINFOA request = {};
  request.hwndOwner = dialog;
  request.pszDisplayName = displayName;
  request.lpszTitle = GetMessageText(MSG_BROWSE_TITLE);
  request.ulFlags = BROWSE_FLAGS;
  LPITEMIDLIST chosen = gState.browseForFolderFn(&request);

  if (chosen) {
    // The field, not targetFolder, is what Unzip reads: a failed conversion
    // leaves no trace.
    if (gState.getPathFromIdListFn(chosen, gState.targetFolder))
      SetDlgItemTextA(dialog, IDC_FOLDER, gState.targetFolder);
    allocator->Free(chosen);
  }
  allocator->Release();
}
