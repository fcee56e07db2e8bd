// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/sortbay/ui/ItemInspector.h"

#include "naming/sortbay/ui/InspectorTabPieces.h"

#include "core/ui/AppSelectionArea.h"

#include "core/log/Log.h"
#include "core/log/LoggedTask.h"
#include "core/ui/AppNotice.h"
#include "core/settings/PreferencesAccess.h"
#include "core/ui/AwaitedDialog.h"
#include "core/ui/ContentDialog.h"
#include "core/ui/FileDeletionConfirm.h"
#include "core/ui/FlowLayout.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitIcons.h"
#include "core/ui/KitTheme.h"
#include "core/ui/NoticeBar.h"
#include "core/ui/ProgressRing.h"
#include "core/ui/RowSelection.h"
#include "core/ui/SettingsPieces.h"
#include "naming/engine/NamingSettings.h"
#include "naming/sortbay/InspectorFacts.h"
#include "naming/sortbay/QueueStatus.h"
#include "naming/sortbay/SortbayListActions.h"
#include "naming/sortbay/SortbayView.h"
#include "naming/engine/FileNaming.h"
#include "naming/sortbay/ui/AnalysisResultCard.h"
#include "naming/sortbay/ui/NamingRulesPanel.h"
#include "naming/sortbay/ui/RelatedFilesDialog.h"
#include "naming/sortbay/ui/ShowMappingSearchPane.h"
#include "naming/sortbay/ui/SortbayDialogs.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace pel::sortbay {

namespace qs = queue_status;

namespace {

// Shows the item selected in the Sortbay in four tabs, a bulk bar when several are selected, or a
// message when there is nothing to show. State signals lead to refresh(), which picks the page and
// hands a changed item to loadItem(); that fills the typed texts and builds one tab, the others
// being built when first opened. Tab widgets are thrown away and rebuilt at will, so typed texts
// and busy flags live in members. Actions run as coroutines that copy what they need before
// waiting, since the item or the panel may be gone afterwards.
const QString kInspectorLog = QStringLiteral("ItemInspector");

// The key becomes part of a tab's object name in buildTab(), for example "inspector-details-42"
// for item 42, so changing a key changes the name the widget can be found or styled by.
const char* inspectorTabKey(InspectorTab tab)
{
    switch (tab) {
        case InspectorTab::match: return "match";
        case InspectorTab::details: return "details";
        case InspectorTab::tracks: return "tracks";
        case InspectorTab::rename: return "rename";
    }
    // Reached only by a value outside the enumeration; it falls back to the first tab's key.
    return "match";
}

// Stacks a small caption over the box. The new widget becomes the parent of both, so deleting it
// deletes the box as well.
QWidget* labelledNumberBox(const QString& label, QLineEdit* box)
{
    auto* w = new QWidget;
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);
    col->addWidget(inspectorLabel(label, 10, TextTone::Secondary));
    col->addWidget(box);
    return w;
}

}  // namespace

// Equal stretches on all four sides keep the widget in the middle at its preferred size. The
// returned box has no parent yet and owns `inner`.
QWidget* centredInArea(QWidget* inner)
{
    auto* box = new QWidget;
    auto* col = new QVBoxLayout(box);
    col->addStretch(1);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(inner);
    row->addStretch(1);
    col->addLayout(row);
    col->addStretch(1);
    return box;
}

// --- section ------------------------------------------------------------------------

InspectorSection::InspectorSection(const QString& title, const QString& explanation, QWidget* control, bool warning,
                                   QWidget* parent)
    : QFrame(parent), m_title(title)
{
    // The style sheet below selects by this name. Without the selector, the border and fill would
    // also reach the labels inside, because QLabel is a QFrame too.
    setObjectName(QStringLiteral("inspectorSection"));
    if (warning) {
        // The tint is worked out from the theme's warning colour each time it runs: full strength
        // for the border, and alpha 28 of 255, about 11 percent, for the fill.
        const auto tint = [this] {
            const QColor ink = warningTextColor(KitTheme::current().isDark());
            QColor fill = ink;
            fill.setAlpha(28);
            setStyleSheet(QStringLiteral("#inspectorSection { border: 1px solid %1; border-radius: 6px; "
                                         "background: rgba(%2,%3,%4,%5); }")
                              .arg(ink.name())
                              .arg(fill.red())
                              .arg(fill.green())
                              .arg(fill.blue())
                              .arg(fill.alpha()));
        };
        tint();
        // Style sheet colours are fixed text, so they must be written again when the theme
        // changes. With `this` as context the connection ends with the section.
        connect(&KitTheme::current(), &KitTheme::changed, this, tint);
    }
    auto* col = new QVBoxLayout(this);
    // Only a warning section has a border and needs room inside it; a plain one stays flush with
    // its neighbours in the column.
    col->setContentsMargins(warning ? 10 : 0, warning ? 8 : 0, warning ? 10 : 0, warning ? 8 : 0);
    col->setSpacing(6);
    auto* head = new QHBoxLayout;
    head->addWidget(inspectorLabel(title, 12, TextTone::Primary, QFont::DemiBold), 1);
    if (control)
        head->addWidget(control);
    col->addLayout(head);
    // The explanation label is created only for non-empty text. Code that wants to change the
    // explanation later must therefore start the section with some text.
    if (!explanation.isEmpty()) {
        m_explanation = inspectorLabel(explanation, 10, TextTone::Secondary);
        col->addWidget(m_explanation);
    }
    // Callers add their widgets to this inner layout, so they land below the title and explanation
    // whatever those are.
    m_content = new QVBoxLayout;
    m_content->setSpacing(6);
    col->addLayout(m_content);
}

// --- bulk selection bar ---------------------------------------------------------------

BulkSelectionBar::BulkSelectionBar(const ItemInspectorLinks& links, QWidget* parent) : QWidget(parent), m_links(links)
{
    auto* inner = new QWidget;
    auto* col = new QVBoxLayout(inner);
    col->setSpacing(10);
    m_heading = inspectorLabel(QString(), 20, TextTone::Primary, QFont::Bold);
    m_heading->setAlignment(Qt::AlignHCenter);
    col->addWidget(m_heading);
    QLabel* hint = inspectorLabel(QStringLiteral("Mark as ready to include them when you Apply Renames."), 12,
                                  TextTone::Secondary);
    hint->setAlignment(Qt::AlignHCenter);
    col->addWidget(hint);
    // This button and Remove start without text because both captions carry counts, which
    // refresh() writes.
    m_markReady = new KitButton(QString(), KitButton::Kind::Accent);
    m_rescan = new KitButton(QStringLiteral("Rescan selection"));
    m_remove = new KitButton(QString());
    for (KitButton* b : {m_markReady, m_rescan, m_remove})
        col->addWidget(b);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(centredInArea(inner));

    QPointer<BulkSelectionBar> self(this);
    connect(m_markReady, &QPushButton::clicked, this, [self] {
        if (!self)
            return;
        // The coroutine lambda captures nothing and takes the pointer as a parameter. Parameters
        // are copied into the coroutine frame, whereas captures would live in this temporary
        // lambda and be gone once the first wait returns.
        QCoro::connect(logFailureOf(
                           [](QPointer<BulkSelectionBar> bar) -> QCoro::Task<> {
                               // The bar was checked just before the call and nothing has waited
                               // since, so it can be used here. After the wait it may be deleted,
                               // which is why it is tested again before the notice. A count of
                               // zero shows no notice.
                               const int count = co_await bar->m_links.actions->approveSelection();
                               if (bar && count > 0)
                                   postSortbayNotice(
                                       bar, NoticeSeverity::Success, QStringLiteral("Marked as ready"),
                                       QString::number(count) + QStringLiteral(" item(s) are now Ready."));
                           }(self),
                           kInspectorLog),
                       self.data(), [] {});
    });
    connect(m_rescan, &QPushButton::clicked, this, [self] {
        if (self)
            QCoro::connect(logFailureOf(self->m_links.actions->rematchSelection(), kInspectorLog), self.data(), [] {});
    });
    connect(m_remove, &QPushButton::clicked, this, [self] {
        if (self && self->m_links.removeSelection)
            QCoro::connect(logFailureOf(self->m_links.removeSelection(), kInspectorLog), self.data(), [] {});
    });
    // Gives the heading and the counted buttons their text before the bar is first shown; later
    // updates come from ItemInspector::refresh().
    refresh();
}

