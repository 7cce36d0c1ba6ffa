#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "accelerate/run_length.h"
#include "common/check.h"
#include "common/run_limits.h"
#include "interrupt/interrupt.h"
#include "step/compiled_machine.h"
#include "turing-m/computation.h"
#include "turing-m/configuration_queue.h"
#include "turing-m/cycle_watch.h"
#include "turing-m/repeats.h"
#include "turing-m/trace.h"

namespace tesselite {

template <typename Cell>
class Waves;

// How a run ended.
enum class Outcome : std::uint8_t { accepted, rejected, cut_short };

// The bounds of one run, and whom it tells how far it has come.
struct SearchLimits {
  std::uint64_t configuration_limit_;
  std::uint64_t held_bytes_limit_;
  // Called every PROGRESS__STEPS configurations taken up, when set.
  const std::function<void(const RunProgress&)>* progress_ = nullptr;
  std::string_view label_;
  // A configuration equal to one created before is not created again.
  bool merge_ = false;
  // Lone stretches that show none of their steps may be taken accelerated.
  bool accelerate_ = false;
  // A signal stops the run; a run that follows one already stopped goes on to its end.
  bool interruptible_ = true;
  // Fed a row every so many steps while the run has one configuration; none: no diagram.
  SpaceTime* space_time_ = nullptr;
};

// The figures a run's steps move on, kept in one place for the search, its waves, the walks
// that find a cycle and acceleration: the configuration to take up next, the level it is in,
// the configurations taken up, the time used and every rule's count.
struct StepFigures {
  std::uint64_t next_id_ = 0;
  // The depth of the configuration taken up last, and the number of the first
  // configuration one level deeper.
  std::uint64_t depth_ = 0;
  std::uint64_t next_level_start_ = 0;
  std::uint64_t taken_up_ = 0;
  std::uint64_t time_used_ = 0;
  std::vector<std::uint64_t> transition_times_;

  // Configuration next_id_ is taken up, `created_i` having been created: the queue holds
  // the levels one after the other, and every configuration of a level exists before it
  // begins.
  void take_up(std::uint64_t created_i) {
    if (next_id_ == next_level_start_) {
      if (next_id_ != 0) ++depth_;
      next_level_start_ = created_i;
    }
    ++taken_up_;
  }
  // The configuration taken up is expanded along rule `rule_i`: its children are one level
  // deeper.
  void count_expansion(std::uint32_t rule_i) {
    TM_ASSERT(rule_i < transition_times_.size());
    ++transition_times_[rule_i];
    time_used_ = std::max(time_used_, depth_ + 1);
  }
  // `count_i` configurations taken up within one level, `rule_runs_i` saying how often each
  // rule expanded them.
  void take_up_in_level(std::uint64_t count_i,
                        const std::vector<std::pair<std::uint32_t, std::uint32_t>>& rule_runs_i) {
    for (const auto& [rule, times] : rule_runs_i) transition_times_[rule] += times;
    if (!rule_runs_i.empty()) time_used_ = std::max(time_used_, depth_ + 1);
    taken_up_ += count_i;
    next_id_ += count_i;
  }
  // `steps_i` lone steps from next_id_, the only configuration: each takes it up and makes
  // its only child, one level deeper. The counts of their rules are the caller's.
  void take_lone_steps(std::uint64_t steps_i) {
    if (steps_i == 0) return;
    TM_ASSERT(next_level_start_ == next_id_ || next_level_start_ == next_id_ + 1);
    depth_ += (next_level_start_ == next_id_ && next_id_ != 0 ? 1 : 0) + steps_i - 1;
    next_id_ += steps_i;
    next_level_start_ = next_id_;
    taken_up_ += steps_i;
    time_used_ = std::max(time_used_, depth_ + 1);
  }
};

// One run's breadth-first search over a compiled machine: the queue of configurations not
// yet taken up, and the counts a report needs. What the run shows of its steps (the trace,
// a kept tree) is an Observer (see Observes in trace.h), fixed for the whole run by the type
// it is run with; its calls, in the order the trace writes them:
//   taken_up(number, status, heads)  a configuration is taken up, before its test
//   accepted(number, status)         it is in a halting state; the run ends
//   dead_end(number, status, heads)  no rule applies to it
//   created(parent, rule, k, child)  a child made along alternative k of the rule
//   expanded(number, rule)           every child of the configuration has been made
//   repeated(repeat)                 where a child that repeats an earlier configuration,
//                                    merged into it, would have been taken up
// Cells are symbol ids of type Cell, as wide as the machine's alphabet needs.
template <typename Cell>
class Search {
 public:
  // Configurations taken up between two reports of progress: few enough for a display
  // to stay lively, many enough to cost nothing.
  static constexpr std::uint64_t PROGRESS__STEPS = 4096;
  static constexpr std::uint32_t NO__RULE = CompiledMachine::NO__RULE;
  // What taking up a configuration came to, besides the rule it was expanded by or NO__RULE
  // for a dead end: it halts, or its expansion would pass the memory bound.
  static constexpr std::uint32_t HALTS = NO__RULE - 1;
  static constexpr std::uint32_t UNEXPANDED = NO__RULE - 2;

  // REQUIRES: `initial_i` holds the initial configuration alone.
  Search(const CompiledMachine& machine_i, const SearchLimits& limits_i,
         ConfigurationQueue&& initial_i)
      : machine_(machine_i),
        limits_(limits_i),
        queue_(std::move(initial_i)),
        heads_(machine_i.tapes_, 0),
        space_time_(limits_i.space_time_) {
    TM_ASSERT(queue_.size() == 1);
    figures_.transition_times_.assign(machine_i.rules(), 0);
    held_bytes_ = queue_.held_bytes();
    if (limits_.merge_) {
      repeats_ = std::make_unique<Repeats>();
      repeats_->find_or_add<Cell>(front(), machine_.tapes_, 0);
    }
  }
  Search(const Search&) = delete;
  Search& operator=(const Search&) = delete;

