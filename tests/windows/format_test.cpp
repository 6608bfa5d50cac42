#include "windows/format.h"

#include <gtest/gtest.h>

namespace wrenfield {
namespace {

TEST(FormatTimerClock, PadsAndNeverLimitsHours) {
  const std::pair<std::int64_t, const char*> cases[] = {
      {-5, "00:00:00"}, {0, "00:00:00"}, {59, "00:00:59"}, {3600, "01:00:00"},
      {3909, "01:05:09"}, {360000, "100:00:00"}, {INT64_MIN, "00:00:00"},
  };
  for (auto [seconds, text] : cases) EXPECT_EQ(format_timer_clock(seconds), text) << seconds;
}

}  // namespace
}  // namespace wrenfield
