#include "claude_code/transcript_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>

#include "core/unique_fd.h"

namespace wrenfield::claude_code {
namespace {

constexpr std::size_t kHashedBytes = 64;

std::uint64_t fnv1a(std::string_view bytes) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

ssize_t pread_fully(int fd, char* into, std::size_t capacity, std::uint64_t at) {
  while (true) {
    const ssize_t n = ::pread(fd, into, capacity, static_cast<off_t>(at));
    if (n >= 0 || errno != EINTR) return n;
  }
}

// A hash of the first and the last bytes before `offset`; nothing when they cannot be read.
std::optional<std::uint64_t> hash_before(int fd, std::uint64_t offset) {
  char bytes[2 * kHashedBytes];
  const auto length = static_cast<std::size_t>(std::min<std::uint64_t>(offset, kHashedBytes));
  if (pread_fully(fd, bytes, length, 0) != static_cast<ssize_t>(length) ||
      pread_fully(fd, bytes + length, length, offset - length) != static_cast<ssize_t>(length)) {
    return std::nullopt;
  }
  return fnv1a(std::string_view(bytes, 2 * length));
}

}  // namespace

std::vector<Span> CachedFile::spans() const {
  std::vector<Span> all;
  each_span([&](const Span& span) { all.push_back(span); });
  return all;
}

TranscriptReader::TranscriptReader(std::size_t chunk_size, std::size_t line_limit)
    : chunk_size_(std::max<std::size_t>(chunk_size, 1)), line_limit_(line_limit) {}

void TranscriptReader::read(const std::filesystem::path& path, bool subagent, CachedFile& file) {
  const auto empty = [&] {
    file.parser = Parser(subagent);
    file.tail.clear();
    file.offset = 0;
    file.device = file.inode = file.end_hash = 0;
    file.long_complete_lines = 0;
    file.long_last_line = false;
  };
  // Not blocking on open: a named pipe with a transcript's name is refused below, not waited on.
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  struct stat info{};
  if (!fd || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return empty();
  const bool grown = file.offset > 0 && file.device == static_cast<std::uint64_t>(info.st_dev) &&
                     file.inode == static_cast<std::uint64_t>(info.st_ino) &&
                     static_cast<std::uint64_t>(info.st_size) >= file.offset && hash_before(fd.get(), file.offset) == file.end_hash;
  if (!grown) empty();
  file.device = info.st_dev;
  file.inode = info.st_ino;
  ::posix_fadvise(fd.get(), static_cast<off_t>(file.offset), 0, POSIX_FADV_SEQUENTIAL);

  std::uint64_t at = file.offset;
  const Source source = [&](char* into, std::size_t capacity) {
    const ssize_t n = pread_fully(fd.get(), into, capacity, at);
    if (n > 0) at += static_cast<std::uint64_t>(n);
    return n;
  };
  std::string_view rest;
  const auto hash = [&] { return hash_before(fd.get(), file.offset); };
  std::optional<std::uint64_t> end_hash;
  std::uint64_t long_lines = 0;
  bool rest_too_long = false;
  if (!read_lines(source, file.parser, file.offset, rest, long_lines, rest_too_long) || !(end_hash = hash())) return empty();
  file.end_hash = *end_hash;
  file.long_complete_lines += long_lines;
  file.tail = tail(file.parser, rest, rest_too_long);
  file.long_last_line = rest_too_long;
  // Memory a long line took goes back.
  if (buffer_.size() > 4 * (chunk_size_ + kLinePadding)) std::vector<char>().swap(buffer_);
}

std::vector<Span> TranscriptReader::parse_bytes(std::string_view bytes, bool subagent) {
  Parser parser(subagent);
  std::uint64_t offset = 0;
  std::string_view rest;
  const Source source = [&bytes](char* into, std::size_t capacity) {
    const std::size_t n = std::min(capacity, bytes.size());
    std::memcpy(into, bytes.data(), n);
    bytes.remove_prefix(n);
    return static_cast<ssize_t>(n);
  };
  std::uint64_t long_lines = 0;
  bool rest_too_long = false;
  if (!read_lines(source, parser, offset, rest, long_lines, rest_too_long)) return {};
  auto spans = parser.spans();
  for (auto& span : tail(parser, rest, rest_too_long)) spans.push_back(std::move(span));
  return spans;
}

void TranscriptReader::feed_pending(Parser& parser) {
  const auto read = [&](LineReader& lines, const Pending& line) { return lines.read(buffer_.data() + line.begin, line.end - line.begin); };
  // The helper takes the lines from the middle byte on.
  std::size_t split = pending_.size();
  if (helped_ && pending_.size() >= 2) {
    const std::size_t middle = pending_.front().begin + (pending_.back().end - pending_.front().begin) / 2;
    split = static_cast<std::size_t>(
        std::partition_point(pending_.begin(), pending_.end(), [&](const Pending& line) { return line.begin < middle; }) - pending_.begin());
  }
  kept_count_ = 0;
  {
    std::optional<std::jthread> helper;
    if (split < pending_.size()) {
      helper.emplace([&] {
        for (std::size_t i = split; i < pending_.size(); ++i) {
          if (const Line* line = read(helper_lines_, pending_[i])) keep(*line);
        }
      });
    }
    for (std::size_t i = 0; i < split; ++i) {
      if (const Line* line = read(lines_, pending_[i])) parser.feed(*line);
    }
  }
  for (std::size_t i = 0; i < kept_count_; ++i) {
    const Kept& kept = kept_[i];
    Line line = kept.line;
    line.cwd = kept.cwd;
    line.prompt = kept.prompt;
    line.prompt_id = kept.prompt_id;
    kept_ids_.assign(kept.ids.begin(), kept.ids.end());
    const std::span<const std::string_view> ids(kept_ids_);
    line.result_ids = ids.first(kept.line.result_ids.size());
    line.waiting_ids = ids.subspan(kept.line.result_ids.size());
    parser.feed(line);
  }
  pending_.clear();
}

void TranscriptReader::keep(const Line& line) {
  if (kept_count_ == kept_.size()) kept_.emplace_back();
  Kept& kept = kept_[kept_count_++];
  kept.line = line;
  kept.cwd = line.cwd;
  kept.prompt = line.prompt;
  kept.prompt_id = line.prompt_id;
  kept.ids.assign(line.result_ids.begin(), line.result_ids.end());
  kept.ids.insert(kept.ids.end(), line.waiting_ids.begin(), line.waiting_ids.end());
}

std::vector<Span> TranscriptReader::tail(const Parser& parser, std::string_view rest, bool& rest_too_long) {
  Parser end = parser.fork();
  if (!rest_too_long && rest.size() > line_limit_) {
    rest_too_long = true;
    ++counts_.long_lines;
  }
  // The last line needs no line feed.
  if (!rest_too_long && !rest.empty()) {
    if (const Line* line = lines_.read(rest.data(), rest.size())) end.feed(*line);
  }
  return end.finish();
}

bool TranscriptReader::read_lines(const Source& source, Parser& parser, std::uint64_t& offset, std::string_view& rest,
                                  std::uint64_t& long_lines, bool& rest_too_long) {
  std::size_t begin = 0;     // start of the line not yet complete
  std::size_t end = 0;       // end of the bytes read
  std::uint64_t dropped = 0;  // bytes of a line over the limit, dropped as they come
  bool skipping = false;
  while (true) {
    if (begin > 0) {
      std::memmove(buffer_.data(), buffer_.data() + begin, end - begin);
      end -= begin;
      begin = 0;
    }
    // A line longer than a chunk grows the buffer, up to the limit; everything else reuses it.
    if (const std::size_t needed = end + chunk_size_ + kLinePadding; buffer_.size() < needed) {
      buffer_.resize(std::min(std::max(needed, 2 * buffer_.size()), line_limit_ + 2 * chunk_size_ + kLinePadding));
    }
    const ssize_t n = source(buffer_.data() + end, chunk_size_);
    if (n < 0) return false;
    if (n == 0) break;
    counts_.bytes += static_cast<std::uint64_t>(n);
    std::size_t scan = end;
    end += static_cast<std::size_t>(n);
    while (const void* found = std::memchr(buffer_.data() + scan, '\n', end - scan)) {
      const auto newline = static_cast<std::size_t>(static_cast<const char*>(found) - buffer_.data());
      std::size_t line_end = newline;
      if (line_end > begin && buffer_[line_end - 1] == '\r') --line_end;
      if (skipping || line_end - begin > line_limit_) {
        ++counts_.long_lines;
        ++long_lines;
        skipping = false;
      } else {
        pending_.push_back({begin, line_end});
      }
      offset += std::exchange(dropped, 0) + (newline + 1 - begin);
      begin = scan = newline + 1;
    }
    feed_pending(parser);
    // One byte more than the limit may be the carriage return before a line feed still to come.
    if (!skipping && end - begin > line_limit_ + 1) skipping = true;
    if (skipping) {
      dropped += end - begin;
      begin = end;
    }
  }
  // A last line over the limit is skipped too; reading goes on from its start next time.
  if (skipping) ++counts_.long_lines;
  rest_too_long = skipping;
  rest = std::string_view(buffer_.data() + begin, end - begin);
  return true;
}

}  // namespace wrenfield::claude_code
