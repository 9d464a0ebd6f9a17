#!/usr/bin/env bash
# Builds the library and runs the demo on virtual stimulators.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh demo
cmake --preset release >/dev/null
cmake --build --preset release --target zstim_demo -j"$(nproc)"
exec build/release/examples/zstim_demo "$@"
