#pragma once
// Reads transcript files: in chunks into a reused buffer, lines split as they arrive and each
// read by a LineReader (one of each per thread). A transcript that only grew since it was read is read from where its
// last complete line ended. Only regular files are opened, and a line longer than the limit
// is skipped, so that no file can make a pass wait or take memory beyond the limit.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

#include "claude_code/line_reader.h"
#include "claude_code/transcript.h"

namespace wrenfield::claude_code {

// One transcript as far as it has been read.
struct CachedFile {
  // The metadata the file had when discovery last saw it.
  std::int64_t mtime_sec = 0;
  std::uint32_t mtime_nsec = 0;
  std::uint64_t size = 0;

  Parser parser{false};     // after the last complete line; its spans are settled
  std::vector<Span> tail;   // added by a last line without a line feed and by the turn still open
  std::uint64_t offset = 0;  // the bytes of the complete lines read
  // Which file was read, and a hash of its first bytes and of those just before `offset`: a
  // file replaced or rewritten rather than grown is read again from its start.
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t end_hash = 0;
  // Lines skipped for their length: complete ones, and whether the last line without a line
  // feed was one (it is looked at again when the file grows).
  std::uint64_t long_complete_lines = 0;
  bool long_last_line = false;

  std::uint64_t long_lines() const { return long_complete_lines + (long_last_line ? 1 : 0); }

  template <typename Each>
  void each_span(Each&& each) const {
    for (const auto& span : parser.spans()) each(span);
    for (const auto& span : tail) each(span);
  }
  std::vector<Span> spans() const;
};

// What reading found beyond the spans.
struct ReadCounts {
  std::uint64_t bytes = 0;
  std::uint64_t long_lines = 0;  // skipped for their length

  ReadCounts& operator+=(const ReadCounts& other) {
    bytes += other.bytes;
    long_lines += other.long_lines;
    return *this;
  }
};

inline constexpr std::size_t kDefaultChunk = std::size_t{256} << 10;
inline constexpr std::size_t kDefaultLineLimit = std::size_t{64} << 20;

// Not thread-safe: one per thread.
class TranscriptReader {
 public:
  explicit TranscriptReader(std::size_t chunk_size = kDefaultChunk, std::size_t line_limit = kDefaultLineLimit);

  // Brings `file` up to date with the transcript at `path`. Anything but a readable regular
  // file counts as empty.
  void read(const std::filesystem::path& path, bool subagent, CachedFile& file);
  // The spans of bytes in memory, delivered in chunks of the reader's size.
  std::vector<Span> parse_bytes(std::string_view bytes, bool subagent);

  const ReadCounts& counts() const { return counts_; }

  // Reads the later half of each stretch of a file on a second thread (for a file read alone on
  // a machine with cores to spare).
  void set_helper(bool on) { helped_ = on; }

 private:
  // Copies up to `capacity` bytes from offset `at` into `into`; 0 at the end, negative on failure.
  using ReadAt = std::function<ssize_t(char* into, std::size_t capacity, std::uint64_t at)>;
  using Sink = std::function<void(const Line&)>;
  // One thread's reading: its buffer and its line reader.
  struct Lane {
    std::vector<char> buffer;
    LineReader lines;
  };
  // Where reading a stretch of a file ended.
  struct Reached {
    std::uint64_t offset = 0;    // after the last complete line
    std::string_view rest;       // the bytes after it, in the lane's buffer
    std::uint64_t long_lines = 0;  // complete lines skipped for their length
    bool rest_too_long = false;
    std::uint64_t bytes = 0;     // read
  };
  // A line the helper read, owned until its turn to be fed.
  struct Kept {
    Line line;
    std::optional<std::string> cwd, prompt;
    std::string prompt_id;
    std::vector<std::string> ids;  // the result ids, then the waiting ids
  };

  // Reads the lines from `from` until `until` (or the end) and hands each reading to `sink`.
  // False when reading failed.
  bool read_lines(Lane& lane, const ReadAt& read_at, std::uint64_t from, std::uint64_t until, const Sink& sink, Reached& reached);
  // Reads from `reached.offset` to the end, `size` bytes being expected, feeding `parser` in order.
  bool read_to_end(const ReadAt& read_at, std::uint64_t size, Parser& parser, Reached& reached);
  // The start of the first line beginning after `at`, when one begins near it.
  std::optional<std::uint64_t> line_start_after(const ReadAt& read_at, std::uint64_t at);
  // The spans `rest` and the open turn add to what `parser` has settled; `rest` is read unless
  // it is too long.
  std::vector<Span> tail(const Parser& parser, std::string_view rest, bool& rest_too_long);
  void keep(const Line& line);
  void feed_kept(Parser& parser);

  std::size_t chunk_size_;
  std::size_t line_limit_;
  Lane main_;
  Lane helper_;
  ReadCounts counts_;
  bool helped_ = false;
  std::vector<Kept> kept_;
  std::size_t kept_count_ = 0;
  std::vector<std::string_view> kept_ids_;
};

}  // namespace wrenfield::claude_code
