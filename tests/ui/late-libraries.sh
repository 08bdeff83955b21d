#!/usr/bin/env bash
# Checks that a program names none of the C libraries the window opens on first use (ui/late/)
# and exports none of the functions it defines for them: exported, they would take the calls
# Qt and GLib make into the same libraries.
#
#   late-libraries.sh <program>
set -uo pipefail
status=0
needed=$(readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
for library in libcares.so.2 libjpeg.so.62 libpng16.so.16 libz.so.1 libpcre2-8.so.0; do
    if grep -qx "$library" <<<"$needed"; then
        echo "late-libraries: $1 names $library" >&2
        status=1
    fi
done
exported=$(readelf --dyn-syms -W "$1" | awk '$7 != "UND" {print $8}' |
           grep -E '^(ares_|jpeg_|png_|pcre2_|inflate|compress)' || true)
if [ -n "$exported" ]; then
    echo "late-libraries: $1 exports:" $exported >&2
    status=1
fi
[ $status -eq 0 ] && echo "ok: names none of the five, exports none of their functions"
exit $status
