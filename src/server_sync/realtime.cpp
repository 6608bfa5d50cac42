#include "server_sync/realtime.h"

#include <algorithm>
#include <deque>
#include <optional>
#include <thread>

#include <curl/curl.h>

#include "server_sync/pb/http_client.h"
#include "server_sync/credentials.h"
#include "server_sync/projects.h"
#include "server_sync/timer.h"

namespace wrenfield::realtime {
namespace {

using std::chrono::milliseconds;

constexpr milliseconds kFirstDelay{1000};
constexpr milliseconds kLongestDelay{30'000};
constexpr milliseconds kConnectTimeout{10'000};

struct Message {
  std::string event;
  std::string data;
};

// Server-sent events: lines in, one message per blank line out.
class EventParser {
 public:
  void feed(std::string_view bytes, std::deque<Message>& out) {
    for (const char c : bytes) {
      if (c == '\r' || (c == '\n' && !after_cr_)) {
        line_done(out);
      } else if (c != '\n') {
        line_ += c;
      }
      after_cr_ = c == '\r';
    }
  }

 private:
  void line_done(std::deque<Message>& out) {
    if (line_.empty()) {
      if (has_data_) {
        if (!data_.empty() && data_.back() == '\n') data_.pop_back();
        out.push_back({event_.empty() ? "message" : event_, data_});
      }
      event_.clear();
      data_.clear();
      has_data_ = false;
      return;
    }
    if (line_.front() != ':') {
      const auto colon = line_.find(':');
      const std::string field = line_.substr(0, colon);
      std::string value = colon == std::string::npos ? std::string() : line_.substr(colon + 1);
      if (!value.empty() && value.front() == ' ') value.erase(0, 1);
      if (field == "event") {
        event_ = value;
      } else if (field == "data") {
        data_ += value;
        data_ += '\n';
        has_data_ = true;
      }
    }
    line_.clear();
  }

  std::string line_, event_, data_;
  bool has_data_ = false;
  bool after_cr_ = false;
};

struct Stream {
  CURL* easy = nullptr;
  EventParser parser;
  std::deque<Message> messages;
  bool checked = false;
  bool refused = false;  // not a success, or not an event stream
};

std::size_t on_bytes(char* data, std::size_t size, std::size_t count, void* user) {
  auto& stream = *static_cast<Stream*>(user);
  if (!stream.checked) {
    stream.checked = true;
    long status = 0;
    char* type = nullptr;
    curl_easy_getinfo(stream.easy, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_getinfo(stream.easy, CURLINFO_CONTENT_TYPE, &type);
    const std::string_view content_type = type ? type : "";
    if (status < 200 || status > 299 || !content_type.starts_with("text/event-stream")) {
      stream.refused = true;
      return 0;
    }
  }
  stream.parser.feed(std::string_view(data, size * count), stream.messages);
  return size * count;
}

std::optional<std::string> client_id(const std::string& data) {
  const Json value = parse_outside_json(data);
  if (!value.is_object()) return std::nullopt;
  const auto it = value.find("clientId");
  if (it == value.end() || !it->is_string() || it->get<std::string>().empty()) return std::nullopt;
  return it->get<std::string>();
}

bool subscribe(HttpClient& http, const std::string& server, const std::string& token, const std::string& id) {
  const Json body{{"clientId", id}, {"subscriptions", {"time_entries/*", "projects/*", "clients/*"}}};
  auto answer = http.send({"POST", server + "/api/realtime", {"Authorization: " + token}, body.dump()});
  return answer && answer->status >= 200 && answer->status <= 299;
}

void start_refresh_then_load(App& app) {
  app.runtime.spawn([&app] {
    sync::refresh_timer(app);
    sync::load_projects(app);
  });
}

}  // namespace

Reread reread_for(std::string_view name) {
  if (name.starts_with("time_entries")) return Reread::timer;
  if (name.starts_with("projects") || name.starts_with("clients")) return Reread::projects;
  return Reread::none;
}

milliseconds next_delay(milliseconds delay, Outcome outcome) {
  if (outcome == Outcome::ended) return kFirstDelay;
  return std::min(delay * 2, kLongestDelay);
}

Outcome connect_and_stream(App& app, const std::string& server, const std::string& token, std::uint64_t seen,
                           std::stop_token stop) {
  AppState& state = app.app_state();
  init_curl();
  Stream stream;
  stream.easy = curl_easy_init();
  CURLM* multi = curl_multi_init();
  curl_slist* headers = curl_slist_append(nullptr, "Accept: text/event-stream");
  const std::string url = server + "/api/realtime";
  curl_easy_setopt(stream.easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(stream.easy, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(stream.easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(stream.easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(stream.easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(kConnectTimeout.count()));
  curl_easy_setopt(stream.easy, CURLOPT_WRITEFUNCTION, on_bytes);
  curl_easy_setopt(stream.easy, CURLOPT_WRITEDATA, &stream);
  curl_multi_add_handle(multi, stream.easy);

  // A change of session, or the runtime stopping, wakes the poll at once rather than at the next byte.
  auto moved = [&] { return state.session_changes->version() != seen; };
  std::jthread waker([&](std::stop_token done) {
    if (state.session_changes->wait_changed(seen, done)) curl_multi_wakeup(multi);
  });
  std::optional<std::stop_callback<std::function<void()>>> on_stop;
  on_stop.emplace(stop, [multi] { curl_multi_wakeup(multi); });

  bool subscribed = false;
  std::optional<Outcome> outcome;
  while (!outcome) {
    if (moved() || stop.stop_requested()) {
      outcome = Outcome::ended;
      break;
    }
    int running = 0;
    curl_multi_perform(multi, &running);
    while (!outcome && !stream.messages.empty()) {
      const Message message = std::move(stream.messages.front());
      stream.messages.pop_front();
      if (!subscribed) {
        if (message.event != "PB_CONNECT") continue;
        const auto id = client_id(message.data);
        if (!id || !subscribe(*state.http, server, token, *id)) {
          outcome = Outcome::failed;
        } else {
          subscribed = true;
          sync::set_connected(app, true);
          start_refresh_then_load(app);
        }
      } else if (const Reread reread = reread_for(message.event); reread == Reread::timer) {
        app.runtime.spawn([&app] { sync::refresh_timer(app); });
      } else if (reread == Reread::projects) {
        app.runtime.spawn([&app] { sync::load_projects(app); });
      }
    }
    if (outcome) break;
    if (stream.refused) {
      outcome = Outcome::failed;
    } else if (running == 0) {
      int left = 0;
      CURLcode result = CURLE_OK;
      while (CURLMsg* info = curl_multi_info_read(multi, &left)) {
        if (info->msg == CURLMSG_DONE) result = info->data.result;
      }
      // Before the connect message any end is a failure; after it, only an error is.
      outcome = subscribed && result == CURLE_OK ? Outcome::ended : Outcome::failed;
    } else {
      curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
  }

  on_stop.reset();
  waker.request_stop();
  waker.join();
  curl_multi_remove_handle(multi, stream.easy);
  curl_easy_cleanup(stream.easy);
  curl_multi_cleanup(multi);
  curl_slist_free_all(headers);
  return *outcome;
}

void spawn(App& app, Options options) {
  if (!options.sleep) options.sleep = [&app](milliseconds delay) { return app.runtime.sleep_for(delay); };
  app.runtime.run_task([&app, options = std::move(options)](std::stop_token stop) {
    AppState& state = app.app_state();
    milliseconds delay = kFirstDelay;
    while (!stop.stop_requested()) {
      const std::uint64_t seen = state.session_changes->version();
      const auto credentials = sync::Credentials::from(state);
      if (!credentials || !state.menu_bar.load()) {
        sync::set_connected(app, false);
        state.session_changes->wait_changed(seen, stop);
        continue;
      }
      const Outcome outcome = connect_and_stream(app, credentials->server, credentials->token, seen, stop);
      delay = next_delay(delay, outcome);
      sync::set_connected(app, false);
      if (state.session_changes->version() == seen && !options.sleep(delay)) return;
    }
  });
}

}  // namespace wrenfield::realtime
