// The server client against the development server, with faults injected where the server
// would not misbehave on its own.
#include <gtest/gtest.h>

#include "dev_server.h"
#include "server_sync/pb/pb.h"

namespace wrenfield {
namespace {

// The sign-in wording depends on both inputs: 400 during sign-in becomes the password text, while
// 401 during sign-in keeps the general form. A code without a known reason phrase, such as 599,
// still gives a full sentence.
TEST(DescribeStatus, ReasonPhrasesAndTheSignInWording) {
  const struct {
    long status;
    bool sign_in;
    const char* text;
  } cases[] = {
      {400, true, "That email or password isn't right."},
      {400, false, "The server answered with HTTP 400 Bad Request."},
      {404, false, "The server answered with HTTP 404 Not Found."},
      {401, true, "The server answered with HTTP 401 Unauthorized."},
      {599, false, "The server answered with HTTP 599 <unknown status code>."},
  };
  for (const auto& c : cases) EXPECT_EQ(pb::describe_status(c.status, c.sign_in), c.text) << c.status;
}

// An empty object, a null, a bare number and a top-level array all read as nothing there, without
// an exception. An id alone is enough to make an entry, and its project colour then falls back to
// 1.
TEST(ParseTimerResponse, EmptyAndOddShapesGiveNoEntry) {
  const auto none = pb::parse_timer_response(Json::parse(R"({"entry": {}, "held": null})"));
  EXPECT_FALSE(none.entry);
  EXPECT_FALSE(none.held);
  EXPECT_FALSE(pb::parse_timer_response(Json::parse(R"([{"id": "x"}])")).entry);
  const auto only_id = pb::parse_timer_response(Json::parse(R"({"entry": {"id": "abc"}, "held": 3})"));
  ASSERT_TRUE(only_id.entry);
  EXPECT_EQ(only_id.entry->id, "abc");
  EXPECT_EQ(only_id.entry->project_color, 1);
  EXPECT_FALSE(only_id.held);
}

// The filter's own && must be escaped as %26%26, or the server would split it into further query
// parameters. Spaces become +, = becomes %3D and quotes become %22, while the separators between
// parameters stay plain.
TEST(ProjectsQuery, FormEncodesTheFilter) {
  EXPECT_EQ(pb::projects_query(2),
            "page=2&perPage=200&sort=name&expand=client&filter=archived+%3D+false+%26%26+status+%3D+%22active%22");
}

// GoogleTest builds a new fixture for each test, so accounts, entries and faults from one test
// don't reach the next. The client is declared after the server and is therefore destroyed before
// it.
class PbTest : public ::testing::Test {
 protected:
  DevServer server;
  HttpClient http;
};

TEST_F(PbTest, SignInAndRefresh) {
  server.sign_up("ada@example.com", "right-password");
  auto good = pb::sign_in(http, server.url, "ada@example.com", "right-password");
  ASSERT_TRUE(good) << good.error().message;
  EXPECT_FALSE(good->token.empty());
  EXPECT_EQ(str(good->record, "email"), "ada@example.com");

  auto wrong = pb::sign_in(http, server.url, "ada@example.com", "wrong");
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().message, "That email or password isn't right.");

  // The result has two layers: the outer one says whether the server gave a usable answer, the
  // inner one whether it accepted the token. Both are checked before the record is read.
  auto refreshed = pb::auth_refresh(http, server.url, good->token);
  ASSERT_TRUE(refreshed && *refreshed);
  EXPECT_EQ(str((*refreshed)->record, "id"), str(good->record, "id"));

