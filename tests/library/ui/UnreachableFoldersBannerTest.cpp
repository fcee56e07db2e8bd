// SPDX-License-Identifier: GPL-3.0-or-later
// The unreachable-folders bar over a real storage check of temporary folders.
#include "core/theme/ThemeState.h"
#include "core/ui/ContentDialog.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitTheme.h"
#include "core/ui/NoticeBar.h"
#include "library/storage/StorageEnums.h"
#include "library/ui/UnreachableFoldersBanner.h"
#include "tests/library/storage/StorageTestSources.h"
#include "tests/support/RenderShots.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QPromise>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace pel;

namespace {

// Library folders whose every folder the library says holds five files.
class IndexedRoots : public test::LibraryRootsOnly {
public:
    QCoro::Task<qint64> indexedFilesInPathRange(const QString&, const QString&) override { co_return 5; }
};

// Clicks the primary button of the next content dialog that shows.
void answerNextDialog()
{
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, timer, [timer] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<ContentDialog*>(w); d && d->isVisible()) {
                d->primaryButton()->click();
                timer->deleteLater();
                return;
            }
    });
    timer->start(10);
}

}  // namespace

TEST(UnreachableFoldersBanner, ListsTheFoldersAndFollowsChecksAndAcceptedEmptyFolders)
{
    EXPECT_EQ(unreachableFoldersTitle(1), QStringLiteral("A folder can't be reached"));
    EXPECT_EQ(unreachableFoldersTitle(3), QStringLiteral("3 folders can't be reached"));
    EXPECT_EQ(unreachableFoldersText(1), QStringLiteral("PEL leaves the files in it alone until it is back: nothing "
                                                        "there is marked missing or removed from your library."));
    EXPECT_TRUE(
        unreachableFoldersText(2).startsWith(QStringLiteral("PEL leaves the files in them alone until they are")));

    test::TempDir dir;
    const QString missing = dir.filePath(QStringLiteral("Films"));
    const QString empty = dir.filePath(QStringLiteral("Shows"));
    QDir().mkpath(empty);
    const QString fine = dir.filePath(QStringLiteral("Music"));
    QDir().mkpath(fine);
    dir.write(QStringLiteral("Music/a.flac"));

    IndexedRoots sources;
    sources.roots = {fine};
    StorageHealth health;
    test::await(health.run(sources));

    auto release = std::make_shared<QPromise<void>>();
    int manage = 0;
    bool manageBackup = true;
    UnreachableFoldersBanner::Actions actions;
    actions.recheck = [&]() -> QCoro::Task<> {
        co_await release->future();
        co_await health.run(sources);
    };
    actions.manageFolders = [&](bool backup) {
        ++manage;
        manageBackup = backup;
    };
    QWidget window;
    auto* col = new QVBoxLayout(&window);
    auto* banner = new UnreachableFoldersBanner(health, actions);
    col->addWidget(banner);
    col->addStretch(1);
    window.resize(900, 500);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_FALSE(banner->isVisible());  // everything reached: no space taken

    sources.roots = {missing, empty, fine};
    test::await(health.run(sources));
    ASSERT_TRUE(banner->isVisible());
    ASSERT_TRUE(banner->bar());
    EXPECT_EQ(banner->bar()->title(), QStringLiteral("2 folders can't be reached"));
    EXPECT_EQ(banner->bar()->severity(), NoticeSeverity::Warning);
    EXPECT_EQ(banner->findChildren<QWidget*>(QStringLiteral("unreachableFolderRow")).size(), 2);
    EXPECT_EQ(banner->findChildren<KitButton*>(QStringLiteral("meantToBeEmpty")).size(), 1);

    QTest::mouseClick(banner->manageButton(), Qt::LeftButton);
    EXPECT_EQ(manage, 1);
    EXPECT_FALSE(manageBackup);

    release->start();
    QTest::mouseClick(banner->checkAgainButton(), Qt::LeftButton);
    EXPECT_TRUE(banner->checking());
    EXPECT_EQ(banner->checkAgainButton()->text(), QStringLiteral("Checking…"));
    EXPECT_FALSE(banner->checkAgainButton()->isEnabled());
    release->finish();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !banner->checking(); }, 10000));
    EXPECT_EQ(banner->checkAgainButton()->text(), QStringLiteral("Check again"));

    answerNextDialog();
    test::await(banner->acceptEmptyFolder(empty));
    ASSERT_TRUE(banner->bar());
    EXPECT_EQ(banner->bar()->title(), QStringLiteral("A folder can't be reached"));
    test::await(health.run(sources));  // a later check keeps it accepted
    EXPECT_EQ(banner->bar()->title(), QStringLiteral("A folder can't be reached"));

    QDir().mkpath(missing);
    dir.write(QStringLiteral("Films/x.mkv"));
    test::await(health.run(sources));
    EXPECT_FALSE(banner->isVisible());
}

