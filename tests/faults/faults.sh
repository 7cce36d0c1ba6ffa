#!/usr/bin/env bash
# Runs the program into a fault of its surroundings and checks that nothing is lost
# silently: a failed write is reported and ends the program with status 1, a signal ends
# it after the reports and the FINISH banner, memory exhaustion while reading names memory.
#
#   faults.sh CASE BINARY NONBLOCKING_EXEC SANITIZED [READ_ERROR_SHIM [ALLOCATION_FAILURES
#             [THREAD_START_SHIM]]]
#
# SANITIZED is 1 for a build under a sanitizer, which cannot run under `ulimit -v` nor have
# its threads' starts replaced; such a case is skipped (status 77). READ_ERROR_SHIM is the
# library that, preloaded, makes the reading of one file fail part-way; ALLOCATION_FAILURES
# the program built to fail one allocation of its choice; THREAD_START_SHIM the library that
# makes starting threads fail. The machines are in fixture/: finite.meta walks over 300 ones
# and halts, stay.meta never halts, wide.rul makes four children at each of 7 levels.
set -u

if [ $# -lt 4 ] || [ $# -gt 7 ]; then
  echo "usage: $0 CASE BINARY NONBLOCKING_EXEC SANITIZED [READ_ERROR_SHIM [ALLOCATION_FAILURES [THREAD_START_SHIM]]]" >&2
  exit 2
fi
fault_case=$1
binary=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
nonblocking_exec=$(cd "$(dirname "$3")" && pwd)/$(basename "$3")
sanitized=$4
read_error_shim=
[ $# -ge 5 ] && read_error_shim=$(cd "$(dirname "$5")" && pwd)/$(basename "$5")
allocation_failures=
[ $# -ge 6 ] && allocation_failures=$(cd "$(dirname "$6")" && pwd)/$(basename "$6")
thread_start_shim=
[ $# -ge 7 ] && thread_start_shim=$(cd "$(dirname "$7")" && pwd)/$(basename "$7")
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# shellcheck source=work_folder.sh
source "$here/work_folder.sh"

expect_status() {
  [ "$1" -eq "$2" ] || fail "exit status $1, expected $2"
}

# The one line on standard error of a failed write.
expect_write_error() {
  local expected="tesselite: write error on standard output: $1"
  [ "$(cat stderr)" = "$expected" ] || fail "standard error: '$(cat stderr)', expected '$expected'"
}

# The one line on standard error of a program that signal $1 stopped while standard output
# went elsewhere than a terminal: where it stopped, row $2 and, when a run was in progress,
# the run of set $3.
expect_interruption_line() {
  local where="in row $2"
  [ $# -ge 3 ] && where="$where, set $3 at configuration [0-9]+"
  grep -q -x -E "tesselite: interrupted by $1 $where; the reports are in the output" stderr &&
    [ "$(wc -l < stderr)" -eq 1 ] || fail "$1: standard error: '$(cat stderr)'"
}

# Whether process $1 has ended; one that no one has waited for yet stays a zombie.
has_ended() {
  local state
  state=$(sed 's/.*) //' "/proc/$1/stat" 2> /dev/null) || return 0
  [ -z "$state" ] || [ "${state%% *}" = Z ]
}

# Sends signal $2 to process $1 and waits for its end, which must come within 10 s; sets
# status.
signal_and_wait() {
  kill -s "$2" "$1"
  for _ in $(seq 100); do
    has_ended "$1" && break
    sleep 0.1
  done
  if ! has_ended "$1"; then
    kill -s KILL "$1"
    fail "signal $2 did not end the program"
  fi
  wait "$1"
  status=$?
}

# Masks the settings line, which names the jobs and threads, and what mask_banner masks.
mask_settings() {
  mask_banner | sed -E 's/^(\t---> SETTINGS : ).*$/\1<SETTINGS>/'
}

# Whether process $1 handles SIGTERM yet: a signal before that ends it by default.
handles_signals() {
  local caught
  caught=$(sed -n 's/^SigCgt:\t//p' "/proc/$1/status" 2> /dev/null) || return 1
  [ -n "$caught" ] && (((0x$caught >> 14) & 1))
}

# The numbers of the rows that `out` begins, one a line, and of those it ends.
begun_rows() {
  sed -n -E 's/^     ########## Nondeterministic Turing Machine# ([0-9]+) : BEGIN ##########$/\1/p' out
}
ended_rows() {
  sed -n -E 's/^     ########## Nondeterministic Turing Machine# ([0-9]+) :  END  ##########$/\1/p' out
}

# Whether the rows of `out` come in row order with none left out: 1 to N begun, and ended
# but perhaps the last, which a signal or a failed write cut short.
rows_in_order() {
  local begun ended
  begun=$(begun_rows | tr '\n' ' ')
  ended=$(ended_rows | tr '\n' ' ')
  [ "$begun" = "$(seq -s ' ' 1 "$(begun_rows | wc -l)") " ] || [ -z "$begun" ] || return 1
  [ "$ended" = "$begun" ] || [ "$ended" = "$(begun_rows | head -n -1 | tr '\n' ' ')" ]
}

# Whether `out` ends with the FINISH banner, whose first line end may end a line that a
# signal cut short.
ends_with_finish() {
  local lines=$(($(wc -l < "$here/../e2e/fragments/finish") - 1))
  diff -q <(tail -n "$lines" "$here/../e2e/fragments/finish") \
    <(tail -n "$lines" out | mask_banner) > /dev/null
}

# Masks the banner's date and compiler lines, which vary.
mask_banner() {
  sed -E \
    -e 's/^\t# [A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}$/\t# <DATE>/' \
    -e 's/^\t# (g\+\+|clang) version [0-9]+\.[0-9]+\.[0-9]+$/\t# <COMPILER>/'
}

# What follows the warning of a run of stay.meta that signal $1 stopped: the verdict, the
# reports (the figures that depend on how far the run got written as <N>), the closing
# frames and the FINISH banner.
expected_interrupted_tail() {
  cat <<EOF
[ turing-m    , ### ] WARNING     : Computation interrupted : $1

   --------------------------------------------------------------
   --- < DTM #1, Input #1 >  Result : Input word(s) UNDECIDED ---
   --------------------------------------------------------------

   < DTM #1, Input #1 >  Resource Report
   -------------------------------------
   < DTM #1, Input #1 >  * Input size    :          1 symbols
   < DTM #1, Input #1 >  * Output size   :          1 symbols
   < DTM #1, Input #1 >  * TM-Space used :          1 cells
   < DTM #1, Input #1 >  * TM-Time used  : <N> transitions



	      |==================|
	      |--- Statistics ---|
	      |... Transition ...|
	      |------------------|
	      |  Rules :   Times |
	      |------------------|
	      |      0 : <N> |
	      |      1 :       0 |
	      |------------------|
	      |  Total : <N> |
	      |==================|

        %%===========================================
        %%============= Set# 1 :  END  ==============
        %%========= Processing Input Words  =========
        %%=== Nondeterministic Turing Machine# 1 ====
        %%===========================================


     ########## Nondeterministic Turing Machine# 1 :  END  ##########
EOF
  cat "$here/../e2e/fragments/finish"
}

# The part of `tail` from the interruption warning on, with what varies masked.
actual_interrupted_tail() {
  sed -n '/WARNING     : Computation interrupted/,$p' tail | mask_banner | sed -E \
    -e 's/^(\[ [^,]{12}, )[ 0-9]*[0-9]( \] )/\1###\2/' \
    -e 's/(TM-Time used  :) +[0-9]+ /\1 <N> /' \
    -e 's/^(\t      \|      0 :|\t      \|  Total :) +[0-9]+ \|$/\1 <N> |/'
}

# Starts stay.meta in the background, its output going to `tail` (the last 100 lines
# only, as the trace is long); sets run_pid and tail_pid.
start_endless_run() {
  mkfifo fifo
  tail -n 100 < fifo > tail &
  tail_pid=$!
  "$binary" stay.meta > fifo 2> stderr &
  run_pid=$!
  # Long enough for the run to be computing; it would go on for seconds.
  sleep 0.5
}

case $fault_case in
  output_full)
    "$binary" finite.meta > /dev/full 2> stderr
    expect_status $? 1
    expect_write_error "No space left on device"
    ;;
  output_closed)
    "$binary" finite.meta >&- 2> stderr
    expect_status $? 1
    expect_write_error "Bad file descriptor"
    ;;
  output_file_too_large)
    # 64 blocks of 1024 bytes: the first block of output does not fit.
    (ulimit -f 64 && trap '' XFSZ && exec "$binary" stay.meta) > out 2> stderr
    expect_status $? 1
    expect_write_error "File too large"
    ;;
  output_pipe_closed_sigpipe_ignored)
    # The reader goes away after 1000 bytes; the endless run must end at its next write.
    (trap '' PIPE && exec "$binary" stay.meta) 2> stderr | head -c 1000 > /dev/null
    expect_status "${PIPESTATUS[0]}" 1
    expect_write_error "Broken pipe"
    ;;
  output_nonblocking_slow_reader)
    # The reader starts late: the pipe fills, and the writes meet EAGAIN until it reads.
    "$binary" finite.meta > reference 2> stderr
    expect_status $? 0
    "$nonblocking_exec" "$binary" finite.meta 2>> stderr | { sleep 1; cat; } > out
    expect_status "${PIPESTATUS[0]}" 0
    [ "$(wc -c < out)" -gt 65536 ] || fail "the output is too short to fill a pipe"
    [ -s stderr ] && fail "standard error: $(cat stderr)"
    diff <(mask_banner < reference) <(mask_banner < out) > /dev/null ||
      fail "the output differs from the same run into a file ($(wc -c < out) of $(wc -c < reference) bytes)"
    ;;
  signal_during_run)
    # Background jobs would ignore SIGINT without job control.
    set -m
    for signal_and_status in SIGINT:130 SIGTERM:143 SIGHUP:129; do
      signal=${signal_and_status%:*}
      rm -f fifo tail stderr
      start_endless_run
      kill -s "$signal" "$run_pid"
      wait "$run_pid"
      status=$?
      wait "$tail_pid"
      expect_status "$status" "${signal_and_status#*:}"
      expect_interruption_line "$signal" 1 1
      diff -u --label expected --label actual <(expected_interrupted_tail "$signal") \
        <(actual_interrupted_tail) || fail "$signal: the output ends otherwise"
    done
    ;;
  signal_during_jobs)
    # Three rows that never halt run as three jobs; a signal stops the three runs, each with
    # its warning and reports, written in row order, and no further row starts.
    for k in 1 2 3 4 5; do cat stay.meta; done > stay5.meta
    TESSELITE_JOBS=3 TESSELITE_TRACE=none TESSELITE_ACCELERATE=off \
      TESSELITE_MAX_CONFIGURATIONS=18446744073709551615 "$binary" stay5.meta > out 2> stderr &
    run_pid=$!
    sleep 0.5
    kill -s TERM "$run_pid"
    wait "$run_pid"
    expect_status $? 143
    expect_interruption_line SIGTERM 1 1
    [ "$(grep -c -F 'WARNING     : Computation interrupted : SIGTERM' out)" = 3 ] ||
      fail "not three runs interrupted"
    diff -u --label expected --label actual \
      <(for k in 1 2 3; do
          echo "   --- < DTM #$k, Input #1 >  Result : Input word(s) UNDECIDED ---"
          echo "     ########## Nondeterministic Turing Machine# $k :  END  ##########"
        done) \
      <(grep -E 'Result : Input word|Turing Machine# [0-9]+ :  END' out) ||
      fail "the rows end otherwise"
    diff -u --label expected --label actual "$here/../e2e/fragments/finish" \
      <(tail -n "$(wc -l < "$here/../e2e/fragments/finish")" out | mask_banner) ||
      fail "the output ends otherwise"
    ;;
  second_signal_during_run)
    # Both signals wait while the program is stopped; the second one ends it at once,
    # before it has written its reports or the FINISH banner. (Without job control, so
    # that `wait` does not return for the stop.)
    start_endless_run
    kill -s STOP "$run_pid"
    kill -s HUP "$run_pid"
    kill -s TERM "$run_pid"
    kill -s CONT "$run_pid"
    wait "$run_pid"
    status=$?
    wait "$tail_pid"
    [ "$status" -eq 129 ] || [ "$status" -eq 143 ] || fail "exit status $status, expected 129 or 143"
    grep -q -F 'Result : Input word(s)' tail && fail "a verdict was written"
    grep -q -F '# FINISH' tail && fail "the FINISH banner was written"
    ;;
  signal_while_reading)
    # /dev/zero as the states file reads for seconds; the signal ends the program there,
    # after what was listed so far and the FINISH banner.
    printf 'walk.dsc 1 /dev/zero walk.abt finite.rul one.in\n' > zero.meta
    "$binary" zero.meta > out 2> stderr &
    run_pid=$!
    sleep 0.3
    kill -s TERM "$run_pid"
    wait "$run_pid"
    expect_status $? 143
    expect_interruption_line SIGTERM 1
    diff -u --label expected --label actual \
      <(printf '\t--- File /dev/zero\n\t-----------------------\n'; cat "$here/../e2e/fragments/finish") \
      <(sed -n '/^\t--- File \/dev\/zero$/,$p' out | mask_banner) || fail "the output ends otherwise"
    ;;
  signal_while_building)
    # A signal while the machine of a million states is built and printed ends the program
    # there, before the rest of its definition and before any run: the reader stops reading
    # once the definition's halting states are out, so that the program is held up in the
    # next line, the million internal states, when the signal comes.
    { echo walk; echo stop; seq -f 'q%.0f' 1 1000000 | tr '\n' ' '; echo; } > million.sta
    printf 'walk.dsc 1 million.sta walk.abt finite.rul one.in\n' > rows.meta
    mkfifo fifo
    "$binary" rows.meta > fifo 2> stderr &
    run_pid=$!
    exec 3< fifo
    grep -q -m 1 '^Halting states' <&3
    kill -s TERM "$run_pid"
    cat <&3 > rest
    exec 3<&-
    wait "$run_pid"
    expect_status $? 143
    expect_interruption_line SIGTERM 1
    grep -q -F 'Transition Rules Definition' rest && fail "the definition was printed whole"
    grep -q -F 'Processing' rest && fail "a run started"
    # The banner's first line end ends the line that the signal cut short.
    finish_lines=$(($(wc -l < "$here/../e2e/fragments/finish") - 1))
    diff -u --label expected --label actual <(tail -n "$finish_lines" "$here/../e2e/fragments/finish") \
      <(tail -n "$finish_lines" rest | mask_banner) || fail "the output ends otherwise"
    grep -q -E 'q[0-9]+ +q[0-9]+ +q[0-9]+' rest || fail "the internal states were not being printed"
    ;;
  signal_while_reading_jobs)
    # Row 2 reads a file that never ends (/dev/zero) or that waits for ever (a FIFO that no
    # one writes); with one job or three, the signal ends the program there, after row 1,
    # what row 2 listed so far and the FINISH banner.
    mkfifo silent.fifo
    for endless in /dev/zero silent.fifo; do
      { cat finite.meta; printf 'walk.dsc 1 %s walk.abt finite.rul one.in\n' "$endless"
        cat finite.meta finite.meta finite.meta; } > endless.meta
      for jobs in 1 3; do
        TESSELITE_JOBS=$jobs "$binary" endless.meta > "out$jobs" 2> stderr &
        run_pid=$!
        sleep 0.5
        signal_and_wait "$run_pid" TERM
        expect_status "$status" 143
        expect_interruption_line SIGTERM 2
      done
      diff -u <(mask_banner < out1) <(mask_banner < out3 | sed 's/, jobs 3$/, jobs 1/') ||
        fail "$endless: three jobs wrote otherwise"
    done
    ;;
  read_out_of_memory)
    if [ "$sanitized" -eq 1 ]; then
      echo "skipped: a sanitized build cannot run under ulimit -v"
      exit 77
    fi
    # Row 1 names a states file of one 64 MiB line, which cannot be read in 48 MB;
    # row 2 is an ordinary machine and still runs (the first machine built, so TM #1).
    head -c 67108864 /dev/zero | tr '\0' q > long.sta
    printf 'walk.dsc 1 long.sta walk.abt finite.rul one.in\n' > rows.meta
    cat finite.meta >> rows.meta
    (ulimit -v 48000 && exec "$binary" rows.meta) > out 2> stderr
    expect_status $? 0
    [ -s stderr ] && fail "standard error: $(cat stderr)"
    sed -E 's/^(\[ [^,]{12}, )[ 0-9]*[0-9]( \] )/\1###\2/' out |
      grep -F -e '[ run' -e 'Result : Input word(s)' > messages
    diff -u --label expected --label actual - messages <<'EOF' || fail "the messages differ"
