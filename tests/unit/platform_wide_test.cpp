// The wide (UTF-16) calls of the native platform: paths that become UTF-8
// host names through the same mapping as the A calls, code page conversions
// with Windows' length conventions, the lookup that finds the calls (or, as
// on Windows 95, does not), and W text reaching the records as UTF-8.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "dialog_ids.h"
#include "platform/native/native_control.h"
#include "platform/native/ui_hooks.h"
#include "platform/native/win32_shim.h"
#include "support/platform_fixture.h"

namespace {

namespace fs = std::filesystem;

// WCHAR has to be a 16-bit unit here. The pointer is reinterpreted, not copied, so the text behind
// it must outlive the call that uses it.
LPCWSTR W(const char16_t* text) { return (LPCWSTR)text; }

// Takes the length as given, so a NUL inside the range is kept. The conversion test needs that to
// check the terminator itself.
std::u16string U16(const WCHAR* text, size_t count) {
  return std::u16string((const char16_t*)text, count);
}

// Measures up to the first NUL, so the buffer must be terminated. For output that may not be, use
// the form with a count.
std::u16string U16(const WCHAR* text) {
  size_t count = 0;
  while (text[count]) ++count;
  return U16(text, count);
}

// The caller owns the handle. The tests close it with _lclose, which works because the wide call
// hands out the same kind of handle as the _l functions use.
HANDLE CreateW(const char16_t* path, DWORD access, DWORD disposition) {
  return CreateFileW(W(path), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, disposition,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

class PlatformWideTest : public PlatformFixture {};

TEST_F(PlatformWideTest, WidePathsAreUtf8HostNames) {
  // Greek folder, Japanese name with an emoji (a surrogate pair).
  ASSERT_TRUE(CreateDirectoryW(W(u"C:\\Ελληνικά"), nullptr));
  EXPECT_FALSE(CreateDirectoryW(W(u"C:\\Ελληνικά"), nullptr));
  HANDLE made = CreateW(u"C:\\Ελληνικά\\日本語😀.txt", GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS);
  ASSERT_NE(made, INVALID_HANDLE_VALUE);
  HFILE file = (HFILE)(intptr_t)made;
  EXPECT_EQ(_lwrite(file, "0123456789", 10), 10u);
  EXPECT_EQ(_llseek(file, 4, FILE_BEGIN), 4);
  EXPECT_EQ(_lwrite(file, "", 0), 0u);          // cut there
  FILETIME stamp = {0x256D4000u, 0x01BF53EBu};  // 2000-01-01 00:00 UTC
  EXPECT_TRUE(SetFileTime(made, nullptr, nullptr, &stamp));
  EXPECT_EQ(_lclose(file), 0);

  const std::string host = "Ελληνικά/日本語😀.txt";
  EXPECT_EQ(ReadHost(host), "0123");
  struct stat info;
  ASSERT_EQ(stat(Host(host).c_str(), &info), 0);
  EXPECT_EQ(info.st_mtime, 946684800);

  // Found by its name (case aside) and by a pattern whose '?'s are the
  // emoji's two UTF-16 units.
  for (const char16_t* pattern :
       {u"C:\\Ελληνικά\\日本語😀.TXT", u"C:\\Ελληνικά\\日本語??.*", u"C:\\Ελληνικά\\*.txt"}) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(W(pattern), &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    EXPECT_EQ(U16(found.cFileName), u"日本語😀.txt");
    EXPECT_EQ(found.nFileSizeLow, 4u);
    FindClose(search);
  }
  WIN32_FIND_DATAW found;
  EXPECT_EQ(FindFirstFileW(W(u"C:\\Ελληνικά\\日本語?.txt"), &found), INVALID_HANDLE_VALUE);
  EXPECT_EQ(native::PathCalls().front().path, "C:\\Ελληνικά");

  // Opened again as it is, then made anew, empty.
  HANDLE opened = CreateW(u"c:\\Ελληνικά\\日本語😀.txt", GENERIC_READ, OPEN_EXISTING);
  ASSERT_NE(opened, INVALID_HANDLE_VALUE);
  char read[8] = {};
  EXPECT_EQ(_lread((HFILE)(intptr_t)opened, read, sizeof read), 4u);
  EXPECT_EQ(_lwrite((HFILE)(intptr_t)opened, "x", 1), (UINT)HFILE_ERROR);  // not opened to write
  _lclose((HFILE)(intptr_t)opened);
  EXPECT_EQ(CreateW(u"C:\\Ελληνικά\\λείπει.txt", GENERIC_READ, OPEN_EXISTING),
            INVALID_HANDLE_VALUE);
  EXPECT_FALSE(HostExists("Ελληνικά/λείπει.txt"));
  HANDLE again = CreateW(u"C:\\Ελληνικά\\日本語😀.txt", GENERIC_WRITE, CREATE_ALWAYS);
  ASSERT_NE(again, INVALID_HANDLE_VALUE);
  _lclose((HFILE)(intptr_t)again);
  EXPECT_EQ(ReadHost(host), "");

  EXPECT_TRUE(DeleteFileW(W(u"C:\\Ελληνικά\\日本語😀.txt")));
  EXPECT_FALSE(HostExists(host));
  EXPECT_FALSE(DeleteFileW(W(u"C:\\Ελληνικά")));  // a folder
  EXPECT_TRUE(fs::is_directory(Host("Ελληνικά")));

  // The bytes of a UTF-8 path are not read as double-byte characters: in
  // 932, "あ" (E3 81 82) ends in what would be a lead byte.
  native::SetCodePage(932);
  ASSERT_TRUE(CreateDirectoryW(W(u"C:\\あ"), nullptr));
  HANDLE inside = CreateW(u"C:\\あ\\b.txt", GENERIC_WRITE, CREATE_NEW);
  ASSERT_NE(inside, INVALID_HANDLE_VALUE);
  _lclose((HFILE)(intptr_t)inside);
  EXPECT_TRUE(HostExists("あ/b.txt"));
  EXPECT_EQ(CreateW(u"C:\\あ\\b.txt", GENERIC_WRITE, CREATE_NEW), INVALID_HANDLE_VALUE);
}

TEST_F(PlatformWideTest, UnpairedSurrogateIsAnInvalidName) {
  // A high surrogate followed by an ordinary letter instead of its low half.
  const char16_t lone[] = {u'C', u':', u'\\', u'a', 0xD83D, u'b', 0};
  // Both halves are present but in the wrong order, so neither pairs with the other.
  const char16_t trailFirst[] = {u'C', u':', u'\\', 0xDE00, 0xD83D, 0};
  for (const char16_t* path : {lone, trailFirst}) {
    // Cleared before the call, so that a code left by an earlier failure cannot satisfy the check
    // below.
    SetLastError(0);
    EXPECT_EQ(CreateW(path, GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_NAME);
    SetLastError(0);
    EXPECT_FALSE(CreateDirectoryW(W(path), nullptr));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_NAME);
    WIN32_FIND_DATAW found;
    EXPECT_EQ(FindFirstFileW(W(path), &found), INVALID_HANDLE_VALUE);
    SetLastError(0);
    EXPECT_FALSE(DeleteFileW(W(path)));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_NAME);
  }
  // CREATE_ALWAYS and CreateDirectoryW would have left an entry here if the bad unit had been
  // replaced by some other character instead of refused.
  EXPECT_TRUE(fs::is_empty(root_));
}

// One string in its two forms, both without the terminator. The lengths may differ: 表\ソa is 4
// units but 6 bytes in 932.
struct ConversionCase {
  UINT codePage;
  std::string bytes;
  std::u16string text;
};

TEST_F(PlatformWideTest, CodePagesConvertBothWays) {
  const ConversionCase cases[] = {
      {1252, "Caf\xE9 \x80 \\", u"Café € \\"},
      // 表 and ソ end in 0x5C, which stays part of the character.
      {932,
       "\x95\x5C\\\x83\x5C"
       "a",
       u"表\\ソa"},
      {1253, "\xD4\xE5\xEC\xF0", u"Τεμπ"},
      {CP_UTF8, "\xCE\xA9\xF0\x9F\x98\x80", u"Ω😀"},
  };
  for (const ConversionCase& c : cases) {
    SCOPED_TRACE(c.codePage);
    native::SetCodePage(c.codePage == CP_UTF8 ? 1252 : c.codePage);
    UINT page = c.codePage == CP_UTF8 ? CP_UTF8 : CP_ACP;

    // Up to the NUL, which is converted and counted; 0 asks for the size.
    int units = (int)c.text.size() + 1;
    EXPECT_EQ(MultiByteToWideChar(page, 0, c.bytes.c_str(), -1, nullptr, 0), units);
    std::vector<WCHAR> wide((size_t)units + 4, 0xFFFF);
    ASSERT_EQ(MultiByteToWideChar(page, 0, c.bytes.c_str(), -1, wide.data(), units), units);
    EXPECT_EQ(U16(wide.data(), (size_t)units), c.text + u'\0');

    int bytes = (int)c.bytes.size() + 1;
    EXPECT_EQ(WideCharToMultiByte(page, 0, wide.data(), -1, nullptr, 0, nullptr, nullptr), bytes);
    std::string back((size_t)bytes, '#');
    BOOL usedDefault = TRUE;
    ASSERT_EQ(WideCharToMultiByte(page, 0, wide.data(), -1, &back[0], bytes, nullptr,
                                  page == CP_UTF8 ? nullptr : &usedDefault),
              bytes);
    EXPECT_EQ(back, c.bytes + '\0');
    if (page != CP_UTF8) EXPECT_FALSE(usedDefault);

    // A given length: no NUL; too small a buffer fails.
    EXPECT_EQ(MultiByteToWideChar(page, 0, c.bytes.data(), (int)c.bytes.size(), wide.data(), units),
              units - 1);
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(page, 0, c.bytes.c_str(), -1, wide.data(), units - 1), 0);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
    SetLastError(0);
    EXPECT_EQ(WideCharToMultiByte(page, 0, wide.data(), -1, &back[0], bytes - 1, nullptr, nullptr),
              0);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
  }
}

TEST_F(PlatformWideTest, CharactersOutsideTheCodePageBecomeTheDefault) {
  struct {
    UINT codePage;
    std::u16string text;
    const char* defaultChar;
    std::string expected;
    bool usedDefault;
  } cases[] = {
      {1252, u"aΩb", nullptr, "a?b", true},
      {1252, u"x😀", "*", "x*", true},  // a pair is one character
      {1253, u"aΩb", nullptr,
       "a\xD9"
       "b",
       false},
      {932, u"¥", nullptr, "?", true},  // no best fit onto 0x5C
      {932, u"表", nullptr, "\x95\x5C", false},
      {1252, std::u16string(1, (char16_t)0xD800), nullptr, "?", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    native::SetCodePage(c.codePage);
    std::string out(16, '\0');
    BOOL used = !c.usedDefault;
    int length =
        WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, W(c.text.c_str()), (int)c.text.size(),
                            &out[0], (int)out.size(), c.defaultChar, &used);
    EXPECT_EQ(out.substr(0, (size_t)std::max(length, 0)), c.expected);
    EXPECT_EQ(used != FALSE, c.usedDefault);
  }
  // UTF-8 takes no default; an unpaired surrogate becomes U+FFFD.
  const char16_t lone[] = {u'a', 0xDC00, 0};
  BOOL used = FALSE;
  char out[16];
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, W(lone), -1, out, sizeof out, nullptr, &used), 0);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
  ASSERT_EQ(WideCharToMultiByte(CP_UTF8, 0, W(lone), -1, out, sizeof out, nullptr, nullptr), 5);
  EXPECT_STREQ(out, "a\xEF\xBF\xBD");
  // A byte the code page cannot read fails only when asked to.
  native::SetCodePage(932);
  WCHAR wide[4];
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, "a\x95", 2, wide, 4), 0);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_NO_UNICODE_TRANSLATION);
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "a\x95", 2, wide, 4), 2);
}

