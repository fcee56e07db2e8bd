#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Proves that every check in scripts/checks/ can fail: each case copies the
# checkout (tracked and new files, as they stand) to a scratch folder, plants
# one fault there and expects the check to fail with its own message; the
# untouched copy must pass first, so that the fault is what fails it. Each
# check's cases run in a copy of their own, all at once, and their reports
# are printed in order once every one has ended.
#
#   bash scripts/checks/self-test.sh         every check's source cases
#   bash scripts/checks/self-test.sh --link [build/debug]
#       also configures the copy and links a headless program over a planted
#       widget call. Given the checkout's build folder, the copy is configured
#       as that folder was (build type, flags, warnings as errors, unity).
set -euo pipefail
cd "$(dirname "$0")/../.."
link=0
like=
if [ "${1:-}" = "--link" ]; then
    link=1
    like=${2:-}
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/pel-check-self-test.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
base=$scratch/tree
mkdir -p "$base"
git ls-files -z --cached --others --exclude-standard | while IFS= read -r -d '' f; do
    [ -e "$f" ] && printf '%s\0' "$f"
done | tar -c --null -T - | tar -x -C "$base"
git -C "$base" init -q
git -C "$base" add -A
git -C "$base" -c user.name=self-test -c user.email=self-test@invalid commit -q -m base

failures=0
restore() {
    git -C "$copy" reset -q --hard
    git -C "$copy" clean -q -fd
}
# $1: case name, $2: expected text in the check's output, $3..: the check's command line
expect_failure() {
    local name=$1 expected=$2
    shift 2
    local out rc=0
    out=$(cd "$copy" && "$@" 2>&1) || rc=$?
    if [ "$rc" -eq 0 ]; then
        echo "self-test: FAILED $name: the check passed over the planted fault" >&2
        failures=$((failures + 1))
    elif ! grep -q -F -- "$expected" <<<"$out"; then
        echo "self-test: FAILED $name: the check failed without saying \"$expected\":" >&2
        printf '%s\n' "$out" | tail -5 | sed 's/^/    /' >&2
        failures=$((failures + 1))
    else
        echo "self-test: ok $name"
    fi
    restore
}
expect_pass() {
    local name=$1
    shift
    local out
    if ! out=$(cd "$copy" && "$@" 2>&1); then
        echo "self-test: FAILED $name: the check fails on the untouched tree:" >&2
        printf '%s\n' "$out" | tail -5 | sed 's/^/    /' >&2
        failures=$((failures + 1))
    fi
}
plant() {  # $1: file in the copy, $2: text appended to it
    mkdir -p "$(dirname "$copy/$1")"
    printf '%s\n' "$2" >>"$copy/$1"
    git -C "$copy" add -A
}
# The first line of a listed file, taken as it stands in the copy.
# Nothing (and no failure) once a list is empty.
first_listed() { grep -v -E '^\s*(#|$)' "$copy/$1" | head -1 || true; }
# A check whose allowed list may only shrink fails once a listed file no
# longer holds what put it there: the first listed file is emptied.
# $1: the list, $2: case name, $3: expected text, $4..: the check's command line
expect_listed_file_fails() {
    local list=$1 listed
    shift
    listed=$(first_listed "$list")
    [ -n "$listed" ] || return 0
    : >"$copy/$listed"
    expect_failure "$@"
}

cases_unique_types() {
    expect_pass "unique-types on the untouched tree" bash scripts/checks/unique-types.sh
    # unique-types: one type name defined in two folders.
    plant core/work/SelfTestTwin.h 'namespace pel { struct SelfTestTwin {}; }'
    plant jobs/SelfTestTwin.h 'namespace pel::jobs { struct SelfTestTwin {}; }'
    expect_failure "unique-types: a type defined twice" "SelfTestTwin is defined 2 times" bash scripts/checks/unique-types.sh
    plant core/work/SelfTestHelperA.cpp 'namespace { int selfTestHelper() { return 1; } }'
    plant core/work/SelfTestHelperB.cpp 'namespace { int selfTestHelper() { return 2; } }'
    expect_failure "unique-types: a private helper named twice in one library" \
        "the helper selfTestHelper is defined in several files" bash scripts/checks/unique-types.sh
}