// The two counts differ on purpose: Remove counts the whole selection, while Mark as ready counts
// only approvable items among the visible rows. With 5 selected and 3 of them approvable, the
// buttons read (5) and (3).
void BulkSelectionBar::refresh()
{
    const QSet<qint64>& selection = *m_links.state->selection();
    const int selected = int(selection.size());
    const int ready = countApprovableSelected(m_links.state->visibleItems(), selection);
    m_heading->setText(QString::number(selected) + QStringLiteral(" items selected"));
    m_markReady->setText(QStringLiteral("Mark selected as ready (") + QString::number(ready) + u')');
    // With nothing to approve the button is hidden rather than shown with a zero.
    m_markReady->setVisible(ready > 0);
    m_remove->setText(QStringLiteral("Remove from Sortbay (") + QString::number(selected) + u')');
}

// --- inspector ------------------------------------------------------------------------

ItemInspector::ItemInspector(ItemInspectorLinks links, QWidget* parent) : QWidget(parent), m_links(std::move(links))
{
    // The constructor body must use m_links, not `links`, which has been moved from. The state
    // pointer in it is used unchecked and must be set.
    setObjectName(QStringLiteral("inspector"));
    // Narrow screens squeeze the panel; its rows wrap and its tabs scroll.
    setMinimumWidth(200);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_pages = new QStackedWidget;
    outer->addWidget(m_pages);
    m_message = inspectorLabel(QString(), 11, TextTone::Secondary);
    m_message->setAlignment(Qt::AlignCenter);
    m_messagePage = centredInArea(m_message);
    m_pages->addWidget(m_messagePage);
    m_bulk = new BulkSelectionBar(m_links);
    m_pages->addWidget(m_bulk);
    m_itemPage = new QWidget;
    m_pages->addWidget(m_itemPage);
    // The item view has to exist before the first refresh(), which may show an item straight away
    // and then needs the tab slots, tab buttons and command buttons.
    buildItemView();

    SortbayState* state = m_links.state;
    connect(state, &SortbayState::selectionChanged, this, &ItemInspector::refresh);
    connect(state, &SortbayState::visibleChanged, this, &ItemInspector::refresh);
    connect(state, &SortbayState::inspectorRequestChanged, this, &ItemInspector::honourRequest);
    // Shows whatever is selected already; the signals above report only later changes.
    refresh();
}

// Starts a task nobody waits for, with its failures logged under the inspector's name. Deleting
// the panel does not cancel the task, it only drops the completion callback, so the task itself
// must guard its use of the panel after each wait.
void ItemInspector::launch(QCoro::Task<> task)
{
    QCoro::connect(logFailureOf(std::move(task), kInspectorLog), this, [] {});
}

void ItemInspector::buildItemView()
{
    auto* page = new QVBoxLayout(m_itemPage);
    page->setContentsMargins(0, 16, 0, 0);
    page->setSpacing(0);
    auto* head = new QWidget;
    auto* col = new QVBoxLayout(head);
    col->setContentsMargins(16, 0, 16, 0);
    col->setSpacing(10);
    page->addWidget(head);
    col->addWidget(inspectorLabel(QStringLiteral("File details"), 20, TextTone::Primary, QFont::Bold));

    // Commands and tabs wrap: the panel is a quarter of the screen and may be narrow.
    auto* commandRow = new QWidget;
    auto* commands = new FlowLayout(commandRow, 6);
    commands->setContentsMargins(0, 0, 0, 0);
    // The buttons are made once and outlive the items shown, so the handler passes the item
    // current at the time of the click. With no item loaded, a click does nothing.
    const auto command = [&](const QString& text, std::function<void(const db::MediaItem&)> run) {
        auto* b = new KitButton(text);
        b->setDesignFontSize(9);
        connect(b, &QPushButton::clicked, this, [this, run = std::move(run)] {
            if (m_item)
                run(*m_item);
        });
        commands->addWidget(b);
        // The order of the command() calls counts: loadItem() renames the Compare button as
        // m_commands[2], the third one added. Inserting a command before it would rename the wrong
        // button.
        m_commands.append(b);
        return b;
    };
    command(QStringLiteral("Preview"), [this](const db::MediaItem& i) {
        if (m_links.preview)
            m_links.preview(i);
    });
    command(QStringLiteral("Open folder"), [this](const db::MediaItem& i) {
        if (m_links.revealFolder)
            m_links.revealFolder(i);
    });
    command(QStringLiteral("Compare…"), [this](const db::MediaItem& i) {
        // A conflicting item is compared with the file at its destination, any other item with a
        // file the user picks.
        if (i.status == qs::conflict) {
            if (m_links.compareExisting)
                m_links.compareExisting(i);
        } else if (m_links.compareOther) {
            m_links.compareOther(i);
        }
    });
    command(QStringLiteral("Rescan"),
            [this](const db::MediaItem& i) { launch(m_links.actions->rematchItems(QSet<qint64>{i.id})); });
    // The menu is built anew on every click so that its entries fit the current item and analysis.
    // Its conditions must match those in moreEntries(), which decides whether the button is shown
    // at all.
    m_more = new IconButton(QStringLiteral("menu"), QStringLiteral("More"));
    connect(m_more, &QToolButton::clicked, this, [this] {
        if (!m_item)
            return;
        auto* menu = new QMenu(this);
        // popup() returns at once, so the menu has to live on the heap and delete itself when it
        // closes.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        if (const std::optional<QString> address = tmdbEpisodeAddress(*m_item)) {
            connect(menu->addAction(QStringLiteral("View on TMDB")), &QAction::triggered, this, [this, address] {
                if (m_links.openAddress)
                    m_links.openAddress(*address);
                else
                    QDesktopServices::openUrl(QUrl(*address));
            });
        }
        if (m_links.identifyByContent && offersContentAnalysis(*m_item)) {
            QAction* analyse =
                menu->addAction(m_analysing ? QStringLiteral("Analyzing\u2026") : QStringLiteral("Analyze content"));
            analyse->setEnabled(!m_analysing);
            connect(analyse, &QAction::triggered, this, [this] { launch(identifyEpisodeByContentForItem()); });
        }
        menu->popup(m_more->mapToGlobal(QPoint(0, m_more->height())));
    });
    commands->addWidget(m_more);
    col->addWidget(commandRow);

    auto* tabRow = new QWidget;
    auto* bar = new FlowLayout(tabRow, 4);
    bar->setContentsMargins(0, 0, 0, 0);
    struct TabLabel {
        InspectorTab tab;
        QString label;
        QString explanation;
    };
    // The enumeration's values are used as indices into the tab buttons, slots and contents, so
    // they must run from 0 and stay within those arrays.
    const std::array<TabLabel, 4> tabs{
        {{InspectorTab::match, QStringLiteral("Match"), QStringLiteral("Confirm what this file is")},
         {InspectorTab::details, QStringLiteral("Details"),
          QStringLiteral("Parsed fields, version tag, related files")},
         {InspectorTab::tracks, QStringLiteral("Tracks"), QStringLiteral("Audio and subtitle tracks in the file")},
         {InspectorTab::rename, QStringLiteral("Rename"), QStringLiteral("Rename this file without any lookup")}}};
    for (const auto& [tab, label, explanation] : tabs) {
        auto* b = new KitButton(label);
        b->setToolTip(explanation);
        b->setDesignFontSize(9);
        b->setCheckable(true);
        b->setFlat(true);
        b->setCursor(Qt::PointingHandCursor);
        // The capture makes a copy of the tab value; the loop's own binding refers into the local
        // array, which is gone by the time of a click.
        connect(b, &QPushButton::clicked, this, [this, tab = tab] { showInspectorTab(tab); });
        m_tabButtons[size_t(tab)] = b;
        bar->addWidget(b);
    }
    col->addWidget(tabRow);
    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    col->addWidget(divider);
    m_tabs = new QStackedWidget;
    page->addWidget(m_tabs, 1);
    // The slots are permanent, empty pages of the stack. buildTab() puts content into them, so
    // dropping a tab never changes the stack's pages or their order.
    for (size_t i = 0; i < m_tabSlots.size(); ++i) {
        m_tabSlots[i] = new QWidget;
        auto* l = new QVBoxLayout(m_tabSlots[i]);
        l->setContentsMargins(0, 0, 0, 0);
        m_tabs->addWidget(m_tabSlots[i]);
    }
}

