// SPDX-License-Identifier: GPL-3.0-or-later
// "Rename the file" on a comparison row: the file takes the suggested name,
// its library row follows, the library's rename step is handed the move, and
// every refusal and failure leaves the file and the issue as they were.

#include "core/guard/PathAccessGuard.h"
#include "core/ui/AppNotice.h"
#include "core/ui/NoticeBar.h"
#include "database/access/AppDatabase.h"
#include "servers/matchcheck/IssueFileRename.h"
#include "servers/matchcheck/IssueStore.h"
#include "servers/matchcheck/ui/MatchCheckerScreen.h"
#include "servers/matchcheck/ui/MatchIssueModel.h"
#include "tests/database/access/DbTestHelpers.h"
#include "tests/support/FixedAllowedRoots.h"
#include "tests/support/TestSupport.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPromise>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>

namespace pel::matchcheck {
namespace {

// Missing folders are made first. An existing file is cut back to the single byte, so a test may
// call this again to restore a file. The result is false if the file could not be opened or
// written.
bool touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write("x") == 1;
}

// The suggestion is cleaned before it is joined to the current folder, so whatever it contains,
// the target stays beside the original file.
TEST(IssueRenameTarget, TheCleanedNameInTheSameFolder)
{
    struct Case {
        QString current;
        QString suggested;
        std::optional<QString> target;
    };
    // In "../b.mkv" the slash is removed and the leading dots go too, leaving b.mkv; "sub/b.mkv"
    // becomes subb.mkv in the same folder. A file directly under the root gives "/b.mkv" without a
    // doubled slash. Where nothing is left of the name there is no target at all.
    const QList<Case> cases{
        {QStringLiteral("/tv/Show/a.mkv"), QStringLiteral("Show - S01E02.mkv"),
         QStringLiteral("/tv/Show/Show - S01E02.mkv")},
        // Separators cannot lead out of the folder.
        {QStringLiteral("/tv/Show/a.mkv"), QStringLiteral("../b.mkv"), QStringLiteral("/tv/Show/b.mkv")},
        {QStringLiteral("/tv/Show/a.mkv"), QStringLiteral("sub/b.mkv"), QStringLiteral("/tv/Show/subb.mkv")},
        {QStringLiteral("/a.mkv"), QStringLiteral("b.mkv"), QStringLiteral("/b.mkv")},
        // A name that cleans to nothing renames nothing.
        {QStringLiteral("/tv/Show/a.mkv"), QStringLiteral("..."), std::nullopt},
        {QStringLiteral("/tv/Show/a.mkv"), QStringLiteral("/:*?"), std::nullopt},
        {QStringLiteral("/tv/Show/a.mkv"), QString(), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(issueRenameTarget(c.current, c.suggested), c.target) << c.suggested.toStdString();
}

TEST(IssueRenameTarget, AnythingElseAtTheNewPathTakesTheName)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("a.mkv"));
    ASSERT_TRUE(touch(file));
    ASSERT_TRUE(touch(dir.filePath(QStringLiteral("taken.mkv"))));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.mkv")));
    // The link points at a file that does not exist. A plain existence check follows the link and
    // reports nothing there, yet the name is in use.
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("nowhere")), dir.filePath(QStringLiteral("dangling.mkv"))));
    EXPECT_FALSE(isOtherEntryAt(file, dir.filePath(QStringLiteral("free.mkv"))));
    // The file itself does not count as another entry, so a target equal to the current path is
    // not taken for a clash.
    EXPECT_FALSE(isOtherEntryAt(file, file));
    // The same file written with "/./" must also be recognised, so comparing the two paths as text
    // would not do.
    EXPECT_FALSE(isOtherEntryAt(file, dir.path() + QStringLiteral("/./a.mkv")));
    EXPECT_TRUE(isOtherEntryAt(file, dir.filePath(QStringLiteral("taken.mkv"))));
    EXPECT_TRUE(isOtherEntryAt(file, dir.filePath(QStringLiteral("folder.mkv"))));
    EXPECT_TRUE(isOtherEntryAt(file, dir.filePath(QStringLiteral("dangling.mkv"))));
}

