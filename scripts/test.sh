#!/usr/bin/env bash
# Sets up and runs every test: installs what is missing, checks the layout of every source,
# builds and runs the dev suite (core, client, window under offscreen and Xvfb and over AT-SPI,
# services, the command line, end to end), the package suite (the three Debian packages made
# from the hardened release build, checked by lintian and hardening-check, run unpacked, and
# installed and purged when run as root), the sanitizer build of the core, the skin reader and
# pinpostd, and a short run of each fuzz target. Safe to run again: nothing is reinstalled,
# builds are incremental.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/check-format.sh
jobs=$(nproc)
log=$(mktemp)
trap 'rm -f "$log"' EXIT

run_suite() {
    local preset=$1
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j"$jobs"
    # Most tests wait on sockets, servers and time-outs rather than on a core: twice as many at
    # once as there are cores keeps both busy.
    ctest --preset "$preset" -j"$((jobs * 2))" 2>&1 | tee -a "$log"
}

run_suite dev
# The three Debian packages, made from the hardened release build: lintian, hardening-check,
# unpacked and (as root) installed and purged.
run_suite package
run_suite asan
scripts/fuzz-smoke.sh

# One closing line over both suites.
awk '/tests passed, [0-9]+ tests failed out of/ { failed += $4; total += $NF }
     END { printf "%d passed, %d failed\n", total - failed, failed }' "$log"
