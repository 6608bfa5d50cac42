/*
 * Converts time entries and timer reports between JSON and their structs. Two readings exist side
 * by side: TimeEntry::from_record is lenient and replaces missing or mistyped fields with empty
 * values, whereas the Mirror types and TimerReport return an error for a bad required field. A
 * MirrorEntry keeps its times as text, and to_entry parses them with the same date helpers that
 * from_record uses. The two entry types also write different keys and a different form for absent
 * texts, so their JSON is not interchangeable.
 */
#include "domain.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace wrenfield {
namespace {

// Clamps before narrowing, since 257 would otherwise wrap round to 1. A missing colour reads as 0
// and so becomes 1.
std::uint8_t clamp_color(std::int64_t color) { return static_cast<std::uint8_t>(std::clamp<std::int64_t>(color, 1, 8)); }

// The pointer refers into `object` and is good only while that lives unchanged. Null covers a
// missing key, a value that is no object and a parent that is no object, so lookups can be
// chained.
const Json* object_at(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  return it != object.end() && it->is_object() ? &*it : nullptr;
}

Json instant_or_null(const std::optional<Instant>& instant) {
  return instant ? Json(format_rfc3339(*instant)) : Json(nullptr);
}

std::optional<std::string> non_empty(const std::string& text) {
  return text.empty() ? std::nullopt : std::optional(text);
}

}  // namespace

