#pragma once
// Failures nobody can act on go to standard error as one line: "[wrenfield] what failed: error".

#include <string_view>

#include "core/error.h"

namespace wrenfield {

// Any thread.
void report(std::string_view what_failed, std::string_view error);
inline void report(std::string_view what_failed, const Error& error) { report(what_failed, error.message); }

}  // namespace wrenfield
