/*
 * Talks to the server's sign-in, timer, time entry and project endpoints through a shared
 * HttpClient. Each call builds its request with send, turns an unexpected status into an Error
 * with refusal, and reads the JSON answer into a SignedIn, TimerPair, ProjectsPage or plain
 * record. Nothing is remembered between calls: server and token are passed in each time. Transport
 * errors go up unchanged. Some statuses have a meaning of their own, such as 401 in auth_refresh
 * and 404 in delete_entry.
 */
#include "server_sync/pb/pb.h"

#include <algorithm>
#include <cctype>

namespace wrenfield::pb {
namespace {

bool success(long status) { return status >= 200 && status <= 299; }

// The token goes out bare, with no scheme word such as "Bearer" before it.
std::string authorization(std::string_view token) { return fmt::format("Authorization: {}", token); }

Result<HttpResponse> send(HttpClient& http, std::string method, std::string_view server, std::string_view path,
                          std::optional<std::string_view> token, std::optional<Json> body = std::nullopt) {
  // `server` and `path` are joined as they stand. The paths used here start with a slash, so a
  // server ending in one would give two.
  HttpRequest request{std::move(method), fmt::format("{}{}", server, path), {}, std::nullopt};
  if (token) request.headers.push_back(authorization(*token));
  if (body) request.body = body->dump();
  return http.send(request);
}

// A body that must be JSON, failing with the decoder's own description.
Result<Json> decode(const std::string& body) {
  Json value = parse_outside_json(body);
  if (value.is_discarded()) return fail(ErrorKind::network, "error decoding response body: expected a JSON value");
  return value;
}

// Unlike decode, gives no error of its own, so that sign_in, timer_start and timer_resume can each
// name the answer that was bad.
std::optional<Json> parse_text(const std::string& body) {
  Json value = parse_outside_json(body);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

// The failure of an answer with an unexpected status. `own_message`: the server's "message" is
// the text when it gives one.
Error refusal(const HttpResponse& response, bool password_sign_in, bool own_message = false) {
  // A body that is not a JSON object yields neither message nor code, and the error then rests on
  // the status alone.
  const Refusal said = read_refusal(response.body);
  std::string text = own_message && said.message ? *said.message : describe_status(response.status, password_sign_in);
  return Error::http(static_cast<int>(response.status), std::move(text), said.code);
}

std::optional<TimeEntry> entry_at(const Json& value, std::string_view key) {
  const auto it = value.find(key);
  // A missing key, null, any other non-object and {} all mean that there is no such entry.
  if (it == value.end() || !it->is_object() || it->empty()) return std::nullopt;
  return TimeEntry::from_record(*it);
}

// Never fails: a missing or malformed record becomes {}, and str is lenient too, so a caller that
// depends on the token has to check it.
SignedIn signed_in_from(const Json& answer) {
  SignedIn result{str(answer, "token"), Json::object()};
  if (answer.is_object()) {
    const auto it = answer.find("record");
    if (it != answer.end() && it->is_object()) result.record = *it;
  }
  return result;
}

// Takes the whole Result so that callers can pass on what send returned, failed or not. An answer
// without entries is a valid, empty pair.
Result<TimerPair> timer_answer(const Result<HttpResponse>& response) {
  if (!response) return std::unexpected(response.error());
  if (!success(response->status)) return fail(refusal(*response, false));
  return parse_timer_response(TRY(decode(response->body)));
}

}  // namespace

Refusal read_refusal(std::string_view body) {
  Refusal said;
  const Json value = parse_outside_json(body);
  if (!value.is_object()) return said;
  if (const auto message = value.find("message"); message != value.end() && message->is_string()) {
    said.message = message->get<std::string>();
  }
  // Only a string counts as the code. For {"code": 400, "message": "m", "data": {"email": {"code":
  // "validation_required"}}} the number is passed over and the first field in "data" with a string
  // code gives "validation_required".
  if (const auto code = value.find("code"); code != value.end() && code->is_string()) {
    said.code = code->get<std::string>();
  } else if (const auto data = value.find("data"); data != value.end() && data->is_object()) {
    for (const auto& [field, detail] : data->items()) {
      if (detail.is_object() && detail.contains("code") && detail["code"].is_string()) {
        said.code = detail["code"].get<std::string>();
        break;
      }
    }
  }
  return said;
}

TimerPair parse_timer_response(const Json& value) {
  if (!value.is_object()) return {};
  return TimerPair{entry_at(value, "entry"), entry_at(value, "held")};
}

Result<SignedIn> sign_in(HttpClient& http, std::string_view server, std::string_view email, std::string_view password) {
  const auto response = TRY(send(http, "POST", server, "/api/collections/users/auth-with-password", std::nullopt,
                                 Json{{"identity", std::string(email)}, {"password", std::string(password)}}));
  // For a 403 the server's own message is preferred; other statuses get the wording for a password
  // sign-in.
  if (!success(response.status)) return fail(refusal(response, true, response.status == 403));
  auto body = parse_text(response.body);
  if (!body) return fail(ErrorKind::network, "bad auth response");
  return signed_in_from(*body);
}

// Three outcomes: a value is the refreshed session, an empty optional means the server rejected
// the token with 401, and an error is any other failure, such as a lost network. Callers can thus
// keep the session when the server merely could not be reached.
Result<std::optional<SignedIn>> auth_refresh(HttpClient& http, std::string_view server, std::string_view token) {
  const auto response = TRY(send(http, "POST", server, "/api/collections/users/auth-refresh", token));
  if (response.status == 401) return std::optional<SignedIn>();
  if (!success(response.status)) return fail(refusal(response, false));
  return std::optional(signed_in_from(TRY(decode(response.body))));
}

Result<TimerPair> timer_current(HttpClient& http, std::string_view server, std::string_view token) {
  auto response = send(http, "GET", server, "/api/nimbic/timer/current", token);
  // Gives a 401 fixed text and leaves the body unread; timer_answer handles the rest, transport
  // errors included.
  if (response && response->status == 401) return fail(Error::http(401, "unauthorized"));
  return timer_answer(response);
}

Result<TimerPair> timer_start(HttpClient& http, std::string_view server, std::string_view token,
                              std::string_view project, std::string_view description, std::int64_t carried_sec) {
  // The fields not named here keep their StartRequest defaults.
  return timer_start(http, server, token, StartRequest{std::string(project), std::string(description), carried_sec});
}

Result<TimerPair> timer_start(HttpClient& http, std::string_view server, std::string_view token,
                              const StartRequest& request) {
  // Negative carried time is sent as 0, so -5 becomes 0 and 90 stays 90.
  Json body = {{"project", request.project}, {"description", request.description}, {"source", "desktop"},
               {"carriedSec", std::max<std::int64_t>(request.carried_sec, 0)}};
  // Unset options are left out of the body instead of being sent as null.
  if (request.task) body["task"] = *request.task;
  if (request.billable) body["billable"] = *request.billable;
  if (request.rate) body["rate"] = *request.rate;
  const auto response = TRY(send(http, "POST", server, "/api/nimbic/timer/start", token, std::move(body)));
  if (!success(response.status)) {
    Error refused = refusal(response, false);
    // The server says so only in its words.
    std::string lower = response.body;
    // Lowercased so that the search below ignores case. The unsigned char parameter matters:
    // std::tolower is undefined for negative values, which bytes above 127 can be as plain char.
    std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (response.status == 400 && lower.find("timer is already running") != std::string::npos) {
      // Only the text is replaced; the status and code from refusal stay.
      refused.message = "A timer is already running.";
    }
    return fail(std::move(refused));
  }
  auto answer = parse_text(response.body);
  if (!answer) return fail(ErrorKind::network, "bad timer/start response");
  TimerPair pair = parse_timer_response(*answer);
  // A start must yield a running entry, so an empty pair is a failure here, unlike in
  // timer_current, timer_stop and timer_resume.
  if (!pair.entry) return fail(ErrorKind::network, "The server did not return the started timer.");
  return pair;
}

Result<TimerPair> timer_stop(HttpClient& http, std::string_view server, std::string_view token, StopKind kind,
                             std::uint32_t break_minutes) {
  // Starts as an object because a plain stop adds no key, and a default Json would be sent as null
  // instead of {}. break_minutes is used only for a break.
  Json body = Json::object();
  if (kind == StopKind::pause) body["hold"] = "pause";
  if (kind == StopKind::break_) {
    body["hold"] = "break";
    body["breakMin"] = break_minutes;
  }
  return timer_answer(send(http, "POST", server, "/api/nimbic/timer/stop", token, std::move(body)));
}

Result<TimerPair> timer_resume(HttpClient& http, std::string_view server, std::string_view token) {
  const auto response = TRY(send(http, "POST", server, "/api/nimbic/timer/resume", token, Json{{"source", "desktop"}}));
  // On a 400 the server's own message is shown if there is one; other statuses get the standard
  // wording.
  if (!success(response.status)) return fail(refusal(response, false, response.status == 400));
  auto answer = parse_text(response.body);
  if (!answer) return fail(ErrorKind::network, "bad timer/resume response");
  return parse_timer_response(*answer);
}

Result<Json> end_entry(HttpClient& http, std::string_view server, std::string_view token, std::string_view id,
                       Instant end, std::int64_t duration_sec) {
  // The id becomes part of the URL path, so text with a slash or question mark is turned away
  // before any request is made.
  if (!is_record_id(id)) return fail(ErrorKind::invalid_input, "not a record id: {}", id);
  // The duration is sent as the caller worked it out, not derived from `end`; a negative one
  // becomes 0.
  const auto response = TRY(send(http, "PATCH", server, fmt::format("/api/collections/time_entries/records/{}", id), token,
                                 Json{{"end", format_rfc3339(end)}, {"durationSec", std::max<std::int64_t>(duration_sec, 0)}}));
  if (!success(response.status)) return fail(refusal(response, false));
  auto record = TRY(decode(response.body));
  if (!record.is_object()) return fail(ErrorKind::network, "The server did not return the changed entry.");
  return record;
}

Result<> delete_entry(HttpClient& http, std::string_view server, std::string_view token, std::string_view id) {
  const auto response = TRY(send(http, "DELETE", server, fmt::format("/api/collections/time_entries/records/{}", id), token));
  // A 404 means that the entry is already gone, so repeating a delete succeeds.
  if (success(response.status) || response.status == 404) return {};
  return fail(refusal(response, false));
}

// Form encoding byte by byte: "a = b" becomes "a+%3D+b", and "é" in UTF-8 becomes "%C3%A9". The
// unsigned char keeps bytes above 127 in the range std::isalnum accepts and prints them as two hex
// digits.
std::string form_encode(std::string_view text) {
  std::string out;
  for (const unsigned char c : text) {
    if (std::isalnum(c) || c == '*' || c == '-' || c == '.' || c == '_') {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += fmt::format("%{:02X}", c);
    }
  }
  return out;
}

// The filter must be encoded, since its && would otherwise split the query into further
// parameters. expand=client brings along the client record from which project_from_record takes
// the name. With 200 a page, 450 matching projects fill three pages.
std::string projects_query(std::uint32_t page) {
  return fmt::format("page={}&perPage=200&sort=name&expand=client&filter={}", page,
                     form_encode("archived = false && status = \"active\""));
}

SelectableProject project_from_record(const Json& record) {
  SelectableProject project{str(record, "id"), str(record, "name"), str(record, "client"), std::nullopt, false};
  if (const auto archived = record.find("archived"); archived != record.end() && archived->is_boolean()) {
    // A missing or non-boolean flag leaves the project counted as not archived.
    project.archived = archived->get<bool>();
  }
  if (const auto expand = record.find("expand"); expand != record.end() && expand->is_object()) {
    if (const auto client = expand->find("client"); client != expand->end() && client->is_object()) {
      // Set only when the client record came with the answer; otherwise client_name stays empty
      // although `client` may hold an id.
      project.client_name = str(*client, "name");
    }
  }
  return project;
}

Result<ProjectsPage> list_selectable_projects(HttpClient& http, std::string_view server, std::string_view token,
                                              std::uint32_t page) {
  const auto response =
      TRY(send(http, "GET", server, fmt::format("/api/collections/projects/records?{}", projects_query(page)), token));
  if (!success(response.status)) return fail(refusal(response, false));
  const auto body = TRY(decode(response.body));

  ProjectsPage result;
  // Valid JSON of another shape gives a default page, not an error; likewise, items that are not
  // objects are skipped below.
  if (!body.is_object()) return result;
  if (const auto items = body.find("items"); items != body.end() && items->is_array()) {
    for (const auto& item : *items) {
      if (item.is_object()) result.items.push_back(project_from_record(item));
    }
  }
  if (const auto total = body.find("totalPages"); total != body.end() && total->is_number_integer()) {
    const auto pages = total->get<std::int64_t>();
    // A negative count leaves the default in place, and one above UINT32_MAX is capped so that the
    // cast cannot wrap to a small number.
    if (pages >= 0) result.total_pages = static_cast<std::uint32_t>(std::min<std::int64_t>(pages, UINT32_MAX));
  }
  return result;
}

}  // namespace wrenfield::pb
