// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QListView>
#include <QTest>
#include <QTimer>

#include "tests/support/TestSupport.h"
#include "core/types/PelError.h"
#include "core/ui/AppNotice.h"
#include "core/ui/ContentDialog.h"
#include "core/ui/KitControls.h"
#include "core/ui/NoticeBar.h"
#include "core/ui/ToggleSwitch.h"
#include "naming/compliance/FileNameIgnoreStore.h"
#include "naming/compliance/ui/FileNamesPage.h"
#include "tests/naming/NamingTestPrint.h"
#include "tests/naming/run/RunWorld.h"

using namespace pel;
using namespace pel::runtest;

namespace file_names_page_test {

ComplianceDeviation deviation(const QString& path, const QString& expected,
                              const QString& mediaType = QStringLiteral("episode"))
{
    ComplianceDeviation d;
    d.filePath = path;
    d.currentFileName = QFileInfo(path).fileName();
    d.expectedFileName = expected;
    d.mediaType = mediaType;
    return d;
}

// The page over a real rename run, ignore store and report holder.
struct PageWorld : World {
    IgnoredFileNames ignored{appData};
    bool checkFails = false;
    bool sendFails = false;
    int trackRecordOpened = 0;
    QStringList sent;
    FileNamesActions actions{[this] {
                                 FileNamesServices s;
                                 s.database = database.get();
                                 s.renameRun = service.get();
                                 s.ignored = &ignored;
                                 s.report = &compliance;
                                 s.appDataFolder = appData;
                                 bool* fails = &checkFails;
                                 s.check.snapshot = [fails] {
                                     if (*fails)
                                         throw PelError(QStringLiteral("the naming settings could not be read"));
                                     return NamingSettings();
                                 };
                                 return s;
                             }(),
                             [this](QStringList paths) -> QCoro::Task<int> {
                                 if (sendFails)
                                     throw PelError(QStringLiteral("the queue is closed"));
                                 sent += paths;
                                 co_return int(paths.size());
                             }};
    const QDateTime now = QDateTime(QDate(2026, 3, 1), QTime(12, 0));
    QWidget screen;

    PageWorld()
    {
        screen.resize(1100, 700);
        NoticeOverlay::install(&screen);
        screen.show();
    }

    std::unique_ptr<FileNamesPage> page()
    {
        FileNamesPageLinks links;
        links.actions = &actions;
        links.openTrackRecord = [this] { ++trackRecordOpened; };
        const QDateTime at = now;
        links.now = [at] { return at; };
        auto p = std::make_unique<FileNamesPage>(links, &screen);
        p->resize(1100, 700);
        p->show();
        test::drainPendingWork();  // the first frame's cache read
        return p;
    }

    void hold(QList<ComplianceDeviation> deviations, qint64 secondsAgo = 90 * 60)
    {
        ComplianceReport r;
        r.deviations = std::move(deviations);
        r.checkedAt = now.addSecs(-secondsAgo);
        // As a check does: the cache first, which a rename run trims.
        test::await(ComplianceCacheService::write(appData, r));
        compliance.set(r);
    }

