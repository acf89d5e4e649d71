// The main body: environment, image checks, the start prompt, options, the
// main dialog and teardown. It returns the process exit code: how the run
// ended (ExitCode, recorded by the reports and the runs as they happen).
#include "startup/startup.h"

#include "crypt/crypt.h"
#include "core/path_text.h"
#include "core/session.h"
#include "core/recovery.h"
#include "core/wide_calls.h"
#include "core/messages.h"
#include "core/config.h"
#include "startup/image.h"
#include "core/report.h"
#include "resources/catalog.h"
#include "ui/ui.h"

enum {
  MODULE_WORK_SIZE = 512,
  // A wide run's command line as UTF-8: the longest Windows passes, 32,767
  // UTF-16 units, at most three bytes each. Taken whole: a cut line would
  // make a garbage folder.
  COMMAND_TAIL_SIZE = 3 * 32767 + 1,
  VERSION_9X_BIT = 0x80000000,
};

static const char kInfoOption[] = "-info";

// Shell32.dll from the system folder, loaded at start-up and freed at
// teardown: the wide run and the folder browser take functions from it.
// Absent when it could not be loaded.
static HMODULE shellModule;

static bool IsDoubleByteCodePage(UINT codePage) {
  return codePage == 874 || codePage == 932 || codePage == 936 || codePage == 949 ||
         codePage == 950;
}

// The executable's folder becomes the current directory for the whole run,
// entered in the run's form: in a wide run a folder beyond the ANSI code
// page has no ANSI name, or one of a look-alike folder.
static void EnterImageFolder() {
  char work[NAME_TEXT_SIZE];
  CopyText(work, gSession.imagePath, NAME_TEXT_SIZE);
  // The separator before the name, found character by character.
  char* name = FileNamePart(work);
  if (name == work) return;
  name[-1] = '\0';
  SetCurrentFolder(work);
}

