#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each one briefly on its seed corpus.
# FUZZ_SECONDS sets how long each runs (default 20).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-20}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j"$(nproc)"
# Each target runs in a process of its own, as many at once as there are cores; each one's last
# lines are printed when it ends, and any that fails (a crash, a leak, a sanitizer finding) fails
# the whole run.
fuzz_one() {
    local target=$1 seconds=$2
    local name corpus seeds=()
    name=$(basename "$target")
    corpus=build/fuzz/corpus/$name
    mkdir -p "$corpus"
    [ -d "fuzz/corpus/$name" ] && seeds=("fuzz/corpus/$name")
    local log status=0
    log=$("$target" -max_total_time="$seconds" -rss_limit_mb=2048 -print_final_stats=0 \
        "$corpus" "${seeds[@]}" 2>&1) || status=$?
    local shown=3
    [ "$status" -eq 0 ] || shown=80 # a finding: its report and the input that caused it
    printf 'fuzzed %s for %ss\n%s\n' "$name" "$seconds" "$(tail -n "$shown" <<<"$log")"
    return "$status"
}
export -f fuzz_one
shopt -s nullglob
targets=()
for target in build/fuzz/fuzz/fuzz_*; do
    [ -x "$target" ] && targets+=("$target")
done
printf '%s\0' "${targets[@]}" |
    xargs -0 -P"$(nproc)" -I{} bash -c 'fuzz_one "$1" "$2"' _ {} "$seconds"
