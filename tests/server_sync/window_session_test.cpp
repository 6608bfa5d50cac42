// The session handoff between the shell and the main window's page: the echo rules, with a real
// keyring behind the saved session.
#include <gtest/gtest.h>

#include <future>

#include "call_command.h"
#include "dev_server.h"
#include "server_sync/session.h"
#include "server_sync/window_session.h"

namespace wrenfield {
namespace {

Json record(const std::string& id, const std::string& email) {
  return {{"id", id}, {"email", email}, {"verified", true}, {"collectionName", "users"}};
}

class WindowSessionTest : public ::testing::Test {
 protected:
  void SetUp() override { forget_saved_session(); }

  std::size_t pushes() { return bare.emitted("desktop-session").size(); }
  void set(const std::string& token, const Json& user) {
    EXPECT_EQ(*call(bare.app, "desktop_session_set", {{"token", token}, {"record", user}}), Json(nullptr));
  }
  // The saved session once every queued write has landed.
  std::optional<auth_storage::StoredSession> saved() {
    auto loaded = auth_storage::load();
    return loaded ? std::optional(*loaded) : std::nullopt;
  }

  // Server work after a sign-in fails quickly here; it is not what is tested.
  HeadlessApp bare{"http://127.0.0.1:9", HeadlessApp::Windows::hidden};
};

TEST_F(WindowSessionTest, SessionRecordNeedsTokenAndUser) {
  EXPECT_FALSE(window_session::session(bare.app));
  bare.state().session.update([](SessionSlot& slot) { slot.token = "t"; });
  EXPECT_FALSE(window_session::session(bare.app));
  bare.state().session.update([](SessionSlot& slot) { slot.user = User{"u1", "a@b.c"}; });
  EXPECT_EQ(window_session::session(bare.app)->dump(),
            R"({"token":"t","record":{"collectionName":"users","email":"a@b.c","id":"u1"}})");
}

TEST_F(WindowSessionTest, EchoRules) {
  // The window signs in: applied, pushed back once, saved.
  set("tok-1", record("u1", "ada@example.com"));
  EXPECT_EQ(bare.state().session.get().token, "tok-1");
  EXPECT_EQ(pushes(), 1u);
  EXPECT_EQ(bare.emitted("desktop-session").back().payload["token"], "tok-1");
  EXPECT_EQ(saved(), (auth_storage::StoredSession{"tok-1", "u1", "ada@example.com", "http://127.0.0.1:9"}));

  // The echo of the same token: nothing written, nothing pushed.
  ASSERT_TRUE(auth_storage::save({"marker", "u1", "ada@example.com"}));
  set("tok-1", record("u1", "ada@example.com"));
  EXPECT_EQ(saved()->token, "marker");
  EXPECT_EQ(pushes(), 1u);

  // The page refreshed its token: replaced and saved quietly.
  const auto changes = bare.state().session_changes->get();
  set("tok-2", record("u1", "ada@example.com"));
  EXPECT_EQ(bare.state().session.get().token, "tok-2");
  EXPECT_EQ(saved()->token, "tok-2");
  EXPECT_EQ(pushes(), 1u);
  EXPECT_EQ(bare.state().session_changes->get(), changes);

  // Another user: a sign-in, pushed.
  set("tok-3", record("u2", "bob@example.com"));
  EXPECT_EQ(bare.state().session.get().user->id, "u2");
  EXPECT_EQ(pushes(), 2u);

  // An empty token or a record without a string id changes nothing.
  set("", record("u9", "x@example.com"));
  set("tok-9", {{"id", 9}, {"email", "x@example.com"}});
  EXPECT_EQ(bare.state().session.get().token, "tok-3");
  EXPECT_EQ(pushes(), 2u);

  // The window signs out: the shell follows and pushes null; again, nothing happens.
  EXPECT_EQ(*call(bare.app, "desktop_session_clear"), Json(nullptr));
  EXPECT_FALSE(bare.state().session.get().token);
  EXPECT_EQ(pushes(), 3u);
  EXPECT_EQ(bare.emitted("desktop-session").back().payload, Json(nullptr));
  EXPECT_FALSE(saved());
  call(bare.app, "desktop_session_clear");
  EXPECT_EQ(pushes(), 3u);
}

TEST_F(WindowSessionTest, MalformedArgumentsAreRejectedBeforeTheBody) {
  EXPECT_FALSE(call(bare.app, "desktop_session_set", {{"record", record("u1", "a@b.c")}}));
  EXPECT_FALSE(call(bare.app, "desktop_session_set", {{"token", "t"}, {"record", "u1"}}));
  EXPECT_FALSE(bare.state().session.get().token);
}

TEST_F(WindowSessionTest, GetWaitsForTheRestore) {
  bare.state().session.update([](SessionSlot& slot) {
    slot.token = "restored";
    slot.user = User{"u1", "a@b.c"};
  });
  auto answer = std::async(std::launch::async, [&] { return call(bare.app, "desktop_session_get"); });
  EXPECT_EQ(answer.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
  bare.state().restore_finished->set(true);
  EXPECT_EQ((*answer.get())["token"], "restored");
  // Once restored, answers at once; null when signed out.
  sync::sign_out(bare.app);
  EXPECT_EQ(*call(bare.app, "desktop_session_get"), Json(nullptr));
}

}  // namespace
}  // namespace wrenfield
