#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "common/output.h"
#include "step/compiled_machine.h"
#include "turing-m/computation.h"
#include "turing-m/repeats.h"

namespace tesselite {

class NondeterministicTuringMachine;

// The texts of one run's trace, made once around its label, and the printers that write
// configurations, applied rules, successes and dead ends as the trace shows them. Reads the
// machine and changes nothing; every text goes to the Output it is given.
class TracePrinter {
 public:
  static constexpr std::uint32_t NO__RULE = CompiledMachine::NO__RULE;

  // REQUIRES: the machine is valid and has made its trace texts; it outlives the printer.
  TracePrinter(const NondeterministicTuringMachine& machine_i, const std::string& label_i);

  template <typename Cell>
  void show_configuration(Output& o, std::uint64_t number_i, std::string_view number_text_i,
                          const MachineStatus& status_i) const;
  // The rule lines of every alternative of rule `rule_i`, or "No Applied Rule".
  void show_applied_rules(Output& o, std::uint32_t rule_i) const;
  // The rule line of alternative `k_i` (from 1) of rule `rule_i` alone.
  void show_applied_rule(Output& o, std::uint32_t rule_i, std::uint32_t k_i) const;
  void show_success(Output& o, const MachineStatus& status_i) const;
  void show_dead_end(Output& o, const MachineStatus& status_i, const std::uint32_t* heads_i) const;
  // The one line of a child merged into the configuration it repeats.
  void show_repeat(Output& o, const Repeat& repeat_i) const;
  // The short run label.
  const std::string& label() const { return label_; }

 private:
  void show_branch(Output& o, const MachineStatus& status_i) const;

  const NondeterministicTuringMachine& machine_;
  const CompiledMachine& compiled_;
  std::string label_;                  // the short run label
  std::string initial_heading_;        // "\t----- <label>Initial Configuration"
  std::string branch_heading_;         // "\n\t<label>Branch : "
  std::string configuration_heading_;  // "\t----- <label>Configuration#", after a line end
  std::string applied_;                // "\t<label>Applied "
  std::string no_applied_;             // "\t<label>No Applied Rule\n\n"
  // "\nTape#k : " for k from 1: a tape's line end and the next tape's label.
  std::vector<std::string> tape_labels_;
};

struct Silent;

// What an observer of a run is besides its calls (see Search), with the defaults of one that
// sees every step on the run's own thread. An observer says:
// - SHOWS__STEPS: whether it looks at steps at all; a run whose observer does not takes
//   shortcuts that make no event (acceleration, dead ends passed unmade, cycles found
//   without the set);
// - SEES__CHILDREN: whether it looks at the children it is told of; a run that makes
//   children only when it takes them up makes them at once for one that does;
// - done(): whether it has seen all it looks for, and the run is to stop;
// - Worker (void: never): the observer with which the run may take up configurations in
//   waves on several threads, when waves_now(). Each thread then takes up its part with a
//   Worker made from the prototype that worker() gives on the run's thread at the wave's
//   start, by at(output, number) on the thread itself, writing into that thread's output;
//   the run hands that text back, in order, through worker_text(text, next), `next` being
//   the configuration after it.
struct Observes {
  static constexpr bool SHOWS__STEPS = true;
  static constexpr bool SEES__CHILDREN = true;
  using Worker = void;
  bool done() const { return false; }
};

// Whether a run with observer O may take up configurations in waves.
template <typename O>
constexpr bool IN__WAVES = !std::is_void_v<typename O::Worker>;

// Sees nothing: a run whose trace shows none of its steps, or only the last.
struct Silent : Observes {
  static constexpr bool SHOWS__STEPS = false;
  static constexpr bool SEES__CHILDREN = false;
  using Worker = Silent;

  void taken_up(std::uint64_t, const MachineStatus&, const std::uint32_t*) {}
  void accepted(std::uint64_t, const MachineStatus&) {}
  void dead_end(std::uint64_t, const MachineStatus&, const std::uint32_t*) {}
  void created(std::uint64_t, std::uint32_t, std::uint32_t, const MachineStatus&) {}
  void expanded(std::uint64_t, std::uint32_t) {}
  void repeated(const Repeat&) {}

  bool waves_now() const { return true; }
  Silent worker() const { return {}; }
  Silent at(Output&, std::uint64_t) const { return {}; }
  void worker_text(std::string_view, std::uint64_t) {}
};

// The full trace: every configuration taken up and every rule applied.
template <typename Cell>
class FullTrace : public Observes {
 public:
  // A child is shown when it is taken up.
  static constexpr bool SEES__CHILDREN = false;
  using Worker = FullTrace;
  // Writes into `o`, whose next configuration shown is number `first_i`.
  FullTrace(const TracePrinter& printer_i, Output& o, std::uint64_t first_i = 0)
      : printer_(printer_i), o_(&o), number_(first_i) {}

