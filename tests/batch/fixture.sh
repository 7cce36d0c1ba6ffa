# shellcheck shell=bash
# Writes, in the working directory, a metafile of 16 rows whose machines fail in every way
# that keeps a machine from being built, and in ways that build it all the same, among
# good machines: the serial numbers of a run of some rows depend on every row before them.
printf 'three steps\n' >d.dsc
printf 'q0\nqf\nq1 q2\n' >m.sta
printf 'q0\nqf\n' >two-rows.sta
printf 'q0\nqf\nq1 q2\nq3\n' >four-rows.sta
printf 'B\nx\na b\n' >m.abt
printf 'B\n\na b\n' >no-internal.abt
printf 'B\nx\n\n' >no-input.abt
printf 'q0 a q1 b R\nq1 a q2 b R\nq2 a qf b R\n' >steps.rul
printf 'q0 a q1 a N\nq0 a q1 b N\n' >dead.rul
printf 'q0 a q9 a N\n' >bad-state.rul
printf 'q0 a q1 b\n' >short.rul
printf 'q0 a q1 b R\n\n' >empty-row.rul
: >empty.rul
printf 'a a a\n' >aaa.in
printf 'a\n' >a.in
printf 'c\n' >bad.in
mkdir -p folder.in
cat >metafile <<'META'
d.dsc 1 m.sta m.abt steps.rul aaa.in bad.in
d.dsc 1 missing.sta m.abt steps.rul a.in
d.dsc 0 m.sta m.abt steps.rul a.in
d.dsc 1 two-rows.sta m.abt steps.rul a.in
d.dsc 1 m.sta no-input.abt steps.rul a.in
d.dsc 1 m.sta m.abt short.rul a.in
d.dsc 1 m.sta m.abt empty-row.rul a.in
d.dsc 1 m.sta m.abt empty.rul a.in
d.dsc 1 m.sta m.abt steps.rul a.in missing.in
d.dsc 1 m.sta m.abt bad-state.rul a.in
d.dsc 1 m.sta m.abt dead.rul a.in aaa.in
d.dsc 99999999999 m.sta m.abt steps.rul a.in
missing.dsc 1 m.sta no-internal.abt steps.rul folder.in aaa.in
d.dsc 1 four-rows.sta m.abt steps.rul a.in
d.dsc 1 m.sta m.abt steps.rul aaa.in
d.dsc 2 m.sta m.abt steps.rul a.in
META
