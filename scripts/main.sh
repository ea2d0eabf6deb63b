#!/usr/bin/env bash
# Builds the product and runs the station's main job.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
export KVO_REGISTRY_DIR="${KVO_REGISTRY_DIR:-$PWD/build/release/registry}"
# A ten-second acquisition from the bundled Tavra simulator; the files land in build/release/run
# (the last run's files there are replaced).
build/release/bin/station run tavra --out build/release/run --force "$@"
