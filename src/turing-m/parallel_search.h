#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/check.h"
#include "common/output.h"
#include "interrupt/interrupt.h"
#include "step/compiled_machine.h"
#include "threads/ordered_tasks.h"
#include "turing-m/computation.h"
#include "turing-m/configuration_queue.h"
#include "turing-m/search.h"
#include "turing-m/trace.h"

namespace tesselite {

// Takes up the configurations of a Search on several threads, in waves, with everything
// the search and its observer see exactly as if one thread had taken them up in order.
// A wave cuts the queue, but for its last block, into tasks of consecutive blocks, each
// holding one configuration or standing for the children of one. Each task's thread takes
// their configurations up through the search's own step (Search::take_up, make_children),
// into a queue of its own, with an observer of its own (the observer's Worker) writing into
// a text of its own, and records what each came to. The caller's thread then takes the
// tasks in order and replays, configuration by configuration, the checks the search makes
// before each one (interruption, the bounds on configurations and on held bytes, whether an
// expansion fits, progress), through the search's own checks and with the figures it would
// have at that point; it keeps every configuration up to the first that fails a check or
// halts, appends their children, hands their text to the observer, and leaves that
// configuration to the search. A run that merges puts each child through the search's own
// merging, in order. A lone configuration and a small queue stay with the search's loop.
template <typename Cell>
class Waves {
 public:
  // The chunks of the threads' queues, which go round through a pool.
  static constexpr std::size_t CHUNK__BYTES = std::size_t(256) << 10;

  // The threads start with the first wave: most runs never have one. The chunks of the
  // threads' queues come from `pool_io`, whose chunks are of CHUNK__BYTES, and which must
  // outlive the search's queue.
  Waves(const CompiledMachine& machine_i, unsigned threads_i, ChunkPool& pool_io,
        WaveShape shape_i = {})
      : machine_(machine_i), shape_(shape_i), threads_(threads_i), pool_(pool_io) {
    TM_ASSERT(pool_.chunk_bytes() == CHUNK__BYTES);
  }
  Waves(const Waves&) = delete;
  Waves& operator=(const Waves&) = delete;

  // Takes up, in one wave, the configurations of the queue but those of its last block, as
  // far as the search would without stopping. True when it took up every one of them;
  // false when the search is to take up the next configuration itself, waves being not
  // worth it or not possible, or the next being one that halts or that the search stops at.
  // Sets the search's stop when the run ends within the wave.
  template <typename Observer>
  bool run(Search<Cell>& search_io, Observer& observer_io);

 private:
  static constexpr std::uint32_t NO__RULE = CompiledMachine::NO__RULE;
  static constexpr std::uint32_t HALTS = Search<Cell>::HALTS;
  static constexpr std::size_t NONE = SIZE_MAX;
  static constexpr std::size_t PARTS__PER_THREAD = 32;
  // Tasks done ahead of the one taken, for each thread.
  static constexpr std::size_t AHEAD__PER_THREAD = 2;

