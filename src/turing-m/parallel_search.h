#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/check.h"
#include "common/output.h"
#include "interrupt/interrupt.h"
#include "threads/ordered_tasks.h"
#include "turing-m/compiled_machine.h"
#include "turing-m/configuration_queue.h"
#include "turing-m/search.h"
#include "turing-m/trace.h"

namespace tesselite {

// When a search shares its configurations out among threads, and in what parts.
struct WaveShape {
  // Fewer configurations in the queue are taken up faster on one thread.
  std::size_t least_configurations_ = 16384;
  // The configurations one thread takes up as one task: enough that a task costs far more
  // than handing it out, few enough that the threads stay evenly busy.
  std::size_t task_configurations_ = 4096;
};

// Takes up the configurations of a Search on several threads, in waves, with everything
// the search and its observer see exactly as if one thread had taken them up in order.
// A wave cuts the queue, but for its last configuration, into tasks of consecutive
// configurations. Each task's thread takes them up on its own: it makes their children
// into a queue of its own and, for a trace, their text into a text of its own. The
// caller's thread then takes the tasks in order and replays, configuration by
// configuration, the checks the search makes before each one (interruption, the bounds
// on configurations and on held bytes, whether an expansion fits, progress), with the
// figures the search would have at that point; it keeps every configuration up to the
// first that fails a check or halts, appends their children, writes their text, and
// leaves that configuration to the search. A lone configuration and a small queue stay
// with the search's own loop.
template <typename Cell>
class Waves {
 public:
  // The threads start with the first wave: most runs never have one.
  Waves(const CompiledMachine& machine_i, unsigned threads_i, WaveShape shape_i = {})
      : machine_(machine_i), shape_(shape_i), threads_(threads_i) {}
  Waves(const Waves&) = delete;
  Waves& operator=(const Waves&) = delete;

  // Takes up, in one wave, the configurations of the queue but its last, as far as the
  // search would without stopping. True when it took up every one of them; false when
  // the search is to take up the next configuration itself, waves being not worth it or
  // not possible, or the next being one that halts or that the search stops at.
  template <typename Observer>
  bool run(Search<Cell>& search_io, Observer& observer_io);

 private:
  static constexpr std::uint32_t NO__RULE = CompiledMachine::NO__RULE;
  // In place of a rule: the configuration halts.
  static constexpr std::uint32_t HALTS = NO__RULE - 1;

  // What taking up one configuration did.
  struct TakenUp {
    std::uint32_t rule_;   // NO__RULE for a dead end, or HALTS
    std::uint32_t bytes_;  // its block
    // The block of each child, as the search's check of an expansion counts it.
    std::uint32_t child_bytes_;
    std::uint64_t children_bytes_;  // the blocks of all its children
    std::size_t text_end_;          // where its text ends in the task's text
  };
  struct Task {
    const std::byte* first_ = nullptr;
    std::size_t count_ = 0;
    std::uint64_t number_ = 0;  // the number of the first configuration
    // Configurations taken up; fewer than count_ when one halts or memory ran out.
    std::size_t done_ = 0;
    std::vector<TakenUp> taken_;
    ConfigurationQueue children_;
    std::string text_;
    // The same in all, for keeping the whole task at once: the rules applied, each with
    // the run of consecutive configurations it expanded; the children before the last
    // configuration and in all; the blocks of the configurations; and, from the held
    // bytes before the first configuration, the most they rise before a configuration
    // and with an expansion's check.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> rule_runs_;
    std::uint64_t children_before_last_ = 0;
    std::uint64_t child_count_ = 0;
    std::size_t bytes_ = 0;
    std::int64_t most_rise_ = 0;
    std::int64_t most_check_rise_ = INT64_MIN;
  };
  // What one thread reuses from task to task.
  struct Worker {
    std::vector<std::uint32_t> heads_;
    std::optional<TracePrinter> printer_;
    std::string idle_text_;
    std::unique_ptr<Output> out_;
  };

  void make_tasks(const ConfigurationQueue& queue_i, std::uint64_t first_number_i);
  void take_up(const Search<Cell>& search_i, Task& task_io, Worker& worker_io,
               const TracePrinter* printer_i, Align align_i);
  // Replays the search's checks over the task's configurations and keeps those that pass;
  // true when all of them did.
  template <typename Observer>
  bool keep(Search<Cell>& search_io, Observer& observer_io, Task& task_io, bool text_i);
  // Whether every configuration of the task passes every check, with no level beginning
  // and no progress due among them: the task can be kept as a whole.
  bool keeps_whole(const Search<Cell>& search_i, const Task& task_i) const;