// Lists the captions the More menu would have for the current item. An empty list means there is
// nothing to offer, and refreshMoreButton() then hides the button.
QStringList ItemInspector::moreEntries() const
{
    QStringList out;
    if (m_item && tmdbEpisodeAddress(*m_item))
        out.append(QStringLiteral("View on TMDB"));
    if (m_item && m_links.identifyByContent && offersContentAnalysis(*m_item))
        out.append(m_analysing ? QStringLiteral("Analyzing\u2026") : QStringLiteral("Analyze content"));
    return out;
}

void ItemInspector::refreshMoreButton()
{
    m_more->setVisible(!moreEntries().isEmpty());
}

// Chooses the page by the number of selected ids: none gives the hint, several the bulk bar, one
// the item page. It runs on every change of the selection or the visible rows, so it has to be
// cheap and must not disturb a tab in use when nothing about its item changed.
void ItemInspector::refresh()
{
    // Held as a local so that the count and the id read further down come from the same selection.
    const IdSet selection = m_links.state->selection();
    const int count = int(selection->size());
    if (count != m_selectedCount) {
        // A fresh inspector for every change of the count: nothing carries over.
        m_selectedCount = count;
        // Forgetting the shown id makes loadItem() treat the next item as new, even when it is the
        // same one as before. Going from item 7 to items 7 and 8 and back to 7 therefore resets
        // the typed texts.
        m_shownId.reset();
        m_item.reset();
        dropTabs();
    }
    if (count == 0) {
        m_shows = Shows::nothing;
        m_message->setText(QStringLiteral("Select an item to view details"));
        m_pages->setCurrentWidget(m_messagePage);
        return;
    }
    if (count > 1) {
        m_shows = Shows::several;
        m_bulk->refresh();
        m_pages->setCurrentWidget(m_bulk);
        return;
    }
    const qint64 id = *selection->begin();
    // Only visible rows are searched, so a selected item that is absent from them is reported as
    // not found as well.
    const QList<db::MediaItem>& shown = m_links.state->visibleItems();
    const auto found = std::find_if(shown.begin(), shown.end(), [id](const db::MediaItem& i) { return i.id == id; });
    if (found == shown.end()) {
        m_shows = Shows::missing;
        // The shown id is kept here. If the same row turns up again while the count is still one,
        // loadItem() takes its short path and the typed texts survive.
        m_item.reset();
        m_message->setText(QStringLiteral("Item not found. It may have been removed."));
        m_pages->setCurrentWidget(m_messagePage);
        return;
    }
    m_shows = Shows::item;
    m_pages->setCurrentWidget(m_itemPage);
    // Only the one item counts: changes of other rows leave the tabs alone.
    if (m_item && m_shownId == id && m_item->toCompanion() == found->toCompanion())
        return;
    loadItem(*found);
}

// Takes in a new item, or a changed record of the one already shown. The second case keeps the
// open tab and what was typed; the first resets everything and chooses a tab.
void ItemInspector::loadItem(const db::MediaItem& item)
{
    if (m_shownId == item.id) {
        const QString proposal = proposedNameFor(item);
        // A name equal to the last proposal has not been edited, so it follows the new proposal.
        // If the proposal goes from "A" to "B", an untouched "A" becomes "B", while a typed "C"
        // stays "C".
        if (m_name == m_lastProposal && proposal != m_lastProposal) {
            m_name = proposal;
            m_lastProposal = proposal;
        }
        m_item = item;
        refreshMoreButton();
        // The tabs were built from the old record and read their facts at that time, so they are
        // dropped; only the open one is built again now.
        dropTabs();
        buildTab(m_tab);
        return;
    }
    m_shownId = item.id;
    m_item = item;
    // Busy flags and the analysis belong to the previous item. A task still running for that item
    // must not leave its ring or result on this one.
    m_matchBusy = false;
    m_applyingRelated = false;
    m_analysing = false;
    m_analysis.reset();
    m_name = m_lastProposal = proposedNameFor(item);
    m_versionTag = item.versionTag.value_or(QString());
    // Missing season and episode numbers start as 1, a missing part as an empty box. An item with
    // only episode 7 shows "1", "7" and nothing.
    m_season = QString::number(item.season.value_or(1));
    m_episode = QString::number(item.episode.value_or(1));
    m_part = item.part ? QString::number(*item.part) : QString();
    m_commands[2]->setText(item.status == qs::conflict ? QStringLiteral("Compare existing")
                                                       : QStringLiteral("Compare…"));
    refreshMoreButton();

    // A pending request for this very item overrides the default tab. A request for another id is
    // left alone for when that item is loaded.
    InspectorTab tab = defaultInspectorTab(item);
    const std::optional<InspectorTabRequest> request = m_links.state->inspectorTabRequest();
    if (request && request->id == item.id) {
        tab = request->tab;
        // Cleared after this frame, when it is still the same request.
        QPointer<SortbayState> state(m_links.state);
        // A request for another item or tab made in the meantime differs from the captured one and
        // is not cleared. The state is guarded because it may be gone when the timer fires.
        QTimer::singleShot(0, this, [state, request] {
            if (!state)
                return;
            const std::optional<InspectorTabRequest>& now = state->inspectorTabRequest();
            if (now && now->id == request->id && now->tab == request->tab)
                state->setInspectorTabRequest(std::nullopt);
        });
    }
    // When the selection moves straight from one item to another the count stays 1 and refresh()
    // drops nothing, so the old item's tabs have to go here.
    dropTabs();
    m_tab = tab;
    buildTab(tab);
}

