// The display-free parts of the Linux shell: page routing and policies, the bridge's origin
// rule, the socket protocol between copies, and the login item's files.

#include <glib.h>
#include <gtest/gtest.h>
#include <zstd.h>

#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <future>
#include <iostream>
#include <mutex>
#include <sstream>
#include <thread>

#include "core/app_folders.h"
#include "shell/gtk/bridge.h"
#include "shell/gtk/content_policy.h"
#include "shell/gtk/ctl.h"
#include "shell/gtk/instance_protocol.h"
#include "shell/gtk/instance_socket.h"
#include "shell/gtk/login_item.h"
#include "shell/gtk/page_assets.h"
#include "temp_dir.h"

namespace wrenfield::shell::gtk {
namespace {

// Builds a table of compressed pages in the form that find_asset() reads. The assets hold raw
// pointers into the strings of compressed, so a Fixture must outlive its use, and a copy would
// still point into the first one.
struct Fixture {
  std::vector<std::string> compressed;
  std::vector<EmbeddedAsset> assets;

  explicit Fixture(const std::vector<std::pair<const char*, std::string>>& files) {
    // Without this the vector could grow and move its strings, and the bytes of a short string,
    // which lie inside the string object, would move with it and leave earlier assets pointing at
    // old memory.
    compressed.reserve(files.size());
    for (const auto& [path, body] : files) {
      std::string out(ZSTD_compressBound(body.size()), '\0');
      // The buffer starts at the largest size the compressor may need and is then cut to the bytes
      // really written.
      out.resize(ZSTD_compress(out.data(), out.size(), body.data(), body.size(), 3));
      compressed.push_back(std::move(out));
      assets.push_back({path, reinterpret_cast<const unsigned char*>(compressed.back().data()), compressed.back().size(),
                        body.size()});
    }
  }
};

// A path that matches no file gets the index page if it looks like a route of the app, but is not
// found if it names a file, as /assets/missing.js does. The path with two dots is refused although
// index.html exists.
TEST(PageAssets, RoutesAndNotFound) {
  const Fixture pages({{"index.html", "<p>app</p>"},
                       {"popover.html", "<p>popover</p>"},
                       {"assets/index-1a2b.js", "console.log(1)"},
                       {"fonts/poppins-latin-400-normal.woff2", std::string("wOF2\0\x01", 6)}});
  struct Case {
    std::string_view request;
    std::optional<std::string_view> served;
    std::string_view type;
  };
  for (const Case& c : std::vector<Case>{
           {"/", "index.html", "text/html; charset=utf-8"},
           {"/index.html", "index.html", "text/html; charset=utf-8"},
           {"/popover.html", "popover.html", "text/html; charset=utf-8"},
           {"/assets/index-1a2b.js", "assets/index-1a2b.js", "text/javascript; charset=utf-8"},
           {"/fonts/poppins-latin-400-normal.woff2", "fonts/poppins-latin-400-normal.woff2", "font/woff2"},
           {"/signup", "index.html", "text/html; charset=utf-8"},         // a route of the app
           {"/app/settings/desktop", "index.html", "text/html; charset=utf-8"},
           {"/assets/missing.js", std::nullopt, ""},                       // a file that is not there
           {"/favicon.ico", std::nullopt, ""},
           {"/../index.html", std::nullopt, ""},
       }) {
    SCOPED_TRACE(c.request);
    const auto asset = find_asset(pages.assets, c.request);
    // Stops here on a mismatch, so the expected path is read only when there is one.
    ASSERT_EQ(asset.has_value(), c.served.has_value());
    if (!asset) continue;
    EXPECT_EQ(asset->path, *c.served);
    EXPECT_EQ(asset->content_type, c.type);
  }
  // The font body has a zero byte in the middle, which shows that bodies are handled by length and
  // not as C strings.
  EXPECT_EQ(find_asset(pages.assets, "/fonts/poppins-latin-400-normal.woff2")->body, std::string("wOF2\0\x01", 6));
}

// Works out the hash again from the source page and compares it with the one built into the
// program. A browser hashes the exact text between the script tags, white space included, so that
// text must not be trimmed here.
TEST(PageAssets, BuildHashesTheInlineScriptsOfThePlaceholderPages) {
  std::ifstream file(std::string(WRENFIELD_SOURCE_DIR) + "/assets/placeholder-pages/index.html");
  std::stringstream html;
  html << file.rdbuf();
  const std::string text = html.str();
  const std::string open = "<script>", close = "</script>";
  const auto start = text.find(open) + open.size();
  const std::string body = text.substr(start, text.find(close, start) - start);
  guint8 digest[32];
  // Goes in as the size of the buffer and comes back as the number of bytes written, which the
  // encoder then uses.
  gsize length = sizeof digest;
  GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA256);
  g_checksum_update(checksum, reinterpret_cast<const guchar*>(body.data()), static_cast<gssize>(body.size()));
  g_checksum_get_digest(checksum, digest, &length);
  g_checksum_free(checksum);
  gchar* encoded = g_base64_encode(digest, length);
  const std::string expected = std::string("'sha256-") + encoded + "'";
  g_free(encoded);

