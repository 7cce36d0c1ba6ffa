/*
 * Stores blocks of bytes in first-in first-out order inside large chunks, and recycles those
 * chunks through a pool that several queues can share. Pushing fills the last chunk and opens
 * another when the block does not fit; popping advances the first chunk and lets it go once its
 * last block is gone. A chunk carries its own way of release, so it can move between queues and
 * still return to where it came from. The pool is guarded by its mutex, while a queue has no lock
 * and needs one user at a time.
 */
#include "turing-m/configuration_queue.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <new>

#include "common/compat.h"

namespace tesselite {

void ChunkRelease::operator()(std::byte* chunk_i) const {
  if (pool_ != nullptr) {
    pool_->give_back(chunk_i);
  } else {
    delete[] chunk_i;
  }
}

ChunkPool::~ChunkPool() {
  for (std::byte* slab : slabs_) std::free(slab);
}

// Cuts a new slab only when no free chunk is left. With chunks of 4 MiB, a 64 MiB slab yields 16.
ChunkData ChunkPool::take() {
  const MutexLock lock(mutex_);
  if (free_.empty()) {
    // Slabs start at a large page, so that every large page of one can be one.
    constexpr std::size_t LARGE_PAGE = std::size_t(2) << 20;
    std::size_t bytes = SLAB__BYTES;
    void* slab = std::aligned_alloc(LARGE_PAGE, bytes);
    // Near the system's limit a slab of one chunk may still fit.
    if (slab == nullptr) slab = std::aligned_alloc(4096, bytes = chunk_bytes_);
    if (slab == nullptr) throw std::bad_alloc();
    if (bytes == SLAB__BYTES) ::madvise(slab, bytes, MADV_HUGEPAGE);
    slabs_.push_back(static_cast<std::byte*>(slab));
    // Cut from the end down, so that the back of the free list, taken first, is the slab's lowest
    // chunk.
    for (std::size_t offset = bytes; offset >= chunk_bytes_; offset -= chunk_bytes_) {
      free_.push_back(static_cast<std::byte*>(slab) + offset - chunk_bytes_);
    }
  }
  std::byte* const chunk = free_.back();
  free_.pop_back();
  return ChunkData(chunk, ChunkRelease{this});
}

void ChunkPool::give_back(std::byte* chunk_i) {
  const MutexLock lock(mutex_);
  free_.push_back(chunk_i);
}

std::byte* ConfigurationQueue::push_back(std::size_t bytes_i) {
  TM_ASSERT(bytes_i % BLOCK__ALIGNMENT == 0 && bytes_i > 0);
  // Only the room after the last block counts; bytes freed at the front of a chunk are not filled
  // until the whole chunk is empty.
  if (chunks_.empty() || chunks_.back().capacity - chunks_.back().end < bytes_i) {
    Chunk chunk;
    if (spare_.capacity >= bytes_i) {
      chunk = std::move(spare_);
      spare_ = Chunk{};
    } else if (pool_ != nullptr && bytes_i <= pool_->chunk_bytes()) {
      chunk.data = pool_->take();
      chunk.capacity = pool_->chunk_bytes();
    } else {
      // A block larger than a chunk gets a chunk of its own.
      chunk.capacity = std::max(chunk_bytes_, bytes_i);
      chunk.data = ChunkData(make_unique_for_overwrite<std::byte[]>(chunk.capacity).release());
    }
    // A spare chunk still has the offsets of its former blocks.
    chunk.begin = chunk.end = chunk.blocks = 0;
    chunks_.push_back(std::move(chunk));
  }
  Chunk& chunk = chunks_.back();
  back_ = chunk.data.get() + chunk.end;
  chunk.end += bytes_i;
  ++chunk.blocks;
  ++blocks_;
  held_bytes_ += bytes_i;
  return back_;
}

void ConfigurationQueue::pop_front(std::size_t blocks_i, std::size_t bytes_i) {
  TM_ASSERT(blocks_ > 0 && !chunks_.empty());
  Chunk& chunk = chunks_.front();
  TM_ASSERT(chunk.blocks >= blocks_i && chunk.end - chunk.begin >= bytes_i);
  chunk.begin += bytes_i;
  chunk.blocks -= blocks_i;
  blocks_ -= blocks_i;
  held_bytes_ -= bytes_i;
  if (chunk.blocks == 0) {
    if (chunks_.size() == 1) {
      // The queue is empty: its one chunk is filled again from the start.
      chunk.begin = chunk.end = 0;
      back_ = nullptr;
      return;
    }
    // Only a chunk of the usual size is kept as spare; otherwise pop_front() below releases it, to
    // the pool or the system.
    if (chunk.capacity == chunk_bytes_ && spare_.capacity == 0) spare_ = std::move(chunk);
    chunks_.pop_front();
  }
}

void ConfigurationQueue::pop_front_many(std::size_t blocks_i, std::size_t bytes_i) {
  // Whole chunks go first, the last part below: with chunks of 3 and 5 blocks, dropping 4 takes 3,
  // then 1.
  while (blocks_i > chunks_.front().blocks) {
    const Chunk& chunk = chunks_.front();
    const std::size_t blocks = chunk.blocks;
    const std::size_t bytes = chunk.end - chunk.begin;
    TM_ASSERT(bytes_i >= bytes);
    pop_front(blocks, bytes);
    blocks_i -= blocks;
    bytes_i -= bytes;
  }
  pop_front(blocks_i, bytes_i);
}

void ConfigurationQueue::append(ConfigurationQueue&& other_io) {
  // An empty queue may keep one empty chunk, which must not stand before the new blocks.
  if (blocks_ == 0) chunks_.clear();
  for (Chunk& chunk : other_io.chunks_) {
    // An empty chunk in the middle would make front() point at no block.
    if (chunk.blocks == 0) continue;
    chunks_.push_back(std::move(chunk));
    blocks_ += chunks_.back().blocks;
    held_bytes_ += chunks_.back().end - chunks_.back().begin;
  }
  if (other_io.blocks_ > 0) back_ = other_io.back_;
  other_io.clear();
}

void ConfigurationQueue::clear() {
  chunks_.clear();
  spare_ = Chunk{};
  back_ = nullptr;
  blocks_ = 0;
  held_bytes_ = 0;
}

}  // namespace tesselite
