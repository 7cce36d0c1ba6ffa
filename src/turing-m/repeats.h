#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <span>
#include <vector>

#include "common/check.h"
#include "merge/configuration_set.h"
#include "step/compiled_machine.h"

namespace tesselite {

// Whether two configurations are equal as the set of a run that merges sees them: the same
// state, and per tape the same origin and head among the same cells. What was visited and
// the branch are no part of it: they change no step.
template <typename Cell>
bool same_configuration(const MachineStatus& a_i, const MachineStatus& b_i, std::size_t tapes_i) {
  if (a_i.state_ != b_i.state_) return false;
  const TapeLayout* a = a_i.tapes();
  const TapeLayout* b = b_i.tapes();
  for (std::size_t j = 0; j < tapes_i; ++j) {
    if (a[j].origin_ != b[j].origin_ || a[j].logical_position_ != b[j].logical_position_ ||
        a[j].size_ != b[j].size_) {
      return false;
    }
  }
  for (std::size_t j = 0; j < tapes_i; ++j) {
    if (std::memcmp(a_i.cells<Cell>(a[j]), b_i.cells<Cell>(b[j]), a[j].size_ * sizeof(Cell)) != 0) {
      return false;
    }
  }
  return true;
}

// A child that was not created because an equal configuration had been: where it would
// stand in the queue (before the configuration numbered `before_`), the one it repeats, its
// depth, and the rule and alternative that made it.
struct Repeat {
  std::uint64_t before_;
  std::uint64_t target_;
  std::uint64_t depth_;
  std::uint32_t rule_;
  std::uint32_t k_;
};

// What a run that merges repeats keeps besides its queue: the set of every configuration it
// created, the repeats waiting for their place in the trace, and the graph of the steps made
// (each configuration taken up, and the children or repeated configurations it led to), from
// which the time the run would have used without merging is found.
class Repeats {
 public:
  // The key of a configuration: its state, then per tape where the origin and the head are
  // among its cells, their count, and the cells. What was visited and the branch are no part
  // of it: they change no step.
  template <typename Cell>
  std::uint64_t find_or_add(const MachineStatus& status_i, std::size_t tapes_i,
                            std::uint64_t number_i) {
    key_.clear();
    append(status_i.state_);
    const TapeLayout* tapes = status_i.tapes();
    for (std::size_t j = 0; j < tapes_i; ++j) {
      const TapeLayout& t = tapes[j];
      append(t.origin_);
      append(std::uint32_t(t.logical_position_));
      append(t.size_);
      const auto* cells = reinterpret_cast<const std::byte*>(status_i.cells<Cell>(t));
      key_.insert(key_.end(), cells, cells + t.size_ * sizeof(Cell));
    }
    return set_.insert(key_, number_i);
  }

  // Configuration `number_i` is taken up: the steps that follow lead from it.
  void taken_up(std::uint64_t number_i) {
    TM_ASSERT(number_i == edge_begin_.size());
    edge_begin_.push_back(edges_.size());
  }
  // The configuration taken up last leads to configuration `number_i`, which repeats one
  // created before or was created from it (`created_i`).
  void leads_to(std::uint64_t number_i, bool created_i) {
    edges_.push_back(number_i);
    if (created_i) parents_.push_back(edge_begin_.size() - 1);
  }

  void add(const Repeat& repeat_i) {
    waiting_.push_back(repeat_i);
    ++merged_;
  }
  // The first repeat waiting for its place in the trace, if it stands before
  // configuration `number_i`, or nullptr.
  const Repeat* next_before(std::uint64_t number_i) const {
    return !waiting_.empty() && waiting_.front().before_ <= number_i ? &waiting_.front() : nullptr;
  }
  // The repeat has had its place: the search without merging would have gone on from it.
  void pass() {
    passed_.push_back(
        {waiting_.front().target_, waiting_.front().depth_, waiting_.front().before_});
    waiting_.pop_front();
  }

  std::uint64_t merged() const { return merged_; }
  std::size_t held_bytes() const {
    return set_.held_bytes() +
           (edge_begin_.capacity() + edges_.capacity() + parents_.capacity()) * 8 +
           (waiting_.size() + passed_.capacity()) * sizeof(Repeat);
  }

  // The depth of the deepest configuration the search would have created without merging,
  // given `time_used_i`, that of the deepest it created: each repeat that has had its place
  // stands for the subtree of the configuration it repeats.
  std::uint64_t time_without_merging(std::uint64_t time_used_i) {
    std::uint64_t time = time_used_i;
    for (const Passed& p : passed_) time = std::max(time, p.depth_ + height(p.target_));
    return time;
  }
  // The same for a search that accepted at configuration `halting_i`, of depth `depth_i`:
  // without merging it would have taken up, before the halting configuration, the subtrees
  // of the repeats that stand before its ancestor of the same depth, down to that depth.
  std::uint64_t time_without_merging(std::uint64_t time_used_i, std::uint64_t halting_i,
                                     std::uint64_t depth_i) {
    std::vector<std::uint64_t> ancestors(depth_i + 1);
    for (std::uint64_t d = depth_i + 1, n = halting_i; d-- > 0; n = d > 0 ? parents_[n - 1] : 0) {
      ancestors[d] = n;
    }
    std::uint64_t time = time_used_i;
    for (const Passed& p : passed_) {
      if (time > depth_i) break;
      if (p.depth_ > depth_i || p.before_ > ancestors[p.depth_]) continue;
      // A subtree that reaches a cycle has a configuration at every depth.
      time = std::max(time, reaches_cycle(p.target_)
                                ? depth_i + 1
                                : std::min(depth_i + 1, p.depth_ + height(p.target_)));
    }
    return time;
  }

