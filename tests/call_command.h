#pragma once
// A page's command run the way the table runs it, on the calling thread, without the reply path.

#include <algorithm>
#include <string_view>

#include "commands/arguments.h"
#include "commands/table.h"

namespace wrenfield {

inline Result<Json> call(App& app, std::string_view name, const Json& args = Json::object()) {
  const auto& table = commands::table();
  const auto found = std::ranges::find(table, name, &commands::Command::name);
  return found->call(app, commands::Arguments(found->name, args));
}

}  // namespace wrenfield
