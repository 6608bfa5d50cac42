/*
 * Reports when the person goes idle and comes back, through the callbacks in IdleEvents, from one
 * of three sources. Each factory at the end builds a source, checks that its service or extension
 * answers, and returns an error if not. The Mutter source is pushed signals by watches it
 * registers, while the other two share a polling loop that compares successive idle times. Both
 * kinds date the start of an absence back to the last input, not to the moment of noticing.
 */
#include "shell/gtk/idle_sources.h"

#include <algorithm>

#include "shell/gtk/dbus.h"

// Last: Xlib's macros (None, Status, Bool) must not reach the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>
#include <gdk/gdkx.h>

namespace wrenfield::shell::gtk {
namespace {

using std::chrono::milliseconds;

constexpr const char* kMutterName = "org.gnome.Mutter.IdleMonitor";
constexpr const char* kMutterPath = "/org/gnome/Mutter/IdleMonitor/Core";
constexpr const char* kMutterInterface = "org.gnome.Mutter.IdleMonitor";
constexpr const char* kScreenSaverName = "org.freedesktop.ScreenSaver";
constexpr const char* kScreenSaverPath = "/org/freedesktop/ScreenSaver";
constexpr const char* kScreenSaverInterface = "org.freedesktop.ScreenSaver";

// While away, the return is looked for this often; it is dated by the idle time then, not by the ask.
constexpr milliseconds kWhileIdle = std::chrono::seconds(3);
// Floor for the polling delay: with 200 ms left to the threshold the next ask still waits a full
// second, so the loop cannot spin.
constexpr milliseconds kShortest = std::chrono::seconds(1);
constexpr milliseconds kAfterFailure = std::chrono::minutes(1);

// Asks a service for its idle time, answered in milliseconds as one number of `type`: "t" or "u".
void ask_idle_time(GDBusConnection* bus, const char* name, const char* path, const char* interface, const char* method,
                   const char* type, GCancellable* cancel, std::function<void(std::optional<milliseconds>)> done) {
  call_later(bus, name, path, interface, method, nullptr, cancel, [type, done = std::move(done)](GVariant* reply) {
    const std::string tuple = fmt::format("({})", type);
    // The type is checked before unpacking, because the g_variant getters require an exact match;
    // no reply and a wrong type both become nullopt.
    if (!reply || !g_variant_is_of_type(reply, G_VARIANT_TYPE(tuple.c_str()))) return done(std::nullopt);
    GVariant* value = g_variant_get_child_value(reply, 0);
    const guint64 idle = *type == 't' ? g_variant_get_uint64(value) : g_variant_get_uint32(value);
    g_variant_unref(value);
    done(milliseconds(idle));
  });
}

class MutterIdle final : public IdleSource {
 public:
  MutterIdle(GDBusConnection* bus, IdleEvents events)
      : bus_(G_DBUS_CONNECTION(g_object_ref(bus))), events_(std::move(events)), cancel_(g_cancellable_new()) {}

  // Cancelling comes first because the callbacks of pending calls capture this. An id of 0 means
  // nothing was registered, as after a failed start().
  ~MutterIdle() override {
    g_cancellable_cancel(cancel_);
    if (subscription_) g_dbus_connection_signal_unsubscribe(bus_, subscription_);
    for (guint watch : {idle_watch_, active_watch_}) {
      if (watch) remove_watch(watch);
    }
    g_object_unref(cancel_);
    g_object_unref(bus_);
  }

  Result<> start(milliseconds idle_after) {
    // Subscribed before the watch is added, so that no firing can fall between the two.
    subscription_ = subscribe(bus_, kMutterName, kMutterPath, kMutterInterface, "WatchFired", [this](GVariant* parameters) {
      guint id = 0;
      g_variant_get(parameters, "(u)", &id);
      fired(id);
    });
    GVariant* reply = TRY(call_now(bus_, kMutterName, kMutterPath, kMutterInterface, "AddIdleWatch",
                                   g_variant_new("(t)", static_cast<guint64>(idle_after.count())), "(u)"));
    g_variant_get(reply, "(u)", &idle_watch_);
    g_variant_unref(reply);
    idle_after_ = idle_after;
    return {};
  }

  void idle_time(std::function<void(std::optional<milliseconds>)> done) override {
    ask_idle_time(bus_, kMutterName, kMutterPath, kMutterInterface, "GetIdletime", "t", cancel_, std::move(done));
  }

 private:
  // The idle watch keeps its id and serves later absences too, while the active watch is spent
  // after one firing and is added anew for each absence. Since it is requested only after idle has
  // been reported, active cannot come first.
  void fired(guint id) {
    if (id != 0 && id == idle_watch_) {
      idle_time([this](std::optional<milliseconds> idle) {
        // With a 300 s threshold and an idle time of 301 s, the absence is dated 301 s back;
        // without an answer the threshold itself is the estimate.
        events_.idle(now() - idle.value_or(idle_after_));
        watch_for_input();
      });
    } else if (id != 0 && id == active_watch_) {
      active_watch_ = 0;
      events_.active(now());
    }
  }

  // A watch that fires once, at the next input.
  void watch_for_input() {
    call_later(bus_, kMutterName, kMutterPath, kMutterInterface, "AddUserActiveWatch", nullptr, cancel_,
               [this](GVariant* reply) {
                 if (reply && g_variant_is_of_type(reply, G_VARIANT_TYPE("(u)"))) g_variant_get(reply, "(u)", &active_watch_);
               });
  }

  void remove_watch(guint id) {
    // Sent without a callback or cancellable, so the destructor can call it and not wait. No
    // auto-start: a service that is gone has no watch to remove.
    g_dbus_connection_call(bus_, kMutterName, kMutterPath, kMutterInterface, "RemoveWatch", g_variant_new("(u)", id),
                           nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, nullptr, nullptr);
  }

