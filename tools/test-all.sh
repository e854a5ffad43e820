#!/usr/bin/env bash
# Runs every test suite, keeps going past a failing one, and ends with one summary line per
# suite ("suite: N passed, N failed"). Exits non-zero when any suite failed.
set -uo pipefail
cd "$(dirname "$0")/.."
mkdir -p test-results
status=0
summary=()

plain() { sed 's/\x1b\[[0-9;]*m//g' "$1"; }
count() { plain "$2" | grep -Eo "$1" | tail -1 | grep -Eo '[0-9]+' | head -1; }

run_suite() {
  local name=$1; shift
  local log="test-results/$name.log"
  echo "=== $name"
  "$@" 2>&1 | tee "$log"
  local rc=${PIPESTATUS[0]}
  local passed=0 failed=0
  case $name in
    typecheck)
      failed=$(plain "$log" | grep -Ec 'error TS[0-9]+'); [ "$rc" -eq 0 ] && passed=1;;
    imports)
      failed=$(plain "$log" | grep -Ec '^ *error '); [ "$rc" -eq 0 ] && passed=1;;
    ui)
      local line; line=$(plain "$log" | grep -E '^ +Tests +[0-9]' | tail -1)
      passed=$(grep -Eo '[0-9]+ passed' <<<"$line" | grep -Eo '[0-9]+'); failed=$(grep -Eo '[0-9]+ failed' <<<"$line" | grep -Eo '[0-9]+');;
    host)
      local total; total=$(count 'out of [0-9]+' "$log"); failed=$(count '[0-9]+ tests failed' "$log")
      passed=$(( ${total:-0} - ${failed:-0} ));;
    browser|e2e)
      passed=$(count '^# pass [0-9]+' "$log"); failed=$(count '^# fail [0-9]+' "$log");;
  esac
  passed=${passed:-0}; failed=${failed:-0}
  if [ "$rc" -ne 0 ] && [ "$failed" -eq 0 ]; then failed=1; fi
  [ "$rc" -eq 0 ] || status=1
  summary+=("$name: $passed passed, $failed failed")
}

run_suite typecheck npx tsc --noEmit -p tsconfig.json
run_suite imports npx depcruise ui/src --output-type err
run_suite ui npx vitest run
run_suite host bash -c 'cd build-test && ASAN_OPTIONS=detect_leaks=0 ctest --output-on-failure -j 2'
run_suite browser node --test --test-concurrency=1 tests/browser/
run_suite e2e tests/e2e/run.sh

echo
echo "=== summary"
printf '%s\n' "${summary[@]}"
exit $status
