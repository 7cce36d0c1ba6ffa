/*
 * Turns the one-tape machines listed in a metafile into one-line standard texts and reports why a
 * row could not be converted. export_metafile() takes the lines one by one; export_row() reads the
 * files a row names, builds the machine and checks it, and standard_machine_of() lays its rules
 * out as a table of states by symbols. That last step relies on the earlier checks: it asserts a
 * rule table with one rule per state and symbol read. Reading and checking also write a listing to
 * the shared out(), so this is captured in a string while exported lines go straight to their own
 * stream.
 */
#include "import/export.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string_view>

#include "common/error_text.h"
#include "common/message.h"
#include "common/output.h"
#include "import/line_reader.h"
#include "run/file_reader.h"
#include "run/metafile.h"
#include "run/run.h"
#include "turing-m/machine.h"

namespace tesselite {

namespace {

constexpr std::string_view NO_MOVE = "N";
// State, symbol read, next state, symbol written and shift. transitions_of() indexes these fields
// without checking, so read_machine_file() compares each rule row with this count first.
constexpr std::size_t ONE_TAPE__TRANSITIONS_FIELDS = TRANSITIONS_FILE__TOTAL_FIELDS(1);

std::string quoted(std::string_view text) {
  return "<" + std::string(text) + ">";
}

// The place the format gives a one-character name that runs from `first` over `count`
// characters; none for any other name.
std::optional<std::size_t> format_place(std::string_view name, char first, std::size_t count) {
  // The size test comes first, so name[0] is never taken from an empty name. Counting from 'A',
  // "C" gives 2, while "AB" gives none.
  if (name.size() != 1 || name[0] < first || std::size_t(name[0] - first) >= count) return {};
  return std::size_t(name[0] - first);
}

std::optional<std::size_t> letter_of(std::string_view state) {
  return format_place(state, 'A', STANDARD__MAX_STATES);
}

std::optional<std::size_t> digit_of(std::string_view symbol) {
  return format_place(symbol, '0', STANDARD__MAX_SYMBOLS);
}

// The fields of a line, split as the program's file reader splits them.
std::vector<std::string> fields_of(std::string_view line) {
  std::vector<std::string> fields;
  std::size_t pos = 0;
  while (pos < line.size()) {
    while (pos < line.size() && is_field_blank(line[pos])) ++pos;
    const std::size_t start = pos;
    while (pos < line.size() && !is_field_blank(line[pos])) ++pos;
    // Blanks at the end of a line leave pos equal to start, and no empty field is added. A line of
    // blanks alone gives no fields, which export_row() refuses as an empty row.
    if (pos > start) fields.emplace_back(line.substr(start, pos - start));
  }
  return fields;
}

// Where each name stands in the format: its letter or digit, counted from A or 0.
using Places = std::map<std::string, std::size_t, std::less<>>;

// Places `names_i`: when every name in `named_i` (those the rules and the start need)
// has a place of the format's own, `place_of_i` gives it, and names without one are left
// out; otherwise they are placed in their order. Returns the number of places.
template <typename PlaceOf>
std::size_t place_names(const std::vector<symbol_t>& names_i, const std::set<std::string>& named_i,
                        PlaceOf place_of_i, Places& places_o) {
  // The first name must already stand at place 0, because callers put the start state or the blank
  // there. With "B" first, the names are renumbered even if all of them are letters.
  bool own_places = place_of_i(names_i.front()) == 0;
  // Tests whether a place exists, not its value, so place 0 counts as found. One needed name
  // without a place switches the whole list to numbering by order.
  for (const std::string& name : named_i) own_places = own_places && place_of_i(name);
  std::size_t count = 0;
  for (std::size_t i = 0; i < names_i.size(); ++i) {
    const std::optional<std::size_t> place = own_places ? place_of_i(names_i[i]) : i;
    if (!place) continue;
    places_o[names_i[i]] = *place;
    // The highest place plus one, not how many names were placed: states A and C give 3, leaving
    // an unused table row for B. A name that no rule uses still raises the count if it has a place
    // of its own.
    count = std::max(count, *place + 1);
  }
  return count;
}

// Gives the non-halting states their letters, the start state A. Returns their number.
std::size_t place_states(const MachineFiles& files, Places& places) {
  const auto is_halting = [&files](std::string_view state) {
    return std::find(files.halting_states.begin(), files.halting_states.end(), state) !=
           files.halting_states.end();
  };
  std::set<std::string> named = {files.initial_states.front()};
  for (const auto& [cur, nexts] : *files.transitions) {
    named.insert(cur.get_state());
    for (const NextSituation& next : nexts) {
      // Halting states get no place, since they are all written as the one halting letter. Were
      // they included, a halting state called "HALT" would have no letter and would force a
      // machine with states A and C to be renumbered A and B.
      if (!is_halting(next.get_state())) named.insert(next.get_state());
    }
  }
  // The initial states go first so that the start state gets place 0 when places follow the order
  // of the list.
  std::vector<symbol_t> states = files.initial_states;
  states.insert(states.end(), files.internal_states.begin(), files.internal_states.end());
  return place_names(states, named, letter_of, places);
}

// Gives the symbols their digits, the blank 0. Returns their number.
std::size_t place_symbols(const MachineFiles& files, Places& places) {
  std::set<std::string> named = {files.empty_symbols.front()};
  for (const auto& [cur, nexts] : *files.transitions) {
    named.insert(cur.get_cur_symbol(0));
    for (const NextSituation& next : nexts) named.insert(next.get_next_symbol(0));
  }
  // The blank goes first, to become 0. With blank "_", input symbol "1" and internal symbol "x",
  // the digits are 0, 1 and 2 in that order.
  std::vector<symbol_t> symbols = files.empty_symbols;
  symbols.insert(symbols.end(), files.input_symbols.begin(), files.input_symbols.end());
  symbols.insert(symbols.end(), files.internal_symbols.begin(), files.internal_symbols.end());
  return place_names(symbols, named, digit_of, places);
}

void report(std::FILE* errors, std::string_view text) {
  // A string_view need not end in a null byte, so its length is passed as the precision.
  std::fprintf(errors, "tesselite-import: %.*s\n", int(text.size()), text.data());
}

// Reads a machine file with the program's reader, whose listing the caller throws away.
// `rows_needed_i` marks the rows that must not be empty; an empty list asks for rows of
// one-tape rules.
bool read_machine_file(std::string_view kind_i, const std::string& name_i,
                       const std::vector<bool>& rows_needed_i, FileData& data_o,
                       std::string& reason_o) {
  const std::string file = std::string(kind_i) + " file " + quoted(name_i);
  if (!read_file(name_i, data_o)) {
    reason_o = "its " + file + " cannot be read";
    return false;
  }
  if (data_o.empty()) {
    reason_o = "its " + file + " is empty";
    return false;
  }
  // An empty list sets no row count, as a transitions file may hold any number of rules above
  // zero.
  if (!rows_needed_i.empty() && data_o.size() != rows_needed_i.size()) {
    reason_o = "its " + file + " has " + to_text(data_o.size()) + " rows, not " +
               to_text(rows_needed_i.size());
    return false;
  }
  for (std::size_t k = 0; k < data_o.size(); ++k) {
    const bool needed = rows_needed_i.empty() || rows_needed_i[k];
    if (needed && data_o[k].empty()) {
      reason_o = "its " + file + ", row " + to_text(k + 1) + ", is empty";
      return false;
    }
    if (rows_needed_i.empty() && data_o[k].size() != ONE_TAPE__TRANSITIONS_FIELDS) {
      reason_o = "its " + file + ", row " + to_text(k + 1) + ", has " + to_text(data_o[k].size()) +
                 " fields, not the " + to_text(ONE_TAPE__TRANSITIONS_FIELDS) +
                 " of a one-tape rule";
      return false;
    }
  }
  return true;
}

// The table of one-tape rules, built as the program builds it.
Transitions transitions_of(const FileData& rows) {
  Transitions table;
  for (const FileRow& row : rows) {
    const std::vector<std::string_view> fields(row.begin(), row.end());
    const std::span<const std::string_view> f(fields);
    // Rules for the same state and symbol share one entry, so a nondeterministic choice shows up
    // as an entry with several next situations, which export_row() looks for.
    auto entry = table.try_emplace(CurSituation::of_fields(f[0], f.subspan(1, 1))).first;
    entry->second.push_back(NextSituation::of_fields(f[2], f.subspan(3, 2)));
  }
  return table;
}

std::string description_text(const FileData& rows) {
  std::string text;
  for (const FileRow& row : rows) {
    for (std::string_view field : row) {
      // Fields are joined by single blanks across rows, so a description of several lines still
      // fits on the one exported line.
      if (!text.empty()) text += ' ';
      text += field;
    }
  }
  return text;
}

// The standard line of one metafile row, with its description after it.
bool export_row(const std::vector<std::string>& row, std::string& line_o, std::string& reason_o) {
  if (row.empty()) {
    reason_o = "the row is empty";
    return false;
  }
  if (row.size() < METAFILE__MIN_FIELDS) {
    reason_o = "the row has " + to_text(row.size()) + " fields, fewer than " +
               to_text(METAFILE__MIN_FIELDS);
    return false;
  }
  const std::string& tapes = row[METAFILE__TAPES];
  if (!is_decimal(tapes)) {
    reason_o = "its number of tapes " + quoted(tapes) + " is no number";
    return false;
  }
  // Compared as text, so a long run of digits cannot overflow. "001" passes as one tape; "0" and
  // "00" have no other digit and are caught by the first test, which also keeps substr() from
  // being called with npos.
  if (tapes.find_first_not_of('0') == std::string::npos ||
      tapes.substr(tapes.find_first_not_of('0')) != "1") {
    reason_o = "it has " + tapes + " tapes; the format has one";
    return false;
  }
  FileData states;
  FileData alphabet;
  FileData rules;
  // Only the second alphabet row, the internal symbols, may be empty. The reads stop at the first
  // file that fails, so reason_o describes that one.
  if (!read_machine_file("states", row[METAFILE__STATES], {true, true, true}, states, reason_o) ||
      !read_machine_file("alphabet", row[METAFILE__ALPHABET], {true, false, true}, alphabet,
                         reason_o) ||
      !read_machine_file("transitions", row[METAFILE__TRANSITIONS], {}, rules, reason_o)) {
    return false;
  }
  FileData description;
  // The description is optional: a failed read does not refuse the row, and clearing drops
  // anything read before the failure.
  if (!read_file(row[METAFILE__DESCR], description)) description.clear();

  const MachineFiles files = {states[0].strings(),
                              states[1].strings(),
                              states[2].strings(),
                              alphabet[0].strings(),
                              alphabet[1].strings(),
                              alphabet[2].strings(),
                              nullptr};
  mark_messages();
  const NondeterministicTuringMachine machine(
      1, {}, files.initial_states, files.halting_states, files.internal_states, files.empty_symbols,
      files.internal_symbols, files.input_symbols, transitions_of(rules), "");
  if (!machine.get_check_results()) {
    reason_o = "its definition is invalid: " + first_fatal_message();
    return false;
  }
  // Must precede standard_machine_of(), which asserts a single rule per situation and uses only
  // the first.
  for (const auto& [cur, nexts] : machine.transitions()) {
    if (nexts.size() > 1) {
      reason_o = "it is nondeterministic: state " + quoted(cur.get_state()) + " reading " +
                 quoted(cur.get_cur_symbol(0)) + " has " + to_text(nexts.size()) + " rules";
      return false;
    }
  }
  // The copy points at the table inside `machine` and does not own it, so `machine` has to outlive
  // `checked`.
  MachineFiles checked = files;
  checked.transitions = &machine.transitions();
  StandardMachine standard;
  if (!standard_machine_of(checked, standard, reason_o)) return false;
  line_o = standard_text(standard);
  const std::string text = description_text(description);
  // A description that is just the standard line itself is not written a second time.
  if (!text.empty() && text != line_o) (line_o += ' ') += text;
  return true;
}

}  // namespace

// Builds the table in a local machine and moves it out at the end, so machine_o is unchanged when
// the function returns false with a reason.
bool standard_machine_of(const MachineFiles& files_i, StandardMachine& machine_o,
                         std::string& reason_o) {
  TM_ASSERT(files_i.transitions != nullptr && "the caller checked the machine");
  if (files_i.empty_symbols.size() != 1) {
    reason_o =
        "it has " + to_text(files_i.empty_symbols.size()) + " blank symbols; the format has one, 0";
    return false;
  }
  Places states;
  Places symbols;
  StandardMachine machine;
  machine.states = place_states(files_i, states);
  machine.symbols = place_symbols(files_i, symbols);
  if (machine.states > STANDARD__MAX_STATES) {
    reason_o = "it has " + to_text(machine.states) + " states; the format letters " +
               to_text(STANDARD__MAX_STATES) + " at most (A to Y, Z halts)";
    return false;
  }
  if (machine.symbols > STANDARD__MAX_SYMBOLS) {
    reason_o = "it has " + to_text(machine.symbols) + " symbols; the format has " +
               to_text(STANDARD__MAX_SYMBOLS) + " at most (0 to 9)";
    return false;
  }
  // Sized only after both limits hold. Cells for which the machine has no rule keep the value
  // resize() gives them.
  machine.rules.resize(machine.states * machine.symbols);
  for (const auto& [cur, nexts] : *files_i.transitions) {
    TM_ASSERT(nexts.size() == 1 && "the caller refused nondeterministic machines");
    const NextSituation& next = nexts.front();
    if (next.get_shift(0) == NO_MOVE) {
      reason_o = "state " + quoted(cur.get_state()) + " reading " + quoted(cur.get_cur_symbol(0)) +
                 " leaves the head in place (N); the format moves it L or R";
      return false;
    }
    const auto state = states.find(cur.get_state());
    const auto read = symbols.find(cur.get_cur_symbol(0));
    const auto written = symbols.find(next.get_next_symbol(0));
    // May be missing from the map: place_states() places every non-halting state a rule leads to,
    // so one not found is halting. That is why the assertion below leaves `to` out.
    const auto to = states.find(next.get_state());
    TM_ASSERT(state != states.end() && read != symbols.end() && written != symbols.end() &&
              "every state and symbol a rule names has its place");
    const char next_letter = to == states.end() ? STANDARD__HALT : state_letter(to->second);
    // One row per state, one column per symbol: with 2 symbols, state B (1) reading 1 goes to cell
    // 1 * 2 + 1 = 3. The limit on symbols keeps the written digit a single character.
    machine.rules[state->second * machine.symbols + read->second] =
        StandardRule{char('0' + written->second), next.get_shift(0)[0], next_letter};
  }
  machine_o = std::move(machine);
  return true;
}

// Returns 0 when no row was refused, 1 when some were, and 2 when the metafile cannot be opened or
// read or the output cannot be written. A refused row does not stop those after it; a read error
// does, but lines exported before it are still flushed.
int export_metafile(const std::string& metafile_i, std::FILE* lines_o, std::FILE* errors_o) {
  const int fd = ::open(metafile_i.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    report(errors_o, metafile_i + ": cannot open: " + error_text(errno));
    return 2;
  }
  // The program's readers and checks list what they read; the listing is thrown away
  // row by row.
  std::string listing;
  // From here on, the loop is left only by break, so that the capture is always undone below.
  out().capture_into(&listing);
  LineReader reader(fd);
  std::string line;
  std::string exported;
  std::string reason;
  std::size_t row_no = 0;
  bool some_refused = false;
  bool unreadable = false;
  for (;;) {
    const LineReader::Got got = reader.next(line);
    if (got == LineReader::Got::end) break;
    if (got == LineReader::Got::read_error) {
      report(errors_o, metafile_i + ": read error: " + error_text(reader.error()));
      unreadable = true;
      break;
    }
    // Counts refused and overlong rows too, so that the number in a message matches the line in
    // the metafile.
    ++row_no;
    const std::string where = metafile_i + ":" + to_text(row_no) + ": not exported: ";
    if (got == LineReader::Got::too_long) {
      report(errors_o,
             where + "the row is longer than " + to_text(IMPORT__MAX_LINE_BYTES) + " bytes");
      some_refused = true;
      continue;
    }
    const bool ok = export_row(fields_of(line), exported, reason);
    // Flushing before clearing moves this row's buffered text into the listing; otherwise it would
    // turn up there during a later row.
    out().flush();
    listing.clear();
    if (!ok) {
      report(errors_o, where + reason);
      some_refused = true;
      continue;
    }
    exported += '\n';
    std::fwrite(exported.data(), 1, exported.size(), lines_o);
  }
  // `listing` is a local string, so out() must let go of it before the function returns.
  out().capture_into(nullptr);
  ::close(fd);
  // fwrite() results are not checked row by row; the stream's error flag stays set, so an earlier
  // failure is still noticed here.
  if (std::fflush(lines_o) != 0 || std::ferror(lines_o) != 0) {
    report(errors_o, std::string("write error on standard output: ") + error_text(errno));
    return 2;
  }
  if (unreadable) return 2;
  return some_refused ? 1 : 0;
}

}  // namespace tesselite
