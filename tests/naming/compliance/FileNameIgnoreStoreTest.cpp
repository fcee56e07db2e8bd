// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "tests/naming/NamingTestPrint.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

#include "core/json/Json.h"
#include "core/work/PoolRun.h"
#include "naming/compliance/FileNameIgnoreStore.h"
#include "tests/support/HeldWorkPool.h"

using namespace pel;

namespace {

void writeText(const QString& path, const QByteArray& text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

QByteArray readText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(FileNameIgnoreStore, AddsRemovesAndWritesSortedPaths)
{
    QTemporaryDir dir;
    FileNameIgnoreStore store(dir.path());
    EXPECT_TRUE(syncWait(store.load()).isEmpty());

    const QString messy = dir.filePath(QStringLiteral("Show/./S01/../S01//b.mkv"));
    const QString clean = dir.filePath(QStringLiteral("Show/S01/b.mkv"));
    const QString first = dir.filePath(QStringLiteral("A/a.mkv"));
    syncWait(store.addPaths({messy, first, clean, QString()}));
    EXPECT_EQ(syncWait(store.load()), (QSet<QString>{clean, first}));

    const std::optional<Json> doc = parseJson(readText(store.file()));
    ASSERT_TRUE(doc);
    EXPECT_EQ(jsonText(*doc, "schema"), QStringLiteral("pel-filename-ignores"));
    EXPECT_EQ((*doc)["version"], 1);
    EXPECT_TRUE(QDateTime::fromString(jsonText(*doc, "exportedAt"), Qt::ISODateWithMs).isValid());
    EXPECT_EQ((*doc)["paths"], Json::array({first.toStdString(), clean.toStdString()}));

    // A later run reads the same set; either spelling stops the ignore.
    FileNameIgnoreStore again(dir.path());
    EXPECT_EQ(syncWait(again.load()), (QSet<QString>{clean, first}));
    syncWait(again.removePaths({messy}));
    EXPECT_EQ(syncWait(again.load()), (QSet<QString>{first}));
    EXPECT_EQ(syncWait(FileNameIgnoreStore(dir.path()).load()), (QSet<QString>{first}));
}

// A screen may go while the store it held is still reading: the read ends
// with what the file holds and touches no store.
TEST(FileNameIgnoreStore, AReadOutlivesAStoreTakenDownMeanwhile)
{
    QTemporaryDir dir;
    const QString kept = dir.filePath(QStringLiteral("A/a.mkv"));
    syncWait(FileNameIgnoreStore(dir.path()).addPaths({kept}));
    for (const bool adding : {false, true}) {
        SCOPED_TRACE(adding ? "adding" : "reading");
        auto store = std::make_unique<FileNameIgnoreStore>(dir.path());
        // The store's read waits until the store is gone, however fast the
        // machine: otherwise it may land, and the add go on to save, first.
        test::HeldWorkPool pool;
        ASSERT_TRUE(pool.held());
        QCoro::Task<> pending = adding ? store->addPaths({dir.filePath(QStringLiteral("B/b.mkv"))})
                                       : [](QCoro::Task<QSet<QString>> read, QString expected) -> QCoro::Task<> {
            const QSet<QString> got = co_await std::move(read);
            EXPECT_EQ(got, (QSet<QString>{expected}));
        }(store->load(), kept);
        store.reset();
        pool.release();
        syncWait(std::move(pending));
    }
    EXPECT_EQ(syncWait(FileNameIgnoreStore(dir.path()).load()), (QSet<QString>{kept}))
        << "an add whose store went writes nothing";
}

TEST(FileNameIgnoreStore, FilesThatDoNotFitReadAsEmptyAndAreSetAside)
{
    struct Case {
        const char* name;
        QByteArray text;
        int paths;
    };
    const Case cases[] = {
        {"later version", R"({"schema":"pel-filename-ignores","version":2,"paths":["/a"]})", 0},
        {"other schema", R"({"schema":"pel-folder-suggestions","version":1,"paths":["/a"]})", 0},
        {"paths not a list", R"({"schema":"pel-filename-ignores","version":1,"paths":"/a"})", 0},
        {"broken", "{not json", 0},
        {"mixed elements", R"({"schema":"pel-filename-ignores","version":1,"paths":[3,"","/real/a.mkv",null]})", 1},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        FileNameIgnoreStore store(dir.path());
        writeText(store.file(), c.text);
        EXPECT_EQ(syncWait(store.load()).size(), c.paths) << c.name;

        syncWait(store.addPaths({QStringLiteral("/new/b.mkv")}));
        const QStringList aside =
            QDir(dir.path()).entryList({QStringLiteral("filename_ignores.json.unreadable-*")}, QDir::Files);
        if (c.paths == 0) {
            ASSERT_EQ(aside.size(), 1) << c.name;
            EXPECT_EQ(readText(dir.filePath(aside.first())), c.text) << c.name;
        } else {
            EXPECT_TRUE(aside.isEmpty()) << c.name;
        }
        EXPECT_EQ(syncWait(FileNameIgnoreStore(dir.path()).load()).size(), c.paths + 1) << c.name;
    }

    QTemporaryDir dir;
    FileNameIgnoreStore store(dir.path());
    QFile big(store.file());
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    ASSERT_TRUE(big.resize(FileNameIgnoreStore::kMaxFileBytes + 1));
    big.close();
    EXPECT_TRUE(syncWait(store.load()).isEmpty());
}

TEST(FileNameIgnoreStore, AFailedWriteStillHoldsTheChange)
{
    QTemporaryDir dir;
    FileNameIgnoreStore store(dir.filePath(QStringLiteral("missing/folder")));
    syncWait(store.addPaths({QStringLiteral("/x/a.mkv")}));
    EXPECT_EQ(syncWait(store.load()), (QSet<QString>{QStringLiteral("/x/a.mkv")}));
    EXPECT_FALSE(QFile::exists(store.file()));
}

TEST(FileNameIgnoreStore, OpenDeviationsLeaveIgnoredFilesOut)
{
    ComplianceReport report;
    report.deviations = {{QStringLiteral("/tv/a/../a/x.mkv"), QStringLiteral("x.mkv"), QStringLiteral("X.mkv"), false,
                          QStringLiteral("episode"), 1},
                         {QStringLiteral("/tv/y.mkv"), QStringLiteral("y.mkv"), QStringLiteral("Y.mkv"), false,
                          QStringLiteral("episode"), 2}};
    EXPECT_TRUE(openNamingDeviations(std::nullopt, {}).isEmpty());
    EXPECT_EQ(openNamingDeviations(report, {}).size(), 2);
    const QList<ComplianceDeviation> open = openNamingDeviations(report, {QStringLiteral("/tv/a/x.mkv")});
    ASSERT_EQ(open.size(), 1);
    EXPECT_EQ(open[0].id, 2);
}

}  // namespace