    QStringList notices() const
    {
        QStringList out;
        if (NoticeOverlay* o = NoticeOverlay::of(&screen))
            for (NoticeBar* b : o->bars()) {
                QStringList parts{b->title()};
                if (b->content())
                    for (auto* l : b->content()->findChildren<QLabel*>(QString(), Qt::FindChildrenRecursively))
                        parts << l->text();
                if (auto* l = qobject_cast<QLabel*>(b->content()))
                    parts << l->text();
                for (auto* l : b->findChildren<ElidedTextLabel*>())
                    parts << l->text();
                parts.removeAll(QString());
                parts.removeDuplicates();
                out << parts.join(QStringLiteral(" | "));
            }
        return out;
    }
};

bool settle(FileNamesPage& page)
{
    // Conflicts arrive from pool threads.
    test::drainPendingWork();
    return QTest::qWaitFor([&] { return !page.busy() && !page.checking(); }, 10000);
}

// Presses a dialog's main button, or Cancel.
struct DialogAnswer {
    explicit DialogAnswer(bool accept)
    {
        auto step = m_step;
        *step = [step, accept] {
            if (auto* dialog = qobject_cast<ContentDialog*>(QApplication::activeModalWidget())) {
                if (accept)
                    dialog->primaryButton()->click();
                else
                    dialog->reject();
                return;
            }
            QTimer::singleShot(10, *step);
        };
        QTimer::singleShot(0, *step);
    }
    ~DialogAnswer()
    {
        *m_step = [] {};
    }

private:
    std::shared_ptr<std::function<void()>> m_step = std::make_shared<std::function<void()>>();
};

TEST(FileNamesPage, BeforeAnyCheckOnlyTheExplanationShows)
{
    PageWorld w;
    auto page = w.page();
    EXPECT_FALSE(page->showsReport());
    const QList<QLabel*> labels = page->findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](QLabel* l) {
        return l->isVisibleTo(l->window()) &&
               l->text() == QStringLiteral(
                                "PEL checks file names after each library scan, against the naming rules "
                                "in Settings. Check now to see them sooner.");
    }));

    // A cached report fills the empty holder once the page has its first frame.
    ComplianceReport cached;
    cached.deviations = {deviation(QStringLiteral("/lib/Show/a.mkv"), QStringLiteral("Show - S01E01.mkv"))};
    test::await(ComplianceCacheService::write(w.appData, cached));
    auto second = w.page();
    ASSERT_TRUE(QTest::qWaitFor([&] { return second->showsReport(); }, 5000));
    EXPECT_EQ(second->summaryText(), QStringLiteral("1 file is not named the way your rules name it."));

    // An empty report.
    w.hold({});
    EXPECT_EQ(page->summaryText(), QStringLiteral("Every file is named the way your rules name it."));
    EXPECT_EQ(page->bodyText(), QStringLiteral("Every file is named the way your rules name it."));
    EXPECT_FALSE(page->searchBox()->isVisibleTo(page.get()));
}

TEST(FileNamesPage, SummaryFiltersAndIgnoredRows)
{
    PageWorld w;
    const QString a = QStringLiteral("/lib/Films/Film [2010].mkv");
    const QString b = QStringLiteral("/lib/Films/Film.mkv");
    const QString c = QStringLiteral("/lib/TV/Show/Season 1/show - s1e2.mkv");
    test::await(w.ignored.store().addPaths({b}));
    test::await(w.ignored.refresh());
    w.hold({deviation(a, QStringLiteral("Film (2010).mkv"), QStringLiteral("movie")),
            deviation(b, QStringLiteral("Film (2011).mkv"), QStringLiteral("movie")),
            deviation(c, QStringLiteral("Show - S01E02.mkv"))});
    auto page = w.page();
    ASSERT_TRUE(settle(*page));
    EXPECT_EQ(page->summaryText(),
              QStringLiteral("2 files are not named the way your rules name them. Checked 1h ago."));
    EXPECT_EQ(page->showIgnoredSwitch()->text(), QStringLiteral("Show ignored (1)"));
    QStringList reasons;
    for (int i = 0; i < page->reasonBox()->count(); ++i)
        reasons << page->reasonBox()->itemText(i);
    EXPECT_EQ(reasons, (QStringList{QStringLiteral("Every reason (2)"), QStringLiteral("Different separators (1)"),
                                    QStringLiteral("Numbered differently (1)")}));
    EXPECT_EQ(page->shownLines(), (QStringList{QStringLiteral("▸ Films — 1 file"), QStringLiteral("▸ Show — 1 file")}));

    QTest::mouseClick(page->showIgnoredSwitch(), Qt::LeftButton, {}, page->showIgnoredSwitch()->rect().center());
    page->toggleGroupOpen(QStringLiteral("Films"));
    EXPECT_EQ(page->shownLines(),
              (QStringList{QStringLiteral("▾ Films — 2 files"),
                           QStringLiteral("Film [2010].mkv → Film (2010).mkv | Different separators"),
                           QStringLiteral("Film.mkv → Film (2011).mkv | The year is missing · Ignored"),
                           QStringLiteral("▸ Show — 1 file")}));
    EXPECT_EQ(page->summaryText(),
              QStringLiteral("2 files are not named the way your rules name them. Checked 1h ago."));

    // The reason box narrows the rows; the search then finds nothing.
    page->reasonBox()->setCurrentIndex(page->reasonBox()->findText(QStringLiteral("The year is missing (1)")));
    EXPECT_EQ(page->shownLines(),
              (QStringList{QStringLiteral("▾ Films — 1 file"),
                           QStringLiteral("Film.mkv → Film (2011).mkv | The year is missing · Ignored")}));
    QTest::keyClicks(page->searchBox(), QStringLiteral("  SHOW "));
    EXPECT_TRUE(page->shownLines().isEmpty());
    EXPECT_EQ(page->bodyText(), QStringLiteral("No file matches that search."));

    // Everything ignored and the switch off.
    page->searchBox()->clear();
    page->reasonBox()->setCurrentIndex(0);
    test::await(w.ignored.store().addPaths({a, c}));
    test::await(w.ignored.refresh());
    page->showIgnoredSwitch()->setChecked(false);
    EXPECT_EQ(page->summaryText(), QStringLiteral("Every file is named the way your rules name it."));
    EXPECT_EQ(page->bodyText(), QStringLiteral("Every file left is one you chose to ignore. Show ignored lists them."));
}

