// The three answers to time away, signed in, against the development server: the entries it
// keeps afterwards, and a refused edit that leaves the question open.
#include <gtest/gtest.h>

#include "away/away.h"
#include "call_command.h"
#include "dev_server.h"
#include "server_sync/timer.h"

namespace wrenfield {
namespace {

using Kind = shell::PresenceSignal::Kind;
using std::chrono::minutes;

// Leaves one entry running on the server that began an hour ago, with the app signed in and
// watching for absence. Each test then reports the same absence and checks the records the server
// holds afterwards.
class AwayServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    forget_saved_session();
    const auto [token, user] = server.sign_up("away@example.com");
    token_ = token;
    auto answer = call(bare.app, "auth_sign_in", {{"input", {{"email", "away@example.com"}, {"password", "secret-pass-1"}, {"serverUrl", ""}}}});
    ASSERT_EQ(*answer, Json({{"ok", true}}));
    ASSERT_TRUE(eventually([&] { return bare.state().projects_loaded.get(); }));
    project_ = server.call("POST", "/api/collections/projects/records", Json{{"name", "Website"}}, token_).body["id"];
    task_ = server.call("POST", "/api/collections/tasks/records", Json{{"title", "Copy"}, {"project", project_}}, token_).body["id"];
    // The carried 300 seconds differ from any time worked here, so the discard test can tell what
    // was carried from what was kept.
    const auto started = server.call("POST", "/api/nimbic/timer/start",
                                     Json{{"project", project_}, {"task", task_}, {"description", "Landing page"},
                                          {"carriedSec", 300}, {"start", format_rfc3339(start_)}},
                                     token_);
    ASSERT_EQ(started.status, 200) << started.body.dump();
    entry_ = started.body["entry"]["id"];
    // The timer was started by a direct request, so the app must fetch it before an absence can be
    // matched to a running entry.
    sync::refresh_timer(bare.app);
    ASSERT_EQ(bare.state().timer.get().entry->id, entry_);
    away::watch(bare.app);
  }

  // Away from 40 minutes after the start until now: 20 minutes of the hour were work.
  void come_back() {
    // The stretch begins 20 minutes after the start and lasts about 40, well over the default
    // threshold of 10, so the return must open the question.
    bare.shell.fire_presence({Kind::idle, since_});
    bare.shell.fire_presence({Kind::active, now()});
    ASSERT_TRUE(bare.state().away.get().question);
  }

  std::vector<Json> entries() {
    auto list = server.call("GET", "/api/collections/time_entries/records?sort=start", std::nullopt, token_).body["items"];
    return {list.begin(), list.end()};
  }

  // Declared before the app, which takes its url: members are built in this order and destroyed in
  // reverse, so the server outlives the app.
  DevServer server;
  HeadlessApp bare{server.url};
  std::string token_, project_, task_, entry_;
  // Cut to whole seconds so that the kept time is exactly 1200 seconds and dates read back from
  // records compare equal. It must stay above since_, which is computed from it.
  const Instant start_ = std::chrono::floor<std::chrono::seconds>(now()) - minutes(60);
  const Instant since_ = start_ + minutes(20);
};

TEST_F(AwayServerTest, KeepLeavesTheEntryRunning) {
  come_back();
  ASSERT_TRUE(call(bare.app, "away_answer", {{"choice", "keep"}}));
  const auto after = entries();
  ASSERT_EQ(after.size(), 1u);
  // A running entry has an empty end, so this shows that keeping closed nothing.
  EXPECT_EQ(after[0]["end"], "");
  EXPECT_FALSE(bare.state().away.get().question);
}

TEST_F(AwayServerTest, DiscardAndContinueCarriesTheSessionOn) {
  come_back();
  ASSERT_TRUE(call(bare.app, "away_answer", {{"choice", "discard_continue"}}));
  const auto after = entries();
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(to_date(str(after[0], "end")), since_);
  EXPECT_EQ(after[0]["durationSec"], 1200);
  EXPECT_EQ(after[1]["end"], "");
  EXPECT_EQ(after[1]["project"], project_);
  EXPECT_EQ(after[1]["task"], task_);
  EXPECT_EQ(after[1]["description"], "Landing page");
  EXPECT_EQ(after[1]["carriedSec"], 1500) << "its own 300 and the 1200 kept";
  EXPECT_EQ(bare.state().timer.get().entry->id, after[1]["id"]);
  EXPECT_FALSE(bare.last_error());
}

TEST_F(AwayServerTest, DiscardAndStopEndsTheSession) {
  come_back();
  ASSERT_TRUE(call(bare.app, "away_answer", {{"choice", "discard_stop"}}));
  const auto after = entries();
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(to_date(str(after[0], "end")), since_);
  EXPECT_FALSE(bare.state().timer.get().entry);
  EXPECT_FALSE(bare.state().timer.get().held);
}

TEST_F(AwayServerTest, ARefusedEditShowsAndAsksAgain) {
  come_back();
  // Only the first PATCH fails. The fault is then used up, so the second answer below reaches the
  // records.
  server.fault({{"path", "/api/collections/time_entries/records/*"}, {"method", "PATCH"}, {"status", 500}, {"times", 1}});
  // The command itself still succeeds when the server refuses the edit; the failure shows in
  // last_error instead.
  ASSERT_TRUE(call(bare.app, "away_answer", {{"choice", "discard_stop"}}));
  EXPECT_EQ(bare.last_error(), "The server answered with HTTP 500 Internal Server Error.");
  EXPECT_TRUE(bare.state().away.get().question) << "still to answer";
  EXPECT_EQ(entries()[0]["end"], "");

  ASSERT_TRUE(call(bare.app, "away_answer", {{"choice", "discard_stop"}}));
  EXPECT_EQ(to_date(str(entries()[0], "end")), since_);
}

}  // namespace
}  // namespace wrenfield