// Each test works on a real file in a temporary folder and a real database. The question to the
// user and the library's follow-up step are replaced by lambdas that note what they were given, so
// a test can check both what happened and what was never reached.
class IssueRename : public ::testing::Test {
public:  // the case tables set the fixture up through a reference to it
    IssueRename()
    {
        MatchCheckerLinks links;
        links.database = db.database.get();
        // With no saved servers, the scan a screen starts on opening has nothing to ask and adds
        // no issues of its own.
        links.savedServers = []() -> QCoro::Task<QList<SavedServer>> { co_return QList<SavedServer>(); };
        checker = std::make_unique<MatchChecker>(std::move(links));
        checker->setTab(MatchCheckerTab::vsLocal);
        // The file starts as S01E03. The target has the name that saveIssue suggests by default,
        // in the same folder, so the two have to be changed together.
        local = dir.filePath(QStringLiteral("Show/Season 1/Show - S01E03.mkv"));
        target = dir.filePath(QStringLiteral("Show/Season 1/Show - S01E02.mkv"));
        touch(local);
    }

    // Every call builds a fresh set, which a test may alter before it makes its screen. The
    // lambdas hold pointers into the fixture, so a screen must be gone before the fixture is.
    MatchCheckerScreenLinks links()
    {
        MatchCheckerScreenLinks l;
        l.checker = checker.get();
        db::AppDatabase* database = db.database.get();
        l.openComparisonIssues = [database] { return readOpenComparisonIssues(*database); };
        l.store = &store;
        // The question is noted as title, text and button label joined by "|". Then beforeAnswer
        // runs, which lets a case change the disk while the question is still open, and only then
        // is the answer given.
        l.confirm = [this](QString title, QString text, QString confirm) -> QCoro::Task<bool> {
            asked << title + u'|' + text + u'|' + confirm;
            if (beforeAnswer)
                beforeAnswer();
            co_return answer;
        };
        // Nothing is written to Track Record here. The move is noted, and the returned value tells
        // the screen whether an entry was saved.
        l.followRename = [this](QString from, QString to) -> QCoro::Task<bool> {
            followed << from + QStringLiteral(" -> ") + to;
            co_return recorded;
        };
        return l;
    }

