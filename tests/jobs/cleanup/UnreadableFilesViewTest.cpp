// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "core/settings/PreferenceKey.h"
#include "core/types/BackgroundJobEntry.h"
#include "core/settings/PreferencesAccess.h"
#include "core/ui/NoticeBar.h"
#include "database/access/AppDatabase.h"
#include "jobs/cleanup/UnreadableRecheck.h"
#include "core/ui/CardList.h"
#include "jobs/cleanup/ui/UnreadableFilesView.h"
#include "library/scan/UndecodableNames.h"
#include "library/storage/IntegrityService.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/support/GTestWaits.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QPromise>
#include <QPushButton>

using namespace pel;

namespace unreadable_view_test {

struct UnreadableWorld {
    UnreadableWorld()
    {
        shared = std::shared_ptr<db::AppDatabase>(std::shared_ptr<void>(), database.database.get());
        // The re-check reads a file as fine when its name begins with "fine".
        job = std::make_unique<UnreadableRecheckJob>(
            shared,
            [this](QString path) -> QCoro::Task<IntegrityCheckResult> {
                if (hold)
                    co_await hold->future();
                IntegrityCheckResult r;
                r.path = path;
                if (path.contains(QStringLiteral("/explode")))
                    throw std::runtime_error("the drive went away");
                r.status =
                    path.contains(QStringLiteral("/fine")) ? IntegrityStatus::ok : IntegrityStatus::structuralError;
                r.checkedAt = QDateTime::currentDateTime();
                co_return r;
            },
            &processing);
    }
    // When set, every check waits for it: a pass then stays under way.
    std::shared_ptr<QPromise<void>> hold;
    void film(const QString& name, const QString& status, const std::optional<QString>& detail = std::nullopt)
    {
        db::LibraryMovie m;
        m.title = name;
        m.fileName = name;
        m.filePath = files.filePath(name);
        m.integrityStatus = status;
        m.integrityDetail = detail;
        test::await(database->upsertLibraryMovie(m));
    }
    std::unique_ptr<UnreadableFilesView> view()
    {
        UnreadableFilesLinks l;
        l.database = shared;
        l.integrity = &integrity;
        l.recheckJob = job.get();
        l.preferences = &prefs;
        l.processing = &processing;
        l.reveal = [this](QString path) -> QCoro::Task<bool> {
            revealed << path;
            co_return false;
        };
        l.checkNow = [this]() -> QCoro::Task<UnreadableCheckCounts> {
            ++checks;
            co_return checkCounts;
        };
        l.confirm = [this](QWidget*, QString title, QString text, QString button) -> QCoro::Task<bool> {
            asked << title << text << button;
            co_return answer;
        };
        l.promptPinIfLocked = [this](QWidget*, QString message) -> QCoro::Task<std::optional<QString>> {
            pinMessages << message;
            co_return pin;
        };
        l.deleteFiles = [this](QList<UnreadableFile> files,
                               QString credential) -> QCoro::Task<std::optional<UnreadableDeletion>> {
            if (credential != QStringLiteral("1234"))
                co_return std::nullopt;
            UnreadableDeletion d;
            for (const UnreadableFile& f : files) {
                if (f.fileName.startsWith(QStringLiteral("stuck"))) {
                    d.errors << f.fileName + QStringLiteral(": the trash could not take the file");
                    continue;
                }
                db::Values args;
                args.push_back(db::Value(f.id));
                co_await shared->execute(QStringLiteral("DELETE FROM library_movies WHERE id = ?"), args);
                ++d.deleted;
            }
            co_return d;
        };
        auto v = std::make_unique<UnreadableFilesView>(l);
        EXPECT_TRUE(QTest::qWaitFor([&v] { return !v->isLoading(); }, 5000));
        return v;
    }
    test::TempDir files;
    dbtest::StartupDatabase database;
    std::shared_ptr<db::AppDatabase> shared;
    IntegrityService integrity;
    MemoryPreferences prefs;
    ProcessingCenter processing;
    std::unique_ptr<UnreadableRecheckJob> job;
    QStringList revealed;
    QStringList asked;
    QStringList pinMessages;
    bool answer = true;
    int checks = 0;
    UnreadableCheckCounts checkCounts;
    std::optional<QString> pin = QStringLiteral("1234");
};

TEST(UnreadableFilesView, ExplanationFollowsDetailThenStatus)
{
    const struct {
        const char* status;
        std::optional<QString> detail;
        const char* text;
    } cases[] = {
        {"StructuralError", QStringLiteral("  moov atom not found "), "moov atom not found"},
        {"StructuralError", QStringLiteral("   "), "The file could not be opened by the media probe."},
        {"FileNotFound", std::nullopt, "The file is no longer at this path."},
        {"Weird", std::nullopt, "The last readability check did not pass."},
    };
    for (const auto& c : cases) {
        UnreadableFile f;
        f.status = QString::fromUtf8(c.status);
        f.detail = c.detail;
        EXPECT_EQ(unreadableExplanation(f), QString::fromUtf8(c.text)) << c.status;
    }
}

TEST(UnreadableFilesView, ListsOnlyFailedChecksAndCountsTheBacklog)
{
    UnreadableWorld w;
    w.film(QStringLiteral("fine.mkv"), QStringLiteral("OK"));
    w.film(QStringLiteral("broken.mkv"), QStringLiteral("StructuralError"), QStringLiteral("truncated"));
    auto v = w.view();
    ASSERT_EQ(v->entries().size(), 1);
    EXPECT_EQ(v->entries().front().fileName, QStringLiteral("broken.mkv"));
    EXPECT_EQ(v->entries().front().key(), QStringLiteral("m") + QString::number(v->entries().front().id));
    EXPECT_EQ(v->titleText(), QStringLiteral("1 file in your library will not open."));
    // Neither row has been checked since it changed.
    EXPECT_EQ(v->backlogCount(), 2);
    EXPECT_TRUE(v->backlogText().contains(QStringLiteral("2 files have not been looked at yet")));
}

TEST(UnreadableFilesView, RecheckOfAVanishedFileKeepsTheRowWithItsNewStatus)
{
    UnreadableWorld w;
    w.film(QStringLiteral("gone.mkv"), QStringLiteral("StructuralError"));
    auto v = w.view();
    ASSERT_EQ(v->entries().size(), 1);
    test::await(v->recheckOne(v->entries().front()));
    ASSERT_EQ(v->entries().size(), 1);
    EXPECT_EQ(v->entries().front().status, QStringLiteral("FileNotFound"));
    test::await(v->load(true));
    ASSERT_EQ(v->entries().size(), 1);
    EXPECT_EQ(v->entries().front().status, QStringLiteral("FileNotFound")) << "the result was stored";
}

TEST(UnreadableFilesView, FilesTheScanLeftOutForTheirNamesAreListedWithTheReason)
{
    UnreadableWorld w;
    const QString path = QStringLiteral("/media/Films/Caf\uFFFD.2001.mkv");
    test::await(storeUndecodableNames(w.prefs, QStringLiteral("/media/Films"), {path}));
    auto v = w.view();
    EXPECT_EQ(v->unreadableNames(), QStringList{path});
    EXPECT_EQ(v->titleText(), QStringLiteral("1 file in your library will not open."));
    QStringList texts;
    for (const CardRow& row : v->rows())
        for (const CardLine& line : row.lines)
            for (const CardSpan& span : line.spans)
                texts << span.text;
    EXPECT_TRUE(texts.contains(path));
    EXPECT_TRUE(texts.contains(undecodableNameReason()));
    // The reason ends with what to do; cut to one line it lost that ("... library. Ren…").
    for (const CardRow& row : v->rows())
        for (const CardLine& line : row.lines) {
            if (line.spans.size() == 1 && line.spans.front().text == undecodableNameReason()) {
                EXPECT_GE(line.lines, 3);
            }
        }
}

TEST(UnreadableFilesView, EmptyListSaysSo)
{
    UnreadableWorld w;
    auto v = w.view();
    EXPECT_EQ(v->titleText(), QStringLiteral("No unreadable files found."));
    EXPECT_EQ(v->backlogText(), QStringLiteral("Every file in your library has been checked. Files are re-checked "
                                               "automatically when they change on disk."));
}

NoticeBar* lastBar(const UnreadableFilesView& v)
{
    const QList<NoticeBar*> bars = v.noticeHost()->findChildren<NoticeBar*>(QStringLiteral("unreadable-notice"));
    return bars.isEmpty() ? nullptr : bars.back();
}

QString barText(const NoticeBar* bar)
{
    const auto* label = qobject_cast<const QLabel*>(bar->content());
    return label ? label->text() : QString();
}

TEST(UnreadableFilesView, ABatchRecheckClearsTheFilesThatReadNowAndReportsTheRest)
{
    UnreadableWorld w;
    w.film(QStringLiteral("fine one.mkv"), QStringLiteral("StructuralError"));
    w.film(QStringLiteral("fine two.mkv"), QStringLiteral("StructuralError"));
    w.film(QStringLiteral("still bad.mkv"), QStringLiteral("StructuralError"));
    auto v = w.view();
    ASSERT_EQ(v->entries().size(), 3);
    v->selectAll();
    EXPECT_EQ(v->selectedEntries().size(), 3);
    test::await(v->recheckSelected());
    ASSERT_EQ(v->entries().size(), 1);
    EXPECT_EQ(v->entries().front().fileName, QStringLiteral("still bad.mkv"));
    EXPECT_EQ(v->selectedEntries().size(), 1) << "cleared files leave the selection";
    auto* bar = lastBar(*v);
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->title(), QStringLiteral("Re-checked 3 files"));
    EXPECT_EQ(barText(bar), QStringLiteral("2 opened this time and have been cleared. 1 still will not open."));
    ASSERT_FALSE(w.processing.entries().isEmpty());
    EXPECT_EQ(w.processing.entries().back().step, QStringLiteral("2 of 3 read fine now"));
    EXPECT_EQ(w.processing.entries().back().state, ProcessingState::done);
    EXPECT_FALSE(w.job->state().running());
}

