/*
 * Builds the text that crosses between the shell and its pages, in both directions. The injected
 * script posts a command as a JSON string and turns the reply text into a resolved or rejected
 * promise; encode_reply writes the ok/result/error shape that the script parses. event_script
 * calls the script's __emit, so these names must change together in the C++ and the JavaScript.
 */
#include "shell/gtk/bridge.h"

namespace wrenfield::shell::gtk {

std::string bridge_script() {
  return R"JS((() => {
  if (window.__WRENFIELD_BRIDGE__) return;
  const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.wrenfield;
  if (!channel) return;
  const post = channel.postMessage.bind(channel);
  const listeners = new Map();
  let nextId = 1;
  const invoke = (command, args) =>
    post(JSON.stringify({ command: String(command), args: args === undefined ? {} : args })).then((text) => {
      const answer = JSON.parse(text);
      if (answer.ok) return answer.result;
      throw answer.error;
    });
  const listen = (event, handler) => {
    const id = nextId++;
    if (!listeners.has(event)) listeners.set(event, new Map());
    listeners.get(event).set(id, handler);
    return Promise.resolve(() => { const forEvent = listeners.get(event); if (forEvent) forEvent.delete(id); });
  };
  const emit = (event, payload) => {
    const forEvent = listeners.get(event);
    if (!forEvent) return;
    for (const handler of [...forEvent.values()]) {
      try { handler({ event, payload }); } catch (error) { console.error(error); }
    }
  };
  Object.defineProperty(window, '__WRENFIELD_BRIDGE__', {
    value: Object.freeze({ invoke, listen, __emit: emit }),
    writable: false, configurable: false, enumerable: false,
  });
})();)JS";
}

std::string page_url(std::string_view page) {
  while (page.starts_with('/')) page.remove_prefix(1);
  return std::string(kOrigin) + "/" + std::string(page);
}

bool is_own_page(std::string_view url) {
  const std::string prefix = std::string(kOrigin) + "/";
  return url.starts_with(prefix) || url == kOrigin;
}

std::string event_script(std::string_view event, const Json& payload) {
  // The guard makes this do nothing in a document that has no bridge. Invalid UTF-8 in the payload
  // is replaced, where a plain dump would throw.
  return "window.__WRENFIELD_BRIDGE__&&window.__WRENFIELD_BRIDGE__.__emit(" + Json(std::string(event)).dump() + "," +
         payload.dump(-1, ' ', false, Json::error_handler_t::replace) + ");";
}

std::string encode_reply(const Result<Json>& result) {
  Json answer = Json::object();
  answer["ok"] = result.has_value();
  if (result) {
    answer["result"] = *result;
  } else {
    answer["error"] = result.error().message;
  }
  return answer.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace wrenfield::shell::gtk
