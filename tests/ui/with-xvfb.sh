#!/usr/bin/env bash
# Runs one command against a private Xvfb server, so window tests see a real X window.
#
#   with-xvfb.sh <command> [args...]
#
# Xvfb picks a free display number itself (-displayfd), so parallel runs cannot collide. Every
# wait is bounded; a refused connection (Xvfb occasionally refuses a client that arrives just
# as another leaves) is retried a few times; the server is stopped on every way out.
set -uo pipefail

command -v Xvfb >/dev/null || { echo "with-xvfb: Xvfb is not installed" >&2; exit 1; }
work=$(mktemp -d)
xvfb_pid=
cleanup() {
    if [ -n "$xvfb_pid" ] && kill -0 "$xvfb_pid" 2>/dev/null; then
        kill "$xvfb_pid" 2>/dev/null
        for _ in $(seq 1 50); do kill -0 "$xvfb_pid" 2>/dev/null || break; sleep 0.1; done
        kill -9 "$xvfb_pid" 2>/dev/null
    fi
    rm -rf "$work"
}
trap cleanup EXIT

start_server() {
    : >"$work/display"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" \
        >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 1 100); do # 10 s
        display=$(tr -dc '0-9' <"$work/display")
        if [ -n "$display" ] && [ -S "/tmp/.X11-unix/X$display" ]; then
            return 0
        fi
        kill -0 "$xvfb_pid" 2>/dev/null || break
        sleep 0.1
    done
    echo "with-xvfb: Xvfb did not come up:" >&2
    cat "$work/xvfb.log" >&2
    return 1
}

for server_try in 1 2 3; do
    start_server && break
    cleanup_pid=$xvfb_pid; xvfb_pid=
    kill "$cleanup_pid" 2>/dev/null
    [ "$server_try" = 3 ] && exit 1
done

for attempt in 1 2 3 4; do
    DISPLAY=":$display" QT_QPA_PLATFORM=xcb timeout 120 "$@" >"$work/out" 2>"$work/err"
    status=$?
    if grep -qiE "could not connect to display|cannot open display|Connection refused" "$work/err"; then
        echo "with-xvfb: connection to :$display refused (attempt $attempt), retrying" >&2
        sleep 0.5
        continue
    fi
    cat "$work/out"
    grep -v "XDG_RUNTIME_DIR" "$work/err" >&2
    exit "$status"
done
echo "with-xvfb: could not connect to the X server" >&2
cat "$work/err" >&2
exit 1
