#!/usr/bin/env bash
# Builds the libFuzzer targets (the fuzz preset: clang, AddressSanitizer, UBSan) and runs
# them, starting from the seeds drawn from the test scenarios and from what earlier runs
# kept.
#
#   scripts/fuzz.sh [SECONDS] [TARGET ...]
#       each target in turn, one process, for SECONDS (default 20)
#   scripts/fuzz.sh --all-cores [SECONDS] [TARGET ...]
#       each target in turn on every core (libFuzzer -fork), for SECONDS (default 600)
#   scripts/fuzz.sh --campaign [EXECUTIONS] [TARGET ...]
#       each target in turn on every core until EXECUTIONS inputs (default 10000000) have
#       run without a finding; the executions, time and coverage of each target go into
#       build/fuzz/fuzz/campaign.json (docs/reliability.md), afresh when no target is named
#
# Every target when none is named.  A target that crashes, passes a bound or breaks an
# invariant stops at once; its input is kept under build/fuzz/fuzz/findings/, replayed
# once more with the sanitizers' full reports (FILE.log beside it), and the run fails (a
# campaign stops there).
set -euo pipefail
cd "$(dirname "$0")/.."

all_targets=(config_space driver_answers setup_args eeprom_init eeprom_image machine_file)
mode=bounded
case "${1:-}" in
  --all-cores) mode=cores; shift ;;
  --campaign) mode=campaign; shift ;;
  -*) echo "usage: scripts/fuzz.sh [--all-cores [SECONDS] | --campaign [EXECUTIONS] | SECONDS] [TARGET ...]" >&2
      exit 2 ;;
esac
case "$mode" in
  bounded) amount="${1:-20}" ;;
  cores) amount="${1:-600}" ;;
  campaign) amount="${1:-10000000}" ;;
esac
[ "$#" -gt 0 ] && shift
if ! [[ "$amount" =~ ^[0-9]+$ ]]; then
  echo "scripts/fuzz.sh: \"$amount\" is not a whole number" >&2
  exit 2
fi
targets=("$@")
named=1
if [ "${#targets[@]}" -eq 0 ]; then
  targets=("${all_targets[@]}")
  named=0
fi

# FUZZ_SEED: libFuzzer's seed; 0 (the default) draws a new one.  A fixed seed makes a bounded
# run repeatable: a slower machine runs a prefix of the same inputs.
seed="${FUZZ_SEED:-0}"
# FUZZ_BUILD_DIR: another build folder than the preset's build/fuzz.
build="${FUZZ_BUILD_DIR:-build/fuzz}"
# FUZZ_JOBS: the processes of --all-cores and --campaign (default: one per core).
jobs="${FUZZ_JOBS:-$(nproc)}"
cmake --preset fuzz -B "$build" >/dev/null
cmake --build "$build" --target velmar3_fuzzers

dir="$build/fuzz"
mkdir -p "$dir/findings"
record="$dir/campaign.json"
# A whole campaign starts its record afresh; one of named targets replaces their entries.
if [ "$mode" = campaign ] && [ "$named" -eq 0 ]; then
  echo "[]" >"$record"
fi

# -timeout: no input has taken a second yet (the slowest, two adapter initialisations
# that read every EEPROM byte many times); an endless loop passes a bound of the targets
# long before.
common=(-seed="$seed" -timeout=20 -rss_limit_mb=4096)
# A forked run would go on past a timeout or running out of memory: both are findings.
forked=(-ignore_timeouts=0 -ignore_ooms=0 -print_funcs=0)

# The runs record no allocation stacks: unwinding at every allocation took a fifth of the
# time of the targets that build text.  A finding's replay (replay_finding) records them,
# so its report names where the memory was allocated and freed.  ASAN_OPTIONS given to the
# script apply to both, after these.
replay_asan="${ASAN_OPTIONS:-}"
export ASAN_OPTIONS="malloc_context_size=0${replay_asan:+:$replay_asan}"

# The input a failed run kept, run alone with full reports; prints where both went.
replay_finding() {
  local target="$1" log="$2" input
  input=$(sed -n 's/.*Test unit written to \(.*\)$/\1/p' "$log" | tail -n 1)
  [ -n "$input" ] && [ -f "$input" ] || return 0
  ASAN_OPTIONS="$replay_asan" "$dir/fuzz_$target" "${common[@]}" "$input" >"$input.log" 2>&1 || true
  echo "  the finding: $input (replayed with allocation stacks: $input.log)"
}

status=0
for target in "${targets[@]}"; do
  work="$dir/work/$target"
  log="$dir/work/$target.log"
  mkdir -p "$work"
  case "$mode" in
    bounded)
      echo "== fuzz: $target, ${amount} s"
      run=(-max_total_time="$amount" -print_final_stats=1) ;;
    cores)
      echo "== fuzz: $target, ${amount} s on $jobs processes"
      run=(-fork="$jobs" "${forked[@]}" -max_total_time="$amount") ;;
    campaign)
      echo "== fuzz campaign: $target, $amount inputs on $jobs processes"
      run=(-fork="$jobs" "${forked[@]}" -runs="$amount") ;;
  esac
  # A forked run skips seeds that fail when it merges them: replay them here first.
  if [ "$mode" != bounded ] && ! "$dir/fuzz_$target" "${common[@]}" -runs=0 \
      -artifact_prefix="$dir/findings/$target-" "$work" "$dir/corpus/$target" >"$log" 2>&1; then
    status=1
    tail -n 40 "$log"
    echo "FAILED: $target: a kept or seed input (log: $log)"
    replay_finding "$target" "$log"
    [ "$mode" = campaign ] && break
    continue
  fi
  started=$(date +%s)
  if "$dir/fuzz_$target" "${common[@]}" "${run[@]}" -artifact_prefix="$dir/findings/$target-" \
      "$work" "$dir/corpus/$target" >"$log" 2>&1; then
    seconds=$(($(date +%s) - started))
    if [ "$mode" = bounded ]; then
      grep -E '^stat::number_of_executed_units|^#[0-9]+[[:space:]]+DONE' "$log" | tr '\n' ' ' | sed 's/$/\n/'
    else
      python3 scripts/fuzz_record.py --log "$log" --target "$target" --seconds "$seconds" \
        --jobs "$jobs" $([ "$mode" = campaign ] && echo --record "$record" --least "$amount")
    fi
  else
    status=1
    tail -n 40 "$log"
    echo "FAILED: $target (log: $log)"
    replay_finding "$target" "$log"
    echo "  replay a finding:        $dir/fuzz_$target FILE"
    echo "  the finding as scenario: VELMAR3_FUZZ_SHOW=1 $dir/fuzz_$target FILE"
    [ "$mode" = campaign ] && break
  fi
done
exit "$status"
