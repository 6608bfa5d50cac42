#pragma once
// The process's time zone for the life of a test object, as TZ names it.

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include <fmt/format.h>

namespace wrenfield {

class InTimeZone {
 public:
  explicit InTimeZone(const std::string& zone) {
    if (const char* tz = std::getenv("TZ")) saved_ = tz;
    setenv("TZ", zone.c_str(), 1);
    tzset();
  }
  ~InTimeZone() {
    if (saved_) setenv("TZ", saved_->c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }
  InTimeZone(const InTimeZone&) = delete;
  InTimeZone& operator=(const InTimeZone&) = delete;

 private:
  std::optional<std::string> saved_;
};

// A zone where it is now about noon, so that any hours that span the day hold for a while.
inline std::string zone_around_noon() {
  const std::time_t seconds = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  const int offset = 12 - utc.tm_hour;  // -11 to 12 hours east of UTC
  // The Etc zones count the other way round.
  return fmt::format("Etc/GMT{}{}", offset > 0 ? "-" : "+", offset < 0 ? -offset : offset);
}

}  // namespace wrenfield
