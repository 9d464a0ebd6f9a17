#!/usr/bin/env bash
# Installs the Debian packages the build needs, when any is missing: as root, or
# through sudo.
# Usage: scripts/deps.sh [demo|test|bench]
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake g++ make pkg-config libhidapi-dev libudev-dev)
if [ "${1:-test}" = bench ]; then
  # The bench preset builds the tests too; the hidraw figures run under umockdev,
  # and the summary table is read out of the results with jq.
  packages+=(libbenchmark-dev libgtest-dev umockdev libumockdev-dev jq)
fi
if [ "${1:-test}" = test ]; then
  packages+=(libgtest-dev umockdev libumockdev-dev clang-format clang-tidy)
  # The fuzzers: clang with its libFuzzer and sanitizer runtimes.
  packages+=(clang libclang-rt-14-dev)
  # The lint lists a checkout's files with git.
  if [ -e .git ]; then
    packages+=(git)
  fi
fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if ! command -v apt-get >/dev/null; then
  echo "Missing packages: ${missing[*]}" >&2
  echo "This script installs them with apt-get, which this system lacks: install them by hand." >&2
  exit 1
fi
if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null; then
  as_root=(sudo)
else
  echo "Missing packages: ${missing[*]}" >&2
  echo "Installing them needs root: run this script as root, or install sudo, or run" >&2
  echo "  apt-get install ${missing[*]}" >&2
  echo "as root yourself." >&2
  exit 1
fi

echo "Installing: ${missing[*]}"
# sudo does not pass the environment on, so the setting travels through env.
${as_root[@]+"${as_root[@]}"} env DEBIAN_FRONTEND=noninteractive apt-get update -q
${as_root[@]+"${as_root[@]}"} env DEBIAN_FRONTEND=noninteractive \
  apt-get install -y -q --no-install-recommends "${missing[@]}"
