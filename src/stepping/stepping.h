#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "run/run.h"
#include "spacetime/space_time.h"
#include "turing-m/computation.h"
#include "turing-m/machine.h"

namespace tesselite {

// Where a run that goes on stops besides its count: before it takes up a configuration in a
// state, one that a rule applies to, or the configuration of a number.
struct Breakpoints {
  static constexpr std::uint32_t NONE = UINT32_MAX;
  std::uint32_t state_ = NONE;  // position in get_all_states()
  std::uint32_t rule_ = NONE;   // the rule's number as the trace writes it
  std::uint64_t configuration_ = UINT64_MAX;
};

// What the whole run of a stepped set writes and draws: the program's text of the run
// (its words, verdict, resource report and statistics, trace none) and its space-time
// diagram, empty when it had more than one configuration at once.
struct FinishedRun {
  std::string text;
  SpaceTime::Picture picture;
  std::string_view verdict;
};

// A run of a machine on one input-words set, taken up configuration by configuration by the
// engine's own search and observers: breadth-first as the program runs it, a count at a
// time, stopped at breakpoints, gone back to any earlier configuration by running again
// from the start; or along one branch, the alternative of each choice given by the caller
// and applied by the engine's step. What a caller shows of it is a JSON text (view()).
class SteppedRun {
 public:
  virtual ~SteppedRun() = default;

  // Takes up at most `count_i` more configurations, stopping before one that a breakpoint
  // names (the first taken up aside). Along a branch, takes its steps while they offer no
  // choice. Returns whether a breakpoint stopped it.
  virtual bool step(std::uint64_t count_i, const Breakpoints& breakpoints_i) = 0;
  // The run from its start again up to configuration `number_i` of the search, or along
  // the branch up to its step `number_i`.
  virtual void go_to(std::uint64_t number_i) = 0;
  // Follows one branch from the configuration shown now (true), or takes the search up
  // again where it was (false).
  virtual void follow_branch(bool on_i) = 0;
  // Along a branch: the configuration shown takes alternative `k_i` (from 1) of its rule.
  virtual bool choose(std::uint32_t k_i) = 0;
  // Whether the run is over: accepted, rejected or stopped by a bound.
  virtual bool ended() const = 0;
  // The configuration shown, where it stands in the run and what comes next (see
  // stepping.cpp for its fields).
  virtual std::string view() const = 0;
  // The computation tree so far as the DOT pictures draw it; empty when it has grown past
  // what is kept.
  virtual std::string tree_dot() const = 0;
  // Runs the set through the program's own run, its text into the output.
  virtual FinishedRun finish(const std::function<void(const RunProgress&)>& progress_i) const = 0;
};

// The runs of one machine, handed over by the program's flow for its row.
class SteppedMachine {
 public:
  explicit SteppedMachine(MachineHandOver hand_over_i) : hand_over_(std::move(hand_over_i)) {}

  const NondeterministicTuringMachine& machine() const { return *hand_over_.machine; }
  std::size_t sets() const { return hand_over_.sets.size(); }
  // The states, symbols, rules and state diagram, for a caller to show (JSON).
  std::string description() const;
  // A run on set `set_i` (from 0); none, with the program's messages written to the output,
  // when its words are not valid.
  std::unique_ptr<SteppedRun> start(std::size_t set_i) const;

 private:
  MachineHandOver hand_over_;
};

// The text of `text_i` as a JSON string, quotes included: bytes that are not UTF-8 as \u00XX.
std::string json_text(std::string_view text_i);

}  // namespace tesselite
