/*
 * Keeps one copy of the program running per socket path and answers requests from other processes.
 * claim() takes a file lock and binds the socket, serve() starts the acceptor thread, and that
 * thread gives each client it takes on a thread of its own. A client sends one request line: a
 * command is queued on the main thread while the client's thread waits, and an event client joins
 * the list that publish() writes to. mutex_ guards the client and subscriber lists.
 */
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

// Empty when the path and its terminating null do not fit sun_path: with Linux's 108 bytes, a path
// of 107 bytes passes and one of 108 does not.
std::optional<sockaddr_un> address_of(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string text = path.string();
  if (text.size() >= sizeof address.sun_path) return std::nullopt;
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return address;
}

// The kernel supplies the peer's credentials, so the client has no say in them; a failed lookup
// counts as another user.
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

// Without indentation the text holds no raw line break, which the one-line framing needs. Invalid
// UTF-8 is replaced, where the default handler would throw.
std::string dump(const Json& json) { return json.dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace

Result<> Connection::send_line(const std::string& line) {
  std::string data = line + "\n";
  std::string_view rest = data;
  while (!rest.empty()) {
    // One send may take just part of the line, so the loop goes on with the rest. MSG_NOSIGNAL
    // turns a closed peer into an error, where SIGPIPE could end the process.
    const ssize_t written = ::send(fd(), rest.data(), rest.size(), MSG_NOSIGNAL);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return fail(system_error("couldn't write to the socket"));
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

std::optional<std::string> Connection::read_line() {
  while (true) {
    // One recv may bring several lines or part of one: whatever follows the newline stays in
    // buffer_ for the next call.
    if (const auto newline = buffer_.find('\n'); newline != std::string::npos) {
      std::string line = buffer_.substr(0, newline);
      buffer_.erase(0, newline + 1);
      return line;
    }
    // Checked before each read, so the buffer can pass 4,194,304 bytes by at most one chunk of
    // 8192.
    if (buffer_.size() > kMaxLine) return std::nullopt;
    char chunk[8192];
    const ssize_t got = ::recv(fd(), chunk, sizeof chunk, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return std::nullopt;
    buffer_.append(chunk, static_cast<std::size_t>(got));
  }
}

std::unique_ptr<Connection> connect_instance(const std::filesystem::path& socket_path) {
  const auto address = address_of(socket_path);
  if (!address) return nullptr;
  UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd || connect(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) return nullptr;
  return std::make_unique<Connection>(std::move(fd));
}

bool forward_launch(const std::filesystem::path& socket_path) {
  // The running copy may still be starting: it takes the lock before it listens.
  for (int attempt = 0; attempt < 50; ++attempt) {
    // Fifty tries 100 ms apart wait about five seconds for a listener; once connected, a failed
    // exchange is final and not tried again.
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
  UniqueFd lock(open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (!lock) return fail(system_error("couldn't open " + lock_path));
  // The kernel drops this lock when the descriptor closes, even after a crash, so the lock file
  // itself may stay on disk.
  if (flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return std::unique_ptr<InstanceServer>();
    return fail(system_error("couldn't lock " + lock_path));
  }

  // Holding the lock, any socket file left behind is stale.
  unlink(socket_path.c_str());
  UniqueFd listener(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!listener) return fail(system_error("couldn't create the socket"));
  // The mask makes bind create the socket file without access for group and others, before chmod
  // runs. It belongs to the whole process, so it is put back at once.
  const mode_t old_mask = umask(0177);
  const int bound = bind(listener.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address);
  umask(old_mask);
  if (bound != 0 || chmod(socket_path.c_str(), 0600) != 0 || listen(listener.get(), 16) != 0) {
    return fail(system_error("couldn't listen on " + socket_path.string()));
  }
  return std::unique_ptr<InstanceServer>(new InstanceServer(std::move(lock), std::move(listener), socket_path));
}

InstanceServer::InstanceServer(UniqueFd lock, UniqueFd listener, std::filesystem::path socket_path)
    : lock_(std::move(lock)), listener_(std::move(listener)), socket_path_(std::move(socket_path)) {
  int ends[2];
  // Without the pipe both ends stay empty, and accept_loop looks at stopping_ every 200 ms
  // instead.
  if (pipe2(ends, O_CLOEXEC) == 0) {
    stop_read_.reset(ends[0]);
    stop_write_.reset(ends[1]);
  }
}

InstanceServer::~InstanceServer() {
  // Set before the wake-up byte, so that the woken acceptor sees it; it also makes waiting
  // invoke() calls give up. Once the acceptor is joined, clients_ gets no new entries.
  stopping_ = true;
  if (stop_write_) (void)!write(stop_write_.get(), "x", 1);
  if (acceptor_.joinable()) acceptor_.join();
  // A command that ended the program (quit_cmd) still owes its caller the answer.
  for (int waited = 0; answering_.load() > 0 && waited < 200; ++waited) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::list<Client> clients;
  {
    std::lock_guard lock(mutex_);
    // The shutdown makes a blocked recv return, so the client's thread can end. The list is
    // swapped out because such a thread may take mutex_ on its way out, and joining it under the
    // lock would deadlock.
    for (auto& client : clients_) shutdown(client.connection->fd(), SHUT_RDWR);
    clients.swap(clients_);
  }
  clients.clear();  // joins every client's thread
  unlink(socket_path_.c_str());
}

void InstanceServer::serve(Hooks hooks) {
  // Set before the thread starts, since the serving threads read hooks_ without a lock.
  hooks_ = std::move(hooks);
  acceptor_ = std::jthread([this] { accept_loop(); });
}

void InstanceServer::accept_loop() {
  while (!stopping_) {
    pollfd fds[2] = {{listener_.get(), POLLIN, 0}, {stop_read_.get(), POLLIN, 0}};
    if (poll(fds, stop_read_ ? 2 : 1, stop_read_ ? -1 : 200) < 0 && errno != EINTR) return;
    if (stopping_) return;
    if (!(fds[0].revents & POLLIN)) continue;
    auto connection = std::make_shared<Connection>(UniqueFd(accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC)));
    if (connection->fd() < 0 || !same_user(connection->fd())) continue;

    // Declared before the lock and so destroyed after it: the finished threads are joined with
    // mutex_ free.
    std::list<Client> finished;
    std::lock_guard lock(mutex_);
    for (auto it = clients_.begin(); it != clients_.end();) {
      auto next = std::next(it);
      if (it->done->load()) finished.splice(finished.end(), clients_, it);
      it = next;
    }
    if (clients_.size() >= kMaxClients) {
      // Sent without waiting: a client that does not read gets nothing.
      const std::string busy = dump(answer(fail("Wrenfield is busy with other requests; try again"))) + "\n";
      (void)!::send(connection->fd(), busy.data(), busy.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      continue;
    }
    auto done = std::make_shared<std::atomic<bool>>(false);
    clients_.push_back({connection, done, std::jthread([this, connection, done] {
                          serve_client(connection);
                          *done = true;
                        })});
  }
}

Json InstanceServer::invoke(const std::string& command, const Json& args) {
  if (refused_from_terminal(command)) {
    return answer(fail("{} carries the session token and does not run from a terminal", command));
  }
  // Shared with the queued call, because this function may return at shutdown before the reply
  // comes.
  auto promise = std::make_shared<std::promise<Result<Json>>>();
  auto future = promise->get_future();
  hooks_.dispatch([this, command, args, promise] {
    // Lets a second reply be dropped: setting a promise twice throws.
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

void InstanceServer::serve_client(const std::shared_ptr<Connection>& client) {
  // A client that connects and says nothing gives its place up.
  const timeval request_timeout{5, 0};
  setsockopt(client->fd(), SOL_SOCKET, SO_RCVTIMEO, &request_timeout, sizeof request_timeout);
  const auto line = client->read_line();
  Json request;
  if (line) request = parse_outside_json(*line);
  // No line, a request that is not an object and an op that is not a string all give an empty op,
  // which ends in the "unknown request" answer.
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
    const timeval forever{0, 0};
    // A zero timeout means none, which undoes the five seconds set for the request.
    setsockopt(client->fd(), SOL_SOCKET, SO_RCVTIMEO, &forever, sizeof forever);
    while (client->read_line()) {
    }
    std::lock_guard lock(mutex_);
    subscribers_.remove(client);
    --subscribers_count_;
  } else {
    (void)client->send_line(dump(answer(fail("unknown request"))));
  }
}

void InstanceServer::publish(const std::string& label, const std::string& event, const Json& payload) {
  if (subscribers_count_.load() == 0) return;
  const std::string line = dump(event_line(label, event, payload));
  // The lock keeps the lines of two publishing threads from mixing and the list from changing
  // while it is walked.
  std::lock_guard lock(mutex_);
  for (auto& subscriber : subscribers_) (void)subscriber->send_line(line);
}

}  // namespace wrenfield::shell::gtk
