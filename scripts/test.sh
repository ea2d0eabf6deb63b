#!/usr/bin/env bash
# Builds everything and runs every test: the debug build under the address
# and undefined-behaviour sanitizers with all tests (clang; the same build
# links every libFuzzer target), the thread sanitizer on the threaded tests,
# all tests again in the optimised build that users run (`release`, as
# scripts/main.sh builds it) with a short run of every fuzz target of the
# sanitizer build behind them, and the benchmarks from the optimised build.
# (The plain `dev` preset is for day-to-day work; CI's debug build is `asan`,
# and the `fuzz` preset, the fuzz targets alone, is for fuzzing by hand.)
#
# Most end-to-end tests wait on runs in real time and leave cores idle, so
# while the sanitizer tests run, the later builds (thread sanitizer, then
# release) go on behind them at the lowest priority: the tests keep the
# processor whenever they want it, and the builds take what is left.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh --test
jobs=$(nproc)
start=$(date +%s)
stage() { echo "== $1 ($(($(date +%s) - start)) s)"; }
# The checks that a word processor and a drawing program open our reports and
# pictures are never skipped here: a missing reader fails them.
export KVO_REQUIRE_READERS=1

for preset in asan tsan; do cmake --preset "$preset" >/dev/null; done
# The optimised build's code as scripts/main.sh makes it, without debug
# information (it changes no generated code and costs build time).
cmake --preset release -DKVO_DEBUG_INFO=OFF >/dev/null
stage "asan build"
cmake --build --preset asan -j "$jobs"

# The builds behind the tests: one after the other, each leaving a mark when
# it is done (or its log when it failed).
marks=build/.test-marks
rm -rf "$marks" && mkdir -p "$marks"
background_builds() {
  local preset target
  for preset in tsan:kvo_threaded_tests release:all; do
    target=${preset#*:} preset=${preset%%:*}
    if cmake --build --preset "$preset" -j "$jobs" --target "$target" >"$marks/$preset.log" 2>&1; then
      touch "$marks/$preset.done"
    else
      touch "$marks/$preset.failed"
      return 1
    fi
  done
}
# Its own process group, so that an early exit stops the compilers too.
setsid nice -n 19 bash -c "$(declare -f background_builds); jobs=$jobs marks=$marks background_builds" &
builds=$!
trap 'kill -- -"$builds" 2>/dev/null || true' EXIT
wait_for_build() {
  while [ ! -e "$marks/$1.done" ]; do
    if [ -e "$marks/$1.failed" ] || ! kill -0 "$builds" 2>/dev/null; then
      echo "the $1 build failed:"; tail -n 60 "$marks/$1.log"; exit 1
    fi
    sleep 2
  done
  stage "$1 build done"
}

# Limits that only guard against a hang stretch by this factor under each
# sanitizer (tests/support/wait_for.h).
stage "asan tests"
KVO_TEST_TIME_FACTOR=3 ctest --preset asan -j "$jobs"

wait_for_build tsan
stage "tsan tests"
KVO_TEST_TIME_FACTOR=6 ctest --preset tsan -j "$jobs" -L threads

# The build users run: what the sanitizers cannot show (a freed node that
# the address sanitizer keeps intact in quarantine, a walk inside the
# standard library it does not instrument, code the optimiser reorders)
# shows here. No sanitizer slows it, so its limits are not stretched; its
# end-to-end tests mostly wait on runs in real time, so two share a core,
# and the fuzz targets (built with the sanitizer tests in build/asan) take
# the time they leave, at the lowest priority.
wait_for_build release
stage "release tests, fuzz runs behind them"
setsid nice -n 19 bash -c "KVO_FUZZ_SECONDS=${KVO_FUZZ_SECONDS:-10} KVO_FUZZ_TIMEOUT=600 bash fuzz/run-short.sh build/asan" \
  >"$marks/fuzz-runs.log" 2>&1 &
fuzzing=$!
trap 'kill -- -"$builds" -"$fuzzing" 2>/dev/null || true' EXIT
KVO_TEST_TIME_FACTOR=1 ctest --preset release -j "$((jobs * 2))"
stage "release tests done"
fuzz_status=0
wait "$fuzzing" || fuzz_status=$?
cat "$marks/fuzz-runs.log"
[ "$fuzz_status" -eq 0 ] || { echo "a fuzz target failed"; exit 1; }
stage "fuzz runs done"

# Benchmarks, from the same optimised build, run briefly on a quiet machine;
# each prints its ratio against a floor measured in the same process.
stage "benchmarks"
bash bench/run-short.sh build/release "${KVO_BENCH_MIN_TIME:-0.05}"
# The long throughput check (simulators against bare readers: nothing lost,
# memory flat), 60 s a scenario by default, shortened here.
KVO_THROUGHPUT_SECONDS=${KVO_THROUGHPUT_SECONDS:-10} build/release/bin/sim_throughput
stage "all passed"
