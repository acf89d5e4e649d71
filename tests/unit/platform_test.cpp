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
#include "support/platform_fixture.h"
#include "platform/native/win32_shim.h"

namespace {

class PlatformTest : public PlatformFixture {};

// --- paths -----------------------------------------------------------------

TEST_F(PlatformTest, WindowsPathsMapOntoHostFolders) {
  // "work" must exist before it can become the current folder, and "Data" must exist so that
  // C:\DATA\f can take the spelling stored on the host. Names with no host match, such as a and b
  // in the rows below, keep the spelling asked for.
  MakeFolder("work");
  MakeFolder("Data");
  MakeFolder("d");
  MakeFolder("share");
  native::MapDrive('D', Host("d"));
  native::MapShare("\\\\srv\\pub", Host("share"));
  // With C:\work current, the rows can tell relative paths from rooted ones: b.txt goes to
  // work/b.txt, \b.txt to b.txt, and C:x to work/x. D: has had no current folder set, so D:x
  // counts from its root.
  ASSERT_TRUE(SetCurrentDirectoryA("C:\\work"));

  // Both slash kinds separate, drive letters and share names match in any case, and doubled
  // separators, "." and a final dot drop out. A ".." at the root stays there: in C:\a\..\..\b the
  // first goes back to C:\, the second changes nothing, and b is left.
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
  // A bare C: gives the mapped root even while C:\work is current, unlike C:x above.
  EXPECT_EQ(native::HostPath("C:"), root_);
}

// Covers both meanings of the return value: the length without the NUL when the text fits, the
// size needed with the NUL when it does not.
TEST_F(PlatformTest, CurrentFolderIsKeptWindowsStyle) {
  MakeFolder("work/sub");
  MakeFile("file", "x");
  char buffer[64];
  // The root keeps its closing backslash, so its length is 3; folders below it are given without
  // one.
  EXPECT_EQ(GetCurrentDirectoryA(sizeof buffer, buffer), 3u);
  EXPECT_STREQ(buffer, "C:\\");

  // The forward slashes and the final one must be normalised away, as the relative "sub" is joined
  // to this folder and the result is compared as C:\work\sub.
  ASSERT_TRUE(SetCurrentDirectoryA("C:/work/"));
  ASSERT_TRUE(SetCurrentDirectoryA("sub"));
  EXPECT_EQ(GetCurrentDirectoryA(sizeof buffer, buffer), 11u);
  EXPECT_STREQ(buffer, "C:\\work\\sub");

  // Too small: the size needed, NUL included, and the buffer untouched.
  strcpy(buffer, "old");
  // The path has 11 characters and needs 12 bytes, so a size of 11 is one short. A result larger
  // than the size passed is how a caller tells this from success.
  EXPECT_EQ(GetCurrentDirectoryA(11, buffer), 12u);
  EXPECT_STREQ(buffer, "old");

  // A refused change must leave the current folder alone: the ".." after the loop starts from
  // C:\work\sub and has to end in C:\work.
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
  // 0 must not be given out as a handle; FileCallsFailWithHfileError expects closing 0 to fail.
  ASSERT_NE(in, 0);
  char buffer[16] = {};
  // Of the 11 bytes, the first read takes 4 and the second asks for 8 but gets the 7 left. The end
  // of the file is then a count of 0, not HFILE_ERROR.
  EXPECT_EQ(_lread(in, buffer, 4), 4u);
  EXPECT_EQ(_lread(in, buffer, 8), 7u);
  // _lread adds no NUL, so the length has to be given when the string is made.
  EXPECT_EQ(std::string(buffer, 7), "o world");
  EXPECT_EQ(_lread(in, buffer, 8), 0u);
  EXPECT_EQ(_lclose(in), 0);
}

// The rows share one handle and run in order, so each FILE_CURRENT row starts where the row before
// it ended: 3, then 3 + 2 = 5, then 5 - 1 = 4. Do not reorder them.
TEST_F(PlatformTest, SeeksReturnTheNewPosition) {
  MakeFile("f.bin", "0123456789");
  HFILE in = _lopen("C:\\f.bin", OF_READ);
  ASSERT_NE(in, HFILE_ERROR);
  struct Case {
    LONG offset;
    int origin;
    LONG want;
  } cases[] = {
      {3, FILE_BEGIN, 3},   {2, FILE_CURRENT, 5},     {-1, FILE_CURRENT, 4},
      {0, FILE_END, 10},    {6, FILE_END, 16},        {100, FILE_BEGIN, 100},
      {-1, FILE_BEGIN, -1}, {-200, FILE_CURRENT, -1}, {0, 3, -1},
  };
  // Seeking past the 10 bytes is allowed, as 6 from the end gives 16. A target below 0 fails with
  // -1, as does the unknown origin 3; the -200 row starts from 100 and would land on -100.
  for (const Case& c : cases)
    EXPECT_EQ(_llseek(in, c.offset, c.origin), c.want) << c.offset << " from " << c.origin;
  char byte;
  EXPECT_EQ(_lread(in, &byte, 1), 0u);  // past the end
  // The handle stays usable after failed and far seeks: offset 9 is the last byte of the ten.
  EXPECT_EQ(_llseek(in, 9, FILE_BEGIN), 9);
  EXPECT_EQ(_lread(in, &byte, 1), 1u);
  EXPECT_EQ(byte, '9');
  _lclose(in);
}

TEST_F(PlatformTest, CreateTruncatesAnExistingFile) {
  MakeFile("f.txt", "long old content");
  HFILE out = _lcreat("C:\\F.TXT", 0);  // names match without regard to case
  ASSERT_NE(out, HFILE_ERROR);
  // Three bytes replace sixteen. Without truncation the file would read "newg old content".
  EXPECT_EQ(_lwrite(out, "new", 3), 3u);
  _lclose(out);
  EXPECT_EQ(ReadHost("f.txt"), "new");
  // On a host that tells case apart, creating under the asked spelling would leave a second file
  // beside f.txt.
  EXPECT_FALSE(HostExists("F.TXT"));
}

TEST_F(PlatformTest, FileCallsFailWithHfileError) {
  MakeFolder("folder");
  MakeFile("f.txt", "data");
  MakeFile("readonly.txt", "keep");
  // A host file without write permission stands for one with the read-only attribute.
  chmod(Host("readonly.txt").c_str(), 0444);

  struct Case {
    const char* what;
    // The calls run while the table is being built, in row order; the loop afterwards only
    // compares the stored results.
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
  // A refused create must not have emptied the file before it failed.
  EXPECT_EQ(ReadHost("readonly.txt"), "keep");

  char buffer[4];
  // _lread and _lwrite return UINT, so the signed -1 of HFILE_ERROR has to be cast to compare
  // equal.
  EXPECT_EQ(_lread(777, buffer, 4), (UINT)HFILE_ERROR);
  EXPECT_EQ(_lwrite(777, buffer, 4), (UINT)HFILE_ERROR);
  EXPECT_EQ(_llseek(777, 0, FILE_BEGIN), HFILE_ERROR);

  HFILE reading = _lopen("C:\\f.txt", OF_READ);
  ASSERT_NE(reading, HFILE_ERROR);
  // The access asked for at opening is enforced on each handle; the host file is checked below to
  // be unchanged.
  EXPECT_EQ(_lwrite(reading, "x", 1), (UINT)HFILE_ERROR);
  EXPECT_EQ(_lclose(reading), 0);
  EXPECT_EQ(_lclose(reading), HFILE_ERROR);  // closed twice
  EXPECT_EQ(ReadHost("f.txt"), "data");
}

// The number given with a fault is how many more bytes may be written, counted across calls and
// not per call.
TEST_F(PlatformTest, WriteFaultsCutShortOrFail) {
  HFILE out = _lcreat("C:\\short.bin", 0);
  ASSERT_NE(out, HFILE_ERROR);
  // "abc" uses three of the five bytes, "defg" gets only "de" through and returns 2, and "h"
  // returns 0. A short write shows only in the count, never as HFILE_ERROR.
  native::InjectWriteFault(5, native::WriteFault::Short);
  EXPECT_EQ(_lwrite(out, "abc", 3), 3u);
  EXPECT_EQ(_lwrite(out, "defg", 4), 2u);
  EXPECT_EQ(_lwrite(out, "h", 1), 0u);
  _lclose(out);
  EXPECT_EQ(ReadHost("short.bin"), "abcde");

  out = _lcreat("C:\\error.bin", 0);
  ASSERT_NE(out, HFILE_ERROR);
  // Injecting again starts a new count, so five bytes pass although the first five are spent. The
  // write after them fails as a whole.
  native::InjectWriteFault(5, native::WriteFault::Error);
  EXPECT_EQ(_lwrite(out, "abcde", 5), 5u);
  EXPECT_EQ(_lwrite(out, "f", 1), (UINT)HFILE_ERROR);
  // -1 lifts the fault. The file then holds a single "f", which shows that the failed write left
  // nothing behind.
  native::InjectWriteFault(-1, native::WriteFault::Error);
  EXPECT_EQ(_lwrite(out, "fg", 2), 2u);
  _lclose(out);
  EXPECT_EQ(ReadHost("error.bin"), "abcdefg");
}

// The budget that ends a run going round in circles: every file call counts,
// closing does not, and once it is spent every call fails.
TEST_F(PlatformTest, FileCallBudgetEndsEveryCallOnceSpent) {
  // The create, the write and the seek use up the three calls; the read is the first to be
  // refused.
  native::LimitFileCalls(3);
  HFILE out = _lcreat("C:\\budget.bin", 0);
  ASSERT_NE(out, HFILE_ERROR);
  EXPECT_EQ(_lwrite(out, "ab", 2), 2u);
  EXPECT_EQ(_llseek(out, 0, FILE_BEGIN), 0);
  // Having no calls left is not yet "spent": the third call has just succeeded, and the flag is
  // seen set only after further calls were refused.
  EXPECT_FALSE(native::FileCallBudgetSpent());
  char byte;
  EXPECT_EQ(_lread(out, &byte, 1), (UINT)HFILE_ERROR);
  EXPECT_EQ(_lopen("C:\\budget.bin", OF_READ), HFILE_ERROR);
  EXPECT_TRUE(native::FileCallBudgetSpent());
  // Closing works on a spent budget, so code that gives up can still release its handles.
  EXPECT_EQ(_lclose(out), 0);
  native::LimitFileCalls(-1);
  EXPECT_FALSE(native::FileCallBudgetSpent());
  HFILE in = _lopen("C:\\budget.bin", OF_READ);
  EXPECT_NE(in, HFILE_ERROR);
  _lclose(in);
}

TEST_F(PlatformTest, SetFileTimeStampsTheHostFile) {
  HFILE out = _lcreat("C:\\stamped", 0);
  ASSERT_NE(out, HFILE_ERROR);
  // The DOS fields below hold years since 1980, so 40 is 2020, and seconds in steps of two, so 29
  // is 58.
  FILETIME local, utc;
  // 2020-02-29 23:59:58
  ASSERT_TRUE(
      DosDateTimeToFileTime((40 << 9) | (2 << 5) | 29, (23 << 11) | (59 << 5) | 29, &local));
  // The seconds expected below are the same clock time read as UTC, so this conversion must add no
  // zone offset, whatever zone the host is in.
  ASSERT_TRUE(LocalFileTimeToFileTime(&local, &utc));
  // HFILE and HANDLE carry the same number; the cast goes through intptr_t because an HFILE is
  // narrower than a pointer.
  EXPECT_TRUE(SetFileTime((HANDLE)(intptr_t)out, &utc, &utc, &utc));
  // The time is read after the close, so closing must not stamp the file again.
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
  // The number of a handle from before the reset must no longer reach any file.
  EXPECT_EQ(_lread(in, buffer, 4), (UINT)HFILE_ERROR);
  // A test that goes on after Reset has to map its drives again.
  EXPECT_EQ(native::HostPath("C:\\f.txt"), "");  // drives forgotten too
}

// --- folders and drives ------------------------------------------------------

TEST_F(PlatformTest, SearchFindsItemsByNameOrPattern) {
  MakeFolder("Data/Sub");
  MakeFile("Data/b.txt", "12345");
  MakeFile("Data/readme", "");
  // A path ending in a separator finds nothing even when the folder exists, and a root has no
  // entry of its own to find. "*" inside a folder gives "." first, while the root has no such
  // entry, so C:\*.* gives Data.
  struct Case {
    const char* path;
    const char* name;  // nullptr: nothing found
    bool folder;
  } cases[] = {
      {"C:\\Data", "Data", true},
      {"C:\\data", "Data", true},  // the name as stored, not as asked
      {"C:/Data/b.txt", "b.txt", false},
      {"C:\\Data\\B.TXT", "b.txt", false},
      {"C:\\Data\\", nullptr, false},
      {"C:\\Data/", nullptr, false},
      {"C:\\Data\\\\", nullptr, false},
      {"C:\\", nullptr, false},
      {"C:", nullptr, false},
      {"C:\\missing", nullptr, false},
      {"C:\\missing\\b.txt", nullptr, false},
      {"Q:\\Data", nullptr, false},
      {"C:\\Data\\*.txt", "b.txt", false},
      {"C:\\Data\\?.TXT", "b.txt", false},
      {"C:\\Data\\S*", "Sub", true},
      {"C:\\Data\\r*.", "readme", false},  // a final "." matches names without an extension
      {"C:\\Data\\*", ".", true},
      {"C:\\*.*", "Data", true},
      {"C:\\Data\\*.zip", nullptr, false},
  };
  for (const Case& c : cases) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(c.path, &found);
    // A row without a name expects failure; it moves on here because there is no search to close.
    if (!c.name) {
      EXPECT_EQ(search, INVALID_HANDLE_VALUE) << c.path;
      continue;
    }
    ASSERT_NE(search, INVALID_HANDLE_VALUE) << c.path;
    EXPECT_STREQ(found.cFileName, c.name) << c.path;
    EXPECT_EQ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0, c.folder) << c.path;
    EXPECT_TRUE(FindClose(search));
  }
  // Beyond the table: the size comes with the result, and a search handle can be closed once only.
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA("C:\\Data\\b.txt", &found);
  EXPECT_EQ(found.nFileSizeLow, 5u);
  EXPECT_TRUE(FindClose(search));
  EXPECT_FALSE(FindClose(search));  // closed twice
}

