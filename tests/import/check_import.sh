#!/usr/bin/env bash
# Runs tesselite-import on machines in the standard text format and checks what it writes:
# the lines come back from --export, bad lines are reported with their line numbers while
# the others go on, the busy beaver champions run to their published step counts, and the
# examples that do not fit the format are refused with their reasons.
# Usage: check_import.sh IMPORT_BINARY TESSELITE_BINARY EXAMPLES_DIR
set -u

import=$1
tesselite=$2
examples=$3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

fail() {
  echo "$1"
  failed=1
}

# Compares a file with the expected text, line by line.
same() {
  local what=$1 expected=$2 actual=$3
  if ! diff -u <(printf '%s' "$expected") "$actual"; then
    fail "$what differs (+ actual)"
  fi
}

# --- Round trip: import, then export gives the lines back, descriptions included.
cat >"$work/lines.txt" <<'LINES'
1RB1LB_1LA1RZ BB(2) champion: 6 steps
1RB1RZ_1LB0RC_1LC1LA
1RB1LB_1LA0LC_1RZ1LD_1RD0RA four states, 107 steps
1RB1LC_1RC1RB_1RD0LE_1LA1LD_1RZ0LA
1RB2LA1RA_1LB1LA2RB two states, three symbols
---1RB_0LA---
1RZ---
0RZ one symbol
0RB_0RC_0RD_0RE_0RF_0RG_0RH_0RI_0RJ_0RK_0RL_0RM_0RN_0RO_0RP_0RQ_0RR_0RS_0RT_0RU_0RV_0RW_0RX_0RY_0RZ
9RZ8LA7RA6LA5RA4LA3RA2LA1RA0LA ten symbols
LINES
"$import" -o "$work/trip" "$work/lines.txt" >"$work/out" 2>"$work/err"
status=$?
[ "$status" -eq 0 ] || fail "import: exit status $status, expected 0"
same "import's output" "" "$work/out"
same "import's messages" "" "$work/err"
# One row per machine; the states, alphabet and blank-tape input files are shared.
[ "$(wc -l <"$work/trip/metafile")" -eq 10 ] || fail "metafile: $(wc -l <"$work/trip/metafile") rows, expected 10"
files=$(cd "$work/trip" && LC_ALL=C ls | grep -v -E '^machine[0-9]+\.(rul|dsc)$' | tr '\n' ' ')
same "shared files" "alphabet1.abt alphabet10.abt alphabet2.abt alphabet3.abt blank.in metafile states1.sta states2.sta states25.sta states3.sta states4.sta states5.sta " <(printf '%s' "$files")
same "the row of machine 1" "machine1.dsc 1 states2.sta alphabet2.abt machine1.rul blank.in
" <(head -n 1 "$work/trip/metafile")
same "the transitions of machine 1" "A 0 B 1 R
A 1 B 1 L
B 0 A 1 L
B 1 Z 1 R
" "$work/trip/machine1.rul"
same "states of two" $'A\nZ\nB\n' "$work/trip/states2.sta"
same "alphabet of three" $'0\n\n1 2\n' "$work/trip/alphabet3.abt"
same "blank tape" $'0\n' "$work/trip/blank.in"
(cd "$work/trip" && "$import" --export metafile) >"$work/out" 2>"$work/err"
status=$?
[ "$status" -eq 0 ] || fail "export: exit status $status, expected 0"
same "exported lines" "$(cat "$work/lines.txt")"$'\n' "$work/out"
same "export's messages" "" "$work/err"

# --- Bad lines: each reported with its file and line number, the others imported.
printf '1RB1LB_1LA1RZ\n\n1RB1LB_1LA\n  \t\n1RB1LB_1LA1XZ\n1RB1RZ_1LB0RC_1LC1LA three\n1RC---\n' >"$work/bad.txt"
printf '0RZ_0RB\n' >"$work/second.txt"
"$import" -o "$work/bad" "$work/bad.txt" "$work/missing.txt" - "$work/second.txt" \
  <<<'1RZ' >"$work/out" 2>"$work/err"
status=$?
[ "$status" -eq 1 ] || fail "bad lines: exit status $status, expected 1"
same "messages of bad lines" "tesselite-import: $work/bad.txt:3: state B has 3 characters where state A has 6
tesselite-import: $work/bad.txt:5: state B reading 1: <1XZ> moves <X>, not L or R
tesselite-import: $work/bad.txt:7: state A reading 0: <1RC> goes to <C>, not the one state, A, nor Z to halt
tesselite-import: $work/missing.txt: cannot open: No such file or directory
tesselite-import: standard input:1: state A reading 0: <1RZ> writes <1>, not the one symbol, 0
tesselite-import: 4 of 7 lines refused; 3 machines written to $work/bad
" "$work/err"
same "rows of the good lines" "machine1.dsc 1 states2.sta alphabet2.abt machine1.rul blank.in
machine2.dsc 1 states3.sta alphabet2.abt machine2.rul blank.in
machine3.dsc 1 states2.sta alphabet1.abt machine3.rul blank.in
" "$work/bad/metafile"
same "a description" $'three\n' "$work/bad/machine2.dsc"
same "no description: the machine itself" $'1RB1LB_1LA1RZ\n' "$work/bad/machine1.dsc"