cases_coroutine_forms() {
    expect_pass "coroutine-forms on the untouched tree" bash scripts/checks/coroutine-forms.sh
    # coroutine-forms: a member returned by name, and a nested event loop.
    plant core/work/SelfTestCoroutine.cpp 'QCoro::Task<int> Owner::answer() { co_return m_answer; }'
    expect_failure "coroutine-forms: a member returned by name" "pitfall 3" bash scripts/checks/coroutine-forms.sh
    plant core/work/SelfTestCompound.cpp 'QCoro::Task<> gather() { out += co_await readChunk(ids); }'
    expect_failure "coroutine-forms: an awaited value added in place" "pitfall 8" bash scripts/checks/coroutine-forms.sh
    plant core/work/SelfTestCompoundCast.cpp 'QCoro::Task<> count() { total += int(co_await removeRows(ids)); }'
    expect_failure "coroutine-forms: an awaited value added in place through a cast" "pitfall 8" \
        bash scripts/checks/coroutine-forms.sh
    plant core/work/SelfTestLoop.cpp 'void wait() { QEventLoop loop; loop.exec(); }'
    expect_failure "coroutine-forms: a nested event loop" "nested event loop" bash scripts/checks/coroutine-forms.sh

    # coroutine-forms: a process or a future waited for by blocking, the awaited
    # form of the same name, and a listed file that no longer blocks.
    for form in 'process.waitForFinished(1000);' 'child->waitForStarted();' 'future.waitForFinished();'; do
        plant core/work/SelfTestBlocking.cpp "void wait(QProcess& process, QProcess* child, QFuture<void> future) { $form }"
        expect_failure "coroutine-forms: a blocking $form" "blocking waitForFinished or waitForStarted" \
            bash scripts/checks/coroutine-forms.sh
    done
    plant core/work/SelfTestAwaited.cpp 'QCoro::Task<> wait(QProcess& p) { co_await qCoro(p).waitForFinished(1000ms); }'
    expect_pass "coroutine-forms: an awaited waitForFinished" bash scripts/checks/coroutine-forms.sh
    restore
    expect_listed_file_fails scripts/checks/coroutine-forms.allowed "coroutine-forms: a listed file that no longer blocks" "no longer blocking" \
        bash scripts/checks/coroutine-forms.sh
}

cases_includes() {
    expect_pass "declared-includes on the untouched tree" bash scripts/checks/declared-includes.sh
    expect_pass "area-cycles on the untouched tree" bash scripts/checks/area-cycles.sh
    # declared-includes: core including a folder it does not declare.
    plant core/work/SelfTestInclude.cpp '#include "jobs/backup/RestoreJob.h"'
    expect_failure "declared-includes: an undeclared folder" "includes jobs/ but core does not declare pel_jobs" \
        bash scripts/checks/declared-includes.sh

    # area-cycles: two areas of one folder that include each other.
    plant core/work/SelfTestCycle.h '#include "core/selftest/SelfTestBack.h"'
    plant core/selftest/SelfTestBack.h '#include "core/work/SelfTestCycle.h"'
    expect_failure "area-cycles: two areas including each other" "core/ areas selftest, work include each other" \
        bash scripts/checks/area-cycles.sh
}

cases_headless_sources() {
    expect_pass "headless-services sources on the untouched tree" bash scripts/checks/headless-services.sh "$scratch/none"
    # headless-services: a services source that includes Widgets, by the module,
    # by any of its class headers or by its folder; Qt Gui's QAction is not one.
    for header in '<QWidget>' '<QtWidgets>' '<QDoubleSpinBox>' '<QInputDialog>' '<QtWidgets/QTreeView>' '"QLabel"' \
        '<qwidget.h>'; do
        plant views/SelfTestWidget.cpp "#include $header"
        expect_failure "headless-services: a services source includes $header" "a services source includes Widgets" \
            bash scripts/checks/headless-services.sh "$scratch/none"
    done
    plant views/SelfTestAction.cpp '#include <QAction>
#include <QtGui/QShortcut>'
    expect_pass "headless-services: Qt Gui headers of the same names" bash scripts/checks/headless-services.sh "$scratch/none"
    restore
}

cases_duplicate_symbols() {
    # duplicate-symbols: one function exported by two folder libraries.
    fake=$scratch/fake-build
    mkdir -p "$fake"
    printf 'int pelSelfTestTwice() { return 1; }\n' >"$scratch/twice.cpp"
    g++ -shared -fPIC -o "$fake/libpel_one.so" "$scratch/twice.cpp"
    g++ -shared -fPIC -o "$fake/libpel_two.so" "$scratch/twice.cpp"
    expect_failure "duplicate-symbols: one symbol in two libraries" "pelSelfTestTwice" \
        bash scripts/checks/duplicate-symbols.sh "$fake"
    rm -f "$fake/libpel_two.so"
    expect_pass "duplicate-symbols on one library" bash scripts/checks/duplicate-symbols.sh "$fake"
}

