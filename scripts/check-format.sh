#!/usr/bin/env bash
# Checks that every C and C++ file in the repository is formatted as the
# project's .clang-format says; prints each place that differs and exits
# non-zero if any does. Formats nothing: `clang-format -i FILE...` does.
#
# Usage: scripts/check-format.sh [FILE...]    (default: every tracked file)
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh --format

if (($# > 0)); then
    files=("$@")
else
    mapfile -t files < <(git ls-files -- '*.c' '*.cpp' '*.h')
fi
((${#files[@]} > 0)) || exit 0

if printf '%s\0' "${files[@]}" | xargs -0 -n 40 -P "${JOBS:-$(nproc)}" clang-format --dry-run --Werror; then
    echo "${#files[@]} files formatted"
else
    echo "some files are not formatted; run clang-format -i on them" >&2
    exit 1
fi
