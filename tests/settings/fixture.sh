# The helpers and the machines of the tests of settings through the program; sourced in a
# fresh working folder, with `bin` set to the program.

failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}
has() { grep -q -F -x -- "$2" "$1" || fail "$1 lacks the line <$2>"; }
lacks() { ! grep -q -F -- "$2" "$1" || fail "$1 holds <$2>"; }
count() {
  local n
  n=$(grep -c -F -- "$2" "$1")
  [ "$n" -eq "$3" ] || fail "$1 holds <$2> $n times, not $3"
}

# Machine 1: three steps to its halting state. Machine 2: two alternatives, both dead
# ends. Machine 3: one rule that loops on itself. Machine 4: a states file that is missing.
printf 'three steps\n' >d.dsc
printf 'q0\nqf\nq1 q2\n' >m.sta
printf 'B\nx\na b\n' >m.abt
printf 'q0 a q1 b R\nq1 a q2 b R\nq2 a qf b R\n' >steps.rul
printf 'q0 a q1 a N\nq0 a q1 b N\n' >dead.rul
printf 'q0 a q0 a N\n' >loop.rul
printf 'a a a\n' >aaa.in
printf 'a\n' >a.in
printf 'c\n' >bad.in
cat >metafile <<'META'
d.dsc 1 m.sta m.abt steps.rul aaa.in bad.in
d.dsc 1 m.sta m.abt dead.rul a.in
d.dsc 1 m.sta m.abt loop.rul a.in
d.dsc 1 missing.sta m.abt loop.rul a.in
META
printf 'd.dsc 1 m.sta m.abt steps.rul aaa.in\n' >steps.meta
printf 'd.dsc 1 m.sta m.abt loop.rul a.in\n' >loop.meta

run() {  # run NAME [VAR=VALUE ...] -- METAFILE: output in NAME.out, status in NAME.status
  local name=$1
  shift
  local vars=()
  while [ "$1" != -- ]; do vars+=("$1"); shift; done
  shift
  env "${vars[@]}" "$bin" "$@" >"$name.out" 2>"$name.err"
  echo $? >"$name.status"
}
status_is() { [ "$(cat "$1.status")" = "$2" ] || fail "$1: exit status $(cat "$1.status"), not $2"; }
