#include "core/json.h"

namespace wrenfield {

Result<Json> parse_json(std::string_view text) {
  try {
    return Json::parse(text);
  } catch (const Json::parse_error& error) {
    return fail(ErrorKind::invalid_input, "{}", error.what());
  }
}

}  // namespace wrenfield
