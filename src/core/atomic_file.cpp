/*
 * Replaces files through a temporary neighbour, clears away the neighbours that interrupted runs
 * left, and creates folders private to their user. The whole-contents form feeds its one piece to
 * the piecewise form, so a single path does the writing, syncing and cleanup. The writer and the
 * cleaner build names from the same prefix and suffix length, and must stay in step.
 */
#include "core/atomic_file.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/unique_fd.h"

namespace wrenfield {
namespace {

std::string system_error(int code) { return std::strerror(code); }

// The name replace_file gives its temporary file: "." + the file's name + "." + mkstemp's six.
std::string temporary_prefix(const std::filesystem::path& path) {
  // Appended piece by piece: GCC 12 warns, wrongly, about the concatenated form once inlined.
  std::string prefix = ".";
  prefix += path.filename().native();
  prefix += '.';
  return prefix;
}
constexpr std::size_t kTemporarySuffix = 6;

// Pieces are gathered up to this size before they are written.
constexpr std::size_t kWriteBuffer = std::size_t{64} << 10;

// Writes all of `bytes`; the system's error code, or 0.
int write_all(int fd, std::string_view bytes) {
  // A write may take only part of the bytes, so the loop drops what was taken and goes on; EINTR
  // repeats the call.
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

}  // namespace

Result<> replace_file(const std::filesystem::path& path, std::string_view contents) {
  return replace_file_in_pieces(path, [&](const WritePiece& write) { write(contents); });
}

Result<> replace_file_in_pieces(const std::filesystem::path& path, const std::function<void(const WritePiece&)>& produce) {
  const auto display = path.string();
  // The temporary shares the target's folder because rename works only within one filesystem.
  std::string temp = (path.parent_path() / (temporary_prefix(path) + std::string(kTemporarySuffix, 'X'))).string();
  // Close-on-exec: a program started meanwhile (the opener, a dialog) never inherits it.
  UniqueFd fd(::mkostemp(temp.data(), O_CLOEXEC));
  if (!fd) return fail(ErrorKind::storage, "couldn't write {}: {}", display, system_error(errno));

  // The code is passed in by value because closing and unlinking may overwrite errno before the
  // message is built.
  auto abandon = [&](int code) {
    fd.reset();
    ::unlink(temp.c_str());
    return fail(ErrorKind::storage, "couldn't write {}: {}", display, system_error(code));
  };

  if (::fchmod(fd.get(), 0600) != 0) return abandon(errno);

  std::string buffer;
  int failed = 0;  // the first write's error; later pieces are dropped
  const auto flush = [&] {
    if (failed == 0) failed = write_all(fd.get(), buffer);
    buffer.clear();
  };
  const WritePiece write = [&](std::string_view piece) {
    // Flushing first keeps the pieces in order. With 60 KiB buffered, a 10 KiB piece flushes the
    // 60 and is then buffered; a 100 KiB piece flushes them and is written directly.
    if (buffer.size() + piece.size() > kWriteBuffer) flush();
    if (piece.size() >= kWriteBuffer) {
      if (failed == 0) failed = write_all(fd.get(), piece);
    } else {
      if (buffer.capacity() < kWriteBuffer) buffer.reserve(kWriteBuffer);
      buffer += piece;
    }
  };
  try {
    produce(write);
  } catch (...) {
    fd.reset();
    ::unlink(temp.c_str());
    throw;
  }
  flush();
  if (failed != 0) return abandon(failed);
  // Without the sync before the rename, a crash could leave the final name on data that never
  // reached the disk.
  if (::fsync(fd.get()) != 0) return abandon(errno);
  if (!fd.close()) return abandon(errno);
  if (::rename(temp.c_str(), path.c_str()) != 0) return abandon(errno);
  return {};
}

// For settings.json the prefix ".settings.json." has 15 characters, so only regular files with
// 21-character names match. A replacement still running matches too, so call this when none is. A
// folder that can't be read gives an empty loop.
void remove_interrupted_writes(const std::filesystem::path& path) {
  const std::string prefix = temporary_prefix(path);
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(path.parent_path(), error)) {
    const std::string name = entry.path().filename().string();
    if (name.size() == prefix.size() + kTemporarySuffix && name.starts_with(prefix) && entry.is_regular_file(error)) {
      std::filesystem::remove(entry.path(), error);
    }
  }
}

Result<> create_private_dir(const std::filesystem::path& dir) {
  std::filesystem::path built;
  for (const auto& part : dir) {
    built /= part;
    // Parents that exist answer EEXIST and are passed over; a plain file does too, which the
    // directory check below catches for the last part.
    if (::mkdir(built.c_str(), 0700) != 0 && errno != EEXIST) {
      return fail(ErrorKind::storage, "couldn't create {}: {}", built.string(), system_error(errno));
    }
  }
  struct stat info{};
  if (::stat(dir.c_str(), &info) != 0) return fail(ErrorKind::storage, "couldn't create {}: {}", dir.string(), system_error(errno));
  if (!S_ISDIR(info.st_mode)) return fail(ErrorKind::storage, "couldn't create {}: {}", dir.string(), system_error(ENOTDIR));
  if ((info.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0) {
    return fail(ErrorKind::storage, "couldn't close {} to other users: {}", dir.string(), system_error(errno));
  }
  return {};
}

}  // namespace wrenfield