  // What taking up one configuration of a task did.
  struct TakenUp {
    std::uint32_t rule_;   // the rule expanded by, NO__RULE for a dead end, or HALTS
    std::uint32_t bytes_;  // what it counts for in the held bytes
    // The block of each child, as the search's check of an expansion counts it.
    std::uint32_t child_bytes_;
    // The child it is of the block that stands for it (0: the block is the configuration),
    // and, in the top bit, whether it is the last configuration of its block.
    std::uint32_t k_and_last_;
    static constexpr std::uint32_t LAST = std::uint32_t(1) << 31;
    std::uint32_t k() const { return k_and_last_ & ~LAST; }
    bool last_of_block() const { return (k_and_last_ & LAST) != 0; }
    // The children made before it in the task, and what the held bytes rose by (what those
    // children count for less what the configurations before it counted for).
    std::uint64_t children_before_;
    std::int64_t rise_before_;
  };
  // Consecutive blocks of the queue, in one or more of its chunks.
  struct Part {
    std::vector<ConfigurationQueue::Span> spans_;
    std::size_t blocks_ = 0;
    // The child of the first block to take up first, when the block stands for children.
    std::uint32_t first_child_ = 0;
    // The number of the first configuration, when the threads' observer shows steps.
    std::uint64_t number_ = 0;
  };
  // What a thread made of a task. Tasks done ahead of the one taken are few, so their
  // results take turns in a few of these, whose memory stays from task to task.
  // Apart from the results of other threads: each is written by one thread at a time.
  struct alignas(64) Result {
    // The configurations of the task, and those taken up: fewer when one halts or memory
    // ran out, which `out_of_memory_` tells.
    std::size_t count_ = 0;
    std::size_t done_ = 0;
    bool out_of_memory_ = false;
    std::vector<TakenUp> taken_;
    ConfigurationQueue children_;
    std::string text_;
    // Where the text of each configuration ends: only when the threads write text.
    std::vector<std::size_t> text_ends_;
    // The same in all, for keeping the whole task at once: the rules applied, each with
    // the run of consecutive configurations it expanded; the children in all; the blocks
    // of the task; and, from the held bytes before the first configuration, the most they
    // rise before a configuration and with an expansion's check, and the rise after the
    // last configuration taken up.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> rule_runs_;
    std::uint64_t child_count_ = 0;
    std::size_t bytes_ = 0;
    std::int64_t most_rise_ = 0;
    std::int64_t most_check_rise_ = INT64_MIN;
    std::int64_t rise_ = 0;

    void reset() {
      count_ = 0;
      done_ = 0;
      out_of_memory_ = false;
      taken_.clear();
      children_.clear();
      text_.clear();
      text_ends_.clear();
      rule_runs_.clear();
      child_count_ = 0;
      bytes_ = 0;
      most_rise_ = 0;
      most_check_rise_ = INT64_MIN;
      rise_ = 0;
    }
  };
  // What one thread reuses from task to task, apart from what the others do.
  struct alignas(64) Worker {
    std::vector<std::uint32_t> heads_;
    // A configuration made from the block that stands for it.
    std::vector<std::uint64_t> made_;
    std::string idle_text_;
    std::unique_ptr<Output> out_;
  };

  // The children of a configuration taken up.
  std::uint32_t children(const TakenUp& taken_i) const {
    return taken_i.rule_ < HALTS ? machine_.alternatives(taken_i.rule_) : 0;
  }
  static_assert(sizeof(TakenUp) == 32, "a record of each configuration taken up stays small");
  // The configurations a block of the queue holds or stands for, from child `first_i`.
  std::size_t configurations(const MachineStatus& block_i, std::uint32_t first_i) const {
    return block_i.stands_for_children()
               ? machine_.alternatives(block_i.children_rule_) - first_i + 1
               : 1;
  }
  // Cuts the blocks of the queue but its last into parts of about `least_i` or more
  // configurations; numbers them when `number_i` (an observer that shows steps needs the
  // numbers; walking every block for them costs the search's thread a wave's time).
  void make_parts(const Search<Cell>& search_i, std::size_t least_i, bool number_i);
  // Takes up the configurations of task `task_i` on the calling thread, with observers made
  // from `prototype_i`.
  template <typename WorkerObserver>
  void take_up_task(const Search<Cell>& search_i, std::size_t task_i, Worker& worker_io,
                    const WorkerObserver& prototype_i);
  // Replays the search's checks over the task's configurations and keeps those that pass;
  // true when all of them did.
  template <typename Observer>
  bool keep_task(Search<Cell>& search_io, Observer& observer_io, const Part& part_i,
                 Result& result_io, bool text_i);
  // The same for a search that merges, each configuration through the search itself.
  template <typename Observer>
  bool keep_task_merging(Search<Cell>& search_io, Observer& observer_io, Result& result_io,
                         bool text_i);
  // Whether every configuration of the task passes every check, with no level beginning
  // among them: the task can be kept as a whole.
  bool can_keep_whole(const Search<Cell>& search_i, const Result& result_i) const;
  // Makes the progress reports due among the configurations of a task kept whole, and
  // returns NONE; or, when the run is interrupted after one, the configuration it came
  // before, with the reports up to it made and the search's figures as they were.
  std::size_t report_progress(Search<Cell>& search_io, const Result& result_i) const;

