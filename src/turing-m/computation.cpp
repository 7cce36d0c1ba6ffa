#include <algorithm>
#include <new>

#include "common/check.h"
#include "common/message.h"
#include "common/output.h"
#include "interrupt/interrupt.h"
#include "turing-m/machine.h"

namespace tesselite {

namespace {

constexpr std::string_view SOURCE_UNIT_NAME = "turing-m";

// Room for a cell on each side of a tape: enough for any one move of its head.
constexpr std::size_t CHILD__ROOM = 1;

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
    // No run: nothing is left to report of one.
    report_ = RunReport{};
    return false;
  }
  init_run();
  show_input_words(input_words, init_pos, true);
  Outcome outcome = Outcome::cut_short;
  bool out_of_memory = false;
  try {
    set_initial_configuration(input_words, init_pos);
    // The first configuration holds the words now; the edited copy goes before the search.
    input_words = FileData();
    const std::string label = run_label(false);
    o << line_end << line_end << "\t##### " << label << "Processing #####" << line_end;
    make_trace_texts(label);
    // Cells are as wide as the alphabet needs; each width has its own loop.
    outcome = cell_bytes_ == 1   ? compute<std::uint8_t>()
              : cell_bytes_ == 2 ? compute<std::uint16_t>()
                                 : compute<std::uint32_t>();
  } catch (const std::bad_alloc&) {
    // The queue is left as it was before the allocation that failed. All but the
    // configuration created last, which the figures need, go at once.
    out_of_memory = true;
    while (configurations_.size() > 1) {
      configurations_.pop_front(
          reinterpret_cast<const MachineStatus*>(configurations_.front())->bytes_);
      ++dropped_configurations_;
    }
  }
  if (options_.trace_ == TraceMode::last && !configurations_.empty()) show_last(outcome);
  if (out_of_memory) {
    REPORT(warning, "Computation stopped : the system ran out of memory");
    report_.stop_ = StopReason::memory;
  } else if (outcome == Outcome::cut_short) {
    report_limit();
  }

  // A search cut short has not shown that the words are rejected.
  report_.verdict_ = outcome == Outcome::accepted   ? "ACCEPTED"
                     : outcome == Outcome::rejected ? "REJECTED"
                                                    : "UNDECIDED";
  show_verdict(report_.verdict_);
  finish_report();
  show_resource_report();
  show_statistics();
  return outcome == Outcome::accepted;
}

template <typename Cell>
NondeterministicTuringMachine::Outcome NondeterministicTuringMachine::compute() {
  const bool show_all = options_.trace_ == TraceMode::full;
  DecimalCounter number_text;
  while (next_id_s < total_configurations()) {
    if (interrupted()) {
      report_.stop_ = StopReason::interruption;
      return Outcome::cut_short;
    }
    if (total_configurations() >= options_.configuration_limit_) {
      report_.stop_ = StopReason::configurations;
      return Outcome::cut_short;
    }
    if (held_bytes() >= options_.held_bytes_limit_) {
      report_.stop_ = StopReason::memory;
      return Outcome::cut_short;
    }
    if (options_.progress_ && taken_up_ - progress_taken_up_ >= PROGRESS__STEPS) {
      report_progress();
    }
    if (!keeps_tree() && configurations_.size() == 1 && rule_index_.is_dense()) {
      const std::uint64_t most = options_.progress_ ? PROGRESS__STEPS : UINT64_MAX;
      if (show_all) {
        step_alone<Cell, true>(most, number_text);
      } else {
        step_alone<Cell, false>(most, number_text);
      }
      // A bound reached, or progress due, is seen to at the top of the loop; anything else
      // that stopped the steps is the general case below.
      if (total_configurations() >= options_.configuration_limit_ ||
          (options_.progress_ && taken_up_ - progress_taken_up_ >= PROGRESS__STEPS)) {
        continue;
      }
    }
    if (next_id_s == next_level_start_) {
      // Every configuration of the level just begun exists, and none deeper.
      if (next_id_s != 0) ++depth_;
      next_level_start_ = total_configurations();
    }
    const MachineStatus& current = status_at_next_id();
    read_head_symbols<Cell>(current);
    ++taken_up_;
    if (show_all) show_configuration<Cell>(next_id_s, number_text.view(), current);
    if ((state_kinds_[current.state_] & HALTING__KIND) != 0) {
      if (show_all) show_success(current);
      if (keeps_tree()) report_.tree_[next_id_s].fate_ = NodeFate::accepted;
      return Outcome::accepted;
    }
    const std::uint32_t found = find_rule(current.state_, head_symbols_);
    if (found != NO__RULE && !expansion_fits<Cell>(found)) {
      report_.stop_ = StopReason::memory;
      return Outcome::cut_short;
    }
    if (found == NO__RULE) {
      if (show_all) {
        show_applied_rules(found);
        show_dead_end(current, head_symbols_);
      }
      if (keeps_tree()) report_.tree_[next_id_s].fate_ = NodeFate::dead_end;
      ++next_id_s;
    } else {
      // The expansion may reuse the block of `current`: it is not read again.
      make_step<Cell>(found);
      if (show_all) show_applied_rules(found);
    }
    drop_taken_up();
    number_text.increment();
  }
  return Outcome::rejected;
}

