#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "common/check.h"
#include "threads/thread_safety.h"

namespace tesselite {

class ChunkPool;

// Lets a chunk of a queue go: back to the pool it came from, or to the system.
struct ChunkRelease {
  ChunkPool* pool_ = nullptr;
  void operator()(std::byte* chunk_i) const;
};
using ChunkData = std::unique_ptr<std::byte[], ChunkRelease>;

// Chunks of one size that the queues of one run hand on to one another, from any thread: a
// chunk emptied on one thread is filled again on another. They are cut from large slabs
// that stay until the pool goes, so that the threads of a run neither map nor unmap memory
// while they work (which would stop the others), and that the system can back them with
// large pages. REQUIRES: the pool outlives every chunk taken from it.
class ChunkPool {
 public:
  explicit ChunkPool(std::size_t chunk_bytes_i) : chunk_bytes_(chunk_bytes_i) {}
  ChunkPool(const ChunkPool&) = delete;
  ChunkPool& operator=(const ChunkPool&) = delete;
  ~ChunkPool();

  std::size_t chunk_bytes() const { return chunk_bytes_; }
  // A chunk of chunk_bytes(); throws std::bad_alloc when there is no memory for one.
  ChunkData take() EXCLUDES(mutex_);
  void give_back(std::byte* chunk_i) EXCLUDES(mutex_);

 private:
  static constexpr std::size_t SLAB__BYTES = std::size_t(64) << 20;

  const std::size_t chunk_bytes_;
  Mutex mutex_;
  std::vector<std::byte*> free_ GUARDED_BY(mutex_);
  std::vector<std::byte*> slabs_ GUARDED_BY(mutex_);
};

// A first-in first-out queue of variable-sized blocks of bytes: a run's configurations,
// each packed in one block. Blocks are laid end to end in large chunks, so that a
// configuration costs no allocation of its own; a chunk whose blocks are all gone is
// reused, and clear() lets a whole run's memory go at once.
class ConfigurationQueue {
 public:
  // Every block starts at a multiple of this.
  static constexpr std::size_t BLOCK__ALIGNMENT = 8;

  ConfigurationQueue() = default;
  // Chunks taken from `pool_i`: a queue filled by one thread of a run.
  explicit ConfigurationQueue(ChunkPool* pool_i)
      : chunk_bytes_(pool_i->chunk_bytes()), pool_(pool_i) {}
  ConfigurationQueue(const ConfigurationQueue&) = delete;
  ConfigurationQueue& operator=(const ConfigurationQueue&) = delete;
  // Moves every block, leaving `other_io` empty.
  // Not noexcept: moving a deque gives the one left behind a new map, which may not fit.
  // NOLINTNEXTLINE(performance-noexcept-move-constructor)
  ConfigurationQueue(ConfigurationQueue&& other_io)
      : chunks_(std::move(other_io.chunks_)),
        spare_(std::move(other_io.spare_)),
        chunk_bytes_(other_io.chunk_bytes_),
        pool_(other_io.pool_),
        back_(std::exchange(other_io.back_, nullptr)),
        blocks_(std::exchange(other_io.blocks_, 0)),
        held_bytes_(std::exchange(other_io.held_bytes_, 0)) {
    other_io.chunks_.clear();
    other_io.spare_ = Chunk{};
  }
  // NOLINTNEXTLINE(performance-noexcept-move-constructor): as the move above
  ConfigurationQueue& operator=(ConfigurationQueue&& other_io) {
    chunks_ = std::move(other_io.chunks_);
    spare_ = std::move(other_io.spare_);
    chunk_bytes_ = other_io.chunk_bytes_;
    pool_ = other_io.pool_;
    back_ = std::exchange(other_io.back_, nullptr);
    blocks_ = std::exchange(other_io.blocks_, 0);
    held_bytes_ = std::exchange(other_io.held_bytes_, 0);
    other_io.chunks_.clear();
    other_io.spare_ = Chunk{};
    return *this;
  }

