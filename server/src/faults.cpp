/*
 * Holds a list of rules that delay or replace the server's answers, and the routes that edit it.
 * For each request apply asks take for the first rule that matches; with none, or with a delay
 * only, the real route still runs. Request threads share the list, so it is touched only under
 * mutex_, and the sleep comes after take has released it. The routes capture `this`, so the object
 * must outlive the server's handlers.
 */
#include "faults.h"

#include <thread>

#include "http.h"

namespace devserver {
namespace {

constexpr std::string_view kPrefix = "/api/_test/";

bool matches(const FaultRule& rule, const std::string& method, const std::string& path) {
  if (!rule.method.empty() && rule.method != method) return false;
  if (rule.path.ends_with('*')) return path.starts_with(std::string_view(rule.path).substr(0, rule.path.size() - 1));
  return rule.path == path;
}

}  // namespace

std::optional<FaultRule> Faults::take(const std::string& method, const std::string& path) {
  std::lock_guard lock(mutex_);
  for (auto it = rules_.begin(); it != rules_.end(); ++it) {
    if (!matches(*it, method, path)) continue;
    // Copied first, since erase destroys the stored rule and the caller uses it after the lock is
    // gone. A rule with times 2 drops to 1 and is removed on its second match; -1 is not counted
    // down.
    FaultRule rule = *it;
    if (it->times > 0 && --it->times == 0) rules_.erase(it);
    return rule;
  }
  return std::nullopt;
}

httplib::Server::HandlerResponse Faults::apply(const httplib::Request& req, httplib::Response& res) {
  // The control routes are exempt so that a rule for "*" can't block its own removal, and
  // preflight requests don't use up a rule's `times`.
  if (req.path.starts_with(kPrefix) || req.method == "OPTIONS") return httplib::Server::HandlerResponse::Unhandled;
  auto rule = take(req.method, req.path);
  if (!rule) return httplib::Server::HandlerResponse::Unhandled;
  if (rule->delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(rule->delay_ms));
  if (!rule->status && !rule->body) return httplib::Server::HandlerResponse::Unhandled;
  res.status = rule->status.value_or(200);
  const std::string body = rule->body.value_or("");
  // Parsed without exceptions, just to choose the content type: {"a":1} and 42 go out as JSON,
  // oops as plain text.
  const bool is_json = !body.empty() && !nlohmann::json::parse(body, nullptr, false).is_discarded();
  res.set_content(body, is_json ? "application/json" : "text/plain");
  return httplib::Server::HandlerResponse::Handled;
}

void Faults::add_routes(httplib::Server& server) {
  auto guarded = [](auto handler) {
    return [handler](const httplib::Request& req, httplib::Response& res) {
      if (!is_loopback(req)) return send_error(res, ApiError{403, "Fault injection is for loopback only.", nlohmann::json::object()});
      handler(req, res);
    };
  };
  server.Post("/api/_test/faults", guarded([this](const httplib::Request& req, httplib::Response& res) {
    auto body = read_body(req);
    if (!body) return send_error(res, body.error());
    FaultRule rule;
    rule.method = body->value("method", "");
    rule.path = body->value("path", "");
    if (rule.path.empty()) return send_error(res, bad_request("A fault needs a path."));
    if (body->contains("status") && (*body)["status"].is_number_integer()) rule.status = (*body)["status"].get<int>();
    if (body->contains("body")) {
      const auto& b = (*body)["body"];
      // A JSON string is stored without its quotes, other values as their JSON text.
      rule.body = b.is_string() ? b.get<std::string>() : b.dump();
    }
    rule.delay_ms = body->value("delayMs", 0);
    rule.times = body->value("times", -1);
    if (rule.times == 0) return send_error(res, bad_request("\"times\" must be positive, or left out."));
    std::lock_guard lock(mutex_);
    rules_.push_back(std::move(rule));
    res.status = 204;
  }));
  server.Delete("/api/_test/faults", guarded([this](const httplib::Request&, httplib::Response& res) {
    std::lock_guard lock(mutex_);
    rules_.clear();
    res.status = 204;
  }));
  server.Post("/api/_test/realtime/close", guarded([this](const httplib::Request&, httplib::Response& res) {
    hub_.close_all();
    res.status = 204;
  }));
  server.Post("/api/_test/refuse", guarded([this](const httplib::Request& req, httplib::Response& res) {
    auto body = read_body(req);
    if (!body) return send_error(res, body.error());
    const int ms = body->value("ms", 0);
    if (ms <= 0) return send_error(res, bad_request("\"ms\" must be positive."));
    refuse_(std::chrono::milliseconds(ms));
    res.status = 204;
  }));
}

}  // namespace devserver
