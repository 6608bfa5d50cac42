#include "core/atomic_file.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wrenfield {
namespace {

std::string system_error(int code) { return std::strerror(code); }

// The name replace_file gives its temporary file: "." + the file's name + "." + mkstemp's six.
std::string temporary_prefix(const std::filesystem::path& path) { return "." + path.filename().string() + "."; }
constexpr std::size_t kTemporarySuffix = 6;

}  // namespace

Result<> replace_file(const std::filesystem::path& path, std::string_view contents) {
  const auto display = path.string();
  std::string temp = (path.parent_path() / (temporary_prefix(path) + std::string(kTemporarySuffix, 'X'))).string();
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return fail(ErrorKind::storage, "couldn't write {}: {}", display, system_error(errno));

  auto abandon = [&](int code) {
    ::close(fd);
    ::unlink(temp.c_str());
    return fail(ErrorKind::storage, "couldn't write {}: {}", display, system_error(code));
  };

  if (::fchmod(fd, 0600) != 0) return abandon(errno);

  std::size_t written = 0;
  while (written < contents.size()) {
    const ssize_t n = ::write(fd, contents.data() + written, contents.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return abandon(errno);
    }
    written += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) return abandon(errno);
  if (::close(fd) != 0) {
    const int code = errno;
    ::unlink(temp.c_str());
    return fail(ErrorKind::storage, "couldn't write {}: {}", display, system_error(code));
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const int code = errno;
    ::unlink(temp.c_str());
    return fail(ErrorKind::storage, "couldn't write {}: {}", display, system_error(code));
  }
  return {};
}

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
