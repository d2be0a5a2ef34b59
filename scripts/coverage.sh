#!/usr/bin/env bash
# Measures which library lines and branches the tests reach: builds the coverage preset
# (clang source-based coverage), runs the native suite, replays every fuzz corpus (the seed
# corpora drawn from the scenarios, and the inputs fuzz runs kept under
# build/fuzz/fuzz/work/), and prints line and branch coverage per library folder and every
# library line or branch outcome nothing reaches, with the reason from
# scripts/coverage-unreachable.txt where it cannot be reached.
#
#   scripts/coverage.sh [--strict]
#
# --strict: fail when a line or branch outcome is unreached and not explained there.
# A failing test or a replayed input that breaks an invariant fails the run either way.
# The merged profile and an lcov file stay in build/coverage/profile/.
set -euo pipefail
cd "$(dirname "$0")/.."

strict=()
for arg in "$@"; do
  case "$arg" in
    --strict) strict=(--strict) ;;
    *) echo "usage: scripts/coverage.sh [--strict]" >&2; exit 2 ;;
  esac
done

build=build/coverage
cmake --preset coverage >/dev/null
cmake --build --preset coverage --parallel "${COVERAGE_JOBS:-8}"

profile="$PWD/$build/profile"
rm -rf "$profile"
mkdir -p "$profile/raw"
# %m: one file per instrumented binary, merged into by every process that runs it and
# by every load of the library's shared object (its counters are written at each unload).
export LLVM_PROFILE_FILE="$profile/raw/%m.profraw"

status=0
echo "== native suite"
ctest --preset coverage || status=1

echo "== fuzz corpora"
for target in config_space driver_answers setup_args eeprom_init eeprom_image machine_file; do
  dirs=("$build/fuzz/corpus/$target")
  for work in build/*/fuzz/work/"$target"; do
    [ -d "$work" ] && dirs+=("$work")
  done
  printf '%-16s %s: ' "$target" "${dirs[*]}"
  if ! "$build/fuzz/fuzz_$target" "${dirs[@]}" 2>"$profile/$target.log"; then
    status=1
    echo "FAILED (log: $profile/$target.log)"
  fi
done

llvm-profdata merge -sparse -o "$profile/merged.profdata" "$profile"/raw/*.profraw
# Every instrumented binary that holds library code: the shared object, the test programs,
# the command and the fuzz targets.
objects=()
while IFS= read -r file; do
  objects+=(-object "$file")
done < <(find "$build" -type f \( -perm -u+x -o -name '*.so' \) -not -path '*/CMakeFiles/*' \
           -exec grep -l --binary-files=binary __llvm_covmap {} + | sort)
# main and LLVMFuzzerTestOneInput have other bodies in different programs: llvm-cov warns
# of those "mismatched" functions, none of them the library's.
llvm-cov export -format=lcov -instr-profile="$profile/merged.profdata" "${objects[@]:1}" \
  setup bus hw platform >"$profile/library.lcov" 2> >(grep -v 'functions have mismatched data' >&2)
python3 scripts/coverage_report.py "${strict[@]}" --root "$PWD" \
  --unreachable scripts/coverage-unreachable.txt "$profile/library.lcov" || status=1
exit "$status"
