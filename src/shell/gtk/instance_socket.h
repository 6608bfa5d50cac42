#pragma once
// The per-user Unix socket that makes the program single-instance and serves `wrenfield ctl`.

#include <atomic>
#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "core/error.h"
#include "core/json.h"
#include "core/unique_fd.h"
#include "shell/shell.h"

namespace wrenfield::shell::gtk {

// A connected client socket; closed on destruction.
class Connection {
 public:
  explicit Connection(UniqueFd fd) : fd_(std::move(fd)) {}
  // Any thread. Writes one line (a newline is added).
  Result<> send_line(const std::string& line);
  // Reads one line without its newline; empty when the peer has gone, the line grew past 4 MiB
  // or a receive timeout set on the socket passed.
  std::optional<std::string> read_line();
  int fd() const { return fd_.get(); }

 private:
  UniqueFd fd_;
  std::string buffer_;
};

// Connects to the running copy; empty when none listens.
std::unique_ptr<Connection> connect_instance(const std::filesystem::path& socket_path);

class InstanceServer {
 public:
  struct Hooks {
    std::function<void()> show;                  // main thread
    std::function<void(Invocation)> invoke;      // main thread
    std::function<void(std::function<void()>)> dispatch;  // any thread: queue on the main thread
  };

  // Clients served at once; one more is told to try again and closed, so a flood of
  // connections cannot start a thread each.
  static constexpr std::size_t kMaxClients = 32;

  // Takes the per-user lock and listens. Empty (and no error) when another copy holds the lock.
  static Result<std::unique_ptr<InstanceServer>> claim(const std::filesystem::path& socket_path);
  ~InstanceServer();

  // Starts serving clients; the hooks must stay valid until destruction.
  void serve(Hooks hooks);
  // Any thread: hands one emitted event to every `ctl --events` client.
  void publish(const std::string& label, const std::string& event, const Json& payload);
  bool has_subscribers() const { return subscribers_count_.load() > 0; }

 private:
  InstanceServer(UniqueFd lock, UniqueFd listener, std::filesystem::path socket_path);
  void accept_loop();
  void serve_client(const std::shared_ptr<Connection>& client);
  Json invoke(const std::string& command, const Json& args);

  // One connected client and the thread serving it; `done` once the thread has nothing left to do.
  struct Client {
    std::shared_ptr<Connection> connection;
    std::shared_ptr<std::atomic<bool>> done;
    std::jthread thread;
  };

  UniqueFd lock_;
  UniqueFd listener_;
  UniqueFd stop_read_, stop_write_;  // a byte written here wakes the acceptor to stop
  std::filesystem::path socket_path_;
  Hooks hooks_;
  std::atomic<bool> stopping_ = false;
  std::mutex mutex_;
  std::list<Client> clients_;
  std::list<std::shared_ptr<Connection>> subscribers_;
  std::atomic<int> subscribers_count_ = 0;
  std::atomic<int> answering_ = 0;  // command answers not yet written
  std::jthread acceptor_;            // last, so that it stops before what it uses goes
};

// Asks the running copy to show its main window. False when no copy answered.
bool forward_launch(const std::filesystem::path& socket_path);

}  // namespace wrenfield::shell::gtk