  const CompiledMachine& machine_;
  const WaveShape shape_;
  const unsigned threads_;
  ChunkPool& pool_;
  std::optional<OrderedTasks> tasks_;
  std::optional<OrderedTasks> printing_tasks_;
  std::vector<Worker> workers_;
  std::vector<Part> parts_;
  std::size_t part_count_ = 0;
  std::vector<Result> results_;
  // The wave's children of a configuration with several of them are kept in one block.
  bool lean_ = false;
  // No task after this one needs taking up: a configuration of it halts.
  std::atomic<std::size_t> last_needed_{0};
};

template <typename Cell>
template <typename Observer>
bool Waves<Cell>::run(Search<Cell>& search_io, Observer& observer_io) {
  using WorkerObserver = typename Observer::Worker;
  // The threads write the trace's text: far more work for each configuration.
  constexpr bool TEXT = WorkerObserver::SHOWS__STEPS;
  const std::size_t least =
      TEXT ? shape_.least_printed_configurations_ : shape_.least_configurations_;
  if (search_io.created_ - search_io.dropped_ < std::max<std::size_t>(least, 2) ||
      search_io.queue_.size() < 2) {
    return false;
  }
  TM_ASSERT(search_io.dropped_ == search_io.figures_.next_id_);
  if (!tasks_) {
    tasks_.emplace(threads_);
    // The same threads' state serves the few threads that print.
    printing_tasks_.emplace(unsigned(
        std::min<std::size_t>(threads_, std::max<std::size_t>(shape_.printing_threads_, 1))));
    workers_.resize(std::max(tasks_->workers(), printing_tasks_->workers()));
    // Room after the heads, so that the heads of two threads never share a cache line.
    for (Worker& worker : workers_) worker.heads_.resize(machine_.tapes_ + 16);
    results_.resize(AHEAD__PER_THREAD * tasks_->workers());
    for (Result& result : results_) result.children_ = ConfigurationQueue(&pool_);
  }
  make_parts(search_io, TEXT ? shape_.printed_task_configurations_ : shape_.task_configurations_,
             TEXT);
  if (part_count_ == 0) return false;
  const WorkerObserver prototype = observer_io.worker();
  if constexpr (TEXT) {
    for (Worker& worker : workers_) {
      if (!worker.out_) worker.out_ = std::make_unique<Output>(&worker.idle_text_);
    }
  }
  const bool merging = search_io.repeats_ != nullptr;
  // A run that merges puts every child into the queue as a block of its own.
  lean_ = !merging;
  last_needed_.store(part_count_ - 1, std::memory_order_relaxed);
  // The chunks the search empties go to the threads.
  search_io.queue_.set_pool(&pool_);
  bool all_kept = true;
  std::exception_ptr failure;
  const std::function<void(std::size_t, unsigned)> take_up = [&](std::size_t t, unsigned w) {
    take_up_task(search_io, t, workers_[w], prototype);
  };
  const std::function<bool(std::size_t)> keep_next = [&](std::size_t t) {
    Result& result = results_[t % results_.size()];
    try {
      all_kept = merging ? keep_task_merging(search_io, observer_io, result, TEXT)
                         : keep_task(search_io, observer_io, parts_[t], result, TEXT);
      // Never a retry: a thread that ran out of memory ends the run there.
      if (result.out_of_memory_) throw std::bad_alloc();
    } catch (...) {
      failure = std::current_exception();
      all_kept = false;
    }
    // What is kept is in the search; the result's room takes the next task's.
    result.reset();
    return all_kept;
  };
  // The search's thread takes tasks up too whenever it has none to keep: N threads are N
  // workers (two threads take 0.6 of the time of one thread that only keeps; the tasks are
  // short beside a take).
  OrderedTasks& tasks = TEXT ? *printing_tasks_ : *tasks_;
  tasks.run(part_count_, std::min(results_.size(), AHEAD__PER_THREAD * tasks.workers()), true,
            take_up, keep_next);
  search_io.queue_.set_pool(nullptr);
  for (Result& result : results_) result.reset();
  if (failure) std::rethrow_exception(failure);
  return all_kept;
}

template <typename Cell>
void Waves<Cell>::make_parts(const Search<Cell>& search_i, std::size_t least_i, bool number_i) {
  const ConfigurationQueue& queue = search_i.queue_;
  // The configurations of a block on average, to cut parts by blocks; the queue's last block
  // is left out, so that the search never finds itself with a lone configuration in the
  // middle of a wave.
  const std::size_t blocks = queue.size() - 1;
  const std::size_t configurations_in_all = search_i.created_ - search_i.dropped_;
  const std::size_t size =
      std::max({least_i, configurations_in_all / (PARTS__PER_THREAD * threads_), std::size_t(1)});
  const std::size_t part_blocks =
      std::max<std::size_t>(1, size * queue.size() / configurations_in_all);
  part_count_ = 0;
  std::uint64_t number = search_i.figures_.next_id_;
  const MachineStatus& front = search_i.front_block();
  std::uint32_t first_child = front.stands_for_children() ? front.next_child_ : 0;
  Part* part = nullptr;
  std::size_t left = blocks;
  const std::size_t chunks = queue.chunk_count();
  for (std::size_t c = 0; c < chunks && left > 0; ++c) {
    ConfigurationQueue::Span span = queue.chunk_span(c);
    span.blocks = std::min(span.blocks, left);
    left -= span.blocks;
    while (span.blocks > 0) {
      if (part == nullptr || part->blocks_ >= part_blocks) {
        if (part_count_ == parts_.size()) parts_.emplace_back();
        part = &parts_[part_count_++];
        part->spans_.clear();
        part->blocks_ = 0;
        part->first_child_ = first_child;
        part->number_ = number;
      }
      // A chunk larger than what is left of a part is cut, its blocks walked.
      std::size_t taken = span.blocks;
      const std::size_t room = part_blocks - part->blocks_;
      if (taken > room && taken - room >= part_blocks / 2) taken = room;
      part->spans_.push_back({span.begin, taken});
      part->blocks_ += taken;
      span.blocks -= taken;
      if (number_i || span.blocks > 0) {
        for (std::size_t i = 0; i < taken; ++i) {
          const auto& block = *reinterpret_cast<const MachineStatus*>(span.begin);
          if (number_i) number += configurations(block, first_child == 0 ? 1 : first_child);
          first_child = 0;
          span.begin += block.bytes_;
        }
      }
      first_child = 0;
    }
  }
}

template <typename Cell>
template <typename WorkerObserver>
void Waves<Cell>::take_up_task(const Search<Cell>& search_i, std::size_t task_i, Worker& worker_io,
                               const WorkerObserver& prototype_i) {
  if (task_i > last_needed_.load(std::memory_order_relaxed)) return;
  constexpr bool TEXT = WorkerObserver::SHOWS__STEPS;
  const Part& part = parts_[task_i];
  Result& result = results_[task_i % results_.size()];
  const Stepper<Cell> stepper(machine_);
  std::uint32_t* const heads = worker_io.heads_.data();
  Output* const o = TEXT ? worker_io.out_.get() : nullptr;
  // The sums are kept here while the task is taken up: what a step writes may alias any
  // member of the result.
  std::size_t count = 0;
  std::size_t done = 0;
  std::size_t bytes = 0;
  std::uint64_t child_count = 0;
  std::int64_t rise = 0;
  std::int64_t most_rise = 0;
  std::int64_t most_check_rise = INT64_MIN;
  std::uint32_t first_child = part.first_child_;
  try {
    if constexpr (TEXT) o->capture_into(&result.text_);
    WorkerObserver observer = TEXT ? prototype_i.at(*o, part.number_) : prototype_i;
    bool halted = false;
    for (auto span = part.spans_.begin(); span != part.spans_.end() && !halted; ++span) {
      const std::byte* next_block = span->begin;
      for (std::size_t b = 0; b < span->blocks && !halted; ++b) {
        const MachineStatus& block = *reinterpret_cast<const MachineStatus*>(next_block);
        next_block += block.bytes_;
        bytes += block.bytes_;
        const bool stands = block.stands_for_children();
        const std::uint32_t last_k = stands ? machine_.alternatives(block.children_rule_) : 0;
        std::uint32_t k = stands ? (first_child == 0 ? 1 : first_child) : 0;
        first_child = 0;
        for (; !halted && k <= last_k; ++k) {
          if (result.taken_.size() == count) {
            result.taken_.resize(std::max<std::size_t>(64, 2 * count));
            if (TEXT) result.text_ends_.resize(result.taken_.size());
          }
          const std::size_t i = count++;
          most_rise = std::max(most_rise, rise);
          TakenUp& taken = result.taken_[i];
          taken.k_and_last_ = k | (k == last_k ? TakenUp::LAST : 0);
          taken.child_bytes_ = 0;
          taken.children_before_ = child_count;
          taken.rise_before_ = rise;
          if (!TEXT && stands && search_i.child_is_dead_end(stepper, block, k, heads)) {
            // As the search passes it: counted, never made.
            taken.rule_ = NO__RULE;
            taken.bytes_ = std::uint32_t(search_i.child_bytes(block, k));
            rise -= std::int64_t(taken.bytes_);
            done = i + 1;
            continue;
          }
          if (stands) search_i.make_child(block, k, worker_io.made_);
          const MachineStatus& status =
              stands ? *reinterpret_cast<const MachineStatus*>(worker_io.made_.data()) : block;
          taken.bytes_ = status.bytes_;
          std::int64_t children_bytes = 0;
          const std::uint32_t rule = search_i.take_up(
              stepper, status, part.number_ + i, heads, observer, [&](std::uint32_t r) {
                taken.child_bytes_ = std::uint32_t(search_i.expansion_child_bytes(status, r));
                children_bytes = std::int64_t(
                    search_i.make_children(result.children_, stepper, status, part.number_ + i, r,
                                           lean_, observer, worker_io.made_));
                return true;
              });
          taken.rule_ = rule;
          if (rule == HALTS) {
            // The configurations after it are not taken up: it ends the run.
            done = i + 1;
            std::size_t needed = last_needed_.load(std::memory_order_relaxed);
            while (task_i < needed && !last_needed_.compare_exchange_weak(needed, task_i)) {
            }
            halted = true;
            break;
          }
          if (rule != NO__RULE) {
            const std::uint32_t alternatives = machine_.alternatives(rule);
            most_check_rise =
                std::max(most_check_rise,
                         rise + std::int64_t(alternatives) * std::int64_t(taken.child_bytes_));
            child_count += alternatives;
            if (!result.rule_runs_.empty() && result.rule_runs_.back().first == rule) {
              ++result.rule_runs_.back().second;
            } else {
              result.rule_runs_.emplace_back(rule, 1);
            }
          }
          rise += children_bytes - std::int64_t(taken.bytes_);
          if constexpr (TEXT) result.text_ends_[i] = result.text_.size() + o->buffered();
          done = i + 1;
        }
      }
    }
  } catch (const std::bad_alloc&) {
    // The configurations taken up before stand; the run then stops as one thread stops
    // when the system runs out of memory.
    result.out_of_memory_ = true;
  }
  result.count_ = count;
  result.done_ = done;
  result.bytes_ = bytes;
  result.child_count_ = child_count;
  result.most_rise_ = most_rise;
  result.most_check_rise_ = most_check_rise;
  result.rise_ = rise;
  if constexpr (TEXT) {
    try {
      o->capture_into(&worker_io.idle_text_);
    } catch (const std::bad_alloc&) {
      // The text that did not fit is the text of configurations not kept.
      result.done_ = 0;
      result.out_of_memory_ = true;
    }
    worker_io.idle_text_.clear();
  }
}

template <typename Cell>
template <typename Observer>
bool Waves<Cell>::keep_task(Search<Cell>& s, Observer& observer_io, const Part& part_i,
                            Result& result_io, bool text_i) {
  const std::size_t count = result_io.count_;
  std::uint64_t created = s.created();
  const std::size_t held_before = s.held_bytes();
  std::size_t held = held_before;
  TM_ASSERT(s.queue_.front() == part_i.spans_.front().begin);
  // The progress reports made here: a report may see to it that the run is interrupted
  // right after the configuration it comes before.
  std::size_t reported = NONE;
  if (can_keep_whole(s, result_io) && (reported = report_progress(s, result_io)) == NONE) {
    // Every check passes for every configuration of the task: no need to replay them one
    // by one.
    if (text_i) observer_io.worker_text(result_io.text_, s.figures_.next_id_ + count);
    s.figures_.take_up_in_level(count, result_io.rule_runs_);
    s.dropped_ += count;
    s.created_ += result_io.child_count_;
    s.held_bytes_ = std::size_t(std::int64_t(s.held_bytes_) + result_io.rise_);
    s.queue_.append(std::move(result_io.children_));
    s.queue_.pop_front_many(part_i.blocks_, result_io.bytes_);
    TM_ASSERT(s.created() == created + result_io.child_count_);
    return true;
  }
  std::size_t kept = 0;
  std::size_t blocks = 0;
  std::size_t child_blocks = 0;
  for (; kept < result_io.done_; ++kept) {
    const TakenUp& taken = result_io.taken_[kept];
    // The checks of the search's loop, in its order, with its figures at this point.
    if (taken.rule_ == HALTS) break;
    // A signal raised by a report made here comes after the configuration it came before.
    const bool signalled = s.stopped_by_signal() && (reported == NONE || kept > reported);
    if (signalled || s.limit_reached(created, held) != StopReason::none) break;
    if (taken.rule_ != NO__RULE && !s.expansion_fits(held, children(taken), taken.child_bytes_)) {
      break;
    }
    if (s.progress_due()) {
      if (reported == NONE || kept > reported) {
        s.report_progress(created, held);
      } else {
        s.progress_taken_up_ = s.figures_.taken_up_;
      }
    }
    s.figures_.take_up(created);
    if (taken.rule_ != NO__RULE) {
      s.figures_.count_expansion(taken.rule_);
      created += children(taken);
      child_blocks += lean_ ? 1 : children(taken);
    }
    ++s.figures_.next_id_;
    if (taken.last_of_block()) ++blocks;
    held = std::size_t(std::int64_t(held_before) + (kept + 1 < result_io.done_
                                                        ? result_io.taken_[kept + 1].rise_before_
                                                        : result_io.rise_));
  }
  if (text_i && kept > 0) {
    observer_io.worker_text(
        std::string_view(result_io.text_).substr(0, result_io.text_ends_[kept - 1]),
        s.figures_.next_id_);
  }
  result_io.children_.keep_first(child_blocks, [](const std::byte* block_i) {
    return std::size_t(reinterpret_cast<const MachineStatus*>(block_i)->bytes_);
  });
  s.queue_.append(std::move(result_io.children_));
  if (blocks > 0) {
    std::size_t bytes = 0;
    std::size_t walked = 0;
    for (auto span = part_i.spans_.begin(); walked < blocks; ++span) {
      const std::byte* block = span->begin;
      for (std::size_t b = 0; b < span->blocks && walked < blocks; ++b, ++walked) {
        const std::size_t size = reinterpret_cast<const MachineStatus*>(block)->bytes_;
        bytes += size;
        block += size;
      }
    }
    s.queue_.pop_front_many(blocks, bytes);
  }
  // A block whose first children were taken up stands for the others.
  if (kept > 0 && !result_io.taken_[kept - 1].last_of_block()) {
    s.front_block().next_child_ = result_io.taken_[kept - 1].k() + 1;
  }
  s.dropped_ += kept;
  s.created_ = created;
  s.held_bytes_ = held;
  TM_ASSERT(s.dropped_ == s.figures_.next_id_);
  return kept == count;
}

template <typename Cell>
template <typename Observer>
bool Waves<Cell>::keep_task_merging(Search<Cell>& s, Observer& observer_io, Result& result_io,
                                    bool text_i) {
  // The children in order, through the chunks of the task's queue.
  const ConfigurationQueue& made = result_io.children_;
  std::size_t chunk = 0;
  ConfigurationQueue::Span span{nullptr, 0};
  const auto next_child = [&]() -> const MachineStatus& {
    while (span.blocks == 0) span = made.chunk_span(chunk++);
    const auto* child = reinterpret_cast<const MachineStatus*>(span.begin);
    span.begin += child->bytes_;
    --span.blocks;
    return *child;
  };
  const std::string_view text = result_io.text_;
  std::size_t text_begin = 0;
  std::size_t kept = 0;
  for (; kept < result_io.done_; ++kept) {
    const TakenUp& taken = result_io.taken_[kept];
    if (taken.rule_ == HALTS) break;
    // The search's loop, with the configuration's children and text made by its thread.
    s.pass_repeats(s.figures_.next_id_, observer_io);
    if (s.bound_reached() != StopReason::none) break;
    if (s.progress_due()) s.report_progress();
    // An expansion that would pass the memory bound is left to the search, which stops at it.
    if (taken.rule_ != NO__RULE &&
        !s.expansion_fits(s.held_bytes(), children(taken), taken.child_bytes_)) {
      break;
    }
    const std::uint64_t number = s.figures_.next_id_;
    s.figures_.take_up(s.created());
    s.repeats_->taken_up(number);
    if (text_i) {
      observer_io.worker_text(text.substr(text_begin, result_io.text_ends_[kept] - text_begin),
                              number + 1);
      text_begin = result_io.text_ends_[kept];
    }
    if (taken.rule_ != NO__RULE) {
      s.figures_.count_expansion(taken.rule_);
      for (std::uint32_t k = 1; k <= children(taken); ++k) {
        s.merge_child(next_child(), taken.rule_, k, observer_io);
      }
    }
    ++s.figures_.next_id_;
    s.pass_taken_up();
  }
  return kept == result_io.count_;
}

template <typename Cell>
bool Waves<Cell>::can_keep_whole(const Search<Cell>& s, const Result& result_i) const {
  const std::size_t count = result_i.count_;
  if (result_i.done_ != count || result_i.taken_[count - 1].rule_ == HALTS) return false;
  const StepFigures& f = s.figures_;
  const std::uint64_t last = f.next_id_ + count - 1;
  if (f.next_level_start_ >= f.next_id_ && f.next_level_start_ <= last) return false;
  // Interruption is seen between tasks here: a signal comes at no particular configuration.
  if (s.stopped_by_signal()) return false;
  if (s.limit_reached(s.created() + result_i.taken_[count - 1].children_before_, 0) !=
      StopReason::none) {
    return false;
  }
  const auto held = std::int64_t(s.held_bytes());
  const auto bound =
      std::int64_t(std::min<std::uint64_t>(s.limits_.held_bytes_limit_, INT64_MAX / 2));
  if (held + result_i.most_rise_ >= bound) return false;
  return result_i.most_check_rise_ == INT64_MIN || held + result_i.most_check_rise_ <= bound;
}

template <typename Cell>
std::size_t Waves<Cell>::report_progress(Search<Cell>& s, const Result& result_i) const {
  if (s.limits_.progress_ == nullptr) return NONE;
  constexpr std::uint64_t STEPS = Search<Cell>::PROGRESS__STEPS;
  // Before configuration i of the task the search has taken up taken_up + i.
  const std::uint64_t taken_up = s.figures_.taken_up_;
  const std::uint64_t created = s.created();
  const std::size_t held = s.held_bytes();
  std::uint64_t i =
      taken_up - s.progress_taken_up_ >= STEPS ? 0 : s.progress_taken_up_ + STEPS - taken_up;
  std::uint64_t last_report = s.progress_taken_up_;
  for (; i < result_i.count_; i += STEPS) {
    const TakenUp& taken = result_i.taken_[i];
    last_report = taken_up + i;
    s.tell_progress(taken_up + i, created + taken.children_before_,
                    std::size_t(std::int64_t(held) + taken.rise_before_));
    if (s.stopped_by_signal()) return std::size_t(i);
  }
  s.progress_taken_up_ = last_report;
  return NONE;
}

}  // namespace tesselite
