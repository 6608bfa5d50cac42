/*
 * Keeps the open event streams and passes each the messages meant for it. publish() puts framed
 * messages on the queues of matching clients and wakes the threads waiting in next(), which take
 * them off one at a time. One mutex guards both maps and the mutable state of the clients, so
 * client fields must not be touched outside these methods while a stream is open.
 */
#include "realtime.h"

#include <fmt/format.h>

namespace devserver {
namespace {

// The empty line ends the event. The data has to stay on one line, which dump() without an indent
// ensures by escaping line breaks.
std::string frame(const std::string& client_id, const std::string& event, const std::string& data) {
  return fmt::format("id:{}\nevent:{}\ndata:{}\n\n", client_id, event, data);
}

bool topic_matches(const std::string& subscription, const Collection& c, const std::string& record_id) {
  const std::string topic = subscription.substr(0, subscription.find('?'));
  for (const std::string* name : {&c.name, &c.id})
    if (topic == *name + "/*" || topic == *name + "/" + record_id) return true;
  return false;
}

}  // namespace

Result<std::shared_ptr<RealtimeHub::Client>> RealtimeHub::connect(const std::string& address) {
  auto client = std::make_shared<Client>();
  client->id = random_id(40);
  client->address = address;
  client->queue.push_back(frame(client->id, "PB_CONNECT", nlohmann::json{{"clientId", client->id}}.dump()));
  std::lock_guard lock(mutex_);
  std::size_t& from_address = per_address_[address];
  if (clients_.size() >= kMaxStreams || from_address >= kMaxStreamsPerAddress) {
    // The lookup above created a zero entry for a new address; a refusal takes it out again so the
    // map holds just addresses with streams.
    if (from_address == 0) per_address_.erase(address);
    return std::unexpected(ApiError{429, "Too many open realtime connections.", nlohmann::json::object()});
  }
  ++from_address;
  clients_[client->id] = client;
  return client;
}

void RealtimeHub::disconnect(const std::string& client_id) {
  std::lock_guard lock(mutex_);
  const auto it = clients_.find(client_id);
  if (it == clients_.end()) return;
  if (--per_address_[it->second->address] == 0) per_address_.erase(it->second->address);
  clients_.erase(it);
}

Result<void> RealtimeHub::subscribe(const std::string& client_id, const std::string& auth_id,
                                    std::vector<std::string> topics) {
  std::lock_guard lock(mutex_);
  auto it = clients_.find(client_id);
  if (it == clients_.end() || it->second->closed) return std::unexpected(ApiError{404, "Missing or invalid client id.", nlohmann::json::object()});
  Client& client = *it->second;
  // A guest's stream may be taken over by a user once; from then on the same user has to set its
  // topics.
  if (!client.auth_id.empty() && client.auth_id != auth_id)
    return std::unexpected(ApiError{403, "The current and the previous request authorization don't match.", nlohmann::json::object()});
  client.auth_id = auth_id;
  client.subscriptions = std::move(topics);
  return {};
}

void RealtimeHub::publish(const Collection& c, const std::string& action, const nlohmann::json& record,
                          const std::string& owner_id) {
  // Guest streams have an empty auth_id, so an empty owner would match them all.
  if (owner_id.empty()) return;
  const std::string record_id = record.value("id", "");
  const std::string data = nlohmann::json{{"action", action}, {"record", record}}.dump();
  std::lock_guard lock(mutex_);
  for (auto& [id, client] : clients_) {
    if (client->closed || client->auth_id != owner_id) continue;
    // The event is named after the subscription as the client wrote it, options included, and two
    // matching subscriptions give two messages.
    for (const auto& subscription : client->subscriptions)
      if (topic_matches(subscription, c, record_id)) client->queue.push_back(frame(client->id, subscription, data));
  }
  changed_.notify_all();
}

std::optional<std::string> RealtimeHub::next(const std::shared_ptr<Client>& client, std::chrono::milliseconds wait) {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, wait, [&] { return client->closed || !client->queue.empty(); });
  // Checked before the queue, so messages still waiting are dropped once the stream is closed.
  if (client->closed) return std::nullopt;
  if (client->queue.empty()) return std::string();
  std::string message = std::move(client->queue.front());
  client->queue.pop_front();
  return message;
}

void RealtimeHub::close_all() {
  std::lock_guard lock(mutex_);
  // The streams hold their own pointers, so the flag still reaches next() after the maps are
  // emptied. A later disconnect() finds no entry and leaves the counts alone.
  for (auto& [id, client] : clients_) client->closed = true;
  clients_.clear();
  per_address_.clear();
  changed_.notify_all();
}

}  // namespace devserver
