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
// their configurations up on its own: it makes their children into a queue of its own, as
// the search would, and, for a trace, their text into a text of its own. The caller's
// thread then takes the tasks in order and replays, configuration by configuration, the
// checks the search makes before each one (interruption, the bounds on configurations and
// on held bytes, whether an expansion fits, progress), with the figures the search would
// have at that point; it keeps every configuration up to the first that fails a check or
// halts, appends their children, writes their text, and leaves that configuration to the
// search. A run that merges puts each child through the search's own merging, in order. A
// lone configuration and a small queue stay with the search's own loop.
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
  // In place of a rule: the configuration halts.
  static constexpr std::uint32_t HALTS = NO__RULE - 1;
  static constexpr std::size_t NONE = SIZE_MAX;
  static constexpr std::size_t PARTS__PER_THREAD = 32;
  // Tasks done ahead of the one taken, for each thread.
  static constexpr std::size_t AHEAD__PER_THREAD = 2;

  // What taking up one configuration of a task did.
  struct TakenUp {
    std::uint32_t rule_;   // NO__RULE for a dead end, or HALTS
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
    // The number of the first configuration, when the threads print.
    std::uint64_t number_ = 0;
  };
  // What a thread made of a task. Tasks done ahead of the one taken are few, so their
  // results take turns in a few of these, whose memory stays from task to task.
  // Apart from the results of other threads: each is written by one thread at a time.
  struct alignas(64) Result {
    // The configurations of the task, and those taken up: fewer when one halts or memory
    // ran out.
    std::size_t count_ = 0;
    std::size_t done_ = 0;
    std::vector<TakenUp> taken_;
    ConfigurationQueue children_;
    std::string text_;
    // Where the text of each configuration ends, and where its part before its rule lines
    // (the configuration itself) ends: only with a printer.
    std::vector<std::size_t> text_ends_;
    std::vector<std::size_t> shown_ends_;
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
      taken_.clear();
      children_.clear();
      text_.clear();
      text_ends_.clear();
      shown_ends_.clear();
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
    std::optional<TracePrinter> printer_;
    std::string idle_text_;
    std::unique_ptr<Output> out_;
  };

  // Whether a signal stops the search now, as its loop sees it.
  static bool stopped_by_signal(const Search<Cell>& search_i) {
    return search_i.limits_.interruptible_ && interrupted();
  }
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
  // configurations; numbers them when `number_i`.
  void make_parts(const Search<Cell>& search_i, std::size_t least_i, bool number_i);
  void take_up(const Search<Cell>& search_i, std::size_t task_i, Worker& worker_io, bool print_i,
               bool lean_i, Align align_i);
  // Replays the search's checks over the task's configurations and keeps those that pass;
  // true when all of them did.
  template <typename Observer>
  bool keep(Search<Cell>& search_io, Observer& observer_io, const Part& part_i, Result& result_io,
            bool text_i);
  // The same for a search that merges, each configuration through the search itself.
  template <typename Observer>
  bool keep_merging(Search<Cell>& search_io, Observer& observer_io, Result& result_io, bool text_i);
  // Whether every configuration of the task passes every check, with no level beginning
  // among them: the task can be kept as a whole.
  bool keeps_whole(const Search<Cell>& search_i, const Result& result_i) const;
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
  const TracePrinter* printer = observer_io.wave_printer();
  const std::size_t least =
      printer != nullptr ? shape_.least_printed_configurations_ : shape_.least_configurations_;
  if (search_io.created_ - search_io.dropped_ < std::max<std::size_t>(least, 2) ||
      search_io.queue_.size() < 2 || !observer_io.wave_ready()) {
    return false;
  }
  TM_ASSERT(search_io.dropped_ == search_io.next_id_);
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
  make_parts(search_io,
             printer != nullptr ? shape_.printed_task_configurations_ : shape_.task_configurations_,
             printer != nullptr);
  if (part_count_ == 0) return false;
  const Align align = observer_io.wave_align();
  if (printer != nullptr) {
    for (Worker& worker : workers_) {
      if (!worker.printer_) worker.printer_.emplace(*printer);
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
  const std::function<void(std::size_t, unsigned)> work = [&](std::size_t t, unsigned w) {
    take_up(search_io, t, workers_[w], printer != nullptr, lean_, align);
  };
  const std::function<bool(std::size_t)> take = [&](std::size_t t) {
    Result& result = results_[t % results_.size()];
    try {
      all_kept = merging ? keep_merging(search_io, observer_io, result, printer)
                         : keep(search_io, observer_io, parts_[t], result, printer != nullptr);
    } catch (...) {
      failure = std::current_exception();
      all_kept = false;
    }
    // What is kept is in the search; the result's room takes the next task's.
    result.reset();
    return all_kept;
  };
  // The tasks of a trace are short.
  OrderedTasks& tasks = printer != nullptr ? *printing_tasks_ : *tasks_;
  tasks.run(part_count_, std::min(results_.size(), AHEAD__PER_THREAD * tasks.workers()),
            printer != nullptr, work, take);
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
  std::uint64_t number = search_i.next_id_;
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
void Waves<Cell>::take_up(const Search<Cell>& search_i, std::size_t task_i, Worker& worker_io,
                          bool print_i, bool lean_i, Align align_i) {
  if (task_i > last_needed_.load(std::memory_order_relaxed)) return;
  const Part& part = parts_[task_i];
  Result& result = results_[task_i % results_.size()];
  const Stepper<Cell> stepper(machine_);
  std::uint32_t* const heads = worker_io.heads_.data();
  Output* const o = print_i ? worker_io.out_.get() : nullptr;
  const TracePrinter* const printer = o != nullptr ? &*worker_io.printer_ : nullptr;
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
    if (o != nullptr) {
      o->capture_into(&result.text_);
      o->set_align(align_i);
    }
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
            if (o != nullptr) {
              result.text_ends_.resize(result.taken_.size());
              result.shown_ends_.resize(result.taken_.size());
            }
          }
          const std::size_t i = count++;
          most_rise = std::max(most_rise, rise);
          TakenUp& taken = result.taken_[i];
          taken.k_and_last_ = k | (k == last_k ? TakenUp::LAST : 0);
          taken.child_bytes_ = 0;
          taken.children_before_ = child_count;
          taken.rise_before_ = rise;
          const std::uint32_t alternative =
              stands ? machine_.first_alternative_[block.children_rule_] + k - 1 : 0;
          if (stands && printer == nullptr && !stepper.halts(machine_.next_states_[alternative])) {
            // A child that would be a dead end, in a run that shows nothing of it, is
            // counted and passed without being made.
            stepper.peek_heads(block, alternative, heads);
            if (stepper.find(machine_.next_states_[alternative], heads) == NO__RULE) {
              taken.rule_ = NO__RULE;
              taken.bytes_ = std::uint32_t(search_i.child_bytes(block, k));
              rise -= std::int64_t(taken.bytes_);
              done = i + 1;
              continue;
            }
          }
          if (stands) search_i.make_child(block, k, worker_io.made_);
          const MachineStatus& status =
              stands ? *reinterpret_cast<const MachineStatus*>(worker_io.made_.data()) : block;
          taken.bytes_ = status.bytes_;
          if (stepper.halts(status)) {
            // The configurations after it are not taken up: it ends the run.
            taken.rule_ = HALTS;
            done = i + 1;
            std::size_t needed = last_needed_.load(std::memory_order_relaxed);
            while (task_i < needed && !last_needed_.compare_exchange_weak(needed, task_i)) {
            }
            halted = true;
            break;
          }
          stepper.read_heads(status, heads);
          const std::uint32_t rule = stepper.find(status.state_, heads);
          taken.rule_ = rule;
          if (printer != nullptr) {
            const std::uint64_t number = part.number_ + i;
            printer->show_configuration<Cell>(*o, number, decimal(number).view(), status);
            result.shown_ends_[i] = result.text_.size() + o->buffered();
          }
          std::int64_t children_bytes = 0;
          if (rule == NO__RULE) {
            if (printer != nullptr) {
              printer->show_applied_rules(*o, NO__RULE);
              printer->show_dead_end(*o, status, heads);
            }
          } else {
            const std::uint32_t first = machine_.first_alternative_[rule];
            const std::uint32_t alternatives = machine_.alternatives(rule);
            taken.child_bytes_ = std::uint32_t(search_i.block_bytes(
                status, Search<Cell>::CHILD__ROOM, machine_.branch_room(alternatives)));
            if (lean_i && alternatives > 1) {
              // Kept once for all its children, as the search keeps it.
              MachineStatus& kept = search_i.push_copy(result.children_, stepper, status, 0, 0);
              kept.children_rule_ = rule;
              kept.next_child_ = 1;
              for (std::uint32_t c = 1; c <= alternatives; ++c) {
                children_bytes += std::int64_t(search_i.child_bytes(kept, c));
              }
            } else {
              for (std::uint32_t c = 1; c <= alternatives; ++c) {
                MachineStatus& child =
                    search_i.push_copy(result.children_, stepper, status, Search<Cell>::CHILD__ROOM,
                                       machine_.branch_room(c));
                stepper.apply(child, first + c - 1, c);
                children_bytes += child.bytes_;
              }
            }
            if (printer != nullptr) printer->show_applied_rules(*o, rule);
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
          if (o != nullptr) result.text_ends_[i] = result.text_.size() + o->buffered();
          done = i + 1;
        }
      }
    }
  } catch (const std::bad_alloc&) {
    // The configurations taken up before stand; the search meets the shortage itself at
    // the next one.
  }
  result.count_ = count;
  result.done_ = done;
  result.bytes_ = bytes;
  result.child_count_ = child_count;
  result.most_rise_ = most_rise;
  result.most_check_rise_ = most_check_rise;
  result.rise_ = rise;
  if (o != nullptr) {
    try {
      o->capture_into(&worker_io.idle_text_);
    } catch (const std::bad_alloc&) {
      // The text that did not fit is the text of configurations not kept.
      result.done_ = 0;
    }
    worker_io.idle_text_.clear();
  }
}