TEST(UnreadableFilesView, TheRecheckJobTurnsAwayASecondPassAndKeepsGoingPastAFailure)
{
    UnreadableWorld w;
    w.film(QStringLiteral("explode.mkv"), QStringLiteral("StructuralError"));
    w.film(QStringLiteral("fine.mkv"), QStringLiteral("StructuralError"));
    const QList<RecheckItem> items{
        {w.files.filePath(QStringLiteral("explode.mkv")), false, QStringLiteral("explode.mkv")},
        {w.files.filePath(QStringLiteral("fine.mkv")), false, QStringLiteral("fine.mkv")}};
    QList<int> pendingSeen;
    QObject::connect(w.job.get(), &UnreadableRecheckJob::stateChanged, w.job.get(),
                     [&] { pendingSeen << int(w.job->state().pendingPaths.size()); });
    w.hold = std::make_shared<QPromise<void>>();
    w.hold->start();
    QCoro::Task<std::optional<RecheckOutcome>> first = w.job->run(items);
    EXPECT_FALSE(test::await(w.job->run(items))) << "one pass at a time";
    w.hold->finish();
    const std::optional<RecheckOutcome> outcome = test::await(std::move(first));
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->failures, QStringList{QStringLiteral("explode.mkv: the drive went away")});
    EXPECT_EQ(outcome->cleared, 1);
    EXPECT_EQ(pendingSeen, (QList<int>{2, 1, 0, 0}));
    EXPECT_EQ(w.processing.entries().back().state, ProcessingState::failed);
    EXPECT_EQ(w.processing.entries().back().error, QStringLiteral("1 of 2 files could not be checked"));
    EXPECT_FALSE(test::await(w.job->run({}))) << "an empty list";
}

