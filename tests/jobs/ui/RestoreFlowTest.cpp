// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/settings/PreferenceKey.h"
#include "core/settings/PreferencesAccess.h"
#include "core/ui/NoticeBar.h"
#include "database/access/AppDatabase.h"
#include "database/access/DbConnection.h"
#include "jobs/backup/BackupContainer.h"
#include "jobs/backup/BackupPruning.h"
#include "jobs/backup/LibraryBackupWriter.h"
#include "jobs/ui/RestoreFlow.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include <deque>

using namespace pel;
using namespace pel::backup;

namespace {

// Runs the whole restore flow against a real database in a temporary folder, with the real dialogs
// answered by a script. RestoreFlowTest owns the database, preferences, gate and backup writer and
// hands them to the flow through links(). DialogScript watches for dialogs on a timer while the
// flow is awaited, so it must exist before the flow starts; otherwise nobody would answer.
// Afterwards the tests look at the database rows, the backup made before the restore, and the
// notices on screen.
const QString kThisComputer = QStringLiteral("AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=");
// Differs from the key the fixture gives as its own, so a backup written with it can't be opened
// without asking.
const QString kOtherComputer = QStringLiteral("ISEhISEhISEhISEhISEhISEhISEhISEhISEhISEhISE=");

// Answers the flow's dialogs in order, as a user would, and notes what each showed.
class DialogScript : public QObject {
public:
    // One step answers one showing of a dialog, so a key dialog that comes back needs a further
    // step. R::None stands for closing the dialog.
    struct Step {
        QString title;  // the dialog expected
        ContentDialog::Result answer;
        std::optional<QString> typedKey;  // typed into the key field first
    };
    // Polling starts here and needs a running event loop, which the waiting in test::await
    // provides.
    explicit DialogScript(std::deque<Step> steps) : m_steps(std::move(steps))
    {
        m_timer.setInterval(5);
        connect(&m_timer, &QTimer::timeout, this, [this] { poll(); });
        m_timer.start();
    }
    QStringList seen;         // titles, in order
    QStringList errorsShown;  // the key dialog's error line at each showing
    QStringList keysKept;     // the key field at each showing
    QStringList texts;        // the confirmation's text

private:
    // Picks up at most one new dialog per tick. m_last keeps a dialog that is already waiting for
    // its answer from being picked up again 5 ms later.
    void poll()
    {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* d = qobject_cast<ContentDialog*>(w);
            if (!d || !d->isVisible() || d == m_last)
                continue;
            m_last = d;
            // Answers after this tick has ended. With the dialog as the context, Qt drops the call
            // if the dialog is destroyed first.
            QTimer::singleShot(0, d, [this, d] { answer(d); });
            return;
        }
    }
    void answer(ContentDialog* d)
    {
        seen << d->title();
        if (auto* key = qobject_cast<RecoveryKeyDialog*>(d)) {
            // A hidden error line is noted as an empty string, so errorsShown and keysKept keep
            // one entry per showing and can be read by the same index.
            errorsShown << (key->errorLine()->isVisibleTo(d) ? key->errorLine()->text() : QString());
            keysKept << key->keyField()->text();
        }
        // The text is found by how it begins, as the dialog's other labels are of no interest
        // here.
        if (d->title() == QStringLiteral("Replace your library?"))
            for (QLabel* l : d->findChildren<QLabel*>())
                if (l->text().startsWith(QStringLiteral("This backup holds")))
                    texts << l->text();
        // A dialog beyond the script is closed, so the flow ends and the test fails on its checks
        // instead of hanging. Its title is already in seen.
        if (m_steps.empty()) {
            d->reject();
            return;
        }
        const Step step = m_steps.front();
        // Taken off before the click, because the click lets the flow go on to its next dialog.
        m_steps.pop_front();
        // A wrong title is reported, but the answer is still given so that the flow can finish.
        EXPECT_EQ(d->title(), step.title);
        // No typedKey leaves the field as it is, while an empty string clears it. The test with
        // another computer's backup uses the second case.
        if (auto* key = qobject_cast<RecoveryKeyDialog*>(d); key && step.typedKey)
            key->keyField()->setText(*step.typedKey);
        m_last = nullptr;  // the key dialog shows again as the same object
        if (step.answer == ContentDialog::Result::Primary)
            d->primaryButton()->click();
        else if (step.answer == ContentDialog::Result::Secondary)
            d->secondaryButton()->click();
        else
            d->reject();
    }
    std::deque<Step> m_steps;
    QTimer m_timer;
    // Becomes null when the dialog is destroyed, so a later dialog at the same address isn't taken
    // for the old one.
    QPointer<ContentDialog> m_last;
};

