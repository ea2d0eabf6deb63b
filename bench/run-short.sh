#!/usr/bin/env bash
# Runs every benchmark of a bench build briefly, one after the other (they
# time against floors measured in the same process, so they must not share
# the cores), and prints each one's table with its ratio counters.
# Usage: bench/run-short.sh BUILD_DIR [MIN_SECONDS_PER_BENCHMARK]
set -euo pipefail
build=$1
min_time=${2:-${KVO_BENCH_MIN_TIME:-0.05}}
while read -r name; do
  [ -n "$name" ] || continue
  echo "bench: $name"
  "$build/bin/$name" --benchmark_min_time="$min_time" --benchmark_counters_tabular=true
done <"$build/benchmarks.txt"
