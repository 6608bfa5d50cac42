#pragma once
// Fault injection for tests: canned answers, delays, closed streams and refused connections.
// Only present when the server runs with --test-faults, and only reachable from loopback.
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <httplib.h>

#include "realtime.h"

namespace devserver {

struct FaultRule {
  std::string method;  // empty: any method
  std::string path;    // exact path, or a prefix when it ends with "*"
  std::optional<int> status;
  std::optional<std::string> body;  // sent as is; a JSON value is sent as JSON
  int delay_ms = 0;
  int times = -1;  // how many requests it applies to; -1: until cleared
};

class Faults {
 public:
  // `refuse` stops accepting connections for the given time (the server reopens its port after).
  Faults(RealtimeHub& hub, std::function<void(std::chrono::milliseconds)> refuse)
      : hub_(hub), refuse_(std::move(refuse)) {}

  // The pre-routing step: delays, and answers for the route when a rule says so.
  httplib::Server::HandlerResponse apply(const httplib::Request& req, httplib::Response& res);
  void add_routes(httplib::Server& server);

 private:
  std::optional<FaultRule> take(const std::string& method, const std::string& path);

  RealtimeHub& hub_;
  std::function<void(std::chrono::milliseconds)> refuse_;
  std::mutex mutex_;
  std::vector<FaultRule> rules_;
};

}  // namespace devserver
