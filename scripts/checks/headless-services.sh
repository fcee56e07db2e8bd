#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Every services library pel_<folder> (sources outside ui/) must build and
# link without Qt Widgets, as a headless program would use it.
#  1. No service source includes a Widgets header.
#  2. With a build folder configured with -DPEL_HEADLESS_CHECK=ON (argument 1,
#     build/debug by default), each headless_<folder> program links its
#     library whole, with nothing of Widgets, through a linker that refuses a
#     symbol the library leaves undefined, so a stray widget call fails.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/debug}
# The folders are the ones CMakeLists.txt makes headless programs for.
read -r -a folders < <(sed -n 's/^set(PEL_HEADLESS_FOLDERS \(.*\))$/\1/p' CMakeLists.txt)
[ "${#folders[@]}" -gt 0 ] || { echo "headless-services: no PEL_HEADLESS_FOLDERS in CMakeLists.txt" >&2; exit 1; }
# PEL_HEADLESS_ONLY="core ..." checks those folders only (the self-test links one).
[ -n "${PEL_HEADLESS_ONLY:-}" ] && read -r -a folders <<<"$PEL_HEADLESS_ONLY"

# Every header of Qt Widgets and of the modules built on it, as installed:
# the module include, the class headers and the lower-case ones, less those
# that Qt Gui also installs (QAction and its kin moved there in Qt 6).
headers=$(qtpaths6 --query QT_INSTALL_HEADERS 2>/dev/null || qmake6 -query QT_INSTALL_HEADERS 2>/dev/null ||
    ls -d /usr/include/qt6 /usr/include/*/qt6 2>/dev/null | head -1 || true)
modules=$(cd "$headers" 2>/dev/null && ls -d QtWidgets Qt*Widgets 2>/dev/null | sort -u || true)
grep -q -x QtWidgets <<<"$modules" || { echo "headless-services: no Qt Widgets headers under '$headers'" >&2; exit 1; }
names=$( (printf '%s\n' $modules; for m in $modules; do ls "$headers/$m"; done) | sort -u |
    comm -23 - <(ls "$headers/QtGui" | sort -u) | grep -E '^[A-Za-z][A-Za-z0-9_]*(\.h)?$' | sed 's/\./\\./' | paste -s -d'|')
widgets="#include\s*[<\"]((Qt[A-Za-z]*Widgets)/[^>\"]*|($names))[>\"]"
status=0
for folder in "${folders[@]}"; do
    if found=$(grep -rEn "$widgets" --include='*.h' --include='*.cpp' "$folder" | grep -v -E '/ui/|^[a-z]+/main\.cpp:'); then
        echo "$found" | sed 's/$/  (a services source includes Widgets)/'
        status=1
    fi
done

known=$( [ -f "$build/build.ninja" ] && ninja -C "$build" -t targets all 2>/dev/null || true)
if grep -q '^headless_core:' <<<"$known"; then
    targets=()
    for folder in "${folders[@]}"; do targets+=("headless_$folder"); done
    cmake --build "$build" -j"${JOBS:-3}" --target "${targets[@]}" || status=1
    for folder in "${folders[@]}"; do
        if ldd "$build/headless_$folder" 2>/dev/null | grep -q libQt6Widgets; then
            echo "headless_$folder links Qt Widgets"
            status=1
        fi
    done
else
    echo "headless link check skipped: configure $build with -DPEL_HEADLESS_CHECK=ON"
fi
exit $status
