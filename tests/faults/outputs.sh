#!/usr/bin/env bash
# The files the program writes beside standard output, against links and special files:
#
#   planted_links  a hard or a symbolic link planted where the summary, the table or a
#                  picture goes, to an input or to a file elsewhere: an input is never
#                  written (a bad setting, status 2), a picture never goes through a link
#                  (a symbolic one is a write error, a hard one gets a file of its own), and
#                  the summary and the table, files the user names, go where the name leads.
#   named_outputs  the summary and the table named /dev/stdout, /dev/stderr, /dev/fd/3, a
#                  named pipe or a link: every line arrives, and on standard output in its
#                  place, with jobs as without.
#
#   outputs.sh CASE BINARY
set -u

if [ $# -ne 2 ]; then
  echo "usage: $0 CASE BINARY" >&2
  exit 2
fi
fault_case=$1
binary=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# shellcheck source=work_folder.sh
source "$here/work_folder.sh"

# Every input of finite.meta as it is.
inputs_sum() { cat finite.meta walk.dsc walk.sta walk.abt finite.rul ones.in | md5sum; }

case $fault_case in
  planted_links)
    diagram=$(picture_name finite.meta row1-states)
    tree=$(picture_name finite.meta row1-set1)
    prefix='[ settings    , ### ] FATAL ERROR : Illegal value of'
    file_refused='must be the name of a file that can be written (it is the input file <finite.rul>)'
    picture_refused='must be the name of a folder that can be created and written (a picture would replace the input file <finite.rul>)'
    symbolic_refused='Too many levels of symbolic links'
    # OUTPUT|LINK|TARGET|STATUS|WHAT STANDARD ERROR SAYS|WHAT THE FILE ELSEWHERE HOLDS AFTER
    for case_line in \
      "summary|hard|input|2|$prefix TESSELITE_SUMMARY <planted> : $file_refused|precious" \
      "summary|symbolic|input|2|$prefix TESSELITE_SUMMARY <planted> : $file_refused|precious" \
      "table|hard|input|2|$prefix TESSELITE_TABLE <planted> : $file_refused|precious" \
      "table|symbolic|input|2|$prefix TESSELITE_TABLE <planted> : $file_refused|precious" \
      "diagram|hard|input|2|$prefix TESSELITE_DOT <pictures> : $picture_refused|precious" \
      "diagram|symbolic|input|2|$prefix TESSELITE_DOT <pictures> : $picture_refused|precious" \
      "tree|hard|input|2|$prefix TESSELITE_DOT <pictures> : $picture_refused|precious" \
      "tree|symbolic|input|2|$prefix TESSELITE_DOT <pictures> : $picture_refused|precious" \
      "diagram|hard|elsewhere|0||precious" \
      "tree|hard|elsewhere|0||precious" \
      "diagram|symbolic|elsewhere|1|tesselite: write error on pictures/$diagram: $symbolic_refused|precious" \
      "tree|symbolic|elsewhere|1|tesselite: write error on pictures/$tree: $symbolic_refused|precious" \
      "summary|symbolic|elsewhere|0||summary" \
      "table|symbolic|elsewhere|0||table"; do
      IFS='|' read -r output link target status message after <<< "$case_line"
      what="$output through a $link link to the file $target"
      rm -rf pictures planted
      mkdir pictures
      echo precious > precious.txt
      linked=finite.rul
      [ "$target" = elsewhere ] && linked=precious.txt
      place=planted
      settings=(TESSELITE_TRACE=none)
      case $output in
        summary) settings+=(TESSELITE_SUMMARY=planted) ;;
        table) settings+=(TESSELITE_TABLE=planted) ;;
        diagram)
          place=pictures/$diagram
          settings+=(TESSELITE_DOT=pictures)
          ;;
        tree)
          place=pictures/$tree
          settings+=(TESSELITE_DOT=pictures)
          ;;
      esac
      if [ "$link" = hard ]; then
        ln "$linked" "$place"
      else
        ln -s "$PWD/$linked" "$place"
      fi
      before=$(inputs_sum)
      env "${settings[@]}" "$binary" finite.meta > out 2> stderr
      actual=$?
      [ "$actual" -eq "$status" ] || fail "$what: exit status $actual, expected $status"
      shown=$(sed -E 's/^(\[ [^,]{12}, )[ 0-9]*[0-9]( \] )/\1###\2/' stderr)
      [ "$shown" = "$message" ] || fail "$what: standard error says '$shown'"
      [ "$(inputs_sum)" = "$before" ] || fail "$what: an input was changed"
      case $after in
        precious) [ "$(cat precious.txt)" = precious ] || fail "$what: the file elsewhere was changed" ;;
        summary) grep -q '^{"machine":1,.*"verdict":"ACCEPTED",' precious.txt ||
          fail "$what: the summary did not go where its name leads" ;;
        table) grep -q '^1,1,walk.dsc,walk.sta,walk.abt,finite.rul,ones.in,ACCEPTED,' precious.txt ||
          fail "$what: the table did not go where its name leads" ;;
      esac
      # A picture that a hard link stood for is a file of its own.
      if [ "$status" -eq 0 ] && [ "$link" = hard ] && [ "${output#summary}" = "$output" ]; then
        grep -q '^digraph ' "$place" || fail "$what: no picture"
        [ "$(stat -c %h "$place")" -eq 1 ] || fail "$what: the picture is still linked"
      fi
    done
    ;;
  named_outputs)
    # Four rows, so that jobs have rows to share and end out of turn.
    for _ in 1 2 3 4; do cat finite.meta; done > rows.meta
    mkfifo fifo
    # Masks the banner's date and the settings line, which names the jobs.
    masked() { grep -v -e $'^\t# [A-Z][a-z][a-z] [A-Z][a-z][a-z] ' -e '---> SETTINGS' "$1"; }
    for output in summary table; do
      variable=TESSELITE_SUMMARY lines=4 pattern='^{"machine":[1-4],'
      if [ "$output" = table ]; then
        variable=TESSELITE_TABLE lines=5 pattern='^(row,set,|[1-4],1,walk.dsc,)'
      fi
      for name in /dev/stdout /dev/stderr /dev/fd/3 fifo link; do
        for jobs in 1 4; do
          what="$output on $name with $jobs jobs"
          rm -f link collected
          [ "$name" = link ] && ln -s collected link
          [ "$name" = fifo ] && { timeout 20 cat fifo > collected & }
          env TESSELITE_TRACE=none TESSELITE_JOBS=$jobs "$variable=$name" \
            "$binary" rows.meta > out 2> stderr 3> fd3
          status=$?
          wait
          [ "$status" -eq 0 ] || fail "$what: exit status $status"
          case $name in
            /dev/stdout) collected=out ;;
            /dev/stderr) collected=stderr ;;
            /dev/fd/3) collected=fd3 ;;
            *) collected=collected ;;
          esac
          count=$(grep -c -E "$pattern" "$collected")
          [ "$count" -eq "$lines" ] || fail "$what: $count lines of it, expected $lines"
          [ "$name" = /dev/stdout ] || [ ! -s out ] || ! grep -q -E "$pattern" out ||
            fail "$what: lines on standard output"
          # Standard output holds everything, each line in its place: the same with jobs.
          if [ "$name" = /dev/stdout ]; then
            grep -q -F '# FINISH' out || fail "$what: the output was cut"
            if [ "$jobs" -eq 1 ]; then
              masked out | sed 's/"wall_seconds":[0-9.e+-]*//' > plain
            else
              masked out | sed 's/"wall_seconds":[0-9.e+-]*//' | cmp -s - plain ||
                fail "$what: other than with one job"
            fi
          fi
        done
      done
    done
    ;;
  *)
    echo "unknown case '$fault_case'" >&2
    exit 2
    ;;
esac
exit "$failed"