TEST(UnreadableFilesView, AFailedFingerprintNeverReplacesTheGoodOne)
{
    IntegrityCheckResult r;
    const std::optional<QString> good = QStringLiteral("abc");
    for (const auto& [made, kept] :
         {std::pair{std::optional<QString>(QStringLiteral("def")), QStringLiteral("def")},
          std::pair{std::optional<QString>(QStringLiteral("hash_error_io")), QStringLiteral("abc")},
          std::pair{std::optional<QString>(QString()), QStringLiteral("abc")},
          std::pair{std::optional<QString>(), QStringLiteral("abc")}}) {
        r.fingerprint = made;
        EXPECT_EQ(keepGoodHash(r, good), kept);
    }
}

TEST(UnreadableFilesView, BulkDeleteConfirmsAsksThePinAndReportsWhatStayed)
{
    UnreadableWorld w;
    for (int i = 0; i < 6; ++i)
        w.film(QStringLiteral("bad %1.mkv").arg(i), QStringLiteral("StructuralError"));
    w.film(QStringLiteral("stuck.mkv"), QStringLiteral("StructuralError"));
    auto v = w.view();
    ASSERT_EQ(v->entries().size(), 7);
    v->selectAll();

    w.answer = false;
    test::await(v->deleteSelected());
    ASSERT_EQ(w.asked.size(), 3);
    EXPECT_EQ(w.asked[0], QStringLiteral("Move 7 files to the trash?"));
    EXPECT_TRUE(w.asked[1].contains(QStringLiteral("\nand 2 more\n"))) << w.asked[1].toStdString();
    EXPECT_EQ(w.asked[2], QStringLiteral("Move 7 files to trash"));
    EXPECT_TRUE(w.pinMessages.isEmpty()) << "declined: no PIN asked";

    w.answer = true;
    w.pin = QStringLiteral("wrong");
    test::await(v->deleteSelected());
    EXPECT_EQ(w.pinMessages, QStringList{QStringLiteral("Deleting 7 files that will not open")});
    EXPECT_EQ(v->entries().size(), 7) << "a refused PIN deletes nothing";

    w.pin = QStringLiteral("1234");
    test::await(v->deleteSelected());
    EXPECT_FALSE(v->isBusy());
    ASSERT_EQ(v->entries().size(), 1);
    EXPECT_EQ(v->entries().front().fileName, QStringLiteral("stuck.mkv"));
    EXPECT_EQ(w.processing.entries().back().step, QStringLiteral("6 of 7 deleted"));
    EXPECT_EQ(w.processing.entries().back().state, ProcessingState::failed);
}

