#pragma once
// The content security policies sent with the program's own pages.

#include <string>
#include <string_view>
#include <vector>

namespace wrenfield::shell::gtk {

// The web application's policy, with the build's inline-script hashes.
std::string app_content_policy(const std::vector<std::string>& script_hashes);

// The popover page's stricter policy.
std::string popover_content_policy();

// The policy for a served asset path: the popover's for popover.html, the app's otherwise.
std::string content_policy_for(std::string_view asset_path);

}  // namespace wrenfield::shell::gtk
