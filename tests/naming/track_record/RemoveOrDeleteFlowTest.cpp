// SPDX-License-Identifier: GPL-3.0-or-later
// The remove-or-delete action from the dialog's answer to the notice, over a
// real database; the dialog itself is answered by the test.
#include "naming/track_record/ui/RemoveOrDelete.h"
#include "tests/naming/track_record/TrackRecordTestSupport.h"

#include <gtest/gtest.h>
#include <QWidget>

namespace {

using namespace pel;
using pel::trtest::StoreFixture;

struct FlowFixture : StoreFixture {
    FlowFixture()
    {
        services.database = database.database.get();
        services.preferences = &preferences;
        services.ask = [this](QWidget*,
                              RemoveOrDeleteRequest request) -> QCoro::Task<std::optional<RemoveOrDeleteAnswer>> {
            requests.push_back(request);
            const std::optional<RemoveOrDeleteAnswer> given = answer;
            co_return given;
        };
        services.promptPinIfLocked = [this](QWidget*, QString message) -> QCoro::Task<std::optional<QString>> {
            prompts.push_back(message);
            co_return typed;
        };
        services.checkPromptedPin = [this](QString entry) -> QCoro::Task<bool> { co_return entry == pin; };
        services.audit = [this](QString operation, QString target, Json details) -> QCoro::Task<> {
            audits.push_back(operation + u' ' + target + u' ' + jsonText(details, "type"));
            co_return;
        };
        services.setLastRemoval = [this](QDateTime, QList<qint64> ids) { lastRemoval = ids; };
        services.announceLibraryRemoval = [this](QWidget*, bool keepOut, bool ran, QString noun, int count) {
            announced.push_back(QStringList{keepOut ? QStringLiteral("ignored") : QStringLiteral("kept"),
                                            ran ? QStringLiteral("ran") : QStringLiteral("refused"), noun,
                                            QString::number(count)}
                                    .join(u' '));
        };
        services.showNotice = [this](QWidget*, OutcomeNotice notice) { notices.push_back(notice); };
    }

    qint64 episode(const QString& path)
    {
        db::LibraryEpisode e;
        e.filePath = path;
        e.fileName = path.section(u'/', -1);
        e.extension = QStringLiteral(".mkv");
        e.showName = QStringLiteral("Show");
        e.matchStatus = QStringLiteral("Matched");
        e.integrityStatus = QStringLiteral("Unknown");
        e.qualityVerdict = QStringLiteral("unknown");
        return syncWait(database->upsertLibraryEpisode(e));
    }

    qint64 movie(const QString& path)
    {
        db::LibraryMovie m;
        m.filePath = path;
        m.fileName = path.section(u'/', -1);
        m.extension = QStringLiteral(".mkv");
        m.title = QStringLiteral("Film");
        m.matchStatus = QStringLiteral("Matched");
        m.integrityStatus = QStringLiteral("Unknown");
        m.qualityVerdict = QStringLiteral("unknown");
        return syncWait(database->upsertLibraryMovie(m));
    }

    bool run(QList<LibrarySelectionItem> selection, const QString& noun = QStringLiteral("episode"))
    {
        return test::await(removeOrDelete(services, &screen, QStringLiteral("Their library entries are removed."),
                                          std::move(selection), QStringLiteral("first"), noun));
    }

    RemoveOrDeleteServices services;
    QWidget screen;
    std::optional<RemoveOrDeleteAnswer> answer;
    std::optional<QString> typed = QStringLiteral("1234");
    QString pin = QStringLiteral("1234");
    QList<RemoveOrDeleteRequest> requests;
    QStringList prompts, audits, announced;
    QList<qint64> lastRemoval;
    QList<OutcomeNotice> notices;
};

TEST(RemoveOrDeleteFlow, RemovesEachKindInItsOwnBatch)
{
    FlowFixture f;
    QList<LibrarySelectionItem> selection;
    for (const char* name : {"a", "b", "c"})
        selection.push_back({f.episode(QStringLiteral("/tv/") + QString::fromLatin1(name) + QStringLiteral(".mkv")),
                             LibraryRemovalTable::episode});
    for (const char* name : {"x", "y"})
        selection.push_back({f.movie(QStringLiteral("/films/") + QString::fromLatin1(name) + QStringLiteral(".mkv")),
                             LibraryRemovalTable::movie});
    f.answer = RemoveOrDeleteAnswer{LibraryItemChoice::removeFromLibrary, true, true};
    EXPECT_TRUE(f.run(selection));
    ASSERT_EQ(f.requests.size(), 1);
    EXPECT_EQ(f.requests[0].title, QStringLiteral("Remove or delete 5 episodes?"));
    EXPECT_EQ(f.prompts, QStringList{QStringLiteral("Enter your PIN or password to remove these 5 episodes from "
                                                    "the library.")});
    EXPECT_EQ(f.announced, QStringList{QStringLiteral("ignored ran Episode 5")});
    EXPECT_EQ(f.lastRemoval.size(), 5);
    EXPECT_EQ(f.audits.size(), 5);
    EXPECT_EQ(f.audits[0], QStringLiteral("delete /tv/a.mkv episode"));
    EXPECT_EQ(f.audits[4], QStringLiteral("delete /films/y.mkv movie"));
    const QList<TrackRecordEntry> entries = syncWait(f.database->selectRecords<TrackRecordEntry>());
    ASSERT_EQ(entries.size(), 5);
    EXPECT_NE(entries[0].batchId, entries[4].batchId);
    EXPECT_EQ(entries[0].batchId, entries[2].batchId);
    EXPECT_TRUE(syncWait(f.database->allLibraryEpisodes()).isEmpty());
}

TEST(RemoveOrDeleteFlow, EachKindsAuditEntriesGoTogetherAndAFailedWriteRemovesAllTheSame)
{
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "failing audit" : "audit");
        FlowFixture f;
        QList<LibrarySelectionItem> selection;
        for (const char* name : {"a", "b"})
            selection.push_back({f.episode(QStringLiteral("/tv/") + QString::fromLatin1(name) + QStringLiteral(".mkv")),
                                 LibraryRemovalTable::episode});
        selection.push_back({f.movie(QStringLiteral("/films/x.mkv")), LibraryRemovalTable::movie});
        QList<QList<RemovalAuditEntry>> together;
        f.services.auditAll = [&together, fails](QList<RemovalAuditEntry> entries) -> QCoro::Task<> {
            together.push_back(entries);
            if (fails)
                throw std::runtime_error("disk full");
            co_return;
        };
        const std::optional<int> removed = syncWait(removeSelectionFromLibrary(f.services, selection, f.pin, false));
        EXPECT_EQ(removed, 3);
        EXPECT_TRUE(syncWait(f.database->allLibraryEpisodes()).isEmpty());
        EXPECT_TRUE(syncWait(f.database->allLibraryMovies()).isEmpty());
        EXPECT_EQ(f.lastRemoval.size(), 3) << "the removal stands with its Track Record entries";
        EXPECT_TRUE(f.audits.isEmpty()) << "not once more, one by one";
        ASSERT_EQ(together.size(), 2) << "one write per kind";
        ASSERT_EQ(together[0].size(), 2);
        EXPECT_EQ(together[0][0].operation, QStringLiteral("delete"));
        EXPECT_EQ(together[0][0].target, QStringLiteral("/tv/a.mkv"));
        EXPECT_EQ(together[0][1].details.value("type", ""), "episode");
        EXPECT_EQ(together[0][1].details.value("batch", ""), "selection");
        ASSERT_EQ(together[1].size(), 1);
        EXPECT_EQ(together[1][0].target, QStringLiteral("/films/x.mkv"));
        EXPECT_EQ(together[1][0].details.value("title", ""), "Film");
    }
}

