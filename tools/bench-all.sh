#!/usr/bin/env bash
# Runs the benchmarks (never part of `make test`). Each prints its own figures and targets.
set -uo pipefail
cd "$(dirname "$0")/.."
status=0
shopt -s nullglob
for b in bench/*.bench.mjs; do
  echo "=== $b"; node "$b" || status=1
done
for b in bench/*.bench.ts; do
  echo "=== $b"; npx vite-node "$b" 2>/dev/null || npx tsx "$b" || status=1
done
exit $status
