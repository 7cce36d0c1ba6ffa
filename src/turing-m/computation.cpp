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
    return false;
  }
  init_run();
  show_input_words(input_words, init_pos, true);
  Outcome outcome = Outcome::cut_short;
  bool out_of_memory = false;
  try {
    set_initial_configuration(input_words, init_pos);
    const std::string label = run_label(false);
    o << line_end << line_end << "\t##### " << label << "Processing #####" << line_end;
    make_trace_texts(label);
    // Cells are as wide as the alphabet needs; each width has its own loop.
    outcome = cell_bytes_ == 1   ? compute<std::uint8_t>()
              : cell_bytes_ == 2 ? compute<std::uint16_t>()
                                 : compute<std::uint32_t>();
  } catch (const std::bad_alloc&) {
    // The queue is left as it was before the allocation that failed.
    out_of_memory = true;
    REPORT(warning, "Computation stopped : the system ran out of memory");
  }

  // A search cut short has not shown that the words are rejected.
  show_verdict(outcome == Outcome::accepted   ? "ACCEPTED"
               : outcome == Outcome::rejected ? "REJECTED"
                                              : "UNDECIDED");
  output_size_ = configurations_.empty() ? 0 : compute_output_size();
  space_used_ = configurations_.empty() ? 0 : compute_space_used();
  // What a run that exhausted memory holds goes at once, so that the next one can run.
  if (out_of_memory) configurations_.clear();
  show_resource_report();
  show_statistics();
  return outcome == Outcome::accepted;
}

template <typename Cell>
NondeterministicTuringMachine::Outcome NondeterministicTuringMachine::compute() {
  Output& o = out();
  std::size_t number = 0;
  DecimalCounter number_text;
  while (next_id_s < total_configurations()) {
    if (interrupted() || total_configurations() >= configuration_limit_ ||
        held_bytes() >= held_bytes_limit_) {
      report_limit();
      return Outcome::cut_short;
    }
    if (next_id_s == next_level_start_) {
      // Every configuration of the level just begun exists, and none deeper.
      if (next_id_s != 0) ++depth_;
      next_level_start_ = total_configurations();
    }
    const MachineStatus& current = status_at_next_id();
    const TapeLayout* tapes = current.tapes();
    for (std::size_t j = 0; j < head_symbols_.size(); ++j) {
      head_symbols_[j] = current.cells<Cell>(tapes[j])[tapes[j].head_index() - tapes[j].begin_];
    }
    show_configuration<Cell>(number, number_text.view(), current);
    if ((state_kinds_[current.state_] & HALTING__KIND) != 0) {
      o << '\t' << run_label(false) << "Success : Current state (" << all_states_[current.state_]
        << ") is halting one" << line_end << line_end << line_end;
      return Outcome::accepted;
    }
    const std::uint32_t found = find_rule(current.state_, head_symbols_);
    if (found != NO__RULE && !expansion_fits<Cell>(found)) return Outcome::cut_short;
    if (found == NO__RULE) {
      show_applied_rules(found);
      show_dead_end(run_label(false), current, head_symbols_);
      ++next_id_s;
    } else {
      // The expansion may reuse the block of `current`: it is not read again.
      make_step<Cell>(found);
      show_applied_rules(found);
    }
    drop_taken_up();
    ++number;
    number_text.increment();
  }
  return Outcome::rejected;
}

std::uint32_t NondeterministicTuringMachine::find_rule(
    std::uint32_t state_i, const std::vector<std::uint32_t>& symbols_i) {
  if (!dense_rules_.empty()) {
    std::size_t key = 0;
    for (std::size_t j = symbols_i.size(); j-- > 0;) key = key * symbol_count_ + symbols_i[j];
    return dense_rules_[std::size_t(state_i) * dense_stride_ + key];
  }
  pack_key(lookup_key_, state_i, symbols_i);
  const auto rule = rule_of_key_.find(lookup_key_);
  return rule == rule_of_key_.end() ? NO__RULE : rule->second;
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
  if (held_bytes() + children * child_bytes <= held_bytes_limit_) return true;
  report_memory_limit();
  return false;
}

void NondeterministicTuringMachine::report_memory_limit() const {
  REPORT(warning, "Computation stopped : limit of " + to_text(held_bytes_limit_) +
                      " bytes held by configurations reached");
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
  } else {
    // Blocks already in the queue stay where they are while children are appended.
    const MachineStatus& parent = status_at_next_id();
    for (std::uint32_t k = 1; k <= count; ++k) {
      MachineStatus& child = push_copy<Cell>(parent, CHILD__ROOM, branch_room(k));
      apply<Cell>(child, first + k - 1, k);
    }
  }
  ++next_id_s;
  return true;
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
  if (interrupted()) {
    REPORT(warning, "Computation interrupted : " + signal_name(interrupting_signal_s));
  } else if (total_configurations() >= configuration_limit_) {
    REPORT(warning, "Computation stopped : limit of " + to_text(configuration_limit_) +
                        " configurations reached");
  } else {
    report_memory_limit();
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