  // A refused token is an answer and not an error: the outer result holds and the inner one is
  // empty. A caller can thus tell a session that has ended from a server it couldn't reach.
  auto rejected = pb::auth_refresh(http, server.url, "not-a-token");
  ASSERT_TRUE(rejected);
  EXPECT_FALSE(*rejected);
}

// A refusal other than 400 that brings its own message shows that message unchanged, here for a
// 403. A 200 whose body can't be decoded is an error too, with a fixed text in place of the body.
TEST_F(PbTest, SignInRefusalsAndUndecodableAnswers) {
  server.fault({{"path", "/api/collections/users/auth-with-password"}, {"status", 403},
                {"body", {{"message", "Verify your email first."}}}, {"times", 1}});
  EXPECT_EQ(pb::sign_in(http, server.url, "a@b.c", "x").error().message, "Verify your email first.");
  server.fault({{"path", "/api/collections/users/auth-with-password"}, {"status", 200}, {"body", "<html>"},
                {"times", 1}});
  EXPECT_EQ(pb::sign_in(http, server.url, "a@b.c", "x").error().message, "bad auth response");
}

// Follows one timer through its states. The pause answers with the entry marked as held, a reread
// then shows it under held with no running entry, and the resume gives a running entry with no
// end.
TEST_F(PbTest, TimerRoutesThroughAPauseAndAResume) {
  const auto [token, id] = server.sign_up("tim@example.com");
  auto started = pb::timer_start(http, server.url, token, "", "Writing", 0);
  ASSERT_TRUE(started) << started.error().message;
  EXPECT_EQ(started->entry->description, "Writing");

  auto paused = pb::timer_stop(http, server.url, token, pb::StopKind::pause);
  ASSERT_TRUE(paused) << paused.error().message;
  EXPECT_EQ(paused->entry->hold, "pause");
  auto current = pb::timer_current(http, server.url, token);
  ASSERT_TRUE(current);
  EXPECT_FALSE(current->entry);
  ASSERT_TRUE(current->held);

  auto resumed = pb::timer_resume(http, server.url, token);
  ASSERT_TRUE(resumed) << resumed.error().message;
  ASSERT_TRUE(resumed->entry);
  EXPECT_FALSE(resumed->entry->end);

  // The second delete meets an entry that no longer exists and must still succeed, so repeating a
  // delete does no harm.
  EXPECT_TRUE(pb::delete_entry(http, server.url, token, resumed->entry->id));
  EXPECT_TRUE(pb::delete_entry(http, server.url, token, resumed->entry->id)) << "an entry already gone is deleted";
  const auto refused = pb::timer_current(http, server.url, "bogus");
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().is_status(401));
}

TEST_F(PbTest, TimerRefusalTexts) {
  const auto [token, id] = server.sign_up("ref@example.com");
  // Start and resume treat a 400 differently. Start recognises the already-running message inside
  // a longer text and in any of the letter cases used here, and replaces other messages with the
  // status sentence. Resume passes on a string message even when it is empty, so "" stays "", but
  // the number 7 isn't a string and gives the status sentence. A 200 without an entry, or with
  // broken JSON, is an error as well.
  const struct {
    const char* path;
    int status;
    Json body;
    std::function<Result<pb::TimerPair>()> call;
    const char* text;
  } cases[] = {
      {"/api/nimbic/timer/start", 400, "Sorry, Timer Is Already Running!",
       [&] { return pb::timer_start(http, server.url, token, "", "", 0); }, "A timer is already running."},
      {"/api/nimbic/timer/start", 400, {{"message", "Project not found."}},
       [&] { return pb::timer_start(http, server.url, token, "", "", 0); },
       "The server answered with HTTP 400 Bad Request."},
      {"/api/nimbic/timer/start", 200, {{"entry", nullptr}},
       [&] { return pb::timer_start(http, server.url, token, "", "", 0); },
       "The server did not return the started timer."},
      {"/api/nimbic/timer/start", 200, "not json", [&] { return pb::timer_start(http, server.url, token, "", "", 0); },
       "bad timer/start response"},
      {"/api/nimbic/timer/resume", 400, {{"message", ""}}, [&] { return pb::timer_resume(http, server.url, token); },
       ""},
      {"/api/nimbic/timer/resume", 400, {{"message", 7}}, [&] { return pb::timer_resume(http, server.url, token); },
       "The server answered with HTTP 400 Bad Request."},
      {"/api/nimbic/timer/resume", 200, "{", [&] { return pb::timer_resume(http, server.url, token); },
       "bad timer/resume response"},
      {"/api/nimbic/timer/stop", 599, nullptr,
       [&] { return pb::timer_stop(http, server.url, token, pb::StopKind::stop); },
       "The server answered with HTTP 599 <unknown status code>."},
  };
  for (const auto& c : cases) {
    Json rule{{"path", c.path}, {"status", c.status}, {"times", 1}};
    // A null body means the fault carries a status alone, as in the 599 row; adding the key
    // regardless would put a JSON null in the rule.
    if (!c.body.is_null()) rule["body"] = c.body;
    // The fault is set just before the call it is meant for and is limited to one use, so rows
    // that share a path don't answer for one another.
    server.fault(rule);
    auto answer = c.call();
    ASSERT_FALSE(answer) << c.text;
    EXPECT_EQ(answer.error().message, c.text);
  }
  // Nothing is held: the server's own refusal message comes through.
  EXPECT_FALSE(pb::timer_resume(http, server.url, token).error().message.empty());
}

