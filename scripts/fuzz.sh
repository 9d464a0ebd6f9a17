#!/usr/bin/env bash
# The libFuzzer targets in fuzz/, built with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer (the fuzz preset, in build/fuzz).
#
#   scripts/fuzz.sh                replays every seed and crash reproducer kept in
#                                  fuzz/corpus and fuzz/crashes through its target
#   scripts/fuzz.sh run [seconds]  fuzzes each target for that long (default 600),
#                                  one after the other; new inputs and crashes go
#                                  to a scratch folder, never into the repository
set -euo pipefail
cd "$(dirname "$0")/.."

targets=(fuzz_device_answers fuzz_hotplug_parsing fuzz_map_and_group)
bin=build/fuzz/fuzz

mode="${1:-replay}"
case "$mode" in
  replay) ;;
  run)
    seconds="${2:-600}"
    [[ "$seconds" =~ ^[1-9][0-9]*$ ]] || { echo "fuzz.sh: seconds must be a positive number" >&2; exit 2; }
    ;;
  *)
    echo "usage: scripts/fuzz.sh [run [seconds per target]]" >&2
    exit 2
    ;;
esac

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j2

# Sanitizer reports end the run with a stack trace; leaks count as failures.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

if [ "$mode" = replay ]; then
  for target in "${targets[@]}"; do
    inputs=()
    for folder in "fuzz/corpus/$target" "fuzz/crashes/$target"; do
      [ -d "$folder" ] || continue
      while IFS= read -r -d '' file; do
        inputs+=("$file")
      done < <(find "$folder" -type f ! -name '.*' -print0 | sort -z)
    done
    [ ${#inputs[@]} -gt 0 ] || { echo "fuzz.sh: no inputs for $target" >&2; exit 1; }
    log="$(mktemp)"
    if ! "$bin/$target" -runs=1 "${inputs[@]}" >"$log" 2>&1; then
      cat "$log" >&2
      rm -f "$log"
      echo "fuzz.sh: $target failed on a kept input (see above)" >&2
      exit 1
    fi
    rm -f "$log"
    echo "$target: ${#inputs[@]} inputs replayed"
  done
  exit 0
fi

scratch="$(mktemp -d "${TMPDIR:-/tmp}/zstim-fuzz.XXXXXX")"
echo "New corpus entries and crash inputs go to $scratch"
status=0
for target in "${targets[@]}"; do
  mkdir -p "$scratch/$target/corpus" "$scratch/$target/artifacts"
  seeds=()
  for folder in "fuzz/corpus/$target" "fuzz/crashes/$target"; do
    [ -d "$folder" ] && seeds+=("$folder")
  done
  echo "=== $target: $seconds s ==="
  # The first folder receives the new inputs; the kept ones are only read.
  if ! "$bin/$target" -max_total_time="$seconds" -print_final_stats=1 \
      -artifact_prefix="$scratch/$target/artifacts/" \
      "$scratch/$target/corpus" "${seeds[@]}"; then
    echo "$target found a failure: see $scratch/$target/artifacts/" >&2
    status=1
  fi
done
echo "Scratch folder: $scratch (copy a crash input into fuzz/crashes/<target>/ once it is fixed)"
exit "$status"