class RestoreFlowTest : public ::testing::Test {
protected:
    RestoreFlowTest()
    {
        db::DatabaseOpenConfig config;
        config.locations = {dir.filePath(QStringLiteral("app")), dir.filePath(QStringLiteral("docs")),
                            dir.filePath(QStringLiteral("old"))};
        config.store = &store;
        config.timings = {std::chrono::milliseconds(50), std::chrono::milliseconds(1)};
        database = std::make_shared<db::AppDatabase>(db::createLazyDatabaseConnection(config));
        // Decides where the backup before a restore is put; undoBackups() looks below this same
        // folder.
        test::await(TextPreference("vtb_backup_folder").store(prefs, backups()));
        screen.resize(800, 500);
        screen.show();
    }
    // Closes the database while the members it was built from, such as the folder and the store,
    // still exist.
    ~RestoreFlowTest() override { database->close(); }

    QString backups() const { return dir.filePath(QStringLiteral("backups")); }
    // For queries that give one integer, such as count(*): it reads the first column of the first
    // row and doesn't check that there is one.
    qint64 count(const QString& sql) { return test::await(database->select(sql)).rows[0][0].integer(); }
    // The prefix becomes the folder in the path, as in /old/0.mkv to /old/2.mkv for three. Tests
    // use it to tell the rows of a backup from those added later.
    void addEpisodes(const QString& prefix, int n)
    {
        for (int i = 0; i < n; ++i)
            test::await(database->execute(
                QStringLiteral(
                    "INSERT INTO library_episodes (file_path, file_name, extension) VALUES (?, 'e', '.mkv')"),
                {QStringLiteral("/%1/%2.mkv").arg(prefix).arg(i)}));
    }
    // Built at first use and then shared, so backUpNow() and the flow write through the same
    // object. The key is looked up at call time from computerKey.
    LibraryBackupWriter& writer()
    {
        if (!m_writer) {
            LibraryBackupWriter::Dependencies deps;
            deps.database = database.get();
            deps.preferences = &prefs;
            deps.databaseKeyText = [this]() -> QCoro::Task<std::optional<QString>> { co_return computerKey; };
            m_writer = std::make_unique<LibraryBackupWriter>(std::move(deps));
        }
        return *m_writer;
    }
    // A backup of the library as it is now, in a folder of its own.
    QString backUpNow(const std::optional<QString>& key)
    {
        // Goes to "made" and not to backups(), so a prepared backup is never counted among the
        // undo backups. The key is independent of computerKey, which lets a test write a backup as
        // another computer would.
        return test::await(
            writer().writeBackup(dir.filePath(QStringLiteral("made")), key, std::nullopt, BackupTrigger::manual));
    }
    RestoreFlowLinks links(const QString& chosen)
    {
        RestoreFlowLinks l;
        l.job.database = database.get();
        l.job.backups = &writer();
        l.job.preferences = &prefs;
        l.job.appDataFolder = dir.path();
        l.gate = &gate;
        l.computerKey = [this]() -> QCoro::Task<std::optional<QString>> { co_return computerKey; };
        // The folder and the file chooser give the same path; the script's button decides which of
        // them is asked. The path is captured by copy because the links outlive this call.
        l.chooseFolder = [chosen](QWidget*, QString) -> QCoro::Task<std::optional<QString>> { co_return chosen; };
        l.chooseFile = l.chooseFolder;
        return l;
    }
    void run(const QString& chosen) { test::await(restoreFromBackup(&screen, links(chosen))); }
    QStringList noticeTitles() const
    {
        QStringList out;
        for (QWidget* w : QApplication::allWidgets())
            if (auto* bar = qobject_cast<NoticeBar*>(w))
                out << bar->title();
        return out;
    }
    // Joins the texts of all labels in the bars with this title. The separator keeps a search from
    // matching across two labels.
    QString noticeText(const QString& title) const
    {
        QStringList out;
        for (QWidget* w : QApplication::allWidgets())
            if (auto* bar = qobject_cast<NoticeBar*>(w); bar && bar->title() == title)
                for (QLabel* l : bar->findChildren<QLabel*>())
                    out << l->text();
        return out.join(QLatin1Char('|'));
    }
    QStringList undoBackups() const
    {
        QStringList out;
        // Looks directly in "Before restore" without going deeper. If that folder was never made,
        // the list is empty, which the tests read as no undo backup.
        QDirIterator it(backups() + QStringLiteral("/Before restore"), {QStringLiteral("pel_backup_*")}, QDir::Dirs);
        while (it.hasNext())
            out << it.next();
        return out;
    }

