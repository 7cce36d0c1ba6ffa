/*
 * Renders the steps of a Turing machine run as text, writing straight into the caller's Output.
 * Text that depends only on the label or the tape number is built once in the constructor, so
 * printing a step mostly appends ready strings and asks the machine for state, cell and rule
 * texts. The printing methods are const and keep no position in the run: the caller picks the
 * order, and the configuration number comes in as an argument. Rule lines go through one scratch
 * string per thread, so each is written out before the next is built.
 */
#include "turing-m/trace.h"

#include <bit>
#include <charconv>
#include <cstring>

#include "common/check.h"
#include "turing-m/machine.h"

namespace tesselite {

TracePrinter::TracePrinter(const NondeterministicTuringMachine& machine_i,
                           const std::string& label_i)
    : machine_(machine_i),
      compiled_(machine_i.compiled()),
      label_(label_i),
      initial_heading_("\t----- " + label_i + "Initial Configuration"),
      branch_heading_("\n\t" + label_i + "Branch : "),
      configuration_heading_("\t----- " + label_i + "Configuration#"),
      applied_("\t" + label_i + "Applied "),
      no_applied_("\t" + label_i + "No Applied Rule\n\n"),
      tape_labels_(compiled_.tapes_) {
  // Entry 0 stays empty: the first tape follows the state line without a label.
  for (std::size_t k = 1; k < compiled_.tapes_; ++k) {
    tape_labels_[k] = "\nTape#" + to_text(k) + " : ";
  }
}

// `Cell` must be the width in which the status stores its cells. `number_text_i` is `number_i` in
// decimal, passed in so that a caller counting upwards need not convert it each time; it is not
// read for number 0.
template <typename Cell>
void TracePrinter::show_configuration(Output& o, std::uint64_t number_i,
                                      std::string_view number_text_i,
                                      const MachineStatus& status_i) const {
  if (number_i == 0) {
    o << initial_heading_;
  } else {
    if (compiled_.nondeterministic_) {
      o << branch_heading_;
      show_branch(o, status_i);
    }
    o << line_end << configuration_heading_ << number_text_i;
  }
  o << machine_.trace_state_line(status_i.state_);
  const TapeLayout* tapes = status_i.tapes();
  const CellTexts& cell_texts = machine_.cell_texts();
  for (std::size_t k = 0; k < compiled_.tapes_; ++k) {
    const TapeLayout& t = tapes[k];
    if (k != 0) o << tape_labels_[k];
    // The head is passed as an offset from the tape's first cell: with `begin_` 5 and head index 7
    // it is 2.
    cell_texts.show_cells(o, status_i.cells<Cell>(t), t.size_, t.head_index() - t.begin_);
  }
  o << line_end;
}

// The template's body is visible only here, so each cell width in use needs its own instantiation;
// another width would fail to link.
template void TracePrinter::show_configuration<std::uint8_t>(Output&, std::uint64_t,
                                                             std::string_view,
                                                             const MachineStatus&) const;
template void TracePrinter::show_configuration<std::uint16_t>(Output&, std::uint64_t,
                                                              std::string_view,
                                                              const MachineStatus&) const;
template void TracePrinter::show_configuration<std::uint32_t>(Output&, std::uint64_t,
                                                              std::string_view,
                                                              const MachineStatus&) const;

// Writes the alternatives joined by "-". Each is stored in groups of seven bits, lowest first,
// with the high bit set on every byte but its last.
void TracePrinter::show_branch(Output& o, const MachineStatus& status_i) const {
  const std::uint8_t* bytes = compiled_.branch(status_i);
  const std::uint8_t* const end = bytes + status_i.branch_bytes_;
  // At most 10 characters of a 32-bit number and its "-" for every byte of the branch.
  const std::size_t most = std::size_t(status_i.branch_bytes_) * 11;
  // Too long for one reserved stretch of the output, so the numbers are written one by one.
  if (most > Output::CAPACITY) {
    BranchReader branch(bytes, status_i.branch_bytes_);
    for (bool first = true; !branch.done(); first = false) {
      if (!first) o << '-';
      o << decimal(branch.next()).view();
    }
    return;
  }
  char* const text = o.room(most);
  char* t = text;
  while (bytes != end) {
    if constexpr (std::endian::native == std::endian::little) {
      // Eight one-digit alternatives at a time: each byte becomes its digit and a "-".
      if (end - bytes >= 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes, 8);
        // Passes only if all eight bytes are below 10: adding 0x76 takes 9 to 0x7F but 10 to 0x80,
        // and `| word` catches bytes whose high bit was already set. A carry into the next byte
        // comes only from such a byte, so it can't turn a failure into a pass.
        if ((((word + 0x7676767676767676) | word) & 0x8080808080808080) == 0) {
          for (const std::uint64_t half : {word & 0xFFFFFFFF, word >> 32}) {
            // Spreads four bytes to every second byte, then adds "0" to each and "-" into each
            // gap: 1, 2, 3, 4 become "1-2-3-4-". The digit lands before its "-" only in
            // little-endian order.
            std::uint64_t spread = (half | half << 16) & 0x0000FFFF0000FFFF;
            spread = (spread | spread << 8) & 0x00FF00FF00FF00FF;
            spread += 0x2D302D302D302D30;
            std::memcpy(t, &spread, 8);
            t += 8;
          }
          bytes += 8;
          continue;
        }
      }
    }
    std::uint32_t k = *bytes++;
    if (k < 10) {
      // Most alternatives are one digit.
      *t++ = char('0' + k);
    } else {
      k &= 0x7F;
      // `bytes[-1]` is the byte just read. For 0xAC 0x02, `k` starts as 44 and gains 2 << 7,
      // giving 300. The end isn't tested here, so the branch must stop on a whole number.
      for (int shift = 7; (bytes[-1] & 0x80) != 0; shift += 7)
        k |= std::uint32_t(*bytes++ & 0x7F) << shift;
      t = std::to_chars(t, t + 10, k).ptr;
    }
    *t++ = '-';
  }
  // Leaves out the last "-". An empty branch has none, and subtracting 1 there would wrap around.
  o.advance(std::size_t(t - text) - (t == text ? 0 : 1));
}

