#pragma once
// Small GDBus helpers for the backend's clients of desktop services: calls whose answer comes
// later on the main loop, signal subscriptions with a handler of any kind, one-line errors.

#include <gio/gio.h>

#include <chrono>
#include <functional>
#include <string>

#include "core/error.h"

namespace wrenfield::shell::gtk {

// How long a service may take to answer the first question that shows whether it is there.
inline constexpr int kProbeTimeoutMs = 2000;

// The error's message; frees the error.
std::string take_message(GError* error);

// A call that must answer now, for the first question to a service: its reply (to unref) or why
// it did not come.
Result<GVariant*> call_now(GDBusConnection* bus, const char* name, const char* path, const char* interface,
                           const char* method, GVariant* parameters, const char* reply_type);

// A call whose reply (borrowed for the call, null on failure) reaches `done` on the main loop,
// unless `cancel` was cancelled first: then `done` never runs.
void call_later(GDBusConnection* bus, const char* name, const char* path, const char* interface, const char* method,
                GVariant* parameters, GCancellable* cancel, std::function<void(GVariant* reply)> done);

// Subscribes `handler` (given the signal's parameters) to a signal; answers the subscription's id.
unsigned subscribe(GDBusConnection* bus, const char* sender, const char* path, const char* interface,
                   const char* member, std::function<void(GVariant* parameters)> handler);

}  // namespace wrenfield::shell::gtk
