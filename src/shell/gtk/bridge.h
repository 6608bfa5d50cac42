#pragma once
// The page bridge: the script that gives the program's own pages invoke/listen, and the checks
// and encoding on the shell's side of it.

#include <string>
#include <string_view>

#include "core/json.h"

namespace wrenfield::shell::gtk {

inline constexpr std::string_view kScheme = "wrenfield";
inline constexpr std::string_view kOrigin = "wrenfield://app";
inline constexpr std::string_view kMessageHandler = "wrenfield";

// Injected at document start in the top frame of the program's own pages.
std::string bridge_script();

// The page URL for an asset path: "index.html" → "wrenfield://app/index.html".
std::string page_url(std::string_view page);

// Whether a view showing `url` may call commands: only the program's own origin.
bool is_own_page(std::string_view url);

// The script that delivers one event to a page's listeners.
std::string event_script(std::string_view event, const Json& payload);

// The answer text a page's invoke promise receives.
std::string encode_reply(const Result<Json>& result);

}  // namespace wrenfield::shell::gtk
