#pragma once
// A window shell without a display, for tests: it records what the program asked of it, and
// lets a test call commands by name and fire window, tray and run events. Its "main thread" is
// whichever thread calls run(). It names its platform "linux".

#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "shell/shell.h"

namespace wrenfield::shell {

class HeadlessShell : public Shell {
 public:
  struct Window {
    WindowOptions options;
    bool visible = false;
    bool focused = false;
    std::optional<std::pair<double, double>> position;
    std::vector<std::string> evaluated;
    std::vector<std::string> navigations;
    std::function<EventReply(WindowEvent)> on_event;
    std::function<NavigationReply(const std::string&)> on_navigation;
    std::function<void(const std::string&)> on_new_window;
  };
  struct Tray {
    TrayOptions options;
    std::string title;
    TrayAppearance appearance;
  };
  struct Emitted {
    std::string label, event;
    Json payload;
  };

  explicit HeadlessShell(AppFolders folders, std::vector<std::string> args = {});

  // Test controls. Any thread unless noted.
  std::future<Result<Json>> invoke(const std::string& command, Json args = Json::object(), const std::string& label = "popover");
  Result<Json> invoke_and_wait(const std::string& command, Json args = Json::object(), const std::string& label = "popover");
  // Runs `work` on the main thread and waits for it; without a running loop, runs it here.
  void on_main(std::function<void()> work);
  // Whether run() is inside its loop.
  bool is_running();
  // Without a running loop: runs the queued main-thread work on the calling thread.
  void pump();
  EventReply fire_window_event(const std::string& label, WindowEvent event);  // on the main thread
  void click_tray(const TrayClick& click);                                     // on the main thread
  void choose_menu_item(const std::string& id);                                // on the main thread
  EventReply fire_run_event(const RunEvent& event);                            // on the main thread
  void second_launch();                                                        // on the main thread
  void fail_window(const std::string& label, std::string error);               // next create fails
  void fail_tray(std::string error);
  void set_scale_factor(std::optional<double> factor);
  void set_tray_title_shown(bool shown);
  void set_login_item_result(Result<> result);  // what set_login_item answers next
  void set_app_folders(Result<AppFolders> folders);
  void set_tray_rect(std::optional<Rect> rect);
  void fire_presence(const PresenceSignal& signal);  // on the main thread; nothing while not watching
  void fail_notifications(std::optional<std::string> error);
  void click_notification(const std::string& id);    // on the main thread: its action

  // What the program asked for.
  std::optional<Window> window(const std::string& label);
  std::optional<Tray> tray(const std::string& id);
  std::vector<Emitted> emitted();
  std::vector<Emitted> emitted(std::string_view event);
  std::vector<std::string> opened_urls();
  std::optional<ActivationPolicy> activation_policy();
  bool login_item();
  std::optional<int> exit_code();  // set once run() has returned
  std::optional<std::chrono::milliseconds> presence_watch();  // the idle time watched, while watching
  std::vector<Notification> notifications();
  std::optional<int> exit_requested();  // the code of the first request_exit, if any

  // Shell.
  Result<AppFolders> app_folders() override;
  std::vector<std::string> process_args() override;
  std::string platform() override;
  void set_second_instance_handler(std::function<void()> handler) override;
  void set_command_handler(std::function<void(Invocation)> handler) override;
  Result<> open_url(const std::string& url) override;
  Result<bool> login_item_enabled() override;
  Result<> set_login_item(bool enabled) override;
  Result<> create_window(const WindowOptions& options) override;
  bool window_exists(const std::string& label) override;
  Result<> destroy_window(const std::string& label) override;
  Result<> show_window(const std::string& label) override;
  Result<> hide_window(const std::string& label) override;
  Result<> focus_window(const std::string& label) override;
  Result<bool> window_visible(const std::string& label) override;
  Result<> unminimize_window(const std::string& label) override;
  Result<> set_window_position(const std::string& label, double x, double y) override;
  Result<> navigate(const std::string& label, const std::string& page) override;
  Result<> eval(const std::string& label, const std::string& script) override;
  void on_window_event(const std::string& label, std::function<EventReply(WindowEvent)> handler) override;
  void on_navigation(const std::string& label, std::function<NavigationReply(const std::string&)> handler) override;
  void on_new_window(const std::string& label, std::function<void(const std::string&)> handler) override;
  void emit(const std::string& label, const std::string& event, const Json& payload) override;
  Result<> create_tray(const TrayOptions& options) override;
  bool tray_exists(const std::string& id) override;
  Result<> set_tray_title(const std::string& id, const std::string& title) override;
  Result<> set_tray_appearance(const std::string& id, const TrayAppearance& appearance) override;
  bool tray_title_shown() override;
  Result<> remove_tray(const std::string& id) override;
  std::optional<double> primary_scale_factor() override;
  std::optional<Rect> tray_rect(const std::string& id) override;
  void watch_presence(std::chrono::milliseconds idle_after, std::function<void(const PresenceSignal&)> handler) override;
  void stop_presence() override;
  Result<> notify(const Notification& notification) override;
  void set_activation_policy(ActivationPolicy policy) override;
  void dispatch(std::function<void()> work) override;
  int run(std::function<EventReply(const RunEvent&)> on_run_event) override;
  void request_exit(int code) override;

 private:
  Result<> missing(const std::string& label) const;

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  std::optional<int> exit_request_;
  bool running_ = false;
  std::thread::id main_thread_;
  std::optional<int> exit_code_;
  std::function<EventReply(const RunEvent&)> on_run_event_;

  Result<AppFolders> folders_;
  std::vector<std::string> args_;
  std::function<void()> second_instance_;
  std::function<void(Invocation)> command_handler_;
  std::map<std::string, Window> windows_;
  std::map<std::string, std::string> window_failures_;
  std::map<std::string, Tray> trays_;
  std::optional<std::string> tray_failure_;
  std::vector<Emitted> emitted_;
  std::vector<std::string> opened_;
  std::optional<ActivationPolicy> policy_;
  std::optional<double> scale_ = 1.0;
  bool tray_title_shown_ = true;
  bool login_item_ = false;
  std::optional<Result<>> login_item_result_;
  std::optional<Rect> tray_rect_ = Rect{1000, 0, 24, 24};
  std::optional<std::chrono::milliseconds> idle_after_;
  std::function<void(const PresenceSignal&)> presence_handler_;
  std::vector<Notification> notifications_;
  std::optional<std::string> notification_failure_;
};

}  // namespace wrenfield::shell
