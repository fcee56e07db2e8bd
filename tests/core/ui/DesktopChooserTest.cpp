// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/DesktopChooser.h"
#include "tests/support/FakeFileChooserPortal.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDBusConnection>
#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLockFile>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <functional>

namespace pel {
namespace {

using test::FakeFileChooserPortal;

// The fake portal owns a well-known name on the session bus that the whole
// test run shares: tests that put it there, or need it absent, take turns.
struct PortalTurn {
    QLockFile lock{QDir::temp().filePath(QStringLiteral("pel-test-file-chooser-portal.lock"))};
    PortalTurn()
    {
        lock.setStaleLockTime(0);
        EXPECT_TRUE(lock.tryLock(120000));
    }
};

// A built-in dialog on screen now other than `other`, whatever window it is over.
QFileDialog* shownDialog(const QFileDialog* other = nullptr)
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget != other && widget->objectName() == QLatin1String("desktopChooserFallback") && widget->isVisible())
            return qobject_cast<QFileDialog*>(widget);
    return nullptr;
}

// One choice with no portal on the bus, answered by `answer` once its dialog shows.
std::optional<QString> chooseAnswering(QWidget* parent, ChooserRequest request,
                                       const std::function<void(QFileDialog*)>& answer,
                                       const QFileDialog* other = nullptr)
{
    request.portalCallLimit = std::chrono::milliseconds(2000);
    QTimer poll;
    bool seen = false;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (QFileDialog* dialog = shownDialog(other)) {
            poll.stop();
            seen = true;
            answer(dialog);
            // An answer that failed part way must not leave the choice waiting.
            if (dialog->isVisible())
                dialog->reject();
        }
    });
    poll.start(20);
    const std::optional<QString> chosen = test::await(chooseWithDesktop(parent, request));
    EXPECT_TRUE(seen);
    return chosen;
}

QString canonical(const QString& path)
{
    return QFileInfo(path).canonicalFilePath();
}

TEST(DesktopChooserTest, RequestPathFollowsThePortalsRule)
{
    EXPECT_EQ(portalRequestPath(QStringLiteral(":1.42"), QStringLiteral("pel7")),
              QStringLiteral("/org/freedesktop/portal/desktop/request/1_42/pel7"));
}

struct DesktopChooserPortalTest : ::testing::Test {
    PortalTurn turn;  // before the portal: held until the portal is gone
    FakeFileChooserPortal portal;
    void SetUp() override
    {
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no session bus (run through scripts/with-test-session.sh)";
        ASSERT_TRUE(portal.start());
    }
};

TEST_F(DesktopChooserPortalTest, FolderChoiceGoesThroughThePortal)
{
    portal.answerWith(QStringLiteral("/media/My Films"));
    const std::optional<QString> chosen =
        test::await(chooseFolder(nullptr, QStringLiteral("Select media folder"), QStringLiteral("/media")));
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(*chosen, QStringLiteral("/media/My Films"));
    ASSERT_EQ(portal.calls().size(), 1);
    const FakeFileChooserPortal::Call& call = portal.calls().first();
    EXPECT_EQ(call.method, QStringLiteral("OpenFile"));
    EXPECT_EQ(call.title, QStringLiteral("Select media folder"));
    EXPECT_TRUE(call.options.value(QStringLiteral("directory")).toBool());
    EXPECT_EQ(call.options.value(QStringLiteral("current_folder")).toByteArray(), QByteArray("/media\0", 7));
}

