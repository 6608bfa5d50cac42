// Local mode: timer commands relayed to the main window's page, and its reports mirrored.
#include <gtest/gtest.h>

#include "headless_app.h"
#include "call_command.h"

namespace wrenfield {
namespace {

// A complete report. Tests that need a malformed one copy it and remove a member, so it must
// itself stay valid.
const Json kReport = Json::parse(R"({
  "mode": "local",
  "entry": {"id": "e1", "description": "Notes", "start": "2024-05-01T09:00:00Z", "projectId": "p1",
            "projectName": "Garden", "projectColor": 3, "clientName": ""},
  "held": null,
  "projects": [{"id": "p1", "name": "Garden", "color": 3, "clientName": ""}]
})");

class LocalModeTest : public ::testing::Test {
 protected:
  // Returns the payloads of the commands relayed so far, oldest first, and checks on the way that
  // each went to the main window. Nothing is cleared, so calling it twice gives the same list.
  std::vector<Json> relayed() {
    std::vector<Json> payloads;
    for (const auto& one : bare.emitted("desktop-timer-command")) {
      EXPECT_EQ(one.label, "main");
      payloads.push_back(one.payload);
    }
    return payloads;
  }

  // The server address is one where no answer is expected. A command sent there instead of being
  // relayed therefore leaves an error in the timer state.
  HeadlessApp bare{"http://127.0.0.1:9", HeadlessApp::Windows::hidden};
};

// Signed out and without a report there is nowhere to send a command: it is neither relayed nor
// recorded as an error.
TEST_F(LocalModeTest, NothingHappensBeforeTheFirstReport) {
  call(bare.app, "timer_start", {{"project", "p1"}, {"description", ""}});
  call(bare.app, "timer_stop");
  EXPECT_TRUE(relayed().empty());
  EXPECT_FALSE(bare.state().timer.get().last_error);
}

TEST_F(LocalModeTest, ReportReplacesTheMirrorAndPushesState) {
  EXPECT_EQ(*call(bare.app, "desktop_timer_report", {{"report", kReport}}), Json(nullptr));
  EXPECT_EQ(bare.state().mirror.get()->entry->project_name, "Garden");
  // Takes the latest push, as earlier ones may show the state before the report.
  const Json state = bare.emitted("state").back().payload;
  EXPECT_EQ(state["source"], "local");
  EXPECT_EQ(state["entry"]["id"], "e1");

  Json broken = kReport;
  // One missing member rejects the whole report, and the entry mirrored before stays in place.
  broken["entry"].erase("clientName");
  EXPECT_FALSE(call(bare.app, "desktop_timer_report", {{"report", broken}}));
  EXPECT_EQ(bare.state().mirror.get()->entry->id, "e1") << "a malformed report leaves the mirror";
}

TEST_F(LocalModeTest, TimerCommandsAreRelayed) {
  call(bare.app, "desktop_timer_report", {{"report", kReport}});
  // Nine commands go in and seven come out. Breaks of 0 and 241 minutes lie outside 1 to 240 and
  // are dropped, though they answer null like the others. A null mode is relayed as if it had not
  // been given.
  const std::pair<const char*, Json> commands[] = {
      {"timer_start", {{"project", "p1"}, {"description", "Dig"}}},
      {"timer_start", {{"project", "p1"}, {"description", "Dig"}, {"mode", nullptr}}},
      {"timer_start", {{"project", "p2"}, {"description", ""}, {"mode", "carry"}}},
      {"timer_break", {{"minutes", 0}}},
      {"timer_break", {{"minutes", 241}}},
      {"timer_break", {{"minutes", 15}}},
      {"timer_pause", Json::object()},
      {"timer_resume", Json::object()},
      {"timer_stop", Json::object()},
  };
  for (const auto& [name, args] : commands) EXPECT_EQ(*call(bare.app, name, args), Json(nullptr)) << name;
  const std::vector<Json> expected = {
      Json::parse(R"({"action": "start", "projectId": "p1", "description": "Dig"})"),
      Json::parse(R"({"action": "start", "projectId": "p1", "description": "Dig"})"),
      Json::parse(R"({"action": "start", "projectId": "p2", "description": "", "mode": "carry"})"),
      Json::parse(R"({"action": "break", "minutes": 15})"),
      Json::parse(R"({"action": "pause"})"),
      Json::parse(R"({"action": "resume"})"),
      Json::parse(R"({"action": "stop"})"),
  };
  EXPECT_EQ(relayed(), expected);
  // The text comparison also fixes the order of the members sent to the page.
  EXPECT_EQ(relayed()[2].dump(), R"({"action":"start","projectId":"p2","description":"","mode":"carry"})");
}

TEST_F(LocalModeTest, ASignedInShellIgnoresTheMirror) {
  call(bare.app, "desktop_timer_report", {{"report", kReport}});
  // Fills the session slot directly, so the shell counts as signed in without a server having to
  // answer.
  bare.state().session.update([](SessionSlot& slot) {
    slot.token = "t";
    slot.user = User{"u1", "a@b.c"};
  });
  call(bare.app, "timer_pause");
  EXPECT_TRUE(relayed().empty());
  EXPECT_TRUE(bare.state().timer.get().last_error) << "sent to the (unreachable) server instead";
  call(bare.app, "desktop_timer_report", {{"report", kReport}});
  // A report that arrives while signed in does not switch the source back to local.
  EXPECT_EQ(bare.emitted("state").back().payload["source"], "server");
}

}  // namespace
}  // namespace wrenfield
