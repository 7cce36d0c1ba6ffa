#include "stepping/stepping.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "common/check.h"
#include "common/output.h"
#include "dot/dot.h"
#include "turing-m/configuration_queue.h"
#include "turing-m/search.h"
#include "turing-m/trace.h"

namespace tesselite {

namespace {

// A tree kept for drawing while the run has at most so many configurations.
constexpr std::size_t TREE__MOST_NODES = 20000;
// The configurations not yet taken up that a view lists, in breadth-first order.
constexpr std::uint64_t VIEW__MOST_WAITING = 64;
// The characters of a configuration's trace text that a view holds: a rule of very many
// alternatives writes a line for each.
constexpr std::size_t VIEW__MOST_TRACE_BYTES = 64 << 10;
// The cells of each tape around its head that a view holds.
constexpr std::size_t VIEW__MOST_CELLS = 4096;
// The rule alternatives whose texts a machine's description lists.
constexpr std::size_t DESCRIPTION__MOST_ALTERNATIVES = 100000;
// The rule alternatives of a machine whose state diagram is made.
constexpr std::size_t DIAGRAM__MOST_ALTERNATIVES = 2000;
// The steps of a witness path that a view lists.
constexpr std::size_t VIEW__MOST_PATH_STEPS = 2000;
constexpr std::int64_t NONE = -1;

void append_json_number(std::string& json_io, std::int64_t number_i) {
  json_io += decimal(number_i).view();
}

void append_key(std::string& json_io, std::string_view key_i) {
  if (json_io.back() != '{') json_io += ',';
  json_io += '"';
  json_io += key_i;
  json_io += "\":";
}

void append_field(std::string& json_io, std::string_view key_i, std::int64_t number_i) {
  append_key(json_io, key_i);
  append_json_number(json_io, number_i);
}

void append_text_field(std::string& json_io, std::string_view key_i, std::string_view text_i) {
  append_key(json_io, key_i);
  json_io += json_text(text_i);
}

// A configuration's cells around the head, tape by tape: the symbol ids of at most
// VIEW__MOST_CELLS cells, the head's place among them, the tape position of the first and
// its place among the tape's cells, and the cells the tape has.
template <typename Cell>
void append_tapes(std::string& json_io, const MachineStatus& status_i, std::size_t tapes_i) {
  append_key(json_io, "tapes");
  json_io += '[';
  for (std::size_t j = 0; j < tapes_i; ++j) {
    const TapeLayout& t = status_i.tapes()[j];
    const Cell* cells = status_i.cells<Cell>(t);
    const std::size_t head = t.head_index() - t.begin_;
    const std::size_t first = head > VIEW__MOST_CELLS / 2 ? head - VIEW__MOST_CELLS / 2 : 0;
    const std::size_t end = std::min<std::size_t>(t.size_, first + VIEW__MOST_CELLS);
    json_io += j == 0 ? "{" : ",{";
    append_field(json_io, "head", std::int64_t(head - first));
    append_field(json_io, "first", std::int64_t(first) - std::int64_t(t.origin_));
    append_field(json_io, "from", std::int64_t(first));
    append_field(json_io, "size", std::int64_t(t.size_));
    append_key(json_io, "cells");
    json_io += '[';
    for (std::size_t i = first; i < end; ++i) {
      if (i > first) json_io += ',';
      append_json_number(json_io, cells[i]);
    }
    json_io += "]}";
  }
  json_io += ']';
}

// Stops a search after so many configurations taken up, or before one that a breakpoint
// names, and sees nothing else: the search's own loop takes every step.
template <typename Cell>
class StepWatch : public Observes {
 public:
  static constexpr bool SEES__CHILDREN = false;
  StepWatch(const Search<Cell>& search_i, const CompiledMachine& machine_i, std::uint64_t most_i,
            const Breakpoints& breakpoints_i)
      : search_(search_i),
        stepper_(machine_i),
        most_(most_i),
        breakpoints_(breakpoints_i),
        heads_(machine_i.tapes_) {}

