#!/usr/bin/env bash
# scripts/packages.txt as install-deps.sh reads it: what running needs holds none of the test
# tool chain (servers, fuzzing, load generators, the X test server, the package checkers), and
# what testing installs is all of it on top of what running needs.
#
#   package-sections.sh INSTALL_DEPS
set -euo pipefail
install_deps=$1
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
run=$("$install_deps" --list run)
test=$("$install_deps" --list test)
[ "$("$install_deps" --list)" = "$test" ] || fail "no argument does not list what testing needs"

# What building and running the three programs needs.
for needed in cmake g++ qt6-base-dev qt6-qpa-plugins libcli11-dev libcpp-httplib-dev \
    libmaxminddb-dev libpq-dev libsqlite3-dev iso-codes fonts-wine; do
    grep -qx -- "$needed" <<<"$run" || fail "[run] lacks $needed"
done
# The test tool chain stays out of a user's first run.
for tool in libgtest-dev postgresql nginx-light clang wrk imagemagick xvfb lintian xdotool \
    unbound nsd; do
    if grep -qx -- "$tool" <<<"$run"; then
        fail "[run] installs $tool, which only tests need"
    fi
    grep -qx -- "$tool" <<<"$test" || fail "[test] lacks $tool"
done
# Testing installs everything running does.
missing=$(comm -23 <(sort -u <<<"$run") <(sort -u <<<"$test"))
[ -z "$missing" ] || fail "[test] leaves out: $missing"
echo "run: $(wc -l <<<"$run") packages; test: $(wc -l <<<"$test")"