void NondeterministicTuringMachine::show_last(Outcome outcome_i) {
  // The configuration taken up last, or the one at which a bound stopped the run, is
  // the front of the queue: a rejected run ends on the one created last.
  const MachineStatus& status = *reinterpret_cast<const MachineStatus*>(configurations_.front());
  const std::size_t number = dropped_configurations_;
  const Decimal number_text = decimal(number);
  if (cell_bytes_ == 1) {
    read_head_symbols<std::uint8_t>(status);
    show_configuration<std::uint8_t>(number, number_text.view(), status);
  } else if (cell_bytes_ == 2) {
    read_head_symbols<std::uint16_t>(status);
    show_configuration<std::uint16_t>(number, number_text.view(), status);
  } else {
    read_head_symbols<std::uint32_t>(status);
    show_configuration<std::uint32_t>(number, number_text.view(), status);
  }
  if (outcome_i == Outcome::accepted) show_success(status);
  if (outcome_i == Outcome::rejected) {
    show_applied_rules(NO__RULE);
    show_dead_end(status, head_symbols_);
  }
}

void NondeterministicTuringMachine::finish_report() {
  report_.created_ = total_configurations();
  report_.taken_up_ = taken_up_;
  output_size_ = configurations_.empty() ? 0 : compute_output_size();
  space_used_ = configurations_.empty() ? 0 : compute_space_used();
  report_.output_words_.assign(init_tapes_.size(), {});
  report_.output_non_blank_cells_.assign(init_tapes_.size(), 0);
  report_.final_state_ = {};
  if (configurations_.empty()) return;
  const MachineStatus& last = last_status();
  report_.final_state_ = all_states_[last.state_];
  const std::uint8_t* const is_blank = init_tapes_.front().alphabets().is_blank_.data();
  for (std::size_t j = 0; j < init_tapes_.size(); ++j) {
    const TapeLayout& t = last.tapes()[j];
    FileRow& word = report_.output_words_[j];
    const auto add = [&](const auto* cells) {
      const WordBounds bounds = output_word_bounds(cells, t.size_, is_blank);
      word.reserve(bounds.end_ - bounds.first_, bounds.end_ - bounds.first_);
      std::uint64_t non_blank = 0;
      for (std::size_t i = bounds.first_; i < bounds.end_; ++i) {
        word.push_back(symbol_text(cells[i]));
        non_blank += is_blank[cells[i]] == 0 ? 1 : 0;
      }
      report_.output_non_blank_cells_[j] = non_blank;
    };
    if (cell_bytes_ == 1) add(last.cells<std::uint8_t>(t));
    if (cell_bytes_ == 2) add(last.cells<std::uint16_t>(t));
    if (cell_bytes_ == 4) add(last.cells<std::uint32_t>(t));
  }
  if (keeps_tree() && report_.stop_ != StopReason::none && next_id_s < report_.tree_.size()) {
    report_.tree_[next_id_s].fate_ = NodeFate::stopped;
  }
  if (!keeps_tree()) report_.tree_.clear();
}