TEST_F(PlatformTest, CreateDirectoryMakesOneFolder) {
  MakeFolder("have");
  MakeFile("file", "");
  // The rows share one tree and run in order. Unlike a search, a creation accepts a final
  // separator (C:/new2/). It fails when a file or folder of that name exists, and when the parent
  // is missing.
  struct Case {
    const char* path;
    bool made;
  } cases[] = {
      {"C:\\new", true},         {"C:/new2/", true},  {"C:\\have", false},
      {"C:\\have\\", false},     {"C:\\file", false}, {"C:\\none\\deeper", false},
      {"C:\\", false},           {"Q:\\new", false},  {"C:\\bad?name", false},
      {"C:\\have\\inner", true},
  };
  for (const Case& c : cases) EXPECT_EQ(CreateDirectoryA(c.path, nullptr) != 0, c.made) << c.path;
  EXPECT_TRUE(std::filesystem::is_directory(Host("new2")));
  EXPECT_TRUE(std::filesystem::is_directory(Host("have/inner")));
  // The failed creation of C:\none\deeper must not have made the parent on the way.
  EXPECT_FALSE(HostExists("none"));
}

TEST_F(PlatformTest, SearchesAndFolderCreationsAreRecordedVerbatim) {
  WIN32_FIND_DATAA found;
  // The final separator makes this search fail, so there is no handle to close. It is still
  // recorded, as is the mkdir on the unmapped Q: below: records hold what was asked, not what
  // worked.
  FindFirstFileA("C:/out\\", &found);
  CreateDirectoryA("C:/out\\", nullptr);
  CreateDirectoryA("Q:\\x", nullptr);
  const auto& calls = native::PathCalls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].op, "find");
  EXPECT_EQ(calls[0].path, "C:/out\\");
  EXPECT_EQ(calls[1].op, "mkdir");
  EXPECT_EQ(calls[1].path, "C:/out\\");
  EXPECT_EQ(calls[2].path, "Q:\\x");
}

