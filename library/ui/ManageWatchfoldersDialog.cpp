// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/ui/ManageWatchfoldersDialog.h"

#include "core/ui/KitControls.h"
#include "core/ui/KitIcons.h"
#include "core/ui/KitTheme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace pel {

// Wraps a WatchfoldersPanel in a dialog with its own title row. The constructor settles which
// actions the panel gets, hands them over, and lets the panel watch the database when there is
// one.
ManageWatchfoldersDialog::ManageWatchfoldersDialog(WatchfolderPanelActions actions, db::AppDatabase* database,
                                                   QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("manageWatchfoldersDialog"));
    setWindowTitle(QStringLiteral("Watchfolders"));
    setMinimumWidth(720);
    auto* column = new QVBoxLayout(this);
    auto* title = new QHBoxLayout;
    auto* icon = new QLabel(this);
    icon->setPixmap(kitIconPixmap(QStringLiteral("folder"), toQColor(KitTheme::current().kitAccent()), 20));
    title->addWidget(icon);
    auto* text = new QLabel(QStringLiteral("Watchfolders"), this);
    QFont f = text->font();
    f.setPointSizeF(14);
    f.setBold(true);
    text->setFont(f);
    title->addWidget(text, 1);
    auto* close = new KitButton(QStringLiteral("Close"), KitButton::Kind::Standard, this);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    title->addWidget(close);
    column->addLayout(title);
    // The `add` action alone decides: when it is empty, the complete set is replaced by the one
    // made for the database. Without a database the actions stay as given.
    if (!actions.add && database)
        actions = databaseWatchfolderActions(*database);
    // The actions are moved into the panel, so they must be settled before this and not read after
    // it.
    m_panel = new WatchfoldersPanel(std::move(actions), this);
    if (database)
        m_panel->watchDatabase(*database);
    column->addWidget(m_panel, 1);
}

}  // namespace pel
