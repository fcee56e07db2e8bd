// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QCoroTimer>
#include <QLayout>
#include <QPointer>
#include <QTest>

#include "core/ui/UiScaleScope.h"
#include "naming/organise/ui/HomeMediaSelection.h"
#include "naming/track_record/ui/RemoveOrDelete.h"
#include "tests/naming/organise/OrganiseWorld.h"

using namespace pel;

namespace home_media_selection_test {

db::LibraryMediaItem entry(qint64 id, const QString& path)
{
    db::LibraryMediaItem e;
    e.id = id;
    e.filePath = path;
    e.fileName = path.section(u'/', -1);
    e.extension = QStringLiteral(".jpg");
    e.mediaType = QStringLiteral("Image");
    return e;
}

QCoro::Task<> pause(std::chrono::milliseconds wait)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(wait);
    co_await timer;
}

QList<db::LibraryMediaItem> fiveShown()
{
    QList<db::LibraryMediaItem> shown;
    for (int i = 1; i <= 5; ++i)
        shown << entry(i, QStringLiteral("/photos/p%1.jpg").arg(i));
    return shown;
}

}  // namespace home_media_selection_test

using namespace home_media_selection_test;

TEST(HomeMediaSelection, SendToSortbayHandsOverTheSelectedShownPathsInListOrderAndClearsTheSelection)
{
    struct Case {
        const char* name;
        QSet<QString> selection;
        bool handOverFails;
        QStringList handed;
        int rebuilds;
    };
    const QList<Case> cases = {
        {"two of five",
         {QStringLiteral("/photos/p4.jpg"), QStringLiteral("/photos/p2.jpg")},
         false,
         {QStringLiteral("/photos/p2.jpg"), QStringLiteral("/photos/p4.jpg")},
         1},
        {"hand-over fails",
         {QStringLiteral("/photos/p4.jpg"), QStringLiteral("/photos/p2.jpg")},
         true,
         {QStringLiteral("/photos/p2.jpg"), QStringLiteral("/photos/p4.jpg")},
         1},
        {"a selected file that is not shown",
         {QStringLiteral("/photos/gone.jpg"), QStringLiteral("/photos/p5.jpg")},
         false,
         {QStringLiteral("/photos/p5.jpg")},
         1},
        {"empty selection", {}, false, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QSet<QString> selection = c.selection;
        int rebuilds = 0;
        QStringList received;
        int sends = 0;
        const bool fails = c.handOverFails;
        const HandPathsToSortbay send = [&received, &sends, fails](QStringList paths) -> QCoro::Task<> {
            ++sends;
            received = paths;
            if (fails)
                throw std::runtime_error("queue is closed");
            co_return;
        };
        const QStringList handed = sendSelectionToSortbay(
            fiveShown(), selection, [&rebuilds] { ++rebuilds; }, send);
        EXPECT_EQ(handed, c.handed);
        EXPECT_EQ(received, c.handed);
        EXPECT_EQ(sends, 1);
        EXPECT_TRUE(selection.isEmpty());
        EXPECT_EQ(rebuilds, c.rebuilds);
    }
}

TEST(HomeMediaSelection, SendToSortbayReturnsBeforeTheHandOverEnds)
{
    QSet<QString> selection = {QStringLiteral("/photos/p1.jpg")};
    bool ended = false;
    const HandPathsToSortbay send = [&ended](QStringList) -> QCoro::Task<> {
        co_await pause(std::chrono::milliseconds(30));
        ended = true;
    };
    sendSelectionToSortbay(fiveShown(), selection, {}, send);
    EXPECT_FALSE(ended);
    EXPECT_TRUE(QTest::qWaitFor([&ended] { return ended; }, 2000));
}

TEST(HomeMediaSelection, CompareSideBySideOpensTheDialogForExactlyTwoAndRemovesOnlyTheChosenPhoto)
{
    struct Case {
        const char* name;
        QSet<QString> selection;
        std::optional<int> chosenSide;  // 0: A, 1: B, none: closed
        bool browserClosesMeanwhile;
        int opens;
        QList<qint64> removed;
    };
    const QString p2 = QStringLiteral("/photos/p2.jpg");
    const QString p3 = QStringLiteral("/photos/p3.jpg");
    const QString p5 = QStringLiteral("/photos/p5.jpg");
    const QList<Case> cases = {
        {"B chosen", {p5, p2}, 1, false, 1, {5}},
        {"A chosen", {p5, p2}, 0, false, 1, {2}},
        {"closed without a choice", {p5, p2}, std::nullopt, false, 1, {}},
        {"browser closed meanwhile", {p5, p2}, 1, true, 1, {}},
        {"one selected", {p2}, 1, false, 0, {}},
        {"three selected", {p2, p3, p5}, 1, false, 0, {}},
        {"two selected, one not shown", {p2, QStringLiteral("/photos/gone.jpg")}, 1, false, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* browser = new QWidget;
        QPointer<QWidget> alive(browser);
        QList<QPair<QString, QString>> opened;
        QList<qint64> removed;
        const std::optional<int> side = c.chosenSide;
        const bool closes = c.browserClosesMeanwhile;
        const OpenCompareDialog open = [&opened, side, closes, browser](
                                           QWidget* screen, db::LibraryMediaItem a,
                                           db::LibraryMediaItem b) -> QCoro::Task<std::optional<db::LibraryMediaItem>> {
            EXPECT_EQ(screen, browser);
            opened.append({a.filePath, b.filePath});
            if (closes)
                delete browser;
            if (!side)
                co_return std::nullopt;
            co_return *side == 0 ? a : b;
        };
        const RemoveOrDeleteEntry removeOrDelete = [&removed](QWidget*, db::LibraryMediaItem e) -> QCoro::Task<> {
            removed << e.id;
            co_return;
        };
        const QSet<QString> selection = c.selection;
        test::await(compareSelectedPhotos(browser, fiveShown(), selection, open, removeOrDelete));
        EXPECT_EQ(int(opened.size()), c.opens);
        if (c.opens == 1) {
            EXPECT_EQ(opened.front(), (QPair<QString, QString>{p2, p5}));
        }
        EXPECT_EQ(removed, c.removed);
        delete alive.data();
    }
}

TEST(HomeMediaSelection, RemovingOneComparedPhotoDeletesOnlyItsOwnRow)
{
    test::TempDir dir;
    orgtest::OrganiseWorld w(dir.path());
    db::LibraryMediaItem a = entry(0, w.library + QStringLiteral("/a.jpg"));
    db::LibraryMediaItem b = entry(0, w.library + QStringLiteral("/b.jpg"));
    syncWait(w.database->upsertLibraryMediaItem(a));
    syncWait(w.database->upsertLibraryMediaItem(b));
    RemoveOrDeleteServices services;
    services.database = w.database.get();
    services.preferences = &w.prefs;
    QList<QString> audited;
    services.audit = [&audited](QString action, QString path, Json) -> QCoro::Task<> {
        audited << action + u' ' + path;
        co_return;
    };
    const std::optional<int> removed = syncWait(removeSelectionFromLibrary(
        services, {LibrarySelectionItem{b.id, LibraryRemovalTable::home}}, QString(), false));
    EXPECT_EQ(removed, 1);
    EXPECT_EQ(audited, QList<QString>{QStringLiteral("delete ") + b.filePath});
    EXPECT_TRUE(syncWait(w.database->libraryMediaItemByPath(a.filePath)).has_value());
    EXPECT_FALSE(syncWait(w.database->libraryMediaItemByPath(b.filePath)).has_value());
}

TEST(HomeMediaSelection, LoadFailureSaysWhyInsetBySixteenScaledUnits)
{
    UiScaleScope scope;
    scope.resize(1280, 720);
    auto* failure = new HomeMediaLoadFailure(QStringLiteral("file is not a database"));
    scope.setContent(failure);
    scope.show();
    EXPECT_EQ(failure->text(), QStringLiteral("Could not load the library: file is not a database"));
    for (const double scale : {1.0, 1.5}) {
        SCOPED_TRACE(scale);
        scope.setScale(scale);
        QCoreApplication::processEvents();
        const QMargins m = failure->layout()->contentsMargins();
        const int inset = qRound(uiScaleOf(failure).space(16));
        EXPECT_EQ(m, QMargins(inset, inset, inset, inset));
        EXPECT_EQ(inset, qRound(16 * scale));
    }
}
