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

}  // namespace

Result<> replace_file(const std::filesystem::path& path, std::string_view contents) {
  const auto display = path.string();
  std::string temp = (path.parent_path() / ("." + path.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return fail(ErrorKind::storage, "couldn't write {}: {}", display, system_error(errno));

  auto abandon = [&](int code) {
    ::close(fd);
    ::unlink(temp.c_str());
    return fail(ErrorKind::storage, "couldn't write {}: {}", display, system_error(code));
  };

  struct stat existing{};
  const mode_t mode = ::stat(path.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : 0644;
  if (::fchmod(fd, mode) != 0) return abandon(errno);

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

}  // namespace wrenfield