TEST_F(PlatformTest, DriveTypesAndVolumeLabels) {
  MakeFolder("floppy");
  // The last argument makes the drive removable. E: below uses the same folder without it and
  // counts as fixed, so the type follows the mapping and not the folder.
  native::MapDrive('A', Host("floppy"), true);
  native::MapDrive('B', Host("no-disk"), true);  // host folder missing: no disk
  native::MapDrive('E', Host("floppy"));
  struct TypeCase {
    const char* root;
    UINT type;
  } types[] = {
      {"C:\\", DRIVE_FIXED},
      {"c:/", DRIVE_FIXED},
      {"A:\\", DRIVE_REMOVABLE},
      {"E:\\", DRIVE_FIXED},
      {"B:\\", DRIVE_NO_ROOT_DIR},
      {"Q:\\", DRIVE_NO_ROOT_DIR},
      {"C:\\floppy\\", DRIVE_NO_ROOT_DIR},
  };
  for (const TypeCase& c : types) EXPECT_EQ(GetDriveTypeA(c.root), c.type) << c.root;

  native::SetVolumeLabel('A', "PKBACK# 001");
  native::SetVolumeLabel('B', "PKBACK# 002");
  native::SetVolumeLabel('E', "");
  char label[32];
  ASSERT_TRUE(
      GetVolumeInformationA("A:\\", label, sizeof label, nullptr, nullptr, nullptr, nullptr, 0));
  EXPECT_STREQ(label, "PKBACK# 001");
  // Four bytes take three characters and the NUL; the label is cut and the call still succeeds.
  ASSERT_TRUE(GetVolumeInformationA("A:\\", label, 4, nullptr, nullptr, nullptr, nullptr, 0));
  EXPECT_STREQ(label, "PKB");
  for (const char* root : {"B:\\", "C:\\", "E:\\", "Q:\\", "A:"})
    EXPECT_FALSE(
        GetVolumeInformationA(root, label, sizeof label, nullptr, nullptr, nullptr, nullptr, 0))
        << root;
}

