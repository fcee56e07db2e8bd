// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures of the restore road's dialogs over a window, for a look by eye.

#include "core/json/Json.h"
#include "core/settings/PreferenceKey.h"
#include "core/settings/PreferencesAccess.h"
#include "core/types/PelError.h"
#include "core/ui/KitTheme.h"
#include "database/services/LibraryBackupService.h"
#include "jobs/ui/StorageBackupsPage.h"
#include "jobs/backup/BackupContainer.h"
#include "jobs/ui/CloudDestinationsSection.h"
#include "jobs/ui/RestoreFlow.h"
#include "tests/support/RenderShots.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace pel {
namespace {

// The shots press no Back up now.
class NoBackups final : public db::LibraryBackupService {
public:
    QCoro::Task<QString> backUp(QString, BackupTrigger) override
    {
        throw PelError(QStringLiteral("these shots make no backups"));
        // Never reached, but it makes the function a coroutine. The exception is therefore kept in
        // the task and thrown to whoever awaits it, not straight out of the call.
        co_return QString();
    }
};

// The window dimmed with the dialog centred on it, as the user sees a modal dialog.
bool saveOver(QWidget* window, ContentDialog* dialog, const QString& name, const test::ShotFrame& frame,
              const QString& folder)
{
    // show() returns at once, where a modal exec() would wait for an answer and no picture could
    // be taken. The dialog has to settle before it is grabbed, or its layout may be unfinished.
    dialog->show();
    test::settleForShot(dialog);
    QImage picture = window->grab().toImage();
    const QImage top = dialog->grab().toImage();
    QPainter painter(&picture);
    // Black at 90 of 255 darkens the window by about 35 percent. It is painted before the dialog,
    // which keeps its full brightness.
    painter.fillRect(picture.rect(), QColor(0, 0, 0, 90));
    // Half the leftover space goes on either side: a dialog 400 wide on a picture 1000 wide starts
    // at 300. A dialog larger than the window gets a negative start and is cropped at the edges.
    painter.drawImage((picture.width() - top.width()) / 2, (picture.height() - top.height()) / 2, top);
    painter.end();
    // QImage picks the format from the end of the file name, which comes from frame.suffix(). The
    // result is false when the picture can't be written.
    return picture.save(folder + QLatin1Char('/') + name + QLatin1Char('_') + frame.suffix());
}

TEST(RenderShots, RestoreDialogs)
{
    // This macro also declares the folder used below.
    PEL_SHOTS_FOLDER_OR_SKIP(folder);
    backup::LibraryExportDocument envelope;
    // Empty objects are enough for a text that gives counts: two episodes, one movie and one
    // library folder.
    envelope.object = {{"exportedAt", "2026-03-14T09:05:00.250"},
                       {"libraryEpisodes", Json::array({Json::object(), Json::object()})},
                       {"libraryMovies", Json::array({Json::object()})},
                       {"libraryRoots", Json::array({Json::object()})}};
    const backup::BackupFileRef reference{QStringLiteral("/backups/pel_backup_2026-03-14T09-05-00/library_export.json"),
                                          false, QStringLiteral("/backups")};
    test::forEachShotFrame([&](const test::ShotFrame& frame) {
        auto* content = new QWidget;
        std::unique_ptr<QWidget> window(test::showInShotWindow(content, frame.size));
        {
            // Lives in a block of its own, so it is gone before the key dialog appears and before
            // the window is destroyed. The window is its parent and must not be left to delete an
            // object on the stack.
            ContentDialog confirm(QStringLiteral("Replace your library?"), window.get());
            confirm.setContentText(backup::restoreConfirmationText(reference, envelope));
            confirm.setPrimaryButtonText(QStringLiteral("Replace library"));
            confirm.setCloseButtonText(QStringLiteral("Cancel"));
            EXPECT_TRUE(saveOver(window.get(), &confirm, QStringLiteral("restore_confirm"), frame, folder));
        }
        {
            backup::RecoveryKeyDialog key(window.get());
            // Text in the field together with the error gives the picture of a failed attempt, not
            // of a dialog just opened.
            key.keyField()->setText(QStringLiteral("not the key"));
            key.setError(backup::wrongKeyMessage());
            EXPECT_TRUE(saveOver(window.get(), &key, QStringLiteral("restore_key"), frame, folder));
        }
    });
}

TEST(RenderShots, StorageBackupsPage)
{
    PEL_SHOTS_FOLDER_OR_SKIP(folder);
    MemoryPreferences prefs;
    test::await(TextPreference("vtb_backup_folder").store(prefs, QStringLiteral("/media/backups/pel")));
    // The schedule is on, the last run was at 10:00 and the problem at 11:00, while the clock
    // below says 12:00. The problem is thus newer than the last run.
    test::await(BoolPreference("backup_schedule_enabled").store(prefs, true));
    test::await(TextPreference("backup_schedule_last_run").store(prefs, QStringLiteral("2025-03-01T10:00:00")));
    test::await(TextPreference("backup_schedule_last_problem")
                    .store(prefs, QStringLiteral("{\"at\":\"2025-03-01T11:00:00\",\"message\":\"The backup folder "
                                                 "can't be reached.\",\"detail\":\"No such device\"}")));
    test::await(TextPreference("duplicate_group_acks").store(prefs, QStringLiteral("[\"a\"]")));
    // One destination of either type, so that the page is pictured with an S3 and a WebDAV entry.
    test::await(
        TextPreference("cloud_backup_destinations")
            .store(prefs,
                   QStringLiteral(
                       "[{\"id\":\"m4x1\",\"label\":\"Office bucket\",\"type\":\"s3Compatible\",\"s3Endpoint\":"
                       "\"https://s3.eu-central-1.example.com\",\"s3Bucket\":\"family-library\",\"credentialsKey\":"
                       "\"cloud_backup_cred_m4x1\"},{\"id\":\"m4x2\",\"label\":\"Home NAS\",\"type\":\"webDav\","
                       "\"webDavUrl\":\"https://nas.home.example/remote.php/dav/files/me/\",\"credentialsKey\":"
                       "\"cloud_backup_cred_m4x2\"}]")));
    QTemporaryDir data;
    // Gives the page a data folder of known size: the five files add up to 168,448,000 bytes.
    for (const auto& [name, size] :
         {std::pair{"ai/models/base.bin", 148'000'000}, std::pair{"cache/poster_art/a.jpg", 2'400'000},
          std::pair{"debug/sync.json", 36'000}, std::pair{"pelorin.sqlite", 18'000'000},
          std::pair{"preferences.json", 12'000}}) {
        const QString path = QDir(data.path()).filePath(QString::fromLatin1(name));
        // QFile doesn't create missing folders, so ai/models and the like must exist before the
        // file is opened.
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        // resize() sets the length without writing content, which keeps the 148 MB file quick to
        // make.
        if (file.open(QIODevice::WriteOnly))
            file.resize(size);
    }
    // Made once outside the loop, as the pages built for the frames refer to it and to prefs.
    NoBackups backups;
    test::forEachShotFrame([&](const test::ShotFrame& frame) {
        StorageBackupsLinks links;
        links.appDataFolder = data.path();
        // A fixed time keeps anything shown relative to now the same from one run to the next.
        links.clock = [] { return QDateTime(QDate(2025, 3, 1), QTime(12, 0)); };
        links.makeLanguagesPanel = [](QSet<QString>, std::function<void(QSet<QString>)>, QWidget* parent) -> QWidget* {
            return new QLabel(QStringLiteral("(retained subtitle languages)"), parent);
        };
        auto* scroll = new QScrollArea;
        // Lets the page follow the width of the viewport, so a narrow frame shows its narrow
        // layout.
        scroll->setWidgetResizable(true);
        scroll->setWidget(new StorageBackupsPage(links, prefs, backups));
        std::unique_ptr<QWidget> window(test::showInShotWindow(scroll, frame.size));
        // Runs the work queued while the page was built, so the shots show its results.
        test::drainPendingWork();
        EXPECT_TRUE(test::saveShot(window.get(), QStringLiteral("storage_backups_top"), frame));
        // The maximum is read again for each position and not kept, since it depends on the page's
        // current height.
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum() / 2);
        EXPECT_TRUE(test::saveShot(window.get(), QStringLiteral("storage_backups_middle"), frame));
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        EXPECT_TRUE(test::saveShot(window.get(), QStringLiteral("storage_backups_bottom"), frame));
        if (auto* cloud = scroll->findChild<CloudDestinationsSection*>()) {
            scroll->ensureWidgetVisible(cloud);
            EXPECT_TRUE(test::saveShot(window.get(), QStringLiteral("storage_backups_cloud"), frame));
        }
        // Declared after the window, so it is destroyed first. The same dialog serves both shots,
        // and the label typed for S3 is carried into the WebDAV one.
        CloudDestinationDialog add(window.get());
        add.field(QStringLiteral("label"))->setText(QStringLiteral("Office bucket"));
        EXPECT_TRUE(saveOver(window.get(), &add, QStringLiteral("cloud_add_s3"), frame, folder));
        add.setType(backup::CloudProviderType::webDav);
        EXPECT_TRUE(saveOver(window.get(), &add, QStringLiteral("cloud_add_webdav"), frame, folder));
    });
}

}  // namespace
}  // namespace pel
