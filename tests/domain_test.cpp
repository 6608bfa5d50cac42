/*
 * Pins down how records from the server and reports from another program become the domain's own
 * types. Two styles of reading are covered: the field readers and TimeEntry::from_record put a
 * default in place of a missing or unusable value, while MirrorEntry::read and TimerReport::read
 * refuse bad input with an error. The tests start with single dates and fields, go on to whole
 * entries and end with a report that contains entries and projects.
 */
#include "domain.h"

#include <gtest/gtest.h>

namespace wrenfield {
namespace {

Json parse(const char* text) { return Json::parse(text); }

// A space or a T may separate date and time, and an offset is taken into account: 11:30 at +02:00
// is 09:30 UTC. On unreadable text to_date_or_none answers nullopt, while to_date falls back to
// Instant{}.
TEST(DateReaders, ReadServerAndRfc3339Forms) {
  EXPECT_EQ(to_date_or_none("2024-05-01 09:30:00.123Z"), to_date_or_none("2024-05-01T09:30:00.123Z"));
  EXPECT_EQ(to_date_or_none("2024-05-01T11:30:00+02:00"), to_date_or_none("2024-05-01T09:30:00Z"));
  EXPECT_EQ(to_date_or_none("2024-05-01 09:30:00 Z"), std::nullopt);
  EXPECT_EQ(to_date_or_none(""), std::nullopt);
  EXPECT_EQ(to_date("nonsense"), Instant{});
}

// Fractions are cut toward zero (12.9 gives 12, -0.5 gives 0) and numbers beyond 64 bits stop at
// the nearest limit. Digits inside a string are not parsed, so "12" gives 0. A record that is not
// even an object reads as having no fields.
TEST(FieldReaders, AreTotal) {
  const Json record = parse(R"({"a": 12.9, "b": -0.5, "c": "12", "d": 1e300, "e": -1e300, "f": 7, "s": "x", "n": null})");
  const std::pair<const char*, std::int64_t> integers[] = {
      {"a", 12}, {"b", 0}, {"c", 0}, {"d", INT64_MAX}, {"e", INT64_MIN}, {"f", 7}, {"missing", 0}, {"n", 0}};
  for (auto [key, value] : integers) EXPECT_EQ(integer(record, key), value) << key;
  EXPECT_EQ(str(record, "s"), "x");
  EXPECT_EQ(str(record, "f"), "");
  EXPECT_EQ(str(record, "n"), "");
  EXPECT_EQ(str(Json::array(), "s"), "");
}

TEST(TimeEntryFromRecord, ReadsExpandedRecords) {
  const auto entry = TimeEntry::from_record(parse(R"({
    "id": "e1", "project": "p1", "description": "Write", "start": "2024-05-01 09:30:00.250Z", "end": "",
    "hold": "break", "breakUntil": "2024-05-01 10:00:00Z", "carriedSec": 12.9,
    "expand": {"project": {"name": "Site", "color": 12, "expand": {"client": {}}}, "task": {"title": "Hero"}}})"));
  EXPECT_EQ(entry.id, "e1");
  EXPECT_EQ(entry.carried_sec, 12);
  EXPECT_FALSE(entry.end);
  EXPECT_EQ(entry.project_name, "Site");
  // Colours stop at 8, so 12 is brought down to it.
  EXPECT_EQ(entry.project_color, 8);
  // The client is there but has no name, which gives an empty string; without a client there would
  // be no value at all.
  EXPECT_EQ(entry.client_name, "");
  EXPECT_EQ(entry.task_title, "Hero");
  // The text is compared whole, so the order of the keys counts too. Milliseconds are written only
  // when they are not zero.
  EXPECT_EQ(entry.to_json().dump(),
            R"({"id":"e1","project":"p1","description":"Write","start":"2024-05-01T09:30:00.250Z","end":null,)"
            R"("projectName":"Site","projectColor":8,"clientName":"","taskTitle":"Hero","hold":"break",)"
            R"("breakUntil":"2024-05-01T10:00:00Z","carriedSec":12})");
}

TEST(TimeEntryFromRecord, DefaultsForMissingParts) {
  // The lowest colour is 1, which also stands in for a missing one; 3.7 is cut to 3 before it is
  // used.
  const std::pair<const char*, int> colors[] = {
      {R"({"expand": {"project": {"color": 0}}})", 1}, {R"({"expand": {"project": {"color": -3}}})", 1},
      {R"({"expand": {"project": {}}})", 1},           {R"({"expand": {"project": {"color": 3.7}}})", 3}};
  for (auto [text, color] : colors) EXPECT_EQ(TimeEntry::from_record(parse(text)).project_color, color) << text;

  const auto bare = TimeEntry::from_record(parse(R"({"start": "yesterday"})"));
  EXPECT_EQ(bare.start, Instant{});
  EXPECT_FALSE(bare.project_name);
  EXPECT_FALSE(bare.client_name);
  EXPECT_FALSE(bare.task_title);
  EXPECT_EQ(bare.project_color, 1);
  EXPECT_EQ(TimeEntry::from_record(parse(R"({"expand": {"project": {}}})")).project_name, "");
  // An empty task title counts as no task, unlike an empty project name, which is kept.
  EXPECT_FALSE(TimeEntry::from_record(parse(R"({"expand": {"task": {"title": ""}}})")).task_title);
  EXPECT_FALSE(TimeEntry::from_record(parse(R"({"expand": "project"})")).project_name);
}

TEST(MirrorEntry, ReadsStrictlyAndConverts) {
  const Json minimal = parse(R"({"id": "l1", "description": "", "start": "2024-05-01T09:30:00Z", "projectId": "",
                                 "projectName": "", "projectColor": 0, "clientName": ""})");
  auto entry = MirrorEntry::read(minimal);
  ASSERT_TRUE(entry) << entry.error().message;
  EXPECT_EQ(entry->hold, "");
  EXPECT_EQ(entry->carried_sec, 0);
  // Conversion applies the looser rules of an entry: the empty client name becomes no value and
  // colour 0 becomes 1.
  const auto converted = entry->to_entry();
  EXPECT_EQ(converted.project_name, "");
  EXPECT_FALSE(converted.client_name);
  EXPECT_FALSE(converted.task_title);
  EXPECT_EQ(converted.project_color, 1);