    // The server says S01E03, as the file name does, and PEL says S01E02, as the suggested name
    // does. The server's path under /data is not on the test computer, so without a usable local
    // path the file counts as gone unless a test changes filePath.
    ServerMatchIssue saveIssue(std::optional<QString> localPath,
                               QString suggested = QStringLiteral("Show - S01E02.mkv"))
    {
        ServerMatchIssue issue;
        issue.filePath = QStringLiteral("/data/tv/Show/Season 1/Show - S01E03.mkv");
        issue.serverType = QStringLiteral("plex");
        issue.serverName = QStringLiteral("Den");
        issue.serverGuid = QStringLiteral("77");
        issue.serverTitle = QStringLiteral("Show");
        issue.serverSeason = 1;
        issue.serverEpisode = 3;
        issue.localTitle = QStringLiteral("Show");
        issue.localSeason = 1;
        issue.localEpisode = 2;
        issue.localFilePath = std::move(localPath);
        issue.suggestedName = suggested;
        issue.issueType = QStringLiteral("se_mismatch");
        issue.status = QStringLiteral("open");
        // The id given by the store is kept in the returned copy, so a rename started with that
        // copy can update the stored row.
        issue.id = test::await(store.saveIssue(issue));
        return issue;
    }
    // The file name column is taken from the path, while the display path is given separately,
    // because a rename has to update all three.
    void insertEpisode(const QString& path, const QString& display)
    {
        db::Values args;
        args.push_back(db::Value(path));
        args.push_back(db::Value(QFileInfo(path).fileName()));
        args.push_back(db::Value(display));
        const std::optional<db::TableUpdate> unannounced;
        test::await(db.database->execute(
            QStringLiteral("INSERT INTO library_episodes (file_path, file_name, display_path, extension, file_size, "
                           "show_name, season, episode, added_at) VALUES (?, ?, ?, '.mkv', 1, 'Show', 1, 2, "
                           "1700000000)"),
            args, unannounced));
    }
    // No display path is set, so a test can check that a rename does not invent one.
    void insertFilm(const QString& path)
    {
        db::Values args;
        args.push_back(db::Value(path));
        const std::optional<db::TableUpdate> unannounced;
        test::await(db.database->execute(QStringLiteral("INSERT INTO library_movies (file_path, file_name, extension, "
                                                        "file_size, title, added_at) VALUES (?, 'x.mkv', '.mkv', 1, "
                                                        "'Show', 1700000000)"),
                                         args, unannounced));
    }
    // Reads the issue with the lowest id. Tests that save several in turn must delete the earlier
    // ones first, and at least one has to exist.
    QString status()
    {
        return test::await(db.database->selectRecords<ServerMatchIssue>(QStringLiteral("ORDER BY id"))).front().status;
    }
    // Each bar as its title, then the texts of its content, one per line.
    QStringList notices(QWidget* screen)
    {
        QStringList out;
        // The bars sit on an overlay over the widget named match-body. If there is no overlay yet,
        // the list is simply empty.
        if (NoticeOverlay* overlay = NoticeOverlay::of(screen->findChild<QWidget*>(QStringLiteral("match-body"))))
            for (NoticeBar* bar : overlay->bars()) {
                QString text = bar->title();
                if (bar->content()) {
                    // Only labels directly inside the content are read, so text inside nested
                    // widgets is not picked up twice. Error texts are collected by the loop after
                    // this one.
                    for (QLabel* label : bar->content()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
                        text += u'\n' + label->text();
                    for (CopyableErrorText* error : bar->content()->findChildren<CopyableErrorText*>())
                        text += u'\n' + error->text();
                }
                // findChildren does not return the widget it is called on, so content that is
                // itself a label has to be read separately. A bar without content gives a null
                // cast and adds nothing.
                if (auto* own = qobject_cast<QLabel*>(bar->content()))
                    text += u'\n' + own->text();
                out << text;
            }
        return out;
    }
    // The first bar with this title counts. Without one the result is nullopt, which makes a
    // comparison with an expected severity fail instead of passing by chance.
    std::optional<NoticeSeverity> severityOf(QWidget* screen, const QString& title)
    {
        if (NoticeOverlay* overlay = NoticeOverlay::of(screen->findChild<QWidget*>(QStringLiteral("match-body"))))
            for (NoticeBar* bar : overlay->bars())
                if (bar->title() == title)
                    return bar->severity();
        return std::nullopt;
    }

    // Members are destroyed in reverse order: the checker and the store go before the database
    // they point to, and the temporary folder goes last.
    QTemporaryDir dir;
    dbtest::StartupDatabase db;
    ServerMatchChecker store{*db.database};
    std::unique_ptr<MatchChecker> checker;
    QString local;
    QString target;
    QStringList asked;
    QStringList followed;
    // By default the user agrees and Track Record takes the entry, so a test only sets what
    // departs from that.
    bool answer = true;
    bool recorded = true;
    std::function<void()> beforeAnswer;
};

// Follows the whole path from the row's button through the question to the file, the library row,
// the stored issue and the notice.
TEST_F(IssueRename, TheRowOffersItAndTheFileItsRowAndTheIssueFollow)
{
    const QString display = QStringLiteral("Shows/Show/Season 1/Show - S01E03.mkv");
    insertEpisode(local, display);
    insertFilm(local);  // the episode row is the one that follows
    const ServerMatchIssue issue = saveIssue(local);
    MatchCheckerScreen screen(links());
    screen.show();
    // The list is read asynchronously after the screen opens, so the rows below exist only once
    // the count has reached 1.
    QTRY_COMPARE_WITH_TIMEOUT(screen.comparisonModel().issueCount(), 1, 5000);
    MatchIssueModel& model = screen.comparisonModel();
    int row = -1;
    // Not every row of the model need carry an issue, so the one that does is searched for. There
    // is only one issue, so the last hit is the right row.
    for (int r = 0; r < model.rowCount(); ++r)
        if (model.issueAt(model.index(r)))
            row = r;
    ASSERT_GE(row, 0);
    // The file name agrees with the server, so renaming is the recommendation.
    const RowButtons buttons = screen.rowButtons(model.index(row));
    ASSERT_FALSE(buttons.buttons.isEmpty());
    EXPECT_EQ(buttons.buttons.front().action, RowAction::renameFile);
    EXPECT_EQ(buttons.buttons.front().label, QStringLiteral("Rename the file"));
    EXPECT_TRUE(buttons.buttons.front().primary);
    EXPECT_EQ(buttons.buttons.front().tooltip,
              QStringLiteral("Renames the file on disk to Show - S01E02.mkv. Your server keeps its own match. Undo it "
                             "from Track Record."));

    // The press only starts the rename. The status is the thing to wait for, since the question,
    // the move and the database work follow later.
    screen.pressRow(model.index(row), RowAction::renameFile);
    QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("renamed"), 5000);
    EXPECT_EQ(asked,
              QStringList{QStringLiteral("Rename file|Current: Show - S01E03.mkv\nNew: Show - S01E02.mkv|Rename")});
    EXPECT_FALSE(QFileInfo::exists(local));
    EXPECT_TRUE(QFileInfo::exists(target));
    EXPECT_EQ(followed, QStringList{local + QStringLiteral(" -> ") + target});
    const QList<db::LibraryEpisode> episodes = test::await(db.database->selectRecords<db::LibraryEpisode>());
    // Still one row: the existing episode was updated, not joined by a second one under the new
    // name.
    ASSERT_EQ(episodes.size(), 1);
    EXPECT_EQ(episodes.front().filePath, target);
    EXPECT_EQ(episodes.front().fileName, QStringLiteral("Show - S01E02.mkv"));
    // Only the last part of the display path changes; the folders in front of it stay, although
    // they differ from those on disk.
    EXPECT_EQ(episodes.front().displayPath, QStringLiteral("Shows/Show/Season 1/Show - S01E02.mkv"));
    // The film row has the same path but keeps the old one, because the episode row was found and
    // only one row follows the file.
    EXPECT_EQ(test::await(db.database->selectRecords<db::LibraryMovie>()).front().filePath, local);
    QTRY_VERIFY_WITH_TIMEOUT(notices(&screen).contains(QStringLiteral("Renamed to Show - S01E02.mkv")), 5000);
    EXPECT_EQ(severityOf(&screen, QStringLiteral("Renamed to Show - S01E02.mkv")), NoticeSeverity::Success);
    // The renamed issue leaves the open list.
    QTRY_COMPARE_WITH_TIMEOUT(screen.comparisonModel().issueCount(), 0, 5000);
    (void)issue;
}

