// The native platform emulation must give the results Win32 gives for the
// calls the extraction logic makes; these tests pin those results.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/native/native_control.h"
#include "platform/native/win32_shim.h"

namespace {

class PlatformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    native::Reset();
    char pattern[] = "/tmp/platform_test_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    native::MapDrive('C', root_);
  }
  void TearDown() override {
    native::Reset();
    std::filesystem::remove_all(root_);
  }

  std::string Host(const std::string& relative) const { return root_ + "/" + relative; }
  void MakeFolder(const std::string& relative) {
    std::filesystem::create_directories(Host(relative));
  }
  void MakeFile(const std::string& relative, const std::string& content) {
    std::ofstream(Host(relative), std::ios::binary) << content;
  }
  std::string ReadHost(const std::string& relative) const {
    std::ifstream in(Host(relative), std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
  }
  bool HostExists(const std::string& relative) const {
    return std::filesystem::exists(Host(relative));
  }

  std::string root_;
};

// --- paths -----------------------------------------------------------------

TEST_F(PlatformTest, WindowsPathsMapOntoHostFolders) {
  MakeFolder("work");
  MakeFolder("Data");
  MakeFolder("d");
  MakeFolder("share");
  native::MapDrive('D', Host("d"));
  native::MapShare("\\\\srv\\pub", Host("share"));
  ASSERT_TRUE(SetCurrentDirectoryA("C:\\work"));

  struct Case {
    const char* windows;
    const char* host;  // relative to the test folder; nullptr: no host path
  } cases[] = {
      {"C:\\a\\b.txt", "a/b.txt"},
      {"C:/a/b.txt", "a/b.txt"},
      {"c:\\a/b.txt", "a/b.txt"},
      {"b.txt", "work/b.txt"},
      {"sub\\b.txt", "work/sub/b.txt"},
      {"\\b.txt", "b.txt"},
      {"/b.txt", "b.txt"},
      {"C:x", "work/x"},
      {"D:x", "d/x"},
      {"D:\\x\\y", "d/x/y"},
      {"\\\\srv\\pub\\x\\y", "share/x/y"},
      {"//srv/pub/x", "share/x"},
      {"\\\\SRV\\Pub\\x", "share/x"},
      {"C:\\a\\..\\..\\b", "b"},
      {"C:\\a\\.\\b", "a/b"},
      {"C:\\a\\\\b", "a/b"},
      {"C:\\a\\b.", "a/b"},
      {"C:\\DATA\\f", "Data/f"},
      {"", nullptr},
      {"Q:\\x", nullptr},
      {"\\\\other\\pub\\x", nullptr},
      {"\\\\srv", nullptr},
      {"C:\\a*b", nullptr},
      {"C:\\a|b\\c", nullptr},
  };
  for (const Case& c : cases) {
    std::string want = c.host ? Host(c.host) : "";
    EXPECT_EQ(native::HostPath(c.windows), want) << c.windows;
  }
  EXPECT_EQ(native::HostPath("C:"), root_);
}

TEST_F(PlatformTest, CurrentFolderIsKeptWindowsStyle) {
  MakeFolder("work/sub");
  MakeFile("file", "x");
  char buffer[64];
  EXPECT_EQ(GetCurrentDirectoryA(sizeof buffer, buffer), 3u);
  EXPECT_STREQ(buffer, "C:\\");

  ASSERT_TRUE(SetCurrentDirectoryA("C:/work/"));
  ASSERT_TRUE(SetCurrentDirectoryA("sub"));
  EXPECT_EQ(GetCurrentDirectoryA(sizeof buffer, buffer), 11u);
  EXPECT_STREQ(buffer, "C:\\work\\sub");

  // Too small: the size needed, NUL included, and the buffer untouched.
  strcpy(buffer, "old");
  EXPECT_EQ(GetCurrentDirectoryA(11, buffer), 12u);
  EXPECT_STREQ(buffer, "old");

  for (const char* bad : {"missing", "C:\\file", "Q:\\", ""})
    EXPECT_FALSE(SetCurrentDirectoryA(bad)) << bad;
  ASSERT_TRUE(SetCurrentDirectoryA(".."));
  EXPECT_EQ(GetCurrentDirectoryA(sizeof buffer, buffer), 7u);
  EXPECT_STREQ(buffer, "C:\\work");
}