  template <typename Observer>
  Outcome run(Observer& observer_io);
  // Takes up configurations on several threads where it can (see Waves).
  void set_waves(Waves<Cell>* waves_i) { waves_ = waves_i; }

  // Drops all but the configuration created last, which the figures need, after an
  // allocation failed. The queue is as it was before the allocation.
  void give_up_memory() {
    while (queue_.size() > 1) queue_.pop_front(front_block().bytes_);
    MachineStatus& last = front_block();
    if (last.stands_for_children()) last.next_child_ = machine_.alternatives(last.children_rule_);
    held_bytes_ = counted_bytes(last);
    dropped_ = created_ - 1;
  }

  StopReason stop() const { return stop_; }
  void set_stop(StopReason stop_i) { stop_ = stop_i; }
  std::uint64_t created() const { return created_; }
  std::uint64_t taken_up() const { return figures_.taken_up_; }
  std::uint64_t time_used() const { return figures_.time_used_; }
  // The bytes the configurations not yet taken up take, each counted as a block of its own
  // (those a block stands for take less), and the set of a run that merges.
  std::size_t held_bytes() const { return held_bytes_ + (repeats_ ? repeats_->held_bytes() : 0); }
  // The children not created because they repeated an earlier configuration.
  std::uint64_t merged() const { return repeats_ ? repeats_->merged() : 0; }
  const std::vector<std::uint64_t>& transition_times() const { return figures_.transition_times_; }
  // The number of the configuration to take up next.
  std::uint64_t next_number() const { return figures_.next_id_; }
  // The figures its steps moved on so far: the level reached among them.
  const StepFigures& figures() const { return figures_; }
  bool empty() const { return queue_.empty(); }
  // The configuration the run ended on: the one taken up last, or the one at which a
  // bound stopped the run; a rejected run ends on the one created last. And its number.
  const MachineStatus& front() const {
    const MachineStatus& block = front_block();
    if (!block.stands_for_children()) return block;
    if (front_made_for_ != dropped_) {
      make_child(block, block.next_child_, front_made_);
      front_made_for_ = dropped_;
    }
    return status_in(front_made_);
  }
  std::uint64_t front_number() const { return dropped_; }
  // Calls visit_i(number, status) for at most `most_i` configurations not yet taken up, in
  // number order; those a block stands for are made aside, each good during its call.
  template <typename Visit>
  void visit_waiting(std::uint64_t most_i, Visit&& visit_i) const {
    std::uint64_t number = dropped_;
    std::vector<std::uint64_t> made;
    for (std::size_t c = 0; c < queue_.chunk_count() && most_i > 0; ++c) {
      const ConfigurationQueue::Span span = queue_.chunk_span(c);
      const std::byte* at = span.begin;
      for (std::size_t b = 0; b < span.blocks && most_i > 0; ++b) {
        const auto& block = *reinterpret_cast<const MachineStatus*>(at);
        at += block.bytes_;
        const std::uint32_t last =
            block.stands_for_children() ? machine_.alternatives(block.children_rule_) : 0;
        for (std::uint32_t k = block.next_child_; k <= last && most_i > 0; ++k, ++number) {
          if (number < figures_.next_id_) continue;
          if (block.stands_for_children()) make_child(block, k, made);
          visit_i(number, block.stands_for_children() ? status_in(made) : block);
          --most_i;
        }
      }
    }
  }
  // Makes in `block_o` the child of `parent_i` along alternative k_i (from 1) of rule
  // `rule_i`, as the run makes children: for a caller that follows one branch itself.
  // REQUIRES: `parent_i` lies outside `block_o`.
  void make_child_along(const MachineStatus& parent_i, std::uint32_t rule_i, std::uint32_t k_i,
                        std::vector<std::uint64_t>& block_o) const {
    const Stepper<Cell> stepper(machine_);
    const std::size_t bytes = block_bytes(parent_i, CHILD__ROOM, machine_.branch_room(k_i));
    block_o.assign(bytes / sizeof(std::uint64_t), 0);
    MachineStatus& child = copy_into(reinterpret_cast<std::byte*>(block_o.data()), bytes, stepper,
                                     parent_i, CHILD__ROOM, machine_.branch_room(k_i));
    stepper.apply(child, machine_.first_alternative_[rule_i] + k_i - 1, k_i);
  }
  const MachineStatus& last_created() const {
    const MachineStatus& block = *reinterpret_cast<const MachineStatus*>(queue_.back());
    if (!block.stands_for_children()) return block;
    make_child(block, machine_.alternatives(block.children_rule_), last_made_);
    return status_in(last_made_);
  }

 private:
  friend class Waves<Cell>;

  // Room for a cell on each side of a tape: enough for any one move of its head.
  static constexpr std::size_t CHILD__ROOM = 1;

  // The front is the only configuration not yet done with.
  bool lone() const { return created_ - dropped_ == 1; }
  MachineStatus& front_block() const { return *reinterpret_cast<MachineStatus*>(queue_.front()); }
  static MachineStatus& status_in(std::vector<std::uint64_t>& block_i) {
    return *reinterpret_cast<MachineStatus*>(block_i.data());
  }