// A slow read can carry rows from before the rename and arrive after newer ones. Such an outdated
// result must be dropped, or a renamed issue would reappear in the list.
TEST_F(IssueRename, AListReadBeforeTheRenameButEndingAfterItDoesNotBringTheIssueBack)
{
    insertFilm(local);
    const ServerMatchIssue issue = saveIssue(local);
    MatchCheckerScreenLinks l = links();
    // The second read (the one after the opening scan) takes its rows at once
    // and is held until after the rename has been read again.
    auto gate = std::make_shared<QPromise<void>>();
    // Once started, the promise keeps whoever waits on its future suspended until finish() is
    // called further down.
    gate->start();
    // The counter and the flag are captured by reference, so both are declared before the screen
    // and outlive it.
    int reads = 0;
    bool lateOneEnded = false;
    const auto read = l.openComparisonIssues;
    l.openComparisonIssues = [&reads, &lateOneEnded, read, gate]() -> QCoro::Task<QList<ServerMatchIssue>> {
        // The number is copied because reads goes on rising while this call is suspended; testing
        // reads itself later could give another read's number.
        const int n = ++reads;
        // The rows are fetched before the wait, so the held read still carries the issue as open.
        const QList<ServerMatchIssue> rows = co_await read();
        if (n == 2) {
            co_await gate->future();
            lateOneEnded = true;
        }
        co_return rows;
    };
    MatchCheckerScreen screen(l);
    screen.show();
    // The rename may only start once the second read is under way; otherwise that read could see
    // the new status and prove nothing.
    QTRY_COMPARE_WITH_TIMEOUT(reads, 2, 5000);
    ASSERT_EQ(screen.comparisonModel().issueCount(), 1);
    // The rename is called directly and awaited, so its own fresh read of the list is done before
    // the count is checked.
    test::await(screen.renameIssueFile(issue));
    ASSERT_EQ(status(), QStringLiteral("renamed"));
    EXPECT_EQ(screen.comparisonModel().issueCount(), 0);
    gate->finish();
    // The held read now ends with its old row. Waiting for the flag makes sure the last check
    // comes after that and not before.
    QTRY_VERIFY_WITH_TIMEOUT(lateOneEnded, 5000);
    EXPECT_EQ(screen.comparisonModel().issueCount(), 0);
}

