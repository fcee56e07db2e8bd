// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures of the restore road's dialogs over a window, for a look by eye.

#include "core/json/Json.h"
#include "core/types/PreferencesAccess.h"
#include "core/ui/KitTheme.h"
#include "jobs/ui/StorageBackupsPage.h"
#include "jobs/backup/BackupContainer.h"
#include "jobs/ui/RestoreFlow.h"
#include "tests/support/RenderShots.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace pel {
namespace {

// The window dimmed with the dialog centred on it, as the user sees a modal dialog.
bool saveOver(QWidget* window, ContentDialog* dialog, const QString& name, const test::ShotFrame& frame,
              const QString& folder)
{
    dialog->show();
    test::settleForShot(dialog);
    QImage picture = window->grab().toImage();
    const QImage top = dialog->grab().toImage();
    QPainter painter(&picture);
    painter.fillRect(picture.rect(), QColor(0, 0, 0, 90));
    painter.drawImage((picture.width() - top.width()) / 2, (picture.height() - top.height()) / 2, top);
    painter.end();
    return picture.save(folder + QLatin1Char('/') + name + QLatin1Char('_') + frame.suffix());
}

TEST(RenderShots, RestoreDialogs)
{
    PEL_SHOTS_FOLDER_OR_SKIP(folder);
    backup::LibraryExportDocument envelope;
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
            ContentDialog confirm(QStringLiteral("Replace your library?"), window.get());
            confirm.setContentText(backup::restoreConfirmationText(reference, envelope));
            confirm.setPrimaryButtonText(QStringLiteral("Replace library"));
            confirm.setCloseButtonText(QStringLiteral("Cancel"));
            EXPECT_TRUE(saveOver(window.get(), &confirm, QStringLiteral("restore_confirm"), frame, folder));
        }
        {
            backup::RecoveryKeyDialog key(window.get());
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
    test::await(prefs.setString(QStringLiteral("vtb_backup_folder"), QStringLiteral("/media/backups/pel")));
    test::await(prefs.setBool(QStringLiteral("backup_schedule_enabled"), true));
    test::await(prefs.setString(QStringLiteral("backup_schedule_last_run"), QStringLiteral("2025-03-01T10:00:00")));
    test::await(prefs.setString(QStringLiteral("backup_schedule_last_problem"),
                                QStringLiteral("{\"at\":\"2025-03-01T11:00:00\",\"message\":\"The backup folder "
                                               "can't be reached.\",\"detail\":\"No such device\"}")));
    test::await(prefs.setString(QStringLiteral("duplicate_group_acks"), QStringLiteral("[\"a\"]")));
    test::forEachShotFrame([&](const test::ShotFrame& frame) {
        StorageBackupsLinks links;
        links.preferences = &prefs;
        links.clock = [] { return QDateTime(QDate(2025, 3, 1), QTime(12, 0)); };
        links.makeLanguagesPanel = [](QSet<QString>, std::function<void(QSet<QString>)>, QWidget* parent) -> QWidget* {
            return new QLabel(QStringLiteral("(retained subtitle languages)"), parent);
        };
        auto* scroll = new QScrollArea;
        scroll->setWidgetResizable(true);
        scroll->setWidget(new StorageBackupsPage(links));
        std::unique_ptr<QWidget> window(test::showInShotWindow(scroll, frame.size));
        EXPECT_TRUE(test::saveShot(window.get(), QStringLiteral("storage_backups_top"), frame));
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum() / 2);
        EXPECT_TRUE(test::saveShot(window.get(), QStringLiteral("storage_backups_middle"), frame));
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        EXPECT_TRUE(test::saveShot(window.get(), QStringLiteral("storage_backups_bottom"), frame));
    });
}

}  // namespace
}  // namespace pel
