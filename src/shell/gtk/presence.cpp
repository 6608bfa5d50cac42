/*
 * Merges idle time, screen lock and sleep into one stream of PresenceSignal values for a handler.
 * The constructor keeps the first idle source that starts, then watches the login session, and the
 * callbacks of both end in emit. Either half can be missing: the failure is reported and the other
 * carries on. The callbacks hold a raw `this`, so the object must outlive its sources.
 */
#include "shell/gtk/presence.h"

#include <cstdlib>

#include "core/report.h"
#include "shell/gtk/dbus.h"

namespace wrenfield::shell::gtk {

PresenceWatch::PresenceWatch(std::chrono::milliseconds idle_after, std::function<void(const PresenceSignal&)> handler)
    : handler_(std::move(handler)) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus) {
    start_idle(bus, idle_after);
    // This drops only our own reference; a source that uses the bus later has to hold one itself.
    g_object_unref(bus);
  } else {
    report("couldn't watch idle time", take_message(error));
  }
  auto session = LoginSession::watch({[this](bool locked) { on_lock(locked); },
                                      [this](bool sleeping) {
                                        emit(sleeping ? PresenceSignal::Kind::sleeping : PresenceSignal::Kind::awake, now());
                                      }});
  if (session) {
    session_ = std::move(*session);
  } else {
    report("couldn't watch screen lock and sleep through logind", session.error());
  }
}

// Members go in reverse order, so session_ and idle_ are gone before the handler_ they call.
PresenceWatch::~PresenceWatch() = default;

void PresenceWatch::start_idle(GDBusConnection* bus, std::chrono::milliseconds idle_after) {
  const IdleEvents events{[this](Instant last_input) { emit(PresenceSignal::Kind::idle, last_input); },
                          [this](Instant first_input) { emit(PresenceSignal::Kind::active, first_input); }};
  auto mutter = mutter_idle(bus, idle_after, events);
  if (mutter) {
    idle_ = std::move(*mutter);
    return;
  }
  report("couldn't watch idle time through Mutter's IdleMonitor", mutter.error());
  // Under Wayland the X server sees only the input that goes to X windows.
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  // An empty WAYLAND_DISPLAY counts as unset.
  if (!wayland || !*wayland) {
    auto x11 = x11_idle(idle_after, events);
    if (x11) {
      idle_ = std::move(*x11);
      return;
    }
    report("couldn't watch idle time through the X screensaver extension", x11.error());
  }
  auto screensaver = screensaver_idle(bus, idle_after, events);
  if (screensaver) {
    idle_ = std::move(*screensaver);
    return;
  }
  // idle_ stays null from here on, and a lock is then dated at the moment it happens.
  report("couldn't watch idle time through org.freedesktop.ScreenSaver", screensaver.error());
}

void PresenceWatch::on_lock(bool locked) {
  if (!locked) return emit(PresenceSignal::Kind::unlocked, now());
  // A lock that follows a quiet spell dates the stretch away from the last input.
  if (!idle_) return emit(PresenceSignal::Kind::locked, now());
  // A lock at 12:05 after five quiet minutes is dated 12:00. The clock is read when the answer
  // arrives, to match the idle time subtracted from it; an unknown idle time counts as zero.
  idle_->idle_time([this](std::optional<std::chrono::milliseconds> idle) {
    emit(PresenceSignal::Kind::locked, now() - idle.value_or(std::chrono::milliseconds(0)));
  });
}

void PresenceWatch::emit(PresenceSignal::Kind kind, Instant at) {
  // The sources count in milliseconds, as the server and the pages keep time.
  if (handler_) handler_(PresenceSignal{kind, std::chrono::floor<std::chrono::milliseconds>(at)});
}

}  // namespace wrenfield::shell::gtk
