#!/usr/bin/env bash
# Counts the instructions (callgrind) of three `velmar3 call` runs of the native build and
# prints what one port access and one configuration request cost, the library's own code
# and everything behind its imports (the host glue and the simulated machine) apart:
#
#   - GetPhy of the probed adapter of bench/machines/probed_adapter.json: the standard
#     EEPROM image, the PHY 0x40005010 at address 1 (90,327 port accesses, 5 requests);
#   - GetPhy of the table-fixed adapter of bench/machines/table_fixed_adapter.json (2 port
#     accesses, 1 request, the same 80 DOS calls): the difference of the two is the cost
#     of the 90,325 accesses of AdapterInit.  Behind the imports, a port access is what the
#     glue's Detect*Port* routines cost inclusive; the 4 configuration requests the two runs
#     also differ in (journaled: the command explains GetPhy's answer) are shown apart;
#   - FindAdapter on examples/machines/no-adapter.json: 1,024 configuration requests.
#
#   scripts/callgrind.sh [OUT_DIR]        default OUT_DIR: build/callgrind
#
# The callgrind files stay in OUT_DIR (callgrind_annotate --inclusive=yes FILE).
set -euo pipefail
cd "$(dirname "$0")/.."
out="${1:-build/callgrind}"
mkdir -p "$out"
cmake --preset native >/dev/null
cmake --build --preset native --target velmar3_command velmar3 >/dev/null

run() {  # NAME ARGS...
  local name="$1"
  shift
  valgrind --tool=callgrind --callgrind-out-file="$out/$name.callgrind" \
    build/native/velmar3 "$@" --stats --json >"$out/$name.json" 2>"$out/$name.log"
  callgrind_annotate --inclusive=yes --threshold=100 "$out/$name.callgrind" >"$out/$name.inclusive"
  callgrind_annotate --inclusive=no --threshold=100 "$out/$name.callgrind" >"$out/$name.self"
}
run probed call GetPhy "" 0 5 4 4096 --machine bench/machines/probed_adapter.json
run table_fixed call GetPhy "" 0 5 4 4096 --machine bench/machines/table_fixed_adapter.json
run scan call FindAdapter --machine examples/machines/no-adapter.json
python3 scripts/callgrind_figures.py "$out"
