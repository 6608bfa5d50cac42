#pragma once
// The client for the service's server: one request per function, each answer turned into data
// or into one line fit to show the user. Keeps no state: callers pass the server and the token.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/json.h"
#include "domain.h"
#include "server_sync/pb/http_client.h"

namespace wrenfield::pb {

struct SignedIn {
  std::string token;
  Json record = Json::object();  // the user record; empty when the answer had none
};

struct TimerPair {
  std::optional<TimeEntry> entry;
  std::optional<TimeEntry> held;
};

enum class StopKind { stop, pause, break_ };

struct ProjectsPage {
  std::vector<SelectableProject> items;
  std::uint32_t total_pages = 1;
};

Result<SignedIn> sign_in(HttpClient& http, std::string_view server, std::string_view email, std::string_view password);
// Nothing when the server refused the token (401).
Result<std::optional<SignedIn>> auth_refresh(HttpClient& http, std::string_view server, std::string_view token);
Result<TimerPair> timer_current(HttpClient& http, std::string_view server, std::string_view token);
// A start: the project (may be empty), the description and the seconds the session carries; the
// entry that continues a session also names its task, billing and rate.
struct StartRequest {
  std::string project;
  std::string description;
  std::int64_t carried_sec = 0;
  std::optional<std::string> task;
  std::optional<bool> billable;
  std::optional<double> rate;
};

Result<TimerPair> timer_start(HttpClient& http, std::string_view server, std::string_view token,
                              const StartRequest& request);
Result<TimerPair> timer_start(HttpClient& http, std::string_view server, std::string_view token,
                              std::string_view project, std::string_view description, std::int64_t carried_sec);
// `break_minutes` is read for a break only.
Result<TimerPair> timer_stop(HttpClient& http, std::string_view server, std::string_view token, StopKind kind,
                             std::uint32_t break_minutes = 0);
Result<TimerPair> timer_resume(HttpClient& http, std::string_view server, std::string_view token);
// Ends an entry at `end` through a record update; answers the updated record.
Result<Json> end_entry(HttpClient& http, std::string_view server, std::string_view token, std::string_view id,
                       Instant end, std::int64_t duration_sec);
// An entry already gone (404) counts as deleted.
Result<> delete_entry(HttpClient& http, std::string_view server, std::string_view token, std::string_view id);
Result<ProjectsPage> list_selectable_projects(HttpClient& http, std::string_view server, std::string_view token,
                                              std::uint32_t page);

// The text for an unexpected status, e.g. "The server answered with HTTP 404 Not Found.".
std::string describe_status(long status, bool password_sign_in);

// What a failed answer says of itself, when it is the server's JSON: its "message", and its own
// code for the failure (a top-level "code" text, else the first field's "code" under "data").
struct Refusal {
  std::optional<std::string> message;
  std::string code;
};
Refusal read_refusal(std::string_view body);
TimerPair parse_timer_response(const Json& value);
SelectableProject project_from_record(const Json& record);
// application/x-www-form-urlencoded: a space becomes "+".
std::string form_encode(std::string_view text);
// The query of one page of the active, unarchived projects, sorted by name with their clients.
std::string projects_query(std::uint32_t page);

}  // namespace wrenfield::pb
