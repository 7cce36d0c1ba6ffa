#include "turing-m/configuration_queue.h"

#include <algorithm>

namespace tesselite {

std::byte* ConfigurationQueue::push_back(std::size_t bytes_i) {
  TM_ASSERT(bytes_i % BLOCK__ALIGNMENT == 0 && bytes_i > 0);
  if (chunks_.empty() || chunks_.back().capacity - chunks_.back().end < bytes_i) {
    Chunk chunk;
    if (spare_.capacity >= bytes_i) {
      chunk = std::move(spare_);
      spare_ = Chunk{};
    } else {
      // A block larger than a chunk gets a chunk of its own.
      chunk.capacity = std::max(chunk_bytes_, bytes_i);
      chunk.data = std::make_unique_for_overwrite<std::byte[]>(chunk.capacity);
    }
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
    if (chunk.capacity == chunk_bytes_ && spare_.capacity == 0) spare_ = std::move(chunk);
    chunks_.pop_front();
  }
}

void ConfigurationQueue::append(ConfigurationQueue&& other_io) {
  // An empty queue may keep one empty chunk, which must not stand before the new blocks.
  if (blocks_ == 0) chunks_.clear();
  for (Chunk& chunk : other_io.chunks_) {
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
