/*
 * Converts between the one-line standard text and a StandardMachine. Parsing cuts the text into
 * one group per state, takes the number of symbols from the first group's width, then checks the
 * rules three characters at a time against those sizes. standard_text goes the other way, walking
 * the rules in the same order, so a parsed machine gives back its own text.
 */
#include "import/standard_format.h"

#include "common/types.h"

namespace tesselite {

namespace {

// The text of one rule, or of none.
constexpr std::string_view NO_RULE = "---";
constexpr std::size_t RULE__CHARACTERS = 3;
constexpr char STATE__SEPARATOR = '_';

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

std::string quoted(std::string_view text) {
  return "<" + std::string(text) + ">";
}

// The states' groups of rules, as written between the separators.
std::vector<std::string_view> groups_of(std::string_view text_i) {
  std::vector<std::string_view> groups;
  for (;;) {
    const std::size_t separator = text_i.find(STATE__SEPARATOR);
    // With no separator left, the count is npos and substr takes all the rest. Empty groups are
    // kept, so there is at least one group, and "1RB1LA_" gives a second, empty one that the width
    // check refuses.
    groups.push_back(text_i.substr(0, separator));
    if (separator == std::string_view::npos) return groups;
    text_i.remove_prefix(separator + 1);
  }
}

// Checks one rule's three characters; writes the reason why not into `error_o`.
bool parse_rule(std::string_view text_i, const StandardMachine& machine_i,
                std::optional<StandardRule>& rule_o, std::string& error_o) {
  // Tested first, since '-' would fail the digit check below. The caller passes exactly three
  // characters, which the indexing after this relies on.
  if (text_i == NO_RULE) {
    rule_o.reset();
    return true;
  }
  const char write = text_i[0];
  const char shift = text_i[1];
  const char next = text_i[2];
  const std::string rule = quoted(text_i);
  // The digit test comes first so that the difference cannot be negative when it is cast. With 2
  // symbols, '1' passes and '2' is refused.
  if (!is_digit(write) || std::size_t(write - '0') >= machine_i.symbols) {
    error_o = rule + " writes " + quoted(text_i.substr(0, 1)) + ", not " +
              (machine_i.symbols == 1 ? "the one symbol, 0"
                                      : "a symbol from 0 to " + to_text(machine_i.symbols - 1));
    return false;
  }
  if (shift != 'L' && shift != 'R') {
    error_o = rule + " moves " + quoted(text_i.substr(1, 1)) + ", not L or R";
    return false;
  }
  // Z is accepted whatever the number of states. With 3 states the letters A to C pass, and D, at
  // index 3, is refused.
  if (next != STANDARD__HALT && (next < 'A' || std::size_t(next - 'A') >= machine_i.states)) {
    error_o = rule + " goes to " + quoted(text_i.substr(2, 1)) + ", not " +
              (machine_i.states == 1
                   ? std::string("the one state, A,")
                   : "a state from A to " + std::string(1, state_letter(machine_i.states - 1))) +
              " nor Z to halt";
    return false;
  }
  rule_o = StandardRule{write, shift, next};
  return true;
}

}  // namespace

bool parse_standard_machine(std::string_view text_i, StandardMachine& machine_o,
                            std::string& error_o) {
  const std::vector<std::string_view> groups = groups_of(text_i);
  if (groups.size() > STANDARD__MAX_STATES) {
    error_o = to_text(groups.size()) + " states, more than the " + to_text(STANDARD__MAX_STATES) +
              " letters A to Y (Z halts)";
    return false;
  }
  // State A sets the width for all states: 6 characters mean 2 symbols. Zero needs its own test
  // because 0 % 3 is 0.
  const std::size_t width = groups[0].size();
  if (width == 0 || width % RULE__CHARACTERS != 0 ||
      width / RULE__CHARACTERS > STANDARD__MAX_SYMBOLS) {
    error_o = "state A has " + to_text(width) +
              " characters: it needs three for each symbol, from 1 to " +
              to_text(STANDARD__MAX_SYMBOLS) + " symbols";
    return false;
  }
  // Built apart from `machine_o`, which therefore keeps its old value when any check fails.
  StandardMachine machine;
  machine.states = groups.size();
  machine.symbols = width / RULE__CHARACTERS;
  // Sized before the loop, with empty entries, because the rules are then filled in place by
  // index.
  machine.rules.resize(machine.states * machine.symbols);
  bool some_rule = false;
  for (std::size_t s = 0; s < machine.states; ++s) {
    const std::string state = "state " + std::string(1, state_letter(s));
    // Checked before the group is cut up, so that each piece below has its full three characters.
    if (groups[s].size() != width) {
      error_o = state + " has " + to_text(groups[s].size()) + " characters where state A has " +
                to_text(width);
      return false;
    }
    for (std::size_t d = 0; d < machine.symbols; ++d) {
      std::optional<StandardRule>& rule = machine.rules[s * machine.symbols + d];
      if (!parse_rule(groups[s].substr(d * RULE__CHARACTERS, RULE__CHARACTERS), machine, rule,
                      error_o)) {
        // Puts the place before parse_rule's reason, as in "state B reading 1: <1XA> moves <X>,
        // not L or R".
        error_o = state + " reading " + to_text(d) + ": " + error_o;
        return false;
      }
      some_rule = some_rule || rule.has_value();
    }
  }
  if (!some_rule) {
    error_o = "no rule at all: every rule is ---";
    return false;
  }
  machine_o = std::move(machine);
  return true;
}

std::string standard_text(const StandardMachine& machine_i) {
  std::string text;
  // Counts a separator for each state, one more than is used: 5 states and 2 symbols reserve 35
  // for a text of 34.
  text.reserve(machine_i.states * (machine_i.symbols * RULE__CHARACTERS + 1));
  for (std::size_t s = 0; s < machine_i.states; ++s) {
    if (s > 0) text += STATE__SEPARATOR;
    for (std::size_t d = 0; d < machine_i.symbols; ++d) {
      const std::optional<StandardRule>& rule = machine_i.rule(s, d);
      if (!rule) {
        text += NO_RULE;
        continue;
      }
      text += rule->write;
      text += rule->shift;
      text += rule->next;
    }
  }
  return text;
}

}  // namespace tesselite
