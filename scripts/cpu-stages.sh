# Sourced by .ci/run, scripts/test and scripts/sanitize: `stage NAME COMMAND...` runs one stage of
# the run and prints its CPU time (user + system of every process it started, whole process
# trees) and its wall time; after a failure `stage_failed` names the stage it failed in.
# The sourcing script sets stage_tag, the name its lines start with.
#
# The CPU time comes from the shell's `times`, which counts the finished children of the shell it
# runs in: it must run in the sourcing shell itself, never in a command substitution, whose
# subshell would count only its own children.
cpu_now=0
read_cpu() {
  local f
  f=$(mktemp)
  times >"$f"
  cpu_now=$(tail -n 1 "$f" | awk '{ s = 0; for (i = 1; i <= 2; ++i) { split($i, p, /[ms]/); s += p[1] * 60 + p[2] } printf "%d", s + 0.5 }')
  rm -f "$f"
}

stage_name=none
stage() {
  local name=$1 cpu0 t0 cpu
  shift
  read_cpu
  stage_name=$name cpu0=$cpu_now t0=$(date +%s)
  "$@"
  read_cpu
  cpu=$((cpu_now - cpu0))
  printf '%s: stage "%s" passed: %d CPU-minutes (%d s), %d s wall time\n' \
    "$stage_tag" "$name" $((cpu / 60)) "$cpu" $(($(date +%s) - t0))
  stage_name=none
}

# stage_failed RC: after a run that ended with RC, names the stage that failed.
stage_failed() {
  (($1 == 0)) || [[ $stage_name == none ]] || echo "$stage_tag: the stage \"$stage_name\" FAILED" >&2
}