# A line too long is passed over without holding it; the last line needs no newline.
{ head -c 1100000 /dev/zero | tr '\0' 1; printf '\r\n1RZ---\r\n0RZ'; } >"$work/long.txt"
"$import" -o "$work/long" "$work/long.txt" >"$work/out" 2>"$work/err"
same "a line too long" "tesselite-import: $work/long.txt:1: line longer than 1048576 bytes
tesselite-import: 1 of 3 lines refused; 2 machines written to $work/long
" "$work/err"
same "the lines after it" $'1RZ---\n0RZ\n' <(cd "$work/long" && "$import" --export metafile)

# --- The champions of 2 to 5 states run to their published step counts.
printf '%s\n' 1RB1LB_1LA1RZ 1RB1RZ_1LB0RC_1LC1LA 1RB1LB_1LA0LC_1RZ1LD_1RD0RA \
  1RB1LC_1RC1RB_1RD0LE_1LA1LD_1RZ0LA | "$import" -o "$work/champions" || fail "champions: not imported"
(cd "$work/champions" && TESSELITE_TRACE=none TESSELITE_MAX_CONFIGURATIONS=100000000 \
  "$tesselite") >"$work/run" 2>&1
row=0
for steps in 6 21 107 47176870; do
  row=$((row + 1))
  long="< DTM #$row, Input #1 > "
  grep -q -F -x "   --- $long Result : Input word(s) ACCEPTED ---" "$work/run" ||
    fail "champion $row: not accepted"
  time_used=$(grep -a -F "   $long * TM-Time used  : " "$work/run" | awk '{print $(NF - 1)}')
  [ "$time_used" = "$steps" ] || fail "champion $row: TM-Time used '$time_used', published $steps"
done

# --- Export says why for the rows that do not fit the format.
(cd "$examples" && "$import" --export metafile) >"$work/out" 2>"$work/err"
status=$?
[ "$status" -eq 1 ] || fail "export of the examples: exit status $status, expected 1"
same "reasons" "tesselite-import: metafile:1: not exported: it has 3 tapes; the format has one
tesselite-import: metafile:2: not exported: state <carry> reading <0> leaves the head in place (N); the format moves it L or R
tesselite-import: metafile:3: not exported: it has 2 tapes; the format has one
tesselite-import: metafile:4: not exported: it is nondeterministic: state <scan> reading <1> has 2 rules
tesselite-import: metafile:5: not exported: it has 2 tapes; the format has one
" "$work/err"
# The examples' busy beavers halt in H, which the format writes Z.
same "the busy beavers of the examples" "1RB1LB_1LA1RZ
1RB1RZ_1LB0RC_1LC1LA
1RB1RZ_0RC1RB_1LC1LA
1RB1LB_1LA0LC_1RZ1LD_1RD0RA
" <(awk '{print $1}' "$work/out")
(cd "$examples" && "$import" --export broken.meta) >"$work/out" 2>"$work/err"
same "an invalid definition" "tesselite-import: broken.meta:1: not exported: its definition is invalid: Transition Line#1-1 : illegal next-state = <q9>
tesselite-import: broken.meta:2: not exported: state <carry> reading <0> leaves the head in place (N); the format moves it L or R
" "$work/err"
printf 'm.dsc 1 missing.sta m.abt m.rul m.in\nshort row\n' >"$work/rows.meta"
(cd "$work" && "$import" --export rows.meta) >"$work/out" 2>"$work/err"
same "rows that name no machine" "tesselite-import: rows.meta:1: not exported: its states file <missing.sta> cannot be read
tesselite-import: rows.meta:2: not exported: the row has 2 fields, fewer than 6
" "$work/err"

# --- Usage errors.
for args in "" "$work/lines.txt" "-o" "--export"; do
  # shellcheck disable=SC2086
  "$import" $args >"$work/out" 2>"$work/err" </dev/null
  status=$?
  [ "$status" -eq 2 ] || fail "arguments '$args': exit status $status, expected 2"
  grep -q '^Usage: tesselite-import -o DIR' "$work/err" || fail "arguments '$args': no usage"
done
exit "$failed"
