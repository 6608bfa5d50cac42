/*
 * Checks the sign-in limits per account and per address, passing the time in as milliseconds so
 * that nothing has to sleep.
 */
#include "sign_in_limits.h"

#include <gtest/gtest.h>

namespace devserver {
namespace {

constexpr std::int64_t kMinute = 60'000;

TEST(SignInLimits, AnAccountWaitsUntilItsOldestCountedFailureLeavesTheWindow) {
  SignInLimits limits({.per_account = 3, .per_address = 100, .window = std::chrono::minutes(10)});
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(limits.wait_seconds("10.0.0.1", "ada@example.test", i * kMinute), 0);
    limits.failed("10.0.0.1", "ada@example.test", i * kMinute);
  }
  // From any address, in any case of the e-mail.
  EXPECT_EQ(limits.wait_seconds("10.0.0.2", "ADA@example.test", 3 * kMinute), 7 * 60);
  // Half a second left rounds up to 1, since 0 would mean no wait.
  EXPECT_EQ(limits.wait_seconds("10.0.0.1", "ada@example.test", 10 * kMinute - 500), 1);
  EXPECT_EQ(limits.wait_seconds("10.0.0.1", "ada@example.test", 10 * kMinute), 0);
  EXPECT_EQ(limits.wait_seconds("10.0.0.1", "grace@example.test", 3 * kMinute), 0);

  // The failure at 0 has left, so those at 1, 2 and 10 minutes fill the limit again until minute
  // 11.
  limits.failed("10.0.0.1", "ada@example.test", 10 * kMinute);
  EXPECT_EQ(limits.wait_seconds("10.0.0.1", "ada@example.test", 10 * kMinute), 60);
  limits.succeeded("Ada@Example.test");
  EXPECT_EQ(limits.wait_seconds("10.0.0.1", "ada@example.test", 10 * kMinute), 0);
}

TEST(SignInLimits, AnAddressWaitsWhateverAccountsItTries) {
  SignInLimits limits({.per_account = 100, .per_address = 4, .window = std::chrono::minutes(10)});
  // Each account fails just once, far below its limit of 100, so only the address can cause the
  // wait.
  for (int i = 0; i < 4; ++i) limits.failed("10.0.0.1", "user" + std::to_string(i) + "@example.test", 0);
  EXPECT_EQ(limits.wait_seconds("10.0.0.1", "new@example.test", kMinute), 9 * 60);
  EXPECT_EQ(limits.wait_seconds("10.0.0.2", "new@example.test", kMinute), 0);
  limits.succeeded("user0@example.test");
  EXPECT_EQ(limits.wait_seconds("10.0.0.1", "new@example.test", kMinute), 9 * 60) << "a success elsewhere does not clear the address";
}

}  // namespace
}  // namespace devserver