// --- times -------------------------------------------------------------------

WORD DosDate(int year, int month, int day) {
  // The year goes in from bit 9, the month from bit 5 and the day from bit 0: 2020-02-29 gives (40
  // << 9) | (2 << 5) | 29 = 0x505D. Nothing is range-checked, so the tests can also build
  // impossible dates such as month 13.
  return (WORD)(((year - 1980) << 9) | (month << 5) | day);
}
WORD DosTime(int hour, int minute, int second) {
  // Seconds are halved to fit five bits: 58 is stored as 29, and an odd second loses one. 60 gives
  // 30, which fits the field but is no valid time.
  return (WORD)((hour << 11) | (minute << 5) | (second / 2));
}
unsigned long long Ticks(const FILETIME& time) {
  // The high half is widened before the shift; shifting a 32-bit value by 32 is undefined.
  return ((unsigned long long)time.dwHighDateTime << 32) | time.dwLowDateTime;
}

TEST(PlatformTimes, DosDateAndTimeBecomeFileTime) {
  const unsigned long long kUnixEpoch = 116444736000000000ULL;  // 1970 in FILETIME ticks
  struct Case {
    WORD date, time;
    // The last row passes the 32-bit range, so the seconds need a 64-bit type. The first and last
    // rows are the two ends of what a DOS date can hold, 1980 and 2107.
    long long unixSeconds;
  } cases[] = {
      {DosDate(1980, 1, 1), DosTime(0, 0, 0), 315532800},
      {DosDate(2020, 2, 29), DosTime(23, 59, 58), 1583020798},
      {DosDate(2000, 12, 31), DosTime(12, 30, 14), 978265814},
      {DosDate(2107, 12, 31), DosTime(23, 59, 58), 4354819198},
  };
  for (const Case& c : cases) {
    FILETIME local, utc;
    ASSERT_TRUE(DosDateTimeToFileTime(c.date, c.time, &local)) << c.unixSeconds;
    ASSERT_TRUE(LocalFileTimeToFileTime(&local, &utc));
    // FILETIME counts steps of 100 nanoseconds, ten million a second: 1980 gives
    // 116444736000000000 + 3155328000000000 = 119600064000000000.
    EXPECT_EQ(Ticks(utc), kUnixEpoch + (unsigned long long)c.unixSeconds * 10000000ULL);
  }
}