  struct Case {
    const char* change;
    const char* message;
  };
  // Each change is laid over a copy of the minimal entry, so just one field is wrong at a time.
  // The expected message need only be a part of the real one.
  const Case invalid[] = {
      {R"({"clientName": null})", "missing field `clientName`"},
      {R"({"projectColor": 256})", "invalid value: 256 for `projectColor`, expected an integer from 0 to 255"},
      {R"({"projectColor": "3"})", "invalid type"},
      {R"({"carriedSec": 1.5})", "invalid value: 1.5 for `carriedSec`"},
      {R"({"start": 5})", "invalid type"},
  };
  for (const auto& c : invalid) {
    Json broken = minimal;
    const Json change = parse(c.change);
    for (auto& [key, value] : change.items()) {
      // A null in the change means that the field is taken out, not that it is set to null.
      if (value.is_null()) broken.erase(key);
      else broken[key] = value;
    }
    auto read = MirrorEntry::read(broken);
    ASSERT_FALSE(read) << c.change;
    EXPECT_NE(read.error().message.find(c.message), std::string::npos) << read.error().message;
  }
}

TEST(TimerReport, NeedsModeAndProjects) {
  auto report = TimerReport::read(parse(R"({"mode": "local", "entry": null,
      "projects": [{"id": "p", "name": "P", "color": 2, "clientName": "C"}]})"));
  ASSERT_TRUE(report) << report.error().message;
  EXPECT_FALSE(report->entry);
  EXPECT_EQ(report->projects.size(), 1u);
  // A null entry is fine, but the project list must be there, each project needs its client name,
  // and a malformed held entry fails the whole report.
  EXPECT_FALSE(TimerReport::read(parse(R"({"mode": "local"})")));
  EXPECT_FALSE(TimerReport::read(parse(R"({"mode": "local", "projects": [{"id": "p", "name": "P", "color": 2}]})")));
  EXPECT_FALSE(TimerReport::read(parse(R"({"mode": "local", "held": {"id": 1}, "projects": []})")));
}

}  // namespace
}  // namespace wrenfield
