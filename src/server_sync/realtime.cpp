/*
 * Holds one event stream to the server open on a single task and turns what arrives into
 * background re-reads. Bytes pass through a parser into a queue; the attempt waits there for the
 * connect message, answers it with a subscribe request, and from then on lets event names pick the
 * timer or the project list. How an attempt finishes sets the delay before the next. An attempt
 * belongs to the session-change count it began with and stops once that count moves on.
 */
#include "server_sync/realtime.h"

#include <algorithm>
#include <deque>
#include <optional>
#include <thread>

#include "server_sync/credentials.h"
#include "server_sync/pb/http_client.h"
#include "server_sync/projects.h"
#include "server_sync/timer.h"

namespace wrenfield::realtime {
namespace {

using std::chrono::milliseconds;

constexpr milliseconds kFirstDelay{1000};
constexpr milliseconds kLongestDelay{30'000};
constexpr milliseconds kPollEvery{1000};

struct Message {
  std::string event;
  std::string data;
};

// Server-sent events: lines in, one message per blank line out.
class EventParser {
 public:
  void feed(std::string_view bytes, std::deque<Message>& out) {
    for (const char c : bytes) {
      // A CR, an LF or a CRLF pair ends a line once: after a CR the LF is skipped. The flag is a
      // member, so a pair split between two chunks still counts as one.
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
      // Each data line was stored with a newline after it, so lines "a" and "b" give "a\nb" once
      // the last newline is dropped. An event without a data line is discarded, and its name does
      // not leak into the next.
      if (has_data_) {
        if (!data_.empty() && data_.back() == '\n') data_.pop_back();
        out.push_back({event_.empty() ? "message" : event_, data_});
      }
      event_.clear();
      data_.clear();
      has_data_ = false;
      return;
    }
    // A line starting with a colon is a comment. In "data: x" just one space after the colon is
    // removed; a line with no colon is a field name with an empty value.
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

// One connection's events: the connect message first, then the changes it announces.
class Attempt {
 public:
  Attempt(App& app, const std::string& server, const std::string& token)
      : app_(app), server_(server), token_(token) {}

  // Handles what has arrived; a failure once the connect message could not be used.
  std::optional<Outcome> handle(std::deque<Message>& messages) {
    while (!messages.empty()) {
      const Message message = std::move(messages.front());
      messages.pop_front();
      if (!subscribed_) {
        // Until the subscription stands, other messages are dropped; the full re-read after it
        // makes up for them.
        if (message.event != "PB_CONNECT") continue;
        if (!connect(message)) return Outcome::failed;
      } else {
        reread(message.event);
      }
    }
    return std::nullopt;
  }

  // Before the connect message any end is a failure; after it, only an error is.
  Outcome ended(HttpStream::Step step) const {
    return subscribed_ && step == HttpStream::Step::ended ? Outcome::ended : Outcome::failed;
  }

 private:
  bool connect(const Message& message) {
    const auto id = client_id(message.data);
    if (!id || !subscribe(*app_.app_state().http, server_, token_, *id)) return false;
    subscribed_ = true;
    sync::set_connected(app_, true);
    // Reading after the subscription, not before, leaves no gap in which a change could be missed.
    // It runs as its own task so the stream keeps being read meanwhile.
    app_.runtime.spawn([&app = app_] {
      sync::refresh_timer(app);
      sync::load_projects(app);
    });
    return true;
  }

  void reread(std::string_view event) {
    switch (reread_for(event)) {
      case Reread::timer: app_.runtime.spawn([&app = app_] { sync::refresh_timer(app); }); break;
      case Reread::projects: app_.runtime.spawn([&app = app_] { sync::load_projects(app); }); break;
      case Reread::none: break;
    }
  }

  App& app_;
  // References, not copies: the caller's strings must outlive the attempt.
  const std::string& server_;
  const std::string& token_;
  bool subscribed_ = false;
};

}  // namespace

Reread reread_for(std::string_view name) {
  if (name.starts_with("time_entries")) return Reread::timer;
  // Client changes re-read the projects too, since the project list is fetched together with its
  // clients.
  if (name.starts_with("projects") || name.starts_with("clients")) return Reread::projects;
  return Reread::none;
}

milliseconds next_delay(milliseconds delay, Outcome outcome) {
  if (outcome == Outcome::ended) return kFirstDelay;
  // Repeated failures starting from 1 s give 2, 4, 8, 16 and then 30 s, as 32 is capped.
  return std::min(delay * 2, kLongestDelay);
}

Outcome connect_and_stream(App& app, const std::string& server, const std::string& token, std::uint64_t seen,
                           std::stop_token stop) {
  AppState& state = app.app_state();
  // Declaration order matters here. The stream's callback writes to the parser and the queue, so
  // both come first; the waker and the stop callback come after the stream, so they are destroyed,
  // and the thread joined, before the stream they wake is gone.
  EventParser parser;
  std::deque<Message> messages;
  HttpStream stream({"GET", server + "/api/realtime", {"Accept: text/event-stream"}, std::nullopt}, "text/event-stream",
                    [&](std::string_view bytes) { parser.feed(bytes, messages); });

  // A change of session, or the runtime stopping, wakes the wait at once rather than at the next byte.
  std::jthread waker([&](std::stop_token done) {
    if (state.session_changes->wait_changed(seen, done)) stream.wake();
  });
  std::stop_callback on_stop(stop, [&stream] { stream.wake(); });

  Attempt attempt(app, server, token);
  for (;;) {
    if (state.session_changes->version() != seen || stop.stop_requested()) return Outcome::ended;
    const HttpStream::Step step = stream.step();
    // Messages are handled before the step's result is looked at, so events that came with the
    // last bytes still count.
    if (auto failed = attempt.handle(messages)) return *failed;
    if (step != HttpStream::Step::open) return attempt.ended(step);
    stream.wait(kPollEvery);
  }
}

void spawn(App& app, Options options) {
  if (!options.sleep) options.sleep = [&app](milliseconds delay) { return app.runtime.sleep_for(delay); };
  app.runtime.run_task([&app, options = std::move(options)](std::stop_token stop) {
    AppState& state = app.app_state();
    milliseconds delay = kFirstDelay;
    while (!stop.stop_requested()) {
      // Read before the credentials: a session change in between then makes the count differ from
      // this one, and the attempt ends instead of running on with old credentials.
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
      // A changed session skips the back-off, so a new sign-in connects at once.
      if (state.session_changes->version() == seen && !options.sleep(delay)) return;
    }
  });
}

}  // namespace wrenfield::realtime
