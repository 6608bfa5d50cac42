#pragma once
// The desktop's idle time, from whichever source the desktop has: Mutter's IdleMonitor (it signals
// both ends of an idle stretch), the org.freedesktop.ScreenSaver interface and the X screensaver
// extension (both asked seldom: when the watched time could next be reached, and every few seconds
// while the person is away, to catch the return).

#include <gio/gio.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "core/error.h"
#include "core/instant.h"

namespace wrenfield::shell::gtk {

struct IdleEvents {
  std::function<void(Instant last_input)> idle;  // no input for the watched time
  std::function<void(Instant first_input)> active;  // input again
};

class IdleSource {
 public:
  virtual ~IdleSource() = default;
  // Main thread. The time since the last input as of now; nothing when the source cannot tell.
  virtual void idle_time(std::function<void(std::optional<std::chrono::milliseconds>)> done) = 0;
};

// Main thread. Each answers the source watching for `idle_after` without input, or why the
// desktop does not offer it. The events come on the main loop.
Result<std::unique_ptr<IdleSource>> mutter_idle(GDBusConnection* bus, std::chrono::milliseconds idle_after,
                                                IdleEvents events);
// The idle time as KDE's implementation gives it: in milliseconds.
Result<std::unique_ptr<IdleSource>> screensaver_idle(GDBusConnection* bus, std::chrono::milliseconds idle_after,
                                                     IdleEvents events);
Result<std::unique_ptr<IdleSource>> x11_idle(std::chrono::milliseconds idle_after, IdleEvents events);

}  // namespace wrenfield::shell::gtk
