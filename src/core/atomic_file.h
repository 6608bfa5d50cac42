#pragma once
// Files the program writes are replaced whole: a temporary file in the same folder, flushed to
// disk, then renamed over the old one, so a crash never leaves half a file.

#include <filesystem>
#include <string_view>

#include "core/error.h"

namespace wrenfield {

// Any thread. Keeps the permissions of the file it replaces. Fails with the system's reason.
Result<> replace_file(const std::filesystem::path& path, std::string_view contents);

}  // namespace wrenfield
