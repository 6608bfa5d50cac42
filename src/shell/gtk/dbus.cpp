/*
 * Wraps GDBus calls and signals so that callers can pass std::function handlers. The asynchronous
 * helpers move the handler to the heap and hand GDBus the pointer; it is freed after the one
 * answer in call_later, and by the destroy callback in subscribe. Both kinds of call are made
 * without starting a service that is not running.
 */
#include "shell/gtk/dbus.h"

#include <memory>

namespace wrenfield::shell::gtk {

// Takes ownership of the error: the text is copied before the error is freed. A null error gives
// "no answer".
std::string take_message(GError* error) {
  if (!error) return "no answer";
  // Remote errors carry the service's own error name before its text.
  g_dbus_error_strip_remote_error(error);
  std::string message = error->message;
  g_error_free(error);
  return message;
}

Result<GVariant*> call_now(GDBusConnection* bus, const char* name, const char* path, const char* interface,
                           const char* method, GVariant* parameters, const char* reply_type) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(bus, name, path, interface, method, parameters,
                                                reply_type ? G_VARIANT_TYPE(reply_type) : nullptr,
                                                G_DBUS_CALL_FLAGS_NO_AUTO_START, kProbeTimeoutMs, nullptr, &error);
  if (!reply) return fail(take_message(error));
  return reply;
}

void call_later(GDBusConnection* bus, const char* name, const char* path, const char* interface, const char* method,
                GVariant* parameters, GCancellable* cancel, std::function<void(GVariant* reply)> done) {
  auto* pending = new std::function<void(GVariant*)>(std::move(done));
  g_dbus_connection_call(
      bus, name, path, interface, method, parameters, nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, cancel,
      [](GObject* source, GAsyncResult* result, void* data) {
        // Owns the handler from here on, so it is freed on the cancelled path too, where it is not
        // called.
        std::unique_ptr<std::function<void(GVariant*)>> callback(static_cast<std::function<void(GVariant*)>*>(data));
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        // A cancelled call's owner is gone: nothing of it may be touched.
        if (error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
          g_error_free(error);
          return;
        }
        // Other errors are dropped here: `done` learns of them through a null reply.
        if (error) g_error_free(error);
        (*callback)(reply);
        // Released once the handler returns; a handler that keeps the reply must take a reference
        // of its own.
        if (reply) g_variant_unref(reply);
      },
      pending);
}

unsigned subscribe(GDBusConnection* bus, const char* sender, const char* path, const char* interface,
                   const char* member, std::function<void(GVariant* parameters)> handler) {
  // GDBus wants interface and member before the path, unlike this function's own parameters.
  return g_dbus_connection_signal_subscribe(
      bus, sender, interface, member, path, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
      [](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters, void* data) {
        (*static_cast<std::function<void(GVariant*)>*>(data))(parameters);
      },
      new std::function<void(GVariant*)>(std::move(handler)),
      [](void* data) { delete static_cast<std::function<void(GVariant*)>*>(data); });
}

}  // namespace wrenfield::shell::gtk
