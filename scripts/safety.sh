#!/usr/bin/env bash
# The long randomized safety runs, on virtual stimulators with random soft and
# hard limits and both amplitude scales: every pattern configuration that reaches
# the wire is charge-balanced and within the limits, and no command a locked
# device forbids is ever sent. The test command runs a short version of both.
# Usage: scripts/safety.sh [calls per property, default 1000000]
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh test
cmake --preset dev >/dev/null
cmake --build --preset dev --target zstim_tests -j"$(nproc)"
ZSTIM_SAFETY_CALLS="${1:-1000000}" build/dev/tests/zstim_tests \
  --gtest_filter='PatternSafety.*:LockedDeviceSafety.*'
