#pragma once
// Reads transcripts fast: the file in fixed chunks with lines split as they arrive, each line
// checked and picked apart by one reused simdjson parser, the large strings skipped in place.
// The result equals decoding the whole file, splitting it at line feeds and parsing every line
// with a plain JSON parser, except that a line over the limit is skipped unread.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

#include "claude_code/transcript.h"

namespace wrenfield::claude_code {

// Bytes readable after a line's end for the JSON parser's vector loads.
inline constexpr std::size_t kLinePadding = 64;
// A longer line is skipped unread and counted, so memory stays bounded whatever a file holds.
inline constexpr std::size_t kMaxLineBytes = std::size_t{64} << 20;

// Picks one line apart; not thread-safe (one per thread).
class FastLineReader {
 public:
  FastLineReader();
  ~FastLineReader();
  FastLineReader(const FastLineReader&) = delete;
  FastLineReader& operator=(const FastLineReader&) = delete;

  // `data` has at least kLinePadding readable bytes after `size`. Lines the fast path cannot
  // take (invalid UTF-8, extreme nesting) go through read_line_plain after lossy decoding.
  std::optional<Line> read(const char* data, std::size_t size);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

class TranscriptReader {
 public:
  explicit TranscriptReader(std::size_t chunk_size = std::size_t{1} << 20, std::size_t max_line = kMaxLineBytes);

  // An unreadable file counts as empty, and so does anything but a regular file (a FIFO would
  // block the pass).
  std::vector<Span> parse_file(const std::filesystem::path& path, bool subagent);
  // The same with the lines of the file's second half picked apart on another thread: for one
  // large transcript that changed on its own.
  std::vector<Span> parse_file_in_halves(const std::filesystem::path& path, bool subagent);
  // The same over bytes in memory, delivered in chunks of the reader's size.
  std::vector<Span> parse_bytes(std::string_view bytes, bool subagent);

  // The lines over the limit that the last parse skipped.
  std::uint64_t long_lines() const { return long_lines_; }

 private:
  using Source = std::function<ssize_t(char* into, std::size_t capacity)>;
  std::vector<Span> parse(const Source& read, bool subagent);
  // Calls `each` for every line with a valid timestamp, in order; false when reading failed.
  bool read_lines(const Source& read, const std::function<void(const Line&)>& each);

  std::size_t chunk_size_;
  std::size_t max_line_;
  std::uint64_t long_lines_ = 0;
  std::vector<char> buffer_;
  FastLineReader lines_;
};

}  // namespace wrenfield::claude_code
