#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Outside database/, a table is named by its handle (db::tables::libraryMovies,
# made from the table declarations), never by its SQL name as text: a misspelt
# handle fails to build, a misspelt text watches or reads nothing. A string
# literal that is exactly a declared table's SQL name fails. Names of one word
# ("playlists") are everyday words of page ids and file keys too, and are
# left to the handles' own types.
set -euo pipefail
export LC_ALL=C
cd "$(dirname "$0")/../.."

production=(app core jobs library media naming pipelines security servers subtitles support views native)
names=$(grep -h -o -E '^PEL_TABLE\([0-9]+, "[a-z0-9_]+"' database/schema/tables/*.def | grep -o -E '"[a-z0-9_]+"' |
    tr -d '"' | grep '_' | sort -u)
if [ -z "$names" ]; then
    echo "table-names: no table declarations found in database/schema/tables/" >&2
    exit 1
fi
literal="\"($(printf '%s\n' "$names" | paste -s -d '|'))\""

found=$(git grep -n -E "$literal" -- "${production[@]/%//*.cpp}" "${production[@]/%//*.h}" |
    grep -v -E '^[^:]+:[0-9]+:\s*(//|\*)' || true)
if [ -n "$found" ]; then
    echo "table-names: a table named by its text outside database/ (use its handle from database/schema/Tables.h):" >&2
    printf '%s\n' "$found" | sed 's/^/  /' >&2
    exit 1
fi
echo "table-names: $(printf '%s\n' "$names" | wc -l) table names, none spelt out outside database/"
