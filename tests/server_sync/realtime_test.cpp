// The realtime stream against the development server; the back-off sleep is recorded instead of
// waited for.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>

#include "dev_server.h"
#include "server_sync/realtime.h"
#include "server_sync/session.h"

namespace wrenfield {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// The collection name before the slash must match in full: "time_entrie" and "client" pick
// nothing. Client events reread the projects, whose rows carry the client's name.
TEST(RealtimeRules, EventNamesPickWhatToReread) {
  using enum realtime::Reread;
  const std::pair<const char*, realtime::Reread> cases[] = {
      {"time_entries/*", timer}, {"time_entries", timer}, {"time_entrie", none}, {"projects/*", projects},
      {"clients/abc", projects}, {"client", none},        {"tasks/*", none},     {"PB_CONNECT", none},
  };
  for (const auto& [name, reread] : cases) EXPECT_EQ(realtime::reread_for(name), reread) << name;
}

// The delay doubles before it is used, so a start of one second gives two after the first failure.
// After 16 the next step would be 32 and is cut to 30, where it stays. A clean end goes back to
// one second whatever came before.
TEST(RealtimeRules, DelaysDoubleToThirtySecondsAndACleanEndResets) {
  milliseconds delay = seconds(1);
  std::vector<long> seen;
  for (int i = 0; i < 6; ++i) {
    delay = realtime::next_delay(delay, realtime::Outcome::failed);
    seen.push_back(std::chrono::duration_cast<seconds>(delay).count());
  }
  EXPECT_EQ(seen, (std::vector<long>{2, 4, 8, 16, 30, 30}));
  EXPECT_EQ(realtime::next_delay(delay, realtime::Outcome::ended), seconds(1));
}

// An event stream whose first message is whatever the test says, then silence.
class ScriptedStream {
 public:
  // The port is left at zero so that the system picks a free one, and getsockname reads it back
  // for the URL. The socket already listens when the thread starts, so a client may connect as
  // soon as the constructor returns, even before accept runs.
  explicit ScriptedStream(std::string message) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 1);
    socklen_t size = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
    url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    server_ = std::thread([this, message = std::move(message)] {
      client_ = ::accept(listener_, nullptr, nullptr);
      if (client_ < 0) return;
      std::string request;
      char buffer[1024];
      // Reads up to the blank line that ends the request headers, since they may arrive in several
      // pieces. After the answer the connection stays open, so the client sees a live stream that
      // says nothing more.
      while (request.find("\r\n\r\n") == std::string::npos) {
        const auto got = ::read(client_, buffer, sizeof buffer);
        if (got <= 0) return;
        request.append(buffer, static_cast<std::size_t>(got));
      }
      const std::string answer =
          "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-cache\r\n\r\n" + message;
      (void)!::write(client_, answer.data(), answer.size());
    });
  }
  // The shutdown wakes a thread still blocked in accept, which lets the join finish when no client
  // ever came. client_ is written by that thread, so it is read only after the join.
  ~ScriptedStream() {
    ::shutdown(listener_, SHUT_RDWR);
    server_.join();
    if (client_ >= 0) ::close(client_);
    ::close(listener_);
  }

  std::string url;

 private:
  int listener_ = -1;
  int client_ = -1;
  std::thread server_;
};

// The app is declared after the server because it needs the server's URL, and so it is destroyed
// first, while the server still runs.
class RealtimeTest : public ::testing::Test {
 protected:
  // Removes a session left in the keyring, so a test starts signed out.
  void SetUp() override { forget_saved_session(); }

  // Creates the account on the server and hands its session straight to the app. The token is kept
  // for calls a test makes to the server itself.
  void sign_in(const std::string& email) {
    const auto [token, id] = server.sign_up(email);
    token_ = token;
    sync::apply_signed_in(bare.app, token, id, email);
  }

  // Stands in for the back-off sleep: it notes the delay asked for and pauses for 5 ms, so a run
  // up to 30 seconds takes moments while a failing loop still doesn't spin. The lock is needed
  // because the stream task calls this while the test reads the list.
  realtime::Options recording() {
    return {[this](milliseconds delay) {
      std::lock_guard lock(mutex_);
      delays_.push_back(delay);
      std::this_thread::sleep_for(milliseconds(5));
      return true;
    }};
  }
  std::vector<milliseconds> delays() {
    std::lock_guard lock(mutex_);
    return delays_;
  }
  bool connected() { return bare.state().timer.get().connected; }

  // The recorded delays outlive the app, whose runtime ends the stream task.
  std::mutex mutex_;
  std::vector<milliseconds> delays_;
  DevServer server;
  HeadlessApp bare{server.url, HeadlessApp::Windows::hidden};
  std::string token_;
};

