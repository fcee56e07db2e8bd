// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include "core/ui/AppNotice.h"
#include "core/ui/ContentDialog.h"
#include "core/ui/NoticeBar.h"
#include "naming/organise/ui/OrganiseFlow.h"
#include "tests/naming/NamingTestPrint.h"
#include "tests/naming/organise/OrganiseWorld.h"

using namespace pel;
using namespace pel::orgtest;

namespace organise_flow_test {

// The Organize command over a real database and folders, with a screen that
// shows notices.
struct FlowWorld {
    test::TempDir dir;
    OrganiseWorld w{dir.path()};
    OrganiseChoicesStore choices{w.appData};
    QWidget screen;
    bool namesReadable = true;

    FlowWorld()
    {
        screen.resize(900, 600);
        NoticeOverlay::install(&screen);
        screen.show();
    }

    void addRoot(const QString& type)
    {
        db::LibraryRoot root;
        root.path = w.library;
        root.type = type;
        syncWait(w.database->upsertLibraryRoot(root));
    }

    OrganiseFlowServices services()
    {
        OrganiseFlowServices s;
        s.run = w.services();
        s.choices = &choices;
        bool* readable = &namesReadable;
        s.readChosenNames = [readable](QString) -> QCoro::Task<std::optional<ChosenNames>> {
            if (!*readable)
                co_return std::nullopt;
            co_return ChosenNames();
        };
        s.chooser = [](QWidget*, QString) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
        s.openDelayMs = 50;
        return s;
    }

    OrganiseCandidate film(const QString& path, const QString& title, std::optional<QString> year = std::nullopt)
    {
        OrganiseCandidate c;
        c.kind = OrganiseKind::movie;
        c.id = w.addMovie(path);
        // The library row carries the names too: a folder's Organize… reads them.
        db::LibraryMovie row =
            *syncWait(w.database->selectSingle<db::LibraryMovie>(QStringLiteral("WHERE id = ?"), {db::Value(c.id)}));
        row.title = title;
        row.year = year;
        syncWait(w.database->upsertLibraryMovie(row));
        c.path = path;
        c.fileName = QFileInfo(path).fileName();
        c.title = title;
        c.year = year;
        return c;
    }

    QList<NoticeBar*> bars() const
    {
        NoticeOverlay* o = NoticeOverlay::of(&screen);
        return o ? o->bars() : QList<NoticeBar*>();
    }

    // "title | text…" of every bar shown, oldest first.
    QStringList notices() const
    {
        QStringList out;
        for (NoticeBar* b : bars()) {
            QStringList parts{b->title()};
            if (b->content()) {
                if (auto* l = qobject_cast<QLabel*>(b->content()))
                    parts << l->text();
                for (auto* l : b->content()->findChildren<QLabel*>())
                    parts << l->text();
                for (auto* l : b->content()->findChildren<ElidedTextLabel*>())
                    parts << l->text();
                if (auto* l = qobject_cast<ElidedTextLabel*>(b->content()))
                    parts << l->text();
            }
            parts.removeAll(QString());
            out << parts.join(QStringLiteral(" | "));
        }
        return out;
    }