// A missing key, a value of another type and an actual empty string all give "", so callers cannot
// tell them apart.
std::string str(const Json& object, std::string_view key) {
  if (!object.is_object()) return {};
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Takes integers and fractions alike by going through double: 3.9 gives 3 and -3.9 gives -3.
// Whatever is not a number gives 0.
std::int64_t integer(const Json& object, std::string_view key) {
  if (!object.is_object()) return 0;
  const auto it = object.find(key);
  if (it == object.end() || !it->is_number()) return 0;
  const double value = it->get<double>();
  // NaN would fail both range checks below, and converting it to an integer is undefined.
  if (std::isnan(value)) return 0;
  // Saturating truncation toward zero.
  if (value >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
  // -2^63 is exact as a double, while the largest int64 rounds up to 2^63, which is why the check
  // above has to include equality.
  if (value <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(value);
}

// Also accepts a space between date and time: "2024-01-02 03:04:05Z" has its first space replaced
// by "T" before it is parsed.
std::optional<Instant> to_date_or_none(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::string normalized(text);
  if (const auto space = normalized.find(' '); space != std::string::npos) normalized[space] = 'T';
  return parse_rfc3339(normalized);
}

// For required times: text that gives no date falls back to a default Instant, so a caller who
// must notice that needs to_date_or_none.
Instant to_date(std::string_view text) { return to_date_or_none(text).value_or(Instant{}); }

TimeEntry TimeEntry::from_record(const Json& record) {
  TimeEntry entry;
  entry.id = str(record, "id");
  entry.project = str(record, "project");
  entry.description = str(record, "description");
  entry.hold = str(record, "hold");
  entry.start = to_date(str(record, "start"));
  entry.end = to_date_or_none(str(record, "end"));
  entry.break_until = to_date_or_none(str(record, "breakUntil"));
  entry.carried_sec = integer(record, "carriedSec");

  // Names come from related records nested under "expand": project and task directly, the client
  // one level deeper inside the project. A relation that is absent leaves its fields at their
  // defaults, and without the project there is no client either.
  const Json* expand = object_at(record, "expand");
  const Json* project = expand ? object_at(*expand, "project") : nullptr;
  if (project) {
    entry.project_name = str(*project, "name");
    entry.project_color = clamp_color(integer(*project, "color"));
    const Json* project_expand = object_at(*project, "expand");
    if (const Json* client = project_expand ? object_at(*project_expand, "client") : nullptr) {
      entry.client_name = str(*client, "name");
    }
  }
  if (const Json* task = expand ? object_at(*expand, "task") : nullptr) {
    entry.task_title = non_empty(str(*task, "title"));
  }
  return entry;
}

// Absent times and names are written as null, while an empty `hold` stays an empty string.
Json TimeEntry::to_json() const {
  Json json = Json::object();
  json["id"] = id;
  json["project"] = project;
  json["description"] = description;
  json["start"] = format_rfc3339(start);
  json["end"] = instant_or_null(end);
  json["projectName"] = string_or_null(project_name);
  json["projectColor"] = project_color;
  json["clientName"] = string_or_null(client_name);
  json["taskTitle"] = string_or_null(task_title);
  json["hold"] = hold;
  json["breakUntil"] = instant_or_null(break_until);
  json["carriedSec"] = carried_sec;
  return json;
}

// Missing `taskTitle`, `hold` and `carriedSec` become "", "" and 0, so they do not make an entry
// fail. The times stay unparsed text here, which means a malformed date does not show up until
// to_entry.
Result<MirrorEntry> MirrorEntry::read(const Json& object) {
  MirrorEntry entry;
  entry.id = TRY(read_field<std::string>(object, "id"));
  entry.description = TRY(read_field<std::string>(object, "description"));
  entry.start = TRY(read_field<std::string>(object, "start"));
  entry.end = TRY(read_optional_field<std::string>(object, "end"));
  entry.project_id = TRY(read_field<std::string>(object, "projectId"));
  entry.project_name = TRY(read_field<std::string>(object, "projectName"));
  entry.project_color = TRY(read_field<std::uint8_t>(object, "projectColor"));
  entry.client_name = TRY(read_field<std::string>(object, "clientName"));
  const auto task_title = TRY(read_optional_field<std::string>(object, "taskTitle"));
  const auto hold = TRY(read_optional_field<std::string>(object, "hold"));
  entry.break_until = TRY(read_optional_field<std::string>(object, "breakUntil"));
  const auto carried = TRY(read_optional_field<std::int64_t>(object, "carriedSec"));
  entry.task_title = task_title.value_or("");
  entry.hold = hold.value_or("");
  entry.carried_sec = carried.value_or(0);
  return entry;
}

// Uses the keys that read expects, among them "projectId" where TimeEntry writes "project". An
// empty client name or task title is written as "" and not as null.
Json MirrorEntry::to_json() const {
  Json json = Json::object();
  json["id"] = id;
  json["description"] = description;
  json["start"] = start;
  json["end"] = string_or_null(end);
  json["projectId"] = project_id;
  json["projectName"] = project_name;
  json["projectColor"] = project_color;
  json["clientName"] = client_name;
  json["taskTitle"] = task_title;
  json["hold"] = hold;
  json["breakUntil"] = string_or_null(break_until);
  json["carriedSec"] = carried_sec;
  return json;
}

// Cannot fail: a start that does not parse becomes the default Instant, and an end or break that
// does not parse becomes absent. Empty client names and task titles turn into absent ones, and the
// colour is brought into 1 to 8.
TimeEntry MirrorEntry::to_entry() const {
  TimeEntry entry;
  entry.id = id;
  entry.project = project_id;
  entry.description = description;
  entry.hold = hold;
  entry.carried_sec = carried_sec;
  entry.start = to_date(start);
  entry.end = end ? to_date_or_none(*end) : std::nullopt;
  entry.break_until = break_until ? to_date_or_none(*break_until) : std::nullopt;
  entry.project_name = project_name;
  entry.project_color = clamp_color(project_color);
  entry.client_name = non_empty(client_name);
  entry.task_title = non_empty(task_title);
  return entry;
}

Result<MirrorProject> MirrorProject::read(const Json& object) {
  auto id = TRY(read_field<std::string>(object, "id"));
  auto name = TRY(read_field<std::string>(object, "name"));
  // The colour is passed on as read; the clamp to 1 to 8 belongs to the conversions into
  // TimeEntry.
  const auto color = TRY(read_field<std::uint8_t>(object, "color"));
  auto client = TRY(read_field<std::string>(object, "clientName"));
  return MirrorProject{std::move(id), std::move(name), color, std::move(client)};
}

Json MirrorProject::to_json() const {
  return Json{{"id", id}, {"name", name}, {"color", color}, {"clientName", client_name}};
}

// `entry` and `held` may be absent, but `projects` must be there and be an array, even an empty
// one. One bad project fails the whole report.
Result<TimerReport> TimerReport::read(const Json& object) {
  TimerReport report;
  report.mode = TRY(read_field<std::string>(object, "mode"));
  for (const char* key : {"entry", "held"}) {
    const auto value = TRY(read_optional_field<Json>(object, key));
    if (value) {
      auto entry = MirrorEntry::read(*value);
      // Adds the key to the error, since both entries go through the same reader and would
      // otherwise report alike.
      if (!entry) return std::unexpected(entry.error().context(key));
      (std::string_view(key) == "entry" ? report.entry : report.held) = std::move(*entry);
    }
  }
  const auto projects = object.find("projects");
  if (projects == object.end()) return fail(ErrorKind::invalid_input, "missing field `projects`");
  if (!projects->is_array()) {
    return fail(ErrorKind::invalid_input, "invalid type: {} for `projects`, expected an array", projects->type_name());
  }
  for (const auto& item : *projects) {
    auto project = MirrorProject::read(item);
    if (!project) return std::unexpected(project.error().context("projects"));
    report.projects.push_back(std::move(*project));
  }
  return report;
}

Json TimerReport::to_json() const {
  Json json = Json::object();
  json["mode"] = mode;
  json["entry"] = entry ? entry->to_json() : Json(nullptr);
  json["held"] = held ? held->to_json() : Json(nullptr);
  // Starts as an explicit array because a default Json is null: a report without projects would
  // then be written as null, which read refuses.
  Json list = Json::array();
  for (const auto& project : projects) list.push_back(project.to_json());
  json["projects"] = std::move(list);
  return json;
}

// Exactly 15 characters, each a lower-case ASCII letter or a digit; upper case is refused rather
// than converted.
bool is_record_id(std::string_view text) {
  return text.size() == 15 && std::ranges::all_of(text, [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); });
}

}  // namespace wrenfield