TEST_F(RealtimeTest, SubscribedEventsRereadTheTimerAndProjects) {
  sign_in("live@example.com");
  realtime::spawn(bare.app, recording());
  // Changes are made only after the stream is connected, because the entry below is expected to
  // arrive as an event.
  ASSERT_TRUE(eventually([&] { return connected(); }));

  // Changes made elsewhere arrive without a refresh of our own.
  server.call("POST", "/api/nimbic/timer/start", Json{{"description", "from the web"}}, token_);
  EXPECT_TRUE(eventually([&] {
    const auto entry = bare.state().timer.get().entry;
    return entry && entry->description == "from the web";
  }));
  server.call("POST", "/api/collections/projects/records",
              Json{{"name", "Fresh"}, {"status", "active"}, {"archived", false}}, token_);
  EXPECT_TRUE(eventually([&] {
    const auto projects = bare.state().projects.get();
    return projects.size() == 1 && projects[0].name == "Fresh";
  }));

  // Signing out ends the stream and waits without sleeping; signing in connects at once.
  sync::sign_out(bare.app);
  // Checked without waiting: sign_out must have cleared the flag by the time it returns.
  EXPECT_FALSE(connected());
  sign_in("again@example.com");
  EXPECT_TRUE(eventually([&] { return connected(); }));

  // The menu-bar item off ends the stream; on again connects.
  bare.state().menu_bar = false;
  // Setting the menu-bar flag isn't enough by itself; the bump is what makes a stream already
  // running look at it again.
  bare.state().bump_session_changes();
  EXPECT_TRUE(eventually([&] { return !connected(); }));
  bare.state().menu_bar = true;
  bare.state().bump_session_changes();
  EXPECT_TRUE(eventually([&] { return connected(); }));
  EXPECT_TRUE(delays().empty()) << "no back-off after a session change";

  // The server ending the stream is a clean end: one second.
  server.call("POST", "/api/_test/realtime/close", Json::object());
  EXPECT_TRUE(eventually([&] { return !delays().empty(); }));
  // A clean end asks for one second, where a failure at this point would have asked for two.
  EXPECT_EQ(delays().front(), seconds(1));
}

TEST_F(RealtimeTest, SessionChangeEndsAnAttemptAtOnce) {
  sign_in("quick@example.com");
  // The version is taken before the attempt starts, so a bump at any later moment counts as a
  // change. The attempt blocks until the stream ends, which is why it has its own thread. It must
  // report ended, not failed, so the back-off doesn't grow.
  const auto seen = bare.state().session_changes->version();
  std::atomic<bool> done = false;
  std::thread attempt([&] {
    EXPECT_EQ(realtime::connect_and_stream(bare.app, server.url, token_, seen, {}), realtime::Outcome::ended);
    done = true;
  });
  ASSERT_TRUE(eventually([&] { return connected(); }));
  const auto began = std::chrono::steady_clock::now();
  bare.state().bump_session_changes();
  EXPECT_TRUE(eventually([&] { return done.load(); }, milliseconds(500)));
  attempt.join();
  EXPECT_LT(std::chrono::steady_clock::now() - began, milliseconds(500));
}

TEST_F(RealtimeTest, FailuresBackOffAndAreNeverShown) {
  sign_in("flaky@example.com");
  // Lets the first load after sign-in finish, so that the error noted below isn't changed by it
  // later.
  ASSERT_TRUE(eventually([&] { return bare.state().projects_loaded.get(); }));
  const auto error_before = bare.state().timer.get().last_error;

  // This fault has no use limit, so it keeps failing the stream's GET requests and the delays can
  // climb to their cap.
  server.fault({{"path", "/api/realtime"}, {"method", "GET"}, {"status", 500}});
  realtime::spawn(bare.app, recording());
  ASSERT_TRUE(eventually([&] { return delays().size() >= 6; }));
  const std::vector<milliseconds> expected = {seconds(2), seconds(4), seconds(8), seconds(16), seconds(30), seconds(30)};
  auto first = delays();
  // More than six delays may have been recorded by now; the first six are compared.
  first.resize(6);
  EXPECT_EQ(first, expected);
  EXPECT_FALSE(connected());
  EXPECT_EQ(bare.state().timer.get().last_error, error_before);
  EXPECT_TRUE(bare.state().session.get().token);
}

// The event stream itself opens and the POST that subscribes to it is refused. That still counts
// as a failure, and having opened doesn't reset the delay: the second wait is four seconds, not
// two.
TEST_F(RealtimeTest, RefusedSubscriptionFailsTheAttempt) {
  sign_in("refused@example.com");
  server.fault({{"path", "/api/realtime"}, {"method", "POST"}, {"status", 403}});
  realtime::spawn(bare.app, recording());
  ASSERT_TRUE(eventually([&] { return delays().size() >= 2; }));
  EXPECT_EQ(delays()[0], seconds(2));
  EXPECT_EQ(delays()[1], seconds(4));
  EXPECT_FALSE(connected());
}

TEST_F(RealtimeTest, ConnectMessageWithoutAClientIdFails) {
  sign_in("noid@example.com");
  const auto seen = bare.state().session_changes->version();
  // The client id is empty, unreadable or absent in turn. The leading ": hello" is an event-stream
  // comment that must be skipped. The scripted server stays silent afterwards, so the attempt has
  // to fail on the message itself and not wait for more.
  for (const char* data : {R"({"clientId": ""})", "not json", R"({"id": "abc"})"}) {
    ScriptedStream stream(fmt::format(": hello\n\nevent: PB_CONNECT\ndata: {}\n\n", data));
    EXPECT_EQ(realtime::connect_and_stream(bare.app, stream.url, token_, seen, {}), realtime::Outcome::failed) << data;
  }
}

}  // namespace
}  // namespace wrenfield
