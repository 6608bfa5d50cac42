#include "core/instant.h"

#include <gtest/gtest.h>

namespace wrenfield {
namespace {

using namespace std::chrono;

Instant at(int y, unsigned mo, unsigned d, int h, int mi, int s, std::int64_t ns = 0) {
  return Instant(sys_days(year(y) / mo / d) + hours(h) + minutes(mi) + seconds(s) + nanoseconds(ns));
}

TEST(Instant, ReadsRfc3339WithAnyOffset) {
  struct Case {
    const char* text;
    std::optional<Instant> expected;
  };
  const Case cases[] = {
      {"2024-05-01T09:30:00Z", at(2024, 5, 1, 9, 30, 0)},
      {"2024-05-01T09:30:00.123Z", at(2024, 5, 1, 9, 30, 0, 123'000'000)},
      {"2024-05-01t09:30:00z", at(2024, 5, 1, 9, 30, 0)},
      {"2024-05-01T11:30:00+02:00", at(2024, 5, 1, 9, 30, 0)},
      {"2024-05-01T00:30:00-01:30", at(2024, 5, 1, 2, 0, 0)},
      {"2024-05-01T09:30:00.1234567891Z", at(2024, 5, 1, 9, 30, 0, 123'456'789)},
      {"2024-02-29T00:00:00Z", at(2024, 2, 29, 0, 0, 0)},
      {"2023-02-29T00:00:00Z", std::nullopt},
      {"2024-05-01 09:30:00Z", std::nullopt},
      {"2024-05-01T09:30:00", std::nullopt},
      {"2024-05-01T09:30Z", std::nullopt},
      {"2024-05-01T24:00:00Z", std::nullopt},
      {"2024-05-01T09:30:00.Z", std::nullopt},
      {"2024-05-01T09:30:00Z ", std::nullopt},
      {"2024-05-01T09:30:00+2:00", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_rfc3339(c.text), c.expected) << c.text;
}

TEST(Instant, WritesUtcWithTheShortestExactFraction) {
  EXPECT_EQ(format_rfc3339(at(2025, 3, 4, 9, 15, 0)), "2025-03-04T09:15:00Z");
  EXPECT_EQ(format_rfc3339(at(2025, 1, 2, 3, 4, 5, 250'000'000)), "2025-01-02T03:04:05.250Z");
  EXPECT_EQ(format_rfc3339(at(2025, 1, 2, 3, 4, 5, 120'000'000)), "2025-01-02T03:04:05.120Z");
  EXPECT_EQ(format_rfc3339(at(2025, 1, 2, 3, 4, 5, 1'000)), "2025-01-02T03:04:05.000001Z");
  EXPECT_EQ(format_rfc3339(at(2025, 1, 2, 3, 4, 5, 1)), "2025-01-02T03:04:05.000000001Z");
  EXPECT_EQ(format_rfc3339(Instant{}), "1970-01-01T00:00:00Z");
}

TEST(Instant, ReadsEveryYearItCanHoldAndRefusesTheRestWithoutWrapping) {
  // Nanoseconds since 1970 in 64 bits reach from 1677-09-21T00:12:43.145224192Z to
  // 2262-04-11T23:47:16.854775807Z.
  struct Case {
    const char* text;
    std::optional<Instant> expected;
  };
  const Case cases[] = {
      {"2262-04-11T23:47:16.854775807Z", Instant::max()},
      {"1677-09-21T00:12:43.145224192Z", Instant::min()},
      {"2262-04-11T23:47:16.854775808Z", std::nullopt},
      {"2262-04-12T00:00:00Z", std::nullopt},
      {"2262-04-11T23:47:17Z", std::nullopt},
      {"2262-04-12T01:00:00+02:00", at(2262, 4, 11, 23, 0, 0)},
      {"3000-01-01T00:00:00Z", std::nullopt},
      {"9999-12-31T23:59:59.999999999Z", std::nullopt},
      {"0001-01-01T00:00:00Z", std::nullopt},
      {"0000-01-01T00:00:00+23:59", std::nullopt},
      {"1677-09-21T00:12:43.145224191Z", std::nullopt},
      {"1677-09-21T00:12:44Z", Instant::min() + nanoseconds(854'775'808)},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_rfc3339(c.text), c.expected) << c.text;
}

TEST(Instant, WritesAndMeasuresAtTheEndsOfTheRange) {
  EXPECT_EQ(format_rfc3339(Instant::max()), "2262-04-11T23:47:16.854775807Z");
  EXPECT_EQ(format_rfc3339(Instant::min()), "1677-09-21T00:12:43.145224192Z");
  EXPECT_EQ(whole_seconds_between(Instant::min(), Instant::max()), 18'446'744'073);
  EXPECT_EQ(whole_seconds_between(Instant::max(), Instant::min()), -18'446'744'073);
  EXPECT_EQ(whole_seconds_between(at(2024, 1, 1, 0, 0, 0, 900'000'000), at(2024, 1, 1, 0, 0, 2, 100'000'000)), 1);
  EXPECT_EQ(whole_seconds_between(at(2024, 1, 1, 0, 0, 2, 100'000'000), at(2024, 1, 1, 0, 0, 0, 900'000'000)), -1);
  EXPECT_EQ(whole_seconds_between(at(2024, 1, 1, 0, 0, 0, 500'000'000), at(2024, 1, 1, 0, 0, 0, 100'000'000)), 0);
}

TEST(Instant, RoundTrips) {
  for (const char* text : {"1999-12-31T23:59:59.999999999Z", "2038-01-19T03:14:08Z", "2024-05-01T09:30:00.5Z"}) {
    auto parsed = parse_rfc3339(text);
    ASSERT_TRUE(parsed) << text;
    EXPECT_EQ(parse_rfc3339(format_rfc3339(*parsed)), parsed);
  }
}

}  // namespace
}  // namespace wrenfield