TEST(FileNamesPage, GroupsConflictsAndSelection)
{
    PageWorld w;
    const QString show = w.library + QStringLiteral("/TV/Show/Season 1/");
    QList<ComplianceDeviation> list;
    for (int i = 1; i <= 3; ++i)
        list << deviation(w.file(QStringLiteral("TV/Show/Season 1/e%1.mkv").arg(i)),
                          QStringLiteral("Show - S01E0%1.mkv").arg(i));
    list << deviation(w.file(QStringLiteral("TV/Show/Season 1/x.mkv")), QStringLiteral("Show - S01E09.mkv"));
    list << deviation(w.file(QStringLiteral("TV/Show/Season 1/y.mkv")), QStringLiteral("Show - S01E09.mkv"));
    list << deviation(w.file(QStringLiteral("Films/heat.mkv")), QStringLiteral("Heat (1995).mkv"),
                      QStringLiteral("movie"));
    w.hold(list);
    auto page = w.page();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->list().conflicts().size() == 2; }, 5000));
    EXPECT_EQ(page->shownLines(), (QStringList{QStringLiteral("▸ Films — 1 file"),
                                               QStringLiteral("▸ Show — 5 files, 2 cannot be renamed")}));
    page->toggleGroupOpen(QStringLiteral("Show"));
    EXPECT_EQ(page->shownLines()[6],
              QStringLiteral("y.mkv → Show - S01E09.mkv | Named differently | Cannot be renamed: Another file in this "
                             "list would get the same name. Rename it in the Sortbay to choose another name."));

    page->toggleGroupBox(QStringLiteral("Show"));
    EXPECT_EQ(page->selectedText(), QStringLiteral("3 selected"));
    EXPECT_EQ(page->actionTexts(), (QStringList{QStringLiteral("Send to Sortbay"), QStringLiteral("Rename 3 files"),
                                                QStringLiteral("Ignore"), QStringLiteral("Clear")}));
    EXPECT_EQ(page->selectAllBox()->checkState(), Qt::PartiallyChecked);
    page->rowBox(show + QStringLiteral("x.mkv"), false);  // a conflict cannot be ticked
    EXPECT_EQ(page->selectedText(), QStringLiteral("3 selected"));

    // Shift-click from the film (closed group) to the second episode.
    w.screen.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.screen));
    page->listView()->setFocus();
    QTest::keyClick(page->listView(), Qt::Key_Escape);
    EXPECT_EQ(page->selectedText(), QString());
    page->toggleGroupOpen(QStringLiteral("Films"));
    const QModelIndex film = page->model()->index(1, 0);
    QTest::mouseClick(page->listView()->viewport(), Qt::LeftButton, {}, page->listView()->visualRect(film).center());
    page->toggleGroupOpen(QStringLiteral("Films"));
    page->rowClick(show + QStringLiteral("e2.mkv"), Qt::ShiftModifier);
    EXPECT_EQ(page->selection().visibleSelected(page->list().selectableKeys()),
              (QStringList{w.library + QStringLiteral("/Films/heat.mkv"), show + QStringLiteral("e1.mkv"),
                           show + QStringLiteral("e2.mkv")}));

    // Ctrl+A takes every selectable row, twice clears them.
    QTest::keyClick(page->listView(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(page->selectedText(), QStringLiteral("4 selected"));
    EXPECT_EQ(page->selectAllBox()->checkState(), Qt::Checked);
    QTest::keyClick(page->listView(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(page->selectedText(), QString());

    // Copying a path.
    page->copyPath(show + QStringLiteral("e1.mkv"));
    EXPECT_EQ(QApplication::clipboard()->text(), show + QStringLiteral("e1.mkv"));
    EXPECT_TRUE(w.notices().contains(QStringLiteral("Copied path")));
}

TEST(FileNamesPage, RenameSendIgnoreAndCheck)
{
    PageWorld w;
    const QString heat = w.file(QStringLiteral("Films/heat.mkv"), "heat");
    const QString up = w.file(QStringLiteral("Films/up.mkv"), "up");
    const QString alien = w.file(QStringLiteral("Films/alien.mkv"), "alien");
    w.hold({deviation(heat, QStringLiteral("Heat (1995).mkv"), QStringLiteral("movie")),
            deviation(up, QStringLiteral("up.mkv"), QStringLiteral("movie")),
            deviation(alien, QStringLiteral("Alien (1979).mkv"), QStringLiteral("movie"))});
    auto page = w.page();
    ASSERT_TRUE(settle(*page));

    // Cancel leaves everything; Rename renames one and reports the other.
    page->rowBox(heat, false);
    page->rowBox(up, false);
    {
        DialogAnswer cancel(false);
        test::await(page->renameSelected());
    }
    EXPECT_EQ(page->selectedText(), QStringLiteral("2 selected"));
    {
        DialogAnswer rename(true);
        test::await(page->renameSelected());
    }
    EXPECT_EQ(w.notices().last(), QStringLiteral("Renamed 1 file | Not renamed: 1 already had that name."));
    EXPECT_TRUE(QFileInfo::exists(w.library + QStringLiteral("/Films/Heat (1995).mkv")));
    EXPECT_EQ(page->selectedText(), QString());
    EXPECT_FALSE(page->busy());
    NoticeBar* last = NoticeOverlay::of(&w.screen)->bars().last();
    auto* view = qobject_cast<QPushButton*>(last->action());
    ASSERT_NE(view, nullptr);
    view->click();
    EXPECT_EQ(w.trackRecordOpened, 1);

    // Send to the Sortbay.
    page->rowBox(alien, false);
    test::await(page->sendToSortbay());
    EXPECT_EQ(w.sent, QStringList{alien});
    EXPECT_EQ(w.notices().last(),
              QStringLiteral("1 file sent to the Sortbay | Review each name there, then rename from the Bay."));

    // A send that fails leaves the page ready for the next action.
    w.sendFails = true;
    page->rowBox(alien, false);
    test::await(page->sendToSortbay());
    EXPECT_FALSE(page->busy());
    EXPECT_EQ(page->selectedText(), QStringLiteral("1 selected"));
    page->clearSelection();

    // Ignore, then stop ignoring with the ignored rows shown.
    page->rowBox(alien, false);
    test::await(page->ignoreSelected(true));
    EXPECT_TRUE(w.ignored.paths().contains(alien));
    page->showIgnoredSwitch()->setChecked(true);
    page->rowBox(alien, false);
    EXPECT_EQ(page->actionTexts(), (QStringList{QStringLiteral("Send to Sortbay"), QStringLiteral("Rename 1 file"),
                                                QStringLiteral("Stop ignoring"), QStringLiteral("Clear")}));
    test::await(page->ignoreSelected(false));
    EXPECT_FALSE(w.ignored.paths().contains(alien));

    // A check that fails keeps the list and says so.
    w.checkFails = true;
    test::await(page->checkNow());
    EXPECT_TRUE(w.notices().last().startsWith(QStringLiteral("Could not check the file names")))
        << w.notices().last().toStdString();
    EXPECT_EQ(page->checkButton()->text(), QStringLiteral("Check now"));
    EXPECT_TRUE(page->showsReport());
}

}  // namespace file_names_page_test