template <typename Cell, bool SHOW>
void NondeterministicTuringMachine::step_alone(std::uint64_t most_i,
                                               DecimalCounter& number_text_io) {
  // The plain case of a lone configuration, a rule of one alternative and room in its
  // block, with what it reads held in locals: cell writes may alias any member. The trace,
  // when shown, is written as the general loop writes it.
  MachineStatus& status = *reinterpret_cast<MachineStatus*>(configurations_.front());
  TapeLayout* const tapes = status.tapes();
  const std::size_t tape_count = init_tapes_.size();
  const RuleIndex& index = rule_index_;
  const std::uint32_t* const dense = index.dense_table();
  std::uint32_t* const heads = head_symbols_.data();
  const std::uint32_t* const first_alternative = first_alternative_.data();
  const TapeWrite* const writes = writes_.data();
  const std::uint32_t* const next_states = next_states_.data();
  const std::uint8_t* const state_kinds = state_kinds_.data();
  std::uint64_t* const counts = transition_times_.data();
  const Alphabets& alphabets = init_tapes_.front().alphabets();
  const BlankCells<Cell> blanks{Cell(alphabets.blank_id_), alphabets.is_blank_.data()};
  const std::size_t limit = options_.configuration_limit_;
  const bool branches = actually_nondeterministic_;
  std::size_t id = next_id_s;
  std::size_t next_level = next_level_start_;
  std::uint64_t depth = depth_;
  std::uint64_t taken_up = taken_up_;
  std::uint32_t state = status.state_;
  const std::uint64_t last = taken_up + most_i < taken_up ? UINT64_MAX : taken_up + most_i;
  // Configuration `id` is the only one: id + 1 have been created.
  while (id + 1 < limit && taken_up < last && (state_kinds[state] & HALTING__KIND) == 0 &&
         !interrupted()) {
    for (std::size_t j = 0; j < tape_count; ++j) {
      heads[j] = status.cells<Cell>(tapes[j])[tapes[j].head_index() - tapes[j].begin_];
    }
    const std::uint32_t rule = dense[index.dense_index(state, heads)];
    if (rule == NO__RULE) break;
    const std::uint32_t alternative = first_alternative[rule];
    if (first_alternative[rule + 1] - alternative != 1) break;
    const TapeWrite* write = writes + std::size_t(alternative) * tape_count;
    bool room = !branches;
    for (std::size_t j = 0; j < tape_count && room; ++j)
      room = !tapes[j].needs_room_for(write[j].shift_);
    if (!room) break;

    if constexpr (SHOW) {
      status.state_ = state;
      show_configuration<Cell>(id, number_text_io.view(), status);
    }
    // Taken up, and expanded in place.
    if (id == next_level) {
      if (id != 0) ++depth;
      next_level = id + 1;
    }
    ++taken_up;
    ++counts[rule];
    for (std::size_t j = 0; j < tape_count; ++j) {
      TapeLayout& t = tapes[j];
      Cell* region = status.region<Cell>(t);
      region[t.head_index()] = Cell(write[j].symbol_id_);
      move_head(t, region, write[j].shift_, blanks);
    }
    state = next_states[alternative];
    ++id;
    if constexpr (SHOW) {
      show_applied_rules(rule);
      number_text_io.increment();
    }
  }
  status.state_ = state;
  time_used_ = std::max<std::uint64_t>(time_used_, depth + (id > next_id_s ? 1 : 0));
  dropped_configurations_ += id - next_id_s;
  next_id_s = std::uint32_t(id);
  next_level_start_ = next_level;
  depth_ = std::uint32_t(depth);
  taken_up_ = taken_up;
}

void NondeterministicTuringMachine::report_progress() {
  progress_taken_up_ = taken_up_;
  options_.progress_({trace_.label_, total_configurations(), taken_up_, depth_, held_bytes()});
}

std::uint32_t NondeterministicTuringMachine::find_rule(
    std::uint32_t state_i, const std::vector<std::uint32_t>& symbols_i) const {
  return rule_index_.find(state_i, symbols_i.data());
}

template <typename Cell>
std::size_t NondeterministicTuringMachine::block_bytes(const MachineStatus& parent_i,
                                                       std::size_t room_i,
                                                       std::size_t branch_room_i) const {
  std::size_t bytes = sizeof(MachineStatus) + init_tapes_.size() * sizeof(TapeLayout);
  const TapeLayout* tapes = parent_i.tapes();
  for (std::size_t j = 0; j < init_tapes_.size(); ++j) {
    bytes += region_bytes((tapes[j].size_ + 2 * room_i) * sizeof(Cell));
  }
  return ConfigurationQueue::aligned(bytes + parent_i.branch_bytes_ + branch_room_i);
}

