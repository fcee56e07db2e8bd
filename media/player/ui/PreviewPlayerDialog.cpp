// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/player/ui/PreviewPlayerDialog.h"

#include "core/ui/KitIcons.h"
#include "core/ui/KitTheme.h"
#include "media/player/ui/PelPlayerSurface.h"
#include "media/player/ui/PlayerWidgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace pel::player {

PreviewPlayerDialog::PreviewPlayerDialog(PlayerEnvironment environment, const QString& path, const QString& name,
                                         db::AppDatabase* segments, QWidget* parent)
    : QDialog(parent)
{
    ensurePlayerIcons();
    setWindowTitle(QStringLiteral("Pelorin"));
    setModal(true);
    setMinimumWidth(560);
    setMaximumWidth(860);
    m_controller = new PelPlayerController(this);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(16, 12, 16, 12);
    auto* head = new QHBoxLayout;
    auto* icon = new QLabel(this);
    icon->setPixmap(kitIcon(QStringLiteral("video"), palette().color(QPalette::WindowText), 20).pixmap(20, 20));
    head->addWidget(icon, 0, Qt::AlignTop);
    auto* names = new QVBoxLayout;
    auto* title = new QLabel(name, this);
    QFont f = title->font();
    f.setBold(true);
    title->setFont(f);
    title->setWordWrap(true);
    names->addWidget(title);
    auto* secondary = new QLabel(this);
    secondary->setText(secondary->fontMetrics().elidedText(path, Qt::ElideMiddle, 760));
    secondary->setToolTip(path);
    secondary->setStyleSheet(
        QStringLiteral("color: %1;").arg(toQColor(KitTheme::current().palette().secondaryTextColor()).name()));
    names->addWidget(secondary);
    head->addLayout(names, 1);
    col->addLayout(head);

    PlayerSessionOptions options;
    PlayerSource source;
    source.path = path;
    source.label = name;
    options.sources << source;
    options.controller = m_controller;
    options.autoplay = true;
    options.autoSubtitles = true;
    SurfaceOptions surface;
    surface.showControls = true;
    surface.segments = segments;
    m_surface = new PelPlayerSurface(std::move(environment), options, surface, this);
    m_surface->setMinimumHeight(300);
    col->addWidget(m_surface, 1);
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    m_close = new QPushButton(QStringLiteral("Close"), this);
    connect(m_close, &QPushButton::clicked, this, &PreviewPlayerDialog::reject);
    actions->addWidget(m_close);
    col->addLayout(actions);
    resize(760, 560);
    connect(&KitTheme::current(), &KitTheme::changed, this, [this, icon, secondary]() {
        icon->setPixmap(kitIcon(QStringLiteral("video"), palette().color(QPalette::WindowText), 20).pixmap(20, 20));
        secondary->setStyleSheet(
            QStringLiteral("color: %1;").arg(toQColor(KitTheme::current().palette().secondaryTextColor()).name()));
    });
}

PreviewPlayerDialog::~PreviewPlayerDialog()
{
    m_surface->dispose();
}

void PreviewPlayerDialog::reject()
{
    pauseAndDispose(m_controller, m_surface);
    QDialog::reject();
}

PreviewPlayerDialog* showPreviewPlayerDialog(PlayerEnvironment environment, const QString& path, const QString& name,
                                             db::AppDatabase* segments, QWidget* parent)
{
    // Opened, not run in a nested loop; it goes when closed, or with its parent.
    auto* dialog = new PreviewPlayerDialog(std::move(environment), path, name, segments, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
    return dialog;
}

}  // namespace pel::player
