/*
 * Simulates a desktop shell in memory: calls that would touch the screen or the system only change
 * fields or append to lists, which tests read back as copies. One plain mutex guards the mutable
 * state. Handlers are copied out under it and called after it is released, so they can call back
 * into the shell without deadlock. Work for the main thread goes through one queue, filled by
 * dispatch() and drained by run(), or by pump() when no loop runs. Planned failures are stored
 * ahead of time and answered by the matching request.
 */
#include "shell/headless/headless_shell.h"

#include <algorithm>

namespace wrenfield::shell {

HeadlessShell::HeadlessShell(AppFolders folders, std::vector<std::string> args)
    : folders_(std::move(folders)), args_(std::move(args)) {}

std::future<Result<Json>> HeadlessShell::invoke(const std::string& command, Json args, const std::string& label) {
  // Shared because std::function needs a copyable callable and a promise can only be moved. It
  // also lets the command handler keep the reply callback and answer after this work has returned.
  auto promise = std::make_shared<std::promise<Result<Json>>>();
  auto future = promise->get_future();
  dispatch([this, promise, command, args = std::move(args), label]() mutable {
    std::function<void(Invocation)> handler;
    {
      // The handler is looked up when the work runs, not when invoke() is called, so one set in
      // between is the one used.
      std::lock_guard lock(mutex_);
      handler = command_handler_;
    }
    if (!handler) {
      promise->set_value(fail("no command handler"));
      return;
    }
    // The reply may be called once only: a second set_value on the same promise throws. If all
    // copies of the reply are dropped unanswered, the future ends with a broken promise instead of
    // hanging.
    handler(Invocation{label, command, std::move(args), [promise](Result<Json> result) { promise->set_value(std::move(result)); }});
  });
  return future;
}

// While a loop runs, call this from another thread: the command is queued for the main thread,
// which could not reach it while blocked here. Without a loop this thread pumps the queue about
// every millisecond until the answer is ready, so a reply that needs further dispatched work still
// arrives.
Result<Json> HeadlessShell::invoke_and_wait(const std::string& command, Json args, const std::string& label) {
  auto future = invoke(command, std::move(args), label);
  bool running;
  {
    std::lock_guard lock(mutex_);
    running = running_;
  }
  while (!running && future.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) pump();
  return future.get();
}

void HeadlessShell::on_main(std::function<void()> work) {
  bool running;
  {
    std::lock_guard lock(mutex_);
    // False on the main thread itself even while the loop runs, because queueing the work and then
    // waiting for it there would block the only thread able to run it.
    running = running_ && std::this_thread::get_id() != main_thread_;
  }
  if (!running) {
    work();
    // Also drains whatever the work dispatched, so its follow-up effects are visible when
    // on_main() returns.
    pump();
    return;
  }
  std::promise<void> done;
  // Capturing by reference works because this frame stays alive, waiting below, until the work has
  // run.
  dispatch([&] {
    work();
    done.set_value();
  });
  done.get_future().wait();
}

bool HeadlessShell::is_running() {
  std::lock_guard lock(mutex_);
  return running_;
}

// Takes one item at a time and runs it unlocked, so an item may dispatch more; those run in the
// same call, which returns only once the queue is empty.
void HeadlessShell::pump() {
  for (;;) {
    std::function<void()> work;
    {
      std::lock_guard lock(mutex_);
      if (queue_.empty()) return;
      work = std::move(queue_.front());
      queue_.pop_front();
    }
    work();
  }
}

// Plays the part of the desktop as well as delivering the event: an allowed close destroys the
// window, and closing the last one asks the program whether to exit. With two windows open,
// closing the first only destroys it; closing the second also fires exit_requested. An unknown
// label answers proceed and does nothing.
EventReply HeadlessShell::fire_window_event(const std::string& label, WindowEvent event) {
  std::function<EventReply(WindowEvent)> handler;
  {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(label);
    if (it == windows_.end()) return EventReply::proceed;
    handler = it->second.on_event;
    // Recorded before the handler runs, so a handler that reads the window already sees it without
    // focus.
    if (event == WindowEvent::focus_lost) it->second.focused = false;
  }
  const EventReply reply = handler ? handler(event) : EventReply::proceed;
  if (event == WindowEvent::close_requested && reply == EventReply::proceed) {
    (void)destroy_window(label);
    bool none_left;
    {
      // Counted after the destroyed event has been delivered, so a handler that opens a
      // replacement window there keeps the program running.
      std::lock_guard lock(mutex_);
      none_left = windows_.empty();
    }
    // The last window gone asks the loop to end without a code, as a desktop shell does.
    if (none_left) {
      RunEvent exit{RunEvent::Kind::exit_requested, std::nullopt};
      if (fire_run_event(exit) == EventReply::proceed) request_exit(0);
    }
  }
  return reply;
}

void HeadlessShell::click_tray(const TrayClick& click) {
  std::function<void(const TrayClick&)> handler;
  {
    std::lock_guard lock(mutex_);
    if (trays_.empty()) return;
    // With several trays the click goes to the one whose id sorts first, since the map is ordered
    // by id. choose_menu_item() picks the same way.
    handler = trays_.begin()->second.options.on_click;
  }
  if (handler) handler(click);
}

void HeadlessShell::choose_menu_item(const std::string& id) {
  std::function<void(const std::string&)> handler;
  {
    std::lock_guard lock(mutex_);
    if (trays_.empty()) return;
    handler = trays_.begin()->second.options.on_menu;
  }
  if (handler) handler(id);
}

// The handler is the one given to run(); before that there is none and every event is answered
// with proceed.
EventReply HeadlessShell::fire_run_event(const RunEvent& event) {
  std::function<EventReply(const RunEvent&)> handler;
  {
    std::lock_guard lock(mutex_);
    handler = on_run_event_;
  }
  return handler ? handler(event) : EventReply::proceed;
}

void HeadlessShell::second_launch() {
  std::function<void()> handler;
  {
    std::lock_guard lock(mutex_);
    handler = second_instance_;
  }
  if (handler) handler();
}

// Holds for one creation: the next create_window() with this label uses it up. A second call for
// the same label before then replaces the error.
void HeadlessShell::fail_window(const std::string& label, std::string error) {
  std::lock_guard lock(mutex_);
  window_failures_[label] = std::move(error);
}

void HeadlessShell::fail_tray(std::string error) {
  std::lock_guard lock(mutex_);
  tray_failure_ = std::move(error);
}

void HeadlessShell::set_scale_factor(std::optional<double> factor) {
  std::lock_guard lock(mutex_);
  scale_ = factor;
}

// Used up by the next set_login_item(). A stored success changes nothing: that call then goes on
// to record the setting as usual.
void HeadlessShell::set_login_item_result(Result<> result) {
  std::lock_guard lock(mutex_);
  login_item_result_ = std::move(result);
}

void HeadlessShell::set_app_folders(Result<AppFolders> folders) {
  std::lock_guard lock(mutex_);
  folders_ = std::move(folders);
}

void HeadlessShell::set_tray_rect(std::optional<Rect> rect) {
  std::lock_guard lock(mutex_);
  tray_rect_ = rect;
}

void HeadlessShell::fire_presence(const PresenceSignal& signal) {
  std::function<void(const PresenceSignal&)> handler;
  {
    std::lock_guard lock(mutex_);
    // A set idle time is what marks presence as being watched; stop_presence() clears it.
    if (!idle_after_) return;
    handler = presence_handler_;
  }
  if (handler) handler(signal);
}

// Unlike the planned window and tray failures, this one lasts: each notify() fails until nullopt
// is passed here.
void HeadlessShell::fail_notifications(std::optional<std::string> error) {
  std::lock_guard lock(mutex_);
  notification_failure_ = std::move(error);
}

// Runs the action but leaves the notification in the list, so it can be clicked again.
void HeadlessShell::click_notification(const std::string& id) {
  std::function<void()> action;
  {
    std::lock_guard lock(mutex_);
    const auto found = std::ranges::find(notifications_, id, &Notification::id);
    if (found == notifications_.end()) return;
    action = found->on_action;
  }
  if (action) action();
}

std::optional<std::chrono::milliseconds> HeadlessShell::presence_watch() {
  std::lock_guard lock(mutex_);
  return idle_after_;
}

std::vector<Notification> HeadlessShell::notifications() {
  std::lock_guard lock(mutex_);
  return notifications_;
}

// Returns a snapshot, handlers included; later changes to the window do not show in it.
std::optional<HeadlessShell::Window> HeadlessShell::window(const std::string& label) {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(label);
  if (it == windows_.end()) return std::nullopt;
  return it->second;
}

std::optional<HeadlessShell::Tray> HeadlessShell::tray(const std::string& id) {
  std::lock_guard lock(mutex_);
  auto it = trays_.find(id);
  if (it == trays_.end()) return std::nullopt;
  return it->second;
}

std::vector<HeadlessShell::Emitted> HeadlessShell::emitted() {
  std::lock_guard lock(mutex_);
  return emitted_;
}

std::vector<HeadlessShell::Emitted> HeadlessShell::emitted(std::string_view event) {
  std::lock_guard lock(mutex_);
  std::vector<Emitted> found;
  for (const auto& one : emitted_) {
    if (one.event == event) found.push_back(one);
  }
  return found;
}

std::vector<std::string> HeadlessShell::opened_urls() {
  std::lock_guard lock(mutex_);
  return opened_;
}

std::optional<ActivationPolicy> HeadlessShell::activation_policy() {
  std::lock_guard lock(mutex_);
  return policy_;
}

bool HeadlessShell::login_item() {
  std::lock_guard lock(mutex_);
  return login_item_;
}

std::optional<int> HeadlessShell::exit_code() {
  std::lock_guard lock(mutex_);
  return exit_code_;
}

Result<AppFolders> HeadlessShell::app_folders() {
  std::lock_guard lock(mutex_);
  return folders_;
}

// Needs no lock, as the arguments are set in the constructor and not changed afterwards.
std::vector<std::string> HeadlessShell::process_args() { return args_; }

std::string HeadlessShell::platform() { return "linux"; }

void HeadlessShell::set_second_instance_handler(std::function<void()> handler) {
  std::lock_guard lock(mutex_);
  second_instance_ = std::move(handler);
}

void HeadlessShell::set_command_handler(std::function<void(Invocation)> handler) {
  std::lock_guard lock(mutex_);
  command_handler_ = std::move(handler);
}

Result<> HeadlessShell::open_url(const std::string& url) {
  std::lock_guard lock(mutex_);
  opened_.push_back(url);
  return {};
}

Result<bool> HeadlessShell::login_item_enabled() {
  std::lock_guard lock(mutex_);
  return login_item_;
}

Result<> HeadlessShell::set_login_item(bool enabled) {
  std::lock_guard lock(mutex_);
  if (login_item_result_) {
    auto result = std::move(*login_item_result_);
    login_item_result_.reset();
    // A planned failure leaves the recorded setting as it was, and having been cleared above, it
    // does not affect the call after this one.
    if (!result) return result;
  }
  login_item_ = enabled;
  return {};
}

Result<> HeadlessShell::missing(const std::string& label) const { return fail(ErrorKind::not_found, "window {} not found", label); }

// A planned failure is checked before the duplicate label, so it is used up even when the label is
// taken. A new window starts unfocused and without handlers.
Result<> HeadlessShell::create_window(const WindowOptions& options) {
  std::lock_guard lock(mutex_);
  if (auto it = window_failures_.find(options.label); it != window_failures_.end()) {
    // Copied first, because erasing the entry destroys the string the iterator refers to.
    auto error = it->second;
    window_failures_.erase(it);
    return fail(error);
  }
  if (windows_.contains(options.label)) return fail("a window labelled {} already exists", options.label);
  Window window;
  window.options = options;
  window.visible = options.visible;
  windows_[options.label] = std::move(window);
  return {};
}

bool HeadlessShell::window_exists(const std::string& label) {
  std::lock_guard lock(mutex_);
  return windows_.contains(label);
}

// The window is removed before its handler hears of it, so during the destroyed event the label is
// already free and can be created again. The copied handler outlives the erased window.
Result<> HeadlessShell::destroy_window(const std::string& label) {
  std::function<EventReply(WindowEvent)> handler;
  {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(label);
    if (it == windows_.end()) return missing(label);
    handler = it->second.on_event;
    windows_.erase(it);
  }
  if (handler) handler(WindowEvent::destroyed);
  return {};
}

// Forms the whole body of a method, including its return. The body argument runs with the mutex
// held, so it must not call back into the shell, and a comma outside parentheses in it would split
// the macro's arguments.
#define WITH_WINDOW(label, body)                   \
  std::lock_guard lock(mutex_);                    \
  auto it = windows_.find(label);                  \
  if (it == windows_.end()) return missing(label); \
  Window& window = it->second;                     \
  body;                                            \
  return {};

Result<> HeadlessShell::show_window(const std::string& label) { WITH_WINDOW(label, window.visible = true) }
Result<> HeadlessShell::hide_window(const std::string& label) {
  WITH_WINDOW(label, {
    window.visible = false;
    window.focused = false;
  })
}
// Touches only this window's flag: it neither shows a hidden window nor takes focus from another.
Result<> HeadlessShell::focus_window(const std::string& label) { WITH_WINDOW(label, window.focused = true) }
// Minimizing is not modelled, so this only checks that the window exists; the cast uses the
// otherwise unused reference.
Result<> HeadlessShell::unminimize_window(const std::string& label) { WITH_WINDOW(label, (void)window) }
Result<> HeadlessShell::set_window_position(const std::string& label, double x, double y) {
  WITH_WINDOW(label, window.position = std::pair(x, y))
}
Result<> HeadlessShell::navigate(const std::string& label, const std::string& page) {
  WITH_WINDOW(label, window.navigations.push_back(page))
}
Result<> HeadlessShell::eval(const std::string& label, const std::string& script) {
  WITH_WINDOW(label, window.evaluated.push_back(script))
}

#undef WITH_WINDOW

Result<bool> HeadlessShell::window_visible(const std::string& label) {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(label);
  if (it == windows_.end()) return fail(ErrorKind::not_found, "window {} not found", label);
  return it->second.visible;
}

// An unknown label is ignored without an error, so create the window before attaching handlers.
// They are dropped with the window, and a new one under the same label needs them set again.
void HeadlessShell::on_window_event(const std::string& label, std::function<EventReply(WindowEvent)> handler) {
  std::lock_guard lock(mutex_);
  if (auto it = windows_.find(label); it != windows_.end()) it->second.on_event = std::move(handler);
}

// Only stored: navigate() records the page without asking this handler. A test can call it through
// the copy window() returns.
void HeadlessShell::on_navigation(const std::string& label, std::function<NavigationReply(const std::string&)> handler) {
  std::lock_guard lock(mutex_);
  if (auto it = windows_.find(label); it != windows_.end()) it->second.on_navigation = std::move(handler);
}

void HeadlessShell::on_new_window(const std::string& label, std::function<void(const std::string&)> handler) {
  std::lock_guard lock(mutex_);
  if (auto it = windows_.find(label); it != windows_.end()) it->second.on_new_window = std::move(handler);
}

// Events to a window that does not exist are dropped; those already recorded stay after their
// window is destroyed.
void HeadlessShell::emit(const std::string& label, const std::string& event, const Json& payload) {
  std::lock_guard lock(mutex_);
  if (!windows_.contains(label)) return;
  emitted_.push_back({label, event, payload});
}

// An id already in use is replaced, with its title and appearance reset, where create_window()
// refuses a duplicate.
Result<> HeadlessShell::create_tray(const TrayOptions& options) {
  std::lock_guard lock(mutex_);
  if (tray_failure_) {
    auto error = std::move(*tray_failure_);
    tray_failure_.reset();
    return fail(error);
  }
  trays_[options.id] = Tray{options, "", {}};
  return {};
}

bool HeadlessShell::tray_exists(const std::string& id) {
  std::lock_guard lock(mutex_);
  return trays_.contains(id);
}

Result<> HeadlessShell::set_tray_title(const std::string& id, const std::string& title) {
  std::lock_guard lock(mutex_);
  auto it = trays_.find(id);
  if (it == trays_.end()) return fail(ErrorKind::not_found, "tray item {} not found", id);
  it->second.title = title;
  return {};
}

Result<> HeadlessShell::set_tray_appearance(const std::string& id, const TrayAppearance& appearance) {
  std::lock_guard lock(mutex_);
  auto it = trays_.find(id);
  if (it == trays_.end()) return fail("tray item {} not found", id);
  it->second.appearance = appearance;
  return {};
}

bool HeadlessShell::tray_title_shown() {
  std::lock_guard lock(mutex_);
  return tray_title_shown_;
}

void HeadlessShell::set_tray_title_shown(bool shown) {
  std::lock_guard lock(mutex_);
  tray_title_shown_ = shown;
}

Result<> HeadlessShell::remove_tray(const std::string& id) {
  std::lock_guard lock(mutex_);
  if (trays_.erase(id) == 0) return fail(ErrorKind::not_found, "tray item {} not found", id);
  return {};
}

std::optional<double> HeadlessShell::primary_scale_factor() {
  std::lock_guard lock(mutex_);
  return scale_;
}

// Empty both for an unknown tray and when the test has cleared the rectangle. Every existing tray
// reports the same one.
std::optional<Rect> HeadlessShell::tray_rect(const std::string& id) {
  std::lock_guard lock(mutex_);
  if (!trays_.contains(id)) return std::nullopt;
  return tray_rect_;
}

void HeadlessShell::watch_presence(std::chrono::milliseconds idle_after, std::function<void(const PresenceSignal&)> handler) {
  std::lock_guard lock(mutex_);
  idle_after_ = idle_after;
  presence_handler_ = std::move(handler);
}

void HeadlessShell::stop_presence() {
  std::lock_guard lock(mutex_);
  idle_after_.reset();
  presence_handler_ = nullptr;
}

Result<> HeadlessShell::notify(const Notification& notification) {
  std::lock_guard lock(mutex_);
  if (notification_failure_) return fail(*notification_failure_);
  // Keeps ids unique, with the newest last: showing a, b and then a again leaves b, a. The failure
  // check comes first, so a failed notify() keeps the earlier notification.
  std::erase_if(notifications_, [&](const Notification& shown) { return shown.id == notification.id; });
  notifications_.push_back(notification);
  return {};
}

void HeadlessShell::set_activation_policy(ActivationPolicy policy) {
  std::lock_guard lock(mutex_);
  policy_ = policy;
}

// Only queues, even when called on the main thread, so the work starts after the current item
// finishes. Without a loop it waits for pump() or run().
void HeadlessShell::dispatch(std::function<void()> work) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(work));
  }
  wake_.notify_all();
}