  void taken_up(std::uint64_t number_i, const MachineStatus&, const std::uint32_t*) {
    ++taken_;
    next_ = number_i + 1;
  }
  void accepted(std::uint64_t, const MachineStatus&) {}
  void dead_end(std::uint64_t, const MachineStatus&, const std::uint32_t*) {}
  void created(std::uint64_t, std::uint32_t, std::uint32_t, const MachineStatus&) {}
  void expanded(std::uint64_t, std::uint32_t rule_i) { last_rule_ = rule_i; }
  void repeated(const Repeat&) {}

  bool done() const {
    if (taken_ >= most_) return true;
    // The configuration shown when the run went on is passed.
    if (taken_ == 0) return false;
    at_breakpoint_ = breaks_at_next();
    return at_breakpoint_;
  }
  bool at_breakpoint() const { return at_breakpoint_; }
  std::uint32_t last_rule() const { return last_rule_; }
  std::uint64_t taken() const { return taken_; }

 private:
  // Whether a breakpoint names the configuration the search takes up next, its front.
  bool breaks_at_next() const {
    if (next_ == breakpoints_.configuration_) return true;
    if (breakpoints_.state_ == Breakpoints::NONE && breakpoints_.rule_ == Breakpoints::NONE) {
      return false;
    }
    const MachineStatus& next = search_.front();
    if (next.state_ == breakpoints_.state_) return true;
    if (breakpoints_.rule_ == Breakpoints::NONE || stepper_.halts(next)) return false;
    stepper_.read_heads(next, heads_.data());
    return stepper_.find(next.state_, heads_.data()) == breakpoints_.rule_;
  }

  const Search<Cell>& search_;
  const Stepper<Cell> stepper_;
  std::uint64_t most_;
  const Breakpoints& breakpoints_;
  mutable std::vector<std::uint32_t> heads_;
  std::uint64_t taken_ = 0;
  std::uint64_t next_ = 0;
  std::uint32_t last_rule_ = CompiledMachine::NO__RULE;
  mutable bool at_breakpoint_ = false;
};

// One step of a branch followed by the caller: the alternative chosen, and the rule.
struct BranchStep {
  std::uint32_t rule_;
  std::uint32_t k_;
};

template <typename Cell>
class SteppedRunOf : public SteppedRun {
 public:
  SteppedRunOf(const NondeterministicTuringMachine& machine_i, const FileData& words_i,
               const FileData& checked_words_i, const std::vector<std::int32_t>& init_pos_i,
               const RunOptions& options_i, RunIdentity identity_i, Align align_i)
      : machine_(machine_i),
        compiled_(machine_i.compiled()),
        words_(words_i),
        options_(options_i),
        identity_(identity_i),
        printer_(machine_i, run_label(machine_i, identity_i, false)),
        align_(align_i),
        keeper_(tree_, TREE__MOST_NODES, compiled_.tapes_) {
    push_initial_configuration(machine_, checked_words_i, init_pos_i, initial_);
    restart();
  }

  bool step(std::uint64_t count_i, const Breakpoints& breakpoints_i) override {
    if (following_) return step_branch(count_i, breakpoints_i);
    if (ended_ || count_i == 0) return false;
    StepWatch<Cell> watch(*search_, compiled_, count_i, breakpoints_i);
    BothObservers both(watch, keeper_);
    try {
      outcome_ = search_->run(both);
    } catch (const std::bad_alloc&) {
      // The run's configurations go, as the program's run lets them go.
      search_->give_up_memory();
      search_->set_stop(StopReason::memory);
      out_of_memory_ = true;
      outcome_ = Outcome::cut_short;
    }
    if (watch.last_rule() != CompiledMachine::NO__RULE) last_rule_ = watch.last_rule();
    ended_ = outcome_ != Outcome::cut_short || search_->stop() != StopReason::none;
    if (ended_ && search_->stop() != StopReason::none) keeper_.stopped(search_->next_number());
    return !ended_ && watch.at_breakpoint();
  }