cases_database_only() {
    expect_pass "database-only on the untouched tree" bash scripts/checks/database-only.sh
    # database-only: SQL in a screen, a connection in a service, and a listed file
    # that no longer holds SQL.
    plant views/home/ui/SelfTestScreen.cpp 'const auto sql = QStringLiteral("SELECT id FROM library_movies");'
    expect_failure "database-only: SQL text in a screen" "views/home/ui/SelfTestScreen.cpp" bash scripts/checks/database-only.sh
    plant jobs/SelfTestPass.cpp 'void pass(db::SqliteConnection& c);'
    expect_failure "database-only: a SqliteConnection in a service" "jobs/SelfTestPass.cpp" bash scripts/checks/database-only.sh
    plant views/home/ui/SelfTestClause.cpp 'select(QStringLiteral("WHERE status = ? ORDER BY id"));'
    expect_failure "database-only: an SQL clause in a screen" "views/home/ui/SelfTestClause.cpp" bash scripts/checks/database-only.sh
    expect_listed_file_fails scripts/checks/database-only.allowed "database-only: a listed file without SQL" "holding no SQL any more" \
        bash scripts/checks/database-only.sh
    plant views/home/ui/SelfTestButton.cpp 'button->setText(tr("DELETE")); client.call("DELETE", path);'
    expect_pass "database-only: an HTTP method and a label are not SQL" bash scripts/checks/database-only.sh
    restore
}

cases_preference_keys() {
    expect_pass "preference-keys on the untouched tree" bash scripts/checks/preference-keys.sh
    # preference-keys: a literal key in a new file, a declared key spelt out, and a
    # listed file that no longer holds a literal key.
    plant views/home/SelfTestPreference.cpp 'bool on = prefs.getBool(QStringLiteral("self_test_flag")).value_or(false);'
    expect_failure "preference-keys: a literal key" "views/home/SelfTestPreference.cpp" bash scripts/checks/preference-keys.sh
    plant views/home/SelfTestOnline.cpp 'const char* key = "use_online_mode";'
    expect_failure "preference-keys: a declared key spelt out" "views/home/SelfTestOnline.cpp" bash scripts/checks/preference-keys.sh
    plant views/home/SelfTestTheme.cpp 'const char* key = "theme_mode";'
    expect_failure "preference-keys: a key of a settings header spelt out" "views/home/SelfTestTheme.cpp" \
        bash scripts/checks/preference-keys.sh
    plant views/home/SelfTestMadeKey.cpp 'co_await TextPreference("self_test_text").remove(prefs);'
    expect_failure "preference-keys: a key made from a literal" "views/home/SelfTestMadeKey.cpp" \
        bash scripts/checks/preference-keys.sh
    plant views/home/SelfTestByName.cpp 'co_await PreferencesByName::remove(prefs, name);'
    expect_failure "preference-keys: a stored name used outside the whole-store passes" "views/home/SelfTestByName.cpp" \
        bash scripts/checks/preference-keys.sh
    # preference-keys: a literal key given to the store's own calls on a
    # preferences object; a JSON record's value and contains are no such call.
    for call in 'prefs.value(QStringLiteral("self_test_key"))' 'co_await m_preferences->set(QStringLiteral("self_test_key"), true)' \
        'co_await preferences->remove(u"self_test_key")' 'settings().contains("self_test_key")' \
        'm_links.preferences->value("self_test_key")'; do
        plant views/home/SelfTestStoreCall.cpp "void selfTest() { $call; }"
        expect_failure "preference-keys: a literal key in $call" "views/home/SelfTestStoreCall.cpp" \
            bash scripts/checks/preference-keys.sh
    done
    restore
    plant views/home/SelfTestRecord.cpp 'const Json name = record.value("name", Json()); const bool has = p.contains("schema");'
    expect_pass "preference-keys: a record's value and contains are not preference calls" bash scripts/checks/preference-keys.sh
    restore
    expect_listed_file_fails scripts/checks/preference-keys.allowed "preference-keys: a listed file without a literal key" "holding no literal key any more" \
        bash scripts/checks/preference-keys.sh
}

cases_fixed_waits() {
    expect_pass "fixed-waits on the untouched tree" bash scripts/checks/fixed-waits.sh
    # fixed-waits: a test that waits a fixed time before it looks; a fake paced
    # on purpose and the named waits pass.
    for wait in 'QTest::qWait(50);' 'QTest::qWait(0);' 'std::this_thread::sleep_for(std::chrono::milliseconds(20));' \
        'QThread::msleep(100);' '::usleep(10000);' 'QTest::qSleep(30);'; do
        plant tests/core/work/SelfTestWait.cpp "TEST(SelfTest, Waits) { start(); $wait EXPECT_TRUE(done); }"
        expect_failure "fixed-waits: $wait before an assertion" "tests/core/work/SelfTestWait.cpp" \
            bash scripts/checks/fixed-waits.sh
    done
    plant tests/core/work/SelfTestPaced.cpp 'void answerLate() { QThread::msleep(100);  // pacing: the fake answers late
}
TEST(SelfTest, Waits) { start(); QTRY_VERIFY(done); EXPECT_STAYS_TRUE_FOR(!failed, 50); }'
    expect_pass "fixed-waits: a paced fake and the named waits" bash scripts/checks/fixed-waits.sh
    restore
}

