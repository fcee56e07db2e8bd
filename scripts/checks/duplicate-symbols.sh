#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A function or variable defined in two of our libraries links in the debug
# build, where each folder is a shared library, and fails the static release
# link. Every strong symbol exported by the folder libraries of a shared build
# (argument 1, build/debug by default) must come from one library only.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/debug}
shopt -s nullglob
libs=("$build"/libpel_*.so)
if [ "${#libs[@]}" -eq 0 ]; then
    echo "duplicate-symbols: no shared folder libraries in $build (a static build is checked by its own link)"
    exit 0
fi
dups=$(for lib in "${libs[@]}"; do
    nm -D --defined-only "$lib" | awk -v lib="${lib##*/}" '$2 ~ /^[TDBR]$/ {print $3, lib}'
done | sort | awk '{n[$1]++; where[$1] = where[$1] " " $2} END {for (s in n) if (n[s] > 1) print s ":" where[s]}')
if [ -n "$dups" ]; then
    echo "duplicate-symbols: defined in more than one library:" >&2
    printf '%s\n' "$dups" | c++filt | sed 's/^/  /' >&2
    exit 1
fi
echo "duplicate-symbols: every exported symbol has one library"
