#include "run/file_cache.h"

#include <utility>

namespace tesselite {

namespace {

// A file whose timestamps are this close to the moment it was read may have changed again
// within the same tick of its file system's clock, unseen by a check of its identity. Most
// file systems stamp files to the nanosecond from a clock that lags by a tick of at most
// 10 ms; those that stamp whole seconds (FAT: two) leave the nanoseconds zero.
constexpr long FINE_STAMPS__SETTLE_NS = 20'000'000;
constexpr long WHOLE_SECOND_STAMPS__SETTLE_NS = 2'000'000'000;

long long nanoseconds(const timespec& t) {
  return (long long)t.tv_sec * 1'000'000'000 + t.tv_nsec;
}

// Whether the file's last change is far enough before the read that no later change can
// have kept its timestamps.
bool settled(const struct stat& s, const timespec& read_start) {
  const bool whole_seconds = s.st_mtim.tv_nsec == 0 && s.st_ctim.tv_nsec == 0;
  const long long settle = whole_seconds ? WHOLE_SECOND_STAMPS__SETTLE_NS : FINE_STAMPS__SETTLE_NS;
  const long long latest = nanoseconds(read_start) - settle;
  return nanoseconds(s.st_mtim) < latest && nanoseconds(s.st_ctim) < latest;
}

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         nanoseconds(a.st_mtim) == nanoseconds(b.st_mtim) &&
         nanoseconds(a.st_ctim) == nanoseconds(b.st_ctim);
}

}  // namespace

timespec FileCache::now() {
  timespec t{};
  clock_gettime(CLOCK_REALTIME, &t);
  return t;
}

const FileData* FileCache::find(const std::string& filename_i, std::uint64_t& version_o) {
  const auto it = entries_.find(filename_i);
  if (it == entries_.end()) {
    if (entries_.size() < MAX__FILES) entries_.emplace(filename_i, Entry());
    return nullptr;
  }
  Entry& entry = it->second;
  if (entry.state == Entry::kept) {
    if (once_a_round_ && entry.checked_round == round_) {
      version_o = entry.version;
      return &entry.rows;
    }
    struct stat now_identity {};
    if (::stat(filename_i.c_str(), &now_identity) == 0 && same_file(now_identity, entry.identity) &&
        settled(entry.identity, entry.read_start)) {
      entry.checked_round = round_;
      version_o = entry.version;
      return &entry.rows;
    }
    // Changed, or too fresh to trust: read again, and kept anew from that read.
    kept_bytes_ -= entry.bytes;
    entry = Entry();
  }
  entry.state = Entry::wanted;
  return nullptr;
}

bool FileCache::wants(const std::string& filename_i) const {
  const auto it = entries_.find(filename_i);
  return it != entries_.end() && it->second.state == Entry::wanted;
}

std::uint64_t FileCache::keep(const std::string& filename_i, const struct stat& identity_i,
                              const timespec& read_start_i, const FileData& rows_i) {
  const auto it = entries_.find(filename_i);
  if (it == entries_.end() || it->second.state != Entry::wanted) return 0;
  if (!S_ISREG(identity_i.st_mode)) return 0;
  const std::size_t bytes = std::size_t(identity_i.st_size);
  if (bytes > MAX__FILE_BYTES || bytes > MAX__TOTAL_BYTES - kept_bytes_) return 0;
  Entry& entry = it->second;
  entry.state = Entry::kept;
  entry.identity = identity_i;
  entry.read_start = read_start_i;
  entry.bytes = bytes;
  entry.rows = rows_i;
  entry.version = ++last_version_;
  kept_bytes_ += bytes;
  return entry.version;
}

}  // namespace tesselite
