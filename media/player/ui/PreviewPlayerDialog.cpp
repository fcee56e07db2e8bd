// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/player/ui/PreviewPlayerDialog.h"

#include "core/ui/KitIcons.h"
#include "core/ui/KitTheme.h"
#include "media/player/ui/PelPlayerSurface.h"
#include "media/player/ui/PlayerWidgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace pel::player {

// Builds a dialog with a heading (icon, bold name, shortened path) above an embedded player, and
// sees that playback is shut down whichever way the dialog goes. The controller is created before
// the player because addPreviewPlayer takes it and hands back the surface and the Close button
// that the members keep. A normal close goes through reject, which stops playback before the base
// class closes the window. The destructor disposes of the surface too, which covers a dialog
// destroyed with its parent, so dispose can run twice on one surface.
PreviewPlayerDialog::PreviewPlayerDialog(PlayerEnvironment environment, const QString& path, const QString& name,
                                         db::AppDatabase* segments, QWidget* parent)
    : QDialog(parent)
{
    QVBoxLayout* col = startPreviewDialog(this);
    m_controller = new PelPlayerController(this);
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
    // Shortened once, to 760 pixels, the width the dialog opens with; later resizing does not redo
    // it, so the tooltip carries the full path.
    secondary->setText(secondary->fontMetrics().elidedText(path, Qt::ElideMiddle, 760));
    secondary->setToolTip(path);
    secondary->setStyleSheet(
        QStringLiteral("color: %1;").arg(toQColor(KitTheme::current().palette().secondaryTextColor()).name()));
    names->addWidget(secondary);
    head->addLayout(names, 1);
    col->addLayout(head);

    PlayerSource source;
    source.path = path;
    source.label = name;
    SurfaceOptions surface;
    surface.segments = segments;
    const PreviewPlayer player =
        addPreviewPlayer(col, this, std::move(environment), m_controller, std::move(source), surface, true);
    m_surface = player.surface;
    m_close = player.close;
    resize(760, 560);
    // The pixmap and the style sheet hold fixed colours, so both must be rebuilt when the theme
    // changes. Passing this as context drops the connection when the dialog dies.
    connect(&KitTheme::current(), &KitTheme::changed, this, [this, icon, secondary]() {
        icon->setPixmap(kitIcon(QStringLiteral("video"), palette().color(QPalette::WindowText), 20).pixmap(20, 20));
        secondary->setStyleSheet(
            QStringLiteral("color: %1;").arg(toQColor(KitTheme::current().palette().secondaryTextColor()).name()));
    });
}

PreviewPlayerDialog::~PreviewPlayerDialog()
{
    // Must happen in this body: the child widgets still exist here and are deleted later, by the
    // base class destructor.
    m_surface->dispose();
}

void PreviewPlayerDialog::reject()
{
    // Comes before QDialog::reject, which hides the dialog and, with WA_DeleteOnClose set, leads
    // to its deletion.
    pauseAndDispose(m_controller, m_surface);
    QDialog::reject();
}

PreviewPlayerDialog* showPreviewPlayerDialog(PlayerEnvironment environment, const QString& path, const QString& name,
                                             db::AppDatabase* segments, QWidget* parent)
{
    // Opened, not run in a nested loop; it goes when closed, or with its parent.
    auto* dialog = new PreviewPlayerDialog(std::move(environment), path, name, segments, parent);
    // Callers must not use the returned pointer after the dialog has closed.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
    return dialog;
}

}  // namespace pel::player