TEST(PlatformTimes, InvalidDosFieldsAreRefused) {
  // Each row has one fault only: the date rows use time 0, a valid midnight, and the time rows use
  // a valid date.
  struct Case {
    const char* what;
    WORD date, time;
  } cases[] = {
      {"month 0", DosDate(2000, 0, 1), 0},
      {"month 13", DosDate(2000, 13, 1), 0},
      {"day 0", DosDate(2000, 1, 0), 0},
      {"April 31", DosDate(2000, 4, 31), 0},
      {"February 29 of 2021", DosDate(2021, 2, 29), 0},
      {"February 30 of 2020", DosDate(2020, 2, 30), 0},
      {"hour 24", DosDate(2000, 1, 1), DosTime(24, 0, 0)},
      {"minute 60", DosDate(2000, 1, 1), DosTime(0, 60, 0)},
      {"seconds field 30", DosDate(2000, 1, 1), DosTime(0, 0, 60)},
  };
  for (const Case& c : cases) {
    // The marker values show whether a refused call wrote to the result.
    FILETIME result = {0x1234, 0x5678};
    EXPECT_FALSE(DosDateTimeToFileTime(c.date, c.time, &result)) << c.what;
    EXPECT_EQ(result.dwLowDateTime, 0x1234u) << c.what;  // left untouched
  }
}

