// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/sortbay/ui/SortbayScreenList.h"

#include "core/ui/KeyboardShortcutsDialog.h"
#include "core/ui/KitIcons.h"
#include "core/ui/KitTheme.h"
#include "core/ui/ProgressRing.h"
#include "naming/sortbay/SortbayIntake.h"
#include "naming/sortbay/SortbayQueue.h"
#include "naming/sortbay/run/RenameRun.h"
#include "naming/sortbay/ui/SortbayList.h"
#include "naming/sortbay/ui/SortbayScreen.h"
#include "naming/sortbay/ui/SortbayScreenHeader.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace pel::sortbay {

QWidget* sortbayAddingPanel(const QStringList& adding, const QHash<QString, std::optional<int>>& counts)
{
    auto* box = new QFrame;
    box->setObjectName(QStringLiteral("sortbayAddingPanel"));
    box->setFrameShape(QFrame::StyledPanel);
    box->setMaximumSize(560, 400);
    auto* col = new QVBoxLayout(box);
    auto* top = new QHBoxLayout;
    auto* ring = new ProgressRing(16, 2.0);
    ring->setValue(std::nullopt);
    top->addWidget(ring);
    top->addWidget(sortbayStyledText(
        QStringLiteral("Adding files from ") + QString::number(adding.size()) + QStringLiteral(" folder(s)…"), 10.5,
        TextTone::Primary, QFont::Bold));
    top->addStretch(1);
    col->addLayout(top);
    QLabel* lead =
        sortbayStyledText(QStringLiteral("Scanning folders and matching files. New items will appear in the list "
                                         "below when ready."),
                          9, TextTone::Muted);
    lead->setWordWrap(true);
    col->addWidget(lead);
    auto* rows = new QWidget;
    auto* rl = new QVBoxLayout(rows);
    rl->setContentsMargins(0, 0, 0, 0);
    const QColor success = toQColor(KitTheme::current().palette().successBackground());
    for (const QString& path : adding) {
        auto* r = new QWidget;
        auto* h = new QHBoxLayout(r);
        h->setContentsMargins(0, 0, 0, 0);
        const auto it = counts.constFind(path);
        const bool done = it != counts.constEnd() && it->has_value();
        if (done) {
            auto* check = new QLabel;
            check->setPixmap(kitIconPixmap(QStringLiteral("check"), success, 14));
            h->addWidget(check);
        } else {
            auto* spin = new ProgressRing(14, 2.0);
            spin->setValue(std::nullopt);
            h->addWidget(spin);
        }
        QLabel* p = sortbayStyledText(addingPathText(path), 9);
        p->setWordWrap(true);
        p->setToolTip(path);
        h->addWidget(p, 1);
        if (done) {
            const int n = **it;
            h->addWidget(sortbayStyledText(QString::number(n) + QStringLiteral(" file") +
                                               (n == 1 ? QString() : QStringLiteral("s")) + QStringLiteral(" added"),
                                           8.5));
        } else {
            h->addWidget(sortbayStyledText(QStringLiteral("Scanning…"), 8.5, TextTone::Muted));
        }
        rl->addWidget(r);
    }
    auto* area = new QScrollArea;
    area->setWidget(rows);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setFixedHeight(std::clamp(int(adding.size()) * 28, 80, 240));
    col->addWidget(area);
    // As wide as the list allows up to its own limit, and centred.
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    auto* across = new QWidget;
    auto* acrossRow = new QHBoxLayout(across);
    acrossRow->setContentsMargins(16, 0, 16, 0);
    acrossRow->addStretch(1);
    acrossRow->addWidget(box, 100);
    acrossRow->addStretch(1);
    return across;
}

// The list's keys act as the toolbar's buttons do.
void SortbayScreen::connectListKeys()
{
    connect(m_list, &SortbayListView::rowMenuRequested, this, &SortbayScreen::openRowMenu);
    connect(m_list, &SortbayListView::selectAllPressed, this, [this] { m_links.state->checkAllVisible(); });
    connect(m_list, &SortbayListView::approvePressed, this, [this] {
        if (countApprovableSelected(m_links.state->visibleItems(), *m_links.state->selection()) > 0)
            launch(approveSelectionWithNotice());
    });
    connect(m_list, &SortbayListView::renamePressed, this, [this] {
        const bool running = m_links.run && m_links.run->state().renameRunning();
        if (!running && countReadyToRename(m_links.state->visibleItems()) > 0)
            launch(runSortbayRename(std::nullopt));
    });
    connect(m_list, &SortbayListView::clearPressed, this, [this] { m_links.state->clearCheckedIds(); });
    connect(m_list, &SortbayListView::removePressed, this, [this] { launch(confirmAndRemoveSelection()); });
    connect(m_list, &SortbayListView::shortcutsPressed, this, [this] {
        if (m_links.showShortcuts)
            m_links.showShortcuts(this);
        else
            showKeyboardShortcuts(this, QStringLiteral("Sortbay"));
    });
}

QWidget* SortbayScreen::listBody() const
{
    return m_listBody->currentWidget();
}

void SortbayScreen::refreshListBody()
{
    if (!m_listBody)
        return;
    const QStringList adding = m_links.queue ? m_links.queue->pathsBeingAdded() : QStringList();
    if (!adding.isEmpty()) {
        // The adding panel, rebuilt from the intake's state.
        auto* layout = static_cast<QVBoxLayout*>(m_addingPanel->layout());
        while (QLayoutItem* item = layout->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        QWidget* across = sortbayAddingPanel(adding, m_links.queue->addedCountsByPath());
        layout->addStretch(1);
        layout->addWidget(across);
        layout->addStretch(1);
        m_listBody->setCurrentWidget(m_addingPanel);
    } else if (!m_links.state->visibleItems().isEmpty()) {
        m_listBody->setCurrentWidget(m_list);
    } else if (!m_links.state->queueItems().isEmpty()) {
        m_listBody->setCurrentWidget(m_nothingMatches);
    } else {
        m_listBody->setCurrentWidget(m_dropHint);
    }
    refreshHeaderWidths();
}

}  // namespace pel::sortbay