[ run         , ### ] ----------- : Unable to read file <long.sta> : out of memory
[ run         , ### ] FATAL ERROR : Unable to read states file <long.sta>
[ run         , ### ] FATAL ERROR : Can't invoke this Nondeterministic Turing Machine
   --- < DTM #1, Input #1 >  Result : Input word(s) ACCEPTED ---
EOF
    ;;
  read_error_every_file_kind)
    # Each file fails after its first line: the file cannot be read, its first row is listed,
    # and the row (the program, for the metafile) goes on as for a file that cannot be opened.
    # A description is optional: the machine still runs without it.
    printf 'walk.dsc 1 walk.sta walk.abt finite.rul one.in\n' > rows.meta
    cat finite.meta >> rows.meta
    unreadable='[ run         , ### ] ----------- : Unable to read file'
    invalid="[ run         , ### ] FATAL ERROR : Can't invoke this Nondeterministic Turing Machine"
    for kind_and_file in metafile:rows.meta description:walk.dsc states:walk.sta \
      alphabet:walk.abt transitions:finite.rul words:one.in; do
      kind=${kind_and_file%:*}
      file=${kind_and_file#*:}
      case $kind in
        metafile)
          expected="$unreadable <rows.meta> : Input/output error
[ run         , ### ] FATAL ERROR : Unable to read metafile <rows.meta>
[ run         , ### ] FATAL ERROR : Unable to select data from metafile" ;;
        description)
          # Both rows read the description, and the run of each goes on.
          expected="$unreadable <walk.dsc> : Input/output error
[ run         , ### ] WARNING     : Unable to read descr file <walk.dsc>
   --- < DTM #1, Input #1 >  Result : Input word(s) ACCEPTED ---
$unreadable <walk.dsc> : Input/output error
[ run         , ### ] WARNING     : Unable to read descr file <walk.dsc>
   --- < DTM #2, Input #1 >  Result : Input word(s) ACCEPTED ---" ;;
        words)
          # Only row 1 reads one.in; the machine of row 2 is the first one built.
          expected="$unreadable <one.in> : Input/output error
[ run         , ### ] FATAL ERROR : Unable to read input words file <one.in>
$invalid
   --- < DTM #1, Input #1 >  Result : Input word(s) ACCEPTED ---" ;;
        *)
          expected="$unreadable <$file> : Input/output error
[ run         , ### ] FATAL ERROR : Unable to read $kind file <$file>
$invalid
$unreadable <$file> : Input/output error
[ run         , ### ] FATAL ERROR : Unable to read $kind file <$file>
$invalid" ;;
      esac
      first_line=$(head -n 1 "$file")
      LD_PRELOAD=$read_error_shim FAULT_READ_ERROR_FILE=$file \
        FAULT_READ_ERROR_AFTER=$((${#first_line} + 1)) "$binary" rows.meta > out 2> stderr
      expect_status $? 0
      [ -s stderr ] && fail "$kind: standard error: $(cat stderr)"
      # The row number pads on the side chosen last.
      grep -q -x "$(printf '\t  Row#\( 1 \|  1\|1  \) ---> %s ' "$(echo $first_line)")" out ||
        fail "$kind: the first row is not listed"
      sed -E 's/^(\[ [^,]{12}, )[ 0-9]*[0-9]( \] )/\1###\2/' out |
        grep -F -e '[ run' -e 'Result : Input word(s)' > messages
      diff -u --label expected --label actual <(printf '%s\n' "$expected") messages ||
        fail "$kind: the messages differ"
      grep -q -F '# FINISH' out || fail "$kind: no FINISH banner"
    done
    ;;
  unreadable_special_files)
    # A folder, and a file that opens but cannot be read, are files that cannot be read,
    # not empty ones.
    mkdir folder.sta
    for states_and_reason in "folder.sta:Is a directory" "/proc/self/mem:Input/output error"; do
      states=${states_and_reason%:*}
      printf 'walk.dsc 1 %s walk.abt finite.rul one.in\n' "$states" > rows.meta
      "$binary" rows.meta > out 2> stderr
      expect_status $? 0
      sed -E 's/^(\[ [^,]{12}, )[ 0-9]*[0-9]( \] )/\1###\2/' out | grep -F -e '[ run' > messages
      diff -u --label expected --label actual - messages <<EOF || fail "$states: the messages differ"
[ run         , ### ] ----------- : Unable to read file <$states> : ${states_and_reason#*:}
[ run         , ### ] FATAL ERROR : Unable to read states file <$states>
[ run         , ### ] FATAL ERROR : Can't invoke this Nondeterministic Turing Machine
EOF
    done
    ;;
  signal_stops_shell_loop)
    # The program dies by the signal after its reports, so that a shell that got the same
    # Ctrl-C stops its loop instead of starting the next round.
    set -m
    TESSELITE_MAX_CONFIGURATIONS=4294967295 TESSELITE_ACCELERATE=off \
      bash -c 'for round in 1 2; do "$0" stay.meta > "out$round"; echo "$round" >> rounds; done' \
      "$binary" &
    loop_pid=$!
    sleep 0.5
    kill -s INT -- "-$loop_pid"
    sleep 0.5
    kill -s KILL -- "-$loop_pid" 2> /dev/null
    wait "$loop_pid"
    expect_status $? 130
    [ -e rounds ] && fail "the loop went on after round $(head -n 1 rounds)"
    grep -q -F 'WARNING     : Computation interrupted : SIGINT' out1 || fail "no interruption warning"
    grep -q -F '# FINISH' out1 || fail "no FINISH banner"
    ;;
  standard_descriptors_closed)
    # A file the program opens never takes the place of a closed standard descriptor: with
    # standard error closed the summary holds its JSON line only, no progress line; with
    # standard output closed too, writing the output fails as for a closed descriptor.
    for closed in error all; do
      rm -f runs.jsonl
      if [ "$closed" = error ]; then
        TESSELITE_SUMMARY=runs.jsonl TESSELITE_PROGRESS=always TESSELITE_TRACE=none \
          TESSELITE_MAX_CONFIGURATIONS=4294967295 TESSELITE_ACCELERATE=off \
          "$binary" stay.meta > out 2>&- &
      else
        TESSELITE_SUMMARY=runs.jsonl TESSELITE_PROGRESS=always TESSELITE_TRACE=none \
          TESSELITE_MAX_CONFIGURATIONS=4294967295 TESSELITE_ACCELERATE=off \
          "$binary" stay.meta >&- 2>&- <&- &
      fi
      run_pid=$!
      # Long enough for the progress line to be drawn.
      sleep 0.8
      kill -s TERM "$run_pid"
      wait "$run_pid"
      status=$?
      if [ "$closed" = error ]; then
        expect_status $status 143
        grep -q -F '# FINISH' out || fail "$closed: no FINISH banner"
      else
        expect_status $status 1
      fi
      [ "$(wc -l < runs.jsonl)" -eq 1 ] || fail "$closed: the summary has $(wc -l < runs.jsonl) lines"
      grep -q '^{"machine":1,.*"verdict":"UNDECIDED","stopped_by":"interruption",.*}$' runs.jsonl ||
        fail "$closed: the summary is not one run's line: $(head -c 300 runs.jsonl)"
    done
    ;;
  output_is_an_input)
    # An output that would replace a file the program reads is a bad setting: status 2, a
    # message naming the input, on both streams, and every file as it was.
    mkdir pictures linked
    printf 'walk.dsc 1 walk.sta walk.abt finite.rul one.in\n' > picture.meta
    diagram=$(picture_name picture.meta row1-states)
    cp walk.sta "pictures/$diagram"
    ln -s ../walk.abt linked/walk.abt
    printf 'walk.dsc 1 pictures/%s walk.abt finite.rul one.in\n' "$diagram" > picture.meta
    printf 'walk.dsc 1 walk.sta linked/walk.abt finite.rul one.in\n' > linked.meta
    printf '1 1 ACCEPTED\n' > expected.txt
    prefix='[ settings    , ### ] FATAL ERROR : Illegal value of'
    summary_refused='must be the name of a file that can be written (it is the input file'
    for case_line in \
      "finite.meta|TESSELITE_SUMMARY=finite.meta|$prefix TESSELITE_SUMMARY <finite.meta> : $summary_refused <finite.meta>)" \
      "finite.meta|TESSELITE_SUMMARY=./finite.rul|$prefix TESSELITE_SUMMARY <./finite.rul> : $summary_refused <finite.rul>)" \
      "linked.meta|TESSELITE_SUMMARY=walk.abt|$prefix TESSELITE_SUMMARY <walk.abt> : $summary_refused <linked/walk.abt>)" \
      "finite.meta|TESSELITE_SUMMARY=expected.txt TESSELITE_EXPECT=expected.txt|$prefix TESSELITE_SUMMARY <expected.txt> : $summary_refused <expected.txt>)" \
      "picture.meta|TESSELITE_DOT=pictures|$prefix TESSELITE_DOT <pictures> : must be the name of a folder that can be created and written (a picture would replace the input file <pictures/$diagram>)"; do
      IFS='|' read -r metafile settings message <<< "$case_line"
      before=$(cat ./*.* pictures/* | md5sum)
      # shellcheck disable=SC2086
      env $settings "$binary" "$metafile" > out 2> stderr
      expect_status $? 2
      masked_message() {
        sed -E 's/^(\[ [^,]{12}, )[ 0-9]*[0-9]( \] )/\1###\2/' "$1" | grep -F '[ settings'
      }
      [ "$(masked_message out)" = "$message" ] || fail "$settings: standard output says '$(masked_message out)'"
      [ "$(masked_message stderr)" = "$message" ] || fail "$settings: standard error says '$(masked_message stderr)'"
      grep -q -F 'Result : Input word(s)' out && fail "$settings: a machine ran"
      [ "$(cat ./*.* pictures/* | md5sum)" = "$before" ] || fail "$settings: a file was changed"
      [ "$(ls pictures)" = "$diagram" ] || fail "$settings: a picture was written"
    done
    # A picture's name that the pictures do not use, or one of another metafile's pictures,
    # and a summary beside the inputs, are fine.
    cp walk.sta pictures/picture.meta-row1-states.txt
    cp walk.abt pictures/other.meta-row1-set1.dot
    printf 'walk.dsc 1 pictures/picture.meta-row1-states.txt pictures/other.meta-row1-set1.dot finite.rul one.in\n' > picture.meta
    TESSELITE_DOT=pictures TESSELITE_SUMMARY=runs.jsonl "$binary" picture.meta > out 2> stderr
    expect_status $? 0
    grep -q -F 'Result : Input word(s) ACCEPTED' out || fail "the run beside the pictures did not run"
    ;;
  outputs_never_follow_links)
    # A link planted in the place of a picture is not followed: the file it points to stays
    # as it was, and the DOT file that cannot be written, like a summary line, ends the
    # program with a write error (status 1). The summary, a file the user names, goes where
    # its name leads (/dev/stdout, a link of the user's).
    echo precious > precious.txt
    ln -s precious.txt runs.jsonl
    TESSELITE_SUMMARY=runs.jsonl "$binary" finite.meta > out 2> stderr
    expect_status $? 0
    grep -q '^{"machine":1,.*"verdict":"ACCEPTED",' precious.txt || fail "summary: not written through its link"
    echo precious > precious.txt
    diagram=$(picture_name finite.meta row1-states)
    tree=$(picture_name finite.meta row1-set1)
    mkdir pictures
    ln -s ../precious.txt "pictures/$diagram"
    TESSELITE_DOT=pictures "$binary" finite.meta > out 2> stderr
    expect_status $? 1
    [ "$(cat stderr)" = "tesselite: write error on pictures/$diagram: Too many levels of symbolic links" ] ||
      fail "states picture: standard error says '$(cat stderr)'"
    grep -q -F 'Result : Input word(s)' out && fail "states picture: the run went on"
    [ "$(cat precious.txt)" = precious ] || fail "the file behind the links was changed"
    # A folder where the tree's picture goes: the states picture is written, then the run's
    # output up to its reports, then the write error.
    rm "pictures/$diagram"
    mkdir "pictures/$tree"
    TESSELITE_DOT=pictures "$binary" finite.meta > out 2> stderr
    expect_status $? 1
    [ "$(cat stderr)" = "tesselite: write error on pictures/$tree: Is a directory" ] ||
      fail "tree picture: standard error says '$(cat stderr)'"
    [ -s "pictures/$diagram" ] || fail "no states picture"
    grep -q -F 'Result : Input word(s) ACCEPTED' out || fail "tree picture: the run did not end"
    grep -q -F '# FINISH' out && fail "tree picture: the FINISH banner was written"
    ;;
  allocation_failures)
    if [ "$sanitized" -eq 1 ]; then
      echo "skipped: the sanitizers have an allocator of their own"
      exit 77
    fi
    # Every allocation of the main flow in turn fails, over two rows with pictures and a
    # summary, then over three with the path trace: each time the program ends with the FINISH banner, never by an abort. Memory
    # that fails in a row ends that row (status 0, the next row runs); memory that fails for
    # the metafile makes it one that cannot be read (status 0), and for the settings or the
    # metafile's checks ends the program (status 1).
    export TESSELITE_DOT=pictures TESSELITE_SUMMARY=runs.jsonl
    # Fails each allocation in turn over rows.meta.
    fail_every_allocation() {
      FAULT_ALLOCATION_COUNT=count "$allocation_failures" rows.meta > out 2> stderr
      expect_status $? 0
      total=$(cat count)
      [ "$total" -gt 100 ] || fail "only $total allocations counted"
      # One run for each allocation, a few at a time; each prints a line when it went wrong.
      check_one() {
        n=$1
        mkdir "run$n" && cd "run$n" && cp ../*.* . || exit 2
        FAULT_ALLOCATION_FAILURE=$n "$allocation_failures" rows.meta > out 2> stderr
        status=$?
        problem=
        if [ $status -ne 0 ] && [ $status -ne 1 ]; then
          problem="exit status $status"
        elif [ -s stderr ] && ! grep -q -x -F "$(sed -n '/Program stopped/p' out)" stderr; then
          problem="standard error: $(head -c 200 stderr)"
        elif ! grep -q -F '# FINISH' out; then
          problem="no FINISH banner"
        elif [ $status -eq 0 ] && ! grep -q -F 'Nondeterministic Turing Machine# 2 :  END' out &&
          ! grep -q -F 'FATAL ERROR : Unable to select data from metafile' out; then
          problem="the second row did not end"
        elif [ $status -eq 1 ] && ! grep -q -F 'Program stopped : the system ran out of memory' out; then
          problem="status 1 without the out-of-memory message"
        fi
        [ -n "$problem" ] && echo "allocation $n: $problem"
        cd .. && rm -rf "run$n"
      }
      export -f check_one
      export allocation_failures
      seq 1 "$total" | xargs -P 4 -I N bash -c 'check_one N' > problems
      [ -s problems ] && fail "$(wc -l < problems) failures, the first: $(head -n 5 problems)"
    }
    printf 'walk.dsc 1 walk.sta walk.abt finite.rul one.in\n' > rows.meta
    printf 'walk.dsc 1 walk.sta walk.abt finite.rul one.in\n' >> rows.meta
    fail_every_allocation
    # The path of a nondeterministic run, which guesses at once that the word ends, is
    # shown by a second run: its memory fails too.
    printf 'walk 1 walk 1 R\nwalk 1 stop 1 N\nwalk b stop b N\n' > guess.rul
    printf 'walk.dsc 1 walk.sta walk.abt guess.rul one.in\n' >> rows.meta
    export TESSELITE_TRACE=path
    fail_every_allocation
    ;;
  build_out_of_memory)
    if [ "$sanitized" -eq 1 ]; then
      echo "skipped: a sanitized build cannot run under ulimit -v"
      exit 77
    fi
    # Row 1 has a million states, which memory does not suffice to build and run under the
    # limits below: the row ends (or its run stops) for want of memory, the next row runs,
    # and the FINISH banner closes the output.
    { echo walk; echo stop; seq -f 'q%.0f' 1 1000000 | tr '\n' ' '; echo; } > million.sta
    printf 'walk.dsc 1 million.sta walk.abt finite.rul one.in\n' > rows.meta
    cat finite.meta >> rows.meta
    for limit in 60000 150000; do
      (ulimit -v $limit && TESSELITE_TRACE=none exec "$binary" rows.meta) > out 2> stderr
      expect_status $? 0
      [ -s stderr ] && fail "$limit: standard error: $(cat stderr)"
      grep -q -E -e 'FATAL ERROR : Machine stopped : the system ran out of memory$' \
        -e 'WARNING     : Computation stopped : the system ran out of memory$' out ||
        fail "$limit: no out-of-memory message"
      grep -q -F -x '   --- < DTM #2, Input #1 >  Result : Input word(s) ACCEPTED ---' out ||
        fail "$limit: the second row did not run"
      grep -q -F '# FINISH' out || fail "$limit: no FINISH banner"
    done
    ;;
  definition_bound)
    # A row whose definition would take more than TESSELITE_MAX_DEFINITION_MEMORY ends when the
    # file that passes it is read, as a file that cannot be read; the next row runs. The
    # budget is the row's: a states and a transitions file that each fit can pass it together.
    # A description that passes it is left out with a warning, and its row runs. A part of
    # the batch, and a batch run as jobs, number the machines as the whole batch does.
    { echo walk; echo stop; seq -f 'q%.0f' 1 10000 | tr '\n' ' '; echo; } > many.sta
    { echo walk; echo stop; seq -f 'q%.0f' 1 4000 | tr '\n' ' '; echo; } > some.sta
    { cat finite.rul; seq -f 'q%.0f 1 walk 1 R' 1 2000; } > some.rul
    seq -f 'word%.0f' 1 100000 > long.dsc
    unreadable='[ run         , ### ] ----------- : Unable to read file'
    limit='limit of 1048576 bytes held by the definition reached (TESSELITE_MAX_DEFINITION_MEMORY)'
    invalid="[ run         , ### ] FATAL ERROR : Can't invoke this Nondeterministic Turing Machine"
    for row_and_messages in \
      "walk.dsc 1 many.sta walk.abt finite.rul one.in|$unreadable <many.sta> : $limit
[ run         , ### ] FATAL ERROR : Unable to read states file <many.sta>
$invalid" \
      "walk.dsc 1 some.sta walk.abt some.rul one.in|$unreadable <some.rul> : $limit
[ run         , ### ] FATAL ERROR : Unable to read transitions file <some.rul>
$invalid" \
      "long.dsc 1 walk.sta walk.abt finite.rul one.in|$unreadable <long.dsc> : $limit
[ run         , ### ] WARNING     : Unable to read descr file <long.dsc>
   --- < DTM #1, Input #1 >  Result : Input word(s) ACCEPTED ---"; do
      { echo "${row_and_messages%%|*}"; cat finite.meta; } > rows.meta
      expected=${row_and_messages#*|}
      # The machine of row 2 is the second one built only when row 1 builds its own.
      second=1
      grep -q -F 'ACCEPTED' <<< "$expected" && second=2
      for selection in all jobs 2; do
        case $selection in
          all) TESSELITE_MAX_DEFINITION_MEMORY=1M "$binary" rows.meta > out 2> stderr ;;
          # Each job foretells how many machines its rows build.
          jobs) TESSELITE_MAX_DEFINITION_MEMORY=1M TESSELITE_JOBS=2 "$binary" rows.meta > out 2> stderr ;;
          *) TESSELITE_MAX_DEFINITION_MEMORY=1M TESSELITE_ROWS=2 "$binary" rows.meta > out 2> stderr ;;
        esac
        expect_status $? 0
        [ -s stderr ] && fail "standard error: $(cat stderr)"
        sed -E 's/^(\[ [^,]{12}, )[ 0-9]*[0-9]( \] )/\1###\2/' out |
          grep -F -e '[ run' -e 'Result : Input word(s)' > messages
        row2="   --- < DTM #$second, Input #1 >  Result : Input word(s) ACCEPTED ---"
        if [ $selection != 2 ]; then
          diff -u --label expected --label actual <(printf '%s\n%s\n' "$expected" "$row2") messages ||
            fail "${row_and_messages%%|*}: the messages differ"
        else
          diff -u --label expected --label actual <(printf '%s\n' "$row2") messages ||
            fail "${row_and_messages%%|*}: row 2 alone is numbered otherwise"
        fi
      done
    done
    # Without the setting a bound of 2 GiB holds, far above these rows.
    "$binary" rows.meta > out 2> stderr
    grep -q -F 'held by the definition' out && fail "the default bound was reached"
    ;;
  permissions_unprivileged)
    # Files that the program may not read or write, for a user whom permissions bind: as
    # root, the program runs as nobody. A states file that cannot be read fails its row; a
    # summary file or a DOT folder that cannot be written is a bad setting (status 2) that
    # leaves it as it was; a picture file that cannot be replaced is a write error (status 1).
    as_user=()
    if [ "$(id -u)" -eq 0 ]; then
      if ! command -v setpriv > /dev/null; then
        echo "skipped: no setpriv to run as an unprivileged user"
        exit 77
      fi
      as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
    fi
    if ! "${as_user[@]}" test -x "$binary"; then
      echo "skipped: the unprivileged user cannot reach the program"
      exit 77
    fi
    chmod 755 "$work"
    mkdir own && cp ./*.* own/ && cd own || exit 2
    cp walk.sta locked.sta
    printf 'walk.dsc 1 locked.sta walk.abt finite.rul one.in\n' > rows.meta
    cat finite.meta >> rows.meta
    echo old > old.jsonl
    mkdir closed pictures
    diagram=$(picture_name finite.meta row1-states)
    cp walk.sta "pictures/$diagram"
    [ "$(id -u)" -eq 0 ] && chown -R nobody .
    chmod 000 locked.sta
    chmod 444 old.jsonl "pictures/$diagram"
    chmod 555 closed
    "${as_user[@]}" "$binary" rows.meta > out 2> stderr
    expect_status $? 0
    sed -E 's/^(\[ [^,]{12}, )[ 0-9]*[0-9]( \] )/\1###\2/' out |
      grep -F -e '[ run' -e 'Result : Input word(s)' > messages
    diff -u --label expected --label actual - messages <<'EOF' || fail "locked states: the messages differ"
[ run         , ### ] ----------- : Unable to open file <locked.sta>
[ run         , ### ] FATAL ERROR : Unable to read states file <locked.sta>
[ run         , ### ] FATAL ERROR : Can't invoke this Nondeterministic Turing Machine
   --- < DTM #1, Input #1 >  Result : Input word(s) ACCEPTED ---
EOF
    prefix='[ settings    , ### ] FATAL ERROR : Illegal value of'
    for case_line in \
      "TESSELITE_SUMMARY=old.jsonl|$prefix TESSELITE_SUMMARY <old.jsonl> : must be the name of a file that can be written (Permission denied)" \
      "TESSELITE_DOT=closed|$prefix TESSELITE_DOT <closed> : must be the name of a folder that can be created and written (Permission denied)" \
      "TESSELITE_DOT=closed/inner|$prefix TESSELITE_DOT <closed/inner> : must be the name of a folder that can be created and written (Permission denied)"; do
      settings=${case_line%%|*}
      "${as_user[@]}" env "$settings" "$binary" finite.meta > out 2> stderr
      expect_status $? 2
      message=$(sed -E 's/^(\[ [^,]{12}, )[ 0-9]*[0-9]( \] )/\1###\2/' stderr)
      [ "$message" = "${case_line#*|}" ] || fail "$settings: standard error says '$message'"
    done
    [ "$(cat old.jsonl)" = old ] || fail "the summary file was changed"
    [ -e closed/inner ] && fail "a folder was made in the closed one"
    "${as_user[@]}" env TESSELITE_DOT=pictures "$binary" finite.meta > out 2> stderr
    expect_status $? 1
    [ "$(cat stderr)" = "tesselite: write error on pictures/$diagram: Permission denied" ] ||
      fail "picture: standard error says '$(cat stderr)'"
    cmp -s walk.sta "pictures/$diagram" || fail "the picture file was changed"
    ;;
  thread_start_failures)
    if [ "$sanitized" -eq 1 ]; then
      echo "skipped: a sanitized build starts its threads itself"
      exit 77
    fi
    # Starting a thread fails 1, 2 or 3 times, from the first start on or a later one, as on
    # a system out of threads: jobs and threads go on with the threads that started, and the
    # output is byte for byte that of one job or one thread. Rows of several sets, which the
    # jobs with no row left share, and a run wide enough to take up on threads (wide.rul: four
    # children at each of 7 levels) in the full trace.
    { cat finite.meta; printf 'walk.dsc 1 walk.sta walk.abt finite.rul ones.in one.in ones.in\n'
      printf 'walk.dsc 1 wide.sta wide.abt wide.rul wide.in\n'; cat finite.meta; } > rows.meta
    for setting in TESSELITE_JOBS TESSELITE_THREADS; do
      env "$setting=1" "$binary" rows.meta > reference 2> stderr
      expect_status $? 0
      for failing in 1:1 1:2 1:3 2:1 2:2 2:3 3:3 4:2; do
        rm -f not_started
        env "$setting=4" LD_PRELOAD="$thread_start_shim" FAULT_THREAD_START_FAIL=$failing \
          FAULT_THREAD_START_NOTE=not_started "$binary" rows.meta > out 2> stderr
        expect_status $? 0
        [ -s stderr ] && fail "$setting, failing $failing: standard error: $(cat stderr)"
        [ -s not_started ] || fail "$setting, failing $failing: every thread started"
        cmp -s <(mask_settings < reference) <(mask_settings < out) ||
          fail "$setting, failing $failing: the output differs from one's"
      done
    done
    ;;
  out_of_address_space)
    if [ "$sanitized" -eq 1 ]; then
      echo "skipped: a sanitized build cannot run under ulimit -v"
      exit 77
    fi
    # Seven jobs in an address space of 8 MB to 1 GB, too small for some of their threads'
    # stacks, and for the runs of machines that fill their memory bound (each configuration
    # has two children): the batch goes on with the jobs that could start, every row ends
    # (or, as with one job, the metafile cannot be read or the program stops for memory, with
    # their messages), never by an abort.
    printf 'walk b walk b R\nwalk b walk 1 R\nwalk 1 walk 1 R\nwalk 1 walk b R\n' > fill.rul
    { for k in 1 2 3 4; do
        printf 'walk.dsc 1 walk.sta walk.abt fill.rul one.in\n'; cat finite.meta
      done; printf 'walk.dsc 1 walk.sta walk.abt finite.rul ones.in one.in ones.in\n'; } > rows.meta
    # With three threads a run, too: a thread that runs out of memory ends its run as one
    # thread does, never a retry (the bound of 60 seconds fails one).
    for limit in 8000 16000 32000 64000 128000 256000 512000 1000000 \
      threads3-64000 threads3-256000 threads3-1000000; do
      threads=1
      if [[ $limit == threads3-* ]]; then threads=3 limit=${limit#threads3-}; fi
      (ulimit -v $limit && TESSELITE_JOBS=7 TESSELITE_THREADS=$threads TESSELITE_TRACE=none \
        TESSELITE_MAX_MEMORY=64M TESSELITE_MAX_CONFIGURATIONS=4294967295 \
        exec timeout 60 "$binary" rows.meta) > out 2> stderr
      status=$?
      # Below what the program needs to start, the one line that says so, and nothing run.
      if [ $status -eq 1 ] && [ ! -s out ] &&
        [ "$(cat stderr)" = "tesselite: no memory for the output, nothing was run" ]; then
        continue
      fi
      [ -s stderr ] && fail "$limit: standard error: $(head -c 300 stderr)"
      ends_with_finish || fail "$limit: the output does not end with the FINISH banner"
      if [ $status -eq 0 ]; then
        grep -q -F 'FATAL ERROR : Unable to select data from metafile' out ||
          [ "$(ended_rows | tr '\n' ' ')" = "$(seq -s ' ' 1 9) " ] || fail "$limit: not every row ended"
      elif [ $status -eq 1 ]; then
        grep -q -F 'FATAL ERROR : Program stopped : the system ran out of memory' out ||
          fail "$limit: status 1 without the out-of-memory message"
        rows_in_order || fail "$limit: the rows are out of order"
      else
        fail "$limit: exit status $status"
      fi
    done
    ;;
  signals_at_random_moments)
    # A signal at a random moment while seven jobs of seven threads each read, build and run
    # rows: every trial ends by the signal, after the rows it wrote in row order with none
    # left out, and the FINISH banner; standard error says where it stopped.
    { echo walk; echo stop; seq -f 'q%.0f' 1 200000 | tr '\n' ' '; echo; } > many.sta
    for k in 1 2 3; do
      cat finite.meta
      printf 'walk.dsc 1 many.sta walk.abt finite.rul one.in\n'
      cat stay.meta
      printf 'walk.dsc 1 walk.sta walk.abt finite.rul ones.in one.in ones.in\n'
    done > rows.meta
    where='( before the first row| in row [0-9]+(, set [0-9]+ at configuration [0-9]+)?)?'
    for trial in $(seq 1 30); do
      TESSELITE_JOBS=7 TESSELITE_THREADS=7 TESSELITE_TRACE=none TESSELITE_ACCELERATE=off \
        TESSELITE_MAX_CONFIGURATIONS=18446744073709551615 "$binary" rows.meta > out 2> stderr &
      run_pid=$!
      until handles_signals "$run_pid" || has_ended "$run_pid"; do sleep 0.001; done
      # Every other trial within 20 ms of the start, while the metafile is read and the jobs
      # start; the others within 0.4 s.
      sleep "0.$(printf '%03d' $((trial % 2 == 0 ? RANDOM % 20 : RANDOM % 400)))"
      signal_and_wait "$run_pid" TERM
      expect_status "$status" 143
      grep -q -x -E "tesselite: interrupted by SIGTERM$where; the reports are in the output" stderr &&
        [ "$(wc -l < stderr)" -eq 1 ] || fail "trial $trial: standard error: '$(head -c 300 stderr)'"
      rows_in_order || fail "trial $trial: rows $(begun_rows | tr '\n' ' ')begun, $(ended_rows | tr '\n' ' ')ended"
      ends_with_finish || fail "trial $trial: the output does not end with the FINISH banner"
    done
    ;;
  write_error_with_jobs)
    # Sixteen jobs of three threads each, in the full trace: the reader of standard output
    # goes away after so many bytes, SIGPIPE ignored, and the program ends with the write
    # error. A picture that cannot be written (its place is a folder) ends the program after
    # the rows before it and its own output so far, as with one job.
    for k in 1 2 3; do cat finite.meta stay.meta finite.meta; done > rows.meta
    for k in $(seq 1 100); do cat finite.meta; done > small.meta
    for metafile in rows.meta small.meta; do
      for bytes in 1000 100000 3000000 30000000; do
        # The reader keeps the pipe open a moment after its last read: a write waits, then fails.
        (trap '' PIPE && TESSELITE_JOBS=16 TESSELITE_THREADS=3 exec "$binary" "$metafile") 2> stderr |
          { head -c "$bytes" > /dev/null; sleep 0.1; }
        expect_status "${PIPESTATUS[0]}" 1
        expect_write_error "Broken pipe"
      done
    done
    diagram=$(picture_name rows.meta row4-states)
    mkdir pictures
    mkdir "pictures/$diagram"
    for jobs in 1 4; do
      TESSELITE_JOBS=$jobs TESSELITE_DOT=pictures TESSELITE_MAX_CONFIGURATIONS=1000 \
        "$binary" rows.meta > "out$jobs" 2> stderr
      expect_status $? 1
      [ "$(cat stderr)" = "tesselite: write error on pictures/$diagram: Is a directory" ] ||
        fail "$jobs jobs: standard error says '$(cat stderr)'"
    done
    cmp -s <(mask_settings < out1) <(mask_settings < out4) || fail "four jobs wrote otherwise"
    cp out4 out
    [ "$(ended_rows | tr '\n' ' ')" = "1 2 3 " ] || fail "the rows before the picture did not end"
    ;;
  closing_words)
    # The word on an interruption is for a program whose output is not a terminal, and
    # TESSELITE_PROGRESS=never silences it; the recap is for a program whose standard error
    # is a terminal and standard output is not.
    for progress in auto never; do
      TESSELITE_PROGRESS=$progress TESSELITE_MAX_CONFIGURATIONS=4294967295 \
        TESSELITE_ACCELERATE=off "$binary" stay.meta > out 2> stderr &
      run_pid=$!
      sleep 0.3
      signal_and_wait "$run_pid" TERM
      expect_status "$status" 143
      if [ $progress = auto ]; then
        expect_interruption_line SIGTERM 1 1
      else
        [ -s stderr ] && fail "never: standard error: $(cat stderr)"
      fi
    done
    if ! command -v script > /dev/null; then
      echo "skipped: script is missing to give the program a terminal"
      exit 77
    fi
    # On a terminal the output shows where the run stopped: no word. (SIGTERM: a program
    # started in the background of a shell without job control ignores SIGINT.)
    TESSELITE_MAX_CONFIGURATIONS=4294967295 TESSELITE_ACCELERATE=off TESSELITE_TRACE=none \
      script -q -e -c "'$binary' stay.meta & sleep 0.3; kill -s TERM \$!; wait \$!" terminal.log \
      > /dev/null 2>&1
    grep -q -a -F 'Computation interrupted : SIGTERM' terminal.log || fail "the run on a terminal was not interrupted"
    grep -q -a -F 'tesselite: interrupted' terminal.log && fail "a word on a terminal"
    # A run accepted, one stopped by its bound, a row that cannot run, with one job or three.
    { cat finite.meta stay.meta; printf 'walk.dsc 1 missing.sta walk.abt finite.rul one.in\n'; } > rows.meta
    for jobs in 1 3; do
      TESSELITE_JOBS=$jobs TESSELITE_MAX_CONFIGURATIONS=1000 \
        script -q -e -c "'$binary' rows.meta > out" recap.log > /dev/null 2>&1
      recap=$(grep -a '^tesselite: ' recap.log | tr -d '\r')
      [ "$recap" = "tesselite: 2 runs: 1 ACCEPTED, 0 REJECTED, 1 UNDECIDED; 1 row that cannot run" ] ||
        fail "$jobs jobs: the recap says '$recap'"
    done
    ;;
  *)
    echo "unknown case '$fault_case'" >&2
    exit 2
    ;;
esac
exit "$failed"
