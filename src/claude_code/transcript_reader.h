#pragma once
// Reads transcript files: in chunks into one reused buffer, lines split as they arrive and each
// read by one LineReader. A transcript that only grew since it was read is read from where its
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
// A reader with a second core reads larger chunks: a thread per chunk then costs little.
inline constexpr std::size_t kHelpedChunk = std::size_t{2} << 20;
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

  // Reads the later half of each chunk's lines on a second thread (for a file read alone on a
  // machine with cores to spare).
  void set_helper(bool on) { helped_ = on; }

 private:
  // A complete line of the current chunk, as offsets in the buffer.
  struct Pending {
    std::size_t begin, end;
  };
  // A line the helper read, owned until its turn to be fed.
  struct Kept {
    Line line;
    std::optional<std::string> cwd, prompt;
    std::string prompt_id;
    std::vector<std::string> ids;  // the result ids, then the waiting ids
  };
  // Copies up to `capacity` bytes into `into`; 0 at the end, negative on failure.
  using Source = std::function<ssize_t(char* into, std::size_t capacity)>;
  // Feeds every complete line to `parser` and moves `offset` past it; the bytes after the last
  // line feed are left in `rest`. False when reading failed.
  // `long_lines` counts the complete lines skipped for their length; `rest_too_long` tells
  // whether the bytes after the last line feed were one too.
  bool read_lines(const Source& source, Parser& parser, std::uint64_t& offset, std::string_view& rest,
                  std::uint64_t& long_lines, bool& rest_too_long);
  // The spans `rest` and the open turn add to what `parser` has settled; `rest` is read unless
  // it is too long.
  std::vector<Span> tail(const Parser& parser, std::string_view rest, bool& rest_too_long);
  // Reads the pending lines and feeds them to `parser` in order.
  void feed_pending(Parser& parser);
  void keep(const Line& line);

  std::size_t chunk_size_;
  std::size_t line_limit_;
  std::vector<char> buffer_;
  LineReader lines_;
  ReadCounts counts_;
  bool helped_ = false;
  std::vector<Pending> pending_;
  LineReader helper_lines_;
  std::vector<Kept> kept_;
  std::size_t kept_count_ = 0;
  std::vector<std::string_view> kept_ids_;
};

}  // namespace wrenfield::claude_code