  // The one step of every run, on the search's thread and on its waves' threads alike:
  // takes up configuration `number_i`, with every event to `observer_io`: it halts, no
  // rule applies, or `expand_i(rule)` expands it, which returns false when it would pass
  // the memory bound. Returns the rule expanded by, NO__RULE, HALTS or UNEXPANDED.
  template <typename Observer, typename Expand>
  std::uint32_t take_up(const Stepper<Cell>& stepper_i, const MachineStatus& status_i,
                        std::uint64_t number_i, std::uint32_t* heads_o, Observer& observer_io,
                        Expand&& expand_i) const {
    stepper_i.read_heads(status_i, heads_o);
    observer_io.taken_up(number_i, status_i, heads_o);
    if (stepper_i.halts(status_i)) {
      observer_io.accepted(number_i, status_i);
      return HALTS;
    }
    const std::uint32_t rule = stepper_i.find(status_i.state_, heads_o);
    if (rule == NO__RULE) {
      observer_io.dead_end(number_i, status_i, heads_o);
      return NO__RULE;
    }
    if (!expand_i(rule)) return UNEXPANDED;
    observer_io.expanded(number_i, rule);
    return rule;
  }
  // Makes the children of configuration `number_i`, `parent_i`, along rule `rule_i` at the
  // back of `queue_io`: when `lean_i` and they are several, one block kept for them all, each
  // made when its turn comes (a level then takes the room of the one before it), else a
  // block each. Tells `observer_io` of each, made in `scratch_io` for one that sees children.
  // Returns the bytes they count for: each child as a block of its own, so that the memory
  // bound stops a run where it always did.
  template <typename Observer>
  std::size_t make_children(ConfigurationQueue& queue_io, const Stepper<Cell>& stepper_i,
                            const MachineStatus& parent_i, std::uint64_t number_i,
                            std::uint32_t rule_i, bool lean_i, Observer& observer_io,
                            std::vector<std::uint64_t>& scratch_io) const;
  // Whether child k_i of a block that stands for its children would be a dead end: what
  // nothing shows is counted, never made. `heads_o` is room for the heads.
  bool child_is_dead_end(const Stepper<Cell>& stepper_i, const MachineStatus& block_i,
                         std::uint32_t k_i, std::uint32_t* heads_o) const {
    const std::uint32_t alternative = machine_.first_alternative_[block_i.children_rule_] + k_i - 1;
    const std::uint32_t state = machine_.next_states_[alternative];
    if (stepper_i.halts(state)) return false;
    stepper_i.peek_heads(block_i, alternative, heads_o);
    return stepper_i.find(state, heads_o) == NO__RULE;
  }
  // Takes the lone configuration `status_io` one step along alternative `alternative_i`
  // in its block, first moving it to a larger one that `move_i(room, branch_room)` makes
  // and returns when the block has no room for the step; returns the configuration stepped.
  // Room in proportion to what it holds keeps a long walk outwards at a constant cost per
  // step.
  template <typename Move>
  MachineStatus& step_lone(const Stepper<Cell>& stepper_i, MachineStatus& status_io,
                           std::uint32_t alternative_i, Move&& move_i) const {
    MachineStatus* status = &status_io;
    if (!stepper_i.has_room_for_one(*status, alternative_i)) {
      std::size_t cells = 0;
      for (std::size_t j = 0; j < machine_.tapes_; ++j) {
        cells = std::max<std::size_t>(cells, status->tapes()[j].size_);
      }
      status = &move_i(cells / 2 + 8, machine_.nondeterministic_ ? status->branch_bytes_ + 64 : 0);
    }
    stepper_i.apply(*status, alternative_i, 1);
    return *status;
  }
  // Gives the space-time diagram its row when one is due, and gives it up once the run has
  // more than one configuration.
  void see_space_time() {
    if (!lone()) {
      space_time_->give_up();
      space_time_ = nullptr;
    } else if (figures_.next_id_ == space_time_->next_due()) {
      space_time_->record<Cell>(figures_.next_id_, front());
    }
    TM_ASSERT(space_time_ == nullptr || figures_.next_id_ < space_time_->next_due());
  }
  // The steps a lone configuration may take before the diagram's next row is due.
  std::uint64_t steps_to_space_time() const {
    return space_time_ != nullptr ? space_time_->next_due() - figures_.next_id_ : UINT64_MAX;
  }
  // `steps_i` lone steps taken: each took up the only configuration and made its only child.
  void lone_steps_taken(std::uint64_t steps_i) {
    figures_.take_lone_steps(steps_i);
    created_ += steps_i;
    dropped_ += steps_i;
  }

