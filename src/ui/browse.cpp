// The Browse button: the shell's folder browser, through the functions
// start-up found in the system's shell32, puts the chosen folder into the
// folder field.
#include "core/messages.h"
#include "core/session.h"
#include "core/wide_calls.h"
#include "platform/shell_types.h"
#include "ui/folder.h"
#include "ui/main_dialog.h"

#include "ui/ui.h"

enum { BROWSE_FLAGS = BIF_RETURNONLYFSDIRS | BIF_RETURNFSANCESTORS };

// The shell's folder browser as start-up found it, read by the dialog
// procedure. Without all three functions, or before version 4 of the
// system, the dialog has no Browse button.
static struct FolderBrowser {
  BrowseForFolderFn browseForFolder;      // SHBrowseForFolder, or absent
  GetMallocFn getMalloc;                  // SHGetMalloc, which frees what the browser returns
  GetPathFromIdListFn getPathFromIdList;  // SHGetPathFromIDList, or absent
  bool windows4OrLater;                   // the system is version 4 or later
} browser;

void UseShellFunctions(BrowseForFolderFn browseForFolder, GetMallocFn getMalloc,
                       GetPathFromIdListFn getPathFromIdList) {
  browser.browseForFolder = browseForFolder;
  browser.getMalloc = getMalloc;
  browser.getPathFromIdList = getPathFromIdList;
}

void SetWindows4OrLater(bool later) { browser.windows4OrLater = later; }

void ResetFolderBrowser() { browser = FolderBrowser(); }

bool FolderBrowserAvailable() {
  return browser.browseForFolder && browser.getMalloc && browser.getPathFromIdList &&
         browser.windows4OrLater;
}

static IMalloc* ShellAllocator() {
  if (!browser.getMalloc) return nullptr;
  IMalloc* allocator = nullptr;
  if (FAILED(browser.getMalloc(&allocator))) return nullptr;
  return allocator;
}

void BrowseForTargetFolder(HWND dialog, char* folder) {
  if (!browser.browseForFolder || !browser.getPathFromIdList) return;
  bool wide = WideRun();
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
  LPITEMIDLIST chosen =
      wide ? BrowseForFolderWide((_browseinfoW*)&request) : browser.browseForFolder(&request);

  if (chosen) {
    // The field, not `folder`, is what Unzip reads: a failed conversion
    // leaves no trace.
    bool found = wide ? PathFromIdListWide(chosen, folder, NAME_TEXT_SIZE)
                      : browser.getPathFromIdList(chosen, folder);
    if (found) SetItemText(dialog, IDC_FOLDER, folder);
    allocator->Free(chosen);
  }
  allocator->Release();
}
