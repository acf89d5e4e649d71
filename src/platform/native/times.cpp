// MS-DOS date and time words to FILETIME (100 ns units since 1601-01-01), and
// the host clock. Local time is UTC plus a zone the tests set (none by
// default), so results do not depend on the machine's time zone.
#include "platform/native/internal.h"

namespace native {
namespace detail {
namespace {

const long long kTicksPerSecond = 10000000;
// Seconds from 1601-01-01 to 1970-01-01.
const long long kSecondsBefore1970 = 11644473600LL;

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Days from 1970-01-01 to the given date (proleptic Gregorian calendar).
long long DaysSince1970(int year, int month, int day) {
  year -= month <= 2;
  long long era = (year >= 0 ? year : year - 399) / 400;
  long long yearOfEra = year - era * 400;
  long long dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  long long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

FILETIME FileTimeFromTicks(unsigned long long ticks) {
  FILETIME time;
  time.dwLowDateTime = (DWORD)ticks;
  time.dwHighDateTime = (DWORD)(ticks >> 32);
  return time;
}

}  // namespace

// UTC minus local time, in minutes, as Windows counts its zone bias.
int gZoneBiasMinutes = 0;

FILETIME FileTimeOf(const struct timespec& host) {
  long long ticks =
      ((long long)host.tv_sec + kSecondsBefore1970) * kTicksPerSecond + host.tv_nsec / 100;
  return FileTimeFromTicks(ticks < 0 ? 0 : (unsigned long long)ticks);
}

struct timespec HostTimeOf(const FILETIME& time) {
  unsigned long long ticks = ((unsigned long long)time.dwHighDateTime << 32) | time.dwLowDateTime;
  struct timespec host;
  host.tv_sec = (time_t)((long long)(ticks / kTicksPerSecond) - kSecondsBefore1970);
  host.tv_nsec = (long)(ticks % kTicksPerSecond) * 100;
  return host;
}

}  // namespace detail
}  // namespace native

// Fails, leaving *result untouched, when a field is out of range, as Windows
// does: month 0 or above 12, day 0 or past the month's end, hour above 23,
// minute above 59, seconds field above 29.
BOOL DosDateTimeToFileTime(WORD date, WORD time, FILETIME* result) {
  int year = 1980 + (date >> 9);
  int month = (date >> 5) & 0x0F;
  int day = date & 0x1F;
  int hour = time >> 11;
  int minute = (time >> 5) & 0x3F;
  int second = (time & 0x1F) * 2;
  if (!result || month < 1 || month > 12 || day < 1 ||
      day > native::detail::DaysInMonth(year, month) || hour > 23 || minute > 59 || second > 59)
    return FALSE;
  long long days = native::detail::DaysSince1970(year, month, day);
  long long seconds =
      days * 86400 + hour * 3600 + minute * 60 + second + native::detail::kSecondsBefore1970;
  *result = native::detail::FileTimeFromTicks((unsigned long long)seconds *
                                              native::detail::kTicksPerSecond);
  return TRUE;
}

// Fails where the result would fall before 1601, as Windows does.
BOOL LocalFileTimeToFileTime(const FILETIME* local, FILETIME* utc) {
  if (!local || !utc) return FALSE;
  unsigned long long ticks =
      ((unsigned long long)local->dwHighDateTime << 32) | local->dwLowDateTime;
  long long shift =
      (long long)native::detail::gZoneBiasMinutes * 60 * native::detail::kTicksPerSecond;
  if (shift < 0 && ticks < (unsigned long long)-shift) return FALSE;
  *utc = native::detail::FileTimeFromTicks(ticks + (unsigned long long)shift);
  return TRUE;
}

namespace native {
void SetTimeZoneBias(int minutes) { detail::gZoneBiasMinutes = minutes; }
}  // namespace native
