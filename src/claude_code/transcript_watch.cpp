/*
 * Turns inotify events on the transcript folders into a list of transcripts to look at again. A
 * listing calls restart, then watch_folder and watch_file as it walks; later passes call changes,
 * which drains the event queue first. The methods share missed_: once it is set, changes gives
 * nothing until a new listing has restarted the watch and watched the root. Without Linux, open
 * gives null.
 */
#include "claude_code/transcript_watch.h"

#include <algorithm>
#include <unordered_map>

#ifdef __linux__
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>

#include <cerrno>

#include "claude_code/transcript.h"
#include "core/unique_fd.h"
#endif

namespace wrenfield::claude_code {

#ifdef __linux__
namespace {

constexpr std::uint32_t kEntryEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
// The last three come from the kernel without being asked for, so watch_folder requests only the
// first two. take tests them before it looks up the folder, because an overflow belongs to no
// single watch.
constexpr std::uint32_t kSelfEvents = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT | IN_Q_OVERFLOW;

class InotifyWatch final : public TranscriptWatch {
 public:
  void restart() override {
    // A fresh descriptor drops the old watches together with their queued events, so no event of
    // an earlier listing can match a number in the new folders_.
    fd_.reset(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    folders_.clear();
    files_.clear();
    changed_.clear();
    // Until the root is watched nothing can be vouched for.
    missed_ = true;
  }

  void watch_folder(const std::string& prefix, Folder kind) override {
    if (!fd_) return;
    // Only the folders holding transcripts need to see them written.
    const std::uint32_t mask = kind == Folder::project || kind == Folder::subagents ? kEntryEvents | IN_MODIFY | IN_ATTRIB : kEntryEvents;
    const int wd = ::inotify_add_watch(fd_.get(), prefix.c_str(), mask | IN_ONLYDIR | IN_DELETE_SELF | IN_MOVE_SELF);
    if (wd < 0) {
      missed_ = true;
      return;
    }
    // The kernel gives the same number for a folder already watched, and try_emplace then keeps
    // the first entry.
    const auto [it, added] = folders_.try_emplace(wd, Watched{.prefix = prefix, .kind = kind});
    // One folder reached by two paths would report its changes under one of them only.
    if (!added && (it->second.prefix != prefix || it->second.kind != kind)) missed_ = true;
    // The root has to be watched before the other folders: watched later, it would wipe out a
    // failure recorded for one of them.
    if (kind == Folder::root) missed_ = false;
  }

  void watch_file(std::string path, bool subagent) override { files_.push_back(Changed{.path = std::move(path), .subagent = subagent}); }

  std::optional<std::vector<Changed>> changes() override {
    drain();
    if (missed_) return std::nullopt;
    auto changed = std::move(changed_);
    changed_.clear();
    // Copied, not moved, since linked files are reported on every call.
    changed.insert(changed.end(), files_.begin(), files_.end());
    // unique drops only neighbours that are equal, hence the sort: three writes to one transcript
    // queue three entries and leave one.
    std::sort(changed.begin(), changed.end());
    changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
    return changed;
  }

 private:
  struct Watched {
    std::string prefix;
    Folder kind;
  };

  void drain() {
    alignas(inotify_event) char buffer[64 * 1024];
    while (fd_ && !missed_) {
      const ssize_t size = ::read(fd_.get(), buffer, sizeof buffer);
      if (size < 0 && errno == EINTR) continue;
      // The queue is empty, the usual way out of the loop.
      if (size < 0 && errno == EAGAIN) return;
      if (size <= 0) {
        missed_ = true;
        return;
      }
      // Each event is a header followed by `len` bytes of name, so the step varies: a 16-byte
      // header with a 16-byte name field moves `at` by 32.
      for (ssize_t at = 0; at < size;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        take(*event);
      }
    }
  }

  void take(const inotify_event& event) {
    if (event.mask & kSelfEvents) {
      missed_ = true;
      return;
    }
    const auto folder = folders_.find(event.wd);
    if (folder == folders_.end()) return;
    const auto& [prefix, kind] = folder->second;
    // The name is padded with zero bytes, so its length is taken up to the first of them, not from
    // `len`.
    const std::string_view name = event.len > 0 ? std::string_view(event.name) : std::string_view();
    const bool entry = (event.mask & kEntryEvents) != 0;
    switch (kind) {
      case Folder::root:
        // A project's folder came or went.
        if (entry) missed_ = true;
        return;
      case Folder::session:
        if (name == "subagents") missed_ = true;
        return;
      case Folder::project:
      case Folder::subagents:
        if (is_jsonl(name) && !(event.mask & IN_ISDIR)) {
          file(prefix + std::string(name), kind == Folder::subagents, event.mask);
        } else if (kind == Folder::project && entry) {
          // Perhaps a session's folder, which may come to hold subagents.
          missed_ = true;
        }
        return;
    }
  }

  void file(std::string path, bool subagent, std::uint32_t mask) {
    // A link's target is written elsewhere, unseen here: a listing makes it one looked at each time.
    struct stat info{};
    // lstat looks at the link itself. When it fails, as for a file already gone, the path is still
    // reported as changed.
    if ((mask & (IN_CREATE | IN_MOVED_TO)) && ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) missed_ = true;
    changed_.push_back(Changed{.path = std::move(path), .subagent = subagent});
  }

  UniqueFd fd_;
  std::unordered_map<int, Watched> folders_;
  std::vector<Changed> files_;
  std::vector<Changed> changed_;
  bool missed_ = true;
};

}  // namespace

std::unique_ptr<TranscriptWatch> TranscriptWatch::open() {
  // The probe only tests that inotify can be used and is closed at once. The new watch has no
  // descriptor until restart, so its first changes call asks for a listing.
  if (UniqueFd probe(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)); !probe) return nullptr;
  return std::make_unique<InotifyWatch>();
}

#else

std::unique_ptr<TranscriptWatch> TranscriptWatch::open() { return nullptr; }

#endif

}  // namespace wrenfield::claude_code