namespace {

// Reused by every rule line built when printed, to save an allocation per line; one a thread,
// since threads print through one printer at once.
std::string& rule_line_scratch() {
  thread_local std::string scratch;
  return scratch;
}

}  // namespace

void TracePrinter::show_applied_rules(Output& o, std::uint32_t rule_i) const {
  // Tested first because NO__RULE is no rule to look up alternatives for.
  if (rule_i == NO__RULE) {
    o << no_applied_;
    return;
  }
  const std::uint32_t alternatives = compiled_.alternatives(rule_i);
  for (std::uint32_t k = 1; k <= alternatives; ++k) {
    o << applied_ << machine_.rule_line(rule_i, k, rule_line_scratch()) << line_end;
  }
  o << line_end;
}

// `k_i` counts from 1, so a caller that uses 0 for "no alternative chosen" must call
// show_applied_rules instead.
void TracePrinter::show_applied_rule(Output& o, std::uint32_t rule_i, std::uint32_t k_i) const {
  TM_ASSERT(k_i >= 1 && k_i <= compiled_.alternatives(rule_i));
  o << applied_ << machine_.rule_line(rule_i, k_i, rule_line_scratch()) << line_end << line_end;
}

void TracePrinter::show_repeat(Output& o, const Repeat& repeat_i) const {
  // The rule as its applied line names it: "Rule#   4-2".
  const std::string_view line =
      machine_.rule_line(repeat_i.rule_, repeat_i.k_, rule_line_scratch());
  o << line_end << "\t----- " << label_ << "Repeat of ";
  if (repeat_i.target_ == 0) {
    o << "Initial Configuration";
  } else {
    o << "Configuration#" << decimal(repeat_i.target_).view();
  }
  // Keeps the part before the first " :"; without one, `find` gives npos and the whole line is
  // kept.
  o << " by " << line.substr(0, line.find(" :")) << " -----" << line_end << line_end;
}

void TracePrinter::show_success(Output& o, const MachineStatus& status_i) const {
  o << '\t' << label_ << "Success : Current state (" << machine_.state_name(status_i.state_)
    << ") is halting one" << line_end << line_end << line_end;
}

// `heads_i` must hold a symbol for each tape, in tape order. Only the failure is written here; the
// "No Applied Rule" line is a separate call made before it.
void TracePrinter::show_dead_end(Output& o, const MachineStatus& status_i,
                                 const std::uint32_t* heads_i) const {
  const symbol_t& state = machine_.state_name(status_i.state_);
  o << '\t' << label_ << "Failure" << (compiled_.nondeterministic_ ? " of the Branch" : "")
    << line_end;
  o << "\t  1) There exists no appropriate rule for" << line_end;
  o << "\t     " << state << " [ ";
  for (std::size_t j = 0; j < compiled_.tapes_; ++j) {
    o << machine_.symbol_text(heads_i[j]) << ' ';
  }
  o << "]" << line_end;
  o << "\t  2) Current state (" << state << ") is not halting one" << line_end;
  o << line_end << line_end;
}

}  // namespace tesselite