// Handles a request for the item already on show. For any other item it does nothing and leaves
// the request in the state, where loadItem() looks for it.
void ItemInspector::honourRequest()
{
    const std::optional<InspectorTabRequest> request = m_links.state->inspectorTabRequest();
    if (!request || m_shows != Shows::item || m_shownId != request->id)
        return;
    showInspectorTab(request->tab);
    // Clearing marks the request as done. Should that signal again, the call ends at the check for
    // an empty request.
    m_links.state->setInspectorTabRequest(std::nullopt);
}

void ItemInspector::showInspectorTab(InspectorTab tab)
{
    if (!m_item)
        return;
    // Opening the tab already shown is a no-op only while its content exists; after dropTabs() it
    // must be built again.
    if (m_tab == tab && m_tabContent[size_t(tab)])
        return;
    m_tab = tab;
    buildTab(tab);
}

// Deletes the content of all tabs at once but leaves the slots. A widget inside a tab must not
// call this from its own signal, as it would be deleted while still handling it;
// dropAnalysisResult() waits for that reason.
void ItemInspector::dropTabs()
{
    for (QPointer<QWidget>& content : m_tabContent) {
        delete content.data();
        content = nullptr;
    }
}

// Builds the tab if it has no content yet, then brings it to the front. Existing content is
// reused, so a caller that needs fresh facts has to call dropTabs() first.
void ItemInspector::buildTab(InspectorTab tab)
{
    if (!m_item)
        return;
    const size_t i = size_t(tab);
    if (!m_tabContent[i]) {
        QWidget* content = nullptr;
        switch (tab) {
            case InspectorTab::match: content = buildMatchTab(*m_item); break;
            case InspectorTab::details: content = buildDetailsTab(*m_item); break;
            case InspectorTab::tracks: content = buildTracksTab(*m_item); break;
            case InspectorTab::rename: content = buildRenameTab(*m_item); break;
        }
        content->setObjectName(QStringLiteral("inspector-") + QLatin1String(inspectorTabKey(tab)) + u'-' +
                               QString::number(m_item->id));
        // A narrow panel squeezes the buttons rather than pushing the sections past its edge.
        for (QPushButton* b : content->findChildren<QPushButton*>())
            b->setMinimumWidth(1);
        m_tabSlots[i]->layout()->addWidget(content);
        m_tabContent[i] = content;
    }
    m_tabs->setCurrentWidget(m_tabSlots[i]);
    // Checkable buttons toggle themselves when clicked, so the checked state is set for all of
    // them here; a click on the open tab's button could otherwise uncheck it.
    for (size_t b = 0; b < m_tabButtons.size(); ++b) {
        m_tabButtons[b]->setChecked(b == i);
        if (auto* kit = qobject_cast<KitButton*>(m_tabButtons[b]))
            kit->setKind(b == i ? KitButton::Kind::Accent : KitButton::Kind::Standard);
    }
}

// --- Details -------------------------------------------------------------------------

QWidget* ItemInspector::buildDetailsTab(const db::MediaItem& item)
{
    QVBoxLayout* col = nullptr;
    QWidget* tab = tabColumn(&col);
    // Copied because the copy button's handler runs later, when the record behind `item` may have
    // been replaced.
    const QString path = item.originalPath;

    auto* copy = new IconButton(QStringLiteral("copy"), QStringLiteral("Copy the full path"));
    connect(copy, &QToolButton::clicked, this,
            [this, path] { copyToClipboardWithNotice(this, path, QStringLiteral("full path")); });
    auto* original = new InspectorSection(QStringLiteral("Original file"), {}, copy);
    original->content()->addWidget(selectableLabel(item.fileName, 12));
    original->content()->addWidget(selectableLabel(item.originalPath, 11, TextTone::Muted));
    col->addWidget(original);

    if (item.status == qs::versionConflict) {
        auto* conflict = new InspectorSection(
            QStringLiteral("Version conflict"),
            QStringLiteral("Another version of this episode already exists where this file would go."), nullptr, true);
        // Without the link there is no target path, and the card is given an empty one.
        std::optional<QString> target = m_links.targetPathOf ? m_links.targetPathOf(item) : std::nullopt;
        auto* card = new VersionConflictCard(item.originalPath, std::move(target), m_links.quality);
        card->setObjectName(QStringLiteral("versionConflictCard"));
        conflict->content()->addWidget(card);
        col->addWidget(conflict);
    }

    const bool tv = item.type == QLatin1String("TV");
    // Either service's id is enough to count as a known show. setApplyingRelated() repeats this
    // test for the button and has to agree with it.
    const bool hasShow = tv && (item.tmdbId || item.tvdbId);
    if (tv) {
        auto* numbers = new InspectorSection(QStringLiteral("Season / episode / part"),
                                             QStringLiteral("Used by the manual name and by Find episode on the "
                                                            "Match tab."));
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        // Each box writes to the member it is given a pointer to, so the text outlives the tab,
        // and fillNameFromNumbers() and the Match tab read the same values. The pointers stay good
        // because they point into the inspector, which is also the context of the connection.
        const auto box = [&](const QString& label, QString* text, const QString& placeholder, const char* name) {
            auto* b = new TextBox(placeholder);
            b->setObjectName(QLatin1String(name));
            b->setText(*text);
            b->setInputMethodHints(Qt::ImhDigitsOnly);
            b->setMinimumWidth(36);
            // textEdited fires for typing only, not for setText(), so filling a box from code does
            // not write back.
            connect(b, &QLineEdit::textEdited, this, [text](const QString& t) { *text = t; });
            row->addWidget(labelledNumberBox(label, b));
        };
        box(QStringLiteral("Season"), &m_season, {}, "seasonBox");
        box(QStringLiteral("Episode"), &m_episode, {}, "episodeBox");
        box(QStringLiteral("Part"), &m_part, QStringLiteral("1"), "partBox");
        numbers->content()->addLayout(row);
        auto* fill = new KitButton(QStringLiteral("Fill name from S/E"));
        fill->setToolTip(QStringLiteral("Builds the new name from these numbers and opens the Rename tab"));
        connect(fill, &QPushButton::clicked, this, &ItemInspector::fillNameFromNumbers);
        numbers->content()->addWidget(fill, 0, Qt::AlignLeft);
        col->addWidget(numbers);
    } else {
        col->addWidget(new InspectorSection(QStringLiteral("Season / episode / part"),
                                            QStringLiteral("Season and episode apply to TV items only. Choose "
                                                           "\"Treat as TV\" on the Match tab to use them.")));
    }

    auto* tag = new InspectorSection(
        QStringLiteral("Version tag"),
        QStringLiteral("Optional. Label this file as a specific variant so the duplicate scanner treats it as an "
                       "intentional version rather than flagging it against other copies. Examples: \"Director's "
                       "Cut\", \"HEVC 4K\", \"Theatrical\"."));
    auto* tagRow = new QHBoxLayout;
    tagRow->setSpacing(8);
    auto* tagBox = new TextBox(QStringLiteral("e.g. Director's Cut"));
    tagBox->setObjectName(QStringLiteral("versionTagBox"));
    tagBox->setText(m_versionTag);
    connect(tagBox, &QLineEdit::textEdited, this, [this](const QString& t) { m_versionTag = t; });
    tagRow->addWidget(tagBox, 1);
    auto* save = new KitButton(QStringLiteral("Save tag"));
    // The tag is read from the member when clicked, so it includes what was typed after the tab
    // was built.
    connect(save, &QPushButton::clicked, this, [this] { launch(saveVersionTag(m_versionTag)); });
    tagRow->addWidget(save);
    // Clear depends on the saved tag, not the typed one: it is offered only when there is
    // something stored to remove.
    if (!item.versionTag.value_or(QString()).isEmpty()) {
        auto* clear = new IconButton(QStringLiteral("dismiss"), QStringLiteral("Clear the version tag"));
        clear->setObjectName(QStringLiteral("clearVersionTag"));
        connect(clear, &QToolButton::clicked, this, [this] {
            // The member is emptied first because loadItem() does not reset the tag for the same
            // item; otherwise the rebuilt box would show the old text again.
            m_versionTag.clear();
            launch(saveVersionTag(std::nullopt));
        });
        tagRow->addWidget(clear);
    }
    tag->content()->addLayout(tagRow);
    col->addWidget(tag);

    const QString relatedText =
        hasShow ? QStringLiteral(
                      "Apply this file's show to the other files in its folder. Each one keeps its own "
                      "season and episode.")
        : tv ? QStringLiteral("Match this file to a show on the Match tab first.")
             : QStringLiteral("Only TV items can be applied to related files.");
    auto* relatedRing = new ProgressRing(15, 2.0);
    auto* related = new InspectorSection(QStringLiteral("Related files"), relatedText, relatedRing);
    auto* apply = new KitButton(QStringLiteral("Apply show to related files…"));
    apply->setObjectName(QStringLiteral("applyRelated"));
    // The button and the ring take their first state from the flag, so a tab rebuilt while files
    // are being matched still shows that work is going on. The two members below let
    // setApplyingRelated() change them later.
    apply->setEnabled(hasShow && !m_applyingRelated);
    relatedRing->setObjectName(QStringLiteral("relatedBusy"));
    relatedRing->setVisible(m_applyingRelated);
    m_relatedRing = relatedRing;
    m_relatedButton = apply;
    related->content()->addWidget(apply, 0, Qt::AlignLeft);
    connect(apply, &QPushButton::clicked, this, [this] { launch(applyShowToRelatedFiles()); });
    col->addWidget(related);

    col->addSpacing(8);
    const QColor red = destructiveColor(KitTheme::current().isDark());
    auto* remove = new QPushButton(kitIcon(QStringLiteral("trash"), red, 14), QStringLiteral("Remove from Sortbay"));
    remove->setObjectName(QStringLiteral("removeInspected"));
    remove->setFlat(true);
    remove->setStyleSheet(QStringLiteral("QPushButton { color: %1; text-align: left; }").arg(red.name()));
    remove->setToolTip(QStringLiteral("Remove this item from the Sortbay (asks first). The file is not deleted."));
    connect(remove, &QPushButton::clicked, this, [this] { launch(confirmAndRemoveInspected()); });
    col->addWidget(remove, 0, Qt::AlignLeft);
    col->addStretch(1);
    return tab;
}

