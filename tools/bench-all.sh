#!/usr/bin/env bash
# Runs the benchmarks (never part of `make test`). Each prints its own figures and targets.
# Benchmarks written with Vitest's `bench` run under `vitest bench`; the others are plain
# modules run through Vite's loader; `.mjs` ones run under Node directly.
set -uo pipefail
cd "$(dirname "$0")/.."
status=0
shopt -s nullglob
for b in bench/*.bench.ts bench/*.bench.mjs; do
  echo "=== $b"
  if grep -q 'from "vitest"' "$b"; then
    npx vitest bench --run "$b" || status=1
  elif [[ $b == *.mjs ]]; then
    node "$b" || status=1
  else
    node tools/run-ts.mjs "$b" || status=1
  fi
done
for b in build-test/bench/*; do
  [ -x "$b" ] || continue
  echo "=== $b"; "$b" || status=1
done
# Host benchmarks that compare with other programs: built in the release build, where timings
# mean something.
for b in bench/*_bench.cpp; do
  target="quillet_bench_$(basename "$b" _bench.cpp)"
  echo "=== $b"
  { cmake --build build --target "$target" >/dev/null && "build/$target"; } || status=1
done
exit $status