  void go_to(std::uint64_t number_i) override {
    if (following_) {
      branch_.resize(std::min<std::size_t>(branch_.size(), number_i));
      replay_branch();
      return;
    }
    restart();
    step(number_i, Breakpoints{});
  }

  void follow_branch(bool on_i) override {
    if (on_i == following_) return;
    following_ = on_i;
    if (!on_i) return;
    const MachineStatus& front = search_->front();
    branch_start_.assign(front.bytes_ / sizeof(std::uint64_t), 0);
    std::memcpy(branch_start_.data(), &front, front.bytes_);
    branch_start_number_ = search_->front_number();
    branch_.clear();
    replay_branch();
  }

  bool choose(std::uint32_t k_i) override {
    if (!following_) return false;
    const std::uint32_t rule = rule_of(shown());
    if (rule == CompiledMachine::NO__RULE || k_i < 1 || k_i > compiled_.alternatives(rule)) {
      return false;
    }
    take_branch_step(rule, k_i);
    return true;
  }

  bool ended() const override {
    if (!following_) return ended_;
    return rule_of(shown()) == CompiledMachine::NO__RULE;
  }

  std::string view() const override;
  std::string tree_dot() const override;
  FinishedRun finish(const std::function<void(const RunProgress&)>& progress_i) const override;

 private:
  static constexpr std::uint32_t NO__RULE = CompiledMachine::NO__RULE;

  // The search from the initial configuration again, with a new tree.
  void restart() {
    ConfigurationQueue initial;
    const auto& status = *reinterpret_cast<const MachineStatus*>(initial_.front());
    std::memcpy(initial.push_back(status.bytes_), &status, status.bytes_);
    limits_ = SearchLimits{options_.configuration_limit_,
                           options_.held_bytes_limit_,
                           nullptr,
                           printer_.label(),
                           options_.merge_,
                           false,
                           false};
    search_.reset();
    search_ = std::make_unique<Search<Cell>>(compiled_, limits_, std::move(initial));
    tree_.clear();
    keeper_.root(search_->front());
    outcome_ = Outcome::cut_short;
    ended_ = false;
    out_of_memory_ = false;
    last_rule_ = NO__RULE;
  }

  // The rule that applies to `status_i`, or NO__RULE when it halts or none applies.
  std::uint32_t rule_of(const MachineStatus& status_i) const {
    const Stepper<Cell> stepper(compiled_);
    if (stepper.halts(status_i)) return NO__RULE;
    std::vector<std::uint32_t> heads(compiled_.tapes_);
    stepper.read_heads(status_i, heads.data());
    return stepper.find(status_i.state_, heads.data());
  }

  const MachineStatus& shown() const {
    if (following_) return *reinterpret_cast<const MachineStatus*>(branch_block_.data());
    return search_->front();
  }

  void take_branch_step(std::uint32_t rule_i, std::uint32_t k_i) {
    search_->make_child_along(shown(), rule_i, k_i, scratch_);
    branch_block_.swap(scratch_);
    branch_.push_back({rule_i, k_i});
  }

  // The branch's configuration after its steps, from where it started.
  void replay_branch() {
    branch_block_ = branch_start_;
    const std::vector<BranchStep> steps = std::move(branch_);
    branch_.clear();
    for (const BranchStep& step : steps) take_branch_step(step.rule_, step.k_);
  }

  bool step_branch(std::uint64_t count_i, const Breakpoints& breakpoints_i) {
    const Stepper<Cell> stepper(compiled_);
    for (std::uint64_t n = 0; n < count_i; ++n) {
      const MachineStatus& status = shown();
      const std::uint32_t rule = rule_of(status);
      if (n > 0 && (status.state_ == breakpoints_i.state_ ||
                    (rule != NO__RULE && rule == breakpoints_i.rule_))) {
        return true;
      }
      if (rule == NO__RULE || compiled_.alternatives(rule) > 1) return false;
      take_branch_step(rule, 1);
    }
    return false;
  }

