// The Browse button: the shell's folder browser, through the functions
// start-up found in the system's shell32, puts the chosen folder into the
// folder field.
#include "core/messages.h"
#include "core/state.h"
#include "core/wide_calls.h"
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
  bool wide = gState.wideRun;
  IMalloc* allocator = ShellAllocator();
  if (!allocator) return;

  // The two requests have one layout; a wide run's texts are UTF-16.
  WCHAR displayName[MAX_PATH];  // the browser fills it; nothing reads it
  WCHAR title[MAX_PATH];
  BROWSEINFOA request = {};
  request.hwndOwner = dialog;
  request.pszDisplayName = (LPSTR)displayName;
  request.lpszTitle = GetMessageText(MSG_BROWSE_TITLE);
  request.lpszTitle = (LPCSTR)RunText(request.lpszTitle, title, MAX_PATH);
  request.ulFlags = BROWSE_FLAGS;
  LPITEMIDLIST chosen = wide ? gWide.browseForFolder((_browseinfoW*)&request)
                             : gState.browseForFolderFn(&request);

  if (chosen) {
    // The field, not targetFolder, is what Unzip reads: a failed conversion
    // leaves no trace.
    WCHAR path[MAX_PATH];
    bool found = wide ? gWide.getPathFromIdList(chosen, path) &&
                            TextFromWide(path, gState.targetFolder, NAME_TEXT_SIZE)
                      : gState.getPathFromIdListFn(chosen, gState.targetFolder);
    if (found) SetItemText(dialog, IDC_FOLDER, gState.targetFolder);
    allocator->Free(chosen);
  }
  allocator->Release();
}