  // Makes in `block_o` child k_i of the configuration `parent_i` stands for.
  void make_child(const MachineStatus& parent_i, std::uint32_t k_i,
                  std::vector<std::uint64_t>& block_o) const;
  // The block child k_i of a configuration kept for its children would have of its own.
  std::size_t child_bytes(const MachineStatus& kept_i, std::uint32_t k_i) const {
    return block_bytes(kept_i, CHILD__ROOM, machine_.branch_room(k_i));
  }
  // What the front block counts for in held_bytes(): itself, or the configuration it stands
  // for now.
  std::size_t counted_bytes(const MachineStatus& block_i) const {
    return block_i.stands_for_children() ? child_bytes(block_i, block_i.next_child_)
                                         : block_i.bytes_;
  }
  // Passes the configurations taken up, up to next_id_; the block that holds, or stands
  // for, the one created last stays, for the figures of the run.
  void pass_taken_up() {
    while (dropped_ < figures_.next_id_) {
      MachineStatus& block = front_block();
      const bool more_children = block.stands_for_children() &&
                                 block.next_child_ < machine_.alternatives(block.children_rule_);
      if (!more_children && queue_.size() == 1) return;
      held_bytes_ -= counted_bytes(block);
      if (more_children) {
        ++block.next_child_;
      } else {
        queue_.pop_front(block.bytes_);
      }
      ++dropped_;
    }
  }
  // Passes the front when it is a child still to be made that would be a dead end.
  bool dead_end_not_made(const Stepper<Cell>& stepper_i) {
    const MachineStatus& block = front_block();
    if (!block.stands_for_children() ||
        !child_is_dead_end(stepper_i, block, block.next_child_, heads_.data())) {
      return false;
    }
    figures_.take_up(created());
    ++figures_.next_id_;
    pass_taken_up();
    return true;
  }
  // Gives the lone configuration, when a block stands for it, a block of its own, for
  // steps in place.
  void settle_lone(const Stepper<Cell>& stepper_i) {
    const MachineStatus& parent = front_block();
    if (!parent.stands_for_children()) return;
    const std::uint32_t k = parent.next_child_;
    held_bytes_ -= child_bytes(parent, k);
    MachineStatus& child = push_copy(stepper_i, parent, CHILD__ROOM, machine_.branch_room(k));
    stepper_i.apply(child, machine_.first_alternative_[parent.children_rule_] + k - 1, k);
    queue_.pop_front(parent.bytes_);
  }
  // Whether a signal stops the run now.
  bool stopped_by_signal() const { return limits_.interruptible_ && interrupted(); }
  // The bound on configurations or held bytes the run has reached before its next take-up
  // with `created_i` created and `held_i` bytes held, if any.
  StopReason limit_reached(std::uint64_t created_i, std::size_t held_i) const {
    if (created_i >= limits_.configuration_limit_) return StopReason::configurations;
    if (held_i >= limits_.held_bytes_limit_) return StopReason::memory;
    return StopReason::none;
  }
  // The bound the run has reached before its next take-up, the signal first, if any.
  StopReason bound_reached() const {
    return stopped_by_signal() ? StopReason::interruption : limit_reached(created(), held_bytes());
  }
  bool progress_due() const {
    return limits_.progress_ != nullptr &&
           figures_.taken_up_ - progress_taken_up_ >= PROGRESS__STEPS;
  }
  // Tells the progress display of the run at `taken_up_i` configurations taken up, with
  // `created_i` created and `held_i` bytes held.
  void tell_progress(std::uint64_t taken_up_i, std::uint64_t created_i, std::size_t held_i) const {
    (*limits_.progress_)({limits_.label_, created_i, taken_up_i, figures_.depth_, held_i});
  }
  // Reports progress now, with `created_i` created and `held_i` bytes held.
  void report_progress(std::uint64_t created_i, std::size_t held_i) {
    progress_taken_up_ = figures_.taken_up_;
    tell_progress(figures_.taken_up_, created_i, held_i);
  }
  void report_progress() { report_progress(created(), held_bytes()); }
  // The block size of a copy of `parent_i` with `room_i` more cells on each side of every
  // tape and room for `branch_room_i` more bytes of branch.
  std::size_t block_bytes(const MachineStatus& parent_i, std::size_t room_i,
                          std::size_t branch_room_i) const {
    std::size_t bytes = sizeof(MachineStatus) + machine_.tapes_ * sizeof(TapeLayout);
    const TapeLayout* tapes = parent_i.tapes();
    for (std::size_t j = 0; j < machine_.tapes_; ++j) {
      bytes += region_bytes((tapes[j].size_ + 2 * room_i) * sizeof(Cell));
    }
    return ConfigurationQueue::aligned(bytes + parent_i.branch_bytes_ + branch_room_i);
  }
  // The block of each child of `parent_i` along rule `rule_i`, as the bound on an
  // expansion counts it.
  std::size_t expansion_child_bytes(const MachineStatus& parent_i, std::uint32_t rule_i) const {
    return block_bytes(parent_i, CHILD__ROOM, machine_.branch_room(machine_.alternatives(rule_i)));
  }
  // Whether `children_i` children of `child_bytes_i` each stay within the memory bound with
  // `held_i` bytes held.
  bool expansion_fits(std::size_t held_i, std::size_t children_i, std::size_t child_bytes_i) const {
    return held_i + children_i * child_bytes_i <= limits_.held_bytes_limit_;
  }
  // Writes into `block_o` a copy of `parent_i` with room for `room_i` more cells on each side of
  // every tape and for `branch_room_i` more bytes of branch.
  MachineStatus& copy_into(std::byte* block_o, std::size_t bytes_i, const Stepper<Cell>& stepper_i,
                           const MachineStatus& parent_i, std::size_t room_i,
                           std::size_t branch_room_i) const;
  // Appends such a copy to the queue.
  MachineStatus& push_copy(const Stepper<Cell>& stepper_i, const MachineStatus& parent_i,
                           std::size_t room_i, std::size_t branch_room_i) {
    held_bytes_ += block_bytes(parent_i, room_i, branch_room_i);
    return push_copy(queue_, stepper_i, parent_i, room_i, branch_room_i);
  }
  // The same, to the back of `queue_io`; reads nothing of the search but the machine.
  MachineStatus& push_copy(ConfigurationQueue& queue_io, const Stepper<Cell>& stepper_i,
                           const MachineStatus& parent_i, std::size_t room_i,
                           std::size_t branch_room_i) const {
    const std::size_t bytes = block_bytes(parent_i, room_i, branch_room_i);
    return copy_into(queue_io.push_back(bytes), bytes, stepper_i, parent_i, room_i, branch_room_i);
  }
  // Expands the front, `current_i` (front()), along rule `rule_i`: in place when it is the
  // only configuration and the rule has one alternative, otherwise into the queue.
  template <typename Observer>
  void expand(const Stepper<Cell>& stepper_i, const MachineStatus& current_i, std::uint32_t rule_i,
              Observer& observer_io);
  // Expands the front, merging every child that repeats an earlier configuration.
  template <typename Observer>
  void expand_merging(const Stepper<Cell>& stepper_i, const MachineStatus& current_i,
                      std::uint32_t rule_i, Observer& observer_io);
  // Puts `child_i`, made from the front along alternative k_i of rule `rule_i`, at the back
  // of the queue, or merges it into the earlier configuration it repeats.
  template <typename Observer>
  void merge_child(const MachineStatus& child_i, std::uint32_t rule_i, std::uint32_t k_i,
                   Observer& observer_io);
  // Gives the repeats that stand before configuration `number_i` their place.
  template <typename Observer>
  void pass_repeats(std::uint64_t number_i, Observer& observer_io) {
    while (const Repeat* r = repeats_->next_before(number_i)) {
      observer_io.repeated(*r);
      repeats_->pass();
    }
  }
  // Ends the run with `outcome_i`, the time used set to what the search would have used
  // without merging.
  Outcome end_run(Outcome outcome_i) {
    if (repeats_) {
      figures_.time_used_ = outcome_i == Outcome::accepted
                                ? repeats_->time_without_merging(figures_.time_used_,
                                                                 figures_.next_id_, figures_.depth_)
                                : repeats_->time_without_merging(figures_.time_used_);
    }
    return outcome_i;
  }
  // The run of a deterministic machine that merges and shows none of its steps: a repeat
  // can only be the start of a cycle, found in constant memory instead of the set, which
  // keeps just the initial configuration.
  Outcome run_finding_cycle();
  // Where the cycle of length `length_i` that the run has entered begins, stepping again
  // from `initial_i`; false when a signal stops the search for it.
  bool find_cycle_start(const MachineStatus& initial_i, std::uint64_t length_i,
                        std::uint64_t& start_o);
  // Leaves the search as merging would: configuration `start_i + length_i - 1` taken up
  // last, its child a repeat of `start_i`; false when a signal stops it first.
  bool end_at_repeat(const MachineStatus& initial_i, std::uint64_t start_i, std::uint64_t length_i);
  // Takes the configuration in `block_io` one step; false when it halts or no rule applies.
  // Counts the rule applied in `counts_io` when given.
  bool walk(const Stepper<Cell>& stepper_i, std::vector<std::uint64_t>& block_io,
            std::uint64_t* counts_io);
  void start_walk(const MachineStatus& status_i, std::vector<std::uint64_t>& block_o) const;
  // Takes the lone configuration through as many steps in place as it can, stopping before
  // the first that needs more than its block, has no single rule or halts, at a bound, or
  // after `most_i` steps.
  // Kept out of line, so that the compiler inlines the whole step into this loop.
  template <typename Observer>
  [[gnu::noinline]] void step_alone(const Stepper<Cell>& stepper_i, std::uint64_t most_i,
                                    Observer& observer_io);
  // The same, accelerated, for a run that shows none of its steps.
  void step_alone_accelerated(const Stepper<Cell>& stepper_i);

