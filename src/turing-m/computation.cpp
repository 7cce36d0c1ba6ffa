#include <algorithm>

#include "common/check.h"
#include "common/message.h"
#include "common/output.h"
#include "interrupt/interrupt.h"
#include "turing-m/machine.h"

namespace tesselite {

namespace {

constexpr std::string_view SOURCE_UNIT_NAME = "turing-m";

}  // namespace

bool NondeterministicTuringMachine::process_input_words(const FileData& input_words_i,
                                                        const std::string& caption_i) {
  Output& o = out();
  if (!caption_i.empty()) o << "\t===== " << caption_i << " =====" << line_end;
  if (!check_results_) {
    REPORT_AFTER_BLANK_LINE(fatal, "Invalid Nondeterministic Turing Machine definition");
    return false;
  }

  FileData input_words = input_words_i;
  std::vector<std::int32_t> init_pos;
  o << line_end;
  if (!check_input_words(input_words, init_pos)) {
    show_input_words(input_words, init_pos, false);
    REPORT_AFTER_BLANK_LINE(fatal, "Invalid input words");
    ++input_no_;
    return false;
  }
  init_run();
  show_input_words(input_words, init_pos, true);
  set_initial_configuration(input_words, init_pos);

  const std::string label = run_label(false);
  o << line_end << line_end << "\t##### " << label << "Processing #####" << line_end;

  std::uint32_t found = MachineStatus::NO__RULE;
  std::size_t number = 0;
  bool accepted = false;
  bool cut_short = false;
  std::vector<std::uint32_t> symbols(init_tapes_.size());
  while (next_id_s < total_configurations()) {
    if (reached_a_limit()) {
      cut_short = true;
      break;
    }
    const MachineStatus& current = status_at_next_id();
    for (std::size_t j = 0; j < symbols.size(); ++j) {
      symbols[j] = current.tapes_[j].get_head_symbol_id();
    }
    show_configuration(label, number);
    if ((state_kinds_[current.state_] & HALTING__KIND) != 0) {
      o << '\t' << label << "Success : Current state (" << all_states_[current.state_]
        << ") is halting one" << line_end << line_end << line_end;
      accepted = true;
      break;
    }
    found = find_rule(symbols);
    if (found != MachineStatus::NO__RULE && !expansion_fits(found)) {
      cut_short = true;
      break;
    }
    const bool expanded = make_step(found);
    show_applied_rules(label, found);
    if (!expanded) {
      show_dead_end(label, symbols);
      ++next_id_s;
    }
    drop_taken_up();
    ++number;
  }

  // A search cut short has not shown that the words are rejected.
  show_verdict(accepted ? "ACCEPTED" : cut_short ? "UNDECIDED" : "REJECTED");
  output_size_ = compute_output_size();
  space_used_ = compute_space_used();
  show_resource_report();
  show_statistics();
  return accepted;
}

std::uint32_t NondeterministicTuringMachine::find_rule(
    const std::vector<std::uint32_t>& symbols_i) {
  pack_key(lookup_key_, status_at_next_id().state_, symbols_i);
  const auto rule = rule_of_key_.find(lookup_key_);
  return rule == rule_of_key_.end() ? MachineStatus::NO__RULE : rule->second;
}

bool NondeterministicTuringMachine::expansion_fits(std::uint32_t found_i) const {
  // A child takes what its parent takes, and a cell and an alternative number more.
  const MachineStatus& parent = status_at_next_id();
  const std::size_t child_bytes =
      bytes_of(parent) + parent.tapes_.size() * sizeof(std::uint32_t) + 8;
  if (held_bytes_ + compiled_rules_[found_i].size() * child_bytes <= held_bytes_limit_) return true;
  report_memory_limit();
  return false;
}

void NondeterministicTuringMachine::report_memory_limit() const {
  REPORT(warning, "Computation stopped : limit of " + to_text(held_bytes_limit_) +
                      " bytes held by configurations reached");
}

bool NondeterministicTuringMachine::make_step(std::uint32_t found_i) {
  if (found_i == MachineStatus::NO__RULE) return false;
  TM_ASSERT(found_i < transition_times_.size());
  ++transition_times_[found_i];

  // Appending to a deque leaves references to its elements valid. The parent is not
  // read again once expanded, so its last child takes over its tapes and branch text.
  MachineStatus& parent = cur_status_[next_id_s - dropped_configurations_];
  TM_ASSERT(&parent == &status_at_next_id());
  held_bytes_ -= bytes_of(parent);
  const std::uint32_t step_no = last_status().step_no_ + 1;
  const std::vector<CompiledAlternative>& alternatives = compiled_rules_[found_i];
  for (std::uint32_t k = 1; k <= alternatives.size(); ++k) {
    const CompiledAlternative& alternative = alternatives[k - 1];
    const bool last_child = k == alternatives.size();
    MachineStatus& child = cur_status_.emplace_back();
    child.depth_ = parent.depth_ + 1;
    time_used_ = std::max<std::uint64_t>(time_used_, child.depth_);
    child.step_no_ = step_no;
    child.tapes_ = last_child ? std::move(parent.tapes_) : parent.tapes_;
    child.applied_rule_ = found_i;
    child.alternative_no_ = k;
    child.state_ = alternative.next_state_;
    for (std::size_t j = 0; j < child.tapes_.size(); ++j) {
      child.tapes_[j].set_head_symbol_id(alternative.writes_[j].symbol_id_);
      child.tapes_[j].shift_head(alternative.writes_[j].shift_);
    }
    if (actually_nondeterministic_) {
      if (last_child) {
        child.branch_text_ = std::move(parent.branch_text_);
      } else {
        child.branch_text_.reserve(parent.branch_text_.size() + 4);
        child.branch_text_ = parent.branch_text_;
      }
      if (!child.branch_text_.empty()) child.branch_text_ += '-';
      child.branch_text_ += decimal(k).view();
    }
    held_bytes_ += bytes_of(child);
  }
  // What is left of the parent until it is dropped.
  held_bytes_ += bytes_of(parent);
  ++next_id_s;
  return true;
}

bool NondeterministicTuringMachine::reached_a_limit() const {
  if (interrupted()) {
    REPORT(warning, "Computation interrupted : " + signal_name(interrupting_signal_s));
    return true;
  }
  if (total_configurations() >= configuration_limit_) {
    REPORT(warning, "Computation stopped : limit of " + to_text(configuration_limit_) +
                        " configurations reached");
    return true;
  }
  if (held_bytes_ >= held_bytes_limit_) {
    report_memory_limit();
    return true;
  }
  return false;
}

std::size_t NondeterministicTuringMachine::bytes_of(const MachineStatus& status_i) {
  // What the allocator keeps beside each block it hands out.
  constexpr std::size_t ALLOCATION__OVERHEAD = 16;
  std::size_t bytes =
      sizeof(MachineStatus) + ALLOCATION__OVERHEAD + status_i.branch_text_.capacity();
  for (const Tape& tape : status_i.tapes_) {
    const std::size_t cells = tape.get_left_semi_tape_size() + tape.get_right_semi_tape_size();
    bytes += sizeof(Tape) + 2 * ALLOCATION__OVERHEAD + (cells + 1) * sizeof(std::uint32_t);
  }
  return bytes;
}

void NondeterministicTuringMachine::drop_taken_up() {
  while (cur_status_.size() > 1 && dropped_configurations_ < next_id_s) {
    held_bytes_ -= bytes_of(cur_status_.front());
    cur_status_.pop_front();
    ++dropped_configurations_;
  }
}

const MachineStatus& NondeterministicTuringMachine::status_at_next_id() const {
  TM_ASSERT(!cur_status_.empty());
  TM_ASSERT(next_id_s >= dropped_configurations_ && next_id_s < total_configurations());
  return cur_status_[next_id_s - dropped_configurations_];
}

const MachineStatus& NondeterministicTuringMachine::last_status() const {
  TM_ASSERT(!cur_status_.empty());
  return cur_status_.back();
}

bool NondeterministicTuringMachine::get_next_id(std::uint32_t& next_id_o) const {
  TM_ASSERT(!cur_status_.empty());
  next_id_o = next_id_s;
  return next_id_s < total_configurations();
}

std::uint64_t NondeterministicTuringMachine::compute_output_size() const {
  std::uint64_t size = 0;
  for (const Tape& tape : last_status().tapes_) size += tape.get_output_word_size();
  return size;
}

std::uint64_t NondeterministicTuringMachine::compute_space_used() const {
  std::uint64_t cells = 0;
  for (const Tape& tape : last_status().tapes_) cells += tape.get_total_visited_cells();
  return cells;
}

std::string NondeterministicTuringMachine::run_label(bool long_i) const {
  if (long_i) {
    return std::string("< ") + (actually_nondeterministic_ ? "N" : "D") + "TM #" +
           to_text(serial_no_) + ", Input #" + to_text(input_no_) + " > ";
  }
  return "< Run " + to_text(serial_no_) + "." + to_text(input_no_) + " > ";
}

}  // namespace tesselite