// --- files -----------------------------------------------------------------

TEST_F(PlatformTest, ReadsCountDownToZeroAtTheEnd) {
  HFILE out = _lcreat("C:\\f.bin", 0);
  ASSERT_NE(out, HFILE_ERROR);
  EXPECT_EQ(_lwrite(out, "hello world", 11), 11u);
  EXPECT_EQ(_lclose(out), 0);

  HFILE in = _lopen("C:/f.bin", OF_READ | OF_SHARE_DENY_WRITE);
  ASSERT_NE(in, HFILE_ERROR);
  ASSERT_NE(in, 0);
  char buffer[16] = {};
  EXPECT_EQ(_lread(in, buffer, 4), 4u);
  EXPECT_EQ(_lread(in, buffer, 8), 7u);
  EXPECT_EQ(std::string(buffer, 7), "o world");
  EXPECT_EQ(_lread(in, buffer, 8), 0u);
  EXPECT_EQ(_lclose(in), 0);
}

TEST_F(PlatformTest, SeeksReturnTheNewPosition) {
  MakeFile("f.bin", "0123456789");
  HFILE in = _lopen("C:\\f.bin", OF_READ);
  ASSERT_NE(in, HFILE_ERROR);
  struct Case {
    LONG offset;
    int origin;
    LONG want;
  } cases[] = {
      {3, FILE_BEGIN, 3},    {2, FILE_CURRENT, 5},  {-1, FILE_CURRENT, 4},
      {0, FILE_END, 10},     {6, FILE_END, 16},     {100, FILE_BEGIN, 100},
      {-1, FILE_BEGIN, -1},  {-200, FILE_CURRENT, -1}, {0, 3, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(_llseek(in, c.offset, c.origin), c.want) << c.offset << " from " << c.origin;
  char byte;
  EXPECT_EQ(_lread(in, &byte, 1), 0u);  // past the end
  EXPECT_EQ(_llseek(in, 9, FILE_BEGIN), 9);
  EXPECT_EQ(_lread(in, &byte, 1), 1u);
  EXPECT_EQ(byte, '9');
  _lclose(in);
}

TEST_F(PlatformTest, CreateTruncatesAnExistingFile) {
  MakeFile("f.txt", "long old content");
  HFILE out = _lcreat("C:\\F.TXT", 0);  // names match without regard to case
  ASSERT_NE(out, HFILE_ERROR);
  EXPECT_EQ(_lwrite(out, "new", 3), 3u);
  _lclose(out);
  EXPECT_EQ(ReadHost("f.txt"), "new");
  EXPECT_FALSE(HostExists("F.TXT"));
}

TEST_F(PlatformTest, FileCallsFailWithHfileError) {
  MakeFolder("folder");
  MakeFile("f.txt", "data");
  MakeFile("readonly.txt", "keep");
  chmod(Host("readonly.txt").c_str(), 0444);

  struct Case {
    const char* what;
    HFILE result;
  } opens[] = {
      {"open missing", _lopen("C:\\missing", OF_READ)},
      {"open folder", _lopen("C:\\folder", OF_READ)},
      {"open unmapped drive", _lopen("Q:\\f.txt", OF_READ)},
      {"open with trailing separator", _lopen("C:\\f.txt\\", OF_READ)},
      {"open read-only for writing", _lopen("C:\\readonly.txt", OF_WRITE)},
      {"create in missing folder", _lcreat("C:\\nowhere\\f.txt", 0)},
      {"create over folder", _lcreat("C:\\folder", 0)},
      {"create over read-only file", _lcreat("C:\\readonly.txt", 0)},
      {"create with wildcard", _lcreat("C:\\a*.txt", 0)},
      {"close unknown handle", _lclose(12345)},
      {"close 0", _lclose(0)},
  };
  for (const Case& c : opens) EXPECT_EQ(c.result, HFILE_ERROR) << c.what;
  EXPECT_EQ(ReadHost("readonly.txt"), "keep");

  char buffer[4];
  EXPECT_EQ(_lread(777, buffer, 4), (UINT)HFILE_ERROR);
  EXPECT_EQ(_lwrite(777, buffer, 4), (UINT)HFILE_ERROR);
  EXPECT_EQ(_llseek(777, 0, FILE_BEGIN), HFILE_ERROR);

  HFILE reading = _lopen("C:\\f.txt", OF_READ);
  ASSERT_NE(reading, HFILE_ERROR);
  EXPECT_EQ(_lwrite(reading, "x", 1), (UINT)HFILE_ERROR);
  EXPECT_EQ(_lclose(reading), 0);
  EXPECT_EQ(_lclose(reading), HFILE_ERROR);  // closed twice
  EXPECT_EQ(ReadHost("f.txt"), "data");
}

TEST_F(PlatformTest, WriteFaultsCutShortOrFail) {
  HFILE out = _lcreat("C:\\short.bin", 0);
  ASSERT_NE(out, HFILE_ERROR);
  native::InjectWriteFault(5, native::WriteFault::Short);
  EXPECT_EQ(_lwrite(out, "abc", 3), 3u);
  EXPECT_EQ(_lwrite(out, "defg", 4), 2u);
  EXPECT_EQ(_lwrite(out, "h", 1), 0u);
  _lclose(out);
  EXPECT_EQ(ReadHost("short.bin"), "abcde");

  out = _lcreat("C:\\error.bin", 0);
  ASSERT_NE(out, HFILE_ERROR);
  native::InjectWriteFault(5, native::WriteFault::Error);
  EXPECT_EQ(_lwrite(out, "abcde", 5), 5u);
  EXPECT_EQ(_lwrite(out, "f", 1), (UINT)HFILE_ERROR);
  native::InjectWriteFault(-1, native::WriteFault::Error);
  EXPECT_EQ(_lwrite(out, "fg", 2), 2u);
  _lclose(out);
  EXPECT_EQ(ReadHost("error.bin"), "abcdefg");
}

TEST_F(PlatformTest, SetFileTimeStampsTheHostFile) {
  HFILE out = _lcreat("C:\\stamped", 0);
  ASSERT_NE(out, HFILE_ERROR);
  FILETIME local, utc;
  // 2020-02-29 23:59:58
  ASSERT_TRUE(DosDateTimeToFileTime((40 << 9) | (2 << 5) | 29, (23 << 11) | (59 << 5) | 29,
                                    &local));
  ASSERT_TRUE(LocalFileTimeToFileTime(&local, &utc));
  EXPECT_TRUE(SetFileTime((HANDLE)(intptr_t)out, &utc, &utc, &utc));
  _lclose(out);
  struct stat info;
  ASSERT_EQ(stat(Host("stamped").c_str(), &info), 0);
  EXPECT_EQ(info.st_mtime, 1583020798);
  EXPECT_EQ(info.st_atime, 1583020798);

  HFILE in = _lopen("C:\\stamped", OF_READ);
  EXPECT_FALSE(SetFileTime((HANDLE)(intptr_t)in, nullptr, &utc, &utc));  // no write access
  _lclose(in);
  EXPECT_FALSE(SetFileTime((HANDLE)(intptr_t)4321, nullptr, &utc, &utc));
}

TEST_F(PlatformTest, ResetClosesOpenFiles) {
  MakeFile("f.txt", "data");
  HFILE in = _lopen("C:\\f.txt", OF_READ);
  ASSERT_NE(in, HFILE_ERROR);
  native::Reset();
  char buffer[4];
  EXPECT_EQ(_lread(in, buffer, 4), (UINT)HFILE_ERROR);
  EXPECT_EQ(native::HostPath("C:\\f.txt"), "");  // drives forgotten too
}

}  // namespace