// Without WC_NO_BEST_FIT_CHARS, as on Windows, a character the code page
// lacks takes a look-alike where there is one, and the default-character
// flag stays clear; a code page with the character itself keeps it.
TEST_F(PlatformWideTest, BestFitGivesALookAlikeUnlessForbidden) {
  struct {
    UINT codePage;
    std::u16string text;
    DWORD flags;
    std::string expected;
    bool usedDefault;
  } cases[] = {
      {1252, u"ｆｕｌｌ.txt", 0, "full.txt", false},
      {1252, u"a∕b⁄c", 0, "a/b/c", false},
      {1252, u"Ω😀", 0, "O?", true},  // a pair has no look-alike
      {1252, u"ｆΩ", WC_NO_BEST_FIT_CHARS, "??", true},
      {932, u"ｆ", 0, "\x82\x86", false},  // the code page's own form
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    native::SetCodePage(c.codePage);
    std::string out(32, '\0');
    BOOL used = !c.usedDefault;
    int length = WideCharToMultiByte(CP_ACP, c.flags, W(c.text.c_str()), (int)c.text.size(),
                                     &out[0], (int)out.size(), nullptr, &used);
    EXPECT_EQ(out.substr(0, (size_t)std::max(length, 0)), c.expected);
    EXPECT_EQ(used != FALSE, c.usedDefault);
  }
}