template <typename Cell>
bool NondeterministicTuringMachine::expansion_fits(std::uint32_t found_i) const {
  const std::size_t children = first_alternative_[found_i + 1] - first_alternative_[found_i];
  const std::size_t child_bytes =
      block_bytes<Cell>(status_at_next_id(), CHILD__ROOM, branch_room(std::uint32_t(children)));
  return held_bytes() + children * child_bytes <= options_.held_bytes_limit_;
}

template <typename Cell>
bool NondeterministicTuringMachine::make_step(std::uint32_t found_i) {
  if (found_i == NO__RULE) return false;
  TM_ASSERT(found_i < transition_times_.size());
  ++transition_times_[found_i];

  const std::uint32_t first = first_alternative_[found_i];
  const std::uint32_t count = first_alternative_[found_i + 1] - first;
  TM_ASSERT(count > 0);
  time_used_ = std::max<std::uint64_t>(time_used_, depth_ + 1);
  if (count == 1 && configurations_.size() == 1) {
    // The parent is the only configuration and is not read again: its one child takes
    // its block, moving to a larger one only when it has no room left.
    MachineStatus* status = reinterpret_cast<MachineStatus*>(configurations_.front());
    if (!has_room_for<Cell>(*status, first)) {
      std::size_t cells = 0;
      for (std::size_t j = 0; j < init_tapes_.size(); ++j) {
        cells = std::max<std::size_t>(cells, status->tapes()[j].size_);
      }
      // Room in proportion to what the block holds keeps a long walk outwards, or a long
      // branch, at a constant cost per step.
      MachineStatus& moved = push_copy<Cell>(
          *status, cells / 2 + 8, actually_nondeterministic_ ? status->branch_bytes_ + 64 : 0);
      configurations_.pop_front(status->bytes_);
      status = &moved;
    }
    apply<Cell>(*status, first, 1);
    ++dropped_configurations_;
    if (keeps_tree()) add_tree_node<Cell>(next_id_s, found_i, 1);
  } else {
    // Blocks already in the queue stay where they are while children are appended.
    const MachineStatus& parent = status_at_next_id();
    for (std::uint32_t k = 1; k <= count; ++k) {
      MachineStatus& child = push_copy<Cell>(parent, CHILD__ROOM, branch_room(k));
      apply<Cell>(child, first + k - 1, k);
      if (keeps_tree()) add_tree_node<Cell>(next_id_s, found_i, k);
    }
  }
  if (keeps_tree()) report_.tree_[next_id_s].fate_ = NodeFate::expanded;
  ++next_id_s;
  return true;
}

template <typename Cell>
void NondeterministicTuringMachine::add_tree_node(std::uint32_t parent_i, std::uint32_t rule_i,
                                                  std::uint32_t alternative_i) {
  if (report_.tree_.size() >= options_.tree_limit_) {
    report_.tree_ = {};
    return;
  }
  const MachineStatus& child = last_status();
  TreeNode& node = report_.tree_.emplace_back();
  node.parent_ = parent_i;
  node.rule_ = rule_i;
  node.alternative_ = alternative_i;
  node.state_ = child.state_;
  read_head_symbols<Cell>(child);
  node.head_symbols_ = head_symbols_;
}

template <typename Cell>
bool NondeterministicTuringMachine::has_room_for(const MachineStatus& status_i,
                                                 std::uint32_t alternative_i) const {
  const TapeLayout* tapes = status_i.tapes();
  const TapeWrite* writes = &writes_[std::size_t(alternative_i) * init_tapes_.size()];
  for (std::size_t j = 0; j < init_tapes_.size(); ++j) {
    if (tapes[j].needs_room_for(writes[j].shift_)) return false;
  }
  return status_i.bytes_ - branch_offset<Cell>(status_i) - status_i.branch_bytes_ >= branch_room(1);
}

template <typename Cell>
MachineStatus& NondeterministicTuringMachine::push_copy(const MachineStatus& parent_i,
                                                        std::size_t room_i,
                                                        std::size_t branch_room_i) {
  const std::size_t bytes = block_bytes<Cell>(parent_i, room_i, branch_room_i);
  TM_ASSERT(bytes <= UINT32_MAX);
  std::byte* block = configurations_.push_back(bytes);
  MachineStatus& child = *new (block) MachineStatus(parent_i);
  child.bytes_ = std::uint32_t(bytes);
  const std::size_t tapes = init_tapes_.size();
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
              reinterpret_cast<const std::byte*>(&parent_i) + branch_offset<Cell>(parent_i),
              parent_i.branch_bytes_);
  return child;
}