// A failed Track Record entry does not roll the rename back. The file, the issue and the library
// row all move on, and only the notice turns into a warning that the change cannot be undone in
// the app.
TEST_F(IssueRename, WithoutATrackRecordEntryTheRenameStandsAndTheNoticeWarns)
{
    recorded = false;
    insertFilm(local);
    const ServerMatchIssue issue = saveIssue(local);
    MatchCheckerScreen screen(links());
    screen.show();
    test::await(screen.renameIssueFile(issue));
    EXPECT_TRUE(QFileInfo::exists(target));
    EXPECT_EQ(status(), QStringLiteral("renamed"));
    // There is no episode row this time, so the film row is the one that follows the file.
    const QList<db::LibraryMovie> films = test::await(db.database->selectRecords<db::LibraryMovie>());
    EXPECT_EQ(films.front().filePath, target);
    // A row that had no display path must not gain one from the rename.
    EXPECT_FALSE(films.front().displayPath);
    EXPECT_TRUE(
        notices(&screen).contains(QStringLiteral("Renamed to Show - S01E02.mkv\nThe change could not be saved "
                                                 "to Track Record, so it cannot be undone from inside the "
                                                 "app.")));
    EXPECT_EQ(severityOf(&screen, QStringLiteral("Renamed to Show - S01E02.mkv")), NoticeSeverity::Warning);
}

TEST_F(IssueRename, WithoutALocalPathTheServersPathIsRenamedAndARowlessFileIsFine)
{
    // The server's path is on this computer: no library row, nothing saved there.
    const QString serverPath = dir.filePath(QStringLiteral("srv/Show - S01E03.mkv"));
    ASSERT_TRUE(touch(serverPath));
    // The local path is present but empty, which has to count the same as having none.
    ServerMatchIssue issue = saveIssue(QString());
    // Only this copy gets the real path; the stored row keeps the one under /data. The rename goes
    // by the issue it is handed and finds the stored row by its id.
    issue.filePath = serverPath;
    MatchCheckerScreen screen(links());
    screen.show();
    test::await(screen.renameIssueFile(issue));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("srv/Show - S01E02.mkv"))));
    EXPECT_EQ(status(), QStringLiteral("renamed"));
    // A file the library does not know is renamed without a row being created for it.
    EXPECT_TRUE(test::await(db.database->selectRecords<db::LibraryEpisode>()).isEmpty());
}