TEST_F(PlatformWideTest, WideFunctionsAreFoundInTheirModulesUnlessAbsent) {
  HMODULE kernel = GetModuleHandleA("kernel32.dll");
  HMODULE user = GetModuleHandleA("USER32.DLL");
  HMODULE gdi = GetModuleHandleA("Gdi32");
  ASSERT_TRUE(kernel && user && gdi);
  EXPECT_EQ(GetModuleHandleA("KERNEL32.DLL"), kernel);
  EXPECT_TRUE(kernel != user && user != gdi && gdi != kernel);
  EXPECT_EQ(GetModuleHandleA(nullptr), nullptr);
  EXPECT_EQ(GetModuleHandleA("shell32.dll"), nullptr);
  EXPECT_EQ(GetModuleHandleA("kernel32.dll.dll"), nullptr);

  typedef void (*AnyFunction)(void);
  const struct {
    HMODULE module;
    const char* name;
    AnyFunction function;
  } exports[] = {
      {kernel, "CreateFileW", (AnyFunction)&CreateFileW},
      {kernel, "CreateDirectoryW", (AnyFunction)&CreateDirectoryW},
      {kernel, "FindFirstFileW", (AnyFunction)&FindFirstFileW},
      {kernel, "DeleteFileW", (AnyFunction)&DeleteFileW},
      {kernel, "RemoveDirectoryW", (AnyFunction)&RemoveDirectoryW},
      {kernel, "GetEnvironmentVariableW", (AnyFunction)&GetEnvironmentVariableW},
      {user, "MessageBoxW", (AnyFunction)&MessageBoxW},
      {user, "SetDlgItemTextW", (AnyFunction)&SetDlgItemTextW},
      {user, "GetDlgItemTextW", (AnyFunction)&GetDlgItemTextW},
      {user, "DialogBoxIndirectParamW", (AnyFunction)&DialogBoxIndirectParamW},
      {gdi, "ExtTextOutW", (AnyFunction)&ExtTextOutW},
  };
  for (const auto& e : exports) {
    EXPECT_EQ((AnyFunction)GetProcAddress(e.module, e.name), e.function) << e.name;
    HMODULE other = e.module == kernel ? user : kernel;
    EXPECT_EQ(GetProcAddress(other, e.name), nullptr) << e.name;
  }
  for (const char* name : {"createfilew", "CreateFileA", "SetDefaultDllDirectories", ""})
    EXPECT_EQ(GetProcAddress(kernel, name), nullptr) << name;
  EXPECT_EQ(GetProcAddress(nullptr, "CreateFileW"), nullptr);

  native::SetWideFunctionsPresent(false);
  for (const auto& e : exports) EXPECT_EQ(GetProcAddress(e.module, e.name), nullptr) << e.name;
  EXPECT_EQ(GetModuleHandleA("kernel32.dll"), kernel);
  native::Reset();
  EXPECT_NE(GetProcAddress(kernel, "CreateFileW"), nullptr);
}