    bool waitForNotice(const QString& title)
    {
        return QTest::qWaitFor(
            [&] {
                for (NoticeBar* b : bars())
                    if (b->title() == title)
                        return true;
                return false;
            },
            10000);
    }
};

db::LibraryMovie movieRow(FlowWorld& f, qint64 id)
{
    return *syncWait(f.w.database->selectSingle<db::LibraryMovie>(QStringLiteral("WHERE id = ?"), {db::Value(id)}));
}

// Presses the dialog's main button (once it can be pressed) or its Cancel.
struct DialogAnswer {
    explicit DialogAnswer(bool move)
    {
        auto step = m_step;
        *step = [step, move] {
            auto* dialog = qobject_cast<ContentDialog*>(QApplication::activeModalWidget());
            if (dialog && !move) {
                dialog->reject();
                return;
            }
            if (dialog && dialog->primaryButton() && dialog->primaryButton()->isEnabled()) {
                dialog->primaryButton()->click();
                return;
            }
            QTimer::singleShot(20, *step);
        };
        QTimer::singleShot(0, *step);
    }
    ~DialogAnswer()
    {
        *m_step = [] {};
    }  // the timer chain ends

private:
    std::shared_ptr<std::function<void()>> m_step = std::make_shared<std::function<void()>>();
};

TEST(OrganiseFlow, RefusalsBeforeThePageOpenMoveNothing)
{
    struct Case {
        const char* name;
        const char* rootType;  // none: no library folder
        bool namesReadable;
        bool fromEmptyFolder;
        QString notice;
    };
    const QList<Case> cases = {
        {"no folder of the kind", "TV", true, false,
         QStringLiteral("No library folder takes movies | Add one under Settings → Library, then organize again.")},
        {"no folder at all", nullptr, true, false,
         QStringLiteral("No library folder takes movies | Add one under Settings → Library, then organize again.")},
        {"chosen names unreadable", "Movie", false, false,
         QStringLiteral("Could not organize | PEL could not read the names you chose for shows and films, so it "
                        "would have used the service's names. Nothing was moved; try again.")},
        {"folder without library files", "Movie", true, true,
         QStringLiteral("Nothing in this folder can be organized | Its files are not in the library as films or "
                        "episodes.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FlowWorld f;
        if (c.rootType)
            f.addRoot(QString::fromLatin1(c.rootType));
        f.namesReadable = c.namesReadable;
        const QString heat = f.w.file(QStringLiteral("in/heat.mkv"));
        if (c.fromEmptyFolder) {
            f.w.file(QStringLiteral("loose/stray.mkv"));
            test::await(organiseFolder(&f.screen, f.services(), f.w.library + QStringLiteral("/loose")));
        } else {
            test::await(runOrganise(&f.screen, f.services(), {f.film(heat, QStringLiteral("Heat"))}));
        }
        EXPECT_EQ(f.notices(), QStringList{c.notice});
        EXPECT_EQ(f.w.disk(),
                  (c.fromEmptyFolder ? QStringList{QStringLiteral("in/heat.mkv"), QStringLiteral("loose/stray.mkv")}
                                     : QStringList{QStringLiteral("in/heat.mkv")}));
        EXPECT_TRUE(f.w.processing.entries().isEmpty());
    }
}

TEST(OrganiseFlow, MoveFromThePageRunsInTheBackgroundAndUndoPutsItBack)
{
    FlowWorld f;
    f.addRoot(QStringLiteral("Movie"));
    const QString heat = f.w.file(QStringLiteral("in/heat.mkv"), "heat");
    f.w.file(QStringLiteral("in/heat.en.srt"), "subtitle");
    f.w.file(QStringLiteral("keep/other.mkv"), "other");
    const OrganiseCandidate c = f.film(heat, QStringLiteral("Heat"), QStringLiteral("1995"));
    {
        DialogAnswer move(true);
        test::await(organiseFolder(&f.screen, f.services(), f.w.library + QStringLiteral("/in")));
    }
    ASSERT_TRUE(f.waitForNotice(QStringLiteral("Moved 1 file")));
    const QStringList shown = f.notices();
    ASSERT_EQ(shown.size(), 2) << shown.join(u'\n').toStdString();
    EXPECT_EQ(shown[0], QStringLiteral("Moving 1 file | Progress is under Processing; Undo is in Track Record."));
    EXPECT_EQ(shown[1], QStringLiteral("Moved 1 file | Removed 1 empty folder left behind. Undo is in Track Record."));
    EXPECT_EQ(f.w.disk(), (QStringList{QStringLiteral("Heat (1995)/heat.en.srt"),
                                       QStringLiteral("Heat (1995)/heat.mkv"), QStringLiteral("keep/other.mkv")}));
    const QString moved = f.w.library + QStringLiteral("/Heat (1995)/heat.mkv");
    EXPECT_EQ(movieRow(f, c.id).filePath, moved);
    ASSERT_EQ(f.w.processing.entries().size(), 1);
    EXPECT_EQ(f.w.processing.entries().first().state, ProcessingState::done);

    // The move's entry puts the file back.
    QSet<qint64> ids;
    for (const TrackRecordEntry& e : f.w.entries())
        ids.insert(e.id);
    ASSERT_EQ(ids.size(), 2);  // the film and its subtitle
    test::await(f.w.trackRecord->reload());
    const TrackRecordUndoResult undone = test::await(f.w.trackRecord->undo(ids));
    EXPECT_TRUE(undone.failures.isEmpty()) << undone.failures.join(u'\n').toStdString();
    EXPECT_TRUE(QFileInfo::exists(heat));
    EXPECT_EQ(movieRow(f, c.id).filePath, heat);
}

TEST(OrganiseFlow, CancelLeavesEverythingWhereItWas)
{
    FlowWorld f;
    f.addRoot(QStringLiteral("Movie"));
    const QString heat = f.w.file(QStringLiteral("in/heat.mkv"));
    {
        DialogAnswer cancel(false);
        test::await(runOrganise(&f.screen, f.services(), {f.film(heat, QStringLiteral("Heat"))}));
    }
    test::drainPendingWork();
    EXPECT_TRUE(f.notices().isEmpty());
    EXPECT_EQ(f.w.disk(), QStringList{QStringLiteral("in/heat.mkv")});
    EXPECT_TRUE(f.w.processing.entries().isEmpty());
    EXPECT_TRUE(f.w.entries().isEmpty());
}

TEST(OrganiseFlow, StartedRunsSayWhatBecameOfThem)
{
    // A rename running when the run is asked for: nothing starts.
    {
        FlowWorld f;
        const QString a = f.w.file(QStringLiteral("in/a.mkv"));
        const OrganisePlan plan = planOrganise({f.film(a, QStringLiteral("A"))}, OrganiseLayout::flat, f.w.library,
                                               f.w.library, {f.w.library});
        f.w.renameState.setRenameRunning(true);
        startOrganiseRun(&f.screen, f.services(), plan);
        EXPECT_EQ(
            f.notices(),
            QStringList{QStringLiteral("Could not organize | Another rename is running. Try again when it finishes.")});
        test::drainPendingWork();
        EXPECT_EQ(f.w.disk(), QStringList{QStringLiteral("in/a.mkv")});
        EXPECT_TRUE(f.w.processing.entries().isEmpty());
    }
    // One file of two is in the way of a file that appeared after planning.
    {
        FlowWorld f;
        const QString a = f.w.file(QStringLiteral("in/a.mkv"), "a");
        const QString b = f.w.file(QStringLiteral("in/b.mkv"), "b");
        f.w.file(QStringLiteral("B/b.mkv"), "in the way");
        const OrganisePlan plan =
            planOrganise({f.film(a, QStringLiteral("A")), f.film(b, QStringLiteral("B"))}, OrganiseLayout::flat,
                         f.w.library, f.w.library, {f.w.library}, {[](const QString&) { return false; }, {}, {}});
        startOrganiseRun(&f.screen, f.services(), plan);
        ASSERT_TRUE(f.waitForNotice(QStringLiteral("Moved 1 file; 1 could not be moved")));
        const QStringList shown = f.notices();
        ASSERT_EQ(shown.size(), 2) << shown.join(u'\n').toStdString();
        EXPECT_TRUE(shown[1].startsWith(QStringLiteral(
            "Moved 1 file; 1 could not be moved | The files that did not move are still where they were. | b.mkv")))
            << shown[1].toStdString();
        EXPECT_EQ(f.w.disk(),
                  (QStringList{QStringLiteral("A/a.mkv"), QStringLiteral("B/b.mkv"), QStringLiteral("in/b.mkv")}));
    }
    // The screen goes away while the run moves: the run finishes, nothing is shown.
    {
        FlowWorld f;
        const QString a = f.w.file(QStringLiteral("in/a.mkv"), "a");
        const OrganisePlan plan = planOrganise({f.film(a, QStringLiteral("A"))}, OrganiseLayout::flat, f.w.library,
                                               f.w.library, {f.w.library});
        auto* screen = new QWidget;
        NoticeOverlay::install(screen);
        // Steps may run on pool threads: the screen goes on the interface thread.
        QPointer<QWidget> gone(screen);
        f.w.hook = [gone](const QString&, const QString&) {
            QMetaObject::invokeMethod(
                qApp, [gone] { delete gone.data(); }, Qt::QueuedConnection);
        };
        startOrganiseRun(screen, f.services(), plan);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return !f.w.processing.entries().isEmpty() &&
                       f.w.processing.entries().first().state != ProcessingState::running;
            },
            10000));
        EXPECT_EQ(f.w.disk(), QStringList{QStringLiteral("A/a.mkv")});
        EXPECT_TRUE(QTest::qWaitFor([&] { return gone.isNull(); }, 1000));
    }
}

}  // namespace organise_flow_test