TEST(UnreadableFilesView, DeletingOneFileWithTheTrashOffTakesItOutInPlace)
{
    UnreadableWorld w;
    w.film(QStringLiteral("a.mkv"), QStringLiteral("StructuralError"));
    w.film(QStringLiteral("b.mkv"), QStringLiteral("FileNotFound"));
    test::await(BoolPreference("trash_enabled").store(w.prefs, false));
    auto v = w.view();
    ASSERT_EQ(v->entries().size(), 2);
    const UnreadableFile b = v->entries().at(1);
    v->clickRow(b.key(), false, false);
    test::await(v->deleteOne(b));
    ASSERT_EQ(w.asked.size(), 3);
    EXPECT_EQ(w.asked[0], QStringLiteral("Delete file permanently?"));
    EXPECT_EQ(w.asked[1], QStringLiteral("b.mkv\n\nThe file is no longer at this path.\n\nThe trash is turned off in "
                                         "Settings → Storage & Backups, so the file is deleted for good and cannot be "
                                         "put back. Nothing else is deleted."));
    EXPECT_EQ(w.asked[2], QStringLiteral("Delete permanently"));
    ASSERT_EQ(v->entries().size(), 1);
    EXPECT_EQ(v->entries().front().fileName, QStringLiteral("a.mkv"));
    EXPECT_TRUE(v->selectedEntries().isEmpty());
    auto* bar = lastBar(*v);
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->title(), QStringLiteral("Deleted for good"));
    EXPECT_EQ(barText(bar), QStringLiteral("b.mkv"));
}

TEST(UnreadableFilesView, SelectionFollowsClicksRangesAndCtrlA)
{
    UnreadableWorld w;
    for (const char* n : {"a.mkv", "b.mkv", "c.mkv", "d.mkv"})
        w.film(QString::fromLatin1(n), QStringLiteral("StructuralError"));
    auto v = w.view();
    QStringList k;
    for (const UnreadableFile& f : v->entries())
        k << f.key();
    auto names = [&v] {
        QStringList out;
        for (const UnreadableFile& f : v->selectedEntries())
            out << f.fileName;
        return out;
    };
    QPushButton* clear = nullptr;
    for (QPushButton* b : v->findChildren<QPushButton*>())
        if (b->text() == QLatin1String("Clear"))
            clear = b;
    ASSERT_NE(clear, nullptr);
    EXPECT_FALSE(clear->isVisibleTo(v.get())) << "Clear comes with a selection";
    v->clickRow(k[2], true, false);
    EXPECT_EQ(names(), QStringList{QStringLiteral("c.mkv")}) << "Shift with no anchor: only that row";
    EXPECT_TRUE(clear->isVisibleTo(v.get()));
    v->clickRow(k[0], true, false);
    EXPECT_EQ(names(), (QStringList{QStringLiteral("a.mkv"), QStringLiteral("b.mkv"), QStringLiteral("c.mkv")}));
    v->clickCheckBox(k[1], false);
    EXPECT_EQ(names(), (QStringList{QStringLiteral("a.mkv"), QStringLiteral("c.mkv")}));
    v->selectAll();
    EXPECT_EQ(names().size(), 4);
    v->selectAll();
    EXPECT_TRUE(names().isEmpty()) << "Ctrl+A with every entry selected clears";
}

TEST(UnreadableFilesView, CheckNowSaysWhatTheBatchFound)
{
    UnreadableWorld w;
    auto v = w.view();
    struct Case {
        UnreadableCheckCounts counts;
        const char* title;
        const char* body;
        bool success;
    };
    const std::optional<QString> none;
    for (const Case& c : {Case{{1, 0, none}, "Checked 1 file", "Everything checked in this batch opened fine.", true},
                          Case{{3, 2, none}, "Checked 3 files", "2 could not be opened.", false},
                          Case{{4, 0, QStringLiteral("2 files were not checked.")},
                               "Checked 4 files",
                               "Everything checked in this batch opened fine. 2 files were not checked.",
                               false}}) {
        w.checkCounts = c.counts;
        test::await(v->checkNow());
        NoticeBar* bar = lastBar(*v);
        ASSERT_TRUE(bar);
        EXPECT_EQ(bar->title(), QString::fromUtf8(c.title));
        EXPECT_EQ(barText(bar), QString::fromUtf8(c.body));
        EXPECT_EQ(bar->severity() == NoticeSeverity::Success, c.success) << c.title;
        EXPECT_FALSE(v->isBusy());
    }
    EXPECT_EQ(w.checks, 3);
}

}  // namespace unreadable_view_test
