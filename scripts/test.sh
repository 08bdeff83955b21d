#!/usr/bin/env bash
# Sets up and runs every test: installs what is missing, checks the layout of every source,
# builds and runs the dev suite (core, client, window under offscreen and Xvfb and over AT-SPI,
# services, the command line, end to end), the package suite (the three Debian packages made
# from the hardened release build, checked by lintian and hardening-check, run unpacked, and
# installed and purged when run as root), the sanitizer build of the core, the skin reader and
# pinpostd, and a short run of each fuzz target. Safe to run again: nothing is reinstalled,
# builds are incremental. Ends with one line over the suites and the time each step took.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
log=$(mktemp)
sidelog=$(mktemp)
side=
trap '[ -z "$side" ] || kill -- -"$side" 2>/dev/null || true; rm -f "$log" "$sidelog"' EXIT

times=()
step() { # step NAME COMMAND...: runs the command and keeps how long it took
    local name=$1 start=$SECONDS
    shift
    "$@"
    times+=("$name $((SECONDS - start)) s")
}
build() {
    cmake --preset "$1" >/dev/null
    cmake --build --preset "$1" -j"$jobs"
}
run_tests() {
    # Most tests wait on sockets, servers and time-outs rather than on a core: twice as many at
    # once as there are cores keeps both busy.
    ctest --preset "$1" -j"$((jobs * 2))" 2>&1 | tee -a "$log"
}

# The next builds run beside a suite's tests, on the cores they leave idle while they wait: at the
# lowest priority, in a process group of their own, their output kept until the tests are done.
build_beside() {
    set -m
    nice -n 19 bash -c "$(declare -f build); jobs=$jobs; set -e; for preset in $*; do build \$preset; done" \
        </dev/null >"$sidelog" 2>&1 &
    side=$!
    set +m
}
finish_beside() {
    local name=$1 start=$SECONDS status=0
    wait "$side" || status=$?
    side=
    cat "$sidelog"
    [ "$status" -eq 0 ] || exit "$status"
    times+=("$name (after the tests) $((SECONDS - start)) s")
}

step "set-up" scripts/install-deps.sh test
step "layout check" scripts/check-format.sh
step "dev build" build dev
# The package suite: the three Debian packages, made from the hardened release build, checked by
# lintian and hardening-check, run unpacked and (as root) installed and purged.
build_beside package asan
step "dev tests" run_tests dev
finish_beside "package and asan builds"
build_beside fuzz
step "package tests" run_tests package
step "asan tests" run_tests asan
finish_beside "fuzz build"
step "fuzzing" scripts/fuzz-smoke.sh

# One closing line over the suites, and where the time went.
awk '/tests passed, [0-9]+ tests failed out of/ { failed += $4; total += $NF }
     END { printf "%d passed, %d failed\n", total - failed, failed }' "$log"
(
    IFS=,
    echo "time: ${times[*]}" | sed 's/,/, /g'
)