// Turns the typed season, episode and part into a new name and moves to the Rename tab. The name
// box exists only if that tab has been built, so the name is stored in m_name first and the box is
// updated when there is one.
void ItemInspector::fillNameFromNumbers()
{
    if (!m_item)
        return;
    m_name = nameFromTypedNumbers(*m_item, m_season, m_episode, m_part, inspectorNamingSettings(m_links.preferences));
    if (m_nameBox)
        m_nameBox->setText(m_name);
    refreshRenameControls();
    showInspectorTab(InspectorTab::rename);
}

// Save passes the text of the box, Clear passes no value at all. Nothing of the panel is used
// after the wait, so no guard is needed.
QCoro::Task<> ItemInspector::saveVersionTag(std::optional<QString> tag)
{
    if (!m_item)
        co_return;
    co_await m_links.actions->setVersionTag(m_item->id, std::move(tag));
}

QCoro::Task<> ItemInspector::confirmAndRemoveInspected()
{
    if (!m_item)
        co_return;
    // The id is copied before the dialog opens, so the item removed is the one the user was asked
    // about even if the selection changes meanwhile. The actions pointer is copied so that removal
    // does not go through a panel that may be gone.
    const qint64 id = m_item->id;
    QPointer<ItemInspector> self(this);
    SortbayListActions* actions = m_links.actions;
    auto* d = new ContentDialog(QStringLiteral("Remove from Sortbay?"), window());
    d->setContentText(QStringLiteral("This item will be removed from The Sortbay. The file is not deleted."));
    d->setCloseButtonText(QStringLiteral("Cancel"));
    d->setPrimaryButtonText(QStringLiteral("Remove"));
    styleAsDestructive(d->primaryButton());
    ScopedDialog<ContentDialog> dialog(d);
    const ContentDialog::Result answer = co_await askAwaited(dialog.get());
    // Any answer but Remove, including closing the dialog, leaves the item where it is.
    if (answer != ContentDialog::Result::Primary)
        co_return;
    const QSet<qint64> one{id};
    co_await actions->removeIds(one);
    if (self)
        self->m_links.state->setQueueRows(co_await readQueueRows(*actions->services().database));
}

// --- Match ------------------------------------------------------------------------------

namespace {

InspectorSection* lastErrorSection(const QString& errorLog)
{
    auto* error = new InspectorSection(QStringLiteral("Last error"));
    auto* text = new CopyableErrorText(errorLog, 12);
    text->setObjectName(QStringLiteral("lastError"));
    error->content()->addWidget(text);
    return error;
}

// One show name: the mapping search and Find episode share their box.
void shareShowNameBox(QLineEdit* mine, QLineEdit* theirs)
{
    // At the start the text of `theirs` wins. buildFindEpisodeSection() passes the Find episode
    // box there, so the mapping search takes over its name.
    mine->setText(theirs->text());
    // Each side copies only a text that differs. Without the test, a character typed in the middle
    // would come back through the other box, and setText() would throw the cursor to the end.
    // textChanged is used so that changes made by code are shared too.
    QObject::connect(mine, &QLineEdit::textChanged, theirs, [theirs](const QString& t) {
        if (theirs->text() != t)
            theirs->setText(t);
    });
    QObject::connect(theirs, &QLineEdit::textChanged, mine, [mine](const QString& t) {
        if (mine->text() != t)
            mine->setText(t);
    });
}

QHBoxLayout* metadataSourceNote()
{
    auto* note = new QHBoxLayout;
    auto* icon = new QLabel;
    icon->setPixmap(kitIcon(QStringLiteral("info"), toneColor(TextTone::Secondary), 14).pixmap(14, 14));
    note->addWidget(icon);
    note->addWidget(inspectorLabel(QStringLiteral("Metadata from TheTVDB"), 12, TextTone::Secondary), 1);
    return note;
}

// The match log folded under its one-line summary.
InspectorSection* matchLogicSection(const QString& matchLog)
{
    auto* logic = new InspectorSection(QStringLiteral("Match logic"), QStringLiteral("How PEL arrived at this match."));
    auto* header = new QToolButton;
    header->setObjectName(QStringLiteral("matchLogHeader"));
    header->setText(summarizeMatchLog(matchLog));
    header->setCheckable(true);
    header->setAutoRaise(true);
    header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    header->setArrowType(Qt::RightArrow);
    QLabel* body = makeMatchLogicText(matchLog);
    body->setVisible(false);
    // The header is the sender, so it exists whenever this runs; the body is the context, so the
    // connection ends if it is deleted first.
    QObject::connect(header, &QToolButton::toggled, body, [header, body](bool open) {
        body->setVisible(open);
        header->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
    });
    logic->content()->addWidget(header, 0, Qt::AlignLeft);
    logic->content()->addWidget(body);
    return logic;
}

}  // namespace

