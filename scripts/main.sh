#!/usr/bin/env bash
# Builds the product and runs the station's main job.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
# The station, the simulators and every module, so that the README's commands
# run after this one: no tests, no benchmarks.
cmake --preset release -DKVO_BUILD_TESTS=OFF -DKVO_BUILD_BENCH=OFF -DKVO_DEBUG_INFO=ON >/dev/null
if [ ! -x build/release/bin/station ]; then
  echo "main: a first build of the station, the simulators and the eleven modules takes about" \
       "$((40 / $(nproc) + 1)) to $((80 / $(nproc) + 2)) minutes on $(nproc) cores; later builds only what changed."
fi
cmake --build --preset release -j "$(nproc)" --target kvo_product
export KVO_REGISTRY_DIR="${KVO_REGISTRY_DIR:-$PWD/build/release/registry}"
# A ten-second acquisition from the bundled Tavra simulator; the files land in build/release/run
# (the last run's files there are replaced).
build/release/bin/station run tavra --out build/release/run --force "$@"
