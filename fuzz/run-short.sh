#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build briefly, starting from its seed
# corpus. Usage: fuzz/run-short.sh BUILD_DIR [SECONDS]
set -euo pipefail
build=$1
seconds=${2:-${KVO_FUZZ_SECONDS:-20}}
here=$(cd "$(dirname "$0")" && pwd)
status=0
while read -r name; do
  [ -n "$name" ] || continue
  work=$(mktemp -d)
  [ -d "$here/corpus/$name" ] && cp -r "$here/corpus/$name/." "$work/"
  echo "fuzz: $name for ${seconds}s"
  if ! "$build/bin/$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=0 "$work" >"$work.log" 2>&1; then
    echo "fuzz: $name FAILED"; tail -n 40 "$work.log"; status=1
  fi
  rm -rf "$work" "$work.log"
done <"$build/fuzzers.txt"
exit $status
