#include "claude_code/transcript_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <thread>
#include <utility>

#include "core/unique_fd.h"

namespace wrenfield::claude_code {
namespace {

constexpr std::size_t kHashedBytes = 64;
// A file read with a helper is read a stretch of this many chunks at a time.
constexpr std::uint64_t kStretchChunks = 128;
// How far past the middle of a stretch a line feed is looked for before the stretch is read whole.
constexpr std::uint64_t kSplitSearch = std::uint64_t{1} << 20;
constexpr std::uint64_t kToEnd = std::numeric_limits<std::uint64_t>::max();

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
  const auto size = static_cast<std::uint64_t>(info.st_size);
  const bool grown = file.offset > 0 && file.device == static_cast<std::uint64_t>(info.st_dev) &&
                     file.inode == static_cast<std::uint64_t>(info.st_ino) && size >= file.offset &&
                     hash_before(fd.get(), file.offset) == file.end_hash;
  if (!grown) empty();
  file.device = info.st_dev;
  file.inode = info.st_ino;
  ::posix_fadvise(fd.get(), static_cast<off_t>(file.offset), 0, POSIX_FADV_SEQUENTIAL);

  const ReadAt read_at = [&fd](char* into, std::size_t capacity, std::uint64_t at) { return pread_fully(fd.get(), into, capacity, at); };
  Reached reached{.offset = file.offset};
  std::optional<std::uint64_t> end_hash;
  if (!read_to_end(read_at, size, file.parser, reached) || !(end_hash = hash_before(fd.get(), reached.offset))) return empty();
  file.offset = reached.offset;
  file.end_hash = *end_hash;
  file.long_complete_lines += reached.long_lines;
  file.tail = tail(file.parser, reached.rest, reached.rest_too_long);
  file.long_last_line = reached.rest_too_long;
  // Memory a long line took goes back.
  for (Lane* lane : {&main_, &helper_}) {
    if (lane->buffer.size() > 4 * (chunk_size_ + kLinePadding)) std::vector<char>().swap(lane->buffer);
  }
}

std::vector<Span> TranscriptReader::parse_bytes(std::string_view bytes, bool subagent) {
  Parser parser(subagent);
  const ReadAt read_at = [bytes](char* into, std::size_t capacity, std::uint64_t at) {
    if (at >= bytes.size()) return ssize_t{0};
    const std::size_t n = std::min<std::size_t>(capacity, bytes.size() - at);
    std::memcpy(into, bytes.data() + at, n);
    return static_cast<ssize_t>(n);
  };
  Reached reached;
  if (!read_to_end(read_at, bytes.size(), parser, reached)) return {};
  auto spans = parser.spans();
  for (auto& span : tail(parser, reached.rest, reached.rest_too_long)) spans.push_back(std::move(span));
  return spans;
}

bool TranscriptReader::read_to_end(const ReadAt& read_at, std::uint64_t size, Parser& parser, Reached& reached) {
  const Sink feed = [&parser](const Line& line) { parser.feed(line); };
  const Sink keep = [this](const Line& line) { this->keep(line); };
  const auto take = [&](const Reached& part) {
    counts_.bytes += part.bytes;
    counts_.long_lines += part.long_lines;
    reached.long_lines += part.long_lines;
    reached.offset = part.offset;
  };
  // The part that reached the end leaves the last line, which needs no line feed.
  const auto end_with = [&](const Reached& part) {
    reached.rest = part.rest;
    reached.rest_too_long = part.rest_too_long;
    if (part.rest_too_long) ++counts_.long_lines;
    return true;
  };
  // A stretch at a time, its later half on the helper: what the helper read waits in memory
  // until the first half is fed, so the stretch bounds that memory.
  const std::uint64_t stretch = kStretchChunks * chunk_size_;
  while (helped_ && size > reached.offset && size - reached.offset >= 4 * chunk_size_) {
    const std::uint64_t left = size - reached.offset;
    const bool last = left <= stretch;
    const std::uint64_t until = last ? kToEnd : reached.offset + stretch;
    const auto split = line_start_after(read_at, reached.offset + std::min(left, stretch) / 2);
    if (!split || *split >= until) break;
    Reached first, second;
    bool first_read = false, second_read = false;
    kept_count_ = 0;
    {
      const std::jthread helper([&] { second_read = read_lines(helper_, read_at, *split, until, keep, second); });
      first_read = read_lines(main_, read_at, reached.offset, *split, feed, first);
    }
    // The first half ends with a line feed: anything after it means the file changed meanwhile.
    if (!first_read || !second_read || !first.rest.empty() || first.offset != *split) return false;
    feed_kept(parser);
    take(first);
    take(second);
    if (last) return end_with(second);
  }
  Reached part;
  if (!read_lines(main_, read_at, reached.offset, kToEnd, feed, part)) return false;
  take(part);
  return end_with(part);
}

std::optional<std::uint64_t> TranscriptReader::line_start_after(const ReadAt& read_at, std::uint64_t at) {
  auto& window = helper_.buffer;
  if (window.size() < chunk_size_) window.resize(chunk_size_ + kLinePadding);
  for (std::uint64_t pos = at; pos - at < kSplitSearch;) {
    const ssize_t n = read_at(window.data(), chunk_size_, pos);
    if (n <= 0) return std::nullopt;
    if (const void* found = std::memchr(window.data(), '\n', static_cast<std::size_t>(n))) {
      return pos + static_cast<std::uint64_t>(static_cast<const char*>(found) - window.data()) + 1;
    }
    pos += static_cast<std::uint64_t>(n);
  }
  return std::nullopt;
}

void TranscriptReader::feed_kept(Parser& parser) {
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
  kept_count_ = 0;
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
    if (const Line* line = main_.lines.read(rest.data(), rest.size())) end.feed(*line);
  }
  return end.finish();
}

