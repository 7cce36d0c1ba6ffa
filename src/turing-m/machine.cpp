#include <algorithm>
#include <cstring>

#include "common/check.h"
#include "common/message.h"
#include "common/output.h"
#include "turing-m/machine.h"

namespace tesselite {

namespace {

constexpr std::string_view SOURCE_UNIT_NAME = "turing-m";

// More tapes than this is legal but more than anyone means.
constexpr std::uint32_t MACHINE__BELIEVABLE_TAPES = 100;

}  // namespace

std::uint32_t NondeterministicTuringMachine::machine_counter_s = 0;
std::uint32_t NondeterministicTuringMachine::next_id_s = 0;

NondeterministicTuringMachine::NondeterministicTuringMachine(
    std::uint32_t number_of_tapes_i, const FileData& descr_i,
    const std::vector<symbol_t>& initial_states_i, const std::vector<symbol_t>& halting_states_i,
    const std::vector<symbol_t>& internal_states_i,
    const std::vector<symbol_t>& empty_symbols_alphabet_i,
    const std::vector<symbol_t>& internal_alphabet_i, const std::vector<symbol_t>& input_alphabet_i,
    const Transitions& transitions_i, const std::string& caption_i)
    : descr_(descr_i),
      initial_states_(initial_states_i),
      halting_states_(halting_states_i),
      internal_states_(internal_states_i),
      transitions_(transitions_i),
      transition_times_(transitions_i.size(), 0),
      serial_no_(++machine_counter_s) {
  all_states_ = initial_states_;
  all_states_.insert(all_states_.end(), halting_states_.begin(), halting_states_.end());
  all_states_.insert(all_states_.end(), internal_states_.begin(), internal_states_.end());
  state_id_of_.reserve(all_states_.size());
  state_kinds_.assign(all_states_.size(), 0);
  const std::size_t halting_begin = initial_states_.size();
  const std::size_t internal_begin = halting_begin + halting_states_.size();
  for (std::size_t i = 0; i < all_states_.size(); ++i) {
    const std::uint32_t id =
        state_id_of_.try_emplace(all_states_[i], std::uint32_t(i)).first->second;
    state_kinds_[id] |= i < halting_begin    ? INITIAL__KIND
                        : i < internal_begin ? HALTING__KIND
                                             : INTERNAL__KIND;
  }
  rule_entries_.reserve(transitions_.size());
  for (auto entry = transitions_.begin(); entry != transitions_.end(); ++entry) {
    rule_entries_.push_back(entry);
  }

  if (!caption_i.empty()) out() << "\t===== " << caption_i << " =====" << line_end;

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
    if (!init_tapes_.back().get_check_results()) {
      check_results_ = false;
      REPORT_AFTER_BLANK_LINE(fatal, "Tape#" + to_text(i) + " has problems");
      break;
    }
  }

  for (const symbol_t& state : all_states_)
    max_state_size_ = std::max(max_state_size_, state.size());
  for (const Tape& tape : init_tapes_) {
    max_symbol_size_ = std::max(max_symbol_size_, tape.get_max_symbol_size());
  }

  if (check_results_) check_results_ = check_states();
  if (check_results_) check_results_ = check_tapes_alphabets();
  if (check_results_) check_results_ = check_transitions();

  detect_nondeterminism();
  if (check_results_) compile_rules();
  show_definition();
}

bool NondeterministicTuringMachine::has_state_kind(std::string_view state_i,
                                                   std::uint8_t kind_i) const {
  const auto found = state_id_of_.find(state_i);
  return found != state_id_of_.end() && (state_kinds_[found->second] & kind_i) != 0;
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
  return state_id_of_.find(state_i) != state_id_of_.end();
}

std::uint32_t NondeterministicTuringMachine::state_id(std::string_view state_i) const {
  const auto found = state_id_of_.find(state_i);
  TM_ASSERT(found != state_id_of_.end() && "rules name only known states once checked");
  return found->second;
}

