/*
 * Keeps the session as JSON text in one Secret Service item and passes every libsecret call
 * through a single worker thread. load and save queue a job and block on its future, while
 * save_in_background and clear queue theirs and return. Jobs run first in, first out, so a load
 * asked for after a save or a clear sees its effect. The JSON is built on the caller's thread, so
 * a queued save owns its text.
 */
#include "server_sync/auth_storage.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include <libsecret/secret.h>

#include "config.h"
#include "core/report.h"

namespace wrenfield::auth_storage {
namespace {

constexpr const char* kAccount = "pb_auth";

const SecretSchema* schema() {
  // SECRET_SCHEMA_DONT_MATCH_NAME makes lookups go by the service and account attributes alone,
  // not by the schema's name. The entry with a null name ends the attribute list.
  static const SecretSchema kSchema = {
      "app.wrenfield.desktop.Session",
      SECRET_SCHEMA_DONT_MATCH_NAME,
      {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"account", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, {}}},
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &kSchema;
}

// A literal rather than a static string: a clear still queued at exit runs after static objects are gone.
constexpr char kService[] = "app.wrenfield.desktop";
static_assert(kBundleIdentifier == kService);

// Takes ownership of `error`: its text is copied before it is freed, so the caller must not touch
// it afterwards.
std::string take_message(GError* error) {
  std::string text = error && error->message ? error->message : "the credential store failed";
  if (error) g_error_free(error);
  return text;
}

// One thread for every store operation, so a blocked store never holds up a caller that cannot
// wait, and a clear never overtakes a save asked for before it.
class Worker {
 public:
  Worker() : thread_([this](std::stop_token stop) { loop(stop); }) {}
  // Does not drop queued work: the jthread's destructor joins, and loop returns only once the
  // queue is empty.
  ~Worker() {
    thread_.request_stop();
    wake_.notify_all();
  }

  void post(std::function<void()> work) {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(work));
    }
    wake_.notify_all();
  }

  // Must not be called from a job on the worker itself, which would then wait for its own thread.
  template <typename F>
  auto run(F work) {
    // Shared because std::function needs a copyable callable and a packaged_task can only be
    // moved.
    auto task = std::make_shared<std::packaged_task<decltype(work())()>>(std::move(work));
    auto result = task->get_future();
    post([task] { (*task)(); });
    return result.get();
  }

 private:
  void loop(std::stop_token stop) {
    while (true) {
      std::function<void()> work;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, stop, [this] { return !queue_.empty(); });
        // The wait ends with an empty queue only after a stop request, so this is the loop's sole
        // exit.
        if (queue_.empty()) return;
        work = std::move(queue_.front());
        queue_.pop_front();
      }
      // Runs with the mutex released, so post stays quick while the store blocks.
      work();
    }
  }

  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::deque<std::function<void()>> queue_;
  // Declared last, so the thread starts after the mutex and queue exist and is joined before they
  // are destroyed.
  std::jthread thread_;
};

Worker& worker() {
  static Worker instance;
  return instance;
}

Result<std::string> lookup_secret() {
  GError* error = nullptr;
  gchar* secret = secret_password_lookup_sync(schema(), nullptr, &error, "service", kService, "account",
                                              kAccount, nullptr);
  // A null secret without an error means there is no such item, which callers can tell by
  // not_found from a store that failed.
  if (error) return fail(ErrorKind::storage, take_message(error));
  if (!secret) return fail(ErrorKind::not_found, "no saved session");
  std::string text(secret);
  secret_password_free(secret);
  return text;
}

Result<> store_secret(const std::string& text) {
  GError* error = nullptr;
  const gboolean stored =
      secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, "Wrenfield session", text.c_str(), nullptr,
                                 &error, "service", kService, "account", kAccount, nullptr);
  if (!stored) return fail(ErrorKind::storage, take_message(error));
  return {};
}

void clear_secret() {
  GError* error = nullptr;
  secret_password_clear_sync(schema(), nullptr, &error, "service", kService, "account", kAccount, nullptr);
  if (error) g_error_free(error);
}

}  // namespace

Json StoredSession::to_json() const {
  return Json{{"token", token}, {"record", Json{{"id", id}, {"email", email}}}, {"serverUrl", server}};
}

Result<StoredSession> StoredSession::read(const Json& value) {
  auto token = TRY(read_field<std::string>(value, "token"));
  const auto record = TRY(read_field<Json>(value, "record"));
  auto text = [](const Json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  return StoredSession{std::move(token), text(record, "id"), text(record, "email"), text(value, "serverUrl")};
}

Result<StoredSession> load() {
  return worker().run([]() -> Result<StoredSession> {
    const Json value = parse_outside_json(TRY(lookup_secret()));
    if (value.is_discarded()) return fail(ErrorKind::storage, "the saved session is not JSON");
    return StoredSession::read(value);
  });
}

Result<> save(const StoredSession& session) {
  return worker().run([text = session.to_json().dump()] { return store_secret(text); });
}

void save_in_background(StoredSession session) {
  worker().post([text = session.to_json().dump()] {
    if (auto stored = store_secret(text); !stored) report("couldn't save the session to the Keychain", stored.error());
  });
}

void clear() { worker().post(clear_secret); }

}  // namespace wrenfield::auth_storage
