#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "step/rule_index.h"
#include "tape/tape_cells.h"

namespace tesselite {

// One configuration of a run, packed in one block: this record, then one TapeLayout per
// tape, then the cells of every tape, each cell a symbol id of the machine's cell width,
// then its branch and room for it to grow up to the block's end.
struct MachineStatus {
  // The size of the whole block.
  std::uint32_t bytes_ = 0;
  // Position of its state in get_all_states().
  std::uint32_t state_ = 0;
  // The bytes of its branch: the alternative numbers chosen from the initial
  // configuration on, each in 7-bit groups, low first, the high bit set on all groups but
  // a number's last. Kept only by a nondeterministic machine, whose trace shows it.
  std::uint32_t branch_bytes_ = 0;
  // A block of a run's queue may stand, instead of for itself, for the children it has
  // still to be taken up: those of alternatives next_child_ (from 1) to the last of rule
  // children_rule_, each made from it when its turn comes.
  static constexpr std::uint32_t NO__CHILDREN = UINT32_MAX;
  std::uint32_t children_rule_ = NO__CHILDREN;
  std::uint32_t next_child_ = 0;

  bool stands_for_children() const { return children_rule_ != NO__CHILDREN; }
  TapeLayout* tapes() { return reinterpret_cast<TapeLayout*>(this + 1); }
  const TapeLayout* tapes() const { return reinterpret_cast<const TapeLayout*>(this + 1); }
  template <typename Cell>
  Cell* region(const TapeLayout& tape_i) {
    return reinterpret_cast<Cell*>(reinterpret_cast<std::byte*>(this) + tape_i.region_offset_);
  }
  template <typename Cell>
  const Cell* cells(const TapeLayout& tape_i) const {
    return reinterpret_cast<const Cell*>(reinterpret_cast<const std::byte*>(this) +
                                         tape_i.region_offset_) +
           tape_i.begin_;
  }
  // The symbol under the head of a tape.
  template <typename Cell>
  std::uint32_t head_symbol(const TapeLayout& tape_i) const {
    return cells<Cell>(tape_i)[tape_i.head_index() - tape_i.begin_];
  }
};

// The bytes a tape's region of cells takes in a block: whole 4-byte words, so that
// every part of a block stays aligned.
constexpr std::size_t region_bytes(std::size_t cell_bytes_i) {
  return (cell_bytes_i + 3) / 4 * 4;
}

// One tape's part of a compiled alternative.
struct TapeWrite {
  std::uint32_t symbol_id_;
  Shift shift_;
};

// The checked definition in the form a run reads it: states and symbols as ids, rules
// found through one index, and every alternative as flat arrays. Made once a definition
// has passed its checks and never changed after, so that any number of runs, and any
// number of threads of one run, can read it at once.
struct CompiledMachine {
  static constexpr std::uint32_t NO__RULE = RuleIndex::NO__RULE;

  std::size_t tapes_ = 0;
  // Bytes of a cell in a configuration: 1, 2 or 4, as the alphabet's size needs.
  std::size_t cell_bytes_ = 4;
  // Some rule has more than one alternative: configurations keep their branch.
  bool nondeterministic_ = false;
  std::uint32_t initial_state_ = 0;
  std::vector<std::uint8_t> halting_;  // by state id: 1 for a halting state
  // The blank of new cells, and by symbol id 1 for every empty symbol.
  std::uint32_t blank_id_ = 0;
  std::vector<std::uint8_t> is_blank_;
  RuleIndex rule_index_;
  // The alternatives of rule r are first_alternative_[r] up to first_alternative_[r + 1];
  // alternative a writes writes_[a * tapes] up to writes_[(a + 1) * tapes].
  std::vector<std::uint32_t> first_alternative_;  // by rule number, and one past the last
  std::vector<std::uint32_t> next_states_;        // by alternative
  std::vector<TapeWrite> writes_;                 // by alternative, then tape

