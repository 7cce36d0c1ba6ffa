/*
 * Builds, orders and prints the two sides of a rule. Both constructors and both of_fields
 * functions number their texts from 0, the state first, and pass a function from number to text to
 * PackedTexts, which copies the bytes into one block. The getters and the text functions then read
 * the items back by tape, and operator< gives the left-hand sides the order in which the rule map
 * keeps them.
 */
#include "rules/rules.h"

#include "common/check.h"

namespace tesselite {

namespace {

// A symbol longer than `width` is written whole; without the test the unsigned subtraction would
// wrap. Widths count bytes.
void append_left_aligned(std::string& text_io, std::string_view symbol, std::size_t width) {
  text_io += symbol;
  if (symbol.size() < width) text_io.append(width - symbol.size(), ' ');
}

}  // namespace

// The temporary list of views lasts until of_fields has packed the bytes, so nothing refers to it
// afterwards.
CurSituation::CurSituation(const symbol_t& state_i, const std::vector<symbol_t>& cur_symbols_i)
    : CurSituation(of_fields(
          state_i, std::vector<std::string_view>(cur_symbols_i.begin(), cur_symbols_i.end()))) {}

CurSituation CurSituation::of_fields(std::string_view state_i,
                                     std::span<const std::string_view> symbols_i) {
  // The function is called twice for each text, once for its size and once for its bytes, so it
  // must give the same answer both times.
  return CurSituation(PackedTexts<1>(1 + symbols_i.size(), [&](std::size_t t) {
    return t == 0 ? state_i : std::string_view(symbols_i[t - 1]);
  }));
}

symbol_t CurSituation::get_cur_symbol(std::size_t index_i) const {
  // part() makes no range check of its own.
  TM_ASSERT(index_i < cur_symbols_.size());
  return symbol_t(cur_symbols_.part(index_i, 0));
}

std::string CurSituation::symbols_text(std::size_t width_i) const {
  std::string text;
  append_symbols_text(text, width_i);
  return text;
}

// Adds to what `text_io` already holds: symbols "a" and "bc" in width 2 append "a  bc ".
void CurSituation::append_symbols_text(std::string& text_io, std::size_t width_i) const {
  for (std::size_t k = 0; k < cur_symbols_.size(); ++k) {
    append_left_aligned(text_io, cur_symbols_.part(k, 0), width_i);
    text_io += ' ';
  }
}

// std::string_view compares its bytes as unsigned values, a prefix before the longer text.
bool operator<(const CurSituation& inst1_i, const CurSituation& inst2_i) {
  const std::string_view state1 = inst1_i.cur_symbols_.head();
  const std::string_view state2 = inst2_i.cur_symbols_.head();
  // Symbol counts need to agree only under the same state, so this comes before the assertion.
  if (state1 != state2) return state1 < state2;
  TM_ASSERT(inst1_i.cur_symbols_.size() == inst2_i.cur_symbols_.size());
  for (std::size_t k = 0; k < inst1_i.cur_symbols_.size(); ++k) {
    const std::string_view symbol1 = inst1_i.cur_symbols_.part(k, 0);
    const std::string_view symbol2 = inst2_i.cur_symbols_.part(k, 0);
    if (symbol1 != symbol2) return symbol1 < symbol2;
  }
  // Equal keys are not less than each other, which is how std::map recognises a left-hand side it
  // already has.
  return false;
}

NextSituation::NextSituation(const symbol_t& state_i,
                             const std::vector<SymbolAndShift>& next_symbols_and_shifts_i)
    : NextSituation(PackedTexts<2>(
          1 + 2 * next_symbols_and_shifts_i.size(), [&](std::size_t t) -> std::string_view {
            if (t == 0) return state_i;
            // Tape k has its symbol at t = 2k + 1 and its shift at 2k + 2: both 3 and 4 lead to
            // pair 1, the odd one to its symbol.
            const SymbolAndShift& pair = next_symbols_and_shifts_i[(t - 1) / 2];
            return t % 2 == 1 ? pair.first : pair.second;
          })) {}

// The fields must come in pairs, or the count check in PackedTexts fails: three tapes give 6
// fields and 7 texts, hence (7 - 1) / 2 = 3 items.
NextSituation NextSituation::of_fields(std::string_view state_i,
                                       std::span<const std::string_view> symbols_and_shifts_i) {
  return NextSituation(PackedTexts<2>(1 + symbols_and_shifts_i.size(), [&](std::size_t t) {
    return t == 0 ? state_i : std::string_view(symbols_and_shifts_i[t - 1]);
  }));
}

symbol_t NextSituation::get_next_symbol(std::size_t index_i) const {
  TM_ASSERT(index_i < next_symbols_and_shifts_.size());
  return symbol_t(next_symbols_and_shifts_.part(index_i, 0));
}

std::string NextSituation::get_shift(std::size_t index_i) const {
  TM_ASSERT(index_i < next_symbols_and_shifts_.size());
  return std::string(next_symbols_and_shifts_.part(index_i, 1));
}

std::string NextSituation::symbols_and_shifts_text(std::size_t width_i) const {
  std::string text;
  append_symbols_and_shifts_text(text, width_i);
  return text;
}

// Only the symbol is padded: "a" with shift "R" in width 2 appends "(a , R) ".
void NextSituation::append_symbols_and_shifts_text(std::string& text_io,
                                                   std::size_t width_i) const {
  for (std::size_t k = 0; k < next_symbols_and_shifts_.size(); ++k) {
    text_io += '(';
    append_left_aligned(text_io, next_symbols_and_shifts_.part(k, 0), width_i);
    text_io += ", ";
    text_io += next_symbols_and_shifts_.part(k, 1);
    text_io += ") ";
  }
}

}  // namespace tesselite
