#!/usr/bin/env bash
# Checks that a program names Qt Widgets, Qt Core, the C++ runtime and libc first among the
# libraries it needs, in that order, as a bare Qt Widgets program does (app/CMakeLists.txt says
# why: the loader searches them in this order for every symbol at start-up).
#
#   needed-order.sh <program>
set -uo pipefail
needed=$(readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' ')
want="libQt6Widgets.so.6 libQt6Core.so.6 libstdc++.so.6 libgcc_s.so.1 libc.so.6 "
if [ "${needed:0:${#want}}" != "$want" ]; then
    echo "needed-order: $1 names: $needed" >&2
    echo "needed-order: expected first: $want" >&2
    exit 1
fi
echo "ok: $needed"
