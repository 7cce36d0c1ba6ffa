/*
 * Turns a machine's definition into a checked object and, when it is valid, into the numeric
 * tables of a compiled machine. The constructor drives it all: it lists and indexes the state
 * names, builds the tapes, checks states, alphabets and rules in that order, then compiles the
 * rules and shows the definition. A faulty definition does not stop construction; check_results_
 * records it, and nothing is compiled. Names are looked up through one hash table whose slots hold
 * state ids, and both the checks and the compilation rely on it.
 */
#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>

#include "common/check.h"
#include "common/message.h"
#include "common/output.h"
#include "interrupt/interrupt.h"
#include "turing-m/machine.h"

namespace tesselite {

namespace {

constexpr std::string_view SOURCE_UNIT_NAME = "turing-m";

// More tapes than this is legal but more than anyone means.
constexpr std::uint32_t MACHINE__BELIEVABLE_TAPES = 100;

// The bits of a state name's hash kept beside its slot, above those that choose the slot
// (a 32-bit hash keeps it whole).
std::uint32_t state_tag(std::size_t hash_i) {
  return std::uint32_t(hash_i >> (8 * sizeof(std::size_t) - 32));
}

}  // namespace

NondeterministicTuringMachine::NondeterministicTuringMachine(
    std::uint32_t number_of_tapes_i, FileData descr_i, std::vector<symbol_t> initial_states_i,
    std::vector<symbol_t> halting_states_i, std::vector<symbol_t> internal_states_i,
    const std::vector<symbol_t>& empty_symbols_alphabet_i,
    const std::vector<symbol_t>& internal_alphabet_i, const std::vector<symbol_t>& input_alphabet_i,
    Transitions transitions_i, const std::string& caption_i)
    : descr_(std::move(descr_i)),
      initial_states_(std::move(initial_states_i)),
      halting_states_(std::move(halting_states_i)),
      internal_states_(std::move(internal_states_i)),
      transitions_(std::move(transitions_i)) {
  all_states_.reserve(initial_states_.size() + halting_states_.size() + internal_states_.size());
  for (const std::vector<symbol_t>* states :
       {&initial_states_, &halting_states_, &internal_states_}) {
    for (const symbol_t& state : *states) {
      exit_if_interrupted();
      all_states_.push_back(state);
    }
  }
  // Twice as many slots as names, or more, keep the probes short.
  state_slots_.assign(std::bit_ceil(2 * all_states_.size() + 1), StateSlot{NO__STATE, 0});
  // A state's id is its position in all_states_: initial states first, then halting, then
  // internal. With 1, 2 and 3 of them the ids are 0, 1 to 2 and 3 to 5, so halting_begin is 1 and
  // internal_begin is 3.
  state_kinds_.assign(all_states_.size(), 0);
  const std::size_t halting_begin = initial_states_.size();
  const std::size_t internal_begin = halting_begin + halting_states_.size();
  for (std::size_t i = 0; i < all_states_.size(); ++i) {
    exit_if_interrupted();
    const std::size_t hash = std::hash<std::string_view>{}(all_states_[i]);
    StateSlot& slot = state_slots_[state_slot(all_states_[i], hash)];
    // A repeated name finds the slot of its first occurrence and keeps that id. The later position
    // gets no slot, and check_states() reports the name.
    if (slot.id_ == NO__STATE) {
      slot = {std::uint32_t(i), state_tag(hash)};
    } else {
      states_repeat_ = true;
    }
    const std::uint32_t id = slot.id_;
    // Kinds are added as bits, so a name listed both as initial and as halting answers yes to both
    // questions.
    state_kinds_[id] |= i < halting_begin    ? INITIAL__KIND
                        : i < internal_begin ? HALTING__KIND
                                             : INTERNAL__KIND;
  }
  rule_entries_.reserve(transitions_.size());
  // A rule's number is its position in this list, which follows the table's order. The entries are
  // iterators into transitions_, so the table must not change afterwards.
  for (auto entry = transitions_.begin(); entry != transitions_.end(); ++entry) {
    rule_entries_.push_back(entry);
  }

  if (!caption_i.empty()) out() << "\t===== " << caption_i << " =====" << line_end;

  // Without tapes there is nothing to check the rules against, so construction ends here, with
  // neither the checks nor the definition shown.
  if (number_of_tapes_i == 0) {
    check_results_ = false;
    REPORT_AFTER_BLANK_LINE(fatal, "Illegal number of tapes : " + to_text(number_of_tapes_i));
    return;
  }
  if (number_of_tapes_i > MACHINE__BELIEVABLE_TAPES) {
    REPORT(warning, "Unbelievable number of tapes : " + to_text(number_of_tapes_i));
  }

  init_tapes_.reserve(number_of_tapes_i);
  for (std::uint32_t i = 0; i < number_of_tapes_i; ++i) {
    if (i == 0) {
      init_tapes_.emplace_back(empty_symbols_alphabet_i, internal_alphabet_i, input_alphabet_i);
    } else {
      // Every tape gets the same alphabets, which passed their check on tape 0: a copy
      // shares them and would check just as silently.
      init_tapes_.push_back(init_tapes_.front());
    }
    // The loop stops at the first bad tape, so init_tapes_ can then be shorter than the number
    // asked for.
    if (!init_tapes_.back().get_check_results()) {
      check_results_ = false;
      REPORT_AFTER_BLANK_LINE(fatal, "Tape#" + to_text(i) + " has problems");
      break;
    }
  }

  for (const symbol_t& state : all_states_) {
    exit_if_interrupted();
    max_state_size_ = std::max(max_state_size_, state.size());
  }
  for (const Tape& tape : init_tapes_) {
    max_symbol_size_ = std::max(max_symbol_size_, tape.get_max_symbol_size());
  }

  // Each check runs only if all before it passed, and may rely on them: the rules are checked
  // against tapes and states already found good. Within a check the search goes on after a fault,
  // so that one run reports as many as it can.
  if (check_results_) check_results_ = check_states();
  if (check_results_) check_results_ = check_tapes_alphabets();
  if (check_results_) check_results_ = check_transitions();

  // Comes before compile_rules(), which copies its finding into the compiled machine, and runs for
  // an invalid machine too.
  detect_nondeterminism();
  if (check_results_) {
    compile_rules();
    prepare_applied_rule_texts(APPLIED_RULES__MAX_READY_BYTES);
  }
  show_definition();
}

bool NondeterministicTuringMachine::has_state_kind(std::string_view state_i,
                                                   std::uint8_t kind_i) const {
  const std::uint32_t id = find_state(state_i);
  // One common bit is enough, so a caller may ask for several kinds at once, as check_rule() does
  // with initial and internal.
  return id != NO__STATE && (state_kinds_[id] & kind_i) != 0;
}

bool NondeterministicTuringMachine::is_initial_state(std::string_view state_i) const {
  return has_state_kind(state_i, INITIAL__KIND);
}

bool NondeterministicTuringMachine::is_halting_state(std::string_view state_i) const {
  return has_state_kind(state_i, HALTING__KIND);
}

bool NondeterministicTuringMachine::is_internal_state(std::string_view state_i) const {
  return has_state_kind(state_i, INTERNAL__KIND);
}

bool NondeterministicTuringMachine::is_state(std::string_view state_i) const {
  return find_state(state_i) != NO__STATE;
}

// REQUIRES: the name is one of the machine's states. Where that is not yet known, find_state() is
// the one to call.
std::uint32_t NondeterministicTuringMachine::state_id(std::string_view state_i) const {
  const std::uint32_t id = find_state(state_i);
  TM_ASSERT(id != NO__STATE && "rules name only known states once checked");
  return id;
}

// Returns the slot that holds the name or, if it has none, the free slot where it belongs; the
// constructor uses the latter to insert. The number of slots is a power of two, so the mask
// replaces a division: 6 names give bit_ceil(13) = 16 slots and the mask 15. More slots than names
// means that a free one always ends the search.
std::size_t NondeterministicTuringMachine::state_slot(std::string_view state_i,
                                                      std::size_t hash_i) const {
  const std::size_t mask = state_slots_.size() - 1;
  const std::uint32_t tag = state_tag(hash_i);
  std::size_t slot = hash_i & mask;
  // The tag settles most mismatches without reading the name, far off in memory.
  while (state_slots_[slot].id_ != NO__STATE &&
         (state_slots_[slot].tag_ != tag || all_states_[state_slots_[slot].id_] != state_i)) {
    // The probe wraps around: after slot 15 of 16 comes slot 0.
    slot = (slot + 1) & mask;
  }
  return slot;
}

std::uint32_t NondeterministicTuringMachine::find_state(std::string_view state_i) const {
  // A free slot has NO__STATE as its id, so an unknown name needs no test of its own.
  return state_slots_[state_slot(state_i, std::hash<std::string_view>{}(state_i))].id_;
}

// REQUIRES: each of the three lists has at least one name. Reports the first empty name of each
// list, then the repeated names across all three.
bool NondeterministicTuringMachine::check_states() const {
  TM_ASSERT(!initial_states_.empty() && !halting_states_.empty() && !internal_states_.empty());
  bool result = true;
  const auto first_empty = [](const std::vector<symbol_t>& states) {
    // Gives the size of the list when no name in it is empty, which the callers test for.
    return std::size_t(std::find(states.begin(), states.end(), "") - states.begin());
  };
  std::size_t i = first_empty(initial_states_);
  if (i < initial_states_.size()) {
    result = false;
    REPORT_AFTER_BLANK_LINE(
        fatal, "Initial state#" + to_text(i) + " is empty : <" + initial_states_[i] + ">");
  }
  i = first_empty(halting_states_);
  if (i < halting_states_.size()) {
    result = false;
    REPORT_AFTER_BLANK_LINE(
        fatal, "Halting state#" + to_text(i) + " is empty : <" + halting_states_[i] + ">");
  }
  i = first_empty(internal_states_);
  if (i < internal_states_.size()) {
    result = false;
    REPORT_AFTER_BLANK_LINE(
        fatal, "Internal state#" + to_text(i) + " is empty : <" + internal_states_[i] + ">");
  }

  // Every name has an id of its own unless some name is repeated.
  if (!states_repeat_) return result;
  // A name is reported at each of its occurrences but the last: the equal names from
  // each position to the end are the total less those already passed.
  std::unordered_map<std::string_view, std::size_t> remaining;
  remaining.reserve(all_states_.size());
  for (const symbol_t& state : all_states_) ++remaining[state];
  for (const symbol_t& state : all_states_) {
    exit_if_interrupted();
    // For a name that occurs three times the count reads 3, 2 and 1 here, so it is reported twice.
    if (remaining[state]-- > 1) {
      result = false;
      REPORT_AFTER_BLANK_LINE(fatal, "State <" + state + "> occurs more than once");
    }
  }
  return result;
}

bool NondeterministicTuringMachine::check_tapes_alphabets() const {
  bool result = true;
  for (const Tape& tape : init_tapes_) {
    // A failing tape does not end the loop, so the others are checked as well.
    if (!tape.check_alphabets()) result = false;
  }
  return result;
}

bool NondeterministicTuringMachine::check_transitions() const {
  if (transitions_.empty()) {
    REPORT_AFTER_BLANK_LINE(fatal, "No transition function");
    return false;
  }
  bool result = true;
  for (std::size_t r = 0; r < rule_entries_.size(); ++r) {
    exit_if_interrupted();
    check_rule(r, rule_entries_[r]->first, rule_entries_[r]->second, result);
  }
  return result;
}

// Only ever sets `result_io` to false, so one result gathers the faults of all rules.
void NondeterministicTuringMachine::check_rule(std::size_t rule_no_i, const CurSituation& lhs_i,
                                               const std::vector<NextSituation>& alternatives_i,
                                               bool& result_io) const {
  // The texts that name the rule and an alternative are made only for a message.
  const auto line = [rule_no_i] { return "Transition Line#" + to_text(rule_no_i); };
  const auto alternative = [&line](std::size_t k) { return line() + "-" + to_text(k); };
  const std::size_t tapes = init_tapes_.size();
  // Each kind of fault is written by a statement of its own, so its line tells it apart.
#define FAIL(text)                        \
  do {                                    \
    result_io = false;                    \
    REPORT_AFTER_BLANK_LINE(fatal, text); \
  } while (false)

  const symbol_t state = lhs_i.get_state();
  // A halting state is no valid left-hand side: a rule applies only in an initial or internal
  // state.
  if (!has_state_kind(state, INITIAL__KIND | INTERNAL__KIND)) {
    FAIL(line() + " : illegal cur-state = <" + state + ">");
  }
  if (lhs_i.get_total_symbols() != tapes) {
    FAIL(line() + " : number-of-cur-symbols = " + to_text(lhs_i.get_total_symbols()) +
         " is not equal number-of-tapes = " + to_text(tapes));
  }
  // Symbols beyond the last tape have no tape to be checked against.
  const std::size_t cur_checked = std::min(lhs_i.get_total_symbols(), tapes);
  for (std::size_t i = 0; i < cur_checked; ++i) {
    const symbol_t symbol = lhs_i.get_cur_symbol(i);
    if (!init_tapes_[i].is_valid_symbol(symbol)) {
      FAIL(line() + ", tape#" + to_text(i) + " : illegal cur-symbol = <" + symbol + ">");
    }
  }

  // Alternatives are numbered from 1 in messages while rules count from 0: the first alternative
  // of the first rule is "Transition Line#0-1".
  for (std::size_t k = 1; k <= alternatives_i.size(); ++k) {
    const NextSituation& next = alternatives_i[k - 1];
    const symbol_t next_state = next.get_state();
    if (!is_state(next_state)) {
      FAIL(alternative(k) + " : illegal next-state = <" + next_state + ">");
    }
    if (next.get_total_symbols() != tapes) {
      FAIL(alternative(k) + " : number-of-next-symbols = " + to_text(next.get_total_symbols()) +
           " is not equal number-of-tapes = " + to_text(tapes));
    }
    // A wrong number of symbols was reported above; those that do have a tape are still checked.
    const std::size_t next_checked = std::min(next.get_total_symbols(), tapes);
    for (std::size_t i = 0; i < next_checked; ++i) {
      const symbol_t symbol = next.get_next_symbol(i);
      if (!init_tapes_[i].is_valid_symbol(symbol)) {
        FAIL(alternative(k) + ", tape#" + to_text(i) + " : illegal next-symbol = <" + symbol + ">");
      }
      const std::string shift = next.get_shift(i);
      if (!Tape::is_valid_shift(shift)) {
        FAIL(alternative(k) + ", tape#" + to_text(i) + " : illegal shift = <" + shift + ">");
      }
    }
  }
}

#undef FAIL

// A machine counts as nondeterministic as soon as one left-hand side has two alternatives, whether
// or not a run ever reaches it.
void NondeterministicTuringMachine::detect_nondeterminism() {
  for (const auto& [lhs, alternatives] : transitions_) {
    TM_ASSERT(!alternatives.empty() && "the table is built with one alternative per row");
    if (alternatives.size() > 1) {
      actually_nondeterministic_ = true;
      return;
    }
  }
}

// Replaces names by ids and lays the rules out in flat arrays. REQUIRES: all checks passed, since
// every name must have an id. The alternatives of all rules stand one after another in
// next_states_, and writes_ has one entry per tape for each, so tape i of alternative a is at a *
// tapes + i.
void NondeterministicTuringMachine::compile_rules() {
  const std::size_t tapes = init_tapes_.size();
  const Alphabets& alphabets = init_tapes_.front().alphabets();
  const std::size_t symbols = alphabets.full_.size();
  CompiledMachine& c = compiled_;
  c.tapes_ = tapes;
  // The narrowest cell that fits the alphabet: 255 symbols still take 1 byte, 256 take 2 and 70000
  // take 4.
  c.cell_bytes_ = symbols <= UINT8_MAX ? 1 : symbols <= UINT16_MAX ? 2 : 4;
  c.nondeterministic_ = actually_nondeterministic_;
  // Of several initial states, the one listed first becomes the compiled machine's initial state.
  c.initial_state_ = state_id(initial_states_.front());
  c.halting_.resize(all_states_.size());
  for (std::size_t i = 0; i < all_states_.size(); ++i) {
    c.halting_[i] = (state_kinds_[i] & HALTING__KIND) != 0 ? 1 : 0;
  }
  c.blank_id_ = alphabets.blank_id_;
  c.is_blank_ = alphabets.is_blank_;
  // Needs max_symbol_size_, which the constructor works out before it compiles.
  cell_texts_.emplace(alphabets.full_, max_symbol_size_);
  c.first_alternative_.reserve(rule_entries_.size() + 1);
  // Each rule's key: its state id, then the id of the symbol it reads on each tape.
  std::vector<std::uint32_t> keys;
  keys.reserve(rule_entries_.size() * (tapes + 1));
  for (std::size_t r = 0; r < rule_entries_.size(); ++r) {
    exit_if_interrupted();
    const auto& [lhs, alternatives] = *rule_entries_[r];
    // Every key has tapes + 1 numbers, so the key of rule r starts at r * (tapes + 1). On two
    // tapes, state 4 reading symbols 1 and 7 gives 4, 1, 7.
    keys.push_back(state_id(lhs.get_state()));
    for (std::size_t i = 0; i < tapes; ++i) {
      keys.push_back(init_tapes_[i].symbol_id(lhs.get_cur_symbol(i)));
    }

    // The position of the rule's first alternative, taken before any of them is added. Rules with
    // 2, 1 and 3 alternatives get 0, 2 and 3.
    c.first_alternative_.push_back(std::uint32_t(c.next_states_.size()));
    for (std::size_t k = 1; k <= alternatives.size(); ++k) {
      const NextSituation& next = alternatives[k - 1];
      c.next_states_.push_back(state_id(next.get_state()));
      for (std::size_t i = 0; i < tapes; ++i) {
        c.writes_.push_back(
            {init_tapes_[i].symbol_id(next.get_next_symbol(i)), Tape::to_shift(next.get_shift(i))});
      }
    }
  }
  // Positions of alternatives are kept in 32 bits.
  TM_ASSERT(c.next_states_.size() < UINT32_MAX);
  // A closing entry, 6 in the example above, so that the alternatives of every rule r, the last
  // one included, end where entry r + 1 begins.
  c.first_alternative_.push_back(std::uint32_t(c.next_states_.size()));
  // The table holds every left-hand side once, so no two keys are equal.
  c.rule_index_.build(all_states_.size(), symbols, tapes, std::move(keys));
}

// The bound must match the constructor's test for the warning: 100 tapes pass silently, 101 do
// not.
bool NondeterministicTuringMachine::wrote_only_its_definition() const {
  // A valid definition meets no message but the warning of too many tapes.
  return check_results_ && init_tapes_.size() <= MACHINE__BELIEVABLE_TAPES;
}

}  // namespace tesselite