// --- text --------------------------------------------------------------------

TEST(PlatformText, FormatsLikeWsprintf) {
  char buffer[1100];
  // Each call reuses the buffer, so the text is returned as a copy. The length returned must leave
  // out the NUL.
  auto format = [&buffer](const char* spec, auto... args) {
    int length = wsprintfA(buffer, spec, args...);
    EXPECT_EQ(length, (int)strlen(buffer)) << spec;
    return std::string(buffer);
  };
  EXPECT_EQ(format("%08lx", (DWORD)0xDEADBEEF), "deadbeef");
  EXPECT_EQ(format("%08lx", (DWORD)0x1F), "0000001f");
  EXPECT_EQ(format("%lx|%lx", (DWORD)0xFFFFFFFF, (DWORD)1), "ffffffff|1");
  EXPECT_EQ(format("%x %X %#x", 255u, 255u, 255u), "ff FF 0xff");
  EXPECT_EQ(format("%d %i %ld", -42, 7, (LONG)-7), "-42 7 -7");
  EXPECT_EQ(format("%u", 4000000000u), "4000000000");
  // The width includes the sign, so -42 in %05d becomes -0042, while a precision counts digits
  // alone and gives 005.
  EXPECT_EQ(format("[%5d][%-5d][%05d][%.3d]", 42, 42, -42, 5), "[   42][42   ][-0042][005]");
  EXPECT_EQ(format("%c%c", 'o', 'k'), "ok");
  EXPECT_EQ(format("100%%"), "100%");
  EXPECT_EQ(format("[%5s][%-5s][%.2s]", "ab", "ab", "abc"), "[   ab][ab   ][ab]");
  // "h" keeps the low 16 bits: 65535 is 0xFFFF, read as signed -1, and 65537 is 0x10001, which
  // leaves 1.
  EXPECT_EQ(format("%hd %hu", 65535, 65537), "-1 1");
  EXPECT_EQ(format("ZIP damaged: file %s: Bad CRC %08lx (should be %08lx).", "C:\\out\\a.txt",
                   (DWORD)0xDEADBEEF, (DWORD)0x00C0FFEE),
            "ZIP damaged: file C:\\out\\a.txt: Bad CRC deadbeef (should be 00c0ffee).");
  EXPECT_EQ(format("Insert disk number %d.", 3), "Insert disk number 3.");
}

TEST(PlatformText, FormatStopsAt1024BytesWithTheNul) {
  std::string longText(2000, 'a');
  // Larger than the 1024-byte limit, so a write beyond it lands in the filled tail and shows at
  // index 1024 instead of damaging the stack.
  char buffer[1100];
  memset(buffer, 'x', sizeof buffer);
  // 1023 characters and the NUL fill the 1024 bytes, so the %d is never reached.
  EXPECT_EQ(wsprintfA(buffer, "%s%d", longText.c_str(), 5), 1023);
  EXPECT_EQ(strlen(buffer), 1023u);
  EXPECT_EQ(buffer[1024], 'x');
  memset(buffer, 'x', sizeof buffer);
  // Padding has to obey the limit as well as copied text: one digit padded to a width of 1500 is
  // cut at the same place.
  EXPECT_EQ(wsprintfA(buffer, "%1500d", 5), 1023);
  EXPECT_EQ(buffer[1024], 'x');
}

TEST(PlatformText, StringCallsKeepWindowsResults) {
  char buffer[8];
  // The size includes the NUL: 4 leaves room for three characters, 1 for the NUL alone, and 7 is
  // the exact fit for "abcdef".
  struct Copy {
    int size;
    const char* want;
  } copies[] = {{4, "abc"}, {1, ""}, {7, "abcdef"}, {8, "abcdef"}};
  for (const Copy& c : copies) {
    memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(lstrcpynA(buffer, "abcdef", c.size), buffer);
    EXPECT_STREQ(buffer, c.want) << c.size;
  }
  memset(buffer, 'x', sizeof buffer);
  // With size 0 not even a NUL is written.
  lstrcpynA(buffer, "abcdef", 0);
  EXPECT_EQ(buffer[0], 'x');

  // The buffer is still all 'x' without a NUL, so it must become a string again before lstrcatA
  // can look for its end.
  lstrcpyA(buffer, "ab");
  EXPECT_STREQ(lstrcatA(buffer, "cd"), "abcd");
  EXPECT_EQ(lstrlenA(buffer), 4);
  EXPECT_EQ(lstrlenA(nullptr), 0);
  EXPECT_EQ(lstrcmpiA("-AUTO", "-auto"), 0);
  // Compared by plain byte values "abc" would come after "ABD", so the sign shows that case is
  // folded before ordering.
  EXPECT_LT(lstrcmpiA("abc", "ABD"), 0);
  EXPECT_GT(lstrcmpiA("abcd", "ABC"), 0);

  const char* text = "ab";
  EXPECT_EQ(CharNextA(text), text + 1);
  EXPECT_EQ(CharNextA(text + 2), text + 2);  // never past the NUL
}

