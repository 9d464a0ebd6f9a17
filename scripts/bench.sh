#!/usr/bin/env bash
# Builds the benchmarks (the "bench" preset, a release build) and runs them: the
# figures on virtual stimulators, then those over hidapi's real hidraw backend
# against a kernel mocked by umockdev. Prints each figure against its goal, and
# keeps Google Benchmark's full results in build/bench/results. Neither
# scripts/test.sh nor ctest runs the benchmarks.
# Usage: scripts/bench.sh [Google Benchmark options, e.g. --benchmark_filter=hotplug]
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh bench
cmake --preset bench >/dev/null
cmake --build --preset bench -j"$(nproc)" --target zstim_bench zstim_bench_hidraw

results=build/bench/results
mkdir -p "$results"
rm -f "$results"/*.json
echo "=== virtual stimulators ==="
build/bench/bench/zstim_bench --benchmark_out="$results/virtual.json" \
  --benchmark_out_format=json "$@"
echo "=== hidraw, mocked by umockdev ==="
umockdev-wrapper build/bench/bench/zstim_bench_hidraw --benchmark_out="$results/hidraw.json" \
  --benchmark_out_format=json "$@"

echo
echo "Machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')"
echo "Command: scripts/bench.sh $*"
echo
jq -r -s '
  [.[].benchmarks[]] as $runs
  | def run(name): $runs | map(select(.run_name == name or (.name | startswith(name)))) | first;
    def value(name; counter):
      run(name) as $r
      | if $r == null then "not run"
        elif ($r.error_occurred // false) then "error: \($r.error_message)"
        else $r[counter] end;
    def shown(v; digits):
      if (v | type) != "number" then v
      else
        (v * pow(10; digits) | round) as $n
        | (if $n < 0 then -$n else $n end | tostring) as $d
        | ("0" * ([digits + 1 - ($d | length), 0] | max) + $d) as $p
        | (if $n < 0 then "-" else "" end)
          + $p[0:($p | length) - digits]
          + (if digits > 0 then "." + $p[($p | length) - digits:] else "" end)
      end;
    def scaled(k): if type == "number" then . * k else . end;
    def verdict(v; goal; test):
      if goal == "-" or (v | type) != "number" then "-" elif (v | test) then "met" else "MISSED" end;
    def row(figure; v; digits; goal; test):
      "| \(figure) | \(shown(v; digits)) | \(goal) | \(verdict(v; goal; test)) |";
  "| Figure | Measured | Goal | |",
  "| --- | --- | --- | --- |",
  row("Cost per command / raw exchange, virtual device (median of rounds \(shown(value("command_cost/virtual"; "ratio_median"); 2)); \(shown(value("command_cost/virtual"; "overhead_ns"); 0)) ns on \(shown(value("command_cost/virtual"; "raw_us") | scaled(1000); 0)) ns)";
      value("command_cost/virtual"; "ratio"); 2; "<= 1.10x"; . <= 1.10),
  row("Cost per command / raw hidapi, mocked hidraw (median of rounds \(shown(value("command_cost/hidraw"; "ratio_median"); 2)); raw \(shown(value("command_cost/hidraw"; "raw_us"); 0)) us)";
      value("command_cost/hidraw"; "ratio"); 2; "<= 1.10x"; . <= 1.10),
  row("Heap allocations per command inside the library";
      value("allocations/inside_library"; "allocations_per_command"); 3; "0"; . == 0),
  # The logs of the two virtual devices grow at slightly different moments: a
  # stray allocation in millions of commands is theirs, so this figure is met
  # when it rounds to 0 at three decimals; the figure above is the exact one.
  # (No apostrophes in this program: it is quoted for the shell.)
  row("Heap allocations per command, library minus raw exchange";
      value("allocations/library_minus_raw"; "allocations_per_command"); 3; "0";
      (. * 1000 | round) == 0),
  row("Exchanges in the connect handshake";
      value("connect/handshake"; "exchanges"); 0; "8"; . == 8),
  row("Throughput, 12 devices on 12 threads / 1 on 1 (2 ms latency)";
      value("throughput/12_devices_2ms"; "speedup"); 2; ">= 11x"; . >= 11),
  row("Unplug to -12, virtual bus, mean ms (worst \(shown(value("hotplug/virtual"; "unplug_worst_ms"); 2)))";
      value("hotplug/virtual"; "unplug_ms"); 3; "<= 100 ms"; . <= 100),
  row("Replug to success, virtual bus, mean ms (worst \(shown(value("hotplug/virtual"; "replug_worst_ms"); 2)))";
      value("hotplug/virtual"; "replug_ms"); 3; "-"; true),
  row("Unplug to -12, mocked hidraw + libudev, mean ms (worst \(shown(value("hotplug/hidraw"; "unplug_worst_ms"); 2)))";
      value("hotplug/hidraw"; "unplug_ms"); 3; "<= 100 ms"; . <= 100),
  row("Replug to success, mocked hidraw + libudev, mean ms (worst \(shown(value("hotplug/hidraw"; "replug_worst_ms"); 2)))";
      value("hotplug/hidraw"; "replug_ms"); 3; "-"; true)
' "$results"/*.json
