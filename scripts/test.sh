#!/usr/bin/env bash
# Builds and runs the whole test suite: a debug build, then again under
# AddressSanitizer with UndefinedBehaviorSanitizer, then the concurrency tests
# under ThreadSanitizer. Warnings are fatal in all three. The hidraw tests run
# hidapi's real backend against a kernel mocked by umockdev. The fuzz targets
# (clang, libFuzzer) replay their kept seeds and crash inputs. Then an application
# builds against the installed package, and formatting and static analysis are
# checked.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh test
jobs="$(nproc)"

for preset in dev asan tsan; do
  echo "=== $preset ==="
  cmake --preset "$preset" >/dev/null
  if [ "$preset" = tsan ]; then
    cmake --build --preset tsan --target zstim_concurrency_tests -j"$jobs"
  else
    cmake --build --preset "$preset" -j"$jobs"
  fi
  ctest --preset "$preset" -j"$jobs"
done

echo "=== fuzz corpora ==="
scripts/fuzz.sh

echo "=== install and find_package ==="
prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT
cmake --install build/dev --prefix "$prefix/usr" >/dev/null
cmake -S tests/package -B "$prefix/consumer" -DCMAKE_PREFIX_PATH="$prefix/usr" >/dev/null
cmake --build "$prefix/consumer" -j"$jobs" >/dev/null
"$prefix/consumer/zstim_consumer"

echo "=== format and static analysis ==="
scripts/lint.sh build/dev
echo "All tests passed."
