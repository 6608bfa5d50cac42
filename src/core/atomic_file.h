#pragma once
// Files the program writes are replaced whole: a temporary file in the same folder, flushed to
// disk, then renamed over the old one, so a crash never leaves half a file. What the program
// keeps is its user's alone: folders 0700, files 0600.

#include <filesystem>
#include <functional>
#include <string_view>

#include "core/error.h"

namespace wrenfield {

// Any thread. The new file is 0600 whatever the old one was. Fails with the system's reason.
Result<> replace_file(const std::filesystem::path& path, std::string_view contents);

// Hands one piece of a file's contents to the file being written.
using WritePiece = std::function<void(std::string_view piece)>;

// Any thread. The same, for contents made piece by piece: `produce` hands every piece, in
// order, to the writer it is given, so that a large file is never whole in memory.
Result<> replace_file_in_pieces(const std::filesystem::path& path, const std::function<void(const WritePiece&)>& produce);

// Any thread. Removes the temporary files that interrupted replacements of `path` left beside it.
void remove_interrupted_writes(const std::filesystem::path& path);

// Any thread. Creates the folder and any missing parents, each 0700, and closes the folder
// itself to others when it exists already (its parents are left as they are).
Result<> create_private_dir(const std::filesystem::path& dir);

}  // namespace wrenfield