TEST(UnreachableFoldersBanner, CopiedDetailsAreFourLinesWithTheSystemMessageLast)
{
    StorageHealthEntry entry;
    entry.path = QStringLiteral("/mnt/nas/Films");
    entry.kinds = QStringLiteral("Movies, Backup folder");
    entry.problem = StorageProblem::folderMissing;
    const QString first =
        entry.path + u'\n' + entry.kinds + u'\n' + entry.shortLabel() + QStringLiteral(". ") + entry.description();
    EXPECT_EQ(unreachableFolderDetails(entry), first);
    entry.detail = QString();
    EXPECT_EQ(unreachableFolderDetails(entry), first);
    entry.detail = QStringLiteral("No such file or directory");
    EXPECT_EQ(unreachableFolderDetails(entry), first + QStringLiteral("\nSystem message: No such file or directory"));
}

// The bar has no close button: it stays while a folder is away and goes
// only when the folder is back.
TEST(UnreachableFoldersBanner, HasNoCloseButtonAndStaysUntilTheFolderIsBack)
{
    test::TempDir dir;
    const QString films = dir.filePath(QStringLiteral("Films"));
    IndexedRoots sources;
    sources.roots = {films};
    StorageHealth health;
    test::await(health.run(sources));

    QWidget window;
    auto* col = new QVBoxLayout(&window);
    auto* banner = new UnreachableFoldersBanner(health, {});
    col->addWidget(banner);
    window.resize(900, 500);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(banner->isVisible());
    ASSERT_NE(banner->bar(), nullptr);
    ASSERT_NE(banner->bar()->closeButton(), nullptr);
    EXPECT_FALSE(banner->bar()->closeButton()->isVisible());
    test::await(health.run(sources));
    EXPECT_TRUE(banner->isVisible()) << "a second check of the same folder keeps it";

    QDir().mkpath(films);
    dir.write(QStringLiteral("Films/a.mkv"));
    test::await(health.run(sources));
    EXPECT_FALSE(banner->isVisible());
}

TEST(RenderShots, UnreachableFoldersBanner)
{
    const QString shots = qEnvironmentVariable("PEL_SHOTS_DIR");
    if (shots.isEmpty())
        GTEST_SKIP() << "set PEL_SHOTS_DIR to render the bar";
    QDir().mkpath(shots);
    test::TempDir dir;
    QDir().mkpath(dir.filePath(QStringLiteral("Shows")));
    IndexedRoots sources;
    sources.roots = {dir.filePath(QStringLiteral("Films")), dir.filePath(QStringLiteral("Shows"))};
    StorageHealth health;
    test::await(health.run(sources));
    for (Brightness mode : {Brightness::Light, Brightness::Dark}) {
        ThemeChoice choice;
        choice.mode = mode;
        KitTheme::current().apply(buildAppPalette(choice, mode), effectiveAccentSwatch(choice));
        for (QSize size : {QSize(1280, 720), QSize(800, 500)}) {
            QWidget window;
            window.setAutoFillBackground(true);
            auto* col = new QVBoxLayout(&window);
            col->setContentsMargins(0, 0, 0, 0);
            col->addWidget(new UnreachableFoldersBanner(health, {}));
            col->addStretch(1);
            window.resize(size);
            window.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
            test::settleForShot(&window);
            const QString theme = mode == Brightness::Dark ? QStringLiteral("dark") : QStringLiteral("light");
            EXPECT_TRUE(window.grab().save(
                shots +
                QStringLiteral("/unreachable_folders_%1_%2x%3.png").arg(theme).arg(size.width()).arg(size.height())));
        }
    }
}
