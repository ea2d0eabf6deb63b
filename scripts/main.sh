#!/usr/bin/env bash
# Builds the product and runs the station's main job.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
export KVO_REGISTRY_DIR="${KVO_REGISTRY_DIR:-$PWD/build/release/registry}"
build/release/bin/station modules build/release/lib/libKvoTestServer.so
