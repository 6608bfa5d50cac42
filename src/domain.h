#pragma once
// The shell's picture of the time-tracking data: time entries read from server records or from
// the main window's report of its local timer, and the lenient readers for server JSON.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/instant.h"
#include "core/json.h"

namespace wrenfield {

struct TimeEntry {
  std::string id;
  std::string project;
  std::string description;
  Instant start;
  std::optional<Instant> end;
  std::optional<std::string> project_name;
  std::uint8_t project_color = 1;  // always 1 to 8
  std::optional<std::string> client_name;
  std::optional<std::string> task_title;  // never empty when present
  std::string hold;                       // "", "pause" or "break"
  std::optional<Instant> break_until;
  std::int64_t carried_sec = 0;

  // Builds the entry from a `time_entries` server record. Never fails.
  static TimeEntry from_record(const Json& record);

  // The entry object the popover draws from, keys in order.
  Json to_json() const;

  bool operator==(const TimeEntry&) const = default;
};

// An entry as the main window reports it from its local store.
struct MirrorEntry {
  std::string id;
  std::string description;
  std::string start;
  std::optional<std::string> end;
  std::string project_id;
  std::string project_name;
  std::uint8_t project_color = 0;
  std::string client_name;
  std::string task_title;
  std::string hold;
  std::optional<std::string> break_until;
  std::int64_t carried_sec = 0;

  static Result<MirrorEntry> read(const Json& object);
  Json to_json() const;
  TimeEntry to_entry() const;
};

struct MirrorProject {
  std::string id;
  std::string name;
  std::uint8_t color = 0;
  std::string client_name;

  static Result<MirrorProject> read(const Json& object);
  Json to_json() const;
};

// The main window's report of its local timer.
struct TimerReport {
  std::string mode;
  std::optional<MirrorEntry> entry;
  std::optional<MirrorEntry> held;
  std::vector<MirrorProject> projects;

  static Result<TimerReport> read(const Json& object);
  Json to_json() const;
};

// How a start treats a running session: drop it ("restart"), carry its time on ("carry"), or
// end it and begin afresh ("new").
enum class SwitchMode { restart, carry, new_ };

// What the popover's sign-in form sends.
struct SignInInput {
  std::string email;
  std::string password;
  std::string server_url;
};

// A project a session can be started on, from the server's project list.
struct SelectableProject {
  std::string id;
  std::string name;
  std::string client;  // the client record id; empty when none
  std::optional<std::string> client_name;
  bool archived = false;

  bool operator==(const SelectableProject&) const = default;
};

// Whether the text has the form of a record id: 15 characters of a to z and 0 to 9.
bool is_record_id(std::string_view text);

// Lenient readers over server JSON: they never fail.
std::string str(const Json& object, std::string_view key);
// (`int` is a keyword, hence the longer name.)
std::int64_t integer(const Json& object, std::string_view key);
std::optional<Instant> to_date_or_none(std::string_view text);
Instant to_date(std::string_view text);

}  // namespace wrenfield
