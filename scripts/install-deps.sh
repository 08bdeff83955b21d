#!/usr/bin/env bash
# Installs the Debian packages listed in scripts/packages.txt that are not installed yet:
#
#   scripts/install-deps.sh run    what building and running the programs needs ([run])
#   scripts/install-deps.sh test   that and what the tests, benchmarks and checks add ([test]);
#                                  the same with no argument
#   scripts/install-deps.sh --list run|test   prints those packages, one a line, and installs
#                                             nothing
#
# Uses sudo when not run as root. Does nothing when everything is there.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
list=false
if [ "${1:-}" = --list ]; then
    list=true
    shift
fi
case "${1:-}" in
    run) sections=" run " ;;
    test | "") sections=" run test " ;;
    *)
        echo "usage: $0 [--list] [run|test]" >&2
        echo "  run: what building and running Pinpost needs; test: that and what testing adds" >&2
        exit 2
        ;;
esac
# The lines of the sections asked for; a "[name]" line starts a section.
mapfile -t wanted < <(awk -v sections="$sections" '
    { sub(/#.*/, ""); gsub(/[[:space:]]/, "") }
    /^\[.*\]$/ { section = substr($0, 2, length($0) - 2); next }
    $0 != "" && index(sections, " " section " ") { print }' "$here/packages.txt")
if $list; then
    printf '%s\n' "${wanted[@]}"
    exit 0
fi
missing=()
for pkg in "${wanted[@]}"; do
    status=$(dpkg-query -W -f='${db:Status-Status}' "$pkg" 2>/dev/null || true)
    [ "$status" = installed ] || missing+=("$pkg")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${missing[@]}"