template <typename Cell>
void NondeterministicTuringMachine::apply(MachineStatus& status_io, std::uint32_t alternative_i,
                                          std::uint32_t k_i) const {
  const Alphabets& alphabets = init_tapes_.front().alphabets();
  const BlankCells<Cell> blanks{Cell(alphabets.blank_id_), alphabets.is_blank_.data()};
  status_io.state_ = next_states_[alternative_i];
  const TapeWrite* writes = &writes_[std::size_t(alternative_i) * init_tapes_.size()];
  TapeLayout* tapes = status_io.tapes();
  for (std::size_t j = 0; j < init_tapes_.size(); ++j) {
    TapeLayout& t = tapes[j];
    Cell* region = status_io.region<Cell>(t);
    region[t.head_index()] = Cell(writes[j].symbol_id_);
    move_head(t, region, writes[j].shift_, blanks);
  }
  if (!actually_nondeterministic_) return;
  const std::size_t offset = branch_offset<Cell>(status_io);
  auto* branch = reinterpret_cast<std::uint8_t*>(&status_io) + offset;
  std::uint32_t& size = status_io.branch_bytes_;
  TM_ASSERT(status_io.bytes_ - offset - size >= branch_room(k_i));
  for (; k_i >= 0x80; k_i >>= 7) branch[size++] = std::uint8_t(k_i | 0x80);
  branch[size++] = std::uint8_t(k_i);
}

void NondeterministicTuringMachine::report_limit() const {
  if (report_.stop_ == StopReason::interruption) {
    REPORT(warning, "Computation interrupted : " + signal_name(interrupting_signal_s));
  } else if (report_.stop_ == StopReason::configurations) {
    REPORT(warning, "Computation stopped : limit of " + to_text(options_.configuration_limit_) +
                        " configurations reached");
  } else {
    REPORT(warning, "Computation stopped : limit of " + to_text(options_.held_bytes_limit_) +
                        " bytes held by configurations reached");
  }
}

void NondeterministicTuringMachine::drop_taken_up() {
  while (configurations_.size() > 1 && dropped_configurations_ < next_id_s) {
    configurations_.pop_front(
        reinterpret_cast<const MachineStatus*>(configurations_.front())->bytes_);
    ++dropped_configurations_;
  }
}

const MachineStatus& NondeterministicTuringMachine::status_at_next_id() const {
  TM_ASSERT(!configurations_.empty());
  TM_ASSERT(next_id_s == dropped_configurations_ && next_id_s < total_configurations());
  return *reinterpret_cast<const MachineStatus*>(configurations_.front());
}

const MachineStatus& NondeterministicTuringMachine::last_status() const {
  TM_ASSERT(!configurations_.empty());
  return *reinterpret_cast<const MachineStatus*>(configurations_.back());
}

bool NondeterministicTuringMachine::get_next_id(std::uint32_t& next_id_o) const {
  TM_ASSERT(!configurations_.empty());
  next_id_o = next_id_s;
  return next_id_s < total_configurations();
}

std::uint64_t NondeterministicTuringMachine::compute_output_size() const {
  const MachineStatus& last = last_status();
  const std::uint8_t* is_blank = init_tapes_.front().alphabets().is_blank_.data();
  std::uint64_t size = 0;
  for (std::size_t j = 0; j < init_tapes_.size(); ++j) {
    const TapeLayout& t = last.tapes()[j];
    size += cell_bytes_ == 1   ? output_word_size(last.cells<std::uint8_t>(t), t.size_, is_blank)
            : cell_bytes_ == 2 ? output_word_size(last.cells<std::uint16_t>(t), t.size_, is_blank)
                               : output_word_size(last.cells<std::uint32_t>(t), t.size_, is_blank);
  }
  return size;
}

std::uint64_t NondeterministicTuringMachine::compute_space_used() const {
  const MachineStatus& last = last_status();
  std::uint64_t cells = 0;
  for (std::size_t j = 0; j < init_tapes_.size(); ++j) cells += last.tapes()[j].visited_cells();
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
