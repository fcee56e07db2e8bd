// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/sortbay/ui/SortbayScreenQueueColumn.h"

#include "core/ui/KitControls.h"
#include "core/ui/StatusPreviews.h"
#include "naming/sortbay/SortbayQueue.h"
#include "naming/sortbay/run/RenameRun.h"
#include "naming/sortbay/ui/ItemInspector.h"
#include "naming/sortbay/ui/SortbayList.h"
#include "naming/sortbay/ui/SortbayScreen.h"
#include "naming/sortbay/ui/SortbayToolbar.h"

#include <QHBoxLayout>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace pel::sortbay {

QWidget* sortbayNothingMatchesPage(std::function<void()> showEverything)
{
    auto* show = new KitButton(QStringLiteral("Show everything"));
    QObject::connect(show, &QPushButton::clicked, show, std::move(showEverything));
    return centredInArea(new EmptyStateView(QStringLiteral("search"),
                                            QStringLiteral("Nothing matches the search or filters"), {}, show));
}

QWidget* sortbayDropHintPage()
{
    return centredInArea(new EmptyStateView(QStringLiteral("folder"), QStringLiteral("Drag & Drop folders here...")));
}

// The queue's header, its list or the page standing in for it, and the toolbar.
QWidget* SortbayScreen::buildQueueColumn()
{
    auto* left = new QWidget;
    auto* col = new QVBoxLayout(left);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    m_header = new SortbayListHeader(*m_links.state);
    col->addWidget(m_header);
    col->addWidget(new Divider);
    m_listBody = new QStackedWidget(left);
    m_list = new SortbayListView(*m_links.state, m_links.kinds, m_listBody);
    if (SortbayQueue* queue = m_links.queue) {
        QueueProgressNotifier* progress = &queue->itemProgress();
        SortbayListModel* model = m_list->listModel();
        model->setProgress(progress->published());
        connect(progress, &QueueProgressNotifier::progressPublished, model, &SortbayListModel::setProgress);
    }
    m_listBody->addWidget(m_list);
    SortbayState* state = m_links.state;
    m_nothingMatches = sortbayNothingMatchesPage([state] { state->resetFilter(); });
    m_listBody->addWidget(m_nothingMatches);
    m_dropHint = sortbayDropHintPage();
    m_listBody->addWidget(m_dropHint);
    m_addingPanel = new QWidget;
    new QVBoxLayout(m_addingPanel);
    m_listBody->addWidget(m_addingPanel);
    col->addWidget(m_listBody, 1);
    col->addWidget(new Divider);
    m_toolbar = new SortbayToolbar;
    col->addWidget(m_toolbar);
    return left;
}

void SortbayScreen::connectToolbar()
{
    connect(m_toolbar, &SortbayToolbar::approveSelected, this, [this] { launch(approveSelectionWithNotice()); });
    connect(m_toolbar, &SortbayToolbar::renameSelected, this, [this] { launch(approveAndRenameSelection()); });
    connect(m_toolbar, &SortbayToolbar::approveAll, this, [this] { launch(approveAllWithNotice()); });
    connect(m_toolbar, &SortbayToolbar::clearSelection, this, [this] { m_links.state->clearCheckedIds(); });
    connect(m_toolbar, &SortbayToolbar::clearList, this, [this] { launch(confirmAndClearList()); });
    connect(m_toolbar, &SortbayToolbar::renameFiles, this, [this] { launch(runSortbayRename(std::nullopt)); });
}

void SortbayScreen::refreshToolbar()
{
    if (!m_toolbar)
        return;
    const bool running = m_links.run && m_links.run->state().renameRunning();
    m_toolbar->update(m_links.state->visibleItems(), *m_links.state->selection(), running);
}

void SortbayScreen::refreshHeaderWidths()
{
    if (m_header && m_list)
        m_header->setRightInset(m_list->verticalScrollBar()->isVisible() ? m_list->verticalScrollBar()->width() : 0);
}

}  // namespace pel::sortbay