// Windows 95's conversions know no CP_UTF8; those of the ANSI code page
// still work.
TEST_F(PlatformWideTest, Utf8ConversionsCanBeAbsent) {
  WCHAR wide[8];
  char bytes[8];
  native::SetUtf8Conversions(false);
  SetLastError(0);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "a", -1, wide, 8), 0);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
  const WCHAR a[] = {'a', 0};
  SetLastError(0);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, a, -1, bytes, 8, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
  // 'a' and its NUL. The switch affects CP_UTF8 alone.
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "a", -1, wide, 8), 2);
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, a, -1, bytes, 8, nullptr, nullptr), 2);
  native::Reset();
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "a", -1, wide, 8), 2);
}

// Nothing is loaded natively, unless a test stands the shell in: then the
// system folder's shell32, by its full path only, gives the stand-in.
TEST_F(PlatformWideTest, ShellModuleLoadsOnlyWhenAsked) {
  const char kShell[] = "C:\\WINDOWS\\system32\\Shell32.dll";
  EXPECT_EQ(LoadLibraryA(kShell), nullptr);
  native::LoadShellModule(true);
  EXPECT_EQ(LoadLibraryA(kShell), native::kShellModule);
  // The full path is compared without regard to case.
  EXPECT_EQ(LoadLibraryA("c:\\windows\\SYSTEM32\\SHELL32.DLL"), native::kShellModule);
  // A bare name, the right name in another folder, and another module in the system folder are all
  // refused.
  for (const char* other :
       {"shell32.dll", "C:\\img\\shell32.dll", "C:\\WINDOWS\\system32\\user32.dll"})
    EXPECT_EQ(LoadLibraryA(other), nullptr) << other;
  EXPECT_EQ(native::LibraryLoads().size(), 6u);
  native::Reset();
  EXPECT_EQ(LoadLibraryA(kShell), nullptr);
}