  std::size_t rules() const {
    return first_alternative_.empty() ? 0 : first_alternative_.size() - 1;
  }
  std::uint32_t alternatives(std::uint32_t rule_i) const {
    return first_alternative_[rule_i + 1] - first_alternative_[rule_i];
  }
  // The room alternative number k_i takes in a branch.
  std::size_t branch_room(std::uint32_t k_i) const {
    if (!nondeterministic_) return 0;
    std::size_t bytes = 1;
    for (; k_i >= 0x80; k_i >>= 7) ++bytes;
    return bytes;
  }
  // Where the branch of a configuration starts in its block.
  template <typename Cell>
  std::size_t branch_offset(const MachineStatus& status_i) const {
    const TapeLayout& last = status_i.tapes()[tapes_ - 1];
    return last.region_offset_ + region_bytes(last.capacity_ * sizeof(Cell));
  }
  const std::uint8_t* branch(const MachineStatus& status_i) const {
    const std::size_t offset = cell_bytes_ == 1   ? branch_offset<std::uint8_t>(status_i)
                               : cell_bytes_ == 2 ? branch_offset<std::uint16_t>(status_i)
                                                  : branch_offset<std::uint32_t>(status_i);
    return reinterpret_cast<const std::uint8_t*>(&status_i) + offset;
  }
};

// The alternative numbers of a branch, in the 7-bit groups a configuration keeps them in.
class BranchReader {
 public:
  BranchReader(const std::uint8_t* bytes_i, std::size_t size_i)
      : bytes_(bytes_i), end_(bytes_i + size_i) {}
  bool done() const { return bytes_ == end_; }
  std::uint32_t next() {
    std::uint32_t k = 0;
    for (int shift = 0;; shift += 7) {
      k |= std::uint32_t(*bytes_ & 0x7F) << shift;
      if ((*bytes_++ & 0x80) == 0) return k;
    }
  }

 private:
  const std::uint8_t* bytes_;
  const std::uint8_t* end_;
};

// What a step reads of a compiled machine, held in one local value by each loop that
// steps: cell writes through a byte-wide Cell may alias any member, and locals are not
// read again after them.
template <typename Cell>
struct Stepper {
  explicit Stepper(const CompiledMachine& m_i)
      : tapes_(m_i.tapes_),
        nondeterministic_(m_i.nondeterministic_),
        index_(&m_i.rule_index_),
        dense_(m_i.rule_index_.dense_table_view()),
        one_branch_room_(m_i.branch_room(1)),
        first_alternative_(m_i.first_alternative_.data()),
        next_states_(m_i.next_states_.data()),
        writes_(m_i.writes_.data()),
        halting_(m_i.halting_.data()),
        blanks_{Cell(m_i.blank_id_), m_i.is_blank_.data()} {}

