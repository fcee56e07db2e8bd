#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Database work stays in database/: no production source outside it holds SQL
# text or the worker's SqliteConnection. SQL is a string literal that opens
# with a statement or clause keyword (SELECT, INSERT, UPDATE, DELETE, WHERE,
# SAVEPOINT, ...); keywords are matched in capitals, as our SQL writes them,
# so "Delete" on a button does not count, and a bare "DELETE" passed on as an
# argument is an HTTP method.
#
# The files that still hold SQL are listed in database-only.allowed, a list
# that may only shrink: a file outside it fails, and so does a listed file
# that no longer holds any, so that the list stays true.
set -euo pipefail
export LC_ALL=C
cd "$(dirname "$0")/../.."
allowed=scripts/checks/database-only.allowed

production=(app core jobs library media naming pipelines security servers subtitles support views native)
statement='SELECT|INSERT|UPDATE|DELETE|REPLACE|SAVEPOINT|RELEASE|ROLLBACK|BEGIN|COMMIT|WITH|CREATE|DROP|ALTER|PRAGMA|VACUUM|ATTACH|DETACH'
clause='WHERE|FROM|ORDER BY|GROUP BY|VALUES|LEFT JOIN|INNER JOIN|ON CONFLICT'
# A keyword with more text after it in the literal, or a keyword alone that is
# joined to more text, or a transaction step on its own.
sql="(\"|R\"[^(]*\\()\\s*($statement|$clause)\\s[^\"]*\"|\"\\s*($statement|$clause)\"\\s*\\)?\\s*[+%]|\"(BEGIN|BEGIN IMMEDIATE|COMMIT|ROLLBACK|VACUUM)\""

holders() {
    git grep -n -E "$sql|\\bSqliteConnection\\b" -- "${production[@]/%//*.cpp}" "${production[@]/%//*.h}" |
        grep -v -E '^[^:]+:[0-9]+:\s*(//|\*)' | cut -d: -f1 | sort -u || true
}

status=0
found=$(holders)
listed=$( (grep -v -E '^\s*(#|$)' "$allowed" || true) | sort -u)
if new=$(comm -23 <(printf '%s\n' "$found" | sed '/^$/d') <(printf '%s\n' "$listed" | sed '/^$/d')) && [ -n "$new" ]; then
    echo "database-only: SQL text or SqliteConnection outside database/ (move it into a named query in database/queries/):" >&2
    printf '%s\n' "$new" | sed 's/^/  /' >&2
    status=1
fi
if gone=$(comm -13 <(printf '%s\n' "$found" | sed '/^$/d') <(printf '%s\n' "$listed" | sed '/^$/d')) && [ -n "$gone" ]; then
    echo "database-only: listed in $allowed but holding no SQL any more (take it off the list):" >&2
    printf '%s\n' "$gone" | sed 's/^/  /' >&2
    status=1
fi
[ "$status" -eq 0 ] && echo "database-only: $(printf '%s\n' "$listed" | sed '/^$/d' | wc -l) listed files still hold SQL outside database/, no other"
exit "$status"