// A dialog of one edit control (item 100) from an in-memory template.
std::vector<uint8_t> EditDialogTemplate(const std::u16string& title, const std::u16string& text) {
  std::vector<uint8_t> t;
  // Little-endian, low byte first. Bits above 16 are dropped, so dword can pass its high half
  // after a shift.
  auto word = [&t](uint32_t v) {
    t.push_back((uint8_t)v);
    t.push_back((uint8_t)(v >> 8));
  };
  auto dword = [&](uint32_t v) {
    word(v & 0xFFFF);
    word(v >> 16);
  };
  // Stores the UTF-16 units as they are, so a surrogate pair takes two words, then the terminating
  // NUL.
  auto string = [&](const std::u16string& s) {
    for (char16_t c : s) word(c);
    word(0);
  };
  // The order of fields from here on is that of DLGTEMPLATE. DS_SETFONT is not in the style, so no
  // font fields may follow the title.
  dword(WS_POPUP);
  dword(0);
  word(1);  // one control
  for (int v : {0, 0, 100, 50}) word((uint32_t)v);
  word(0);  // no menu
  word(0);  // the dialog class
  string(title);
  while (t.size() % 4) t.push_back(0);
  // A control's record must begin on a 4-byte boundary, hence the padding above. With "Ω title"
  // the header takes 22 bytes and the title 16, so 38 is padded to 40.
  dword(WS_CHILD | WS_VISIBLE);
  dword(0);
  for (int v : {5, 5, 80, 12}) word((uint32_t)v);
  word(100);
  // FFFF announces a predefined class number in the next word instead of a class name.
  word(0xFFFF);
  word(0x81);  // edit
  string(text);
  word(0);  // no creation data
  return t;
}

// IDCANCEL is the only way out, so a dialog run with this procedure can return IDCANCEL only
// through the command.
INT_PTR CALLBACK CancelOnly(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  (void)lParam;
  if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL) return EndDialog(dialog, IDCANCEL);
  return FALSE;
}

