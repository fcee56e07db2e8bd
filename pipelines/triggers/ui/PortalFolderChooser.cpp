// SPDX-License-Identifier: GPL-3.0-or-later
#include "pipelines/triggers/ui/PortalFolderChooser.h"

#include <QCoro/QCoroFuture>
#include <QFileDialog>
#include <QPromise>

#include <memory>

namespace pel {

QCoro::Task<std::optional<QString>> PortalFolderChooser::chooseFolder(QString title)
{
    auto* dialog = new QFileDialog(m_parent, title);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto promise = std::make_shared<QPromise<std::optional<QString>>>();
    promise->start();
    QFuture<std::optional<QString>> answer = promise->future();
    // Connected before the dialog opens, so its end is never missed.
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, promise](int result) {
        const QStringList chosen = dialog->selectedFiles();
        std::optional<QString> folder;
        if (result == QDialog::Accepted && !chosen.isEmpty() && !chosen.first().isEmpty())
            folder = chosen.first();
        promise->addResult(folder);
        promise->finish();
    });
    dialog->open();
    const std::optional<QString> folder = co_await answer;
    co_return folder;
}

}  // namespace pel