TEST_F(PlatformTest, OemConversionIsIdentityUnlessMapped) {
  char text[] = "a\x81\x94z";
  ASSERT_TRUE(OemToCharBuffA(text, text, 4));
  EXPECT_STREQ(text, "a\x81\x94z");
  native::MapOemByte(0x81, 0xFC);
  // The count of 3 sets how far the conversion goes, and it works in place. 0x81 becomes 0xFC,
  // while 0x94 has no mapping and stays.
  ASSERT_TRUE(OemToCharBuffA(text, text, 3));
  EXPECT_STREQ(text, "a\xFC\x94z");
  native::Reset();
  char again[] = "\x81";
  OemToCharBuffA(again, again, 1);
  EXPECT_STREQ(again, "\x81");
}

// --- message boxes and windows --------------------------------------------

TEST_F(PlatformTest, BoxesAreAnsweredFromTheScriptThenByTheFirstButton) {
  HWND owner = (HWND)(intptr_t)0x77;
  // Answers are used up in order, one per box. The boxes after these two fall back to the first
  // button of their style, and MB_DEFBUTTON2 does not change that.
  native::ScriptAnswers({IDNO, IDCANCEL});
  EXPECT_EQ(MessageBoxA(owner, "File x already exists.", "Caption", MB_YESNOCANCEL), IDNO);
  EXPECT_EQ(MessageBoxA(owner, "second", "Caption", MB_YESNOCANCEL), IDCANCEL);
  struct Case {
    UINT style;
    int answer;
  } defaults[] = {
      {MB_OK | MB_ICONERROR, IDOK},
      {MB_OKCANCEL, IDOK},
      {MB_ICONQUESTION | MB_ABORTRETRYIGNORE, IDABORT},
      {MB_YESNO, IDYES},
      {MB_YESNOCANCEL | MB_DEFBUTTON2, IDYES},
      {MB_RETRYCANCEL, IDRETRY},
  };
  for (const Case& c : defaults) EXPECT_EQ(MessageBoxA(nullptr, "t", nullptr, c.style), c.answer);

  const auto& boxes = native::Boxes();
  // Two scripted boxes and six from the table. Index 4 is therefore the table's third row, whose
  // style must be recorded with its icon bits.
  ASSERT_EQ(boxes.size(), 8u);
  EXPECT_EQ(boxes[0].owner, owner);
  EXPECT_EQ(boxes[0].text, "File x already exists.");
  EXPECT_EQ(boxes[0].caption, "Caption");
  EXPECT_EQ(boxes[0].style, (UINT)MB_YESNOCANCEL);
  EXPECT_EQ(boxes[0].answer, IDNO);
  EXPECT_EQ(boxes[4].style, (UINT)(MB_ICONQUESTION | MB_ABORTRETRYIGNORE));
  EXPECT_EQ(boxes[4].answer, IDABORT);
  native::ClearBoxes();
  EXPECT_TRUE(native::Boxes().empty());
}

TEST_F(PlatformTest, WindowCallsAreRecorded) {
  HWND dialog = (HWND)(intptr_t)0x99;
  // The dialog handle is made up, yet the control handle keeps its id: InvalidateRect on it is
  // recorded below as item 201, while UpdateWindow on the dialog itself gives -1.
  HWND meter = GetDlgItem(dialog, 201);
  ASSERT_NE(meter, nullptr);
  EXPECT_EQ(SendDlgItemMessageA(dialog, 201, WM_USER + 2, 50, 0), 0);
  EXPECT_TRUE(InvalidateRect(meter, nullptr, FALSE));
  EXPECT_TRUE(UpdateWindow(dialog));
  const auto& calls = native::WindowCalls();
  // One record per call made here: SendDlgItemMessageA must not add a GetDlgItem record of its
  // own.
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0].op, "GetDlgItem");
  EXPECT_EQ(calls[1].op, "SendDlgItemMessageA");
  EXPECT_EQ(calls[1].item, 201);
  EXPECT_EQ(calls[1].message, (UINT)(WM_USER + 2));
  EXPECT_EQ(calls[1].wParam, (WPARAM)50);
  EXPECT_EQ(calls[2].op, "InvalidateRect");
  EXPECT_EQ(calls[2].item, 201);
  EXPECT_EQ(calls[3].op, "UpdateWindow");
  EXPECT_EQ(calls[3].item, -1);
}

