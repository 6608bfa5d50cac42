#include "shell/gtk/instance_socket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <future>

#include "shell/gtk/instance_protocol.h"

namespace wrenfield::shell::gtk {
namespace {

constexpr std::size_t kMaxLine = 4 << 20;

std::string system_error(std::string_view what) { return fmt::format("{}: {}", what, std::strerror(errno)); }

std::optional<sockaddr_un> address_of(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string text = path.string();
  if (text.size() >= sizeof address.sun_path) return std::nullopt;
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return address;
}

bool same_user(int fd) {
  ucred peer{};
  socklen_t size = sizeof peer;
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == getuid();
}

Json answer(const Result<Json>& result) {
  Json line = Json::object();
  line["ok"] = result.has_value();
  if (result) {
    line["result"] = *result;
  } else {
    line["error"] = result.error().message;
  }
  return line;
}

std::string dump(const Json& json) { return json.dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace

Connection::~Connection() {
  if (fd_ >= 0) close(fd_);
}

Result<> Connection::send_line(const std::string& line) {
  std::string data = line + "\n";
  std::string_view rest = data;
  while (!rest.empty()) {
    const ssize_t written = ::send(fd_, rest.data(), rest.size(), MSG_NOSIGNAL);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return fail(system_error("couldn't write to the socket"));
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

std::optional<std::string> Connection::read_line() {
  while (true) {
    if (const auto newline = buffer_.find('\n'); newline != std::string::npos) {
      std::string line = buffer_.substr(0, newline);
      buffer_.erase(0, newline + 1);
      return line;
    }
    if (buffer_.size() > kMaxLine) return std::nullopt;
    char chunk[8192];
    const ssize_t got = ::recv(fd_, chunk, sizeof chunk, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return std::nullopt;
    buffer_.append(chunk, static_cast<std::size_t>(got));
  }
}

std::unique_ptr<Connection> connect_instance(const std::filesystem::path& socket_path) {
  const auto address = address_of(socket_path);
  if (!address) return nullptr;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return nullptr;
  auto connection = std::make_unique<Connection>(fd);
  if (connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) return nullptr;
  return connection;
}

bool forward_launch(const std::filesystem::path& socket_path) {
  // The running copy may still be starting: it takes the lock before it listens.
  for (int attempt = 0; attempt < 50; ++attempt) {
    if (auto connection = connect_instance(socket_path)) {
      if (!connection->send_line(R"({"op":"show"})")) return false;
      return connection->read_line().has_value();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

Result<std::unique_ptr<InstanceServer>> InstanceServer::claim(const std::filesystem::path& socket_path) {
  std::error_code ignored;
  std::filesystem::create_directories(socket_path.parent_path(), ignored);
  const auto address = address_of(socket_path);
  if (!address) return fail("the socket path {} is too long", socket_path.string());

  const std::string lock_path = socket_path.string() + ".lock";
  const int lock_fd = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock_fd < 0) return fail(system_error("couldn't open " + lock_path));
  if (flock(lock_fd, LOCK_EX | LOCK_NB) != 0) {
    close(lock_fd);
    if (errno == EWOULDBLOCK) return std::unique_ptr<InstanceServer>();
    return fail(system_error("couldn't lock " + lock_path));
  }

  // Holding the lock, any socket file left behind is stale.
  unlink(socket_path.c_str());
  const int listen_fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd < 0) {
    close(lock_fd);
    return fail(system_error("couldn't create the socket"));
  }
  const mode_t old_mask = umask(0177);
  const int bound = bind(listen_fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address);
  umask(old_mask);
  if (bound != 0 || chmod(socket_path.c_str(), 0600) != 0 || listen(listen_fd, 16) != 0) {
    auto error = system_error("couldn't listen on " + socket_path.string());
    close(listen_fd);
    close(lock_fd);
    return fail(std::move(error));
  }
  return std::unique_ptr<InstanceServer>(new InstanceServer(lock_fd, listen_fd, socket_path));
}

InstanceServer::InstanceServer(int lock_fd, int listen_fd, std::filesystem::path socket_path)
    : lock_fd_(lock_fd), listen_fd_(listen_fd), socket_path_(std::move(socket_path)) {
  if (pipe2(stop_pipe_, O_CLOEXEC) != 0) stop_pipe_[0] = stop_pipe_[1] = -1;
}

InstanceServer::~InstanceServer() {
  stopping_ = true;
  if (stop_pipe_[1] >= 0) (void)!write(stop_pipe_[1], "x", 1);
  if (acceptor_.joinable()) acceptor_.join();
  // A command that ended the program (quit_cmd) still owes its caller the answer.
  for (int waited = 0; answering_.load() > 0 && waited < 200; ++waited) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  {
    std::lock_guard lock(mutex_);
    for (auto& client : clients_) shutdown(client->fd(), SHUT_RDWR);
  }
  for (auto& worker : workers_) worker.thread.join();
  unlink(socket_path_.c_str());
  close(listen_fd_);
  close(lock_fd_);
  for (int fd : stop_pipe_) {
    if (fd >= 0) close(fd);
  }
}

void InstanceServer::serve(Hooks hooks) {
  hooks_ = std::move(hooks);
  acceptor_ = std::thread([this] { accept_loop(); });
}

void InstanceServer::accept_loop() {
  while (!stopping_) {
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
    if (poll(fds, stop_pipe_[0] >= 0 ? 2 : 1, stop_pipe_[0] >= 0 ? -1 : 200) < 0 && errno != EINTR) return;
    if (stopping_) return;
    if (!(fds[0].revents & POLLIN)) continue;
    const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    auto client = std::make_shared<Connection>(fd);
    if (!same_user(fd)) continue;
    std::lock_guard lock(mutex_);
    std::erase_if(workers_, [](Worker& worker) {
      if (!worker.done->load()) return false;
      worker.thread.join();
      return true;
    });
    clients_.push_back(client);
    auto done = std::make_shared<std::atomic<bool>>(false);
    workers_.push_back({std::thread([this, client, done] {
                          serve_client(client);
                          *done = true;
                        }),
                        done});
  }
}

Json InstanceServer::invoke(const std::string& command, const Json& args) {
  if (refused_from_terminal(command)) {
    return answer(fail("{} carries the session token and does not run from a terminal", command));
  }
  auto promise = std::make_shared<std::promise<Result<Json>>>();
  auto future = promise->get_future();
  hooks_.dispatch([this, command, args, promise] {
    auto settle = std::make_shared<std::once_flag>();
    hooks_.invoke(Invocation{"main", command, args, [promise, settle](Result<Json> result) {
                               std::call_once(*settle, [&] { promise->set_value(std::move(result)); });
                             }});
  });
  // The loop may end before a task command replies; never wait past shutdown.
  while (future.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
    if (stopping_) return answer(fail("Wrenfield is quitting"));
  }
  return answer(future.get());
}

void InstanceServer::serve_client(std::shared_ptr<Connection> client) {
  const auto line = client->read_line();
  Json request;
  if (line) request = Json::parse(*line, nullptr, false);
  const std::string op = request.is_object() && request.value("op", Json()).is_string() ? request["op"].get<std::string>() : "";
  if (op == "show") {
    hooks_.dispatch([this] { hooks_.show(); });
    (void)client->send_line(R"({"ok":true,"result":null})");
  } else if (op == "invoke" && request.value("command", Json()).is_string()) {
    const Json args = request.contains("args") ? request["args"] : Json::object();
    ++answering_;
    (void)client->send_line(dump(invoke(request["command"].get<std::string>(), args)));
    --answering_;
  } else if (op == "events") {
    // A client that stops reading must not hold up the thread that emits.
    const timeval timeout{0, 200'000};
    setsockopt(client->fd(), SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    {
      std::lock_guard lock(mutex_);
      subscribers_.push_back(client);
      ++subscribers_count_;
    }
    (void)client->send_line(R"({"ok":true,"result":null})");
    // Nothing more is read: the line stays open until the client or the program leaves.
    while (client->read_line()) {
    }
    std::lock_guard lock(mutex_);
    subscribers_.remove(client);
    --subscribers_count_;
  } else {
    (void)client->send_line(dump(answer(fail("unknown request"))));
  }
  std::lock_guard lock(mutex_);
  clients_.remove(client);
}

void InstanceServer::publish(const std::string& label, const std::string& event, const Json& payload) {
  if (subscribers_count_.load() == 0) return;
  const std::string line = dump(event_line(label, event, payload));
  std::lock_guard lock(mutex_);
  for (auto& subscriber : subscribers_) (void)subscriber->send_line(line);
}

}  // namespace wrenfield::shell::gtk
