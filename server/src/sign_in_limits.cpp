/*
 * Keeps the times of failed sign-ins in two maps, one by lower-cased account and one by address,
 * under one mutex. wait_seconds answers from these times, which failed adds to and succeeded
 * clears for the account. Old times are dropped on each wait_seconds call.
 */
#include "sign_in_limits.h"

#include <algorithm>

namespace devserver {
namespace {

std::string account_key(const std::string& account) {
  std::string key = account;
  std::ranges::transform(key, key.begin(), [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; });
  return key;
}

}  // namespace

// The caller must hold mutex_. Times are appended as they come, so the front is taken as the
// oldest.
void SignInLimits::forget_before(std::int64_t oldest_ms) {
  for (Failures* failures : {&accounts_, &addresses_}) {
    for (auto it = failures->begin(); it != failures->end();) {
      auto& times = it->second;
      while (!times.empty() && times.front() < oldest_ms) times.pop_front();
      it = times.empty() ? failures->erase(it) : std::next(it);
    }
  }
}

std::int64_t SignInLimits::wait_seconds(const std::string& address, const std::string& account, std::int64_t now_ms) {
  const std::int64_t window_ms = limits_.window.count();
  std::lock_guard lock(mutex_);
  forget_before(now_ms - window_ms);
  std::int64_t wait_ms = 0;
  auto check = [&](const Failures& failures, const std::string& key, std::size_t limit) {
    const auto it = failures.find(key);
    if (it == failures.end() || it->second.size() < limit) return;
    // The attempt may run once enough failures have left the window to bring the count under it.
    const std::int64_t freed_at = it->second[it->second.size() - limit] + window_ms;
    // With a limit of 10 and 12 failures the index is 2: once the third oldest expires, nine
    // remain. The longer of the two waits wins.
    wait_ms = std::max(wait_ms, freed_at - now_ms);
  };
  check(accounts_, account_key(account), limits_.per_account);
  check(addresses_, address, limits_.per_address);
  // Rounds up, so 1 ms left gives 1 second and not 0, which would mean go ahead.
  return (wait_ms + 999) / 1000;
}

void SignInLimits::failed(const std::string& address, const std::string& account, std::int64_t now_ms) {
  std::lock_guard lock(mutex_);
  accounts_[account_key(account)].push_back(now_ms);
  addresses_[address].push_back(now_ms);
}

void SignInLimits::succeeded(const std::string& account) {
  std::lock_guard lock(mutex_);
  accounts_.erase(account_key(account));
}

}  // namespace devserver
