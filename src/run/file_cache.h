#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <unordered_map>

#include "common/types.h"

namespace tesselite {

// The small files one batch has read, kept so that a file named by many rows of a metafile
// is read once: a later read only checks, with one stat, that the file is unchanged since,
// once a round of rows (a job's task, or a few hundred rows on one job).
// A file is kept from its second read on, so that files read once cost nothing more. Each
// keep gives the rows a version of their own, never 0 and never given before by this cache:
// rows found with the same version twice are the same rows.
class FileCache {
 public:
  // Larger files cost more to read than to check, so keeping them saves little.
  static constexpr std::size_t MAX__FILE_BYTES = std::size_t(1) << 16;
  // Bounds that keep the cache small beside any run's memory bound.
  static constexpr std::size_t MAX__TOTAL_BYTES = std::size_t(1) << 24;
  static constexpr std::size_t MAX__FILES = 4096;

  // A cache that checks each kept file at every find(), or, `once_a_round_i`, at the first
  // find() of each round only (see start_round).
  explicit FileCache(bool once_a_round_i = false) : once_a_round_(once_a_round_i) {}
  FileCache(const FileCache&) = delete;
  FileCache& operator=(const FileCache&) = delete;

  // The rows of `filename_i` as last read, when the file is kept and has not changed since,
  // and their version in `version_o`; null when it must be read.
  const SharedRows* find(const std::string& filename_i, std::uint64_t& version_o);
  // Whether the read of `filename_i` that find() has just refused is to be kept: its
  // identity is then taken before the file is read.
  bool wants(const std::string& filename_i) const;
  // After `filename_i`, of `identity_i` when opened, was read whole, the reading having
  // started at `read_start_i`: keeps its rows when it is a small regular file, and returns
  // their version; 0 when they are not kept.
  std::uint64_t keep(const std::string& filename_i, const struct stat& identity_i,
                     const timespec& read_start_i, const SharedRows& rows_i);

  // The moment to pass to keep() for a read that starts now.
  static timespec now();

  // Starts a round: the rows that several jobs take up together, whose order in time is not
  // fixed anyway. A file changed during a round may be seen only by the next.
  void start_round() { ++round_; }

 private:
  // What is known of a file: state says how far it got (seen: read once; wanted: read
  // before, kept from the read in hand; kept: rows and identity are those of its last read).
  struct Entry {
    enum State { seen, wanted, kept } state = seen;
    struct stat identity {};
    timespec read_start{};
    std::size_t bytes = 0;
    std::uint64_t version = 0;
    // The round of its last check.
    std::uint64_t checked_round = 0;
    SharedRows rows;
  };

  std::unordered_map<std::string, Entry> entries_;
  std::size_t kept_bytes_ = 0;
  std::uint64_t last_version_ = 0;
  const bool once_a_round_;
  std::uint64_t round_ = 1;
};

}  // namespace tesselite