  void append_trace(std::string& json_io, const MachineStatus& status_i,
                    std::uint64_t number_i) const;
  void append_waiting(std::string& json_io) const;
  void append_path(std::string& json_io) const;

  const NondeterministicTuringMachine& machine_;
  const CompiledMachine& compiled_;
  const FileData words_;
  const RunOptions options_;
  const RunIdentity identity_;
  const TracePrinter printer_;
  const Align align_;
  ConfigurationQueue initial_;
  SearchLimits limits_{};
  std::unique_ptr<Search<Cell>> search_;
  std::vector<TreeNode> tree_;
  TreeKeeper<Cell> keeper_;
  Outcome outcome_ = Outcome::cut_short;
  bool ended_ = false;
  bool out_of_memory_ = false;
  // The rule the search applied last, for the step a lone configuration took.
  std::uint32_t last_rule_ = NO__RULE;
  // The branch followed: the configuration it started from and its number in the search,
  // its steps, and the configuration they lead to.
  bool following_ = false;
  std::vector<std::uint64_t> branch_start_;
  std::uint64_t branch_start_number_ = 0;
  std::vector<BranchStep> branch_;
  std::vector<std::uint64_t> branch_block_;
  std::vector<std::uint64_t> scratch_;
};

// The fields of a view:
//   mode          "search" (breadth-first, as the program runs) or "branch" (followed)
//   number        the configuration's number in the search; along a branch the number of
//                 the one the branch started from
//   steps         along a branch, the steps taken from there
//   state         its state's position in the machine's states
//   depth         its level; levelEnd the first number of the next level, created the
//                 configurations made so far, takenUp those taken up
//   ended         "" while the run goes on, else its verdict; stop the bound that ended it
//   rule          the rule that applies to it (-1: it halts or none applies), and its
//                 alternatives
//   made          the parent, rule and alternative it was made by, where known
//   tapes         its cells and heads; trace its text as the full trace writes it
//   waiting       configurations not yet taken up in breadth-first order, from the next
//   tree          the configurations of the kept tree, -1 when it grew past what is kept
//   path          on acceptance by a nondeterministic machine, the witness path
template <typename Cell>
std::string SteppedRunOf<Cell>::view() const {
  const MachineStatus& status = shown();
  const std::uint64_t number = following_ ? branch_start_number_ : search_->front_number();
  const std::uint32_t rule = rule_of(status);
  std::string json = "{";
  append_text_field(json, "mode", following_ ? "branch" : "search");
  append_field(json, "number", std::int64_t(number));
  append_field(json, "steps", std::int64_t(branch_.size()));
  append_field(json, "state", status.state_);
  const StepFigures& figures = search_->figures();
  const bool next_level = figures.next_id_ == figures.next_level_start_;
  const std::uint64_t depth =
      next_level ? (figures.next_id_ == 0 ? 0 : figures.depth_ + 1) : figures.depth_;
  append_field(json, "depth", std::int64_t(following_ ? depth + branch_.size() : depth));
  append_field(json, "levelEnd",
               std::int64_t(next_level ? search_->created() : figures.next_level_start_));
  append_field(json, "created", std::int64_t(search_->created()));
  append_field(json, "takenUp", std::int64_t(search_->taken_up()));
  const std::string_view verdict = !ended_                         ? ""
                                   : outcome_ == Outcome::accepted ? "ACCEPTED"
                                   : outcome_ == Outcome::rejected ? "REJECTED"
                                                                   : "UNDECIDED";
  append_text_field(json, "ended", following_ ? "" : verdict);
  append_text_field(json, "stop",
                    out_of_memory_ ? "system memory" : stop_reason_name(search_->stop()));
  append_field(json, "halts", Stepper<Cell>(compiled_).halts(status) ? 1 : 0);
  append_field(json, "rule", rule == NO__RULE ? NONE : std::int64_t(rule));
  append_field(json, "alternatives", rule == NO__RULE ? 0 : compiled_.alternatives(rule));
  append_key(json, "made");
  if (following_ && !branch_.empty()) {
    json += "{\"rule\":" + std::string(decimal(branch_.back().rule_).view()) +
            ",\"alternative\":" + std::string(decimal(branch_.back().k_).view()) + "}";
  } else if (!following_ && number < tree_.size() && number > 0) {
    const TreeNode& node = tree_[number];
    json += "{\"parent\":" + std::string(decimal(node.parent_).view()) +
            ",\"rule\":" + std::string(decimal(node.rule_).view()) +
            ",\"alternative\":" + std::string(decimal(node.alternative_).view()) + "}";
  } else if (!following_ && number > 0 && !compiled_.nondeterministic_ && last_rule_ != NO__RULE) {
    json += "{\"rule\":" + std::string(decimal(last_rule_).view()) + ",\"alternative\":1}";
  } else {
    json += "null";
  }
  append_tapes<Cell>(json, status, compiled_.tapes_);
  append_trace(json, status, number);
  append_waiting(json);
  append_field(json, "tree", tree_.empty() ? NONE : std::int64_t(tree_.size()));
  append_path(json);
  json += '}';
  return json;
}

template <typename Cell>
void SteppedRunOf<Cell>::append_trace(std::string& json_io, const MachineStatus& status_i,
                                      std::uint64_t number_i) const {
  std::string text;
  {
    Output o(&text);
    o.set_align(align_);
    if (!following_) {
      printer_.show_configuration<Cell>(o, number_i, decimal(number_i).view(), status_i);
      const std::uint32_t rule = rule_of(status_i);
      if (Stepper<Cell>(compiled_).halts(status_i)) {
        printer_.show_success(o, status_i);
      } else {
        printer_.show_applied_rules(o, rule);
        if (rule == NO__RULE) {
          std::vector<std::uint32_t> heads(compiled_.tapes_);
          Stepper<Cell>(compiled_).read_heads(status_i, heads.data());
          printer_.show_dead_end(o, status_i, heads.data());
        }
      }
    } else {
      const std::uint32_t rule = rule_of(status_i);
      if (rule != NO__RULE) printer_.show_applied_rules(o, rule);
    }
    o.flush();
  }
  if (text.size() > VIEW__MOST_TRACE_BYTES) {
    const std::size_t left = text.size() - VIEW__MOST_TRACE_BYTES;
    text.resize(VIEW__MOST_TRACE_BYTES);
    text += "\n\t[... " + std::string(decimal(left).view()) + " characters more ...]\n";
  }
  append_text_field(json_io, "trace", text);
}

template <typename Cell>
void SteppedRunOf<Cell>::append_waiting(std::string& json_io) const {
  append_key(json_io, "waiting");
  json_io += '[';
  bool first = true;
  if (!ended_ && !following_) {
    search_->visit_waiting(
        VIEW__MOST_WAITING, [&](std::uint64_t number_i, const MachineStatus& status_i) {
          json_io += first ? "{" : ",{";
          first = false;
          append_field(json_io, "number", std::int64_t(number_i));
          append_field(json_io, "state", status_i.state_);
          append_key(json_io, "heads");
          json_io += '[';
          for (std::size_t j = 0; j < compiled_.tapes_; ++j) {
            if (j > 0) json_io += ',';
            append_json_number(json_io, status_i.head_symbol<Cell>(status_i.tapes()[j]));
          }
          json_io += "]}";
        });
  }
  json_io += ']';
}

template <typename Cell>
void SteppedRunOf<Cell>::append_path(std::string& json_io) const {
  append_key(json_io, "path");
  if (following_ || outcome_ != Outcome::accepted || !compiled_.nondeterministic_) {
    json_io += "null";
    return;
  }
  // The branch of the accepted configuration, taken again from the initial one: every
  // configuration on it, numbered where the tree has it.
  const MachineStatus& accepted = search_->front();
  BranchReader branch(compiled_.branch(accepted), accepted.branch_bytes_);
  const Stepper<Cell> stepper(compiled_);
  std::vector<std::uint64_t> block(initial_.held_bytes() / sizeof(std::uint64_t));
  std::memcpy(block.data(), initial_.front(), initial_.held_bytes());
  std::vector<std::uint64_t> next;
  std::vector<std::uint32_t> on_tree;
  for (std::uint32_t at = std::uint32_t(search_->front_number());
       at < tree_.size() && at != TreeNode::NO__PARENT; at = tree_[at].parent_) {
    on_tree.push_back(at);
  }
  std::reverse(on_tree.begin(), on_tree.end());
  json_io += '[';
  for (std::size_t step = 0;; ++step) {
    const auto& status = *reinterpret_cast<const MachineStatus*>(block.data());
    if (step < VIEW__MOST_PATH_STEPS) {
      json_io += step == 0 ? "{" : ",{";
      append_field(json_io, "number", step < on_tree.size() ? std::int64_t(on_tree[step]) : NONE);
      append_field(json_io, "state", status.state_);
    }
    if (branch.done()) {
      if (step < VIEW__MOST_PATH_STEPS) json_io += '}';
      break;
    }
    const std::uint32_t k = branch.next();
    const std::uint32_t rule = rule_of(status);
    TM_ASSERT(rule != NO__RULE && "every configuration of a branch but its last has a rule");
    if (step < VIEW__MOST_PATH_STEPS) {
      append_field(json_io, "rule", rule);
      append_field(json_io, "alternative", k);
      json_io += '}';
    }
    search_->make_child_along(status, rule, k, next);
    block.swap(next);
  }
  json_io += ']';
}

template <typename Cell>
std::string SteppedRunOf<Cell>::tree_dot() const {
  if (tree_.empty() || following_) return {};
  RunResult result;
  result.tree_ = tree_;
  if (ended_) {
    result.verdict_ = outcome_ == Outcome::accepted   ? "ACCEPTED"
                      : outcome_ == Outcome::rejected ? "REJECTED"
                                                      : "UNDECIDED";
  }
  return computation_tree_text(machine_, identity_, result, PictureOrigin{"metafile", 1});
}

template <typename Cell>
FinishedRun SteppedRunOf<Cell>::finish(
    const std::function<void(const RunProgress&)>& progress_i) const {
  RunOptions options = options_;
  options.trace_ = TraceMode::none;
  options.space_time_ = true;
  options.tree_limit_ = 0;
  options.threads_ = 1;
  options.progress_ = progress_i;
  FinishedRun finished;
  Output o(&finished.text);
  OutputRedirect redirect(o);
  RunResult result = process_input_words(machine_, words_, options, identity_);
  o.flush();
  finished.picture = std::move(result.space_time_);
  finished.verdict = result.verdict_;
  return finished;
}

}  // namespace

std::string json_text(std::string_view text_i) {
  std::string json = "\"";
  json.reserve(text_i.size() + 2);
  for (std::size_t i = 0; i < text_i.size(); ++i) {
    const auto c = static_cast<unsigned char>(text_i[i]);
    if (c == '"' || c == '\\') {
      json += '\\';
      json += char(c);
    } else if (c == '\n') {
      json += "\\n";
    } else if (c == '\t') {
      json += "\\t";
    } else if (c < 0x20 || c >= 0x80) {
      // Bytes beyond ASCII go as their own code points: the text reaches the page byte
      // for byte whatever it holds.
      constexpr char DIGITS[] = "0123456789abcdef";
      json += "\\u00";
      json += DIGITS[c >> 4];
      json += DIGITS[c & 0xF];
    } else {
      json += char(c);
    }
  }
  json += '"';
  return json;
}

std::string SteppedMachine::description() const {
  const NondeterministicTuringMachine& m = machine();
  const CompiledMachine& compiled = m.compiled();
  std::string json = "{";
  append_field(json, "tapes", std::int64_t(compiled.tapes_));
  append_field(json, "nondeterministic", m.is_actually_nondeterministic() ? 1 : 0);
  append_field(json, "sets", std::int64_t(sets()));
  append_key(json, "states");
  json += '[';
  const std::vector<symbol_t> states = m.get_all_states();
  for (std::size_t i = 0; i < states.size(); ++i) {
    if (i > 0) json += ',';
    json += "{\"name\":" + json_text(states[i]) +
            ",\"halting\":" + (compiled.halting_[i] != 0 ? "1" : "0") + "}";
  }
  json += ']';
  append_key(json, "symbols");
  json += '[';
  for (std::size_t id = 0; id < compiled.is_blank_.size(); ++id) {
    if (id > 0) json += ',';
    json += "{\"text\":" + json_text(m.symbol_text(std::uint32_t(id))) +
            ",\"blank\":" + (compiled.is_blank_[id] != 0 ? "1" : "0") + "}";
  }
  json += ']';
  // Each rule's state, and each of its alternatives' next state and line as the trace
  // writes it.
  std::unordered_map<std::string_view, std::size_t> state_number;
  for (std::size_t i = 0; i < states.size(); ++i) state_number.emplace(states[i], i);
  append_field(json, "ruleCount", std::int64_t(compiled.rules()));
  append_key(json, "rules");
  json += '[';
  std::string scratch;
  std::size_t r = 0;
  // A definition of very many rules is stepped without their texts.
  const bool listed = compiled.next_states_.size() <= DESCRIPTION__MOST_ALTERNATIVES;
  for (const auto& [lhs, alternatives] : m.transitions()) {
    if (!listed) break;
    json += r == 0 ? "{" : ",{";
    append_field(json, "from", std::int64_t(state_number.at(lhs.get_state())));
    append_key(json, "alternatives");
    json += '[';
    for (std::uint32_t k = 1; k <= alternatives.size(); ++k) {
      const std::uint32_t alternative = compiled.first_alternative_[r] + k - 1;
      json += k == 1 ? "{" : ",{";
      append_field(json, "to", compiled.next_states_[alternative]);
      append_text_field(json, "text", m.rule_line(r, k, scratch));
      json += '}';
    }
    json += "]}";
    ++r;
  }
  json += ']';
  // A diagram too large to lay out in a page is not made.
  const bool drawn = compiled.next_states_.size() <= DIAGRAM__MOST_ALTERNATIVES &&
                     states.size() <= DIAGRAM__MOST_ALTERNATIVES;
  append_text_field(
      json, "diagram",
      drawn ? state_diagram_text(m, hand_over_.serial_no, PictureOrigin{"metafile", 1}) : "");
  json += '}';
  return json;
}

std::unique_ptr<SteppedRun> SteppedMachine::start(std::size_t set_i) const {
  TM_ASSERT(set_i < sets());
  const NondeterministicTuringMachine& m = machine();
  const FileData& words = *hand_over_.sets[set_i];
  FileData checked = words;
  std::vector<std::int32_t> init_pos;
  const RunIdentity identity{hand_over_.serial_no, std::uint32_t(set_i + 1)};
  Output& o = out();
  o << line_end;
  if (!m.check_input_words(checked, init_pos)) return nullptr;
  // The trace pads its cells on the side the program's output chose before the run.
  m.show_input_words(checked, init_pos, run_label(m, identity, false));
  o << line_end << line_end;
  m.make_trace_texts();
  const Align align = o.align();
  const RunOptions& options = hand_over_.options;
  switch (m.compiled().cell_bytes_) {
    case 1:
      return std::make_unique<SteppedRunOf<std::uint8_t>>(m, words, checked, init_pos, options,
                                                          identity, align);
    case 2:
      return std::make_unique<SteppedRunOf<std::uint16_t>>(m, words, checked, init_pos, options,
                                                           identity, align);
    default:
      return std::make_unique<SteppedRunOf<std::uint32_t>>(m, words, checked, init_pos, options,
                                                           identity, align);
  }
}

}  // namespace tesselite