TEST_F(PbTest, ErrorsCarryTheirKindTheStatusAndTheServersCode) {
  const auto [token, id] = server.sign_up("kind@example.com");
  // The code sits two levels down, under data and then the name of the refused field. It has to
  // reach the error even though the displayed message is the general status sentence.
  const Json field_refusal = {{"status", 400}, {"message", "Failed to create record."},
                              {"data", {{"project", {{"code", "validation_missing_rel_records"}, {"message", "Nope."}}}}}};
  server.fault({{"path", "/api/nimbic/timer/start"}, {"status", 400}, {"body", field_refusal}, {"times", 1}});
  const auto refused = pb::timer_start(http, server.url, token, "missing", "", 0);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), Error::http(400, "The server answered with HTTP 400 Bad Request.", "validation_missing_rel_records"));

  // Here the displayed text is replaced by the already-running wording, yet the status must
  // survive, so that callers can test for 400 without comparing texts.
  server.fault({{"path", "/api/nimbic/timer/start"}, {"status", 400}, {"body", "timer is already running"}, {"times", 1}});
  EXPECT_TRUE(pb::timer_start(http, server.url, token, "", "", 0).error().is_status(400));

  // A 200 that can't be decoded counts as a network error, the same kind as a refused connection.
  // The last check relies on nothing listening on port 9 of this machine.
  server.fault({{"path", "/api/nimbic/timer/stop"}, {"status", 200}, {"body", "<html>"}, {"times", 1}});
  EXPECT_TRUE(pb::timer_stop(http, server.url, token, pb::StopKind::stop).error().is(ErrorKind::network));
  EXPECT_TRUE(pb::timer_current(http, "http://127.0.0.1:9", token).error().is(ErrorKind::network));
}

// Four projects are created and two remain: Old is archived and Paused isn't active. Alpha comes
// first although Beta was created before it, because the query sorts by name.
TEST_F(PbTest, ProjectsListFiltersArchivedAndInactiveAndReports401) {
  const auto [token, id] = server.sign_up("pro@example.com");
  const auto client = server.call("POST", "/api/collections/clients/records", Json{{"name", "Acme"}}, token);
  server.call("POST", "/api/collections/projects/records",
              Json{{"name", "Beta"}, {"client", client.body["id"]}, {"status", "active"}, {"archived", false}}, token);
  server.call("POST", "/api/collections/projects/records",
              Json{{"name", "Alpha"}, {"status", "active"}, {"archived", false}}, token);
  server.call("POST", "/api/collections/projects/records",
              Json{{"name", "Old"}, {"status", "active"}, {"archived", true}}, token);
  server.call("POST", "/api/collections/projects/records",
              Json{{"name", "Paused"}, {"status", "paused"}, {"archived", false}}, token);

  auto page = pb::list_selectable_projects(http, server.url, token, 1);
  ASSERT_TRUE(page) << page.error().message;
  ASSERT_EQ(page->items.size(), 2u);
  EXPECT_EQ(page->items[0].name, "Alpha");
  // A project without a client has an empty client id and no client name at all, rather than an
  // empty name.
  EXPECT_EQ(page->items[0].client, "");
  EXPECT_FALSE(page->items[0].client_name);
  EXPECT_EQ(page->items[1].client_name, "Acme");
  EXPECT_EQ(page->total_pages, 1u);

  // A 401 on this list is an ordinary error, unlike in auth_refresh, where a refused token gives
  // an empty success.
  server.fault({{"path", "/api/collections/projects/records"}, {"status", 401}, {"times", 1}});
  auto refused = pb::list_selectable_projects(http, server.url, token, 1);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "The server answered with HTTP 401 Unauthorized.");
}

TEST_F(PbTest, TransportFailuresAndASilentServerEndWithAnError) {
  auto closed = pb::timer_current(http, "http://127.0.0.1:9", "t");
  ASSERT_FALSE(closed);
  // Leaving off the first letter lets the search match both "Connect" and "connect".
  EXPECT_NE(closed.error().message.find("onnect"), std::string::npos) << closed.error().message;

  // The answer is held back for 4000 ms and the call must fail within 3500 ms, so it is the
  // client's own time limit that ends it and not a late answer.
  HttpClient impatient(HttpClient::Timeouts{std::chrono::milliseconds(2000), std::chrono::seconds(1)});
  server.fault({{"path", "/api/nimbic/timer/current"}, {"delayMs", 4000}, {"times", 1}});
  const auto began = std::chrono::steady_clock::now();
  auto stalled = pb::timer_current(impatient, server.url, "t");
  EXPECT_FALSE(stalled);
  EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(3500));
}

}  // namespace
}  // namespace wrenfield
