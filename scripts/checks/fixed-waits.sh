#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Tests never wait a fixed time for what they expect, which passes on a quiet
# machine and fails on a starved one: they wait for its condition, with a
# bound (QTRY_VERIFY, QTRY_COMPARE, QTest::qWaitFor), and prove that something
# does not happen with EXPECT_STAYS_TRUE_FOR, whose home in
# tests/support/GTestWaits.h holds the one fixed wait. A sleep that paces a
# fake or a child (slow work, the moment to kill it at, the poll of a bounded
# wait), which no assertion waits on, says so on its line with a comment
# "// pacing: <why>".
set -euo pipefail
cd "$(dirname "$0")/../.."
home=tests/support/GTestWaits.h
sleeps='\b(qWait|qSleep|sleep_for|sleep_until|sleep|msleep|usleep|nanosleep)\s*\('
found=$(git grep -n -E "$sleeps" -- 'tests/*.cpp' 'tests/*.h' | grep -v "^$home:" |
    grep -v -E '^[^:]+:[0-9]+:\s*(//|\*)' | grep -v -F '// pacing:' || true)
if [ -n "$found" ]; then
    echo "fixed-waits: a test waits a fixed time (wait for the condition, or EXPECT_STAYS_TRUE_FOR to prove nothing happens):" >&2
    printf '%s\n' "$found" | sed 's/^/  /' >&2
    exit 1
fi
echo "fixed-waits: no test waits a fixed time"
