#!/usr/bin/env bash
# Builds the libFuzzer targets (the fuzz preset: clang, AddressSanitizer, UBSan) and runs
# each for a bounded time, starting from the seeds drawn from the test scenarios and from
# what earlier runs kept.
#
#   scripts/fuzz.sh [SECONDS] [TARGET ...]      default: 20 seconds, every target
#
# A target that crashes, passes a bound or breaks an invariant stops at once; its input is
# kept under build/fuzz/fuzz/findings/ and the run fails.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-20}"
[ "$#" -gt 0 ] && shift
targets=("$@")
if [ "${#targets[@]}" -eq 0 ]; then
  targets=(config_space driver_answers setup_args eeprom_init eeprom_image machine_file)
fi

# FUZZ_SEED: libFuzzer's seed; 0 (the default) draws a new one.  A fixed seed makes a bounded
# run repeatable: a slower machine runs a prefix of the same inputs.
seed="${FUZZ_SEED:-0}"
# FUZZ_BUILD_DIR: another build folder than the preset's build/fuzz.
build="${FUZZ_BUILD_DIR:-build/fuzz}"
cmake --preset fuzz -B "$build" >/dev/null
cmake --build "$build" --target velmar3_fuzzers

dir="$build/fuzz"
mkdir -p "$dir/findings"
status=0
for target in "${targets[@]}"; do
  work="$dir/work/$target"
  log="$dir/work/$target.log"
  mkdir -p "$work"
  echo "== fuzz: $target, ${seconds} s"
  # -timeout: no input has taken a second yet (the slowest, two adapter initialisations
  # that read every EEPROM byte many times); an endless loop passes a bound of the targets
  # long before.
  if "$dir/fuzz_$target" -seed="$seed" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 \
      -print_final_stats=1 -artifact_prefix="$dir/findings/$target-" \
      "$work" "$dir/corpus/$target" >"$log" 2>&1; then
    grep -E '^stat::number_of_executed_units|^#[0-9]+[[:space:]]+DONE' "$log" | tr '\n' ' ' | sed 's/$/\n/'
  else
    status=1
    tail -n 40 "$log"
    echo "FAILED: $target (log: $log)"
    echo "  replay a finding:        $dir/fuzz_$target FILE"
    echo "  the finding as scenario: VELMAR3_FUZZ_SHOW=1 $dir/fuzz_$target FILE"
  fi
done
exit "$status"
