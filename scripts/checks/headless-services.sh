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

widgets='#include <(QtWidgets/|Q(Widget|Dialog|MainWindow|Label|PushButton|ToolButton|LineEdit|ComboBox|CheckBox|MessageBox|Menu|Action|Application|Layout|BoxLayout|VBoxLayout|HBoxLayout|GridLayout|ScrollArea|StackedWidget|AbstractItemView|ListView|TreeView|TableView|StyleOption|Style|Frame|Splitter|TabWidget|FileDialog|ProgressBar|Slider|SpinBox|TextEdit|PlainTextEdit|GraphicsView|SystemTrayIcon)>)'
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