TEST_F(DesktopChooserPortalTest, AnswersThatGiveNoLocalPath)
{
    struct Case {
        const char* name;
        std::optional<QString> answer;
        std::optional<QString> uri;
    };
    const Case cases[] = {
        {"cancelled", std::nullopt, std::nullopt},
        {"remote place", std::nullopt, QStringLiteral("sftp://host/films")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        portal.answerWith(c.answer);
        if (c.uri)
            portal.answerWithUri(*c.uri);
        EXPECT_FALSE(test::await(chooseFolder(nullptr, QStringLiteral("Select folder"))).has_value());
    }
}

TEST_F(DesktopChooserPortalTest, SaveChoiceSuggestsTheNameAndPassesTheTypes)
{
    portal.answerWith(QStringLiteral("/home/u/pel-library-2025-03-05.json.gz"));
    const std::optional<QString> chosen = test::await(chooseFileToSave(
        nullptr, QStringLiteral("Save the library export"), QStringLiteral("pel-library-2025-03-05.json.gz"),
        {{QStringLiteral("Library export"), {QStringLiteral("*.json.gz")}}}));
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(*chosen, QStringLiteral("/home/u/pel-library-2025-03-05.json.gz"));
    const FakeFileChooserPortal::Call& call = portal.calls().last();
    EXPECT_EQ(call.method, QStringLiteral("SaveFile"));
    EXPECT_EQ(call.options.value(QStringLiteral("current_name")).toString(),
              QStringLiteral("pel-library-2025-03-05.json.gz"));
    EXPECT_TRUE(call.options.contains(QStringLiteral("filters")));
    EXPECT_FALSE(call.options.value(QStringLiteral("directory")).toBool());
}

TEST_F(DesktopChooserPortalTest, SeveralFilesAreAskedForAndAllComeBack)
{
    portal.answerWith(QStringLiteral("/in/a.mkv"));
    portal.alsoAnswerWith({QStringLiteral("/in/b.mkv"), QStringLiteral("/in/c.mkv")});
    const QStringList chosen = test::await(chooseFilesToOpen(nullptr, QStringLiteral("Pick file(s)")));
    EXPECT_EQ(chosen, (QStringList{"/in/a.mkv", "/in/b.mkv", "/in/c.mkv"}));
    EXPECT_TRUE(portal.calls().last().options.value(QStringLiteral("multiple")).toBool());
    // A single-file choice keeps asking for one.
    EXPECT_EQ(test::await(chooseFileToOpen(nullptr, QStringLiteral("Pick a file"))), QStringLiteral("/in/a.mkv"));
    EXPECT_FALSE(portal.calls().last().options.value(QStringLiteral("multiple")).toBool());
}

// Without a portal on the bus the chooser opens Qt's own dialog.
TEST(DesktopChooserFallbackTest, QtDialogStandsInWhenNoPortalAnswers)
{
    const PortalTurn turn;
    test::TempDir dir;
    const QString folder = dir.path();
    for (const bool accept : {true, false}) {
        SCOPED_TRACE(accept ? "accepted" : "cancelled");
        QWidget window;
        window.show();
        auto* poll = new QTimer(&window);
        bool seen = false;
        QObject::connect(poll, &QTimer::timeout, &window, [&] {
            auto* dialog = window.findChild<QFileDialog*>(QStringLiteral("desktopChooserFallback"));
            if (!dialog || !dialog->isVisible())
                return;
            seen = true;
            poll->stop();
            EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Choose a library root"));
            EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
            // Asked for no folder, it opens in the home folder, not the working one.
            EXPECT_EQ(QFileInfo(dialog->directory().absolutePath()).canonicalFilePath(),
                      QFileInfo(QDir::homePath()).canonicalFilePath());
            // The files it never shows are not looked into; folders look as they always do.
            const QFileIconProvider standard;
            const QFileInfo folderInfo(folder);
            ASSERT_NE(dialog->iconProvider(), nullptr);
            EXPECT_EQ(dialog->iconProvider()->type(folderInfo), standard.type(folderInfo));
            EXPECT_EQ(dialog->iconProvider()->icon(folderInfo).pixmap(16).toImage(),
                      standard.icon(folderInfo).pixmap(16).toImage());
            if (accept) {
                dialog->setDirectory(folder);
                QMetaObject::invokeMethod(dialog, "accept");
            } else {
                dialog->reject();
            }
        });
        poll->start(20);
        ChooserRequest request;
        request.title = QStringLiteral("Choose a library root");
        request.portalCallLimit = std::chrono::milliseconds(2000);
        const std::optional<QString> chosen = test::await(chooseWithDesktop(&window, request));
        EXPECT_TRUE(seen);
        // The finished dialog leaves its window within a few turns, and nothing stays on screen.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !window.findChild<QFileDialog*>(); }, 5000));
        EXPECT_EQ(shownDialog(), nullptr);
        if (accept) {
            ASSERT_TRUE(chosen.has_value());
            EXPECT_EQ(QFileInfo(*chosen).canonicalFilePath(), QFileInfo(folder).canonicalFilePath());
        } else {
            EXPECT_FALSE(chosen.has_value());
        }
    }
}

// Choices of a kind share one dialog, and each gets it as it asked for it,
// over its own window, whatever the choice before set or the user typed.
TEST(DesktopChooserFallbackTest, ChoicesInARowShareOneDialogEachSetUpAsAsked)
{
    const PortalTurn turn;
    test::TempDir dir;
    const QString films = QFileInfo(dir.write(QStringLiteral("films/a.mkv"))).absolutePath();
    const QString exportFile = dir.write(QStringLiteral("exports/library.json.gz"));
    const QString exports = QFileInfo(exportFile).absolutePath();
    QWidget first;
    first.show();
    auto* second = new QWidget;
    second->show();
    QPointer<QFileDialog> used;
    const QUrl place = QUrl::fromLocalFile(films);

    ChooserRequest folder;
    folder.title = QStringLiteral("Choose a library root");
    folder.startFolder = films;
    EXPECT_FALSE(chooseAnswering(&first, folder, [&](QFileDialog* dialog) {
                     used = dialog;
                     EXPECT_EQ(dialog->parentWidget(), &first);
                     // The user keeps a place in the sidebar and types a path, then cancels.
                     dialog->setSidebarUrls(dialog->sidebarUrls() << place);
                     dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(exports);
                     dialog->reject();
                 }).has_value());
    // Hidden and held by no window between choices.
    ASSERT_TRUE(used);
    EXPECT_FALSE(used->isVisible());
    EXPECT_EQ(used->parentWidget(), nullptr);

    ChooserRequest backup;
    backup.title = QStringLiteral("Choose a new backup folder");
    backup.startFolder = exports;
    const std::optional<QString> chosen = chooseAnswering(second, backup, [&](QFileDialog* dialog) {
        EXPECT_EQ(dialog, used.data());
        EXPECT_EQ(dialog->parentWidget(), second);
        // Modal over the window that asked, not the one before.
        ASSERT_NE(dialog->windowHandle(), nullptr);
        EXPECT_EQ(dialog->windowHandle()->transientParent(), second->windowHandle());
        EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
        EXPECT_EQ(dialog->windowTitle(), backup.title);
        EXPECT_EQ(canonical(dialog->directory().absolutePath()), canonical(exports));
        EXPECT_EQ(dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text(), QString());
        QMetaObject::invokeMethod(dialog, "accept");
    });
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(canonical(*chosen), canonical(exports));
    // The window it was last over goes; the dialog stays for the next choice.
    delete second;
    ASSERT_TRUE(used);

    ChooserRequest plain;
    plain.title = QStringLiteral("Choose where to save the backup");
    EXPECT_FALSE(chooseAnswering(nullptr, plain, [&](QFileDialog* dialog) {
                     EXPECT_EQ(dialog, used.data());
                     EXPECT_EQ(dialog->parentWidget(), nullptr);
                     EXPECT_EQ(dialog->windowTitle(), plain.title);
                     EXPECT_EQ(canonical(dialog->directory().absolutePath()), canonical(QDir::homePath()));
                     dialog->reject();
                 }).has_value());

    // File choices have a dialog of their own, which shows files as they are
    // and the places the user kept while choosing a folder.
    QPointer<QFileDialog> fileDialog;
    ChooserRequest file;
    file.kind = ChooserRequest::Kind::openFile;
    file.title = QStringLiteral("Open a library export");
    file.startFolder = exports;
    file.filters = {{QStringLiteral("Library export"), {QStringLiteral("*.json.gz")}}};
    const std::optional<QString> opened = chooseAnswering(&first, file, [&](QFileDialog* dialog) {
        fileDialog = dialog;
        EXPECT_NE(dialog, used.data());
        EXPECT_TRUE(dialog->sidebarUrls().contains(place));
        const QFileInfo exportInfo(exportFile);
        EXPECT_EQ(dialog->iconProvider()->type(exportInfo), QFileIconProvider().type(exportInfo));
        dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(exportInfo.fileName());
        QMetaObject::invokeMethod(dialog, "accept");
    });
    ASSERT_TRUE(opened.has_value());
    EXPECT_EQ(canonical(*opened), canonical(exportFile));

    ChooserRequest save;
    save.kind = ChooserRequest::Kind::saveFile;
    save.title = QStringLiteral("Save the library export");
    save.startFolder = exports;
    save.suggestedName = QStringLiteral("pel-library.json.gz");
    const std::optional<QString> saved = chooseAnswering(&first, save, [&](QFileDialog* dialog) {
        EXPECT_EQ(dialog, fileDialog.data());
        EXPECT_EQ(dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text(), save.suggestedName);
        QMetaObject::invokeMethod(dialog, "accept");
    });
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(QFileInfo(*saved).fileName(), save.suggestedName);

    EXPECT_EQ(shownDialog(), nullptr);
    EXPECT_EQ(first.findChild<QFileDialog*>(), nullptr);
}

// What a dialog shows, control by control, in no particular order.
QStringList shownState(QFileDialog* dialog)
{
    QStringList state{
        QStringLiteral("mode %1, accept %2, options %3")
            .arg(int(dialog->fileMode()))
            .arg(int(dialog->acceptMode()))
            .arg(int(dialog->options())),
        QStringLiteral("folder ") + canonical(dialog->directory().absolutePath()),
        QStringLiteral("types ") + dialog->nameFilters().join(QLatin1Char(';')) + QStringLiteral(" / ") +
            dialog->selectedNameFilter(),
        QStringLiteral("selected ") + dialog->selectedFiles().join(QLatin1Char(';')),
    };
    for (QWidget* widget : dialog->findChildren<QWidget*>()) {
        // Back and forward lead to the folders of the choices before: a kept
        // dialog remembers them, as it remembers the folders it has listed.
        if (widget->objectName() == QLatin1String("backButton") ||
            widget->objectName() == QLatin1String("forwardButton"))
            continue;
        QString line = QString::fromLatin1(widget->metaObject()->className()) + QLatin1Char(' ') +
                       widget->objectName() + (widget->isEnabled() ? QStringLiteral(" on") : QStringLiteral(" off")) +
                       (widget->isVisibleTo(dialog) ? QStringLiteral(" shown") : QStringLiteral(" hidden"));
        if (auto* edit = qobject_cast<QLineEdit*>(widget))
            line += QStringLiteral(" text ") + edit->text();
        else if (auto* combo = qobject_cast<QComboBox*>(widget))
            // The folder list holds the history, which the settings file carries.
            line += QStringLiteral(" editable %1 current %2")
                        .arg(combo->isEditable())
                        .arg(combo->objectName() == QLatin1String("lookInCombo") ? QString() : combo->currentText());
        else if (auto* button = qobject_cast<QAbstractButton*>(widget))
            line += QStringLiteral(" text ") + button->text();
        else if (auto* label = qobject_cast<QLabel*>(widget))
            line += QStringLiteral(" text ") + label->text();
        else
            continue;
        state << line;
    }
    state.sort();
    return state;
}

// A dialog made for `request` alone, set up the way Qt's own calls do it.
void setUpNew(QFileDialog& dialog, const ChooserRequest& request)
{
    switch (request.kind) {
        case ChooserRequest::Kind::folder:
            dialog.setFileMode(QFileDialog::Directory);
            dialog.setOption(QFileDialog::ShowDirsOnly, true);
            break;
        case ChooserRequest::Kind::openFile: dialog.setFileMode(QFileDialog::ExistingFile); break;
        case ChooserRequest::Kind::openFiles: dialog.setFileMode(QFileDialog::ExistingFiles); break;
        case ChooserRequest::Kind::saveFile:
            dialog.setAcceptMode(QFileDialog::AcceptSave);
            dialog.selectFile(request.suggestedName);
            break;
    }
    QStringList types;
    for (const ChooserFilter& f : request.filters)
        types << f.name + QStringLiteral(" (") + f.patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    if (!types.isEmpty())
        dialog.setNameFilters(types);
}

// Whatever the choice before set or the user typed, the next choice's dialog
// shows what a dialog made for it alone would.
TEST(DesktopChooserFallbackTest, NextChoiceShowsWhatANewDialogWould)
{
    const PortalTurn turn;
    test::TempDir dir;
    const QString films = QFileInfo(dir.write(QStringLiteral("films/a.mkv"))).absolutePath();
    const QString exports = QFileInfo(dir.write(QStringLiteral("exports/library.json.gz"))).absolutePath();
    QWidget window;
    window.show();

    ChooserRequest folder;
    folder.title = QStringLiteral("Choose a library root");
    folder.startFolder = films;
    ChooserRequest file;
    file.kind = ChooserRequest::Kind::openFile;
    file.title = QStringLiteral("Open a library export");
    file.startFolder = exports;
    file.filters = {{QStringLiteral("Library export"), {QStringLiteral("*.json.gz")}}};
    ChooserRequest files;
    files.kind = ChooserRequest::Kind::openFiles;
    files.title = QStringLiteral("Pick file(s)");
    files.startFolder = films;
    ChooserRequest save;
    save.kind = ChooserRequest::Kind::saveFile;
    save.title = QStringLiteral("Save the Track Record");
    save.startFolder = exports;
    save.suggestedName = QStringLiteral("track-record.csv");
    save.filters = {{QStringLiteral("CSV"), {QStringLiteral("*.csv")}},
                    {QStringLiteral("Text"), {QStringLiteral("*.txt")}}};

    struct Case {
        const char* name;
        const ChooserRequest& before;
        const ChooserRequest& next;
    };
    const Case cases[] = {
        {"folder, then file", folder, file}, {"file, then folder", file, folder}, {"save, then folder", save, folder},
        {"folder, then save", folder, save}, {"save, then files", save, files},   {"files, then save", files, save},
        {"file, then file", file, file},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        chooseAnswering(&window, c.before, [](QFileDialog* dialog) {
            dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))
                ->setText(QStringLiteral("typed, then cancelled"));
            dialog->reject();
        });
        chooseAnswering(&window, c.next, [&](QFileDialog* dialog) {
            QFileDialog made(&window, c.next.title, c.next.startFolder);
            setUpNew(made, c.next);
            EXPECT_EQ(dialog->windowTitle(), made.windowTitle());
            EXPECT_EQ(shownState(dialog), shownState(&made));
            dialog->reject();
        });
    }
}