// --- memory and process ----------------------------------------------------

TEST_F(PlatformTest, AllocationsAreZeroFilledCountedAndCanFail) {
  unsigned char* block = (unsigned char*)LocalAlloc(LMEM_ZEROINIT, 2068);
  ASSERT_NE(block, nullptr);
  for (int i = 0; i < 2068; ++i) ASSERT_EQ(block[i], 0) << i;
  HGLOBAL text = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 100);
  char* locked = (char*)GlobalLock(text);
  ASSERT_NE(locked, nullptr);
  // The handle can be found again from the locked pointer alone, for callers that keep only the
  // pointer.
  EXPECT_EQ(GlobalHandle(locked), text);
  EXPECT_EQ(native::OutstandingAllocations(), 2);
  // FALSE is the good result: it means the lock count has reached zero.
  EXPECT_FALSE(GlobalUnlock(text));
  EXPECT_EQ(GlobalFree(text), nullptr);
  EXPECT_EQ(LocalFree(block), nullptr);
  EXPECT_EQ(native::OutstandingAllocations(), 0);
  int local;
  EXPECT_EQ(LocalFree(&local), &local);  // not a block: handed back

  // Local and global allocations share one count. The second from here fails, and only that one,
  // so the third succeeds.
  native::FailAllocation(2);
  void* first = LocalAlloc(LPTR, 8);
  void* second = GlobalAlloc(GPTR, 8);
  void* third = LocalAlloc(LPTR, 8);
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(second, nullptr);
  EXPECT_NE(third, nullptr);

  // With true, the second allocation and those after it fail until the reset.
  native::FailAllocation(2, true);
  void* fourth = LocalAlloc(LPTR, 8);
  EXPECT_NE(fourth, nullptr);
  EXPECT_EQ(LocalAlloc(LPTR, 8), nullptr);
  EXPECT_EQ(GlobalAlloc(GHND, 8), nullptr);
  // The blocks still held are first, third and fourth; failed allocations are not counted.
  EXPECT_EQ(native::OutstandingAllocations(), 3);

  native::Reset();  // frees the three blocks still held
  EXPECT_EQ(native::OutstandingAllocations(), 0);
  // Reset also ends the lasting failure set above.
  EXPECT_NE(LocalAlloc(LPTR, 8), nullptr);
}

TEST_F(PlatformTest, ModuleNameIsCutLikeWindows) {
  native::SetModuleFileName("C:\\dir\\setup.exe");
  char buffer[32];
  EXPECT_EQ(GetModuleFileNameA(nullptr, buffer, sizeof buffer), 16u);
  EXPECT_STREQ(buffer, "C:\\dir\\setup.exe");
  // The name has 16 characters, so a 16-byte buffer holds 15 and the NUL. A result equal to the
  // size means the name was cut; 8 bytes likewise give seven characters and a result of 8.
  EXPECT_EQ(GetModuleFileNameA(nullptr, buffer, 16), 16u);
  EXPECT_STREQ(buffer, "C:\\dir\\setup.ex");
  EXPECT_EQ(GetModuleFileNameA(nullptr, buffer, 8), 8u);
  EXPECT_STREQ(buffer, "C:\\dir\\");

  // These are the values in force until a test sets its own, as the two setters below do.
  EXPECT_EQ(GetVersion(), 0x0A280105u);
  EXPECT_EQ(GetACP(), 1252u);
  native::SetVersion(0x80000004);
  native::SetCodePage(932);
  EXPECT_EQ(GetVersion(), 0x80000004u);
  EXPECT_EQ(GetACP(), 932u);
  // The load gives null here, so callers have to manage without the library.
  EXPECT_EQ(LoadLibraryA("Shell32.dll"), nullptr);
}

}  // namespace