cases_headless_link() {
    # headless-services, linked: a widget call in a services source, without any
    # Widgets header, must fail the headless program's link.
    # At the build folder's own place in the copy, configured as it is. CMake's
    # unity sources name their files by absolute path, so the compiler cache
    # cannot answer for the copy's units: pel_core, all headless_core needs,
    # compiles in full.
    case "$like" in
    "" | /* | ../*) build=$copy/build/debug ;;
    *) build=$copy/${like%/} ;;
    esac
    options=(-DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-O0 -g1")
    if [ -n "$like" ]; then
        cache=$like/CMakeCache.txt
        [ -f "$cache" ] || { echo "self-test: $like is not a configured build folder" >&2; exit 1; }
        options=()
        for var in CMAKE_BUILD_TYPE CMAKE_CXX_FLAGS CMAKE_CXX_FLAGS_DEBUG PEL_WERROR PEL_UNITY; do
            if line=$(grep -E "^$var:[A-Z]+=" "$cache"); then
                options+=("-D$var=${line#*=}")
            fi
        done
    fi
    export CCACHE_BASEDIR=$copy CCACHE_NOHASHDIR=1
    export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
    plant core/zz_self_test_widget.cpp 'class QWidget { public: void show(); };
void pelSelfTestShow(QWidget* w) { w->show(); }'
    if ! (cd "$copy" && cmake -S . -B "$build" -G Ninja "${options[@]}" -DCMAKE_CXX_COMPILER=g++ \
              -DCMAKE_C_COMPILER=gcc -DPEL_SHARED_LIBS=ON -DPEL_HEADLESS_CHECK=ON -DPEL_BUILD_TESTS=OFF \
              -DPEL_BUILD_BENCH=OFF >/dev/null); then
        echo "self-test: FAILED headless-services link: the copy does not configure" >&2
        failures=$((failures + 1))
    else
        expect_failure "headless-services: a widget call in a services library" "QWidget::show" \
            env JOBS="${JOBS:-4}" PEL_HEADLESS_ONLY=core bash scripts/checks/headless-services.sh "$build"
    fi
}

cases_table_names() {
    # table-names: a table watched by its SQL name as text outside database/.
    expect_pass "table-names: the untouched tree" bash scripts/checks/table-names.sh
    plant views/home/SelfTestTableName.cpp 'void watch(pel::db::AppDatabase& d, QObject* o) { d.onTableChanges(o, QStringLiteral("library_movies"), std::nullopt, [] {}); }'
    expect_failure "table-names: a table named by its text" "views/home/SelfTestTableName.cpp" \
        bash scripts/checks/table-names.sh
}

# Each group of cases in a copy of its own, all at once: each check runs on
# one core, and the link case is longer than the others together.
# The unique-types runs share what they read of the files no case changes
# (with the run before, when PEL_CHECK_CACHE names a folder).
export PEL_CHECK_CACHE=${PEL_CHECK_CACHE:-$scratch/cache}
groups=(unique_types coroutine_forms includes headless_sources duplicate_symbols database_only preference_keys
    fixed_waits table_names)
[ "$link" -eq 1 ] && groups+=(headless_link)
pids=()
for group in "${groups[@]}"; do
    copy=$scratch/$group
    cp -a "$base" "$copy"
    (
        failures=0
        "cases_$group"
        echo "$failures" >"$scratch/$group.failed"
    ) >"$scratch/$group.out" 2>"$scratch/$group.err" &
    pids+=("$!")
done
failures=0
for i in "${!groups[@]}"; do
    group=${groups[$i]}
    wait "${pids[$i]}" || true
    cat "$scratch/$group.out"
    cat "$scratch/$group.err" >&2
    if [ -f "$scratch/$group.failed" ]; then
        failures=$((failures + $(cat "$scratch/$group.failed")))
    else
        echo "self-test: FAILED the ${group//_/-} cases stopped before their end" >&2
        failures=$((failures + 1))
    fi
done

if [ "$failures" -ne 0 ]; then
    echo "self-test: $failures case(s) failed" >&2
    exit 1
fi
echo "self-test: every check fails on its planted faults"