// A choice asked for while the dialog is open gets a dialog of its own; each
// answer goes to its own choice.
TEST(DesktopChooserFallbackTest, ChoiceDuringAnOpenOneGetsItsOwnDialog)
{
    const PortalTurn turn;
    test::TempDir dir;
    QWidget window;
    window.show();
    ChooserRequest outer;
    outer.title = QStringLiteral("Choose a library root");
    outer.portalCallLimit = std::chrono::milliseconds(2000);
    ChooserRequest inner;
    inner.title = QStringLiteral("Choose a backup folder");
    inner.startFolder = dir.path();
    std::optional<QString> innerChosen;
    QPointer<QFileDialog> innerDialog;
    const std::optional<QString> outerChosen = chooseAnswering(&window, outer, [&](QFileDialog* first) {
        innerChosen = chooseAnswering(
            &window, inner,
            [&](QFileDialog* second) {
                innerDialog = second;
                EXPECT_EQ(second->windowTitle(), inner.title);
                QMetaObject::invokeMethod(second, "accept");
            },
            first);
        EXPECT_EQ(first->windowTitle(), outer.title);
        first->reject();
    });
    EXPECT_FALSE(outerChosen.has_value());
    ASSERT_TRUE(innerChosen.has_value());
    EXPECT_EQ(canonical(*innerChosen), canonical(dir.path()));
    // The extra dialog goes within a few turns; the kept one stays, hidden.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !innerDialog; }, 5000));
    EXPECT_EQ(shownDialog(), nullptr);
}

TEST(DesktopChooserFallbackTest, ClosingTheWindowEndsTheWaitAsCancelled)
{
    const PortalTurn turn;
    auto* window = new QWidget;
    window->show();
    QTimer::singleShot(300, [window] { delete window; });
    ChooserRequest request;
    request.title = QStringLiteral("Select folder");
    EXPECT_FALSE(test::await(chooseWithDesktop(window, request)).has_value());
}

}  // namespace
}  // namespace pel
