#pragma once
// Tells the program's repeated passes which transcripts changed since the last one, so that a
// pass need not stat every transcript. Whenever a change may have been missed (a folder added
// or removed, the system's queue overflowing, a folder that could not be watched) it says so,
// and the pass lists every folder again, re-arming the watch as it walks them.

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace wrenfield::claude_code {

class TranscriptWatch {
 public:
  // The folders a listing walks: the transcripts root, a project's folder, a session's folder
  // (where a "subagents" folder may appear) and a "subagents" folder.
  enum class Folder { root, project, session, subagents };

  struct Changed {
    std::string path;
    bool subagent = false;

    bool operator==(const Changed&) const = default;
    auto operator<=>(const Changed&) const = default;
  };

  // None where the system offers no notification of changes in a folder.
  static std::unique_ptr<TranscriptWatch> open();
  virtual ~TranscriptWatch() = default;

  // Before a listing: forgets every folder and every change seen so far.
  virtual void restart() = 0;
  // A folder the listing is about to read; `prefix` is its path with the separator, as the
  // paths of its transcripts begin.
  virtual void watch_folder(const std::string& prefix, Folder kind) = 0;
  // A transcript whose changes its folder does not see (a symbolic link): reported every time.
  virtual void watch_file(std::string path, bool subagent) = 0;
  // The transcripts that may have changed (or vanished) since the last call or listing, each
  // once; none when only a new listing can tell.
  virtual std::optional<std::vector<Changed>> changes() = 0;
};

}  // namespace wrenfield::claude_code
