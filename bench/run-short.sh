#!/usr/bin/env bash
# Runs every benchmark of a bench build briefly, one after the other (they
# time against floors measured in the same process, so they must not share
# the cores), and prints each one's table with its ratio counters; then the
# eight-device station check, briefly.
# Usage: bench/run-short.sh BUILD_DIR [MIN_SECONDS_PER_BENCHMARK]
set -euo pipefail
build=$1
min_time=${2:-${KVO_BENCH_MIN_TIME:-0.05}}
while read -r name; do
  [ -n "$name" ] || continue
  echo "bench: $name"
  "$build/bin/$name" --benchmark_min_time="$min_time" --benchmark_counters_tabular=true
done <"$build/benchmarks.txt"
# One station process driving one and then eight instruments against as many
# bare readers: it exits 1 when a device lost data or memory grew, so a loss
# fails the test command. Two seconds a part (about ten in all) keep it brief.
echo "bench: station_devices"
KVO_THROUGHPUT_SECONDS=${KVO_DEVICES_SECONDS:-2} "$build/bin/station_devices"
