#pragma once
// The session rules behind the timer routes: one running entry at a time, a pause or a break
// holds the last entry, and resuming starts a new entry that carries the session's seconds.
#include <string>

#include <nlohmann/json.hpp>

#include "error.h"
#include "records.h"

namespace devserver {

class Timer {
 public:
  explicit Timer(Records& records) : records_(records) {}

  // Each for the signed-in user `viewer`. Any thread; every operation is one transaction.
  Result<nlohmann::json> current(const std::string& viewer);
  Result<nlohmann::json> start(const std::string& viewer, const nlohmann::json& body);
  Result<nlohmann::json> stop(const std::string& viewer, const nlohmann::json& body);
  Result<nlohmann::json> resume(const std::string& viewer, const nlohmann::json& body);

 private:
  struct Started {
    nlohmann::json entry;
    std::vector<nlohmann::json> stopped;
  };
  Result<std::vector<nlohmann::json>> running(const std::string& viewer);
  Result<std::optional<nlohmann::json>> held(const std::string& viewer);
  Result<std::vector<nlohmann::json>> stop_all(const std::string& viewer, std::int64_t at_ms, const std::string& hold,
                                               const std::string& break_until);
  Result<void> clear_holds(const std::string& viewer);
  Result<Started> start_entry(const std::string& viewer, const nlohmann::json& body);
  nlohmann::json shown(const nlohmann::json& entry, const std::string& viewer);

  Records& records_;
};

}  // namespace devserver