int HeadlessShell::run(std::function<EventReply(const RunEvent&)> on_run_event) {
  {
    std::lock_guard lock(mutex_);
    on_run_event_ = std::move(on_run_event);
    running_ = true;
    // Set under the same lock as the running flag, so on_main() cannot see a running loop with a
    // stale thread id.
    main_thread_ = std::this_thread::get_id();
  }
  wake_.notify_all();
  for (;;) {
    std::function<void()> work;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return !queue_.empty() || exit_request_; });
      // The wait ends with work queued or an exit requested, so an empty queue here means an exit
      // code is present. Queued work goes first: if three items are waiting when request_exit(2)
      // arrives, all three run, along with anything they dispatch, before run() returns 2.
      if (queue_.empty()) {
        exit_code_ = *exit_request_;
        running_ = false;
        return *exit_code_;
      }
      work = std::move(queue_.front());
      queue_.pop_front();
    }
    work();
  }
}

std::optional<int> HeadlessShell::exit_requested() {
  std::lock_guard lock(mutex_);
  return exit_request_;
}

void HeadlessShell::request_exit(int code) {
  {
    std::lock_guard lock(mutex_);
    // The first code wins: after request_exit(3), a later request_exit(0), such as the one for the
    // last closed window, changes nothing. A request made before run() is kept and ends the loop
    // once the queue is empty.
    if (!exit_request_) exit_request_ = code;
  }
  wake_.notify_all();
}

}  // namespace wrenfield::shell
