// UTF-8 to UTF-16 and back: the forms names take on their way to Windows.
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/unicode_text.h"

namespace {

// Checks both conversion directions against fixed byte and unit sequences: exact results for
// well-formed text, refusal or replacement for malformed text, and output that stays inside its
// buffer. The UTF-8 side goes through this helper, which passes the converter's return value out
// through result and gives back just the units it counted, or an empty vector when that value is
// negative. The reverse direction is called directly on NUL-terminated arrays.
std::vector<uint16_t> ToUtf16(const std::string& utf8, int* result, bool lenient = false,
                              int capacity = 64) {
  std::vector<uint16_t> out(capacity + 1, 0xEEEE);
  *result = Utf8ToUtf16(utf8.data(), (uint32_t)utf8.size(), out.data(), capacity, lenient);
  if (*result < 0) return {};
  return std::vector<uint16_t>(out.begin(), out.begin() + *result);
}

struct ValidCase {
  const char* label;
  std::string utf8;
  std::vector<uint16_t> utf16;
};

TEST(UnicodeText, ValidNamesConvertBothWays) {
  // Code points above U+FFFF take two units: U+1F600 less 0x10000 is 0xF600, whose upper ten bits
  // 0x3D give 0xD83D and lower ten 0x200 give 0xDE00.
  const ValidCase cases[] = {
      {"ascii", "readme.txt", {'r', 'e', 'a', 'd', 'm', 'e', '.', 't', 'x', 't'}},
      {"greek", "\xCE\xA9\xCE\xBC", {0x03A9, 0x03BC}},
      {"cyrillic", "\xD0\x96", {0x0416}},
      // U+8868 is the Shift-JIS character whose second byte is 0x5C.
      {"japanese", "\xE8\xA1\xA8", {0x8868}},
      {"arabic", "\xD8\xB9", {0x0639}},
      {"emoji", "\xF0\x9F\x98\x80", {0xD83D, 0xDE00}},
      {"last scalar", "\xF4\x8F\xBF\xBF", {0xDBFF, 0xDFFF}},
      {"before surrogates", "\xED\x9F\xBF", {0xD7FF}},
      {"after surrogates", "\xEE\x80\x80", {0xE000}},
      {"empty", "", {}},
  };
  for (const ValidCase& c : cases) {
    int result = 0;
    EXPECT_EQ(ToUtf16(c.utf8, &result), c.utf16) << c.label;
    EXPECT_EQ(result, (int)c.utf16.size()) << c.label;
    // Utf16ToUtf8 is given no input length, so the terminator is what ends its reading.
    std::vector<uint16_t> terminated = c.utf16;
    terminated.push_back(0);
    char back[64];
    EXPECT_EQ(Utf16ToUtf8(terminated.data(), back, sizeof back), (int)c.utf8.size()) << c.label;
    EXPECT_EQ(std::string(back), c.utf8) << c.label;
    EXPECT_EQ(Utf16Length(c.utf8.c_str()), (int)c.utf16.size()) << c.label;
  }
}

TEST(UnicodeText, InvalidUtf8IsRefusedOrReplaced) {
  const struct {
    const char* label;
    std::string utf8;
  } cases[] = {
      {"overlong slash", "\xC0\xAF"},
      {"overlong two-byte", "\xC1\x81"},
      {"overlong three-byte", "\xE0\x80\xAF"},
      {"overlong four-byte", "\xF0\x80\x80\xAF"},
      {"high surrogate", "\xED\xA0\x80"},
      {"low surrogate", "\xED\xBF\xBF"},
      {"above U+10FFFF", "\xF4\x90\x80\x80"},
      {"lead F5", "\xF5\x80\x80\x80"},
      {"truncated at end", "a\xE3\x81"},
      {"truncated before ascii", "\xE3\x81z"},
      {"stray continuation", "a\x80z"},
      {"lone FF", "\xFF"},
      {"NUL inside", std::string("vis\0ible", 8)},
  };
  for (const auto& c : cases) {
    int result = 0;
    ToUtf16(c.utf8, &result);
    EXPECT_EQ(result, UNICODE_INVALID) << c.label;
    // The same bytes again in lenient mode, where the conversion must succeed and show the damage
    // as a replacement character.
    std::vector<uint16_t> shown = ToUtf16(c.utf8, &result, true);
    ASSERT_GT(result, 0) << c.label;
    EXPECT_NE(std::find(shown.begin(), shown.end(), (uint16_t)REPLACEMENT_CHARACTER), shown.end())
        << c.label;
  }
  // A bad sequence costs only its own bytes: what follows still reads.
  int result = 0;
  // E3 announces three bytes but only 81 follows, so the two together become one replacement and
  // 'z' survives.
  EXPECT_EQ(ToUtf16("\xE3\x81z", &result, true),
            (std::vector<uint16_t>{REPLACEMENT_CHARACTER, 'z'}));
}

TEST(UnicodeText, OutputNeverRunsPastItsRoom) {
  int result = 0;
  // Three units and the NUL need four; a pair is never split.
  EXPECT_EQ((ToUtf16("abc", &result, false, 4), result), 3);
  // Capacity counts the terminator, so three units do not fit in three slots.
  EXPECT_EQ((ToUtf16("abc", &result, false, 3), result), UNICODE_NO_ROOM);
  EXPECT_EQ((ToUtf16("a\xF0\x9F\x98\x80", &result, false, 3), result), UNICODE_NO_ROOM);
  std::vector<uint16_t> out(4, 0xEEEE);
  Utf8ToUtf16("a\xF0\x9F\x98\x80", 5, out.data(), 3, false);
  // The low half of the pair would land in slot 2; the untouched filler shows it was not written.
  EXPECT_EQ(out[2], 0xEEEE);

  const uint16_t emoji[] = {'a', 0xD83D, 0xDE00, 0};
  char small[5];
  // One byte for 'a', four for the emoji and one for the NUL make six, so five is one short.
  EXPECT_EQ(Utf16ToUtf8(emoji, small, sizeof small), UNICODE_NO_ROOM);
  char exact[6];
  EXPECT_EQ(Utf16ToUtf8(emoji, exact, sizeof exact), 5);
}

TEST(UnicodeText, UnpairedSurrogatesFromWindowsAreRefused) {
  const uint16_t lone_high[] = {'a', 0xD800, 'b', 0};
  const uint16_t lone_low[] = {0xDC00, 0};
  // The unit after the high half is the terminator, which must not be taken as its partner, or
  // reading would go on past the array.
  const uint16_t high_at_end[] = {0xD83D, 0};
  char out[16];
  EXPECT_EQ(Utf16ToUtf8(lone_high, out, sizeof out), UNICODE_INVALID);
  EXPECT_EQ(Utf16ToUtf8(lone_low, out, sizeof out), UNICODE_INVALID);
  EXPECT_EQ(Utf16ToUtf8(high_at_end, out, sizeof out), UNICODE_INVALID);
}

}  // namespace