bool TranscriptReader::read_lines(Lane& lane, const ReadAt& read_at, std::uint64_t from, std::uint64_t until, const Sink& sink,
                                  Reached& reached) {
  auto& buffer = lane.buffer;
  reached = Reached{.offset = from};
  std::uint64_t at = from;
  std::size_t begin = 0;     // start of the line not yet complete
  std::size_t end = 0;       // end of the bytes read
  std::uint64_t dropped = 0;  // bytes of a line over the limit, dropped as they come
  bool skipping = false;
  while (at < until) {
    if (begin > 0) {
      std::memmove(buffer.data(), buffer.data() + begin, end - begin);
      end -= begin;
      begin = 0;
    }
    // A line longer than a chunk grows the buffer, up to the limit; everything else reuses it.
    if (const std::size_t needed = end + chunk_size_ + kLinePadding; buffer.size() < needed) {
      buffer.resize(std::min(std::max(needed, 2 * buffer.size()), line_limit_ + 2 * chunk_size_ + kLinePadding));
    }
    const ssize_t n = read_at(buffer.data() + end, static_cast<std::size_t>(std::min<std::uint64_t>(chunk_size_, until - at)), at);
    if (n < 0) return false;
    if (n == 0) break;
    at += static_cast<std::uint64_t>(n);
    reached.bytes += static_cast<std::uint64_t>(n);
    std::size_t scan = end;
    end += static_cast<std::size_t>(n);
    while (const void* found = std::memchr(buffer.data() + scan, '\n', end - scan)) {
      const auto newline = static_cast<std::size_t>(static_cast<const char*>(found) - buffer.data());
      std::size_t line_end = newline;
      if (line_end > begin && buffer[line_end - 1] == '\r') --line_end;
      if (skipping || line_end - begin > line_limit_) {
        ++reached.long_lines;
        skipping = false;
      } else if (const Line* line = lane.lines.read(buffer.data() + begin, line_end - begin)) {
        sink(*line);
      }
      reached.offset += std::exchange(dropped, 0) + (newline + 1 - begin);
      begin = scan = newline + 1;
    }
    // One byte more than the limit may be the carriage return before a line feed still to come.
    if (!skipping && end - begin > line_limit_ + 1) skipping = true;
    if (skipping) {
      dropped += end - begin;
      begin = end;
    }
  }
  // A last line over the limit is skipped too; reading goes on from its start next time.
  reached.rest_too_long = skipping;
  reached.rest = std::string_view(buffer.data() + begin, end - begin);
  return true;
}

}  // namespace wrenfield::claude_code
