#!/usr/bin/env bash
# The README's recipes for running a metafile in parts, as written there: GNU parallel on
# this computer, and a Slurm job array on a one-node cluster started here on localhost
# (munged, slurmctld and slurmd, as root), each merged as the README merges them. The batch
# holds machines that never halt, whose tapes a bound stops at 10 million cells. Each time
# the merged summary and table must be the whole run's, wall time aside, no picture drawn,
# and every part's summary in proportion to its runs. When the cluster cannot start here,
# that part is skipped with a line that says why.
# Usage: check_recipes.sh TESSELITE
set -uo pipefail
bin=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
readme="$here/../../README.md"
work=$(mktemp -d)
daemons=()
cleanup() {
  local pid
  for pid in "${daemons[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${daemons[@]}"; do wait "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work" || exit 1

failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}
timeless() { jq -c 'del(.wall_seconds)' "$@"; }
# A line of a part's summary at the most: a run's figures, without the words.
readonly MOST__BYTES_PER_RUN=2048

# The batch: the rows of fixture.sh, then machines that never halt and a bound stops, one
# writing a symbol on every new cell, one staying on its cell.
batch() {
  source "$here/fixture.sh"
  printf 'q0 a q0 a R\nq0 B q0 x R\n' >runaway.rul
  printf 'q0 a q0 a N\n' >stay.rul
  printf 'd.dsc 1 m.sta m.abt runaway.rul a.in aaa.in\nd.dsc 1 m.sta m.abt stay.rul a.in\n' >>metafile
}

# The parts' results in folder $1, merged there as the recipe merged them: the whole run's, no
# pictures, and no part's summary larger than its runs need.
check_parts() {
  local folder=$1 recipe=$2 part lines bytes
  [ "$(timeless "$folder/runs.jsonl")" = "$(timeless whole/runs.jsonl)" ] ||
    fail "the $recipe parts merged are not the whole run's summary"
  cmp -s "$folder/table.csv" whole/table.csv || fail "the $recipe parts merged are not the whole run's table"
  [ -z "$(find "$folder" -name '*.dot')" ] || fail "the $recipe recipe draws pictures"
  for part in "$folder"/part-*.jsonl; do
    lines=$(wc -l <"$part")
    bytes=$(wc -c <"$part")
    [ "$bytes" -le $((MOST__BYTES_PER_RUN * (lines + 1))) ] ||
      fail "the $recipe part $(basename "$part") holds $bytes bytes for $lines runs"
  done
}

# The shell block that follows the README's paragraph starting with $1.
recipe() {
  awk -v start="$1" '
    index($0, start) == 1 { found = 1 }
    found && /^```sh$/ { inside = 1; next }
    inside && /^```$/ { exit }
    inside { print }' "$readme"
}

mkdir tools whole
ln -s "$bin" tools/tesselite
# Four parts, whatever this computer's cores.
printf '#!/bin/sh\necho 4\n' >tools/nproc
chmod +x tools/nproc
export PATH="$work/tools:$PATH"
(cd whole && batch && TESSELITE_SUMMARY=runs.jsonl TESSELITE_SUMMARY_WORDS=none \
  TESSELITE_TABLE=table.csv TESSELITE_TRACE=none tesselite metafile >out) ||
  fail "the whole run fails"
[ -s whole/runs.jsonl ] || { fail "the whole run writes no summary"; exit 1; }
[ "$(grep -c '"stopped_by":"configurations"' whole/runs.jsonl)" -eq 3 ] ||
  fail "the machines that never halt are not stopped by the bound"

# GNU parallel.
recipe 'On one computer with GNU parallel' >parallel.sh
grep -q 'parallel' parallel.sh || fail "the README has no GNU parallel recipe"
mkdir parallel
(cd parallel && batch && HOME="$work" bash -e ../parallel.sh 2>../parallel.err) ||
  fail "the GNU parallel recipe fails: $(tail -3 parallel.err)"
[ "$(ls parallel/part-*.out 2>/dev/null | wc -l)" -eq 4 ] || fail "GNU parallel did not run 4 parts"
check_parts parallel "GNU parallel"
echo "GNU parallel recipe: 4 parts merged into the whole run's summary and table"

