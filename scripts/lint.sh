#!/usr/bin/env bash
# Checks formatting (clang-format) and static analysis (clang-tidy) of the
# project's own sources against the compile commands of a configured build.
# Usage: scripts/lint.sh [build directory, default build/dev]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/dev}"

mapfile -t sources < <(git ls-files -- 'include/*.h' 'src/*.h' 'src/*.cpp' 'sim/*.h' 'sim/*.cpp' \
  'tests/*.h' 'tests/*.cpp' 'examples/*.cpp')
clang-format --dry-run --Werror "${sources[@]}"

report="$(mktemp)"
trap 'rm -f "$report"' EXIT
run-clang-tidy -quiet -p "$build" -j"$(nproc)" "$(pwd)/(src|sim|tests|examples)/.*\.cpp$" >"$report" 2>/dev/null || true
if grep -E '(warning|error):' "$report"; then
  echo "clang-tidy found the problems above."
  exit 1
fi
echo "Formatting and static analysis are clean."
