#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Every preference key is declared once, in its domain's settings file, and
# read and written through that file's typed accessors.
#  1. A key declared in a declaring file (one that declares keys with the
#     typed constants of core/settings/PreferenceKey.h, or one named below) is
#     spelt out in no other production source. Keys that are also everyday
#     words of the files and wire formats we read (shared_words) are left to
#     rule 2, which still keeps them out of the preference calls.
#  2. No other production source passes a literal key to a preference call
#     (getBool, setString, readText, ...), nor to the store's own value, set,
#     remove and contains, called on a preferences object (one whose name
#     speaks of preferences, settings or a store: those four names are too
#     common to watch on anything else), makes a key on the spot from a
#     literal (TextPreference("...")) or hands one to PreferencesByName. The
#     files that still do are listed in preference-keys.allowed, a list that
#     may only shrink: a file outside it fails, and so does a listed file that
#     no longer holds a literal key.
#  3. Reading and writing by stored name (PreferencesByName) is left to the
#     passes over every key at once, named below; everything else goes
#     through the typed keys, which the compiler holds to.
set -euo pipefail
export LC_ALL=C
cd "$(dirname "$0")/../.."
allowed=scripts/checks/preference-keys.allowed

production=(app core jobs library media naming pipelines security servers subtitles support views native database)
# Declaring files that build their key without the typed constants.
declaring=(
    core/settings/OnlineMode.cpp
)
# The passes over every key at once that read and write by stored name.
by_name=(
    app/composition/LibraryPreferences.cpp
    app/composition/SecurityWiring.cpp
    app/settings/AppSettings.cpp
)
declaration='Preference\s+\w+\s*\{\s*"[a-z][a-z0-9_.]*"'
while IFS= read -r file; do
    [ -n "$file" ] && declaring+=("$file")
done < <(git grep -l -E '(Bool|Int|Number|Text|List)Preferences?\s+\w+\s*\{\s*"' -- \
    "${production[@]/%//*.cpp}" "${production[@]/%//*.h}" | grep -v -x -F core/settings/PreferenceKey.h || true)
shared_words='"(format|language|platform|naming_preset)"'
calls='getBool|getInt|getDouble|getString|getStringList|getNumber|setBool|setDouble|setString|setStringList|setLater|removeLater|readText|readBool|writeText'
store_calls='value|set|remove|contains'
receiver='\b\w*([Pp]ref|[Ss]ettings|[Ss]tore)\w*(\(\))?\)?(->|\.)'
literal='((QStringLiteral|QString::fromUtf8|QString::fromLatin1|QLatin1String|QStringView)\(\s*)?u?"[a-z][a-z0-9_.]*"'

sources() {
    git grep -n -E "$1" -- "${production[@]/%//*.cpp}" "${production[@]/%//*.h}" |
        grep -v -E '^[^:]+:[0-9]+:\s*(//|\*)' || true
}
not_declaring() {
    printf '%s\n' "$1" | grep -v -F -f <(printf '%s:\n' "${declaring[@]}") | sed '/^$/d' || true
}

status=0
for file in "${declaring[@]}"; do
    [ -f "$file" ] || { echo "preference-keys: the declaring file $file is missing" >&2; status=1; }
done
keys=$(cat "${declaring[@]}" 2>/dev/null | grep -o -E "$declaration" | grep -o -E '"[a-z][a-z0-9_.]*"' |
    grep -v -x -E "$shared_words" | sort -u || true)
# One pass over the sources for every key; each line found is then told by key.
spelt_all=$(not_declaring "$(git grep -n -F -f <(printf '%s\n' "$keys" | sed '/^$/d') -- \
    "${production[@]/%//*.cpp}" "${production[@]/%//*.h}" | grep -v -E '^[^:]+:[0-9]+:\s*(//|\*)' || true)")
if [ -n "$spelt_all" ]; then
    while IFS= read -r key; do
        [ -n "$key" ] || continue
        spelt=$(printf '%s\n' "$spelt_all" | grep -F -- "$key" || true)
        if [ -n "$spelt" ]; then
            echo "preference-keys: the declared key $key spelt out outside its declaring file (use its accessors):" >&2
            printf '%s\n' "$spelt" | sed 's/^/  /' >&2
            status=1
        fi
    done <<<"$keys"
fi

made='\b(Bool|Int|Number|Text|TextList)Preferences?\s*[({]\s*u?"'
named="\\bPreferencesByName::\\w+\\([^,()]*(\\([^()]*\\))?[^,()]*,\\s*$literal"
found=$( (
    not_declaring "$(sources "\\b($calls)\\(\\s*$literal"; sources "$receiver($store_calls)\\(\\s*$literal")"
    not_declaring "$(sources "$made")"
    not_declaring "$(sources "$named")"
) | cut -d: -f1 | sort -u)
listed=$( (grep -v -E '^\s*(#|$)' "$allowed" || true) | sort -u)
new=$(comm -23 <(printf '%s\n' "$found" | sed '/^$/d') <(printf '%s\n' "$listed" | sed '/^$/d'))
if [ -n "$new" ]; then
    echo "preference-keys: a literal preference key outside the declaring files (declare it once, with typed accessors):" >&2
    printf '%s\n' "$new" | sed 's/^/  /' >&2
    status=1
fi
gone=$(comm -13 <(printf '%s\n' "$found" | sed '/^$/d') <(printf '%s\n' "$listed" | sed '/^$/d'))
if [ -n "$gone" ]; then
    echo "preference-keys: listed in $allowed but holding no literal key any more (take it off the list):" >&2
    printf '%s\n' "$gone" | sed 's/^/  /' >&2
    status=1
fi
for file in "${by_name[@]}"; do
    [ -f "$file" ] || { echo "preference-keys: the by-name file $file is missing" >&2; status=1; }
done
by_name_found=$(sources '\bPreferencesByName\b' | cut -d: -f1 | grep -v '^core/settings/Preference' | sort -u)
stray=$(comm -23 <(printf '%s\n' "$by_name_found" | sed '/^$/d') <(printf '%s\n' "${by_name[@]}" | sort -u))
if [ -n "$stray" ]; then
    echo "preference-keys: preferences read or written by stored name (use the typed keys of its settings file):" >&2
    printf '%s\n' "$stray" | sed 's/^/  /' >&2
    status=1
fi
[ "$status" -eq 0 ] &&
    echo "preference-keys: $(printf '%s\n' "$listed" | sed '/^$/d' | wc -l) listed files still pass literal keys, no other"
exit "$status"
