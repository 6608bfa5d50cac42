// The signed-in session, the timer operations, the project list and the server change, against
// the development server and a private keyring.
#include <gtest/gtest.h>

#include <fstream>

#include "call_command.h"
#include "dev_server.h"
#include "server_sync/pb/pb.h"
#include "server_sync/projects.h"
#include "server_sync/server_change.h"
#include "server_sync/session.h"
#include "server_sync/timer.h"

namespace wrenfield {
namespace {

// Shared by the account's creation and the sign-in, so a wrong password appears only where a case
// spells one out.
constexpr const char* kPassword = "secret-pass-1";

// A file that doesn't open reads as an empty string, so a search in it finds nothing and the
// caller's expectation fails instead of throwing.
std::string settings_text(const std::filesystem::path& path) {
  std::ifstream file(path);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// Each test gets its own server and app, but auth_storage is reached without naming an app, so the
// saved session is the one thing tests could pass on to each other; SetUp clears it. Tests call
// commands by name through call, as the windows do, or the sync functions directly, then compare
// the app's state, the emitted events, the saved session and the server's records.
class SyncTest : public ::testing::Test {
 protected:
  void SetUp() override { forget_saved_session(); }

  // Signed in as a fresh user through the popover's command; answers the token.
  std::string sign_in(const std::string& email) {
    server.sign_up(email, kPassword);
    // Counted before the command runs, so that its own change is among those awaited below: from
    // 5, the wait ends at 8.
    const auto changes = bare.state().changes.bumps();
    // An empty serverUrl keeps the server the app already uses, here the fixture's.
    auto answer = call(bare.app, "auth_sign_in",
                       {{"input", {{"email", email}, {"password", kPassword}, {"serverUrl", ""}}}});
    EXPECT_EQ(*answer, Json({{"ok", true}}));
    // Let the sign-in's own project load and timer refresh finish: one change each after the sign-in's.
    EXPECT_TRUE(eventually([&] { return bare.state().changes.bumps() >= changes + 3; }));
    EXPECT_EQ(bare.emitted("state").back().payload["email"], email) << "the popover shows the session";
    // Returned so that a test can also talk to the server directly as this user.
    return *bare.state().session.get().token;
  }

  // Both helpers read the timer slot anew on each call and return a copy, so a result kept from
  // before a command doesn't follow it. A running timer is in entry; a paused one or one on a
  // break is in held.
  std::optional<TimeEntry> running() { return bare.state().timer.get().entry; }
  std::optional<TimeEntry> held() { return bare.state().timer.get().held; }

  // Declared before the app, which takes its address when constructed; the app is also destroyed
  // first, while the server still exists.
  DevServer server;
  HeadlessApp bare{server.url, HeadlessApp::Windows::hidden};
};

TEST_F(SyncTest, SignInOutcomes) {
  server.sign_up("ada@example.com", kPassword);
  const struct {
    const char* email;
    const char* password;
    std::string server_url;
    Json answer;
  } cases[] = {
      {"ada@example.com", "wrong", "", {{"ok", false}, {"error", "That email or password isn't right."}}},
      {"ada@example.com", kPassword, "ftp://elsewhere", {{"ok", false}, {"error", "Enter a full http:// or https:// URL."}}},
      {"  ada@example.com ", kPassword, "  " + server.url + "//  ", {{"ok", true}}},
  };
  // The cases share one app and run in order: the two refusals come first, and only the last
  // leaves a session for the checks below.
  for (const auto& c : cases) {
    EXPECT_EQ(*call(bare.app, "auth_sign_in",
                    {{"input", {{"email", c.email}, {"password", c.password}, {"serverUrl", c.server_url}}}}),
              c.answer)
        << c.server_url;
  }
  // The same server typed differently is no change: nothing rewritten, no sign-out.
  EXPECT_FALSE(std::filesystem::exists(bare.settings_file()));
  // One copy of the slot, so token, user and address are checked as they stood together.
  const SessionSlot session = bare.state().session.get();
  ASSERT_TRUE(session.token);
  EXPECT_EQ(session.user->email, "ada@example.com");
  // The last case typed the address with blanks around it and two slashes after it; the session
  // holds it without either.
  EXPECT_EQ(session.server_url, server.url);

  auto saved = auth_storage::load();
  ASSERT_TRUE(saved) << saved.error().message;
  EXPECT_EQ(saved->token, *session.token);
  EXPECT_EQ(saved->email, "ada@example.com");
  EXPECT_FALSE(bare.emitted("desktop-session").empty());
  // The project load may finish after the sign-in has answered, so it is awaited.
  EXPECT_TRUE(eventually([&] { return bare.state().projects_loaded.get(); }));
}

TEST_F(SyncTest, SigningInOnAnotherServerChangesServerFirst) {
  // Leaves the app signed in on the first server, so the next sign-in has to replace both the
  // session and the address.
  sign_in("first@example.com");
  DevServer other;
  other.sign_up("second@example.com", kPassword);
  // A marker: the report belongs to the window's page, so its absence later shows that the old
  // page is gone.
  bare.state().mirror.set(TimerReport{"local", std::nullopt, std::nullopt, {}});
  auto answer = call(bare.app, "auth_sign_in",
                     {{"input", {{"email", "second@example.com"}, {"password", kPassword}, {"serverUrl", other.url + "/"}}}});
  EXPECT_EQ(*answer, Json({{"ok", true}}));
  EXPECT_EQ(bare.state().session.get().server_url, other.url);
  EXPECT_EQ(bare.state().session.get().user->email, "second@example.com");
  EXPECT_NE(settings_text(bare.settings_file()).find(other.url), std::string::npos);
  EXPECT_EQ(auth_storage::load()->email, "second@example.com");
  // Lets the shell do its waiting work before the mirror is checked, as the window's rebuild may
  // come after the command's answer.
  bare.shell.pump();
  EXPECT_FALSE(bare.state().mirror.get()) << "the window was rebuilt for the new server";
}

TEST_F(SyncTest, ChangeServerSignsOutAndSaves) {
  sign_in("mover@example.com");
  // No server is started here, and the change still succeeds: it doesn't depend on an answer from
  // the new address.
  const std::string next = "http://127.0.0.1:9";
  bare.state().mirror.set(TimerReport{"local", std::nullopt, std::nullopt, {}});
  // The blanks around the address are dropped, as the pushed serverUrl below equals next exactly.
  EXPECT_EQ(*call(bare.app, "desktop_set_server_url", {{"serverUrl", " " + next + " "}}), Json(nullptr));
  EXPECT_FALSE(bare.state().mirror.get()) << "the window was rebuilt for the new server";
  EXPECT_FALSE(bare.state().session.get().token);
  EXPECT_FALSE(auth_storage::load());
  EXPECT_NE(settings_text(bare.settings_file()).find(next), std::string::npos);
  EXPECT_EQ(bare.emitted("state").back().payload["serverUrl"], next);
  // A null payload is how the main window's page learns that nobody is signed in.
  EXPECT_EQ(bare.emitted("desktop-session").back().payload, Json(nullptr));
}

TEST_F(SyncTest, ChangeServerThatCannotSaveKeepsTheSession) {
  sign_in("stuck@example.com");
  // With a plain file at the folder's path, the settings file can't be created whatever the user's
  // permissions, which a read-only folder wouldn't ensure.
  std::filesystem::remove_all(bare.settings_file().parent_path());
  std::ofstream(bare.settings_file().parent_path()) << "a file where the folder should be";
  EXPECT_FALSE(sync::change_server(bare.app, "http://127.0.0.1:9"));
  // Token and address must stay a pair: a failed save may neither sign out nor leave the old token
  // beside the new address.
  EXPECT_TRUE(bare.state().session.get().token);
  EXPECT_EQ(bare.state().session.get().server_url, server.url);
}

TEST_F(SyncTest, SignOutClearsEverythingItShowed) {
  sign_in("out@example.com");
  // The flag has to be true first, or finding it false after the sign-out would prove nothing.
  ASSERT_TRUE(eventually([&] { return bare.state().projects_loaded.get(); }));
  const auto changes = bare.state().session_changes->get();
  EXPECT_EQ(*call(bare.app, "sign_out_cmd"), Json(nullptr));
  const TimerSlot timer = bare.state().timer.get();
  EXPECT_FALSE(timer.entry || timer.held || timer.last_error || timer.connected);
  EXPECT_FALSE(bare.state().projects_loaded.get());
  // Exactly one step per sign-out.
  EXPECT_EQ(bare.state().session_changes->get(), changes + 1);
  EXPECT_FALSE(auth_storage::load());
  // Signed out already: the saved session is cleared again and the state still pushed.
  const auto pushes = bare.emitted("state").size();
  call(bare.app, "sign_out_cmd");
  EXPECT_GT(bare.emitted("state").size(), pushes);
}

TEST_F(SyncTest, RestoreOutcomes) {
  const auto [token, id] = server.sign_up("back@example.com");

  // Refreshed: signed in with the new token, the saved item as it was.
  ASSERT_TRUE(auth_storage::save({token, id, "back@example.com", server.url}));
  // Called directly, the restore has finished when it returns, so the checks need no waiting.
  sync::restore_saved_session(bare.app);
  EXPECT_TRUE(bare.state().restore_finished->get());
  EXPECT_EQ(bare.state().session.get().user->id, id);
  EXPECT_EQ(auth_storage::load()->token, token);
  // Empties the session and the saved item, so that the missing token below can only come from the
  // refusal.
  sync::sign_out(bare.app);

  // Refused: the saved item is deleted and nobody is signed in.
  ASSERT_TRUE(auth_storage::save({"expired-token", id, "back@example.com", server.url}));
  sync::restore_saved_session(bare.app);
  EXPECT_FALSE(bare.state().session.get().token);
  EXPECT_FALSE(auth_storage::load());

  // Nothing saved: still finishes.
  HeadlessApp fresh(server.url, HeadlessApp::Windows::hidden);
  // A second app is needed because restore_finished is already true in the first one. The refusal
  // above has left nothing saved.
  sync::restore_saved_session(fresh.app);
  EXPECT_TRUE(fresh.state().restore_finished->get());
  EXPECT_FALSE(fresh.state().session.get().token);
}

TEST_F(SyncTest, ASavedSessionIsRestoredOnlyAgainstTheServerThatIssuedIt) {
  const auto [token, id] = server.sign_up("moved@example.com");
  // A token this server would take, saved as another server's (the address was changed in the
  // file since), and one saved before the server was kept beside it: neither is sent here.
  for (const std::string issuer : {"https://other.example", ""}) {
    // Saved anew on each pass, since the pass before deleted it. The token is valid on this
    // server, which leaves the issuer as the only reason to drop it.
    ASSERT_TRUE(auth_storage::save({token, id, "moved@example.com", issuer}));
    // A new app per pass starts with restore_finished unset and no session.
    HeadlessApp moved(server.url, HeadlessApp::Windows::hidden);
    sync::restore_saved_session(moved.app);
    EXPECT_TRUE(moved.state().restore_finished->get());
    EXPECT_FALSE(moved.state().session.get().token) << issuer;
    EXPECT_FALSE(auth_storage::load()) << issuer;
  }
}

TEST_F(SyncTest, SignInKeepsTheServerWithTheSavedSession) {
  sign_in("kept@example.com");
  EXPECT_EQ(auth_storage::load()->server, server.url);
}

TEST_F(SyncTest, RestoreWithTheServerDownStartsSignedInAndShowsTheRefreshError) {
  // The saved server has to equal the app's address, otherwise the session would be dropped as
  // another server's before any request.
  ASSERT_TRUE(auth_storage::save({"kept-token", "u1", "offline@example.com", "http://127.0.0.1:9"}));
  HeadlessApp offline("http://127.0.0.1:9", HeadlessApp::Windows::hidden);
  sync::restore_saved_session(offline.app);
  // An unreachable server is not a refusal: the saved token is used as it is, where an answer
  // refusing it would have deleted it.
  EXPECT_EQ(offline.state().session.get().token, "kept-token");
  EXPECT_EQ(offline.state().session.get().user->email, "offline@example.com");
  // The error comes from the timer refresh, which may still be under way when the restore returns.
  EXPECT_TRUE(eventually([&] { return offline.state().timer.get().last_error.has_value(); }));
}

TEST_F(SyncTest, TimerLifecycle) {
  sign_in("life@example.com");
  EXPECT_EQ(*call(bare.app, "timer_start", {{"project", ""}, {"description", "Draft"}, {"mode", nullptr}}), Json(nullptr));
  ASSERT_TRUE(running());
  EXPECT_EQ(running()->description, "Draft");

  // 0 and 241 lie just outside the accepted range; its upper end, 240, is used further down.
  EXPECT_EQ(*call(bare.app, "timer_break", {{"minutes", 0}}), Json(nullptr));
  EXPECT_EQ(*call(bare.app, "timer_break", {{"minutes", 241}}), Json(nullptr));
  ASSERT_TRUE(running()) << "an out-of-range break sends nothing";

  call(bare.app, "timer_pause");
  EXPECT_FALSE(running());
  ASSERT_TRUE(held());
  EXPECT_EQ(held()->hold, "pause");

  call(bare.app, "timer_resume");
  ASSERT_TRUE(running());
  EXPECT_FALSE(held());

  call(bare.app, "timer_break", {{"minutes", 240}});
  ASSERT_TRUE(held());
  EXPECT_EQ(held()->hold, "break");
  // Both times are needed below, and reading an empty optional is undefined, so the test stops
  // here if either is missing.
  ASSERT_TRUE(held()->break_until && held()->end);
  // Rounded to the nearest minute because the two times needn't be taken at the same moment: 239
  // min 40 s still counts as 240.
  EXPECT_EQ(std::chrono::round<std::chrono::minutes>(*held()->break_until - *held()->end).count(), 240);

  // Stopping also ends a held entry, not just a running one.
  call(bare.app, "timer_stop");
  EXPECT_FALSE(running() || held());
  // Checked here so that the error expected after the next command can only be that command's.
  EXPECT_FALSE(bare.last_error());

  // Resume with nothing held: the server's refusal is shown, nothing changes.
  call(bare.app, "timer_resume");
  EXPECT_TRUE(bare.last_error());
  EXPECT_FALSE(running() || held());
}

// The steps build on each other: each leaves an entry running, which the next one replaces or
// keeps.
TEST_F(SyncTest, SwitchModes) {
  const std::string token = sign_in("switch@example.com");
  auto start_raw = [&](Json body) {
    // Goes past the app, because the test must choose the entry's start and carried seconds
    // itself.
    server.call("POST", "/api/nimbic/timer/start", std::move(body), token);
    // The app has to learn of the entry made behind its back, or the next switch would work from
    // the one it knew before.
    sync::refresh_timer(bare.app);
    return running()->id;
  };
  // Asks the server, so the check covers what was sent and stored rather than the app's own copy.
  auto carried_of_new = [&] { return server.call("GET", "/api/nimbic/timer/current", std::nullopt, token).body["entry"]["carriedSec"]; };
  // Fractions of a second are kept, and a negative number gives a time ahead: ago(-3600) is an
  // hour from now.
  auto ago = [](double seconds) {
    return format_rfc3339(now() - std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(seconds)));
  };

  // carry: 30 carried plus 90.6 s elapsed.
  start_raw({{"start", ago(90.6)}, {"carriedSec", 30}});
  call(bare.app, "timer_start", {{"project", ""}, {"description", "b"}, {"mode", "carry"}});
  // 30 + 90.6 is 120.6, cut to 120. The remaining 0.4 s is what the requests may take before the
  // result would become 121.
  EXPECT_EQ(carried_of_new(), 120);

  // carry with a start in the future: the carried seconds unchanged.
  start_raw({{"start", ago(-3600)}, {"carriedSec", 30}});
  call(bare.app, "timer_start", {{"project", ""}, {"description", "c"}, {"mode", "carry"}});
  // An elapsed time of about -3600 s counts as zero, so the sum can't fall below the carried 30.
  EXPECT_EQ(carried_of_new(), 30);

  // new: from zero, the old entry kept.
  const std::string kept = start_raw({{"start", ago(60)}, {"carriedSec", 5}});
  call(bare.app, "timer_start", {{"project", ""}, {"description", "d"}, {"mode", "new"}});
  EXPECT_EQ(carried_of_new(), 0);
  EXPECT_EQ(server.call("GET", "/api/collections/time_entries/records/" + kept, std::nullopt, token).status, 200);

  // restart: the old entry deleted, the new one from zero.
  const std::string dropped = start_raw({{"start", ago(60)}, {"carriedSec", 5}});
  call(bare.app, "timer_start", {{"project", ""}, {"description", "e"}, {"mode", "restart"}});
  EXPECT_EQ(carried_of_new(), 0);
  // The server no longer knows the old entry, while the mode before left its entry readable with a
  // 200.
  EXPECT_EQ(server.call("GET", "/api/collections/time_entries/records/" + dropped, std::nullopt, token).status, 404);
  EXPECT_EQ(running()->description, "e");

  // restart whose delete finds the entry gone still starts.
  server.fault({{"path", "/api/collections/time_entries/records/*"}, {"method", "DELETE"}, {"status", 404}, {"times", 1}});
  call(bare.app, "timer_start", {{"project", ""}, {"description", "f"}, {"mode", "restart"}});
  // A 404 means the entry is gone already, which is what the delete was for, so it isn't shown as
  // an error.
  EXPECT_EQ(running()->description, "f");
  EXPECT_FALSE(bare.last_error());

  // restart whose delete fails starts nothing.
  server.fault({{"path", "/api/collections/time_entries/records/*"}, {"method", "DELETE"}, {"status", 500}, {"times", 1}});
  call(bare.app, "timer_start", {{"project", ""}, {"description", "g"}, {"mode", "restart"}});
  // The delete comes before the start, so its failure leaves the old timer running instead of two
  // entries.
  EXPECT_EQ(running()->description, "f");
  EXPECT_EQ(bare.last_error(), "The server answered with HTTP 500 Internal Server Error.");

  // No mode, refused because a timer runs.
  server.fault({{"path", "/api/nimbic/timer/start"}, {"status", 400}, {"body", {{"message", "A timer is already running."}}}, {"times", 1}});
  call(bare.app, "timer_start", {{"project", ""}, {"description", "h"}});
  // The message in the answer's body is shown; the 500 above had none, and its status was shown
  // instead.
  EXPECT_EQ(bare.last_error(), "A timer is already running.");
  EXPECT_EQ(running()->description, "f");
}

// The same two sums as in SwitchModes, but with both times fixed, so no request's duration can tip
// the result.
TEST_F(SyncTest, CarriedSecondsArithmetic) {
  TimeEntry entry;
  entry.carried_sec = 30;
  const Instant at = *parse_rfc3339("2024-05-01T10:00:00Z");
  entry.start = at - std::chrono::milliseconds(90'600);
  EXPECT_EQ(sync::carried_seconds(entry, at), 120);
  entry.start = at + std::chrono::hours(1);
  EXPECT_EQ(sync::carried_seconds(entry, at), 30);
}

TEST_F(SyncTest, RefreshAnswered401SignsOutOtherFailuresOnlyShow) {
  sign_in("gone@example.com");
  // Each fault is used up by one request, so later requests get the server's real answers.
  server.fault({{"path", "/api/nimbic/timer/current"}, {"status", 503}, {"times", 1}});
  sync::refresh_timer(bare.app);
  EXPECT_EQ(bare.last_error(), "The server answered with HTTP 503 Service Unavailable.");
  EXPECT_TRUE(bare.state().session.get().token);

  server.fault({{"path", "/api/nimbic/timer/stop"}, {"status", 401}, {"times", 1}});
  call(bare.app, "timer_stop");
  EXPECT_EQ(bare.last_error(), "The server answered with HTTP 401 Unauthorized.");
  // Only the refresh treats a 401 as the end of the session; a 401 to a timer command is shown
  // like any other failure.
  EXPECT_TRUE(bare.state().session.get().token);

  server.fault({{"path", "/api/nimbic/timer/current"}, {"status", 401}, {"times", 1}});
  sync::refresh_timer(bare.app);
  EXPECT_FALSE(bare.state().session.get().token);
  EXPECT_FALSE(auth_storage::load());
}

TEST_F(SyncTest, ProjectsOverThreePagesAndAFailureOnPageTwo) {
  sign_in("pages@example.com");
  // The sign-in's own load has to be over, or it would take one of the answers prepared below.
  ASSERT_TRUE(eventually([&] { return bare.state().projects_loaded.get(); }));
  const std::string path = "/api/collections/projects/records";
  // Prepares one answer for the next request to the project list; several calls are answered in
  // the order they were made. Extra fields such as totalPages are put beside the items.
  auto page = [&](Json items, Json extra = Json::object()) {
    Json body{{"items", std::move(items)}};
    body.update(extra);
    server.fault({{"path", path}, {"status", 200}, {"body", body}, {"times", 1}});
  };
  // Items that aren't objects are skipped, and an archived value that isn't a boolean counts as
  // false.
  page({{{"id", "p1"}, {"name", "One"}, {"archived", "yes"}}, "stray", 4}, {{"totalPages", 3}});
  page({{{"id", "p2"}, {"name", "Two"}, {"client", "c1"}, {"expand", {{"client", Json::object()}}}}}, {{"totalPages", 3}});
  page({{{"id", "p3"}, {"name", "Three"}}}, {{"totalPages", 3}});
  sync::load_projects(bare.app);
  const auto projects = bare.state().projects.get();
  ASSERT_EQ(projects.size(), 3u);
  EXPECT_EQ(projects[0], (SelectableProject{"p1", "One", "", std::nullopt, false}));
  // An expanded client without a name gives an empty name, while the first project, with nothing
  // expanded, has none at all.
  EXPECT_EQ(projects[1], (SelectableProject{"p2", "Two", "c1", "", false}));
  EXPECT_EQ(projects[2].id, "p3");

  page({{{"id", "x"}, {"name", "Lost"}}}, {{"totalPages", 3}});
  server.fault({{"path", path}, {"status", 500}, {"times", 1}});
  sync::load_projects(bare.app);
  // The list is replaced only after every page has arrived, so the project from page one doesn't
  // show up.
  EXPECT_EQ(bare.state().projects.get(), projects);
  EXPECT_EQ(bare.last_error(), "The server answered with HTTP 500 Internal Server Error.");

  page(Json::array(), {{"totalPages", 0}});
  sync::load_projects(bare.app);
  // An empty answer is a success and does replace the old list, unlike the failure before it.
  EXPECT_TRUE(bare.state().projects.get().empty());
  EXPECT_TRUE(bare.state().projects_loaded.get());
}

// Run outside any D-Bus session: no credential store answers.
TEST(NoSecretService, SignInThatCannotSaveStaysSignedOut) {
  DevServer server;
  // The account exists and the password is right, so only saving the session can fail.
  server.sign_up("nokey@example.com", kPassword);
  HeadlessApp bare(server.url, HeadlessApp::Windows::hidden);
  auto answer = call(bare.app, "auth_sign_in",
                     {{"input", {{"email", "nokey@example.com"}, {"password", kPassword}, {"serverUrl", ""}}}});
  ASSERT_FALSE((*answer)["ok"].get<bool>());
  EXPECT_TRUE((*answer)["error"].get<std::string>().starts_with("Signed in, but couldn't save the session: "))
      << *answer;
  // A session that can't be saved isn't kept in memory either, so the app agrees with the error it
  // gave.
  EXPECT_FALSE(bare.state().session.get().token);
}

}  // namespace
}  // namespace wrenfield
