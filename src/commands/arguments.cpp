#include "commands/arguments.h"

namespace wrenfield::commands {

Result<std::optional<SwitchMode>> switch_mode(std::string_view command, const Json& args) {
  auto text = optional_argument<std::string>(command, args, "mode");
  if (!text) return std::unexpected(text.error());
  if (!*text) return std::optional<SwitchMode>{};
  if (**text == "restart") return std::optional(SwitchMode::restart);
  if (**text == "carry") return std::optional(SwitchMode::carry);
  if (**text == "new") return std::optional(SwitchMode::new_);
  return fail(invalid_argument(command, "mode", fmt::format("unknown variant `{}`, expected one of `restart`, `carry`, `new`", **text)));
}

Result<SignInInput> sign_in_input(std::string_view command, const Json& args) {
  auto input = argument<Json>(command, args, "input");
  if (!input) return std::unexpected(input.error());
  SignInInput decoded;
  for (auto [key, out] : {std::pair{"email", &decoded.email}, {"password", &decoded.password}, {"serverUrl", &decoded.server_url}}) {
    auto value = read_field<std::string>(*input, key);
    if (!value) return fail(invalid_argument(command, "input", value.error().message));
    *out = std::move(*value);
  }
  return decoded;
}

}  // namespace wrenfield::commands