TEST_F(PlatformWideTest, WideTextReachesTheRecordsAsUtf8) {
  EXPECT_EQ(MessageBoxW(nullptr, W(u"Αρχείο «日本»"), W(u"Ω"), MB_OK), IDOK);
  // A null caption is recorded as "Error", the default title of a message box.
  EXPECT_EQ(MessageBoxW(nullptr, W(u"x"), nullptr, MB_OK), IDOK);
  ASSERT_EQ(native::Boxes().size(), 2u);
  EXPECT_EQ(native::Boxes()[0].text, "Αρχείο «日本»");
  EXPECT_EQ(native::Boxes()[0].caption, "Ω");
  EXPECT_EQ(native::Boxes()[1].caption, "Error");

  HDC dc = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
  // The count is in UTF-16 units: two for the emoji and one for 表, so " rest" is not drawn.
  EXPECT_TRUE(ExtTextOutW(dc, 1, 2, 0, nullptr, W(u"😀表 rest"), 3, nullptr));
  EXPECT_EQ(native::TextDraws().back().text, "😀表");  // three units
  DeleteDC(dc);

  // A made-up dialog: recorded, and the status line kept.
  HWND madeUp = (HWND)(intptr_t)0xD1A1;
  SetDlgItemTextW(madeUp, IDC_STATUS, W(u"Ελλάδα"));
  EXPECT_EQ(native::LastStatusText(), "Ελλάδα");
  ASSERT_FALSE(native::WindowCalls().empty());
  EXPECT_EQ(native::WindowCalls().back().op, "SetDlgItemTextW");
  EXPECT_EQ(native::WindowCalls().back().text, "Ελλάδα");

  // A W dialog keeps its template's texts in UTF-8; each form of the calls
  // reads what the other put.
  native::SetCodePage(1252);
  std::vector<uint8_t> dialogTemplate = EditDialogTemplate(u"Ω title", u"日本");
  std::vector<std::u16string> seen;
  std::vector<std::string> seenAnsi;
  // Reads the control through both forms and adds one entry to each list, so the four looks in the
  // script give four entries in order.
  auto look = [&](HWND dialog) {
    WCHAR wide[16];
    UINT n = GetDlgItemTextW(dialog, 100, wide, 16);
    seen.push_back(U16(wide, n));
    char ansi[16];
    GetDlgItemTextA(dialog, 100, ansi, sizeof ansi);
    seenAnsi.push_back(ansi);
  };
  // Filled with ones so that the NUL closing the shortened text must come from the call. U16(cut)
  // relies on it.
  WCHAR cut[3] = {1, 1, 1};
  UINT cutLength = 0;
  // The steps run in order during the DialogBoxIndirectParamW call below, while the locals
  // captured by reference are still alive. TypeUtf8 takes UTF-8, Type takes bytes of the current
  // code page.
  native::ScriptDialog({
      native::Inspect(look),
      native::Inspect([](HWND dialog) { SetDlgItemTextW(dialog, 100, W(u"Ελλάδα")); }),
      native::Inspect(look),
      native::Inspect([&](HWND dialog) { cutLength = GetDlgItemTextW(dialog, 100, cut, 3); }),
      native::TypeUtf8(100, "ü😀"),
      native::Inspect(look),
      native::Type(100, "caf\xE9"),
      native::Inspect(look),
  });
  EXPECT_EQ(DialogBoxIndirectParamW(nullptr, (LPCDLGTEMPLATEW)dialogTemplate.data(), nullptr,
                                    CancelOnly, 0),
            IDCANCEL);
  EXPECT_EQ(native::WindowsHoldingText("Ω title"), 1);
  EXPECT_EQ(seen, (std::vector<std::u16string>{u"日本", u"Ελλάδα", u"ü😀", u"café"}));
  // 1252 has no Japanese or Greek, so each such letter reads as '?': two, then six. The emoji is a
  // pair but gives a single '?', while ü and é exist as FC and E9.
  EXPECT_EQ(seenAnsi, (std::vector<std::string>{"??", "??????", "\xFC?", "caf\xE9"}));
  EXPECT_EQ(cutLength, 2u);  // size - 1 units and the NUL
  EXPECT_EQ(U16(cut), u"Ελ");
}

TEST_F(PlatformWideTest, EnvironmentIsReadInEitherForm) {
  native::SetCodePage(1253);
  // This value is given in UTF-8, the next one in bytes of the code page set above. Both must read
  // the same way through either call.
  native::SetEnvironmentUtf8("TEMP", "C:\\Τεμπ");
  native::SetEnvironment("TMP", "C:\\\xD4");  // Τ in 1253
  WCHAR wide[16];
  // Variable names match in any case. On success the result leaves out the NUL: "C:\" and four
  // letters make 7.
  EXPECT_EQ(GetEnvironmentVariableW(W(u"temp"), wide, 16), 7u);
  EXPECT_EQ(U16(wide), u"C:\\Τεμπ");
  // Seven units hold the text but not its NUL, so the result is the size needed, one more than the
  // length returned on success.
  EXPECT_EQ(GetEnvironmentVariableW(W(u"TEMP"), wide, 7), 8u);  // needed, with the NUL
  EXPECT_EQ(GetEnvironmentVariableW(W(u"TMP"), wide, 16), 4u);
  EXPECT_EQ(U16(wide), u"C:\\Τ");
  char ansi[16];
  EXPECT_EQ(GetEnvironmentVariableA("TEMP", ansi, sizeof ansi), 7u);
  EXPECT_STREQ(ansi, "C:\\\xD4\xE5\xEC\xF0");
  SetLastError(0);
  EXPECT_EQ(GetEnvironmentVariableW(W(u"NONE"), wide, 16), 0u);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ENVVAR_NOT_FOUND);
  // The buffer still held "C:\Τ" from the call before, so the failing call itself must have
  // emptied it.
  EXPECT_EQ(wide[0], 0);
}

}  // namespace