template <typename Cell>
template <typename Observer>
bool Waves<Cell>::keep(Search<Cell>& s, Observer& observer_io, const Part& part_i,
                       Result& result_io, bool text_i) {
  const SearchLimits& limits = s.limits_;
  const std::size_t count = result_io.count_;
  std::uint64_t created = s.created();
  const std::size_t held_before = s.held_bytes();
  std::size_t held = held_before;
  TM_ASSERT(s.queue_.front() == part_i.spans_.front().begin);
  // The progress reports made here: a report may see to it that the run is interrupted
  // right after the configuration it comes before.
  std::size_t reported = NONE;
  if (keeps_whole(s, result_io) && (reported = report_progress(s, result_io)) == NONE) {
    // Every check passes for every configuration of the task: no need to replay them one
    // by one.
    if (text_i) observer_io.wave_text(result_io.text_, s.next_id_ + count);
    for (const auto& [rule, runs] : result_io.rule_runs_) s.transition_times_[rule] += runs;
    if (!result_io.rule_runs_.empty()) s.time_used_ = std::max(s.time_used_, s.depth_ + 1);
    s.taken_up_ += count;
    s.next_id_ += count;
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
    const bool signalled = stopped_by_signal(s) && (reported == NONE || kept > reported);
    if (signalled || created >= limits.configuration_limit_ || held >= limits.held_bytes_limit_) {
      break;
    }
    if (taken.rule_ != NO__RULE &&
        held + std::size_t(children(taken)) * taken.child_bytes_ > limits.held_bytes_limit_) {
      break;
    }
    if (limits.progress_ != nullptr &&
        s.taken_up_ - s.progress_taken_up_ >= Search<Cell>::PROGRESS__STEPS) {
      s.progress_taken_up_ = s.taken_up_;
      if (reported == NONE || kept > reported) {
        (*limits.progress_)({limits.label_, created, s.taken_up_, s.depth_, held});
      }
    }
    if (s.next_id_ == s.next_level_start_) {
      if (s.next_id_ != 0) ++s.depth_;
      s.next_level_start_ = created;
    }
    ++s.taken_up_;
    if (taken.rule_ != NO__RULE) {
      ++s.transition_times_[taken.rule_];
      s.time_used_ = std::max(s.time_used_, s.depth_ + 1);
      created += children(taken);
      child_blocks += lean_ ? 1 : children(taken);
    }
    ++s.next_id_;
    if (taken.last_of_block()) ++blocks;
    held = std::size_t(std::int64_t(held_before) + (kept + 1 < result_io.done_
                                                        ? result_io.taken_[kept + 1].rise_before_
                                                        : result_io.rise_));
  }
  if (text_i && kept > 0) {
    observer_io.wave_text(
        std::string_view(result_io.text_).substr(0, result_io.text_ends_[kept - 1]), s.next_id_);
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
  TM_ASSERT(s.dropped_ == s.next_id_);
  return kept == count;
}

template <typename Cell>
template <typename Observer>
bool Waves<Cell>::keep_merging(Search<Cell>& s, Observer& observer_io, Result& result_io,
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
  const auto write_text = [&](std::size_t end_i) {
    if (!text_i) return;
    observer_io.wave_text(text.substr(text_begin, end_i - text_begin), s.next_id_ + 1);
    text_begin = end_i;
  };
  std::size_t kept = 0;
  for (; kept < result_io.done_; ++kept) {
    const TakenUp& taken = result_io.taken_[kept];
    if (taken.rule_ == HALTS) break;
    // The search's loop, with the configuration's children and text made by its thread.
    s.pass_repeats(s.next_id_, observer_io);
    if (s.bound_reached() != StopReason::none) break;
    if (s.progress_due()) s.report_progress();
    s.enter_level();
    ++s.taken_up_;
    s.repeats_->taken_up(s.next_id_);
    if (text_i) write_text(result_io.shown_ends_[kept]);
    if (taken.rule_ != NO__RULE) {
      if (!s.expansion_fits(taken.rule_)) {
        s.stop_ = StopReason::memory;
        return false;
      }
      s.count_expansion(taken.rule_);
      for (std::uint32_t k = 1; k <= children(taken); ++k) {
        s.merge_child(next_child(), taken.rule_, k, observer_io);
      }
    }
    if (text_i) write_text(result_io.text_ends_[kept]);
    ++s.next_id_;
    s.pass_taken_up();
  }
  return kept == result_io.count_;
}

template <typename Cell>
bool Waves<Cell>::keeps_whole(const Search<Cell>& s, const Result& result_i) const {
  const SearchLimits& limits = s.limits_;
  const std::size_t count = result_i.count_;
  if (result_i.done_ != count || result_i.taken_[count - 1].rule_ == HALTS) return false;
  const std::uint64_t last = s.next_id_ + count - 1;
  if (s.next_level_start_ >= s.next_id_ && s.next_level_start_ <= last) return false;
  // Interruption is seen between tasks here: a signal comes at no particular configuration.
  if (stopped_by_signal(s)) return false;
  if (s.created() + result_i.taken_[count - 1].children_before_ >= limits.configuration_limit_) {
    return false;
  }
  const auto held = std::int64_t(s.held_bytes());
  const auto bound = std::int64_t(std::min<std::uint64_t>(limits.held_bytes_limit_, INT64_MAX / 2));
  if (held + result_i.most_rise_ >= bound) return false;
  return result_i.most_check_rise_ == INT64_MIN || held + result_i.most_check_rise_ <= bound;
}

template <typename Cell>
std::size_t Waves<Cell>::report_progress(Search<Cell>& s, const Result& result_i) const {
  const SearchLimits& limits = s.limits_;
  if (limits.progress_ == nullptr) return NONE;
  constexpr std::uint64_t STEPS = Search<Cell>::PROGRESS__STEPS;
  // Before configuration i of the task the search has taken up s.taken_up_ + i.
  const std::uint64_t created = s.created();
  const std::size_t held = s.held_bytes();
  std::uint64_t i =
      s.taken_up_ - s.progress_taken_up_ >= STEPS ? 0 : s.progress_taken_up_ + STEPS - s.taken_up_;
  std::uint64_t last_report = s.progress_taken_up_;
  for (; i < result_i.count_; i += STEPS) {
    const TakenUp& taken = result_i.taken_[i];
    last_report = s.taken_up_ + i;
    (*limits.progress_)({limits.label_, created + taken.children_before_, s.taken_up_ + i, s.depth_,
                         std::size_t(std::int64_t(held) + taken.rise_before_)});
    if (stopped_by_signal(s)) return std::size_t(i);
  }
  s.progress_taken_up_ = last_report;
  return NONE;
}

}  // namespace tesselite