    // Declared first and so destroyed last, after the database and the writer that use paths below
    // it.
    test::TempDir dir;
    test::InMemorySecureStore store;
    std::shared_ptr<db::AppDatabase> database;
    MemoryPreferences prefs;
    BackupOperationGate gate;
    std::optional<QString> computerKey = kThisComputer;
    QWidget screen;
    // Holds plain pointers to the database and the preferences; declared after both, it is
    // destroyed before them.
    std::unique_ptr<LibraryBackupWriter> m_writer;
};

using R = ContentDialog::Result;

TEST_F(RestoreFlowTest, ABackupOfThisComputerOpensWithoutAKeyAndReplacesTheLibrary)
{
    addEpisodes(QStringLiteral("old"), 3);
    const QString made = backUpNow(kThisComputer);
    addEpisodes(QStringLiteral("later"), 2);
    // There is no step for the key dialog: the backup was written with this computer's key, and
    // the comparison with seen would show an extra question.
    DialogScript script({{QStringLiteral("Restore from a backup"), R::Primary, {}},
                         {QStringLiteral("Replace your library?"), R::Primary, {}}});
    run(dir.filePath(QStringLiteral("made")));
    EXPECT_EQ(script.seen,
              (QStringList{QStringLiteral("Restore from a backup"), QStringLiteral("Replace your library?")}));
    ASSERT_EQ(script.texts.size(), 1);
    EXPECT_TRUE(
        script.texts[0].startsWith(QStringLiteral("This backup holds 3 episodes and 0 movies in 0 library "
                                                  "folders, made ")))
        << script.texts[0].toStdString();
    EXPECT_TRUE(script.texts[0].contains(QStringLiteral("It is the newest backup in the folder you chose: ") +
                                         QFileInfo(made).fileName() + QLatin1Char('.')));
    // Five episodes existed before the restore. A merge would leave 5; a replacement leaves the 3
    // from the backup and none under /later/.
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM library_episodes")), 3);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM library_episodes WHERE file_path LIKE '/later/%'")), 0);

    const QStringList undo = undoBackups();
    ASSERT_EQ(undo.size(), 1);
    EXPECT_EQ(readBackupManifest(undo[0]).value_or(Json())["trigger"], "before_restore");
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM audit_log_entries WHERE operation = 'backup_restore' AND "
                                   "details LIKE '%beforeRestore%'")),
              1);
    // The notice may come up after the flow itself has ended, so this waits up to five seconds.
    QTRY_VERIFY_WITH_TIMEOUT(noticeTitles().contains(QStringLiteral("Library restored")), 5000);
    EXPECT_TRUE(noticeText(QStringLiteral("Library restored"))
                    .contains(QStringLiteral("3 episodes and 0 movies from library_export.pel.enc. Your library as it "
                                             "was is saved in ") +
                              undo[0] + QStringLiteral("; restore that to go back.")));
}

TEST_F(RestoreFlowTest, ABackupOfAnotherComputerAsksForItsKeyUntilTheRightOneIsTyped)
{
    // Four episodes go into the backup and are then deleted, and one other is added. Ending with
    // exactly four, all under /theirs/, shows that the local one was replaced.
    addEpisodes(QStringLiteral("theirs"), 4);
    const QString made = backUpNow(kOtherComputer);
    test::await(database->execute(QStringLiteral("DELETE FROM library_episodes")));
    addEpisodes(QStringLiteral("mine"), 1);
    // Secondary chooses a file, where the first test chose a folder. The key dialog then appears
    // three times: for a wrong key, for an empty field and for the right key.
    DialogScript script({{QStringLiteral("Restore from a backup"), R::Secondary, {}},
                         {QStringLiteral("This backup is encrypted"), R::Primary, QStringLiteral("wrong key")},
                         {QStringLiteral("This backup is encrypted"), R::Primary, QString()},
                         {QStringLiteral("This backup is encrypted"), R::Primary, kOtherComputer},
                         {QStringLiteral("Replace your library?"), R::Primary, {}}});
    run(QDir(made).filePath(kEncryptedExportName));
    ASSERT_EQ(script.errorsShown.size(), 3);
    // Entries are noted when the dialog appears, so entry 1 shows the outcome of the first try and
    // entry 2 that of the second. The first showing has no error yet.
    EXPECT_EQ(script.errorsShown[0], QString());
    EXPECT_EQ(script.errorsShown[1], wrongKeyMessage());
    // The wrong text stays in the field, so the user can correct it instead of typing it again.
    EXPECT_EQ(script.keysKept[1], QStringLiteral("wrong key"));
    EXPECT_EQ(script.errorsShown[2],
              QStringLiteral("This backup is encrypted. Enter your backup recovery key to open it."));
    ASSERT_EQ(script.texts.size(), 1);
    // The user named the file, so the sentence about the newest backup in a folder doesn't belong
    // here.
    EXPECT_FALSE(script.texts[0].contains(QStringLiteral("newest backup")));
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM library_episodes WHERE file_path LIKE '/theirs/%'")), 4);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM library_episodes")), 4);
}