TEST(RemoveOrDeleteFlow, CancelAndWrongEntriesChangeNothing)
{
    FlowFixture f;
    const QList<LibrarySelectionItem> one = {{f.episode(QStringLiteral("/tv/a.mkv")), LibraryRemovalTable::episode}};
    EXPECT_FALSE(f.run({}));
    EXPECT_TRUE(f.requests.isEmpty());
    // Cancelled dialog: no prompt, nothing said.
    EXPECT_FALSE(f.run(one));
    EXPECT_TRUE(f.prompts.isEmpty());
    // Cancelled prompt.
    f.answer = RemoveOrDeleteAnswer{LibraryItemChoice::removeFromLibrary, false, true};
    f.typed = std::nullopt;
    EXPECT_FALSE(f.run(one));
    EXPECT_EQ(f.prompts, QStringList{QStringLiteral("Enter your PIN or password to remove this from the library.")});
    // A wrong entry: the removal notice says so.
    f.typed = QStringLiteral("0000");
    EXPECT_FALSE(f.run(one));
    EXPECT_EQ(f.announced, QStringList{QStringLiteral("kept refused Episode 0")});
    f.answer = RemoveOrDeleteAnswer{LibraryItemChoice::deleteFile, false, true};
    f.services.deleteFiles = [&f](QList<LibrarySelectionItem>, QString entry,
                                  QString) -> QCoro::Task<std::optional<DeleteFilesResult>> {
        if (entry != f.pin)
            co_return std::nullopt;
        co_return DeleteFilesResult{1, {}};
    };
    EXPECT_FALSE(f.run(one));
    ASSERT_EQ(f.notices.size(), 1);
    EXPECT_EQ(f.notices[0].title, QStringLiteral("Nothing was deleted"));
    EXPECT_EQ(syncWait(f.database->allLibraryEpisodes()).size(), 1);
    EXPECT_TRUE(f.audits.isEmpty());
}

TEST(RemoveOrDeleteFlow, DeletionOutcomes)
{
    FlowFixture f;
    QList<LibrarySelectionItem> three;
    for (const char* name : {"a", "b", "c"})
        three.push_back({f.episode(QStringLiteral("/tv/") + QString::fromLatin1(name) + QStringLiteral(".mkv")),
                         LibraryRemovalTable::episode});
    f.answer = RemoveOrDeleteAnswer{LibraryItemChoice::deleteFile, false, true};
    QString title;
    f.services.deleteFiles = [&title](QList<LibrarySelectionItem>, QString,
                                      QString t) -> QCoro::Task<std::optional<DeleteFilesResult>> {
        title = t;
        co_return DeleteFilesResult{2, {QStringLiteral("c.mkv: Permission denied")}};
    };
    EXPECT_TRUE(f.run(three));
    EXPECT_EQ(title, QStringLiteral("Deleting 3 files"));
    EXPECT_EQ(f.prompts.last(), QStringLiteral("Enter your PIN or password to delete these 3 files."));
    ASSERT_EQ(f.notices.size(), 1);
    EXPECT_EQ(f.notices[0], bulkDeleteNotice(3, 2, {QStringLiteral("c.mkv: Permission denied")}, true));
    EXPECT_EQ(f.notices[0].title, QStringLiteral("1 of 3 files could not be deleted"));
}

}  // namespace
