#!/usr/bin/env bash
# Checks that every C++ source and header is laid out as .clang-format says; prints the places
# that are not and fails. `clang-format -i FILE` fixes one.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -d '' sources < <(find app bench cli common fuzz lookup services skin tests tools ui \
    -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)
clang-format --dry-run -Werror "${sources[@]}"
echo "layout: ${#sources[@]} sources as .clang-format says"

# What the include paths cannot show. cpp-httplib's header sits on the system path, so only this
# check keeps it inside the HTTP front end; a relative include would step around any include path.
never() {
    local what=$1
    shift
    if "$@"; then
        echo "never: $what" >&2
        exit 1
    fi
}
never "cpp-httplib outside services/http/" \
    git grep -q -E '#include [<"]httplib\.h[>"]' -- ':!services/http/'
never "a relative include (\"../\")" \
    git grep -q -E '#include "\.\./' -- '*.cpp' '*.h'
never "a Pinpost header in the HTTP front end" \
    bash -c "git grep -h -o -E '#include \"[^\"]+\"' -- services/http/ | sed 's/#include \"//; s/\"//' |
             while read -r h; do [ -f services/http/\$h ] || [ -f common/\$h ] || echo \$h; done | grep -q ."
echo "layers: httplib, relative includes and the front end's own headers as they should be"
