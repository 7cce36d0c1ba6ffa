# shellcheck shell=bash
# Generators of the large machine files, sourced by run_all.sh. Each writes its files into
# the current folder; the workload's workload.conf says which one to call and with what.

# One rule of N alternatives: q0 reading 0 may go to any of the states p1 .. pN, each of
# which is a dead end.
one_rule_alternatives() {
  local n=$1
  printf 'q0\nh\n' >machine.sta
  awk -v n="$n" 'BEGIN { for (k = 1; k <= n; ++k) printf "p%d ", k; print "" }' >>machine.sta
  awk -v n="$n" 'BEGIN { for (k = 1; k <= n; ++k) printf "q0 0 p%d 0 N\n", k }' >machine.rul
}

# A chain of states q0 .. q(N-1), one rule each, then the halting state: N states besides
# the halting one, N rules, a run of N steps on one cell.
state_chain() {
  local n=$1
  printf 'q0\nhalt\n' >machine.sta
  awk -v n="$n" 'BEGIN { for (k = 1; k < n; ++k) printf "q%d ", k; print "" }' >>machine.sta
  awk -v n="$n" 'BEGIN {
    for (k = 0; k + 1 < n; ++k) printf "q%d 0 q%d 0 N\n", k, k + 1
    printf "q%d 0 halt 0 N\n", n - 1 }' >machine.rul
}

# STATES states times SYMBOLS symbols, one rule for each pair: state qi reading aj goes to
# q(i+1) and leaves aj; the last state goes to the halting one. A run of STATES steps.
state_symbol_grid() {
  local states=$1 symbols=$2
  printf 'q0\nhalt\n' >machine.sta
  awk -v n="$states" 'BEGIN { for (k = 1; k < n; ++k) printf "q%d ", k; print "" }' >>machine.sta
  printf 'b\n\n' >machine.abt
  awk -v n="$symbols" 'BEGIN { for (k = 0; k < n; ++k) printf "a%d ", k; print "" }' >>machine.abt
  awk -v s="$states" -v n="$symbols" 'BEGIN {
    for (i = 0; i < s; ++i) {
      next_state = i + 1 < s ? "q" (i + 1) : "halt"
      for (j = 0; j < n; ++j) printf "q%d a%d %s a%d N\n", i, j, next_state, j
    } }' >machine.rul
}

# An alphabet of N input symbols a0 .. a(N-1) and two rules.
wide_alphabet() {
  local n=$1
  printf 'b\n\n' >machine.abt
  awk -v n="$n" 'BEGIN { for (k = 0; k < n; ++k) printf "a%d ", k; print "" }' >>machine.abt
}

# SYMBOLS input symbols a1 .. a(SYMBOLS-1) and one symbol of LENGTH characters.
alphabet_with_long_symbol() {
  local symbols=$1 length=$2
  printf 'b\n\n' >machine.abt
  awk -v n="$symbols" -v len="$length" 'BEGIN {
    for (k = 1; k < n; ++k) printf "a%d ", k
    s = "y"; while (length(s) < len) s = s s
    print substr(s, 1, len) }' >>machine.abt
}

# A state name of LENGTH characters among RULES rules: q0 reading a0 goes to the long-named
# state, which goes on to the halting state; q0 reading any other of a1 .. a(RULES-2) halts.
long_state_name() {
  local length=$1 rules=$2
  local name
  name=$(awk -v len="$length" 'BEGIN { s = "S"; while (length(s) < len) s = s s
    print substr(s, 1, len) }')
  printf 'q0\nhalt\n%s\n' "$name" >machine.sta
  printf 'b\n\n' >machine.abt
  awk -v n="$rules" 'BEGIN { for (k = 0; k + 1 < n; ++k) printf "a%d ", k; print "" }' >>machine.abt
  printf 'q0 a0 %s a0 N\n%s a0 halt a0 N\n' "$name" "$name" >machine.rul
  awk -v n="$rules" 'BEGIN { for (k = 1; k + 1 < n; ++k) printf "q0 a%d halt a%d N\n", k, k }' >>machine.rul
}

# An input word of BYTES bytes on one tape: the symbols 0 and 1 in turn, each followed by a
# blank.
long_input_word() {
  local bytes=$1
  yes '0 1' | head -n $((bytes / 4)) | tr '\n' ' ' >machine.in
  echo >>machine.in
}

# A two-tape machine that copies a word of SYMBOLS symbols (0 and 1 in turn) from tape 0 to
# the blank tape 1, then halts: SYMBOLS steps, and output words of SYMBOLS symbols on both.
two_tape_copy() {
  local symbols=$1
  printf 'q0\nhalt\nq1\n' >machine.sta
  printf 'B\nx\n0 1\n' >machine.abt
  printf 'q0 0 B q0 0 R 0 R\nq0 1 B q0 1 R 1 R\nq0 B B halt B N B N\n' >machine.rul
  yes '0 1' | head -n $((symbols / 2)) | tr '\n' ' ' >machine.in
  printf '\nB\n' >>machine.in
}

# A metafile of N rows, each the same row TEXT.
repeated_rows() {
  local n=$1 text=$2
  awk -v n="$n" -v t="$text" 'BEGIN { for (k = 0; k < n; ++k) print t }' >metafile
}