QWidget* ItemInspector::buildMatchTab(const db::MediaItem& item)
{
    QVBoxLayout* col = nullptr;
    QWidget* tab = tabColumn(&col);

    // The card passes its answers back to the inspector, which owns the result; the card itself
    // gets only what it needs to show it.
    if (m_analysis) {
        auto* card = new AnalysisResultCard(
            *m_analysis, [this] { launch(acceptAnalysisResult()); }, [this] { dropAnalysisResult(); });
        col->addWidget(card);
    }
    if (item.errorLog)
        col->addWidget(lastErrorSection(*item.errorLog));
    if (item.type == QLatin1String("Unknown"))
        col->addWidget(buildKindQuestion());

    const bool tv = item.type == QLatin1String("TV");
    // Stays null unless buildVersionsSection() creates a search pane, which it does only for a TV
    // item without candidates.
    ShowMappingSearchPane* mapping = nullptr;
    // The Find episode section below takes the show picked in the mapping search.
    const auto findSection = std::make_shared<QPointer<FindEpisodeSection>>();
    if (tv || item.type == QLatin1String("Movie"))
        col->addWidget(buildVersionsSection(item, findSection, mapping));
    if (tv)
        col->addWidget(buildFindEpisodeSection(item, mapping, findSection));
    // The note appears as soon as the item has an id from either service, whichever of the two it
    // is.
    if (item.tmdbId || item.tvdbId)
        col->addLayout(metadataSourceNote());
    if (item.matchDebugLog)
        col->addWidget(matchLogicSection(*item.matchDebugLog));
    col->addStretch(1);
    return tab;
}

InspectorSection* ItemInspector::buildKindQuestion()
{
    auto* question = new InspectorSection(
        QStringLiteral("Could not tell if this is TV or a movie"),
        QStringLiteral("Choose one to look it up. If it is neither, skip this and use the Rename tab."), nullptr, true);
    // The buttons wrap rather than shrink in a narrow panel.
    auto* buttons = new QWidget;
    auto* row = new FlowLayout(buttons, 8);
    for (const auto& [label, kind] : {std::pair{QStringLiteral("Treat as TV"), QStringLiteral("TV")},
                                      std::pair{QStringLiteral("Treat as movie"), QStringLiteral("Movie")}}) {
        auto* choose = new KitButton(label, KitButton::Kind::Accent);
        // A plain copy for the handler, since the loop's values are gone by the time of the click.
        const QString chosen = kind;
        connect(choose, &QPushButton::clicked, this, [this, chosen] { launch(chooseKind(chosen)); });
        row->addWidget(choose);
    }
    question->content()->addWidget(buttons);
    return question;
}

// The show or film versions the analysis found; a show with none offers a
// search for one instead, left in `mapping`.
InspectorSection* ItemInspector::buildVersionsSection(const db::MediaItem& item,
                                                      const std::shared_ptr<QPointer<FindEpisodeSection>>& findSection,
                                                      ShowMappingSearchPane*& mapping)
{
    const bool tv = item.type == QLatin1String("TV");
    // Three cases follow from the ranked candidates: a list when there are some, a search pane for
    // a show without any, and a hint for a film without any.
    const QList<QJsonObject> ranked = rankMatchCandidates(item);
    auto* ring = new ProgressRing(15, 2.0);
    ring->setObjectName(QStringLiteral("versionsBusy"));
    // The tab can be rebuilt while a match is being applied, so the new ring starts from the flag.
    // setMatchBusy() switches it through m_versionsRing after that.
    ring->setVisible(m_matchBusy);
    m_versionsRing = ring;
    QString explanation;
    if (!ranked.isEmpty())
        explanation = tv ? QStringLiteral("Pick the show this file belongs to. \u2605 marks close title matches.")
                         : QStringLiteral("Pick the release this file is. \u2605 marks close title matches.");
    // An ambiguous item gets the warning look, because the user has to choose before it can be
    // settled.
    auto* versions =
        new InspectorSection(tv ? QStringLiteral("Detected show versions") : QStringLiteral("Detected movie versions"),
                             explanation, ring, item.status == qs::ambiguous);
    if (ranked.isEmpty() && tv) {
        mapping = buildShowMappingPane(findSection);
        versions->content()->addWidget(mapping);
    } else if (ranked.isEmpty()) {
        versions->content()->addWidget(
            inspectorLabel(QStringLiteral("No matches were found for this title. Check the file name, then use "
                                          "Rescan in the header \u2014 or rename it directly on the Rename tab."),
                           11, TextTone::Secondary));
    } else {
        versions->content()->addWidget(buildVersionList(item, ranked, tv));
    }
    return versions;
}

ShowMappingSearchPane* ItemInspector::buildShowMappingPane(
    const std::shared_ptr<QPointer<FindEpisodeSection>>& findSection)
{
    // Stays empty when there is no manual search, and the pane receives it like that.
    ShowMappingPanel::Search search;
    if (const auto manual = m_links.findEpisode.search) {
        search = [manual](QString text, QString kind) -> QCoro::Task<JsonList> {
            // The mapping search has no year to give, so the shared search function is called
            // without one and its results are not narrowed by it.
            const std::optional<int> anyYear;
            const JsonList found = co_await manual(text, kind, anyYear);
            co_return found;
        };
    }
    return new ShowMappingSearchPane(
        std::move(search),
        [findSection](const Json& record) {
            // The slot is read at the time of the pick, not when the pane is built. If there is no
            // Find episode section the pick has no effect.
            if (*findSection)
                (*findSection)->useShowRecord(record);
        },
        m_links.findEpisode.searchMessage);
}

QComboBox* ItemInspector::buildVersionList(const db::MediaItem& item, const QList<QJsonObject>& ranked, bool tv)
{
    auto* list = new QComboBox;
    list->setObjectName(QStringLiteral("versionList"));
    list->setPlaceholderText(QStringLiteral("Select version"));
    // Long version labels would otherwise set the box's width and push it past a narrow panel. It
    // is sized for 12 characters and then stretches to the space there is.
    list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    list->setMinimumContentsLength(12);
    list->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    const std::optional<qint64> chosen = chosenCandidateId(item);
    int selected = -1;
    for (const QJsonObject& c : ranked) {
        const std::optional<qint64> id = candidateId(c);
        // A candidate without an id still gets a row, with an invalid value. Rows and `ranked`
        // must stay in step, because the handler below looks the candidate up by its row.
        list->addItem(candidateVersionLabel(c), id ? QVariant(*id) : QVariant());
        // The first match wins. With ids 10, 20, 20 and 20 chosen, row 1 is selected. If nothing
        // matches, the index stays -1 and the placeholder shows.
        if (selected < 0 && id && chosen && *id == *chosen)
            selected = list->count() - 1;
    }
    list->setCurrentIndex(selected);
    // `activated` comes only from the user, so selecting the current version above applies
    // nothing. It also fires when the same row is chosen again, which applies that version once
    // more.
    connect(list, &QComboBox::activated, this, [this, ranked, tv](int index) {
        if (index < 0 || index >= ranked.size())
            return;
        launch(chooseVersion(ranked[index], tv));
    });
    return list;
}

