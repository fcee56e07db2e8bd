// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/ui/FileDataCard.h"

#include "core/ui/KitControls.h"
#include "core/ui/KitTheme.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/library/scan/VideoRowFixture.h"
#include "tests/support/TestSupport.h"

#include <QCoro/QCoroFuture>
#include <QLabel>
#include <QProgressBar>
#include <QPromise>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace pel;
using pel::syncWait;

namespace {

FileEnrichment::Options idleOptions()
{
    FileEnrichment::Options o;
    o.workers = 1;
    return o;
}

QColor ink(const QLabel* label)
{
    return label->palette().color(QPalette::WindowText);
}

// Counts that the loader gives once the test lets it.
struct ScriptedCounts {
    std::optional<FileDataCounts> counts;  // none: the load fails
    FileDataCard::CountsLoader loader()
    {
        return [this]() -> QCoro::Task<FileDataCounts> {
            if (!counts)
                throw std::runtime_error("no such table");
            co_return *counts;
        };
    }
};

bool waitLoaded(FileDataCard& card)
{
    return QTest::qWaitFor([&] { return !card.isLoadingCounts(); }, 3000);
}

TEST(FileDataCard, CountsGiveTheSummaryNoteAndButtons)
{
    FileDataCounts empty;
    FileDataCounts complete;
    complete.present = 12;
    complete.unreadable = 1;
    FileDataCounts pending;
    pending.present = 10;
    pending.pending = 3;
    pending.noCodec = 2;
    pending.noHdr = 3;
    pending.gone = 4;
    pending.unreadable = 1;
    FileDataCounts pendingMany = pending;
    pendingMany.unreadable = 2;
    struct {
        const char* name;
        std::optional<FileDataCounts> counts;
        QString summary;
        QString note;
        QString missingLabel;
        bool missingEnabled;
        QString allLabel;
        bool allEnabled;
    } cases[] = {
        {"empty library", empty, "No library files yet.", "", "Nothing missing", false, "Update all (0)", false},
        {"all complete, one unreadable", complete, "All 12 files have complete data.", "", "Nothing missing", false,
         "Update all (12)", true},
        {"pending with one unreadable", pending,
         "3 of 10 files are missing something: codec 2, HDR 3. 4 listed files are not on disk and are skipped.",
         "1 file could not be read at all. It is on disk but damaged or incomplete, so nothing can be read from it "
         "— not by PEL and not by a player. Replacing it is the only fix; PEL will stop re-checking it.",
         "Update missing (3)", true, "Update all (10)", true},
        {"pending with two unreadable", pendingMany,
         "3 of 10 files are missing something: codec 2, HDR 3. 4 listed files are not on disk and are skipped.",
         "2 files could not be read at all. They are on disk but damaged or incomplete, so nothing can be read from "
         "them — not by PEL and not by a player. Replacing them is the only fix; PEL will stop re-checking them.",
         "Update missing (3)", true, "Update all (10)", true},
        {"failed count", std::nullopt, "Could not count the library rows.", "", "Nothing missing", false,
         "Update all (0)", false},
    };
    for (const auto& c : cases) {
        FileEnrichment enrichment(idleOptions());
        ScriptedCounts script{c.counts};
        FileDataCard card(&enrichment, script.loader());
        card.show();
        ASSERT_TRUE(waitLoaded(card)) << c.name;
        EXPECT_EQ(card.titleLabel()->text(), QStringLiteral("File data"));
        EXPECT_EQ(card.introLabel()->text(), FileDataCard::introText());
        EXPECT_EQ(card.summaryLabel()->text(), c.summary) << c.name;
        EXPECT_EQ(card.unreadableLabel()->isVisible(), !c.note.isEmpty()) << c.name;
        if (!c.note.isEmpty()) {
            EXPECT_EQ(card.unreadableLabel()->text(), c.note) << c.name;
        }
        EXPECT_EQ(card.updateMissingButton()->text(), c.missingLabel) << c.name;
        EXPECT_EQ(card.updateMissingButton()->isEnabled(), c.missingEnabled) << c.name;
        EXPECT_EQ(card.updateAllButton()->text(), c.allLabel) << c.name;
        EXPECT_EQ(card.updateAllButton()->isEnabled(), c.allEnabled) << c.name;
        EXPECT_FALSE(card.progressBar()->isVisible()) << c.name;
        EXPECT_FALSE(card.lastRunLabel()->isVisible()) << "no run yet: " << c.name;
    }
}

TEST(FileDataCard, WhileCountingTheButtonsUseZero)
{
    FileEnrichment enrichment(idleOptions());
    auto gate = std::make_shared<QPromise<void>>();
    gate->start();
    FileDataCard card(&enrichment, [gate]() -> QCoro::Task<FileDataCounts> {
        co_await gate->future();
        FileDataCounts c;
        c.present = 5;
        c.pending = 2;
        c.noBitrate = 2;
        co_return c;
    });
    card.show();
    EXPECT_EQ(card.summaryLabel()->text(), QStringLiteral("Counting…"));
    EXPECT_EQ(card.updateMissingButton()->text(), QStringLiteral("Nothing missing"));
    EXPECT_FALSE(card.updateAllButton()->isEnabled());
    gate->finish();
    ASSERT_TRUE(waitLoaded(card));
    EXPECT_EQ(card.summaryLabel()->text(), QStringLiteral("2 of 5 files are missing something: bitrate 2."));
    EXPECT_EQ(card.updateMissingButton()->text(), QStringLiteral("Update missing (2)"));
}

// A probe that answers with an ordinary file's data once the test opens its gate.
class GatedCardProbe final : public QualityAnalysisService {
public:
    std::shared_ptr<QPromise<void>> gate = std::make_shared<QPromise<void>>();
    std::shared_ptr<int> started = std::make_shared<int>(0);
    GatedCardProbe() { gate->start(); }
    QCoro::Task<QualityAnalysisResult> scoreFile(QString path) const override
    {
        ++*started;
        QFuture<void> open = gate->future();
        co_await open;
        QualityAnalysisResult r = QualityAnalysisResult::bare(path);
        r.probeExitCode = 0;
        r.formatName = QStringLiteral("matroska,webm");
        r.videoCodec = QStringLiteral("h264");
        co_return r;
    }
};

class FileDataCardRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : {"a.mkv", "b.mkv", "c.mkv"}) {
            db::LibraryEpisode e =
                test::videoRow<db::LibraryEpisode>(QStringLiteral("/srv/TV/") + QString::fromLatin1(name));
            syncWait(database->upsertLibraryEpisode(e));
        }
    }
    FileEnrichment::Options options(std::function<bool(const QString&)> exists)
    {
        FileEnrichment::Options o;
        o.database = &*database;
        o.quality = probe;
        o.workers = 1;
        o.fileExists = std::move(exists);
        return o;
    }
    dbtest::StartupDatabase database;
    std::shared_ptr<GatedCardProbe> probe = std::make_shared<GatedCardProbe>();
};