  void taken_up(std::uint64_t number_i, const MachineStatus& status_i, const std::uint32_t*) {
    // Configurations are taken up in number order: the counter keeps their text.
    printer_.show_configuration<Cell>(*o_, number_i, number_.view(), status_i);
    number_.increment();
  }
  void accepted(std::uint64_t, const MachineStatus& status_i) {
    printer_.show_success(*o_, status_i);
  }
  void dead_end(std::uint64_t, const MachineStatus& status_i, const std::uint32_t* heads_i) {
    printer_.show_applied_rules(*o_, TracePrinter::NO__RULE);
    printer_.show_dead_end(*o_, status_i, heads_i);
  }
  void created(std::uint64_t, std::uint32_t, std::uint32_t, const MachineStatus&) {}
  void expanded(std::uint64_t, std::uint32_t rule_i) { printer_.show_applied_rules(*o_, rule_i); }
  void repeated(const Repeat& repeat_i) { printer_.show_repeat(*o_, repeat_i); }

  bool waves_now() const { return true; }
  // The threads' trace pads cells as the run's output does at the wave's start.
  FullTrace worker() const {
    FullTrace prototype(printer_, *o_);
    prototype.align_ = o_->align();
    return prototype;
  }
  FullTrace at(Output& o, std::uint64_t first_i) const {
    o.set_align(align_);
    return FullTrace(printer_, o, first_i);
  }
  void worker_text(std::string_view text_i, std::uint64_t next_i) {
    o_->write_through(text_i);
    number_ = DecimalCounter(next_i);
  }

 private:
  const TracePrinter& printer_;
  Output* o_;
  DecimalCounter number_;
  Align align_ = Align::right;
};

// The path trace: the configurations from the initial one to the one the run ended on, in
// order, each as the full trace writes it, followed by the alternative taken from it towards
// the next one. The path is the branch of the configuration the run ended on, followed while
// a run takes its configurations up again; a deterministic machine keeps no branch, and every
// configuration it takes up is on its path.
template <typename Cell>
class PathTrace : public Observes {
 public:
  // Told of every child, which it counts to know the number of the next one on the path.
  static constexpr bool SEES__CHILDREN = true;
  static constexpr std::uint64_t NONE = UINT64_MAX;

  // Every configuration taken up is on the path.
  PathTrace(const TracePrinter& printer_i, Output& o)
      : printer_(printer_i), o_(o), whole_(true), branch_(nullptr, 0) {}
  // The path is `branch_i`, `bytes_i` bytes of a branch as a configuration keeps it.
  PathTrace(const TracePrinter& printer_i, Output& o, const std::uint8_t* branch_i,
            std::size_t bytes_i)
      : printer_(printer_i), o_(o), whole_(false), branch_(branch_i, bytes_i) {}

  void taken_up(std::uint64_t number_i, const MachineStatus& status_i, const std::uint32_t*) {
    if (!whole_ && number_i != next_) return;
    printer_.show_configuration<Cell>(o_, number_i, decimal(number_i).view(), status_i);
    shown_ = number_i;
    on_path_ = true;
    // 0 at the end of the path, where the trace shows whatever the configuration met.
    alternative_ = whole_ || branch_.done() ? 0 : branch_.next();
  }
  void accepted(std::uint64_t, const MachineStatus& status_i) {
    if (on_path_) printer_.show_success(o_, status_i);
  }
  void dead_end(std::uint64_t, const MachineStatus& status_i, const std::uint32_t* heads_i) {
    if (!on_path_) return;
    printer_.show_applied_rules(o_, TracePrinter::NO__RULE);
    printer_.show_dead_end(o_, status_i, heads_i);
    on_path_ = false;
  }
  void created(std::uint64_t, std::uint32_t, std::uint32_t k_i, const MachineStatus&) {
    // Children are numbered in the order they are made, after the initial configuration.
    ++created_;
    if (on_path_ && k_i == alternative_) next_ = created_;
  }
  void expanded(std::uint64_t, std::uint32_t rule_i) {
    if (!on_path_) return;
    if (alternative_ == 0) {
      printer_.show_applied_rules(o_, rule_i);
    } else {
      printer_.show_applied_rule(o_, rule_i, alternative_);
    }
    on_path_ = false;
  }
  // A merged child is on no path: it is not a configuration of the run.
  void repeated(const Repeat&) {}

  // The number of the configuration shown last, or NONE.
  std::uint64_t shown() const { return shown_; }

 private:
  const TracePrinter& printer_;
  Output& o_;
  const bool whole_;
  BranchReader branch_;
  std::uint64_t next_ = 0;  // the number of the next configuration on the path
  std::uint64_t created_ = 0;
  std::uint64_t shown_ = NONE;
  bool on_path_ = false;
  std::uint32_t alternative_ = 0;
};

// Keeps the computation tree of a run while it has at most `limit_i` configurations, and
// gives it up, leaving it empty, once the run grows past that.
template <typename Cell>
class TreeKeeper : public Observes {
 public:
  // Once the tree is given up, there is nothing left to see.
  using Worker = Silent;
  TreeKeeper(std::vector<TreeNode>& tree_o, std::size_t limit_i, std::size_t tapes_i)
      : tree_(tree_o), limit_(limit_i), tapes_(tapes_i) {}

