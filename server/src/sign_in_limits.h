#pragma once
// Failed sign-ins, counted per address and per account over a sliding window: past a limit,
// every attempt waits until the oldest counted failure leaves the window, so that passwords
// cannot be tried at the speed of the hash.
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>

namespace devserver {

struct FailedSignInLimits {
  std::size_t per_account = 10;
  std::size_t per_address = 30;
  std::chrono::milliseconds window = std::chrono::minutes(10);
};

class SignInLimits {
 public:
  explicit SignInLimits(FailedSignInLimits limits = {}) : limits_(limits) {}

  // Whole seconds to wait before an attempt on `account` from `address` may run; 0 when it may
  // run now. Accounts compare without regard to ASCII case, as e-mails do. Any thread.
  std::int64_t wait_seconds(const std::string& address, const std::string& account, std::int64_t now_ms);
  // Counts a failed attempt. Any thread.
  void failed(const std::string& address, const std::string& account, std::int64_t now_ms);
  // A right password clears the account's failures (not the address's). Any thread.
  void succeeded(const std::string& account);

 private:
  using Failures = std::map<std::string, std::deque<std::int64_t>>;
  void forget_before(std::int64_t oldest_ms);

  FailedSignInLimits limits_;
  std::mutex mutex_;
  Failures accounts_;
  Failures addresses_;
};

}  // namespace devserver