// Libraries come from the system folder only: a self-extractor usually runs
// from a downloads folder, where a planted DLL would otherwise be found
// first. Where the platform cannot restrict the search (before Windows 8
// without its update), the full path of shell32 still is explicit.
static void RestrictLibrarySearch() {
  typedef BOOL(WINAPI * SetDefaultDllDirectoriesFn)(DWORD);
  HMODULE kernel = GetModuleHandleA("kernel32");
  FARPROC found = kernel ? GetProcAddress(kernel, "SetDefaultDllDirectories") : nullptr;
  if (found) ((SetDefaultDllDirectoriesFn)(void*)found)(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

static HMODULE LoadSystemLibrary(const char* name) {
  char path[MODULE_WORK_SIZE];
  UINT length = GetSystemDirectoryA(path, MODULE_WORK_SIZE);
  if (length == 0 || length + 1 + (UINT)lstrlenA(name) >= MODULE_WORK_SIZE) return nullptr;
  AppendSeparator(path);
  lstrcatA(path, name);
  return LoadLibraryA(path);
}

// An image of UTF-8 names makes a wide run on Windows NT when every wide
// call is there; the image's own path then is UTF-8 as well, and so is the
// command tail. Elsewhere its names go to the ANSI code page one by one.
__attribute__((noinline)) static const char* ChooseNameForm(DWORD version,
                                                            const char* commandTail) {
  static char wideTail[COMMAND_TAIL_SIZE];
  gSession.utf8Names = (sfxConfig.flags & SFX_UTF8_NAMES) != 0;
  if (!gSession.utf8Names || (version & VERSION_9X_BIT) || !StartWideRun(shellModule))
    return commandTail;
  gSession.wideRun = true;
  // UTF-8 hides no separator in a trail byte: paths are walked byte by byte.
  gSession.doubleByteCodePage = false;
  // The prompt and the status line name files in any script.
  if (!DialogFont()) SetDialogFont(CreateDialogFont(true));
  // The image's own name may hold what its ANSI form cannot.
  CopyText(gSession.imagePathAnsi, gSession.imagePath, PATH_TEXT_SIZE);
  WCHAR wide[WIDE_PATH_UNITS];
  WideImagePath(wide);
  TextFromWide(wide, gSession.imagePath, NAME_TEXT_SIZE);
  TextFromWide(WideCommandLine(), wideTail, COMMAND_TAIL_SIZE);
  return FindCommandTail(wideTail);
}

static void LoadShellFunctions() {
  shellModule = LoadSystemLibrary("Shell32.dll");
  if (!shellModule) return;
  HMODULE shell = shellModule;
  UseShellFunctions((BrowseForFolderFn)(AnyFunction)GetProcAddress(shell, "SHBrowseForFolder"),
                    (GetMallocFn)(AnyFunction)GetProcAddress(shell, "SHGetMalloc"),
                    (GetPathFromIdListFn)(AnyFunction)GetProcAddress(shell, "SHGetPathFromIDList"));
}

static bool HasInfoOption(const char* tail) {
  for (const char* p = tail; *p != '\0'; p++) {
    int i = 0;
    while (kInfoOption[i] != '\0' && p[i] == kInfoOption[i]) i++;
    if (kInfoOption[i] == '\0') return true;
  }
  return false;
}

// False when the platform is 16-bit Windows with a 32-bit extension.
static bool WindowsVersionAccepted(DWORD version) {
  BYTE major = (BYTE)(version & 0xFF);
  if (version & 0x80000000u) {
    if (major < 4) return false;
    SetWindows4OrLater(true);
  } else {
    SetWindows4OrLater(major >= 4);
  }
  return true;
}

// False when the user declined the prompt. Under -y it counts as accepted.
static bool ShowStartPrompt() {
  const char* prompt = StartPromptText();
  if (!prompt) return true;
  if (gSession.unattended) {
    ForgetStartPrompt();
    return true;
  }
  uint32_t flags = sfxConfig.flags;
  const char* caption = kCaption;
  if ((flags & SFX_CUSTOM_CAPTION) && HeaderCaption()[0] != '\0') caption = HeaderCaption();
  UINT buttons = MB_OK;
  if (flags & SFX_PROMPT_ASKS) buttons = (flags & SFX_PROMPT_OKCANCEL) ? MB_OKCANCEL : MB_YESNO;
  int answer = MessageBoxA(nullptr, prompt, caption, buttons | MB_TASKMODAL);
  if (answer == IDNO || answer == IDCANCEL) return false;
  ForgetStartPrompt();
  return true;
}

static void TearDown() {
  ReleaseIoResources();
  FreeHeaderStrings();
  FreeMessageBuffer();
  FreeMessageCatalog();
  if (shellModule) FreeLibrary(shellModule);
  shellModule = nullptr;
  ForgetPassword();
}

enum {
  // The build text in the run's form (up to three bytes a character), a
  // blank line and the folder's line.
  INFO_TEXT_SIZE = 3 * BUILD_INFO_SIZE + 2 + MESSAGE_BUFFER_SIZE,
};

// -info: the publisher's text, then the folder the image unzips to (its
// own, "." resolved, or the default one), which the text may not name.
static void ShowBuildInfo() {
  char text[INFO_TEXT_SIZE];
  CopyText(text, BuildInfoText(), BUILD_INFO_SIZE);
  AnsiToRunText(text, INFO_TEXT_SIZE, sfxConfig.codePage);
  if (text[0] != '\0') lstrcatA(text, "\n\n");
  ResolveTargetFolder();
  wsprintfA(text + TextLength(text), GetMessageText(MSG_INFO_FOLDER), gSession.targetFolder);
  ShowMessageBox(nullptr, text, MB_OK);
}

// Under the start-up recovery point: reads the switches for unattended
// runs, checks the image (checksum, entry point, completeness) and the
// Windows version, answers -info, reads the password file, shows the start
// prompt, reads -AUTO and runs the main dialog. False when the program is to
// end at once, without teardown.
static bool CheckImageAndRunDialog(HINSTANCE instance, const char* commandTail, DWORD version) {
  // Known before anything is reported, so that under -y no report is a box,
  // and before the image is prepared: a set asks for its first disk there.
  char passwordFile[PATH_TEXT_SIZE];
  const char* otherOptions = ParseRunSwitches(commandTail, passwordFile);
  // The three text blocks are checked here, under the recovery point, so
  // that a failed allocation ends with the header-corrupt report.
  if (!HeaderBlocksPresent() || !MessageBuffer()) ReportHeaderCorruptNoMemory();
  PrepareImage(gSession.targetFolder);
  if (!VerifyEntryPoint()) {
    ShowFailureBox(MainDialogWindow(), EXIT_DAMAGED, GetMessageText(MSG_DAMAGED), MB_ICONERROR);
    return false;
  }
  if (HasInfoOption(commandTail)) {
    RecordExitCode(EXIT_COMPLETE);
    if (!gSession.unattended) ShowBuildInfo();
    return false;
  }
  if (!WindowsVersionAccepted(version)) {
    ShowFailureBox(nullptr, EXIT_SYSTEM, GetMessageText(MSG_OLD_WINDOWS), MB_OK);
    return false;
  }
  if (sfxConfig.completeMarker == 0) {
    ShowFailureBox(MainDialogWindow(), EXIT_DAMAGED, GetMessageText(MSG_INCOMPLETE), MB_ICONERROR);
    return false;
  }
  // After the image's own checks and -info, which a missing file must not
  // hide; every switch is known, so a failure reaches the log.
  if (passwordFile[0] != '\0') ReadPasswordFile(passwordFile);
  gSession.overwriteAll = (sfxConfig.flags & SFX_OVERWRITE_DEFAULT) != 0;
  gSession.askPassword = (sfxConfig.flags & SFX_ASK_PASSWORD) != 0;
  RegisterMeterClass(instance);
  if (!ShowStartPrompt()) return false;
  if (sfxConfig.flags & SFX_AUTO_UNZIP) gSession.autoUnzip = true;
  ParseOptions(otherOptions);
  // -y alone unzips into the image's default folder without a click.
  if (gSession.unattended) gSession.autoUnzip = true;
  // A report inside the dialog cannot jump across the dialog manager's
  // frames; the dialog catches it at its own boundary and says so here.
  return RunMainDialog(instance, HeaderCaption());
}

// Room by room, from the bottom.
void ResetProcessState() {
  ResetSession();
  ResetRecovery();
  ResetReports();
  ResetWideCalls();
  ResetMessageCatalog();
  ResetInterfaceState();
  ResetHeaderStrings();
  // shellModule has no initial value: SfxMain loads it before anything
  // reads it.
}

// Starts from the initial state ResetProcessState set.
int SfxMain(HINSTANCE instance, const char* commandTail) {
  if (IsDoubleByteCodePage(GetACP())) {
    gSession.doubleByteCodePage = true;
    SetDialogFont(CreateDialogFont());
  }
  SetDialogInstance(instance);
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  DWORD version = GetVersion();
  RestrictLibrarySearch();
  LoadShellFunctions();
  AllocateHeaderBlocks();
  AllocateMessageBuffer();
  GetModuleFileNameA(instance, gSession.imagePath, PATH_TEXT_SIZE);
  gSession.imagePath[PATH_TEXT_SIZE - 1] = '\0';
  ExpandLongFileName(gSession.imagePath);
  commandTail = ChooseNameForm(version, commandTail);
  EnterImageFolder();

  // The start-up recovery point: a return to it ends the main body at once.
  RecoveryPoint startup;
  EnterRecoveryPoint(&startup);
  if (SFX_SETJMP(startup.buffer) != 0) {
    LeaveRecoveryPoint(&startup);
    // Nothing else is released on this way out; the password still is wiped.
    ForgetPassword();
    return gSession.exitCode;
  }
  bool goOn = CheckImageAndRunDialog(instance, commandTail, version);
  LeaveRecoveryPoint(&startup);
  if (goOn)
    TearDown();
  else
    ForgetPassword();
  return gSession.exitCode;
}
