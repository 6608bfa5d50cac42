/*
 * Reads the system clock, hands out strictly increasing stamps, and converts between milliseconds
 * since the epoch and UTC text. parse_time checks the text by position, turns the date into a day
 * count with days_from_civil and adds the time of day less the zone offset. format_time goes the
 * other way through <chrono>. The one piece of shared state is last_stamp, an atomic that
 * next_stamp_ms advances without a lock.
 */
#include "clock.h"

#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>

namespace devserver {
namespace {

std::atomic<std::int64_t> last_stamp{0};

bool read_digits(std::string_view text, std::size_t pos, std::size_t count, int& out) {
  if (pos + count > text.size()) return false;
  auto [ptr, ec] = std::from_chars(text.data() + pos, text.data() + pos + count, out);
  return ec == std::errc() && ptr == text.data() + pos + count;
}

// Days since 1970-01-01 for a proleptic Gregorian date.
std::int64_t days_from_civil(int y, unsigned m, unsigned d) {
  // Starting the year in March puts the leap day last, so one formula covers the month lengths.
  // For 2024-05-01: era 5, yoe 24, doy 61, doe 8827, giving 730485 + 8827 - 719468 = 19844 days.
  y -= m <= 2;
  // Integer division truncates toward zero, so negative years are shifted first: January of year 0
  // becomes y = -1, then era -1 and yoe 399.
  const int era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return static_cast<std::int64_t>(era) * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

}  // namespace

std::int64_t now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::int64_t next_stamp_ms() {
  std::int64_t now = now_ms();
  std::int64_t prev = last_stamp.load();
  while (true) {
    // With prev at 1000 and the clock at 1000 or behind it, the stamp is 1001. A failed exchange
    // loads the newer value into prev, and the candidate is worked out again.
    std::int64_t candidate = now > prev ? now : prev + 1;
    if (last_stamp.compare_exchange_weak(prev, candidate)) return candidate;
  }
}

std::string format_time(std::int64_t ms) {
  using namespace std::chrono;
  const sys_time<milliseconds> tp{milliseconds{ms}};
  // Rounds down, not toward zero, so -1 gives 1969-12-31 23:59:59.999Z.
  const auto day = floor<days>(tp);
  const year_month_day ymd{day};
  const hh_mm_ss hms{tp - day};
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u %02lld:%02lld:%02lld.%03lldZ", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<long long>(hms.hours().count()), static_cast<long long>(hms.minutes().count()),
                static_cast<long long>(hms.seconds().count()), static_cast<long long>(hms.subseconds().count()));
  return buf;
}

std::optional<std::int64_t> parse_time(std::string_view text) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!read_digits(text, 0, 4, year) || text.size() < 10 || text[4] != '-' || text[7] != '-' ||
      !read_digits(text, 5, 2, month) || !read_digits(text, 8, 2, day))
    return std::nullopt;
  if (month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
  std::size_t pos = 10;
  std::int64_t millis = 0;
  std::int64_t offset_min = 0;
  if (pos < text.size()) {
    if (text[pos] != 'T' && text[pos] != 't' && text[pos] != ' ') return std::nullopt;
    if (!read_digits(text, pos + 1, 2, hour) || text.size() < pos + 9 || text[pos + 3] != ':' ||
        !read_digits(text, pos + 4, 2, minute) || text[pos + 6] != ':' || !read_digits(text, pos + 7, 2, second))
      return std::nullopt;
    if (hour > 23 || minute > 59 || second > 60) return std::nullopt;
    pos += 9;
    if (pos < text.size() && text[pos] == '.') {
      ++pos;
      int digits = 0;
      std::int64_t scale = 100;
      while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        // ".5" gives 500 and ".1239" gives 123: digits past the third are read but dropped, not
        // rounded.
        if (digits < 3) millis += (text[pos] - '0') * scale, scale /= 10;
        ++digits, ++pos;
      }
      if (digits == 0) return std::nullopt;
    }
    if (pos < text.size()) {
      const char zone = text[pos];
      if ((zone == 'Z' || zone == 'z') && pos + 1 == text.size()) {
        pos += 1;
      } else if ((zone == '+' || zone == '-') && text.size() == pos + 6 && text[pos + 3] == ':') {
        int oh = 0, om = 0;
        if (!read_digits(text, pos + 1, 2, oh) || !read_digits(text, pos + 4, 2, om)) return std::nullopt;
        offset_min = (zone == '+' ? 1 : -1) * (oh * 60 + om);
        pos += 6;
      } else {
        return std::nullopt;
      }
    }
  }
  const std::int64_t days = days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
  // A positive offset is ahead of UTC, so it is subtracted: 09:30:00+02:00 is 07:30:00Z. Text
  // without a zone keeps offset 0 and is read as UTC.
  return ((days * 24 + hour) * 60 + minute - offset_min) * 60'000 + second * 1000LL + millis;
}

}  // namespace devserver
