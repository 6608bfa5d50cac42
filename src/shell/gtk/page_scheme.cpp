/*
 * Answers a custom URI scheme from the embedded assets. Registration hooks serve into a web
 * context; for each request it checks the origin, looks the path up and hands body, type and
 * policy to respond, which wraps them in a WebKit response. Misses take the same way as a 404 with
 * a short text.
 */
#include "shell/gtk/page_scheme.h"

#include <libsoup/soup.h>

#include "shell/gtk/bridge.h"
#include "shell/gtk/content_policy.h"
#include "shell/gtk/page_assets.h"

namespace wrenfield::shell::gtk {
namespace {

void respond(WebKitURISchemeRequest* request, int status, const char* reason, std::string body,
             const std::string& content_type, const std::string& policy) {
  // WebKit can read the stream after this function returns, so the body moves to the heap. The
  // GBytes owns it and deletes it with its last reference.
  auto* copy = new std::string(std::move(body));
  const auto size = static_cast<gint64>(copy->size());
  GBytes* bytes = g_bytes_new_with_free_func(copy->data(), copy->size(),
                                             [](void* owner) { delete static_cast<std::string*>(owner); }, copy);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), reason);
  webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", content_type.c_str());
  // The engine may not guess another type, so the one given has to be right.
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  if (!policy.empty()) soup_message_headers_append(headers, "Content-Security-Policy", policy.c_str());
  // The response takes over `headers`, so they aren't freed here.
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

void serve(WebKitURISchemeRequest* request, void*) {
  const std::string uri = webkit_uri_scheme_request_get_uri(request);
  const std::string prefix = std::string(kOrigin) + "/";
  if (!uri.starts_with(prefix) && uri != kOrigin) {
    respond(request, 404, "Not Found", "Not found", "text/plain; charset=utf-8", "");
    return;
  }
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto asset = find_asset(path ? path : "/");
  if (!asset) {
    respond(request, 404, "Not Found", "Not found", "text/plain; charset=utf-8", "");
    return;
  }
  // The policy follows the asset served, not the URL: a route answered with index.html gets the
  // policy of index.html.
  const std::string policy = asset->content_type.starts_with("text/html") ? content_policy_for(asset->path) : "";
  respond(request, 200, "OK", std::move(asset->body), asset->content_type, policy);
}

}  // namespace

void register_page_scheme(WebKitWebContext* context) {
  const std::string scheme(kScheme);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Without these two marks WebKit would treat the pages as an insecure origin and refuse
  // cross-origin requests to the scheme.
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace wrenfield::shell::gtk