  // What every take-up does first: inlined into the loops, a call would show in their time.
  [[gnu::always_inline]] void read_heads(const MachineStatus& status_i,
                                         std::uint32_t* heads_o) const {
    const TapeLayout* tapes = status_i.tapes();
    for (std::size_t j = 0; j < tapes_; ++j) heads_o[j] = status_i.head_symbol<Cell>(tapes[j]);
  }
  // The symbols under the heads of the configuration alternative `alternative_i` makes of
  // `parent_i`, without making it: a head that stays reads what it wrote, one that moves
  // the cell beside, or a new blank past an end.
  void peek_heads(const MachineStatus& parent_i, std::uint32_t alternative_i,
                  std::uint32_t* heads_o) const {
    const TapeWrite* write = writes(alternative_i);
    const TapeLayout* tapes = parent_i.tapes();
    for (std::size_t j = 0; j < tapes_; ++j) {
      const TapeLayout& t = tapes[j];
      if (write[j].shift_ == Shift::none) {
        heads_o[j] = write[j].symbol_id_;
        continue;
      }
      const std::size_t head = t.head_index();
      const bool inside = write[j].shift_ == Shift::right
                              ? head + 1 < std::size_t(t.begin_) + t.size_
                              : head > t.begin_;
      const std::size_t next = write[j].shift_ == Shift::right ? head + 1 : head - 1;
      heads_o[j] = inside ? std::uint32_t(parent_i.cells<Cell>(t)[next - t.begin_])
                          : std::uint32_t(blanks_.blank_);
    }
  }
  bool halts(const MachineStatus& status_i) const { return halts(status_i.state_); }
  bool halts(std::uint32_t state_i) const { return halting_[state_i] != 0; }
  [[gnu::always_inline]] std::uint32_t find(std::uint32_t state_i,
                                            const std::uint32_t* heads_i) const {
    return dense_.entries_ != nullptr ? dense_.find(state_i, heads_i)
                                      : index_->find_hashed(state_i, heads_i);
  }
  // The one alternative of rule `rule_i`, or NO__ALTERNATIVE when it has several.
  static constexpr std::uint32_t NO__ALTERNATIVE = UINT32_MAX;
  [[gnu::always_inline]] std::uint32_t lone_alternative(std::uint32_t rule_i) const {
    const std::uint32_t alternative = first_alternative_[rule_i];
    return first_alternative_[rule_i + 1] - alternative == 1 ? alternative : NO__ALTERNATIVE;
  }
  // The step a lone configuration takes in place: the rule that applies in `state_i` to
  // `heads_i`, and its one alternative; none (NO__RULE) when the state halts, no rule
  // applies, or the rule has several alternatives. DENSE: the rule table is dense.
  struct LoneStep {
    std::uint32_t rule_ = RuleIndex::NO__RULE;
    std::uint32_t alternative_ = NO__ALTERNATIVE;
    bool found() const { return rule_ != RuleIndex::NO__RULE; }
  };
  // Inlined into the loops that step: a call would cost a lone step a fifth of its time.
  template <bool DENSE = false>
  [[gnu::always_inline]] LoneStep lone_step(std::uint32_t state_i,
                                            const std::uint32_t* heads_i) const {
    if (halts(state_i)) return {};
    const std::uint32_t rule = DENSE ? dense_.find(state_i, heads_i) : find(state_i, heads_i);
    if (rule == RuleIndex::NO__RULE) return {};
    const std::uint32_t alternative = lone_alternative(rule);
    if (alternative == NO__ALTERNATIVE) return {};
    return {rule, alternative};
  }
  const TapeWrite* writes(std::uint32_t alternative_i) const {
    return writes_ + std::size_t(alternative_i) * tapes_;
  }
  // Whether a step along the alternative could add a cell where a tape has no room.
  bool needs_room(const MachineStatus& status_i, std::uint32_t alternative_i) const {
    const TapeLayout* tapes = status_i.tapes();
    const TapeWrite* write = writes(alternative_i);
    for (std::size_t j = 0; j < tapes_; ++j) {
      if (tapes[j].needs_room_for(write[j].shift_)) return true;
    }
    return false;
  }
  // Whether a lone step along the alternative, numbered 1 in its rule, fits in the block.
  bool has_room_for_one(const MachineStatus& status_i, std::uint32_t alternative_i) const {
    if (needs_room(status_i, alternative_i)) return false;
    return !nondeterministic_ ||
           status_i.bytes_ - branch_offset(status_i) - status_i.branch_bytes_ >= one_branch_room_;
  }
  // Where the branch of a configuration starts in its block.
  std::size_t branch_offset(const MachineStatus& status_i) const {
    const TapeLayout& last = status_i.tapes()[tapes_ - 1];
    return last.region_offset_ + region_bytes(last.capacity_ * sizeof(Cell));
  }
  // The one step of every run: takes `status_io` along alternative `alternative_i`, number
  // k_i of its rule: the next state, every tape written and moved, and k_i added to the
  // branch of a nondeterministic machine.
  // REQUIRES: !needs_room(status_io, alternative_i), and room for k_i in the branch.
  void apply(MachineStatus& status_io, std::uint32_t alternative_i, std::uint32_t k_i) const {
    status_io.state_ = next_states_[alternative_i];
    write_and_move(status_io, alternative_i);
    if (!nondeterministic_) return;
    auto* branch = reinterpret_cast<std::uint8_t*>(&status_io) + branch_offset(status_io);
    std::uint32_t& size = status_io.branch_bytes_;
    for (; k_i >= 0x80; k_i >>= 7) branch[size++] = std::uint8_t(k_i | 0x80);
    branch[size++] = std::uint8_t(k_i);
  }
  // The tapes' part of a step: each head writes, then moves.
  void write_and_move(MachineStatus& status_io, std::uint32_t alternative_i) const {
    const TapeWrite* write = writes(alternative_i);
    TapeLayout* tapes = status_io.tapes();
    for (std::size_t j = 0; j < tapes_; ++j) {
      TapeLayout& t = tapes[j];
      Cell* region = status_io.region<Cell>(t);
      region[t.head_index()] = Cell(write[j].symbol_id_);
      move_head(t, region, write[j].shift_, blanks_);
    }
  }

  std::size_t tapes_;
  bool nondeterministic_;
  const RuleIndex* index_;
  RuleIndex::DenseTable dense_;
  std::size_t one_branch_room_;
  const std::uint32_t* first_alternative_;
  const std::uint32_t* next_states_;
  const TapeWrite* writes_;
  const std::uint8_t* halting_;
  BlankCells<Cell> blanks_;
};

}  // namespace tesselite
