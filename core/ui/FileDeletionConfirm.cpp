// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/FileDeletionConfirm.h"

#include "core/settings/TrashSettings.h"
#include "core/settings/PreferencesAccess.h"
#include "core/ui/AwaitedDialog.h"
#include "core/ui/ContentDialog.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitTheme.h"
#include "core/ui/SettingsPieces.h"

#include <QPointer>

#include <algorithm>

namespace pel {

namespace {
bool trashOn(const PreferencesAccess& p)
{
    return TrashSettings::enabled.read(p);
}
}  // namespace

void styleAsDestructive(QPushButton* button)
{
    const QColor fill = destructiveColor(KitTheme::current().isDark());
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %1; }"
                                         "QPushButton:disabled { background: transparent; color: gray; }")
                              .arg(fill.name(), readableTextOn(fill).name()));
}

ContentDialog* fileDeletionDialog(QWidget* parent, const PreferencesAccess& preferences, const QString& note,
                                  const QString& fileName)
{
    const bool trash = trashOn(preferences);
    auto* dialog = new ContentDialog(
        trash ? QStringLiteral("Move file to the trash?") : QStringLiteral("Delete file permanently?"), parent);
    const QString quoted = u'"' + fileName + u'"';
    if (trash) {
        const qint64 days = std::clamp<qint64>(TrashSettings::retentionDays.read(preferences), 7, 90);
        dialog->setContentText(
            quoted + QStringLiteral(" moves to the PEL trash in its library folder and stays there for ") +
            QString::number(days) + QStringLiteral(" days. Undo in Track Record puts it back before then. ") + note);
        dialog->setPrimaryButtonText(QStringLiteral("Move to trash"));
    } else {
        dialog->setContentText(quoted +
                               QStringLiteral(" will be deleted for good, because the trash is turned off in "
                                              "Settings → Storage & Backups. ") +
                               note);
        dialog->setPrimaryButtonText(QStringLiteral("Delete permanently"));
    }
    dialog->setCloseButtonText(QStringLiteral("Cancel"));
    styleAsDestructive(dialog->primaryButton());
    return dialog;
}

QCoro::Task<std::optional<FileDeletionMode>> confirmFileDeletion(QWidget* context, const PreferencesAccess& preferences,
                                                                 QString note, QString fileName)
{
    QPointer<QWidget> alive(context);
    if (!context)
        co_return std::nullopt;
    const bool trash = trashOn(preferences);
    ScopedDialog<ContentDialog> dialog(fileDeletionDialog(context->window(), preferences, note, fileName));
    const ContentDialog::Result result = co_await askAwaited(dialog.get());
    if (!alive || result != ContentDialog::Result::Primary)
        co_return std::nullopt;
    co_return trash ? FileDeletionMode::trash : FileDeletionMode::permanent;
}

}  // namespace pel
