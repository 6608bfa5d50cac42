#include "shell/gtk/content_policy.h"

#include "shell/gtk/page_assets.h"

namespace wrenfield::shell::gtk {

// The bridge is a WebKit message handler, not a network channel, so connect-src needs no IPC
// origin; "https:" already covers the analytics and feature-flag services. frame-src 'none'
// because a bridge message does not say which frame sent it.
std::string app_content_policy(const std::vector<std::string>& script_hashes) {
  std::string scripts = "'self'";
  for (const auto& hash : script_hashes) scripts += " " + hash;
  const std::string loopback = "http://127.0.0.1:* http://localhost:*";
  return "default-src 'self'; connect-src 'self' https: " + loopback +
         "; font-src 'self' data:; img-src 'self' data: blob: https: " + loopback + "; script-src " + scripts +
         "; style-src 'self' 'unsafe-inline'; frame-src 'none'";
}

std::string popover_content_policy() {
  return "default-src 'self'; style-src 'self' 'unsafe-inline'; font-src 'self'; img-src 'self' data:; frame-src 'none'";
}

std::string content_policy_for(std::string_view asset_path) {
  if (asset_path == "popover.html") return popover_content_policy();
  return app_content_policy(inline_script_hashes());
}

}  // namespace wrenfield::shell::gtk
