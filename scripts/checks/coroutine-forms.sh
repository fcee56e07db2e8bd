#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Fails when production code uses a coroutine form that GCC 12 with QCoro 0.8
# miscompiles, or spins a nested event loop. The forms and why they break are
# listed in core/work/CoroutinePitfalls.h; the numbers below are its numbers.
# Each form is matched on one line, as the house format writes it; form 6 (an
# argument converted on its way into an awaited call) cannot be told apart by
# its text and is left to review.
set -euo pipefail
cd "$(dirname "$0")/../.."

production=(app core database jobs library media naming pipelines security servers subtitles support views)
pitfalls=core/work/CoroutinePitfalls.h

# Nested event loops that are still to be replaced by awaited steps. The list
# may only shrink: a new site fails the check.
known_loops=(
  'app/main.cpp:.*app\.exec\(\)'                   # the program's own event loop
  'app/main.cpp:.*syncWait\(root\.shutdown\(\)\)'  # after the event loop has ended
  'core/work/PoolRun.h:'                           # syncWait, for pool threads only
  'database/access/AppDatabase.h:.*syncWait\('     # pool readers, on pool threads
)

status=0
report() {  # $1: what, $2: matches
  if [ -n "$2" ]; then
    echo "coroutine-forms: $1:" >&2
    printf '%s\n' "$2" | sed 's/^/  /' >&2
    status=1
  fi
}
# One pass over the sources for the lines any form below can match, each
# form then looked for among them (as path:line:text, so a form that starts
# the text starts after the second colon).
candidates=$(git grep -n -E 'co_await|co_return|QEventLoop|exec\(\)|waitFor|syncWait' -- \
  "${production[@]/%//*.cpp}" "${production[@]/%//*.h}" |
  grep -v "^$pitfalls:" | grep -v -E '^[^:]+:[0-9]+:\s*//' || true)
search() {  # $1: extended regular expression
  printf '%s\n' "$candidates" | grep -E "$1" || true
}

# 1. A braced aggregate of a named type as an argument of an awaited call.
report "braced aggregate passed into an awaited call (pitfall 1)" \
  "$(search 'co_await\s[^;]*[(,]\s*[A-Za-z_][A-Za-z0-9_:<>]*\{')"
# 2. A coroutine lambda written straight into an awaited call.
report "coroutine lambda passed straight into an awaited call (pitfall 2)" \
  "$(search 'co_await\s[^;]*\(\s*\[[^]]*\]\s*(\([^)]*\))?\s*(mutable\s*)?->\s*QCoro::Task')"
# 3. A member returned by name from a coroutine.
report "member returned by name with co_return (pitfall 3)" "$(search 'co_return\s+m_[A-Za-z0-9_]*\s*;')"
# 4. co_await in a branch of a conditional expression.
report "co_await inside a conditional expression (pitfall 4)" "$(search '\?\s*co_await|\?[^;]*:\s*co_await')"
# 5. co_return co_await of a call with arguments.
report "co_return co_await of a call with arguments (pitfall 5)" \
  "$(search 'co_return\s+co_await\s' | grep -v -E 'co_await\s+[^;(]*\(\)\s*;' || true)"
# 7. A conditional expression among the arguments of an awaited call; a '?'
# inside a string (an SQL placeholder) does not count.
report "conditional expression as an argument of an awaited call (pitfall 7)" \
  "$(search 'co_await\s[^;"]*\([^;")]*[^"]\s\?\s[^;]*:')"
# 8. An awaited value as the right side of a compound assignment or a stream.
# The formatter may put the awaited call on the next line.
wrapped() {
  git grep -n -A1 -E '(\+=|<<)\s*$' -- "${production[@]/%//*.cpp}" "${production[@]/%//*.h}" |
    grep -v "^$pitfalls" | grep -B1 -E '^[^:]+-[0-9]+-\s*co_await\s' | grep -E '^[^:]+:[0-9]+:' || true
}
report "co_await as the right side of += or << (pitfall 8)" \
  "$( (search '(\+=|<<)\s*([A-Za-z_][A-Za-z0-9_:<>]*\()?co_await\s'; wrapped) | sed '/^$/d')"
# Nested event loops: dialogs are opened and awaited, shutdown steps awaited.
loops="$(search 'QEventLoop\b|(\.|->|::|^[^:]+:[0-9]+:\s*)exec\(\)|QCoro::waitFor\(|\bsyncWait\(')"
for known in "${known_loops[@]}"; do
  loops="$(printf '%s\n' "$loops" | grep -v -E "^$known" || true)"
done
report "nested event loop in production code (await the dialog or step instead)" "$loops"
# Blocking waits for a child process or a future, which hold the thread they
# run on: a child is awaited (startProcess, killAndReap, qCoro(process)), a
# future is awaited. The awaited qCoro forms share the names and pass. The
# files that still block are listed in coroutine-forms.allowed, a list that
# may only shrink: a file outside it fails, and so does a listed file that no
# longer blocks.
allowed=scripts/checks/coroutine-forms.allowed
blocking="$(search '(\.|->)waitFor(Finished|Started)\(' | grep -v -E 'qCoro\([^;]*\)\s*(\.|->)waitFor' || true)"
listed=$( (grep -v -E '^\s*(#|$)' "$allowed" || true) | sort -u)
blocking_files=$(printf '%s\n' "$blocking" | sed '/^$/d' | cut -d: -f1 | sort -u)
unlisted=$(printf '%s\n' "$blocking" | sed '/^$/d' | while IFS= read -r line; do
  grep -q -x -F -- "${line%%:*}" <<<"$listed" || printf '%s\n' "$line"
done)
report "blocking waitForFinished or waitForStarted (await the process or future instead)" "$unlisted"
report "listed in $allowed but no longer blocking (take it off the list)" \
  "$(comm -13 <(printf '%s\n' "$blocking_files" | sed '/^$/d') <(printf '%s\n' "$listed" | sed '/^$/d'))"

[ "$status" -eq 0 ] && echo "coroutine-forms: none of the listed forms in production code"
exit "$status"
