#pragma once
// The realtime hub: one client per open event stream, its subscriptions, and the queue of
// messages waiting to be written to it.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "error.h"
#include "schema.h"

namespace devserver {

class RealtimeHub {
 public:
  // Open streams allowed in all and from one address. Each holds a worker while it is open.
  static constexpr std::size_t kMaxStreams = 128;
  static constexpr std::size_t kMaxStreamsPerAddress = 64;

  struct Client {
    std::string id;
    std::string address;
    std::string auth_id;  // the user the subscriptions were set for; empty for a guest
    std::vector<std::string> subscriptions;
    std::deque<std::string> queue;  // SSE messages, already framed
    bool closed = false;
  };

  // Registers a new stream from `address`; its first message is "PB_CONNECT". A 429 past the
  // limits. Any thread.
  Result<std::shared_ptr<Client>> connect(const std::string& address);
  void disconnect(const std::string& client_id);

  // Replaces the client's subscriptions. 404 for an unknown client, 403 when a different user
  // set them before. Any thread.
  Result<void> subscribe(const std::string& client_id, const std::string& auth_id, std::vector<std::string> topics);

  // Queues one message per matching subscription of every stream whose user owns the record.
  void publish(const Collection& c, const std::string& action, const nlohmann::json& record, const std::string& owner_id);

  // Waits up to `wait` for the client's next message. An empty text means nothing came; nullopt
  // means the stream is to end. Any thread.
  std::optional<std::string> next(const std::shared_ptr<Client>& client, std::chrono::milliseconds wait);

  // Ends every open stream (shutdown, and the tests' fault injection).
  void close_all();

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, std::shared_ptr<Client>> clients_;
  std::map<std::string, std::size_t> per_address_;
};

}  // namespace devserver
