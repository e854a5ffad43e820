#!/usr/bin/env bash
# Runs every test suite, keeps going past a failing one, and ends with one summary line per
# suite ("suite: N passed, N failed"), counted from the runners' JUnit reports (Vitest, CTest and
# node's test runner write one each beside their console output). Exits non-zero when any suite
# failed.
set -uo pipefail
cd "$(dirname "$0")/.."
mkdir -p test-results
status=0
summary=()

plain() { sed 's/\x1b\[[0-9;]*m//g' "$1"; }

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
    ui|host|browser|e2e)
      local counts; counts=$(node tools/junit-summary.mjs "test-results/$name.junit.xml")
      passed=$(grep -Eo '^[0-9]+' <<<"$counts"); failed=$(grep -Eo '[0-9]+ failed' <<<"$counts" | grep -Eo '[0-9]+');;
  esac
  passed=${passed:-0}; failed=${failed:-0}
  if [ "$rc" -ne 0 ] && [ "$failed" -eq 0 ]; then failed=1; fi
  [ "$rc" -eq 0 ] || status=1
  summary+=("$name: $passed passed, $failed failed")
}

rm -f test-results/{ui,host,browser,e2e}.junit.xml
run_suite typecheck npx tsc --noEmit -p tsconfig.json
run_suite imports npx depcruise ui/src --output-type err
run_suite ui npx vitest run
# Leak detection is on: the unit tests link no GTK or WebKit, and no third-party leak needs a
# suppression today (name it in a suppressions file, with its reason, if one ever does).
run_suite host bash -c 'cd build-test && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j 2 --output-junit ../test-results/host.junit.xml'
junit() { echo "--test-reporter=spec --test-reporter-destination=stdout --test-reporter=junit --test-reporter-destination=test-results/$1.junit.xml"; }
# shellcheck disable=SC2046
run_suite browser node --test --test-concurrency=1 $(junit browser) tests/browser/
QUILLET_TEST_REPORTERS=$(junit e2e) run_suite e2e tests/e2e/run.sh

echo
echo "=== summary"
printf '%s\n' "${summary[@]}"
exit $status
