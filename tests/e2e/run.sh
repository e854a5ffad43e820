#!/usr/bin/env bash
# Runs the native end-to-end tests: the test build of the app under Xvfb with a window
# manager and a private D-Bus session.
set -euo pipefail
cd "$(dirname "$0")/../.."
files=("$@")
[ ${#files[@]} -gt 0 ] || files=(tests/e2e/*.test.mjs)
export QUILLET_E2E_FILES="${files[*]}"
# Extra reporter options for node's test runner (tools/test-all.sh asks for a JUnit report).
export QUILLET_TEST_REPORTERS="${QUILLET_TEST_REPORTERS:-}"
exec dbus-run-session -- xvfb-run -a -s "-screen 0 1440x900x24 -nolisten tcp" bash -c '
  openbox >/dev/null 2>&1 &
  wm=$!
  for _ in $(seq 50); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break; sleep 0.1; done
  node --test --test-concurrency=1 $QUILLET_TEST_REPORTERS $QUILLET_E2E_FILES
  status=$?
  kill $wm 2>/dev/null || true
  exit $status'
