/*
 * Keeps a user's time entries consistent as sessions start, pause, stop and resume. An entry with
 * an empty end is running; when none runs, the latest entry with a pause or break hold and a
 * recent enough end is the session to resume. Starting and resuming share one path that checks the
 * request, closes what runs, clears old holds and then saves the new entry. The private helpers
 * open no transaction, so each public operation wraps them in one and an error return undoes the
 * writes before it.
 */
#include "timer.h"

#include <algorithm>
#include <cmath>

#include "clock.h"

namespace devserver {
namespace {

using nlohmann::json;

// How long after its end a held entry can still be resumed: twelve hours, or 43,200,000 ms, a
// product that still fits in an int.
constexpr std::int64_t kHeldForMs = 12 * 3600 * 1000;
// Bounds that keep the arithmetic on instants far from overflow.
constexpr double kMaxBreakMin = 366.0 * 24 * 60;
constexpr double kMaxCarriedSec = 1e12;
const std::string kEntryExpand = "project.client,task";

const Collection& entries() { return *find_collection("time_entries"); }

// A missing field, or text that parse_time rejects, reads as 0 instead of raising an error.
std::int64_t time_of(const json& record, const char* field) {
  return parse_time(record.value(field, "")).value_or(0);
}

// Rounds to the nearest second and never goes negative: 1,499 ms gives 1, 1,500 ms gives 2, and an
// end before the start gives 0.
std::int64_t seconds_between(std::int64_t from_ms, std::int64_t to_ms) {
  return std::max<std::int64_t>(0, static_cast<std::int64_t>(std::llround(static_cast<double>(to_ms - from_ms) / 1000.0)));
}

// An explicit null counts as absent, so it gets the same default as a missing key. The contains
// test must come first, because operator[] on a const json needs the key to exist.
bool has(const json& body, const char* key) { return body.contains(key) && !body[key].is_null(); }

}  // namespace

json Timer::shown(const json& entry, const std::string& viewer) { return records_.present(entries(), entry, viewer, kEntryExpand); }

// Newest start first, with rowid settling ties; stop relies on this order when it shows the front
// entry.
Result<std::vector<json>> Timer::running(const std::string& viewer) {
  return records_.store().select(entries(), Query{"owner = ? AND \"end\" = ''", {viewer}, "start DESC, rowid"});
}

// An empty optional means nothing is held, which is also the answer while an entry runs. The
// cutoff is compared as text, so format_time must produce strings that sort in time order.
// breakUntil plays no part: a break past its end can still be resumed.
Result<std::optional<json>> Timer::held(const std::string& viewer) {
  auto run = running(viewer);
  if (!run) return std::unexpected(run.error());
  if (!run->empty()) return std::optional<json>{};
  auto rows = records_.store().select(
      entries(), Query{"owner = ? AND hold IN ('pause', 'break') AND \"end\" >= ?",
                       {viewer, format_time(now_ms() - kHeldForMs)}, "\"end\" DESC, rowid DESC", 1});
  if (!rows) return std::unexpected(rows.error());
  if (rows->empty()) return std::optional<json>{};
  return std::optional<json>{std::move(rows->front())};
}

// Closes every running entry and returns the saved records in the order running gave them. A
// failed save leaves the earlier ones written, so the caller's transaction has to undo them.
Result<std::vector<json>> Timer::stop_all(const std::string& viewer, std::int64_t at_ms, const std::string& hold,
                                          const std::string& break_until) {
  auto run = running(viewer);
  if (!run) return std::unexpected(run.error());
  std::vector<json> stopped;
  for (auto& entry : *run) {
    const std::int64_t start = time_of(entry, "start");
    // An entry never ends before it starts: one begun at 10:00 and stopped as of 9:50 gets 10:00
    // as its end and a duration of 0.
    const std::int64_t end = std::max(at_ms, start);
    entry["end"] = format_time(end);
    entry["durationSec"] = seconds_between(start, end);
    if (!hold.empty()) {
      entry["hold"] = hold;
      entry["breakUntil"] = break_until;
    }
    auto saved = records_.save(entries(), std::move(entry), false);
    if (!saved) return std::unexpected(saved.error());
    stopped.push_back(std::move(*saved));
  }
  return stopped;
}

// Has no age limit, so holds too old to resume are cleared as well. Call it before stop_all when
// that call sets a hold, or the new hold is wiped at once.
Result<void> Timer::clear_holds(const std::string& viewer) {
  auto rows = records_.store().select(entries(), Query{"owner = ? AND (hold != '' OR breakUntil != '')", {viewer}});
  if (!rows) return std::unexpected(rows.error());
  for (auto& entry : *rows) {
    entry["hold"] = "";
    entry["breakUntil"] = "";
    if (auto saved = records_.save(entries(), std::move(entry), false); !saved) return std::unexpected(saved.error());
  }
  return {};
}

// Call inside a transaction. The request is checked in full before stop_all makes the first write.
Result<Timer::Started> Timer::start_entry(const std::string& viewer, const json& body) {
  const std::string failure = "Failed to start the timer.";
  const Collection& c = entries();
  const std::int64_t now = now_ms();

  std::string id;
  // The caller may choose the id. The lookup takes no viewer, so an id used by another user's
  // entry is refused too.
  if (has(body, "id")) {
    if (!body["id"].is_string() || !is_record_id(body["id"].get<std::string>()))
      return std::unexpected(bad_request(failure, {{"id", field_error("validation_invalid_format", "Must be 15 characters of a to z and 0 to 9.")}}));
    id = body["id"].get<std::string>();
    auto existing = records_.store().find(c, id);
    if (!existing) return std::unexpected(existing.error());
    if (*existing)
      return std::unexpected(id_taken(failure));
  }

  std::optional<json> project;
  // The type is tested first because value() with a string default throws on a null or a number.
  // Such a project counts as none here, though a number still reaches apply_fields below.
  const std::string project_id = body.value("project", json("")).is_string() ? body.value("project", "") : "";
  if (!project_id.empty()) {
    auto found = records_.find_visible(*find_collection("projects"), project_id, viewer);
    if (!found) return std::unexpected(found.error());
    if (!*found) return std::unexpected(bad_request("Project not found.", {{"project", field_error("validation_missing_rel_records", "Project not found.")}}));
    // Resuming comes through here too, so a held session cannot go on once its project is
    // archived.
    if ((**found).value("archived", false)) return std::unexpected(bad_request("That project is archived."));
    project = std::move(**found);
  }

  std::int64_t start = now;
  if (has(body, "start")) {
    auto parsed = body["start"].is_string() ? parse_time(body["start"].get<std::string>()) : std::nullopt;
    if (!parsed) return std::unexpected(bad_request(failure, {{"start", field_error("validation_invalid_date", "Must be a valid date.")}}));
    start = *parsed;
  }

  json entry = Records::blank(c);
  // Only the listed keys are copied from the body, so it cannot set owner, end or hold this way;
  // id, start and carriedSec have their own checks.
  json fields = json::object();
  for (const char* key : {"project", "task", "description", "billable", "rate", "source", "clientRef"})
    if (has(body, key)) fields[key] = body[key];
  if (auto r = records_.apply_fields(c, entry, fields, viewer, failure); !r) return std::unexpected(r.error());

  if (!has(body, "billable")) entry["billable"] = project ? project->value("billable", false) : false;
  // Falls back from the project's rate to its client's default, then to the user's, with 0 meaning
  // unset at each step: a project at 0 and a client at 80 give 80 without reading the user. A rate
  // of 0 sent in the body is kept.
  if (!has(body, "rate")) {
    double rate = project ? project->value("rate", 0.0) : 0.0;
    if (rate == 0 && project && !project->value("client", "").empty()) {
      auto client = records_.find_visible(*find_collection("clients"), project->value("client", ""), viewer);
      if (!client) return std::unexpected(client.error());
      if (*client) rate = (**client).value("defaultRate", 0.0);
    }
    if (rate == 0) {
      auto user = records_.store().find(*find_collection("users"), viewer);
      if (!user) return std::unexpected(user.error());
      if (*user) rate = (**user).value("defaultRate", 0.0);
    }
    entry["rate"] = rate;
  }
  double carried = 0;
  if (has(body, "carriedSec")) {
    if (!body["carriedSec"].is_number())
      return std::unexpected(bad_request(failure, {{"carriedSec", field_error("validation_invalid_number", "Must be a valid number.")}}));
    // The clamp keeps the later llround within 64 bits and turns a negative value into 0.
    carried = std::clamp(body["carriedSec"].get<double>(), 0.0, kMaxCarriedSec);
  }

  // A start backdated to 9:50 and sent at 10:00 ends the old entry at 9:50, while a start in the
  // future ends it now.
  auto stopped = stop_all(viewer, std::min(start, now), "", "");
  if (!stopped) return std::unexpected(stopped.error());
  // This also clears the hold that resume has just read, so one pause is resumed only once.
  if (auto r = clear_holds(viewer); !r) return std::unexpected(r.error());

  entry["id"] = id.empty() ? random_id(15) : id;
  entry["owner"] = viewer;
  entry["start"] = format_time(start);
  entry["carriedSec"] = std::max<std::int64_t>(0, std::llround(carried));
  auto saved = records_.save(c, std::move(entry), true);
  if (!saved) return std::unexpected(saved.error());
  return Started{std::move(*saved), std::move(*stopped)};
}

// Both reads share a transaction so that they agree. At most one of the two values is non-null,
// since held gives nothing while an entry runs.
Result<json> Timer::current(const std::string& viewer) {
  return records_.store().transaction([&]() -> Result<json> {
    auto run = running(viewer);
    if (!run) return std::unexpected(run.error());
    auto hold = held(viewer);
    if (!hold) return std::unexpected(hold.error());
    return json{{"entry", run->empty() ? json(nullptr) : shown(run->front(), viewer)},
                {"held", *hold ? shown(**hold, viewer) : json(nullptr)}};
  });
}

Result<json> Timer::start(const std::string& viewer, const json& body) {
  return records_.store().transaction([&]() -> Result<json> {
    auto started = start_entry(viewer, body);
    if (!started) return std::unexpected(started.error());
    json stopped = json::array();
    for (const auto& e : started->stopped) stopped.push_back(shown(e, viewer));
    return json{{"entry", shown(started->entry, viewer)}, {"stopped", std::move(stopped)}};
  });
}

Result<json> Timer::stop(const std::string& viewer, const json& body) {
  // A hold that is not a string is taken as a plain stop; only an unknown string is refused.
  const std::string hold = body.value("hold", json("")).is_string() ? body.value("hold", "") : "";
  if (hold != "" && hold != "pause" && hold != "break")
    return std::unexpected(bad_request("A hold is \"pause\" or \"break\".", {{"hold", field_error("validation_invalid_value", "Must be \"pause\" or \"break\".")}}));
  double minutes = 0;
  if (hold == "break") {
    const json given = body.value("breakMin", json(nullptr));
    if (given.is_number()) minutes = given.get<double>();
    // Written as a negated range so that a missing or non-numeric length, left at 0, is refused
    // along with anything over 527,040 minutes.
    if (!(minutes > 0 && minutes <= kMaxBreakMin)) return std::unexpected(bad_request("A break needs a length.", {{"breakMin", field_error("validation_required", "A break needs a length.")}}));
  }
  return records_.store().transaction([&]() -> Result<json> {
    const std::int64_t now = now_ms();
    std::vector<json> stopped;
    // A plain stop clears holds even when nothing runs, which is how a paused session is ended for
    // good.
    if (hold.empty()) {
      auto r = stop_all(viewer, now, "", "");
      if (!r) return std::unexpected(r.error());
      stopped = std::move(*r);
      if (auto cleared = clear_holds(viewer); !cleared) return std::unexpected(cleared.error());
    } else {
      auto run = running(viewer);
      if (!run) return std::unexpected(run.error());
      // With nothing running, a pause or break changes nothing, so a repeated pause keeps the
      // existing hold and answers with a null entry.
      if (!run->empty()) {
        if (auto cleared = clear_holds(viewer); !cleared) return std::unexpected(cleared.error());
        // Fractions of a minute count: 1.5 minutes puts the end 90,000 ms from now.
        const std::string until = hold == "break" ? format_time(now + std::llround(minutes * 60'000)) : "";
        auto r = stop_all(viewer, now, hold, until);
        if (!r) return std::unexpected(r.error());
        stopped = std::move(*r);
      }
    }
    return json{{"entry", stopped.empty() ? json(nullptr) : shown(stopped.front(), viewer)}};
  });
}

Result<json> Timer::resume(const std::string& viewer, const json& body) {
  return records_.store().transaction([&]() -> Result<json> {
    auto hold = held(viewer);
    if (!hold) return std::unexpected(hold.error());
    if (!*hold) return std::unexpected(bad_request("There is no paused session to resume."));
    const json& h = **hold;
    // A start in the body is ignored, so the new entry begins now. Passing the held rate on avoids
    // working it out again. The carried seconds add up over the pauses: 600 carried plus 900 in
    // the held entry gives 1,500.
    json request = {{"project", h["project"]},         {"task", h["task"]},
                    {"description", h["description"]}, {"billable", h["billable"]},
                    {"rate", h["rate"]},               {"source", has(body, "source") ? body["source"] : h["source"]},
                    {"carriedSec", h.value("carriedSec", 0.0) + h.value("durationSec", 0.0)}};
    if (has(body, "id")) request["id"] = body["id"];
    auto started = start_entry(viewer, request);
    if (!started) return std::unexpected(started.error());
    return json{{"entry", shown(started->entry, viewer)}};
  });
}

}  // namespace devserver