bool NondeterministicTuringMachine::check_states() const {
  TM_ASSERT(!initial_states_.empty() && !halting_states_.empty() && !internal_states_.empty());
  bool result = true;
  const auto first_empty = [](const std::vector<symbol_t>& states) {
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

  // A name is reported at each of its occurrences but the last: the equal names from
  // each position to the end are the total less those already passed.
  std::unordered_map<std::string_view, std::size_t> remaining;
  remaining.reserve(all_states_.size());
  for (const symbol_t& state : all_states_) ++remaining[state];
  for (const symbol_t& state : all_states_) {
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
    check_rule(r, rule_entries_[r]->first, rule_entries_[r]->second, result);
  }
  return result;
}

void NondeterministicTuringMachine::check_rule(std::size_t rule_no_i, const CurSituation& lhs_i,
                                               const std::vector<NextSituation>& alternatives_i,
                                               bool& result_io) const {
  const std::string line = "Transition Line#" + to_text(rule_no_i);
  const std::size_t tapes = init_tapes_.size();
  // Each kind of fault is written by a statement of its own, so its line tells it apart.
#define FAIL(text)                        \
  do {                                    \
    result_io = false;                    \
    REPORT_AFTER_BLANK_LINE(fatal, text); \
  } while (false)

  const symbol_t state = lhs_i.get_state();
  if (!is_initial_state(state) && !is_internal_state(state)) {
    FAIL(line + " : illegal cur-state = <" + state + ">");
  }
  if (lhs_i.get_total_symbols() != tapes) {
    FAIL(line + " : number-of-cur-symbols = " + to_text(lhs_i.get_total_symbols()) +
         " is not equal number-of-tapes = " + to_text(tapes));
  }
  // Symbols beyond the last tape have no tape to be checked against.
  const std::size_t cur_checked = std::min(lhs_i.get_total_symbols(), tapes);
  for (std::size_t i = 0; i < cur_checked; ++i) {
    const symbol_t symbol = lhs_i.get_cur_symbol(i);
    if (!init_tapes_[i].is_valid_symbol(symbol)) {
      FAIL(line + ", tape#" + to_text(i) + " : illegal cur-symbol = <" + symbol + ">");
    }
  }

  for (std::size_t k = 1; k <= alternatives_i.size(); ++k) {
    const NextSituation& next = alternatives_i[k - 1];
    const std::string alternative = line + "-" + to_text(k);
    const symbol_t next_state = next.get_state();
    if (!is_state(next_state)) {
      FAIL(alternative + " : illegal next-state = <" + next_state + ">");
    }
    if (next.get_total_symbols() != tapes) {
      FAIL(alternative + " : number-of-next-symbols = " + to_text(next.get_total_symbols()) +
           " is not equal number-of-tapes = " + to_text(tapes));
    }
    const std::size_t next_checked = std::min(next.get_total_symbols(), tapes);
    for (std::size_t i = 0; i < next_checked; ++i) {
      const symbol_t symbol = next.get_next_symbol(i);
      if (!init_tapes_[i].is_valid_symbol(symbol)) {
        FAIL(alternative + ", tape#" + to_text(i) + " : illegal next-symbol = <" + symbol + ">");
      }
      const std::string shift = next.get_shift(i);
      if (!Tape::is_valid_shift(shift)) {
        FAIL(alternative + ", tape#" + to_text(i) + " : illegal shift = <" + shift + ">");
      }
    }
  }
}

#undef FAIL

void NondeterministicTuringMachine::detect_nondeterminism() {
  for (const auto& [lhs, alternatives] : transitions_) {
    TM_ASSERT(!alternatives.empty() && "the table is built with one alternative per row");
    if (alternatives.size() > 1) {
      actually_nondeterministic_ = true;
      return;
    }
  }
}

void NondeterministicTuringMachine::pack_key(std::string& key_o, std::uint32_t state_i,
                                             const std::vector<std::uint32_t>& symbols_i) {
  key_o.assign(reinterpret_cast<const char*>(&state_i), sizeof state_i);
  key_o.append(reinterpret_cast<const char*>(symbols_i.data()),
               symbols_i.size() * sizeof(std::uint32_t));
}

void NondeterministicTuringMachine::compile_rules() {
  const std::size_t tapes = init_tapes_.size();
  const std::size_t symbols = init_tapes_.front().alphabets().full_.size();
  cell_bytes_ = symbols <= UINT8_MAX ? 1 : symbols <= UINT16_MAX ? 2 : 4;
  cell_texts_.emplace(init_tapes_.front().alphabets().full_, max_symbol_size_);
  head_symbols_.assign(tapes, 0);
  first_alternative_.reserve(rule_entries_.size() + 1);
  applied_rule_texts_.resize(rule_entries_.size());
  rule_of_key_.reserve(rule_entries_.size());
  std::vector<std::uint32_t> ids(tapes);
  for (std::size_t r = 0; r < rule_entries_.size(); ++r) {
    const auto& [lhs, alternatives] = *rule_entries_[r];
    for (std::size_t i = 0; i < tapes; ++i)
      ids[i] = init_tapes_[i].symbol_id(lhs.get_cur_symbol(i));
    pack_key(lookup_key_, state_id(lhs.get_state()), ids);
    const bool inserted = rule_of_key_.emplace(lookup_key_, std::uint32_t(r)).second;
    TM_ASSERT(inserted && "the table holds every left-hand side once");

    first_alternative_.push_back(std::uint32_t(next_states_.size()));
    for (std::size_t k = 1; k <= alternatives.size(); ++k) {
      const NextSituation& next = alternatives[k - 1];
      next_states_.push_back(state_id(next.get_state()));
      for (std::size_t i = 0; i < tapes; ++i) {
        writes_.push_back(
            {init_tapes_[i].symbol_id(next.get_next_symbol(i)), Tape::to_shift(next.get_shift(i))});
      }
      std::string text = get_rule_text(r, int(k));
      if (!text.empty() && text.back() == '\n') text.pop_back();
      applied_rule_texts_[r].push_back(std::move(text));
    }
  }
  TM_ASSERT(next_states_.size() < UINT32_MAX);
  first_alternative_.push_back(std::uint32_t(next_states_.size()));
  build_dense_rules();
}

void NondeterministicTuringMachine::build_dense_rules() {
  const std::size_t symbols = init_tapes_.front().alphabets().full_.size();
  symbol_count_ = symbols;
  std::size_t stride = 1;
  for (std::size_t i = 0; i < init_tapes_.size(); ++i) {
    if (stride > DENSE_RULES__MAX_ENTRIES / symbols) return;
    stride *= symbols;
  }
  if (stride > DENSE_RULES__MAX_ENTRIES / all_states_.size()) return;
  dense_stride_ = stride;
  dense_rules_.assign(all_states_.size() * stride, NO__RULE);
  for (const auto& [key, rule] : rule_of_key_) {
    // The key holds the state id, then the symbol ids, tape 0 first.
    std::vector<std::uint32_t> ids(key.size() / sizeof(std::uint32_t));
    std::memcpy(ids.data(), key.data(), key.size());
    std::size_t index = 0;
    for (std::size_t j = ids.size() - 1; j > 0; --j) index = index * symbols + ids[j];
    dense_rules_[std::size_t(ids[0]) * stride + index] = rule;
  }
  // Every look-up now goes through the dense table.
  rule_of_key_ = {};
}

}  // namespace tesselite