InspectorSection* ItemInspector::buildFindEpisodeSection(
    const db::MediaItem& item, ShowMappingSearchPane* mapping,
    const std::shared_ptr<QPointer<FindEpisodeSection>>& findSection)
{
    // A reason means Find episode cannot be used with these settings. It replaces the explanation,
    // turns the section into a warning and disables the pick button.
    const std::optional<QString> reason = findEpisodeUnavailableReason(inspectorNamingSettings(m_links.preferences));
    auto* find = new InspectorSection(QStringLiteral("Find episode"),
                                      reason ? *reason : QStringLiteral("Pick the episode of this show by hand."),
                                      nullptr, reason.has_value());
    auto* pick = new KitButton(QStringLiteral("Pick episode…"));
    pick->setObjectName(QStringLiteral("pickEpisode"));
    // Picking by hand needs a TheTVDB id on the item; one from TMDB alone is not enough.
    pick->setEnabled(!reason && item.tvdbId && m_links.pickEpisode);
    connect(pick, &QPushButton::clicked, this, [this] {
        if (m_item && m_links.pickEpisode)
            m_links.pickEpisode(*m_item);
    });
    // The full search section is added only when the manual search is available; without it the
    // section holds just the pick button.
    if (m_links.findEpisode.search) {
        find->explanationLabel()->setText(
            reason ? *reason
                   : QStringLiteral("The show name is pre-filled from the file. Edit and search to pick a different "
                                    "show (e.g. the UK vs US version), then load its seasons and pick the "
                                    "episode."));
        QPointer<ItemInspector> self(this);
        // The season and episode are handed over as functions so that the section reads what is
        // typed on the Details tab at that moment. They check the panel first and give an empty
        // text when it is gone.
        auto* section = new FindEpisodeSection(
            m_links.findEpisode, item, reason, [self] { return self ? self->m_season : QString(); },
            [self] { return self ? self->m_episode : QString(); },
            [self](Json show, qint64 season, qint64 episode, bool askRelated) -> QCoro::Task<> {
                if (self)
                    co_await self->applyFoundEpisode(std::move(show), season, episode, askRelated);
            });
        find->content()->addWidget(section);
        *findSection = section;
        // There is a mapping pane only for a show without candidates; in that case both searches
        // edit one show name.
        if (mapping)
            shareShowNameBox(mapping->searchBox(), section->showNameBox());
    }
    find->content()->addWidget(pick, 0, Qt::AlignLeft);
    return find;
}

// Applies a version picked from the list. A show also takes the typed season and episode and asks
// which other files of the folder to match; a film has no numbers and no question.
QCoro::Task<> ItemInspector::chooseVersion(QJsonObject candidate, bool show)
{
    if (!m_item || !m_links.actions)
        co_return;
    QPointer<ItemInspector> self(this);
    // A copy, because m_item can be replaced or cleared while the dialog is open or the match is
    // being applied.
    const db::MediaItem item = *m_item;
    const QString kind = show ? item.type : QStringLiteral("Movie");
    std::optional<qint64> season, episode;
    if (show) {
        season = boxNumberOrOne(m_season);
        episode = boxNumberOrOne(m_episode);
    }
    setMatchBusy(true);
    SortbayListActions* actions = m_links.actions;
    const Json match = candidateAsMatch(candidate);
    QSet<qint64> related;
    if (show) {
        // Candidates may carry their title under either key; "name" is preferred and "title" is
        // used only when it is empty.
        QString name = candidate.value(QLatin1String("name")).toString();
        if (name.isEmpty())
            name = candidate.value(QLatin1String("title")).toString();
        const std::optional<QSet<qint64>> ticked =
            co_await pickRelatedFiles(this, *actions->services().database, item, name);
        // Without an answer the related set stays empty and the match goes on for this item alone.
        if (ticked)
            related = *ticked;
    }
    // Uses only local copies, so the match is applied even if the panel was closed during the
    // question. Only the ring afterwards needs the panel.
    co_await actions->applyManualMatch(item.id, match, kind, season, episode, related);
    if (self)
        setMatchBusy(false);
}

// Applies the show and episode chosen in Find episode. The caller decides through `askRelated`
// whether the question about other files is asked; without it only this item is matched.
QCoro::Task<> ItemInspector::applyFoundEpisode(Json show, qint64 season, qint64 episode, bool askRelated)
{
    if (!m_item || !m_links.actions)
        co_return;
    QPointer<ItemInspector> self(this);
    const db::MediaItem item = *m_item;
    SortbayListActions* actions = m_links.actions;
    // One ring for any apply of the tab, the version lists' and Find episode's.
    setMatchBusy(true);
    QSet<qint64> related;
    if (askRelated) {
        const std::optional<QSet<qint64>> ticked =
            co_await pickRelatedFiles(this, *actions->services().database, item, jsonText(show, "name"));
        // If the panel disappears during the question, the match is given up before anything is
        // applied.
        if (!self)
            co_return;
        if (ticked)
            related = *ticked;
    }
    co_await actions->applyManualMatch(item.id, show, QStringLiteral("TV"), season, episode, related);
    if (!self)
        co_return;
    setMatchBusy(false);
    // The typed numbers take over those just applied, so Fill name and Find episode go on from the
    // same season and episode.
    m_season = QString::number(season);
    m_episode = QString::number(episode);
}

// Gives the show of this item to the files ticked in the dialog. The busy flag in the first test
// keeps a second run from starting while one is still asking or applying.
QCoro::Task<> ItemInspector::applyShowToRelatedFiles()
{
    if (!m_item || !m_links.actions || m_applyingRelated)
        co_return;
    const db::MediaItem item = *m_item;
    // The TMDB id is preferred, and "_tvdbOnly" below records which kind was used. With TMDB 100
    // and TheTVDB 200 the match has id 100 and false; with only TheTVDB 200 it has id 200 and
    // true.
    const std::optional<qint64> showId = item.tmdbId ? item.tmdbId : item.tvdbId;
    if (!showId)
        co_return;
    QPointer<ItemInspector> self(this);
    SortbayListActions* actions = m_links.actions;
    const QString name = relatedShowName(item);
    setApplyingRelated(true);
    const std::optional<QSet<qint64>> ticked =
        co_await pickRelatedFiles(this, *actions->services().database, item, name);
    // No answer and an empty choice are treated alike: nothing is matched, and the notice at the
    // end says so.
    if (self && ticked && !ticked->isEmpty()) {
        Json match = Json::object();
        match["id"] = *showId;
        match["name"] = toJsonString(name);
        match["_tvdbOnly"] = !item.tmdbId && item.tvdbId.has_value();
        // The item is passed with its own season and episode, so for this file the match keeps the
        // numbers it already has.
        co_await actions->applyManualMatch(item.id, match, QStringLiteral("TV"), item.season, item.episode, *ticked);
        if (self)
            setApplyingRelated(false);
        co_return;
    }
    if (!self)
        co_return;
    setApplyingRelated(false);
    postSortbayNotice(this, NoticeSeverity::Info, QStringLiteral("No related files"),
                      QStringLiteral("No other files in this folder look like the same show, or none were selected."));
}

