// The records that cross the bridge, checked against the fixtures the web tests read too.

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "commands/relay.h"
#include "config.h"
#include "domain.h"

namespace wrenfield {
namespace {

Json fixture(const char* name) {
  std::ifstream file(std::string(WRENFIELD_SOURCE_DIR) + "/tests/contract/" + name);
  std::stringstream text;
  text << file.rdbuf();
  return Json::parse(text.str());
}

std::vector<std::string> keys(const Json& object) {
  std::vector<std::string> names;
  for (const auto& [key, value] : object.items()) names.push_back(key);
  return names;
}

TEST(Contract, TimeEntryWritesTheFixtureExactly) {
  const Json expected = fixture("TimeEntry.json");
  TimeEntry entry = TimeEntry::from_record(Json{{"id", "k2v9x3m8q1w7e5r"},
                                                {"project", "p4n8b2v6c1x9z3a"},
                                                {"description", "Landing page"},
                                                {"start", "2025-03-04 09:15:00.250Z"},
                                                {"carriedSec", 1260},
                                                {"expand", {{"project", {{"name", "Website"}, {"color", 3}, {"expand", {{"client", {{"name", "Acme"}}}}}}}}}});
  EXPECT_EQ(entry.to_json(), expected);
  EXPECT_EQ(entry.to_json().dump(), expected.dump());
}

TEST(Contract, TimerReportReadsAndWritesTheFixture) {
  const Json expected = fixture("TimerReport.json");
  auto report = TimerReport::read(expected);
  ASSERT_TRUE(report) << report.error().message;
  EXPECT_EQ(report->to_json().dump(), expected.dump());
}

TEST(Contract, StatePayloadKeysAndEntryShape) {
  const Json state = fixture("StatePayload.json");
  EXPECT_EQ(keys(state), (std::vector<std::string>{"signedIn", "email", "source", "entry", "held", "projects", "projectsLoaded",
                                                   "connected", "loading", "lastError", "appUrl", "serverUrl", "autostartEnabled",
                                                   "away"}));
  EXPECT_EQ(keys(state["entry"]), keys(fixture("TimeEntry.json")));
  EXPECT_EQ(keys(state["projects"][0]), (std::vector<std::string>{"id", "name", "client", "clientName", "archived"}));
}

TEST(Contract, BridgeRecordKeysAreInOrder) {
  EXPECT_EQ(keys(fixture("WindowSession.json")["record"]), (std::vector<std::string>{"collectionName", "email", "id"}));
  EXPECT_EQ(keys(fixture("DesktopSettings.json")),
            (std::vector<std::string>{"menuBar", "openAtLogin", "serverUrl", "version", "trayClockInIcon",
                                      "idleThresholdMin", "reminders"}));
  EXPECT_EQ(keys(fixture("AwayQuestion.json")), (std::vector<std::string>{"entryId", "since", "until"}));
  EXPECT_EQ(keys(fixture("TimerCommand.json")[0]), (std::vector<std::string>{"action", "projectId", "description", "mode"}));
  EXPECT_EQ(keys(fixture("Activity.json")["blocks"][0]),
            (std::vector<std::string>{"id", "op", "repoKey", "repoName", "projectId", "start", "end", "description",
                                      "previousDescription", "prompts"}));
  EXPECT_EQ(keys(fixture("ClaudeCodeStatus.json")),
            (std::vector<std::string>{"enabled", "mergeGapMin", "projectsDir", "projectsDirFound", "folders", "repos"}));
}

TEST(Contract, TheDiscardCommandsAndTheReminderSettingsWriteTheirFixtures) {
  const Json commands = fixture("TimerCommand.json");
  for (const bool then_continue : {true, false}) {
    commands::TimerCommand discard;
    discard.action = commands::TimerCommand::Action::discard;
    discard.entry_id = "k2v9x3m8q1w7e5r";
    discard.since = *parse_rfc3339("2025-03-04T12:05:00Z");
    discard.then_continue = then_continue;
    EXPECT_EQ(discard.to_json().dump(), commands[then_continue ? 6 : 7].dump());
  }
  const Json reminders = fixture("DesktopSettings.json")["reminders"];
  auto read = parse_reminders(reminders);
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(*read, ReminderSettings{});
  EXPECT_EQ(reminders_json(*read).dump(), reminders.dump());
}

}  // namespace
}  // namespace wrenfield