  GDBusConnection* bus_;
  IdleEvents events_;
  GCancellable* cancel_;
  milliseconds idle_after_{0};
  unsigned subscription_ = 0;
  guint idle_watch_ = 0, active_watch_ = 0;
};

// A source that can only be asked: asked again when the watched time could next be reached, and
// every few seconds while the person is away.
class PolledIdle : public IdleSource {
 public:
  PolledIdle(milliseconds idle_after, IdleEvents events) : idle_after_(idle_after), events_(std::move(events)) {}
  ~PolledIdle() override {
    if (timer_) g_source_remove(timer_);
  }

  // Kept out of the constructor because poll() calls the virtual idle_time(), which exists only
  // once the derived class is built.
  void start() { poll(); }

 private:
  void poll() {
    // The timer that led here ends when its callback returns, so its id is forgotten before the
    // destructor could remove it a second time.
    timer_ = 0;
    idle_time([this](std::optional<milliseconds> idle) {
      // A failed ask leaves away_ and last_ as they were, so an absence under way continues across
      // it.
      if (!idle) return schedule(kAfterFailure);
      const Instant at = now();
      if (!away_ && *idle >= idle_after_) {
        away_ = true;
        // Idle time only falls when there is input. If the last ask gave 400 s and this one gives
        // 1 s, the person returned, and the return is dated 1 s ago.
        events_.idle(at - *idle);
      } else if (away_ && *idle < last_) {
        away_ = false;
        events_.active(at - *idle);
      }
      last_ = *idle;
      // While present, the threshold cannot be reached sooner than the remainder: with 300 s to
      // reach and 120 s idle, the next ask is in 180 s.
      schedule(away_ ? kWhileIdle : idle_after_ - *idle);
    });
  }

  void schedule(milliseconds after) {
    after = std::max(after, kShortest);
    timer_ = g_timeout_add(static_cast<guint>(after.count()), [](void* self) {
      static_cast<PolledIdle*>(self)->poll();
      return G_SOURCE_REMOVE;
    }, this);
  }

  milliseconds idle_after_;
  IdleEvents events_;
  bool away_ = false;
  milliseconds last_{0};
  guint timer_ = 0;
};

class ScreenSaverIdle final : public PolledIdle {
 public:
  ScreenSaverIdle(GDBusConnection* bus, milliseconds idle_after, IdleEvents events)
      : PolledIdle(idle_after, std::move(events)), bus_(G_DBUS_CONNECTION(g_object_ref(bus))), cancel_(g_cancellable_new()) {}
  ~ScreenSaverIdle() override {
    g_cancellable_cancel(cancel_);
    g_object_unref(cancel_);
    g_object_unref(bus_);
  }

  // Asks once, blocking, and discards the number; only whether the service answers matters here.
  Result<> probe() {
    g_variant_unref(TRY(call_now(bus_, kScreenSaverName, kScreenSaverPath, kScreenSaverInterface, "GetSessionIdleTime",
                                 nullptr, "(u)")));
    return {};
  }

  void idle_time(std::function<void(std::optional<milliseconds>)> done) override {
    ask_idle_time(bus_, kScreenSaverName, kScreenSaverPath, kScreenSaverInterface, "GetSessionIdleTime", "u", cancel_,
                  std::move(done));
  }

 private:
  GDBusConnection* bus_;
  GCancellable* cancel_;
};

class X11Idle final : public PolledIdle {
 public:
  X11Idle(Display* display, milliseconds idle_after, IdleEvents events)
      : PolledIdle(idle_after, std::move(events)), display_(display), info_(XScreenSaverAllocInfo()) {}
  ~X11Idle() override { XFree(info_); }

  void idle_time(std::function<void(std::optional<milliseconds>)> done) override {
    // The query is synchronous, so done runs before this returns.
    if (!info_ || !XScreenSaverQueryInfo(display_, DefaultRootWindow(display_), info_)) return done(std::nullopt);
    done(milliseconds(info_->idle));
  }

 private:
  // Borrowed from GDK and so never closed here.
  Display* display_;
  XScreenSaverInfo* info_;
};

}  // namespace

// If start() fails, the destructor of the half-built source drops the signal subscription.
Result<std::unique_ptr<IdleSource>> mutter_idle(GDBusConnection* bus, milliseconds idle_after, IdleEvents events) {
  auto source = std::make_unique<MutterIdle>(bus, std::move(events));
  TRY(source->start(idle_after));
  return source;
}

Result<std::unique_ptr<IdleSource>> screensaver_idle(GDBusConnection* bus, milliseconds idle_after, IdleEvents events) {
  auto source = std::make_unique<ScreenSaverIdle>(bus, idle_after, std::move(events));
  TRY(source->probe());
  source->start();
  return source;
}

Result<std::unique_ptr<IdleSource>> x11_idle(milliseconds idle_after, IdleEvents events) {
  GdkDisplay* gdk_display = gdk_display_get_default();
  if (!gdk_display || !GDK_IS_X11_DISPLAY(gdk_display)) return fail("not an X11 display");
  Display* display = gdk_x11_display_get_xdisplay(gdk_display);
  int event_base = 0, error_base = 0;
  if (!XScreenSaverQueryExtension(display, &event_base, &error_base)) return fail("the X server has no MIT-SCREEN-SAVER extension");
  auto source = std::make_unique<X11Idle>(display, idle_after, std::move(events));
  // The first poll completes inside this call, so events.idle may run before the caller has the
  // source in hand.
  source->start();
  return source;
}

}  // namespace wrenfield::shell::gtk