  const CompiledMachine& machine_;
  const WaveShape shape_;
  const unsigned threads_;
  std::optional<OrderedTasks> tasks_;
  std::vector<Worker> workers_;
  std::vector<Task> wave_;
  // No task after this one needs taking up: a configuration of it halts.
  std::atomic<std::size_t> last_needed_{0};
};

template <typename Cell>
template <typename Observer>
bool Waves<Cell>::run(Search<Cell>& search_io, Observer& observer_io) {
  // A run that merges checks each child against the set of every configuration created
  // before it, in order: it stays on one thread.
  if (search_io.repeats_ ||
      search_io.queue_.size() < std::max<std::size_t>(shape_.least_configurations_, 2) ||
      !observer_io.wave_ready()) {
    return false;
  }
  TM_ASSERT(search_io.dropped_ == search_io.next_id_);
  make_tasks(search_io.queue_, search_io.next_id_);
  if (wave_.empty()) return false;
  if (!tasks_) {
    tasks_.emplace(threads_);
    workers_.resize(tasks_->workers());
    for (Worker& worker : workers_) worker.heads_.resize(machine_.tapes_);
  }
  const TracePrinter* printer = observer_io.wave_printer();
  const Align align = observer_io.wave_align();
  if (printer != nullptr) {
    printer->prepare(align);
    for (Worker& worker : workers_) {
      if (!worker.printer_) worker.printer_.emplace(*printer);
      if (!worker.out_) worker.out_ = std::make_unique<Output>(&worker.idle_text_);
    }
  }
  last_needed_.store(wave_.size() - 1, std::memory_order_relaxed);
  bool all_kept = true;
  std::exception_ptr failure;
  const std::function<void(std::size_t, unsigned)> work = [&](std::size_t t, unsigned w) {
    take_up(search_io, wave_[t], workers_[w], printer, align);
  };
  const std::function<bool(std::size_t)> take = [&](std::size_t t) {
    try {
      all_kept = keep(search_io, observer_io, wave_[t], printer != nullptr);
    } catch (...) {
      failure = std::current_exception();
      all_kept = false;
    }
    // What is kept is in the search; the task's memory goes at once.
    wave_[t] = Task{};
    return all_kept;
  };
  tasks_->run(wave_.size(), 4 * std::size_t(tasks_->workers()), work, take);
  wave_.clear();
  if (failure) std::rethrow_exception(failure);
  return all_kept;
}

template <typename Cell>
void Waves<Cell>::make_tasks(const ConfigurationQueue& queue_i, std::uint64_t first_number_i) {
  wave_.clear();
  const std::size_t size = std::max<std::size_t>(shape_.task_configurations_, 1);
  std::uint64_t number = first_number_i;
  const std::size_t chunks = queue_i.chunk_count();
  for (std::size_t c = 0; c < chunks; ++c) {
    const ConfigurationQueue::Span span = queue_i.chunk_span(c);
    // The queue's last configuration is left out: the search never finds itself with a
    // lone configuration in the middle of a wave.
    std::size_t blocks = span.blocks - (c + 1 == chunks ? 1 : 0);
    const std::byte* block = span.begin;
    while (blocks > 0) {
      const std::size_t count = blocks < 2 * size ? blocks : size;
      Task& task = wave_.emplace_back();
      task.first_ = block;
      task.count_ = count;
      task.number_ = number;
      number += count;
      blocks -= count;
      if (blocks == 0) break;
      for (std::size_t i = 0; i < count; ++i) {
        block += reinterpret_cast<const MachineStatus*>(block)->bytes_;
      }
    }
  }
}

template <typename Cell>
void Waves<Cell>::take_up(const Search<Cell>& search_i, Task& task_io, Worker& worker_io,
                          const TracePrinter* printer_i, Align align_i) {
  const std::size_t index = std::size_t(&task_io - wave_.data());
  if (index > last_needed_.load(std::memory_order_relaxed)) return;
  const Stepper<Cell> stepper(machine_);
  std::uint32_t* const heads = worker_io.heads_.data();
  Output* const o = printer_i != nullptr ? worker_io.out_.get() : nullptr;
  const TracePrinter* const printer = o != nullptr ? &*worker_io.printer_ : nullptr;
  try {
    task_io.taken_.resize(task_io.count_);
    if (o != nullptr) {
      o->capture_into(&task_io.text_);
      o->set_align(align_i);
    }
    {
      const MachineStatus& first = *reinterpret_cast<const MachineStatus*>(task_io.first_);
      // Chunks that hold about a task's worth of children make the tasks of the next wave.
      const std::size_t child = search_i.block_bytes(first, Search<Cell>::CHILD__ROOM, 0);
      task_io.children_ = ConfigurationQueue(
          std::clamp<std::size_t>(child * shape_.task_configurations_, 64 << 10, 4 << 20));
    }
    const std::byte* block = task_io.first_;
    // The held bytes before this configuration, from those before the first.
    std::int64_t rise = 0;
    for (std::size_t i = 0; i < task_io.count_; ++i) {
      const MachineStatus& parent = *reinterpret_cast<const MachineStatus*>(block);
      block += parent.bytes_;
      task_io.bytes_ += parent.bytes_;
      task_io.most_rise_ = std::max(task_io.most_rise_, rise);
      task_io.children_before_last_ = task_io.child_count_;
      TakenUp& taken = task_io.taken_[i];
      taken.bytes_ = parent.bytes_;
      taken.children_bytes_ = 0;
      taken.child_bytes_ = 0;
      if (stepper.halts(parent)) {
        // The configurations after it are not taken up: it ends the run.
        taken.rule_ = HALTS;
        taken.text_end_ = 0;
        task_io.done_ = i + 1;
        std::size_t needed = last_needed_.load(std::memory_order_relaxed);
        while (index < needed && !last_needed_.compare_exchange_weak(needed, index)) {
        }
        break;
      }
      stepper.read_heads(parent, heads);
      const std::uint32_t rule = stepper.find(parent.state_, heads);
      taken.rule_ = rule;
      const std::uint64_t number = task_io.number_ + i;
      if (printer != nullptr) {
        printer->show_configuration<Cell>(*o, number, decimal(number).view(), parent);
      }
      if (rule == NO__RULE) {
        if (printer != nullptr) {
          printer->show_applied_rules(*o, NO__RULE);
          printer->show_dead_end(*o, parent, heads);
        }
      } else {
        const std::uint32_t first = machine_.first_alternative_[rule];
        const std::uint32_t count = machine_.alternatives(rule);
        taken.child_bytes_ = std::uint32_t(
            search_i.block_bytes(parent, Search<Cell>::CHILD__ROOM, machine_.branch_room(count)));
        for (std::uint32_t k = 1; k <= count; ++k) {
          MachineStatus& child =
              search_i.push_copy(task_io.children_, stepper, parent, Search<Cell>::CHILD__ROOM,
                                 machine_.branch_room(k));
          stepper.apply(child, first + k - 1, k);
          taken.children_bytes_ += child.bytes_;
        }
        if (printer != nullptr) printer->show_applied_rules(*o, rule);
        task_io.most_check_rise_ =
            std::max(task_io.most_check_rise_,
                     rise + std::int64_t(count) * std::int64_t(taken.child_bytes_));
        task_io.child_count_ += count;
        if (!task_io.rule_runs_.empty() && task_io.rule_runs_.back().first == rule) {
          ++task_io.rule_runs_.back().second;
        } else {
          task_io.rule_runs_.emplace_back(rule, 1);
        }
      }
      rise += std::int64_t(taken.children_bytes_) - std::int64_t(taken.bytes_);
      taken.text_end_ = o != nullptr ? task_io.text_.size() + o->buffered() : 0;
      task_io.done_ = i + 1;
    }
  } catch (const std::bad_alloc&) {
    // The configurations taken up before stand; the search meets the shortage itself at
    // the next one.
  }
  if (o != nullptr) {
    try {
      o->capture_into(&worker_io.idle_text_);
    } catch (const std::bad_alloc&) {
      // The text that did not fit is the text of configurations not kept.
      task_io.done_ = 0;
    }
    worker_io.idle_text_.clear();
  }
}

template <typename Cell>
template <typename Observer>
bool Waves<Cell>::keep(Search<Cell>& s, Observer& observer_io, Task& task_io, bool text_i) {
  const SearchLimits& limits = s.limits_;
  std::uint64_t created = s.created();
  std::size_t held = s.held_bytes();
  TM_ASSERT(s.queue_.front() == task_io.first_);
  if (keeps_whole(s, task_io)) {
    // Every check passes for every configuration of the task: no need to replay them one
    // by one.
    if (text_i) {
      observer_io.wave_text(
          std::string_view(task_io.text_).substr(0, task_io.taken_[task_io.count_ - 1].text_end_),
          s.next_id_ + task_io.count_);
    }
    for (const auto& [rule, count] : task_io.rule_runs_) s.transition_times_[rule] += count;
    if (!task_io.rule_runs_.empty()) s.time_used_ = std::max(s.time_used_, s.depth_ + 1);
    s.taken_up_ += task_io.count_;
    s.next_id_ += task_io.count_;
    s.dropped_ += task_io.count_;
    s.created_ += task_io.child_count_;
    s.held_bytes_ += task_io.children_.held_bytes();
    s.held_bytes_ -= task_io.bytes_;
    s.queue_.append(std::move(task_io.children_));
    s.queue_.pop_front(task_io.count_, task_io.bytes_);
    // Every block is a configuration of its own while waves run.
    TM_ASSERT(s.created() == created + task_io.child_count_ &&
              s.dropped_ + s.queue_.size() == s.created_ && s.queue_.held_bytes() == s.held_bytes_);
    return true;
  }
  std::size_t kept = 0;
  std::size_t children = 0;
  std::size_t kept_bytes = 0;
  for (; kept < task_io.done_; ++kept) {
    const TakenUp& taken = task_io.taken_[kept];
    // The checks of the search's loop, in its order, with its figures at this point.
    if (taken.rule_ == HALTS) break;
    if (interrupted() || created >= limits.configuration_limit_ ||
        held >= limits.held_bytes_limit_) {
      break;
    }
    const std::size_t alternatives =
        taken.rule_ == NO__RULE ? 0 : machine_.alternatives(taken.rule_);
    if (taken.rule_ != NO__RULE &&
        held + alternatives * std::size_t(taken.child_bytes_) > limits.held_bytes_limit_) {
      break;
    }
    if (limits.progress_ != nullptr &&
        s.taken_up_ - s.progress_taken_up_ >= Search<Cell>::PROGRESS__STEPS) {
      s.progress_taken_up_ = s.taken_up_;
      (*limits.progress_)({limits.label_, created, s.taken_up_, s.depth_, held});
    }
    if (s.next_id_ == s.next_level_start_) {
      if (s.next_id_ != 0) ++s.depth_;
      s.next_level_start_ = created;
    }
    ++s.taken_up_;
    if (taken.rule_ != NO__RULE) {
      ++s.transition_times_[taken.rule_];
      s.time_used_ = std::max(s.time_used_, s.depth_ + 1);
      created += alternatives;
      held += taken.children_bytes_;
      children += alternatives;
    }
    ++s.next_id_;
    held -= taken.bytes_;
    kept_bytes += taken.bytes_;
  }
  if (text_i && kept > 0) {
    observer_io.wave_text(
        std::string_view(task_io.text_).substr(0, task_io.taken_[kept - 1].text_end_), s.next_id_);
  }
  task_io.children_.keep_first(children, [](const std::byte* block_i) {
    return std::size_t(reinterpret_cast<const MachineStatus*>(block_i)->bytes_);
  });
  s.queue_.append(std::move(task_io.children_));
  if (kept > 0) s.queue_.pop_front(kept, kept_bytes);
  s.dropped_ += kept;
  s.created_ = created;
  s.held_bytes_ = held;
  TM_ASSERT(s.dropped_ == s.next_id_ && s.dropped_ + s.queue_.size() == s.created_ &&
            s.queue_.held_bytes() == held);
  return kept == task_io.count_;
}

template <typename Cell>
bool Waves<Cell>::keeps_whole(const Search<Cell>& s, const Task& task_i) const {
  const SearchLimits& limits = s.limits_;
  const std::uint64_t last = s.next_id_ + task_i.count_ - 1;
  if (task_i.done_ != task_i.count_ || task_i.taken_[task_i.count_ - 1].rule_ == HALTS) {
    return false;
  }
  if (s.next_level_start_ >= s.next_id_ && s.next_level_start_ <= last) return false;
  if (limits.progress_ != nullptr &&
      s.taken_up_ + task_i.count_ - 1 - s.progress_taken_up_ >= Search<Cell>::PROGRESS__STEPS) {
    return false;
  }
  // Interruption is seen between tasks here: a signal comes at no particular configuration.
  if (interrupted()) return false;
  if (s.created() + task_i.children_before_last_ >= limits.configuration_limit_) return false;
  const auto held = std::int64_t(s.held_bytes());
  const auto bound = std::int64_t(std::min<std::uint64_t>(limits.held_bytes_limit_, INT64_MAX / 2));
  if (held + task_i.most_rise_ >= bound) return false;
  return task_i.most_check_rise_ == INT64_MIN || held + task_i.most_check_rise_ <= bound;
}

}  // namespace tesselite
