#!/usr/bin/env bash
# Builds the product and runs the station's main job.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
# The main job needs the station and the Tavra module only: no tests, no
# benchmarks, and of the rest only what those two link.
cmake --preset release -DKVO_BUILD_TESTS=OFF -DKVO_BUILD_BENCH=OFF >/dev/null
cmake --build --preset release -j "$(nproc)" --target station KvoVakuTavra
export KVO_REGISTRY_DIR="${KVO_REGISTRY_DIR:-$PWD/build/release/registry}"
# A ten-second acquisition from the bundled Tavra simulator; the files land in build/release/run
# (the last run's files there are replaced).
build/release/bin/station run tavra --out build/release/run --force "$@"
