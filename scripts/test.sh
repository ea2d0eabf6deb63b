#!/usr/bin/env bash
# Builds everything and runs every test: the debug build under the address
# and undefined-behaviour sanitizers with all tests, the thread sanitizer on
# the threaded tests, and a short run of every fuzz target.
# (The plain `dev` preset is for day-to-day work; CI's debug build is `asan`.)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh --test
jobs=$(nproc)
# The checks that a word processor and a drawing program open our reports and
# pictures are never skipped here: a missing reader fails them.
export KVO_REQUIRE_READERS=1

cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs"

cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs" --target kvo_threaded_tests
ctest --preset tsan -j "$jobs" -L threads

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs" --target kvo_fuzzers
KVO_FUZZ_SECONDS=${KVO_FUZZ_SECONDS:-10} bash fuzz/run-short.sh build/fuzz

# Benchmarks: an optimised build of their own (no tests), run briefly; each
# prints its ratio against a floor measured in the same process.
cmake --preset bench >/dev/null
cmake --build --preset bench -j "$jobs" --target kvo_benchmarks
bash bench/run-short.sh build/bench "${KVO_BENCH_MIN_TIME:-0.05}"
# The long throughput check (simulators against bare readers: nothing lost,
# memory flat), 60 s a scenario by default, shortened here.
KVO_THROUGHPUT_SECONDS=${KVO_THROUGHPUT_SECONDS:-10} build/bench/bin/sim_throughput
