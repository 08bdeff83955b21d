#!/usr/bin/env bash
# Checks that every C++ source and header is laid out as .clang-format says; prints the places
# that are not and fails. `clang-format -i FILE` fixes one.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -d '' sources < <(find app bench cli common fuzz lookup services skin tests tools ui \
    -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)
clang-format --dry-run -Werror "${sources[@]}"
echo "layout: ${#sources[@]} sources as .clang-format says"