 private:
  struct Passed {
    std::uint64_t target_;
    std::uint64_t depth_;
    std::uint64_t before_;
  };
  static constexpr std::uint64_t UNKNOWN = UINT64_MAX;
  static constexpr std::uint64_t ON_PATH = UINT64_MAX - 1;

  template <typename Word>
  void append(Word word_i) {
    const auto* bytes = reinterpret_cast<const std::byte*>(&word_i);
    key_.insert(key_.end(), bytes, bytes + sizeof(Word));
  }
  std::span<const std::uint64_t> successors(std::uint64_t number_i) const {
    if (number_i >= edge_begin_.size()) return {};
    const std::uint64_t end =
        number_i + 1 < edge_begin_.size() ? edge_begin_[number_i + 1] : edges_.size();
    return {edges_.data() + edge_begin_[number_i], std::size_t(end - edge_begin_[number_i])};
  }
  // The steps of the longest path from configuration `number_i` through the graph: what
  // its subtree would have grown to without merging. A step back onto the path (a cycle,
  // which only a run that never ends without merging has) counts as none.
  std::uint64_t height(std::uint64_t number_i) {
    if (heights_.size() < edge_begin_.size()) heights_.resize(edge_begin_.size(), UNKNOWN);
    if (number_i >= heights_.size()) return 0;
    if (heights_[number_i] != UNKNOWN && heights_[number_i] != ON_PATH) return heights_[number_i];
    // Depth first, without recursion: each frame is a configuration and its next successor.
    struct Frame {
      std::uint64_t number_;
      std::size_t next_;
    };
    std::vector<Frame> stack{{number_i, 0}};
    heights_[number_i] = ON_PATH;
    std::vector<std::uint64_t> best{0};
    while (!stack.empty()) {
      Frame& top = stack.back();
      const std::span<const std::uint64_t> next = successors(top.number_);
      if (top.next_ == next.size()) {
        const std::uint64_t h = best.back();
        heights_[top.number_] = h;
        stack.pop_back();
        best.pop_back();
        if (!best.empty()) best.back() = std::max(best.back(), h + 1);
        continue;
      }
      const std::uint64_t child = next[top.next_++];
      const std::uint64_t known = child < heights_.size() ? heights_[child] : 0;
      if (known == ON_PATH) continue;
      if (known != UNKNOWN) {
        best.back() = std::max(best.back(), known + 1);
        continue;
      }
      heights_[child] = ON_PATH;
      stack.push_back({child, 0});
      best.push_back(0);
    }
    return heights_[number_i];
  }

  // Whether a path from configuration `number_i` through the graph comes back onto itself:
  // without merging, its subtree would never end.
  bool reaches_cycle(std::uint64_t number_i) {
    constexpr std::uint8_t unseen = 0, on_path = 1, acyclic = 2, cyclic = 3;
    if (cycles_.size() < edge_begin_.size()) cycles_.resize(edge_begin_.size(), unseen);
    if (number_i >= cycles_.size()) return false;
    // Depth first, without recursion: each frame is a configuration and its next successor.
    struct Frame {
      std::uint64_t number_;
      std::size_t next_;
      bool cyclic_;
    };
    std::vector<Frame> stack;
    const auto enter = [&](std::uint64_t n) {
      cycles_[n] = on_path;
      stack.push_back({n, 0, false});
    };
    if (cycles_[number_i] == unseen) enter(number_i);
    while (!stack.empty()) {
      Frame& top = stack.back();
      const std::span<const std::uint64_t> next = successors(top.number_);
      if (top.next_ == next.size()) {
        const bool found = top.cyclic_;
        cycles_[top.number_] = found ? cyclic : acyclic;
        stack.pop_back();
        if (found && !stack.empty()) stack.back().cyclic_ = true;
        continue;
      }
      const std::uint64_t child = next[top.next_++];
      const std::uint8_t seen = child < cycles_.size() ? cycles_[child] : acyclic;
      if (seen == on_path || seen == cyclic) {
        top.cyclic_ = true;
      } else if (seen == unseen) {
        enter(child);
      }
    }
    return cycles_[number_i] == cyclic;
  }

  ConfigurationSet set_;
  std::vector<std::byte> key_;
  std::deque<Repeat> waiting_;
  std::vector<Passed> passed_;
  std::uint64_t merged_ = 0;
  std::vector<std::uint64_t> edge_begin_;
  std::vector<std::uint64_t> edges_;
  // The parent of every configuration created but the initial one, which is number 0.
  std::vector<std::uint64_t> parents_;
  std::vector<std::uint64_t> heights_;
  std::vector<std::uint8_t> cycles_;
};

}  // namespace tesselite
