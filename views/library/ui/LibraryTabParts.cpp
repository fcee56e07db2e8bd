// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/library/ui/LibraryTabParts.h"

#include "core/ui/KitControls.h"
#include "core/ui/KitTheme.h"

#include <QLabel>
#include <QListView>

namespace pel::views {

QLabel* tabTitle(const QString& text, QWidget* parent)
{
    auto* title = new QLabel(text, parent);
    QFont f = title->font();
    f.setPointSizeF(17);
    f.setBold(true);
    title->setFont(f);
    return title;
}

QLabel* mutedLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, toQColor(KitTheme::current().palette().mutedTextColor()));
    label->setPalette(p);
    return label;
}

QToolButton* viewModeButton(const QString& icon, const QString& toolTip, QWidget* parent)
{
    return new IconButton(icon, toolTip, parent);
}

void markActive(QToolButton* button, bool active)
{
    if (auto* icon = qobject_cast<IconButton*>(button))
        icon->setTint(active ? IconButton::Tint::Accent : IconButton::Tint::Muted);
}

QListView* rowList(const QString& objectName, LibraryDelegate* delegate, QWidget* parent)
{
    auto* view = new QListView(parent);
    view->setObjectName(objectName);
    view->setItemDelegate(delegate);
    view->setFrameShape(QFrame::NoFrame);
    view->setSelectionMode(QAbstractItemView::NoSelection);
    view->setMouseTracking(true);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Rows take the viewport's width; long texts are cut, never scrolled.
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    view->setLayoutMode(QListView::Batched);
    view->setBatchSize(500);
    return view;
}

QListView* cardGrid(const QString& objectName, LibraryDelegate* delegate, QSize cell, QWidget* parent)
{
    auto* view = rowList(objectName, delegate, parent);
    view->setViewMode(QListView::IconMode);
    view->setFlow(QListView::LeftToRight);
    view->setWrapping(true);
    view->setResizeMode(QListView::Adjust);
    view->setMovement(QListView::Static);
    view->setSpacing(4);
    view->setUniformItemSizes(false);
    Q_UNUSED(cell);
    return view;
}

}  // namespace pel::views
