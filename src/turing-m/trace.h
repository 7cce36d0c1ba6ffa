#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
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
  // Reused by every rule line built when printed, to save an allocation per line.
  mutable std::string rule_line_;
};

// Whether an observer looks at the children it is told of (its SEES__CHILDREN): a run
// that makes children only when it takes them up makes them at once for one that does, and
// for one that does not say.
template <typename Observer>
constexpr bool sees_children() {
  if constexpr (requires { Observer::SEES__CHILDREN; }) {
    return Observer::SEES__CHILDREN;
  } else {
    return true;
  }
}

// The observers a run is made with (see Search). Besides the calls of a step, an observer
// tells whether the run may take up configurations on several threads now (wave_ready),
// the printer whose text those threads make (wave_printer, or none) for an output in
// alignment wave_align(), and takes that text, in order, up to the configuration numbered
// `next_i` (wave_text).
// Silent sees nothing: a run whose trace shows none of its steps, or only the last.
struct Silent {
  static constexpr bool SEES__CHILDREN = false;
  bool wave_ready() const { return true; }
  const TracePrinter* wave_printer() const { return nullptr; }
  Align wave_align() const { return Align::right; }
  void wave_text(std::string_view, std::uint64_t) {}

  void taken_up(std::uint64_t, const MachineStatus&, const std::uint32_t*) {}
  void accepted(std::uint64_t, const MachineStatus&) {}
  void dead_end(std::uint64_t, const MachineStatus&, const std::uint32_t*) {}
  void created(std::uint64_t, std::uint32_t, std::uint32_t, const MachineStatus&) {}
  void expanded(std::uint64_t, std::uint32_t) {}
  void repeated(const Repeat&) {}
};

// The full trace: every configuration taken up and every rule applied.
template <typename Cell>
class FullTrace {
 public:
  // A child is shown when it is taken up.
  static constexpr bool SEES__CHILDREN = false;
  FullTrace(const TracePrinter& printer_i, Output& o) : printer_(printer_i), o_(o) {}

  void taken_up(std::uint64_t number_i, const MachineStatus& status_i, const std::uint32_t*) {
    // Configurations are taken up in number order: the counter keeps their text.
    printer_.show_configuration<Cell>(o_, number_i, number_.view(), status_i);
    number_.increment();
  }
  void accepted(std::uint64_t, const MachineStatus& status_i) {
    printer_.show_success(o_, status_i);
  }
  void dead_end(std::uint64_t, const MachineStatus& status_i, const std::uint32_t* heads_i) {
    printer_.show_applied_rules(o_, TracePrinter::NO__RULE);
    printer_.show_dead_end(o_, status_i, heads_i);
  }
  void created(std::uint64_t, std::uint32_t, std::uint32_t, const MachineStatus&) {}
  void expanded(std::uint64_t, std::uint32_t rule_i) { printer_.show_applied_rules(o_, rule_i); }
  void repeated(const Repeat& repeat_i) { printer_.show_repeat(o_, repeat_i); }

  bool wave_ready() const { return true; }
  const TracePrinter* wave_printer() const { return &printer_; }
  Align wave_align() const { return o_.align(); }
  void wave_text(std::string_view text_i, std::uint64_t next_i) {
    o_.write_through(text_i);
    number_ = DecimalCounter(next_i);
  }

 private:
  const TracePrinter& printer_;
  Output& o_;
  DecimalCounter number_;
};

// The path trace: the configurations from the initial one to the one the run ended on, in
// order, each as the full trace writes it, followed by the alternative taken from it towards
// the next one. The path is the branch of the configuration the run ended on, followed while
// a run takes its configurations up again; a deterministic machine keeps no branch, and every
// configuration it takes up is on its path.
template <typename Cell>
class PathTrace {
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

  // The path is followed on one thread, configuration by configuration.
  bool wave_ready() const { return false; }
  const TracePrinter* wave_printer() const { return nullptr; }
  Align wave_align() const { return Align::right; }
  void wave_text(std::string_view, std::uint64_t) {}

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
class TreeKeeper {
 public:
  static constexpr bool SEES__CHILDREN = true;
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
  bool wave_ready() const { return tree_.empty(); }
  const TracePrinter* wave_printer() const { return nullptr; }
  Align wave_align() const { return Align::right; }
  void wave_text(std::string_view, std::uint64_t) {}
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
class BothObservers {
 public:
  static constexpr bool SEES__CHILDREN = sees_children<First>() || sees_children<Second>();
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
  // At most one of the two prints.
  bool wave_ready() const { return first_.wave_ready() && second_.wave_ready(); }
  const TracePrinter* wave_printer() const {
    return first_.wave_printer() != nullptr ? first_.wave_printer() : second_.wave_printer();
  }
  Align wave_align() const {
    return first_.wave_printer() != nullptr ? first_.wave_align() : second_.wave_align();
  }
  void wave_text(std::string_view text_i, std::uint64_t next_i) {
    first_.wave_text(text_i, next_i);
    second_.wave_text(text_i, next_i);
  }

 private:
  First& first_;
  Second& second_;
};

}  // namespace tesselite