TEST_F(FileDataCardRun, ProgressStopAndTheStoppedLine)
{
    FileEnrichment enrichment(options([](const QString&) { return true; }));
    FileDataCard card(&enrichment, *database);
    card.show();
    ASSERT_TRUE(waitLoaded(card));
    ASSERT_EQ(card.updateAllButton()->text(), QStringLiteral("Update all (3)"));
    // What the card shows at each change of the run.
    struct Seen {
        int total;
        int maximum;
        int value;
        QString line;
    };
    QList<Seen> seen;
    QObject::connect(&enrichment, &FileEnrichment::stateChanged, &card, [&] {
        if (enrichment.state().running)
            seen << Seen{enrichment.state().total, card.progressBar()->maximum(), card.progressBar()->value(),
                         card.progressLabel()->toolTip()};
    });
    card.updateAllButton()->click();
    EXPECT_TRUE(card.progressBar()->isVisible());
    EXPECT_TRUE(card.stopButton()->isVisible());
    EXPECT_FALSE(card.updateAllButton()->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return *probe->started == 1; }, 3000));
    ASSERT_GE(seen.size(), 2);
    // Before the total is known the bar is indeterminate.
    EXPECT_EQ(seen[0].total, 0);
    EXPECT_EQ(seen[0].maximum, 0);
    EXPECT_EQ(seen.back().total, 3);
    EXPECT_EQ(seen.back().maximum, 100);
    EXPECT_EQ(seen.back().value, 0);
    EXPECT_EQ(seen.back().line, QStringLiteral("Updating 1 of 3: "));

    card.stopButton()->click();
    probe->gate->finish();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !enrichment.state().running; }, 3000));
    EXPECT_FALSE(card.progressBar()->isVisible());
    EXPECT_TRUE(card.lastRunLabel()->isVisible());
    EXPECT_EQ(card.lastRunLabel()->text(), QStringLiteral("Stopped after 1 of 3: 1 updated, 0 failed."));
    EXPECT_EQ(ink(card.lastRunLabel()), toQColor(KitTheme::of(&card).secondaryTextColor()));
    // The end of the run reloads the counts.
    ASSERT_TRUE(QTest::qWaitFor([&] { return card.counts() && card.counts()->pending == 2; }, 3000));
    EXPECT_EQ(card.updateMissingButton()->text(), QStringLiteral("Update missing (2)"));
}

TEST_F(FileDataCardRun, FinishedRunLineCountsFilesNotOnDisk)
{
    FileEnrichment enrichment(options([](const QString& p) { return !p.endsWith(QLatin1String("b.mkv")); }));
    probe->gate->finish();
    FileDataCard card(&enrichment, *database);
    card.show();
    ASSERT_TRUE(waitLoaded(card));
    card.updateMissingButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !enrichment.state().running; }, 3000));
    EXPECT_EQ(card.lastRunLabel()->text(), QStringLiteral("Last run: 2 updated, 0 failed, 1 not on disk."));
    EXPECT_TRUE(enrichment.state().onlyMissing);
    // The reload the run asked for ends before the database closes.
    EXPECT_TRUE(waitLoaded(card));
}

}  // namespace

namespace {

TEST(FileDataCard, KeepsItsColoursWhenMovedToAnotherParentUnderAStyleSheet)
{
    const QString before = qApp->styleSheet();
    qApp->setStyleSheet(KitTheme::styleSheet(KitTheme::current().palette(), KitTheme::current().kitAccent()));
    // The counts arrive after the card was first shown, as from the database.
    auto gate = std::make_shared<QPromise<void>>();
    gate->start();
    FileEnrichment enrichment(idleOptions());
    QWidget first;
    QWidget second;
    auto* card = new FileDataCard(
        &enrichment,
        [gate]() -> QCoro::Task<FileDataCounts> {
            co_await gate->future();
            FileDataCounts c;
            c.present = 3;
            co_return c;
        },
        &first);
    first.show();
    gate->finish();
    ASSERT_TRUE(waitLoaded(*card));
    const QColor success = toQColor(KitTheme::of(card).successForeground());
    EXPECT_EQ(ink(card->summaryLabel()), success);
    card->setParent(&second);
    card->show();
    second.show();
    EXPECT_EQ(ink(card->summaryLabel()), success);
    qApp->setStyleSheet(before);
}

}  // namespace