# Slurm: the job array of the README, 4 tasks instead of 64, then the merge as a job that
# waits for them.
slurm_skip() {
  echo "SKIPPED: Slurm recipe: $*"
  [ "$failures" -eq 0 ] || exit 1
  exit 0
}
[ "$(id -u)" -eq 0 ] || slurm_skip "a one-node cluster is started as root, and this is not root"
for tool in munged slurmctld slurmd sbatch squeue sinfo scontrol; do
  command -v "$tool" >/dev/null || slurm_skip "$tool is not installed (Debian packages munge and slurm-wlm)"
done
mkdir slurm slurm/state slurm/spool
cd slurm || exit 1
dd if=/dev/urandom of=munge.key bs=1024 count=1 2>/dev/null && chmod 400 munge.key
munged --force --foreground --socket="$PWD/munge.socket" --key-file="$PWD/munge.key" \
  --pid-file="$PWD/munged.pid" --log-file="$PWD/munged.log" --seed-file="$PWD/munged.seed" \
  >munged.out 2>&1 &
daemons+=($!)
for _ in $(seq 50); do [ -S munge.socket ] && break; sleep 0.1; done
[ -S munge.socket ] || slurm_skip "munged does not start: $(tail -1 munged.out)"
port=$((20000 + RANDOM % 20000))
cat >slurm.conf <<CONF
ClusterName=tesselite
SlurmctldHost=$(hostname -s)(127.0.0.1)
SlurmctldPort=$port
SlurmdPort=$((port + 1))
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket=$PWD/munge.socket
CredType=cred/munge
StateSaveLocation=$PWD/state
SlurmdSpoolDir=$PWD/spool
SlurmctldPidFile=$PWD/slurmctld.pid
SlurmdPidFile=$PWD/slurmd.pid
SlurmctldLogFile=$PWD/slurmctld.log
SlurmdLogFile=$PWD/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
MpiDefault=none
MailProg=/bin/true
ReturnToService=2
SchedulerParameters=sched_interval=1
NodeName=localhost NodeAddr=127.0.0.1 CPUs=4 State=UNKNOWN
PartitionName=batch Nodes=ALL Default=YES MaxTime=INFINITE State=UP
CONF
export SLURM_CONF="$PWD/slurm.conf"
slurmctld -D -f "$SLURM_CONF" >slurmctld.out 2>&1 &
daemons+=($!)
slurmd -D -f "$SLURM_CONF" -N localhost >slurmd.out 2>&1 &
daemons+=($!)
for _ in $(seq 100); do
  [ "$(sinfo -h -n localhost -o %t 2>/dev/null)" = idle ] && break
  sleep 0.1
done
[ "$(sinfo -h -n localhost -o %t 2>/dev/null)" = idle ] ||
  slurm_skip "the one-node cluster does not come up: $(grep -h -i -m1 'fatal\|error' slurmctld.out slurmd.out | head -1)"

recipe 'On a cluster, a Slurm job array' | sed 's/--array=1-64/--array=1-4/' >shards.sh
grep -q 'SBATCH --array=1-4' shards.sh || fail "the README has no Slurm job array recipe"
recipe 'Once every task has ended' >merge.sh
grep -q 'sort -m' merge.sh || fail "the README has no merge job"
batch
array=$(sbatch --parsable shards.sh) || fail "sbatch refuses the job array"
merge=$(sbatch --parsable --dependency="afterok:$array" --output=merge.out merge.sh) ||
  fail "sbatch refuses the merge"
for _ in $(seq 200); do
  [ -z "$(squeue -h -j "$array,$merge" 2>/dev/null)" ] && break
  sleep 0.1
done
states=$(scontrol show job "$array" | grep -o 'JobState=[A-Z]*' | sort | uniq -c | tr -s ' ')
[ "$states" = " 4 JobState=COMPLETED" ] || fail "the array's tasks end so: $states"
scontrol show job "$merge" | grep -q 'JobState=COMPLETED' || fail "the merge job does not complete"
[ "$(ls part-*.out 2>/dev/null | wc -l)" -eq 4 ] || fail "the job array did not run 4 parts"
cd "$work" || exit 1
check_parts slurm Slurm
echo "Slurm recipe: a job array of 4 tasks and a merge job on a one-node cluster"

[ "$failures" -eq 0 ] || { echo "$failures failures" >&2; exit 1; }
