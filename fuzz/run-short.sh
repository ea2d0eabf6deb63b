#!/usr/bin/env bash
# Runs every fuzz target of a build with them (build/asan, or build/fuzz of
# the `fuzz` preset) briefly, starting from its seed corpus, as many at a
# time as there are cores.
# Usage: fuzz/run-short.sh BUILD_DIR [SECONDS]
#
# Every input is held to a time as well as a memory limit: a parser whose
# work grows faster than its input (a quadratic duplicate check, say) fails
# here long before it meets the runtime's 10 s time-out in use. libFuzzer
# grows inputs up to its largest seed: a target's corpus holds one of the
# largest size it takes, so that such paths are reached. libFuzzer's own
# time-out counts the wall clock: KVO_FUZZ_TIMEOUT stretches it for a run that
# shares the machine at a low priority (the targets' own budgets count the
# processor time they get, so they hold either way).
set -euo pipefail
build=$1
seconds=${2:-${KVO_FUZZ_SECONDS:-20}}
timeout=${KVO_FUZZ_TIMEOUT:-2}
here=$(cd "$(dirname "$0")" && pwd)
export build seconds timeout here
# An undefined-behaviour report fails the target, so that what it finds
# stays found (the sanitizer builds stop on one already; this holds for a
# build configured to go on, too).
export UBSAN_OPTIONS="${UBSAN_OPTIONS:+$UBSAN_OPTIONS:}halt_on_error=1:print_stacktrace=1"

run_one() {
  local name=$1 work
  # A target without seeds starts from nothing and spends its short run
  # finding the input's first valid bytes: each keeps a corpus of its own.
  if [ -z "$(ls -A "$here/corpus/$name" 2>/dev/null)" ]; then
    echo "fuzz: $name FAILED: no seed corpus in fuzz/corpus/$name"
    return 1
  fi
  work=$(mktemp -d)
  cp -r "$here/corpus/$name/." "$work/"
  if "$build/bin/$name" -max_total_time="$seconds" -timeout="$timeout" -rss_limit_mb=2048 \
       -print_final_stats=0 "$work" >"$work.log" 2>&1; then
    echo "fuzz: $name ran ${seconds}s"
  else
    echo "fuzz: $name FAILED"; tail -n 40 "$work.log"
    rm -rf "$work" "$work.log"
    return 1
  fi
  rm -rf "$work" "$work.log"
}
export -f run_one

grep -v '^$' "$build/fuzzers.txt" | xargs -P "$(nproc)" -I{} bash -c 'run_one "$1"' _ {}