  void root(const MachineStatus& status_i) { add(TreeNode::NO__PARENT, 0, 0, status_i); }
  void taken_up(std::uint64_t, const MachineStatus&, const std::uint32_t*) {}
  void accepted(std::uint64_t number_i, const MachineStatus&) {
    fate(number_i, NodeFate::accepted);
  }
  void dead_end(std::uint64_t number_i, const MachineStatus&, const std::uint32_t*) {
    fate(number_i, NodeFate::dead_end);
  }
  void created(std::uint64_t parent_i, std::uint32_t rule_i, std::uint32_t k_i,
               const MachineStatus& child_i) {
    if (tree_.empty()) return;
    if (tree_.size() >= limit_) {
      tree_ = {};
      return;
    }
    add(std::uint32_t(parent_i), rule_i, k_i, child_i);
  }
  void expanded(std::uint64_t number_i, std::uint32_t) { fate(number_i, NodeFate::expanded); }
  // The tree shows the configurations created; a repeat is none.
  void repeated(const Repeat&) {}
  // Several threads make no tree: only once it is given up.
  bool waves_now() const { return tree_.empty(); }
  Silent worker() const { return {}; }
  void worker_text(std::string_view, std::uint64_t) {}
  // The configuration at which a bound stopped the run, when the tree has it.
  void stopped(std::uint64_t number_i) {
    if (number_i < tree_.size()) tree_[number_i].fate_ = NodeFate::stopped;
  }

 private:
  void fate(std::uint64_t number_i, NodeFate fate_i) {
    if (!tree_.empty()) tree_[number_i].fate_ = fate_i;
  }
  void add(std::uint32_t parent_i, std::uint32_t rule_i, std::uint32_t k_i,
           const MachineStatus& status_i) {
    TreeNode& node = tree_.emplace_back();
    node.parent_ = parent_i;
    node.rule_ = rule_i;
    node.alternative_ = k_i;
    node.state_ = status_i.state_;
    node.head_symbols_.resize(tapes_);
    const TapeLayout* tapes = status_i.tapes();
    for (std::size_t j = 0; j < tapes_; ++j) {
      node.head_symbols_[j] = status_i.head_symbol<Cell>(tapes[j]);
    }
  }

  std::vector<TreeNode>& tree_;
  std::size_t limit_;
  std::size_t tapes_;
};

// Two observers as one: each call goes to the first, then to the second.
template <typename First, typename Second>
class BothObservers : public Observes {
 public:
  static constexpr bool SHOWS__STEPS = First::SHOWS__STEPS || Second::SHOWS__STEPS;
  static constexpr bool SEES__CHILDREN = First::SEES__CHILDREN || Second::SEES__CHILDREN;
  // In waves at most one of the two sees anything: the threads' observer is its.
  static_assert(!IN__WAVES<First> || !IN__WAVES<Second> ||
                std::is_same_v<typename First::Worker, Silent> ||
                std::is_same_v<typename Second::Worker, Silent>);
  using Worker =
      std::conditional_t<!IN__WAVES<First> || !IN__WAVES<Second>, void,
                         std::conditional_t<std::is_same_v<typename First::Worker, Silent>,
                                            typename Second::Worker, typename First::Worker>>;
  BothObservers(First& first_i, Second& second_i) : first_(first_i), second_(second_i) {}

  void taken_up(std::uint64_t n, const MachineStatus& s, const std::uint32_t* heads) {
    first_.taken_up(n, s, heads);
    second_.taken_up(n, s, heads);
  }
  void accepted(std::uint64_t n, const MachineStatus& s) {
    first_.accepted(n, s);
    second_.accepted(n, s);
  }
  void dead_end(std::uint64_t n, const MachineStatus& s, const std::uint32_t* heads) {
    first_.dead_end(n, s, heads);
    second_.dead_end(n, s, heads);
  }
  void created(std::uint64_t parent, std::uint32_t rule, std::uint32_t k, const MachineStatus& s) {
    first_.created(parent, rule, k, s);
    second_.created(parent, rule, k, s);
  }
  void expanded(std::uint64_t n, std::uint32_t rule) {
    first_.expanded(n, rule);
    second_.expanded(n, rule);
  }
  void repeated(const Repeat& r) {
    first_.repeated(r);
    second_.repeated(r);
  }
  bool done() const { return first_.done() || second_.done(); }
  bool waves_now() const { return first_.waves_now() && second_.waves_now(); }
  Worker worker() const {
    if constexpr (std::is_same_v<typename First::Worker, Silent>) {
      return second_.worker();
    } else {
      return first_.worker();
    }
  }
  void worker_text(std::string_view text_i, std::uint64_t next_i) {
    first_.worker_text(text_i, next_i);
    second_.worker_text(text_i, next_i);
  }

 private:
  First& first_;
  Second& second_;
};

}  // namespace tesselite
