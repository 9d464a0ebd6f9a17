#!/usr/bin/env bash
# Checks formatting (clang-format) and static analysis (clang-tidy) of the
# project's own sources against the compile commands of a configured build.
# Fails when it has nothing to check, and says how much it checked.
# Usage: scripts/lint.sh [build directory, default build/dev]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/dev}"

fail() {
  echo "lint: $*" >&2
  exit 1
}

for tool in clang-format clang-tidy run-clang-tidy python3; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/deps.sh test installs it)"
done

# The sources: in a git checkout its tracked and new files, in an unpacked source
# tree every file of the source folders.
if [ -e .git ]; then
  command -v git >/dev/null || fail "git is missing (scripts/deps.sh test installs it)"
  mapfile -t listed < <(git ls-files --cached --others --exclude-standard -- \
    'include/*.h' 'src/*.h' 'src/*.cpp' 'sim/*.h' 'sim/*.cpp' 'tests/*.h' 'tests/*.cpp' \
    'examples/*.h' 'examples/*.cpp' 'bench/*.h' 'bench/*.cpp' 'fuzz/*.h' 'fuzz/*.cpp')
else
  mapfile -t listed < <(find include src sim tests examples bench fuzz -type f \( -name '*.h' -o -name '*.cpp' \) \
    2>/dev/null | sort)
fi
sources=()
for file in "${listed[@]}"; do
  [ -f "$file" ] && sources+=("$file")  # a file deleted but not yet committed is gone
done
[ ${#sources[@]} -gt 0 ] || fail "found no source files to check"
clang-format --dry-run --Werror "${sources[@]}" || fail "clang-format found the problems above"

# The translation units of this tree in the build's compile commands.
commands="$build/compile_commands.json"
[ -s "$commands" ] ||
  fail "$commands is missing: configure $build with -DCMAKE_EXPORT_COMPILE_COMMANDS=ON first"
root_pattern="$(printf '%s' "$(pwd)" | sed 's/[][\.*^$+?(){}|]/\\&/g')"
units_pattern="^$root_pattern/(src|sim|tests|examples)/.*\.cpp$"
units="$(python3 - "$commands" "$units_pattern" <<'EOF'
import json, os, re, sys
pattern = re.compile(sys.argv[2])
with open(sys.argv[1]) as database:
    entries = json.load(database)
files = {os.path.normpath(os.path.join(e["directory"], e["file"])) for e in entries}
print(sum(1 for f in files if pattern.search(f)))
EOF
)"
[ "$units" -gt 0 ] || fail "$commands names no source file of this tree"

report="$(mktemp)"
errors="$(mktemp)"
trap 'rm -f "$report" "$errors"' EXIT
if ! run-clang-tidy -quiet -p "$build" -j"$(nproc)" "$units_pattern" >"$report" 2>"$errors"; then
  cat "$report" "$errors" >&2
  fail "clang-tidy did not run through (see above)"
fi
if grep -E '(warning|error):' "$report"; then
  fail "clang-tidy found the problems above"
fi
echo "Formatting and static analysis are clean: clang-format checked ${#sources[@]} files," \
  "clang-tidy $units translation units."
