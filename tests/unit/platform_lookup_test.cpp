// Name lookups of the native platform stay right while the host folders
// change between calls: folder listings kept between lookups must follow
// every change made behind the emulation's back, and the one-call shortcuts
// for exact names must give what the name-by-name match gives.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/native/native_control.h"
#include "support/platform_fixture.h"
#include "platform/native/win32_shim.h"

namespace {

namespace fs = std::filesystem;

class PlatformLookupTest : public PlatformFixture {
 protected:
  // The name a search finds, "" when it finds nothing.
  static std::string Found(const char* path) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(path, &found);
    if (search == INVALID_HANDLE_VALUE) return "";
    FindClose(search);
    return found.cFileName;
  }
};

TEST_F(PlatformLookupTest, LookupsFollowHostChangesBetweenCalls) {
  fs::create_directories(Host("out"));
  EXPECT_EQ(Found("C:\\out\\readme.txt"), "");  // the folder is now known
  MakeFile("out/ReadMe.TXT");
  EXPECT_EQ(Found("C:\\out\\readme.txt"), "ReadMe.TXT");
  fs::rename(Host("out/ReadMe.TXT"), Host("out/README.txt"));
  EXPECT_EQ(Found("C:\\out\\readme.txt"), "README.txt");
  fs::remove(Host("out/README.txt"));
  EXPECT_EQ(Found("C:\\out\\readme.txt"), "");

  // Two spellings; removing one leaves the other findable.
  MakeFile("out/A.TXT");
  MakeFile("out/A.txt");
  EXPECT_NE(Found("C:\\out\\a.txt"), "");
  fs::remove(Host("out/A.TXT"));
  EXPECT_EQ(Found("C:\\out\\a.txt"), "A.txt");

  // A folder removed and made again under another spelling is read afresh.
  fs::remove_all(Host("out"));
  fs::create_directories(Host("OUT"));
  MakeFile("OUT/Notes.txt");
  EXPECT_EQ(Found("C:\\out\\notes.TXT"), "Notes.txt");
}

TEST_F(PlatformLookupTest, CreateAfterALookupUsesTheSpellingMadeSince) {
  fs::create_directories(Host("out"));
  HFILE file = _lcreat("C:\\out\\data.bin", 0);  // makes the folder's listing
  ASSERT_NE(file, HFILE_ERROR);
  _lclose(file);
  MakeFile("out/Setup.INI", "old");
  file = _lcreat("C:\\out\\setup.ini", 0);
  ASSERT_NE(file, HFILE_ERROR);
  EXPECT_EQ(_lwrite(file, "new", 3), 3u);
  _lclose(file);
  EXPECT_EQ(ReadHost("out/Setup.INI"), "new");
  EXPECT_FALSE(fs::exists(Host("out/setup.ini")));
  EXPECT_EQ(Found("C:\\OUT\\DATA.BIN"), "data.bin");
}

TEST_F(PlatformLookupTest, ExactNamesAndLinksGiveWhatTheMatchGives) {
  fs::create_directories(Host("dir/sub"));
  MakeFile("dir/sub/file.txt", "12345");
  fs::create_symlink(Host("dir/sub/file.txt"), Host("dir/link.txt"));
  fs::create_symlink(Host("dir/missing.txt"), Host("dir/dangling.txt"));
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA("C:\\dir\\link.txt", &found);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  FindClose(search);
  EXPECT_EQ(found.nFileSizeLow, 5u);  // the link's target, as the match gives
  // A link is a Windows link: its own name, the reparse-point bit; one that
  // leads nowhere is still there, as Windows finds it.
  EXPECT_EQ(found.dwFileAttributes, (DWORD)(FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_REPARSE_POINT));
  EXPECT_EQ(Found("C:\\dir\\dangling.txt"), "dangling.txt");
  search = FindFirstFileA("C:\\DIR\\Dangling.TXT", &found);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  FindClose(search);
  EXPECT_EQ(found.dwFileAttributes, (DWORD)(FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_REPARSE_POINT));
  fs::create_directory_symlink(Host("dir/sub"), Host("dir/folder link"));
  search = FindFirstFileA("C:\\dir\\folder*", &found);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  FindClose(search);
  EXPECT_EQ(found.dwFileAttributes,
            (DWORD)(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
  EXPECT_EQ(Found("C:\\dir\\sub"), "sub");
  EXPECT_EQ(Found("C:\\Dir\\SUB\\File.Txt"), "file.txt");

  // A new file in one call; an existing read-only one is still refused.
  HFILE file = _lcreat("C:\\dir\\new.txt", 1);
  ASSERT_NE(file, HFILE_ERROR);
  EXPECT_EQ(_lwrite(file, "ab", 2), 2u);
  _lclose(file);
  struct stat info;
  ASSERT_EQ(stat(Host("dir/new.txt").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0444u);
  EXPECT_EQ(_lcreat("C:\\dir\\new.txt", 0), HFILE_ERROR);
  EXPECT_EQ(_lcreat("C:\\dir\\sub", 0), HFILE_ERROR);

  // CreateFile follows a final link unless told not to: then the link
  // itself would be opened, which the emulation refuses.
  const DWORD kWrite = GENERIC_READ | GENERIC_WRITE;
  for (DWORD disposition : {(DWORD)CREATE_ALWAYS, (DWORD)CREATE_NEW, (DWORD)OPEN_EXISTING})
    for (const char* link : {"C:\\dir\\link.txt", "C:\\dir\\dangling.txt"})
      EXPECT_EQ(
          CreateFileA(link, kWrite, 0, nullptr, disposition, FILE_FLAG_OPEN_REPARSE_POINT, nullptr),
          INVALID_HANDLE_VALUE)
          << link << " " << disposition;
  EXPECT_EQ(ReadHost("dir/sub/file.txt"), "12345");
  EXPECT_FALSE(fs::exists(Host("dir/missing.txt")));
  HANDLE through =
      CreateFileA("C:\\dir\\dangling.txt", kWrite, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(through, INVALID_HANDLE_VALUE);
  _lclose((HFILE)(intptr_t)through);
  EXPECT_TRUE(fs::exists(Host("dir/missing.txt")));
}

TEST_F(PlatformLookupTest, CallRecordsCanBeSwitchedOffUntilReset) {
  native::KeepCallRecords(false);
  WIN32_FIND_DATAA found;
  FindFirstFileA("C:\\x", &found);
  CreateDirectoryA("C:\\y", nullptr);
  UpdateWindow((HWND)(intptr_t)0x99);
  EXPECT_TRUE(native::PathCalls().empty());
  EXPECT_TRUE(native::WindowCalls().empty());
  native::Reset();
  native::MapDrive('C', root_);
  FindFirstFileA("C:\\x", &found);
  EXPECT_EQ(native::PathCalls().size(), 1u);
}

}  // namespace