  // A new block of `bytes_i` bytes at the back; earlier blocks stay where they are.
  std::byte* push_back(std::size_t bytes_i);
  // Drops the front block, whose size the caller tells.
  void pop_front(std::size_t bytes_i) { pop_front(1, bytes_i); }
  // Drops the `blocks_i` front blocks, of `bytes_i` bytes in all, which lie in one chunk.
  void pop_front(std::size_t blocks_i, std::size_t bytes_i);
  // The same for blocks in any number of chunks.
  void pop_front_many(std::size_t blocks_i, std::size_t bytes_i);
  std::byte* front() const {
    TM_ASSERT(blocks_ > 0);
    return chunks_.front().data.get() + chunks_.front().begin;
  }
  std::byte* back() const {
    TM_ASSERT(blocks_ > 0);
    return back_;
  }
  std::size_t size() const { return blocks_; }
  bool empty() const { return blocks_ == 0; }
  // The bytes of all blocks in the queue.
  std::size_t held_bytes() const { return held_bytes_; }
  void clear();
  // The chunks the queue makes from now on are taken from `pool_i` (none: from the system).
  void set_pool(ChunkPool* pool_i) { pool_ = pool_i; }

  // The blocks of one chunk, end to end from `begin`.
  struct Span {
    std::byte* begin;
    std::size_t blocks;
  };
  std::size_t chunk_count() const { return chunks_.size(); }
  Span chunk_span(std::size_t chunk_i) const {
    const Chunk& chunk = chunks_[chunk_i];
    return {chunk.data.get() + chunk.begin, chunk.blocks};
  }
  // Moves every block of `other_io` to the back, in order, leaving it empty.
  void append(ConfigurationQueue&& other_io);
  // Keeps the first `blocks_i` blocks and drops the rest; block_bytes(block) tells the size
  // of a block.
  template <typename BlockBytes>
  void keep_first(std::size_t blocks_i, BlockBytes block_bytes_i);

  static std::size_t aligned(std::size_t bytes_i) {
    return (bytes_i + BLOCK__ALIGNMENT - 1) / BLOCK__ALIGNMENT * BLOCK__ALIGNMENT;
  }

 private:
  // Large enough that chunks are few, small enough that a short run takes little.
  static constexpr std::size_t CHUNK__BYTES = std::size_t(4) << 20;

  // Blocks lie in data[begin, end); `blocks` of them.
  struct Chunk {
    ChunkData data;
    std::size_t capacity = 0;
    std::size_t begin = 0;
    std::size_t end = 0;
    std::size_t blocks = 0;
  };

  std::deque<Chunk> chunks_;
  // One emptied chunk kept for reuse, so a queue that stays small allocates nothing.
  Chunk spare_;
  std::size_t chunk_bytes_ = CHUNK__BYTES;
  ChunkPool* pool_ = nullptr;
  std::byte* back_ = nullptr;
  std::size_t blocks_ = 0;
  std::size_t held_bytes_ = 0;
};

template <typename BlockBytes>
void ConfigurationQueue::keep_first(std::size_t blocks_i, BlockBytes block_bytes_i) {
  TM_ASSERT(blocks_i <= blocks_);
  if (blocks_i == blocks_) return;
  std::size_t left = blocks_i;
  std::size_t c = 0;
  back_ = nullptr;
  held_bytes_ = 0;
  for (; c < chunks_.size() && left > 0; ++c) {
    Chunk& chunk = chunks_[c];
    std::byte* block = chunk.data.get() + chunk.begin;
    std::size_t kept = 0;
    for (; kept < chunk.blocks && left > 0; ++kept, --left) {
      back_ = block;
      block += block_bytes_i(static_cast<const std::byte*>(block));
    }
    chunk.end = std::size_t(block - chunk.data.get());
    chunk.blocks = kept;
    held_bytes_ += chunk.end - chunk.begin;
  }
  chunks_.erase(chunks_.begin() + std::ptrdiff_t(c), chunks_.end());
  blocks_ = blocks_i;
}

}  // namespace tesselite
