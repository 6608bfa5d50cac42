/*
 * Runs the development server as a child process for the life of one object and gives tests a
 * small JSON client for it. The constructor spawns the program with its standard output sent to a
 * log file, then polls that log until it names the address, which becomes the base of the requests
 * made through call(). The sign-up and fault helpers are built on call(), so they need a fully
 * constructed object. The destructor asks the child to stop and waits for it, so no process is
 * left behind.
 */
#pragma once
// The development server on a free loopback port with a fresh data folder and fault injection.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "server_sync/auth_storage.h"
#include "headless_app.h"
#include "server_sync/pb/http_client.h"
#include "temp_dir.h"

extern char** environ;

namespace wrenfield {

class DevServer {
 public:
  DevServer() {
    const std::string out = (dir_.path() / "out.log").string();
    const std::string data = (dir_.path() / "data").string();
    // Port 0 lets the system pick a free port, so the real address is known only from the server's
    // log.
    std::vector<std::string> args = {WRENFIELD_DEVSERVER_PATH, "serve", "--http", "127.0.0.1:0", "--dir", data,
                                     "--test-faults"};
    // These pointers lead into the strings of args, which must stay unchanged until the spawn; the
    // null pointer ends the list.
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
      throw std::runtime_error("couldn't start the development server");
    }
    posix_spawn_file_actions_destroy(&actions);
    const bool started = eventually([&] {
      std::ifstream log(out);
      std::string line;
      while (std::getline(log, line)) {
        constexpr std::string_view kPrefix = "Server started at ";
        // The prefix may stand anywhere in the line, so text before it, such as a time, does no
        // harm.
        if (const auto at = line.find(kPrefix); at != std::string::npos) {
          url = line.substr(at + kPrefix.size());
          return true;
        }
      }
      return false;
    });
    if (!started) throw std::runtime_error("the development server did not start");
  }
  ~DevServer() {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }

  struct Answer {
    long status = 0;
    Json body;
  };

  // Only nullopt leaves the body out; a JSON null is sent as the text null. The token goes into
  // the header as it is, with no scheme word before it.
  Answer call(const std::string& method, const std::string& path, std::optional<Json> body = std::nullopt,
              const std::string& token = "") {
    HttpRequest request{method, url + path, {}, std::nullopt};
    if (!token.empty()) request.headers.push_back("Authorization: " + token);
    if (body) request.body = body->dump();
    auto answer = http_.send(request);
    if (!answer) throw std::runtime_error(answer.error().message);
    // Parsing does not throw here: an empty or non-JSON body gives a discarded value, and the
    // status can still be checked.
    return {answer->status, Json::parse(answer->body, nullptr, false)};
  }

  // A new user; answers its token and id.
  std::pair<std::string, std::string> sign_up(const std::string& email, const std::string& password = "secret-pass-1") {
    call("POST", "/api/collections/users/records",
         Json{{"email", email}, {"password", password}, {"passwordConfirm", password}});
    const Answer signed_in =
        call("POST", "/api/collections/users/auth-with-password", Json{{"identity", email}, {"password", password}});
    return {signed_in.body["token"].get<std::string>(), signed_in.body["record"]["id"].get<std::string>()};
  }

  void fault(Json rule) { call("POST", "/api/_test/faults", std::move(rule)); }
  void clear_faults() { call("DELETE", "/api/_test/faults"); }

 private:
  TempDir dir_;
  pid_t pid_ = 0;
  HttpClient http_;

 public:
  std::string url;
};

// Starts each test with no saved session; the read waits for the clear queued before it.
inline void forget_saved_session() {
  auth_storage::clear();
  (void)auth_storage::load();
}

}  // namespace wrenfield