// Each case starts from the same clean state and changes one thing. Whatever stops the rename, the
// library step must not be called and the issue must stay open.
TEST_F(IssueRename, RefusalsLeaveTheFileAndTheIssueAlone)
{
    struct Case {
        const char* name;
        // The case is applied after the issue has been saved and the links built, so it can alter
        // the disk, the handed copy of the issue or the links before a screen exists.
        std::function<void(IssueRename&, ServerMatchIssue&, MatchCheckerScreenLinks&)> setUp;
        QString notice;  // the title, then each line of its text; empty: none at all
        bool asks;
    };
    const QString gone =
        QStringLiteral("This file is no longer on this computer\nScan servers again to clear it, or choose Ignore.");
    const QString taken = QStringLiteral(
        "Another file is already called \"Show - S01E02.mkv\" in that folder, so nothing was renamed.\nRename or move "
        "that file first, then try again.");
    // The links hold only a plain pointer to the guard, so it lives out here, beyond every screen
    // of the loop.
    auto guard = std::make_shared<PathAccessGuard>();
    const QList<Case> cases{
        {"file gone", [](IssueRename& t, ServerMatchIssue&, MatchCheckerScreenLinks&) { QFile::remove(t.local); }, gone,
         false},
        {"no local path and the server's path is not here",
         [](IssueRename&, ServerMatchIssue& issue, MatchCheckerScreenLinks&) { issue.localFilePath = QString(); }, gone,
         false},
        {"outside the allowed folders",
         [guard](IssueRename& t, ServerMatchIssue&, MatchCheckerScreenLinks& l) {
             // The only allowed folder is a sibling named elsewhere, so both the file and its new
             // name lie outside it.
             guard->setRootsSource(
                 std::make_shared<test::FixedAllowedRoots>(QStringList{t.dir.filePath(QStringLiteral("elsewhere"))}));
             // The roots have to be loaded before the screen uses the guard, as the case depends
             // on the new source being in force.
             test::await(guard->loadAllowedRoots());
             l.guard = guard.get();
         },
         QStringLiteral("File is outside allowed directories"), false},
        {"a name that cleans to nothing",
         [](IssueRename&, ServerMatchIssue& issue, MatchCheckerScreenLinks&) {
             issue.suggestedName = QStringLiteral("...");
         },
         QString(), false},
        {"a folder already has the name",
         [](IssueRename& t, ServerMatchIssue&, MatchCheckerScreenLinks&) { QDir().mkpath(t.target); }, taken, false},
        {"the name was taken while the user was asked",
         [](IssueRename& t, ServerMatchIssue&, MatchCheckerScreenLinks&) {
             // The name is free when the question is asked and taken once it is answered, so the
             // target has to be checked again after the user agrees.
             t.beforeAnswer = [&t] { touch(t.target); };
         },
         taken, true},
        {"the user cancels", [](IssueRename& t, ServerMatchIssue&, MatchCheckerScreenLinks&) { t.answer = false; },
         QString(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        asked.clear();
        followed.clear();
        answer = true;
        beforeAnswer = nullptr;
        // An earlier case may have left either a file or a folder at the target. This call removes
        // a file and the next one a folder; each does nothing when the other kind is there.
        QFile::remove(target);
        QDir(target).removeRecursively();
        touch(local);
        // The status helper reads the oldest issue, so one left from an earlier case would be
        // checked in place of the new one.
        test::await(db.database->execute(QStringLiteral("DELETE FROM server_match_issues"), db::Values(),
                                         std::optional<db::TableUpdate>()));
        ServerMatchIssue issue = saveIssue(local);
        MatchCheckerScreenLinks l = links();
        c.setUp(*this, issue, l);
        // A folder made by the case, or a file created during the question, is meant to be at the
        // target afterwards, so its absence is checked only in the other cases. For a cancelled
        // question, the check that the local file is still there shows that nothing moved.
        const bool keepsTarget = QFileInfo(target).isDir() || c.asks;
        // Noted before the rename because the "file gone" case has already removed the file; the
        // check is that nothing changed, not that the file exists.
        const bool hadFile = QFileInfo::exists(local);
        {
            MatchCheckerScreen screen(l);
            screen.show();
            test::await(screen.renameIssueFile(issue));
            // The tab's first scan may say its own outcome beside the rename's.
            QStringList shown = notices(&screen);
            // Notices of the opening scan are filtered out by how they begin. Anything else stays
            // in, so an unexpected message from the rename makes the case fail.
            shown.removeIf([](const QString& n) {
                return n.startsWith(QStringLiteral("Nothing changed")) ||
                       n.startsWith(QStringLiteral("Scan finished")) ||
                       n.startsWith(QStringLiteral("No match issues found")) || n.startsWith(QStringLiteral("Found "));
            });
            // An empty expectation demands silence: neither a name that cleans to nothing nor a
            // cancelled question may show a notice.
            EXPECT_EQ(shown, c.notice.isEmpty() ? QStringList() : QStringList{c.notice});
        }
        // Reasons known beforehand must refuse without asking; only the two cases that turn on the
        // question itself may show it.
        EXPECT_EQ(asked.size(), c.asks ? 1 : 0);
        EXPECT_TRUE(followed.isEmpty());
        EXPECT_EQ(QFileInfo::exists(local), hadFile);
        if (!keepsTarget) {
            EXPECT_FALSE(QFileInfo::exists(target));
        }
        EXPECT_EQ(status(), QStringLiteral("open"));
    }
}

// The rename call reports the same error both times. What the user is told to do next depends only
// on whether the file is still on disk afterwards.
TEST_F(IssueRename, AFailedRenameSaysWhatToDoByWhetherTheFileIsStillThere)
{
    insertFilm(local);
    struct Case {
        const char* name;
        bool removeSource;
        QString nextStep;
    };
    const QList<Case> cases{
        {"refused", false, QStringLiteral("Check the file is not open in another program, then try again.")},
        {"gone meanwhile", true,
         QStringLiteral("This file is no longer on this computer. Scan servers again to clear it, or choose Ignore.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The second case deletes the file, and the first leaves it in place, so it is put back or
        // rewritten for each round.
        touch(local);
        test::await(db.database->execute(QStringLiteral("DELETE FROM server_match_issues"), db::Values(),
                                         std::optional<db::TableUpdate>()));
        const ServerMatchIssue issue = saveIssue(local);
        MatchCheckerScreenLinks l = links();
        const QString source = local;
        const bool removeSource = c.removeSource;
        // This replaces the real rename and fails with EACCES. Deleting the source inside the call
        // makes the file vanish after the earlier checks have passed, which they would not do if
        // it were removed sooner.
        l.renameFile = [source, removeSource](const QString&, const QString&) {
            if (removeSource)
                QFile::remove(source);
            return FsResult{EACCES};
        };
        MatchCheckerScreen screen(l);
        screen.show();
        test::await(screen.renameIssueFile(issue));
        // The tab's first scan says its own outcome beside it.
        QStringList shown = notices(&screen);
        // Keeps only the rename's own notice; the size check below then shows that it was raised
        // exactly once.
        shown.removeIf([](const QString& n) { return !n.startsWith(QStringLiteral("Could not rename")); });
        ASSERT_EQ(shown.size(), 1);
        // The order is fixed: the title, then what to do next, then the technical cause on a later
        // line.
        EXPECT_TRUE(shown.front().startsWith(QStringLiteral("Could not rename this file\n") + c.nextStep + u'\n'))
            << shown.front().toStdString();
        EXPECT_TRUE(shown.front().contains(FsResult{EACCES}.message()));
        // The library step may only hear of moves that took place, and the library row likewise
        // keeps the old path.
        EXPECT_TRUE(followed.isEmpty());
        EXPECT_EQ(status(), QStringLiteral("open"));
        EXPECT_EQ(test::await(db.database->selectRecords<db::LibraryMovie>()).front().filePath, local);
    }
}

// Two reasons are tried separately for not offering the button: the file is missing, or there is
// no step to tell the library about the move.
TEST_F(IssueRename, AGoneFileOrAMissingRenameStepOffersNoRename)
{
    const ServerMatchIssue issue = saveIssue(dir.filePath(QStringLiteral("nowhere/x.mkv")));
    MatchCheckerScreenLinks l = links();
    {
        MatchCheckerScreen screen(l);
        MatchIssueModel& model = screen.comparisonModel();
        // Neither screen in this test is shown; the list has to fill without that.
        QTRY_COMPARE_WITH_TIMEOUT(model.issueCount(), 1, 5000);
        int row = -1;
        for (int r = 0; r < model.rowCount(); ++r)
            if (model.issueAt(model.index(r)))
                row = r;
        ASSERT_GE(row, 0);
        // Whether the file exists is found out separately from reading the list, so the buttons
        // are only meaningful once the model has marked the row.
        QTRY_VERIFY_WITH_TIMEOUT(model.localFileMissing(model.index(row)), 5000);
        for (const RowButton& b : screen.rowButtons(model.index(row)).buttons)
            EXPECT_NE(b.action, RowAction::renameFile);
    }
    test::await(db.database->execute(QStringLiteral("DELETE FROM server_match_issues"), db::Values(),
                                     std::optional<db::TableUpdate>()));
    // This file does exist, so in the second half the missing step is the only thing that can hold
    // the button back.
    saveIssue(local);
    // Without this step a rename would leave the library unaware of the new path, so the action is
    // withheld altogether instead of failing when pressed.
    l.followRename = nullptr;
    MatchCheckerScreen screen(l);
    MatchIssueModel& model = screen.comparisonModel();
    QTRY_COMPARE_WITH_TIMEOUT(model.issueCount(), 1, 5000);
    // All rows are checked, not just the one with the issue, because no row at all may offer the
    // action.
    for (int r = 0; r < model.rowCount(); ++r)
        for (const RowButton& b : screen.rowButtons(model.index(r)).buttons)
            EXPECT_NE(b.action, RowAction::renameFile);
    (void)issue;
}

}  // namespace
}  // namespace pel::matchcheck