  // Comparing the whole list also requires that the page has exactly one inline script.
  EXPECT_EQ(inline_script_hashes(), std::vector<std::string>{expected});
  EXPECT_NE(content_policy_for("index.html").find("script-src 'self' " + expected + ";"), std::string::npos);
}

// The policies are compared as whole strings, so any loosened source shows up. The app page may
// reach any https server, but plain http only on the loopback addresses. The popover names no
// script or connection sources, so default-src 'self' governs both.
TEST(ContentPolicy, BothPagesForbidFrames) {
  const std::string app = app_content_policy({"'sha256-abc'"});
  EXPECT_EQ(app,
            "default-src 'self'; connect-src 'self' https: http://127.0.0.1:* http://localhost:*; font-src 'self' "
            "data:; img-src 'self' data: blob: https: http://127.0.0.1:* http://localhost:*; script-src 'self' "
            "'sha256-abc'; style-src 'self' 'unsafe-inline'; frame-src 'none'");
  EXPECT_EQ(content_policy_for("popover.html"),
            "default-src 'self'; style-src 'self' 'unsafe-inline'; font-src 'self'; img-src 'self' data:; frame-src 'none'");
}

// The whole host must match: app.example.com begins with app and is still foreign. A blob address
// is refused too, although it has the program's own address inside it.
TEST(Bridge, OnlyTheProgramsOwnOriginMayCall) {
  for (const auto& [url, own] : std::vector<std::pair<std::string_view, bool>>{
           {"wrenfield://app/index.html", true},
           {"wrenfield://app/popover.html", true},
           {"wrenfield://app/signup", true},
           {"wrenfield://app.example.com/index.html", false},
           {"wrenfield://other/index.html", false},
           {"data:text/html,<p>x</p>", false},
           {"blob:wrenfield://app/1234", false},
           {"about:blank", false},
           {"https://app.wrenfield.app/", false},
           {"", false},
       }) {
    EXPECT_EQ(is_own_page(url), own) << url;
  }
}

// A reply has ok and then either result or error, so a page can branch on ok alone. The event
// script tests for the bridge object first and so does nothing on a page that has not set it up.
// JSON escapes the quotation mark in the payload, which keeps the JavaScript string whole.
TEST(Bridge, RepliesAndEventsAreJson) {
  EXPECT_EQ(encode_reply(Json{{"a", 1}}), R"({"ok":true,"result":{"a":1}})");
  EXPECT_EQ(encode_reply(fail("Enter a full http:// or https:// URL.")),
            R"({"ok":false,"error":"Enter a full http:// or https:// URL."})");
  EXPECT_EQ(event_script("state", Json{{"quote", "it's \"</script>"}}),
            R"(window.__WRENFIELD_BRIDGE__&&window.__WRENFIELD_BRIDGE__.__emit("state",{"quote":"it's \"</script>"});)");
}

TEST(InstanceProtocol, TerminalNeverSeesTheSessionToken) {
  for (std::string_view command : {"desktop_session_get", "desktop_session_set", "desktop_session_clear"}) {
    EXPECT_TRUE(refused_from_terminal(command)) << command;
  }
  EXPECT_FALSE(refused_from_terminal("state_get"));

  // Only the token's value is replaced; the key and the rest of the record stay, so a listener
  // still sees who signed in. A null payload has no token and passes through as null.
  const Json session = {{"token", "eyJhbGciOiJIUzI1NiJ9.e30.signature"}, {"record", {{"email", "ada@example.com"}}}};
  EXPECT_EQ(event_line("main", "desktop-session", session).dump(),
            R"({"label":"main","event":"desktop-session","payload":{"token":"[redacted]","record":{"email":"ada@example.com"}}})");
  EXPECT_EQ(event_line("main", "desktop-session", nullptr).dump(),
            R"({"label":"main","event":"desktop-session","payload":null})");
  // Only the session event is redacted: other payloads pass unchanged.
  EXPECT_EQ(event_line("popover", "state", Json{{"token", "x"}}).dump(),
            R"({"label":"popover","event":"state","payload":{"token":"x"}})");
}

TEST(InstanceSocket, OneCopyListensAndServesCommandsAndEvents) {
  TempDir dir;
  const auto path = dir.path() / "instance.sock";
  // The result has two layers: an error if claiming failed, and a null pointer inside a success if
  // another copy already holds the lock. Both must be checked before the server is used.
  auto first = InstanceServer::claim(path);
  ASSERT_TRUE(first && *first);
  // Only the owner may read or write the socket, which keeps other users of the machine from
  // connecting.
  EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  auto second = InstanceServer::claim(path);
  ASSERT_TRUE(second);
  EXPECT_FALSE(*second) << "a second copy took the lock";

  std::promise<void> shown;
  std::vector<std::string> invoked;
  (*first)->serve({[&] { shown.set_value(); },
                   [&](Invocation call) {
                     // Recorded before the reply is sent, so the entry is there by the time the
                     // client has its answer and the list is compared.
                     invoked.push_back(call.command);
                     if (call.command == "state_get") {
                       // Answers from another thread after the handler may have returned, so the
                       // thread takes its own copy of the reply function.
                       std::thread([reply = call.reply] { reply(Json{{"signedIn", false}}); }).detach();
                     } else {
                       call.reply(fail("command {} not found", call.command));
                     }
                   },
                   [](std::function<void()> work) { work(); }});

  EXPECT_TRUE(forward_launch(path));
  // The time limit turns a launch that never arrives into a failure instead of a hang. The promise
  // can be fulfilled only once, so the test forwards a single launch.
  EXPECT_EQ(shown.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);

  // Opens a new connection for each request. If the server closes without an answer, the text
  // "null" is parsed instead, and the comparison fails without an exception.
  auto ask = [&](const Json& request) {
    auto connection = connect_instance(path);
    EXPECT_TRUE(connection);
    EXPECT_TRUE(connection->send_line(request.dump()));
    return Json::parse(connection->read_line().value_or("null"));
  };
  EXPECT_EQ(ask({{"op", "invoke"}, {"command", "state_get"}}).dump(), R"({"ok":true,"result":{"signedIn":false}})");
  EXPECT_EQ(ask({{"op", "invoke"}, {"command", "nope"}, {"args", Json::object()}}).dump(),
            R"({"ok":false,"error":"command nope not found"})");
  EXPECT_EQ(ask({{"op", "invoke"}, {"command", "desktop_session_get"}})["ok"], false);
  EXPECT_EQ(ask({{"op", "bogus"}})["ok"], false);
  // The refused session command and the unknown operation are missing from the list: both were
  // answered before the handler was reached.
  EXPECT_EQ(invoked, (std::vector<std::string>{"state_get", "nope"}));

  auto events = connect_instance(path);
  ASSERT_TRUE(events->send_line(R"({"op":"events"})"));
  // Waits for the server's first line on this stream before anything is published, so the event
  // cannot be sent before the subscription exists.
  ASSERT_TRUE(events->read_line());
  (*first)->publish("main", "desktop-session", Json{{"token", "secret"}, {"record", Json::object()}});
  EXPECT_EQ(events->read_line().value_or(""),
            R"({"label":"main","event":"desktop-session","payload":{"token":"[redacted]","record":{}}})");

  // The arrow reaches the unique_ptr inside the result, so this destroys the server. That has to
  // end open streams, stop new connections and release the lock, which the next lines check in
  // turn.
  first->reset();
  EXPECT_FALSE(events->read_line()) << "the stream stays open after the program ended";
  EXPECT_FALSE(connect_instance(path));
  auto again = InstanceServer::claim(path);
  EXPECT_TRUE(again && *again) << "the lock was not released";
}

// A server whose commands answer null at once, on a socket in a temporary folder unless given one.
struct ServedInstance {
  // Declared before path because the default path is made from it, and members are initialised in
  // the order of their declaration.
  TempDir dir;
  std::filesystem::path path;
  std::unique_ptr<InstanceServer> server;
  std::mutex mutex;
  std::vector<Invocation> calls;

  explicit ServedInstance(std::filesystem::path socket = {})
      : path(socket.empty() ? dir.path() / "instance.sock" : std::move(socket)) {
    auto claimed = InstanceServer::claim(path);
    EXPECT_TRUE(claimed && *claimed);
    server = std::move(*claimed);
    // The last callback runs its work in place, on the thread that hands it over, so the list of
    // calls is guarded by a mutex.
    server->serve({[] {},
                   [this](Invocation call) {
                     call.reply(Json(nullptr));
                     std::lock_guard lock(mutex);
                     calls.push_back(std::move(call));
                   },
                   [](std::function<void()> work) { work(); }});
  }
  // Takes raw text so that a test can send a line exactly as written. A failed connection gives
  // JSON null, whose "ok" equals neither true nor false, so either expectation fails.
  Json ask(const std::string& line) {
    auto connection = connect_instance(path);
    if (!connection || !connection->send_line(line)) return nullptr;
    return Json::parse(connection->read_line().value_or("null"));
  }
};

TEST(InstanceSocket, RefusesDeepNestingAndServesOn) {
  ServedInstance instance;
  // Code that walks this by recursion would need 100,000 nested calls and could exhaust its stack.
  // The server must refuse the line and still answer the requests that follow.
  const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
  EXPECT_EQ(instance.ask(R"({"op":"invoke","command":"state_get","args":)" + deep + "}")["ok"], false);
  // The request and its arguments are two levels of their own.
  const std::string deepest_allowed = std::string(kMaxJsonDepth - 2, '[') + std::string(kMaxJsonDepth - 2, ']');
  // The two objects and the arrays inside them add up to exactly kMaxJsonDepth levels, so this
  // checks that the limit itself is still allowed.
  EXPECT_EQ(instance.ask(R"({"op":"invoke","command":"state_get","args":{"a":)" + deepest_allowed + "}}")["ok"], true);
  EXPECT_EQ(instance.ask(R"({"op":"invoke","command":"state_get"})")["ok"], true);
}

TEST(InstanceSocket, CapsTheClientsServedAtOnce) {
  ServedInstance instance;
  // Holding the connections here keeps them open and their places taken until the vector is
  // cleared.
  std::vector<std::unique_ptr<Connection>> idle;
  for (std::size_t i = 0; i < InstanceServer::kMaxClients; ++i) idle.push_back(connect_instance(instance.path));
  // The idle clients have all been accepted once an answer comes back.
  auto extra = connect_instance(instance.path);
  // This client sends nothing: the server tells it that it is busy without waiting for a request.
  ASSERT_TRUE(extra);
  // Reads give up after ten seconds, so a server that says nothing makes the test fail instead of
  // blocking it for good.
  const timeval patience{10, 0};
  setsockopt(extra->fd(), SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
  const auto busy = Json::parse(extra->read_line().value_or("null"));
  EXPECT_EQ(busy["ok"], false);
  EXPECT_EQ(busy["error"], "Wrenfield is busy with other requests; try again");

  idle.clear();
  // The type is checked first because reading a key from a constant JSON value that is not an
  // object is not allowed, and the first answer is null.
  const auto served = [](const Json& answer) { return answer.is_object() && answer["ok"] == true; };
  Json answer;
  // The server may notice the closed connections only after a while, so the request is tried up to
  // 100 times with 20 ms between tries, about two seconds of waiting in all.
  for (int attempt = 0; attempt < 100 && !served(answer); ++attempt) {
    answer = instance.ask(R"({"op":"invoke","command":"state_get"})");
    if (!served(answer)) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(served(answer)) << "the places of clients that left were not given back: " << answer.dump();
}

TEST(Ctl, SignInReadsThePasswordFromStandardInput) {
  TempDir runtime;
  // Must come before the server is made: app_folders() takes the socket's place from this
  // variable, and run_ctl() has to arrive at the same socket.
  ASSERT_EQ(setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1), 0);
  ServedInstance instance(app_folders()->socket);

  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  const std::string typed = "correct horse battery\n";
  // The 22 bytes fit into the pipe's buffer, so the write finishes before anyone reads. Closing
  // this end then lets the reader see the end of input after the line.
  ASSERT_EQ(write(ends[1], typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  close(ends[1]);
  // Keeps the real standard input under another descriptor, so it can be put back for the tests
  // that run later in this process.
  const int saved_stdin = dup(STDIN_FILENO);
  dup2(ends[0], STDIN_FILENO);
  close(ends[0]);
  std::string command = "auth_sign_in", args = R"({"input":{"email":"ada@example.com","serverUrl":""}})";
  // The list starts with the command itself; there is no program name before it.
  char* argv[] = {command.data(), args.data()};
  const int status = run_ctl(2, argv);
  dup2(saved_stdin, STDIN_FILENO);
  close(saved_stdin);
  // Reading from the pipe may have left the stream in an end-of-file or failed state, which would
  // make later reads fail at once.
  std::cin.clear();
  unsetenv("XDG_RUNTIME_DIR");

  EXPECT_EQ(status, 0);
  std::lock_guard lock(instance.mutex);
  ASSERT_EQ(instance.calls.size(), 1u);
  // The password joins the given input object after its other fields, and the line break that
  // ended it is gone.
  EXPECT_EQ(instance.calls[0].args.dump(),
            R"({"input":{"email":"ada@example.com","serverUrl":"","password":"correct horse battery"}})");
}

TEST(LoginItem, AutostartEntryQuotesThePath) {
  EXPECT_EQ(autostart_entry("/opt/Wren field/bin/wrenfield"),
            "[Desktop Entry]\nType=Application\nName=Wrenfield\nComment=Time tracker in the menu bar\n"
            "Exec=\"/opt/Wren field/bin/wrenfield\" --background\nIcon=wrenfield\nTerminal=false\n"
            "X-GNOME-Autostart-enabled=true\n");
  // The value is unescaped twice, once as a desktop entry string and once as a quoted argument, so
  // a quotation mark or a dollar sign needs two backslashes in the file. A percent sign is doubled
  // because a single one starts a field code: 100% becomes 100%%.
  const std::string odd = autostart_entry("/home/a\"b/$x/100%/wrenfield");
  EXPECT_NE(odd.find(R"(Exec="/home/a\\"b/\\$x/100%%/wrenfield" --background)"), std::string::npos) << odd;
}

TEST(LoginItem, InstallAndRemoveUnderXdgConfigHome) {
  TempDir dir;
  // Sends the login item into a temporary folder, so the test does not touch the user's own
  // autostart entries; the variable is removed again at the end.
  ASSERT_EQ(setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1), 0);
  EXPECT_EQ(autostart_entry_path(), dir.path() / "autostart" / "wrenfield.desktop");
  EXPECT_EQ(login_item_installed().value(), false);
  // Nothing in this test creates the autostart folder, so installing has to make it when it is
  // missing.
  ASSERT_TRUE(set_login_item_installed(true));
  EXPECT_EQ(login_item_installed().value(), true);
  std::ifstream entry(autostart_entry_path());
  std::stringstream text;
  text << entry.rdbuf();
  // The installed entry starts the running executable, which here is the test program itself.
  EXPECT_EQ(text.str(), autostart_entry(current_executable().value()));
  ASSERT_TRUE(set_login_item_installed(false));
  EXPECT_EQ(login_item_installed().value(), false);
  EXPECT_TRUE(set_login_item_installed(false)) << "removing twice is not an error";
  unsetenv("XDG_CONFIG_HOME");
}

// Each argument is a string of its own, so the spaces in the path need no quotes, but the
// ampersand must be written as &amp; to keep the XML valid. RunAtLoad makes launchd start the
// program when the agent is loaded, which happens at login.
TEST(LoginItem, LaunchAgentPropertyList) {
  EXPECT_EQ(launch_agent_plist("Wrenfield", {"/Applications/Wrenfield & Co.app/Contents/MacOS/wrenfield", "--background"}),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
            "<plist version=\"1.0\">\n"
            "<dict>\n"
            "  <key>Label</key>\n"
            "  <string>Wrenfield</string>\n"
            "  <key>ProgramArguments</key>\n"
            "  <array>\n"
            "    <string>/Applications/Wrenfield &amp; Co.app/Contents/MacOS/wrenfield</string>\n"
            "    <string>--background</string>\n"
            "  </array>\n"
            "  <key>RunAtLoad</key>\n"
            "  <true/>\n"
            "</dict>\n"
            "</plist>\n");
}

}  // namespace
}  // namespace wrenfield::shell::gtk
