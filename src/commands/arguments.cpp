/*
 * Decodes the arguments that need more than one typed read: a key of any JSON type, the switch
 * mode and the sign-in record. Failures found here are worded by Arguments::invalid, and TRY
 * passes those of the getters on unchanged.
 */
#include "commands/arguments.h"

namespace wrenfield::commands {

Result<Json> Arguments::get_any(std::string_view key) const {
  const auto it = json_.is_object() ? json_.find(key) : json_.end();
  // Arguments that are no object are treated as an object without the key. A key that is present
  // with the value null is a success and gives null.
  if (!json_.is_object() || it == json_.end()) return fail(invalid(key, fmt::format("missing field `{}`", key)));
  return *it;
}

Error Arguments::invalid(std::string_view key, std::string_view reason) const {
  return Error(ErrorKind::invalid_input, fmt::format("invalid args `{}` for command `{}`: {}", key, command_, reason));
}

Result<std::optional<SwitchMode>> switch_mode(const Arguments& args) {
  const auto text = TRY(args.get_optional<std::string>("mode"));
  if (!text) return std::optional<SwitchMode>{};
  if (*text == "restart") return std::optional(SwitchMode::restart);
  if (*text == "carry") return std::optional(SwitchMode::carry);
  if (*text == "new") return std::optional(SwitchMode::new_);
  return fail(args.invalid("mode", fmt::format("unknown variant `{}`, expected one of `restart`, `carry`, `new`", *text)));
}

Result<SignInInput> sign_in_input(const Arguments& args) {
  const auto input = TRY(args.get<Json>("input"));
  SignInInput decoded;
  // Stops at the first field that fails and reports it under "input", so a partly filled record is
  // not returned.
  for (auto [key, out] : {std::pair{"email", &decoded.email}, {"password", &decoded.password}, {"serverUrl", &decoded.server_url}}) {
    auto value = read_field<std::string>(input, key);
    if (!value) return fail(args.invalid("input", value.error().message));
    *out = std::move(*value);
  }
  return decoded;
}

}  // namespace wrenfield::commands