// The flag is stored first, so that a tab built later starts right even if no ring or button
// exists now. The button comes back only for a TV item with a show id, as in buildDetailsTab().
void ItemInspector::setApplyingRelated(bool applying)
{
    m_applyingRelated = applying;
    if (m_relatedRing)
        m_relatedRing->setVisible(applying);
    if (m_relatedButton && m_item)
        m_relatedButton->setEnabled(!applying && m_item->type == QLatin1String("TV") &&
                                    (m_item->tmdbId || m_item->tvdbId));
}

// Stores the user's answer to the TV or movie question. Id and actions are copied first and the
// panel is not used after the wait, so it may disappear meanwhile.
QCoro::Task<> ItemInspector::chooseKind(QString kind)
{
    if (!m_item || !m_links.actions)
        co_return;
    SortbayListActions* actions = m_links.actions;
    const qint64 id = m_item->id;
    co_await actions->setChosenType(id, kind);
}

// Runs the content analysis and shows its outcome on the Match tab. Only one can run at a time for
// the shown item, which m_analysing ensures.
QCoro::Task<> ItemInspector::identifyEpisodeByContentForItem()
{
    if (!m_item || !m_links.identifyByContent || m_analysing)
        co_return;
    QPointer<ItemInspector> self(this);
    const qint64 id = m_item->id;
    // The flag is set and the old result cleared before rebuilding, so the card of an earlier
    // analysis disappears at once.
    m_analysing = true;
    m_analysis.reset();
    rebuildTabs();
    std::optional<ContentAnalysisResult> result;
    try {
        result = co_await m_links.identifyByContent(id);
    } catch (const std::exception& e) {
        // A failure is logged and leaves the result empty, so it ends the same way as an analysis
        // that found nothing: with the warning notice.
        logLine(kInspectorLog, QStringLiteral("Content analysis failed: ") + errorText(e));
    }
    // If another item is shown by now the result is not for it and is dropped. The flag needs no
    // reset in that case, because loadItem() has cleared it already.
    if (!self || m_shownId != id)
        co_return;
    m_analysing = false;
    m_analysis = result;
    refreshMoreButton();
    // Showing the Match tab alone would not do: if it was built before, its old content without
    // the card would be reused. Rebuilding drops that content first.
    rebuildTabs();
    showInspectorTab(InspectorTab::match);
    if (!result)
        postSortbayNotice(this, NoticeSeverity::Warning, QStringLiteral("Could not identify this episode"),
                          QStringLiteral("No episode data was available to match against. Turn on online mode so "
                                         "the season's episode list can be fetched, or confirm the file has "
                                         "subtitles or audio to analyze."));
}

// Stores the identified episode through the link, then removes the card. The id and result are
// copied because both members can change during the wait.
QCoro::Task<> ItemInspector::acceptAnalysisResult()
{
    if (!m_item || !m_analysis || !m_links.acceptAnalysis)
        co_return;
    QPointer<ItemInspector> self(this);
    const qint64 id = m_item->id;
    const ContentAnalysisResult result = *m_analysis;
    SortbayListActions* actions = m_links.actions;
    co_await m_links.acceptAnalysis(id, result);
    // With another item on show there is no card of this result left to remove, so nothing more is
    // done.
    if (!self || m_shownId != id)
        co_return;
    dropAnalysisResult();
    if (!actions)
        co_return;
    // The row follows at once; the table watch would be a moment later.
    QList<db::MediaItem> rows = co_await readQueueRows(*actions->services().database);
    if (self)
        m_links.state->setQueueRows(std::move(rows));
}

void ItemInspector::dropAnalysisResult()
{
    if (!m_analysis)
        return;
    // The result is cleared at once, so a second click finds nothing to accept or drop; only the
    // rebuilding is put off.
    m_analysis.reset();
    // The card's own button may have asked: it goes once its click is over.
    QPointer<ItemInspector> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->rebuildTabs();
    });
}

// Builds the open tab again from the current item and drops the others, which are built when next
// opened. Typed texts survive because the boxes are filled from members.
void ItemInspector::rebuildTabs()
{
    if (!m_item)
        return;
    dropTabs();
    buildTab(m_tab);
}

void ItemInspector::setMatchBusy(bool busy)
{
    // Kept as a flag as well as shown, because a rebuilt Match tab makes a new ring and sets it
    // from this value.
    m_matchBusy = busy;
    if (m_versionsRing)
        m_versionsRing->setVisible(busy);
}

// --- Tracks -----------------------------------------------------------------------------

QWidget* ItemInspector::buildTracksTab(const db::MediaItem& item)
{
    QVBoxLayout* col = nullptr;
    QWidget* tab = tabColumn(&col);

    auto* tracks = new InspectorSection(QStringLiteral("Audio & subtitle tracks"),
                                        QStringLiteral("What the file carries. Change what is kept from Vestibra "
                                                       "\u2192 Tracks."));
    // Both a missing link and a link that returns null end in the plain message, so the section is
    // never empty.
    QWidget* list = m_links.trackList ? m_links.trackList(item.originalPath) : nullptr;
    if (!list)
        list = inspectorLabel(QStringLiteral("The tracks cannot be read here."), 12, TextTone::Muted);
    list->setObjectName(QStringLiteral("trackList"));
    tracks->content()->addWidget(list);
    col->addWidget(tracks);

    // Decided once for the whole section, so the text, the button and its action agree. When the
    // item's status changes, refresh() has the tab built again.
    const bool conflict = item.status == qs::conflict;
    auto* compare = new InspectorSection(
        QStringLiteral("Compare"),
        conflict ? QStringLiteral("A file already exists at the destination. See both side by side before deciding "
                                  "which to keep.")
                 : QStringLiteral("Side-by-side comparison with another file in the list to check quality or find "
                                  "duplicates."));
    auto* button = new KitButton(conflict ? QStringLiteral("Compare existing") : QStringLiteral("Compare with\u2026"),
                                 conflict ? KitButton::Kind::Accent : KitButton::Kind::Standard);
    button->setObjectName(QStringLiteral("compareButton"));
    connect(button, &QPushButton::clicked, this, [this, conflict] {
        if (!m_item)
            return;
        // Picks the comparison that fits the caption shown. The link may be empty, in which case
        // the click does nothing.
        const auto& action = conflict ? m_links.compareExisting : m_links.compareOther;
        if (action)
            action(*m_item);
    });
    compare->content()->addWidget(button, 0, Qt::AlignLeft);
    // A missing hash and an empty one are treated the same, as not computed yet.
    QLabel* hash = inspectorLabel(item.fileHash && !item.fileHash->isEmpty()
                                      ? QStringLiteral("Content hash known \u2014 exact duplicates are listed first.")
                                      : QStringLiteral("The content hash has not been computed yet, so exact "
                                                       "duplicates are found by name until it is."),
                                  11, TextTone::Secondary);
    hash->setObjectName(QStringLiteral("hashNote"));
    compare->content()->addWidget(hash);
    col->addWidget(compare);
    col->addStretch(1);
    return tab;
}

// --- Rename -----------------------------------------------------------------------------

}  // namespace pel::sortbay