  const CompiledMachine& machine_;
  const SearchLimits limits_;
  Waves<Cell>* waves_ = nullptr;
  // The configurations not yet taken up, after the last one taken up; the one created
  // last is kept even when taken up, for the run's output size and space used.
  ConfigurationQueue queue_;
  // Configurations created before the one the front of the queue holds or stands for.
  std::uint64_t dropped_ = 0;
  std::uint64_t created_ = 1;
  std::size_t held_bytes_ = 0;
  // The configurations made from a block that stands for them: the front, and the one
  // created last.
  mutable std::vector<std::uint64_t> front_made_;
  mutable std::uint64_t front_made_for_ = UINT64_MAX;
  mutable std::vector<std::uint64_t> last_made_;
  StepFigures figures_;
  std::uint64_t progress_taken_up_ = 0;
  StopReason stop_ = StopReason::none;
  // Reused by every step: the symbols under the heads of the configuration taken up.
  std::vector<std::uint32_t> heads_;
  // Only when merging.
  std::unique_ptr<Repeats> repeats_;
  std::vector<std::uint64_t> child_block_;
  // Reused by every accelerated stretch.
  RunLengthStepper run_length_;
  // The diagram the run feeds while it has one configuration.
  SpaceTime* space_time_;
};

template <typename Cell>
template <typename Observer>
Outcome Search<Cell>::run(Observer& observer_io) {
  const Stepper<Cell> stepper(machine_);
  if constexpr (!Observer::SHOWS__STEPS) {
    if (repeats_ && !machine_.nondeterministic_) return run_finding_cycle();
  }
  while (figures_.next_id_ < created()) {
    if (observer_io.done()) return Outcome::cut_short;
    if constexpr (IN__WAVES<Observer>) {
      if (waves_ != nullptr && observer_io.waves_now()) {
        const bool all_taken_up = waves_->run(*this, observer_io);
        // A wave may end the run where the search would have: on a merging expansion that
        // would pass the memory bound.
        if (stop_ != StopReason::none) return end_run(Outcome::cut_short);
        if (all_taken_up) continue;
      }
    }
    if (repeats_) pass_repeats(figures_.next_id_, observer_io);
    stop_ = bound_reached();
    if (stop_ != StopReason::none) return end_run(Outcome::cut_short);
    if (progress_due()) report_progress();
    if (space_time_ != nullptr) see_space_time();
    // Merging checks every child against the set: no step in place.
    if (lone() && stepper.dense_.entries_ != nullptr && !repeats_) {
      settle_lone(stepper);
      // After a stretch short of gain, steps are taken one at a time for a while.
      const bool accelerated = !Observer::SHOWS__STEPS && limits_.accelerate_;
      if (accelerated && figures_.taken_up_ >= run_length_.resume_at()) {
        step_alone_accelerated(stepper);
      } else {
        std::uint64_t most = std::min(limits_.progress_ != nullptr ? PROGRESS__STEPS : UINT64_MAX,
                                      steps_to_space_time());
        if (accelerated) most = std::min(most, run_length_.resume_at() - figures_.taken_up_);
        step_alone(stepper, most, observer_io);
      }
      if (observer_io.done()) continue;
      // A bound reached, progress or a row of the diagram due, is seen to at the top of the
      // loop; anything else that stopped the steps is the general case below.
      if (created() >= limits_.configuration_limit_ || progress_due() ||
          steps_to_space_time() == 0) {
        continue;
      }
    }
    if constexpr (!Observer::SHOWS__STEPS) {
      if (dead_end_not_made(stepper)) continue;
    }
    const std::uint64_t number = figures_.next_id_;
    figures_.take_up(created());
    if (repeats_) repeats_->taken_up(number);
    // The expansion may reuse the block of the front: it is not read again after it.
    const MachineStatus& current = front();
    const std::uint32_t rule =
        take_up(stepper, current, number, heads_.data(), observer_io, [&](std::uint32_t r) {
          if (!expansion_fits(held_bytes(), machine_.alternatives(r),
                              expansion_child_bytes(current, r))) {
            return false;
          }
          if (repeats_) {
            expand_merging(stepper, current, r, observer_io);
          } else {
            expand(stepper, current, r, observer_io);
          }
          return true;
        });
    if (rule == HALTS) return end_run(Outcome::accepted);
    if (rule == UNEXPANDED) {
      stop_ = StopReason::memory;
      return end_run(Outcome::cut_short);
    }
    ++figures_.next_id_;
    pass_taken_up();
  }
  if (repeats_) pass_repeats(UINT64_MAX, observer_io);
  return end_run(Outcome::rejected);
}

template <typename Cell>
template <typename Observer>
std::size_t Search<Cell>::make_children(ConfigurationQueue& queue_io,
                                        const Stepper<Cell>& stepper_i,
                                        const MachineStatus& parent_i, std::uint64_t number_i,
                                        std::uint32_t rule_i, bool lean_i, Observer& observer_io,
                                        std::vector<std::uint64_t>& scratch_io) const {
  const std::uint32_t first = machine_.first_alternative_[rule_i];
  const std::uint32_t count = machine_.alternatives(rule_i);
  TM_ASSERT(count > 0);
  std::size_t bytes = 0;
  if (lean_i && count > 1) {
    MachineStatus& kept = push_copy(queue_io, stepper_i, parent_i, 0, 0);
    kept.children_rule_ = rule_i;
    kept.next_child_ = 1;
    for (std::uint32_t k = 1; k <= count; ++k) bytes += child_bytes(kept, k);
    if constexpr (Observer::SEES__CHILDREN) {
      for (std::uint32_t k = 1; k <= count; ++k) {
        make_child(kept, k, scratch_io);
        observer_io.created(number_i, rule_i, k, status_in(scratch_io));
      }
    }
    return bytes;
  }
  // Blocks already in the queue stay where they are while children are appended.
  for (std::uint32_t k = 1; k <= count; ++k) {
    MachineStatus& child =
        push_copy(queue_io, stepper_i, parent_i, CHILD__ROOM, machine_.branch_room(k));
    stepper_i.apply(child, first + k - 1, k);
    bytes += child.bytes_;
    observer_io.created(number_i, rule_i, k, child);
  }
  return bytes;
}

template <typename Cell>
template <typename Observer>
void Search<Cell>::expand(const Stepper<Cell>& stepper_i, const MachineStatus& current_i,
                          std::uint32_t rule_i, Observer& observer_io) {
  figures_.count_expansion(rule_i);
  const std::uint64_t parent = figures_.next_id_;
  if (machine_.alternatives(rule_i) == 1 && lone()) {
    // The parent is the only configuration and is not read again: its one child takes
    // its block, moving to a larger one only when it has no room left.
    settle_lone(stepper_i);
    MachineStatus& child =
        step_lone(stepper_i, front_block(), machine_.first_alternative_[rule_i],
                  [&](std::size_t room_i, std::size_t branch_room_i) -> MachineStatus& {
                    MachineStatus& old = front_block();
                    MachineStatus& moved = push_copy(stepper_i, old, room_i, branch_room_i);
                    held_bytes_ -= old.bytes_;
                    queue_.pop_front(old.bytes_);
                    return moved;
                  });
    ++dropped_;
    ++created_;
    observer_io.created(parent, rule_i, 1, child);
    return;
  }
  held_bytes_ +=
      make_children(queue_, stepper_i, current_i, parent, rule_i, true, observer_io, child_block_);
  created_ += machine_.alternatives(rule_i);
}

template <typename Cell>
template <typename Observer>
void Search<Cell>::expand_merging(const Stepper<Cell>& stepper_i, const MachineStatus& current_i,
                                  std::uint32_t rule_i, Observer& observer_io) {
  figures_.count_expansion(rule_i);
  const std::uint32_t first = machine_.first_alternative_[rule_i];
  const std::uint32_t count = machine_.alternatives(rule_i);
  const MachineStatus& current = current_i;
  for (std::uint32_t k = 1; k <= count; ++k) {
    // Each child is made aside, and goes into the queue only when it is new.
    const std::size_t bytes = block_bytes(current, CHILD__ROOM, machine_.branch_room(k));
    child_block_.resize(std::max(child_block_.size(), bytes / sizeof(std::uint64_t)));
    auto* const block = reinterpret_cast<std::byte*>(child_block_.data());
    MachineStatus& child =
        copy_into(block, bytes, stepper_i, current, CHILD__ROOM, machine_.branch_room(k));
    stepper_i.apply(child, first + k - 1, k);
    merge_child(child, rule_i, k, observer_io);
  }
}

template <typename Cell>
template <typename Observer>
void Search<Cell>::merge_child(const MachineStatus& child_i, std::uint32_t rule_i,
                               std::uint32_t k_i, Observer& observer_io) {
  const std::uint64_t number = created();
  const std::uint64_t target = repeats_->find_or_add<Cell>(child_i, machine_.tapes_, number);
  if (target != ConfigurationSet::ABSENT) {
    repeats_->add({number, target, figures_.depth_ + 1, rule_i, k_i});
    repeats_->leads_to(target, false);
    return;
  }
  std::byte* const placed = queue_.push_back(child_i.bytes_);
  std::memcpy(placed, &child_i, child_i.bytes_);
  held_bytes_ += child_i.bytes_;
  ++created_;
  repeats_->leads_to(number, true);
  observer_io.created(figures_.next_id_, rule_i, k_i,
                      *reinterpret_cast<const MachineStatus*>(placed));
}

template <typename Cell>
void Search<Cell>::step_alone_accelerated(const Stepper<Cell>& stepper_i) {
  // Nothing of the steps is shown: the stretch is taken accelerated, its figures set as
  // stepping one at a time sets them, and progress reported from within.
  const bool progress = limits_.progress_ != nullptr;
  const std::uint64_t first_taken_up = figures_.taken_up_;
  std::uint64_t settled = 0;
  const auto settle = [&](std::uint64_t steps_i) {
    lone_steps_taken(steps_i - settled);
    settled = steps_i;
  };
  const std::uint64_t steps = run_length_.run(
      stepper_i, front_block(), figures_.transition_times_.data(),
      std::min(limits_.configuration_limit_ - created(), steps_to_space_time()),
      progress ? PROGRESS__STEPS : UINT64_MAX, first_taken_up, [&](std::uint64_t steps_i) {
        settle(steps_i);
        if (progress_due()) report_progress();
        return true;
      });
  settle(steps);
}

template <typename Cell>
template <typename Observer>
void Search<Cell>::step_alone(const Stepper<Cell>& stepper_i, std::uint64_t most_i,
                              Observer& observer_io) {
  // The plain case of a lone configuration, a rule of one alternative and room in its
  // block, with what it reads held in locals (cell writes may alias any member), and a
  // dense rule table.
  const Stepper<Cell> stepper = stepper_i;
  MachineStatus& status = front_block();
  std::uint32_t* const heads = heads_.data();
  std::uint64_t* const counts = figures_.transition_times_.data();
  const std::uint64_t limit = limits_.configuration_limit_;
  const std::uint64_t first = figures_.next_id_;
  const std::uint64_t last = first + most_i < first ? UINT64_MAX : first + most_i;
  std::uint64_t id = first;
  // The state stays in a register: the chain of lookups from one state to the next is
  // what a step waits on.
  std::uint32_t state = status.state_;
  // Configuration `id` is the only one: id + 1 have been created.
  const bool interruptible = limits_.interruptible_;
  while (id + 1 < limit && id < last && !(interruptible && interrupted()) && !observer_io.done()) {
    stepper.read_heads(status, heads);
    const auto step = stepper.template lone_step<true>(state, heads);
    if (!step.found() || !stepper.has_room_for_one(status, step.alternative_)) break;
    observer_io.taken_up(id, status, heads);
    ++counts[step.rule_];
    state = stepper.next_states_[step.alternative_];
    stepper.apply(status, step.alternative_, 1);
    observer_io.created(id, step.rule_, 1, status);
    observer_io.expanded(id, step.rule_);
    ++id;
  }
  lone_steps_taken(id - first);
}

template <typename Cell>
MachineStatus& Search<Cell>::copy_into(std::byte* block, std::size_t bytes,
                                       const Stepper<Cell>& stepper_i,
                                       const MachineStatus& parent_i, std::size_t room_i,
                                       std::size_t branch_room_i) const {
  TM_ASSERT(bytes <= UINT32_MAX);
  TM_ASSERT(bytes == block_bytes(parent_i, room_i, branch_room_i));
  MachineStatus& child = *new (block) MachineStatus(parent_i);
  child.bytes_ = std::uint32_t(bytes);
  child.children_rule_ = MachineStatus::NO__CHILDREN;
  child.next_child_ = 0;
  const std::size_t tapes = machine_.tapes_;
  TapeLayout* child_tapes = new (child.tapes()) TapeLayout[tapes];
  const TapeLayout* parent_tapes = parent_i.tapes();
  std::size_t offset = sizeof(MachineStatus) + tapes * sizeof(TapeLayout);
  for (std::size_t j = 0; j < tapes; ++j) {
    TapeLayout& t = child_tapes[j];
    t = parent_tapes[j];
    t.region_offset_ = std::uint32_t(offset);
    t.capacity_ = std::uint32_t(t.size_ + 2 * room_i);
    t.begin_ = std::uint32_t(room_i);
    std::memcpy(child.region<Cell>(t) + t.begin_, parent_i.cells<Cell>(parent_tapes[j]),
                t.size_ * sizeof(Cell));
    offset += region_bytes(t.capacity_ * sizeof(Cell));
  }
  std::memcpy(block + offset,
              reinterpret_cast<const std::byte*>(&parent_i) + stepper_i.branch_offset(parent_i),
              parent_i.branch_bytes_);
  return child;
}

template <typename Cell>
void Search<Cell>::make_child(const MachineStatus& parent_i, std::uint32_t k_i,
                              std::vector<std::uint64_t>& block_o) const {
  TM_ASSERT(parent_i.stands_for_children());
  const Stepper<Cell> stepper(machine_);
  const std::size_t bytes = block_bytes(parent_i, CHILD__ROOM, machine_.branch_room(k_i));
  block_o.resize(std::max(block_o.size(), bytes / sizeof(std::uint64_t)));
  MachineStatus& child = copy_into(reinterpret_cast<std::byte*>(block_o.data()), bytes, stepper,
                                   parent_i, CHILD__ROOM, machine_.branch_room(k_i));
  stepper.apply(child, machine_.first_alternative_[parent_i.children_rule_] + k_i - 1, k_i);
}

template <typename Cell>
Outcome Search<Cell>::run_finding_cycle() {
  std::vector<std::uint64_t> initial;
  start_walk(front(), initial);
  const MachineStatus& first = status_in(initial);
  // Without the set the loop steps in place, each configuration shown to the watch.
  std::unique_ptr<Repeats> repeats = std::move(repeats_);
  CycleWatch<Cell> watch(machine_.tapes_, first);
  const Outcome outcome = run(watch);
  repeats_ = std::move(repeats);
  const std::uint64_t limit = limits_.configuration_limit_;
  if (!watch.done() && stop_ == StopReason::configurations) {
    // A cycle that merging would have found before the bound is found by the watch
    // within three times the bound: go on, on a copy, to see.
    std::vector<std::uint64_t> ahead;
    start_walk(front(), ahead);
    const Stepper<Cell> stepper(machine_);
    const std::uint64_t most = limit > UINT64_MAX / 3 ? UINT64_MAX : 3 * limit;
    for (std::uint64_t n = created(); n < most && !watch.done(); ++n) {
      if ((n & 0xFFF) == 0 && interrupted()) break;
      if (!walk(stepper, ahead, nullptr)) break;
      watch.created(n, 0, 1, status_in(ahead));
    }
  }
  if (!watch.done()) return outcome;
  const std::uint64_t length = watch.cycle_length();
  std::uint64_t start = 0;
  if (!find_cycle_start(first, length, start)) return outcome;
  // Merging stops at the bound unless the repeat comes first.
  if (start + length >= limit) return outcome;
  if (!end_at_repeat(first, start, length)) {
    stop_ = StopReason::interruption;
    return Outcome::cut_short;
  }
  return Outcome::rejected;
}

template <typename Cell>
bool Search<Cell>::find_cycle_start(const MachineStatus& initial_i, std::uint64_t length_i,
                                    std::uint64_t& start_o) {
  const Stepper<Cell> stepper(machine_);
  std::vector<std::uint64_t> behind, ahead;
  start_walk(initial_i, behind);
  start_walk(initial_i, ahead);
  for (std::uint64_t i = 0; i < length_i; ++i) {
    if ((i & 0xFFF) == 0 && interrupted()) return false;
    const bool stepped = walk(stepper, ahead, nullptr);
    TM_ASSERT(stepped);
  }
  // The first configuration equal to the one `length_i` steps later begins the cycle.
  for (start_o = 0; !same_configuration<Cell>(status_in(behind), status_in(ahead), machine_.tapes_);
       ++start_o) {
    if ((start_o & 0xFFF) == 0 && interrupted()) return false;
    const bool stepped = walk(stepper, behind, nullptr) && walk(stepper, ahead, nullptr);
    TM_ASSERT(stepped);
  }
  return true;
}

template <typename Cell>
bool Search<Cell>::end_at_repeat(const MachineStatus& initial_i, std::uint64_t start_i,
                                 std::uint64_t length_i) {
  const Stepper<Cell> stepper(machine_);
  const std::uint64_t last = start_i + length_i - 1;
  std::vector<std::uint64_t> walker;
  start_walk(initial_i, walker);
  std::vector<std::uint64_t> counts(figures_.transition_times_.size(), 0);
  for (std::uint64_t i = 0; i < last; ++i) {
    if ((i & 0xFFF) == 0 && interrupted()) return false;
    const bool stepped = walk(stepper, walker, counts.data());
    TM_ASSERT(stepped);
  }
  // The last configuration taken up applies its rule; its child is the repeat.
  const MachineStatus& status = status_in(walker);
  stepper.read_heads(status, heads_.data());
  const std::uint32_t rule = stepper.find(status.state_, heads_.data());
  TM_ASSERT(rule != NO__RULE);
  ++counts[rule];
  while (!queue_.empty()) queue_.pop_front(front_block().bytes_);
  held_bytes_ = 0;
  push_copy(stepper, status, CHILD__ROOM, 0);
  // Every configuration up to `last` was taken up and made the next; the last one's child
  // is the repeat, never created.
  figures_ = StepFigures{};
  figures_.transition_times_ = std::move(counts);
  figures_.take_lone_steps(last + 1);
  created_ = last + 1;
  dropped_ = last;
  // Without merging the run would have gone round the cycle once more, up to the step
  // back onto its own path: the time merging gives a cycle.
  figures_.time_used_ = start_i + 2 * length_i - 1;
  repeats_->add({last + 1, start_i, last + 1, rule, 1});
  stop_ = StopReason::none;
  return true;
}

template <typename Cell>
void Search<Cell>::start_walk(const MachineStatus& status_i,
                              std::vector<std::uint64_t>& block_o) const {
  const std::size_t bytes = block_bytes(status_i, CHILD__ROOM, 0);
  block_o.assign(bytes / sizeof(std::uint64_t), 0);
  copy_into(reinterpret_cast<std::byte*>(block_o.data()), bytes, Stepper<Cell>(machine_), status_i,
            CHILD__ROOM, 0);
}

template <typename Cell>
bool Search<Cell>::walk(const Stepper<Cell>& stepper_i, std::vector<std::uint64_t>& block_io,
                        std::uint64_t* counts_io) {
  MachineStatus& status = status_in(block_io);
  stepper_i.read_heads(status, heads_.data());
  const auto step = stepper_i.lone_step(status.state_, heads_.data());
  if (!step.found()) return false;
  if (counts_io != nullptr) ++counts_io[step.rule_];
  step_lone(stepper_i, status, step.alternative_,
            [&](std::size_t room_i, std::size_t branch_room_i) -> MachineStatus& {
              const std::size_t bytes = block_bytes(status, room_i, branch_room_i);
              std::vector<std::uint64_t> larger(bytes / sizeof(std::uint64_t), 0);
              copy_into(reinterpret_cast<std::byte*>(larger.data()), bytes, stepper_i, status,
                        room_i, branch_room_i);
              block_io.swap(larger);
              return status_in(block_io);
            });
  return true;
}

}  // namespace tesselite