TEST_F(RestoreFlowTest, NothingIsReplacedUnlessTheUserConfirmsAndTheGateIsFree)
{
    addEpisodes(QStringLiteral("old"), 2);
    const QString made = backUpNow(std::nullopt);
    // Makes 3 episodes against 2 in the backup, so a count of 3 at the end of a case proves that
    // nothing was replaced.
    addEpisodes(QStringLiteral("later"), 1);
    struct Case {
        const char* name;
        std::deque<DialogScript::Step> steps;
        std::optional<BackupActivity> running;
        QString chosen;
        QString notice;  // none: no notice
    };
    const QString folder = dir.filePath(QStringLiteral("made"));
    const QString empty = dir.filePath(QStringLiteral("empty"));
    QDir().mkpath(empty);
    const std::vector<Case> cases = {
        {"source dialog cancelled", {{QStringLiteral("Restore from a backup"), R::None, {}}}, {}, folder, {}},
        {"confirmation cancelled",
         {{QStringLiteral("Restore from a backup"), R::Primary, {}},
          {QStringLiteral("Replace your library?"), R::None, {}}},
         {},
         folder,
         {}},
        {"a folder without backups",
         {{QStringLiteral("Restore from a backup"), R::Primary, {}}},
         {},
         empty,
         QStringLiteral("Nothing was restored")},
        {"a scheduled backup is running",
         {{QStringLiteral("Restore from a backup"), R::Primary, {}},
          {QStringLiteral("Replace your library?"), R::Primary, {}}},
         BackupActivity::scheduledBackup,
         folder,
         QStringLiteral("Wait a moment")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A bar from an earlier case could satisfy this case's title check. deleteLater() leaves
        // the widgets in place while the list is walked.
        for (QWidget* w : QApplication::allWidgets())
            if (qobject_cast<NoticeBar*>(w))
                w->deleteLater();
        QApplication::processEvents();
        // Takes the gate as another activity would. The script still answers both dialogs, so the
        // refusal comes after the user has confirmed.
        if (c.running)
            gate.tryStart(*c.running);
        DialogScript script(c.steps);
        run(c.chosen);
        // Frees the gate for the next case.
        gate.finish();
        EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM library_episodes")), 3);
        // A refused or cancelled restore must not leave an undo backup behind either.
        EXPECT_TRUE(undoBackups().isEmpty());
        if (!c.notice.isEmpty()) {
            QTRY_VERIFY_WITH_TIMEOUT(noticeTitles().contains(c.notice), 5000);
        }
        if (c.running) {
            EXPECT_TRUE(noticeText(c.notice).contains(
                QStringLiteral("A backup is being made right now. Try again when it has finished.")));
        }
    }
    (void)made;
}

TEST_F(RestoreFlowTest, RefusalsAreShownOnAScreenThatHadNoNoticeYet)
{
    // A window opened just now has shown no notice, so none has put up the
    // layer notices appear on; the refusal must still reach the user.
    const QString damaged = dir.write(QStringLiteral("cut/library_export.json"), QByteArray("\x1f\x8b\x08\x00cut", 7));
    struct Case {
        const char* name;
        QString chosen;
    };
    const Case cases[] = {
        {"a damaged file", damaged},
        {"a folder without backups", dir.filePath(QStringLiteral("cut"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new window for each case, as the fixture's screen may already have shown a notice.
        QWidget fresh;
        fresh.resize(800, 500);
        fresh.show();
        DialogScript script({{QStringLiteral("Restore from a backup"), R::Secondary, {}}});
        test::await(restoreFromBackup(&fresh, links(c.chosen)));
        QStringList titles;
        // Searches below this window alone, unlike noticeTitles(), so a notice on another window
        // doesn't count. It also doesn't wait: the notice has to be up when the flow returns.
        for (NoticeBar* bar : fresh.findChildren<NoticeBar*>())
            titles << bar->title();
        EXPECT_TRUE(titles.contains(QStringLiteral("Nothing was restored")))
            << titles.join(QLatin1Char(',')).toStdString();
    }
}

}  // namespace
