// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/DesktopChooser.h"
#include "core/ui/ToolkitSettings.h"
#include "tests/support/FakeFileChooserPortal.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QIcon>
#include <QImage>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QUrl>

namespace pel {
namespace {

using test::FakeFileChooserPortal;

using test::PortalTurn;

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
        // The finished dialog goes within a few turns, not only with its window.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !window.findChild<QFileDialog*>(); }, 5000));
        if (accept) {
            ASSERT_TRUE(chosen.has_value());
            EXPECT_EQ(QFileInfo(*chosen).canonicalFilePath(), QFileInfo(folder).canonicalFilePath());
            // The dialog wrote what it remembers to a copy in memory, and the
            // toolkit's own file got it from the pool.
            if (!toolkitSettingsCopy().isEmpty()) {
                EXPECT_EQ(QSettings(QSettings::UserScope, QStringLiteral("QtProject")).fileName(),
                          toolkitSettingsCopy());
            }
            waitForToolkitSettingsSaved();
            const QString lastVisited = QSettings(toolkitSettingsFile(), QSettings::IniFormat)
                                            .value(QStringLiteral("FileDialog/lastVisited"))
                                            .toString();
            EXPECT_EQ(QFileInfo(QUrl(lastVisited).toLocalFile()).canonicalFilePath(),
                      QFileInfo(folder).canonicalFilePath());
        } else {
            EXPECT_FALSE(chosen.has_value());
        }
    }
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
