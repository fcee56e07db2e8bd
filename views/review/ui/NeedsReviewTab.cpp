// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/review/ui/NeedsReviewTab.h"
#include "views/review/ReviewEnums.h"

#include "core/ui/AppNotice.h"
#include "core/ui/AwaitedDialog.h"
#include "core/ui/FlowLayout.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitIcons.h"
#include "core/ui/KitTheme.h"
#include "core/ui/NoticeBar.h"
#include "core/ui/RowSelection.h"
#include "core/ui/SettingsPieces.h"
#include "library/identify/MatchStatusRule.h"
#include "media/player/CompareFacts.h"
#include "views/library/LibraryTexts.h"
#include "views/library/ui/LibraryTabParts.h"
#include "views/review/ReviewQueueWatch.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>

namespace pel::views {

namespace {

// The decision notice carries the Undo button, so this is also how long Undo stays on offer: 12
// seconds, twice the time given to the notice about items sent to the Sortbay.
constexpr int kDecisionNoticeMs = 12000;
constexpr int kSentNoticeMs = 6000;
// Shared because refreshSelectionBar swaps the button's tip while a run is going and has to put
// this same text back when the run ends.
const QString kFixRunTip = QStringLiteral(
    "Open Fix match for each, one at a time: once for each show whose match is in doubt, and once for each film or "
    "file. Closing a dialog without a change stops the run.");

// Keeps the order and any duplicates, so the size of the result equals the number of items. The
// notices count on that when they say how many items were handled.
QStringList pathsOf(const QList<ReviewItem>& items)
{
    QStringList out;
    for (const ReviewItem& i : items)
        out << i.path;
    return out;
}

// Works on the text of the path alone and does not look at the disk, so a file that has gone still
// yields its folder: "/tv/Show/a.mkv" gives "/tv/Show".
QString folderOf(const QString& path)
{
    return QFileInfo(path).path();
}

// Shows the count only when an action covers more than one item: "Ignore" for one, "Ignore (3)"
// for three.
QString withCount(const QString& caption, qsizetype n)
{
    return n >= 2 ? caption + QStringLiteral(" (%1)").arg(n) : caption;
}

}  // namespace

// Builds every widget before wireControls connects a signal. Filling a combo box moves its index
// from -1 to 0, and a handler connected by then would call refresh while m_model and m_list do not
// exist yet. A null queue is allowed: the tab then shows an empty list.
NeedsReviewTab::NeedsReviewTab(NeedsReviewLinks links, QWidget* parent) : QWidget(parent), m_links(std::move(links))
{
    setObjectName(QStringLiteral("needs-review-tab"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    auto* main = new QWidget;
    auto* col = new QVBoxLayout(main);
    col->setContentsMargins(12, 8, 12, 8);
    addHeadingAndTools(col);
    addSelectionBar(col);
    addListPages(col);
    row->addWidget(main, 3);
    m_panelFrame = new QWidget;
    m_panelFrame->setMinimumWidth(300);
    m_panelHost = new QVBoxLayout(m_panelFrame);
    m_panelHost->setContentsMargins(0, 0, 0, 0);
    m_panelFrame->hide();
    row->addWidget(m_panelFrame, 2);

    wireControls();
    if (m_links.queue)
        connect(m_links.queue, &ReviewQueueWatch::changed, this, &NeedsReviewTab::refresh);
    // Fills the labels and the list from the queue as it stands now; later updates arrive through
    // the changed signal.
    refresh();
}

// Builds the heading and the filter row. The positions of the entries in the combo boxes are a
// contract with wireControls, which turns an index into a setting, so reordering entries here
// means changing the handlers there too.
void NeedsReviewTab::addHeadingAndTools(QVBoxLayout* col)
{
    auto* heading = new QLabel(QStringLiteral("Needs review"));
    styleLabel(heading, 16, TextTone::Primary, QFont::DemiBold);
    col->addWidget(heading);
    m_subline = new QLabel;
    m_subline->setObjectName(QStringLiteral("review-subline"));
    styleLabel(m_subline, 10, TextTone::Secondary);
    col->addWidget(m_subline);
    // Both rows wrap, so the tab still fits a narrow window.
    auto* toolRow = new QWidget;
    auto* tools = new FlowLayout(toolRow, 6);
    tools->setContentsMargins(0, 0, 0, 0);
    m_view = new ComboBox;
    m_view->setObjectName(QStringLiteral("review-view"));
    // Index 0 is all, 1 is TV and 2 is films. refresh also writes the counts into these entries by
    // index.
    m_view->addItems({QStringLiteral("Everything"), QStringLiteral("TV episodes"), QStringLiteral("Films")});
    m_reason = new ComboBox;
    m_reason->setObjectName(QStringLiteral("review-reason"));
    // This entry takes index 0, so each reason sits one place after its position in
    // reviewReasonDisplayOrder. The handler subtracts that one again.
    m_reason->addItem(QStringLiteral("Any reason"));
    for (const ReviewReason r : reviewReasonDisplayOrder())
        m_reason->addItem(reviewReasonLabel(r));
    m_search = new TextBox(QStringLiteral("Search name, show, film or folder..."));
    m_search->setObjectName(QStringLiteral("review-search"));
    m_sort = new ComboBox;
    m_sort->setObjectName(QStringLiteral("review-sort"));
    // Same order as the sorts array in wireControls.
    m_sort->addItems({QStringLiteral("By show or film"), QStringLiteral("By file name"), QStringLiteral("By reason"),
                      QStringLiteral("By date added")});
    m_grouped = new ComboBox;
    m_grouped->setObjectName(QStringLiteral("review-group-by"));
    m_grouped->addItems({QStringLiteral("Show or film"), QStringLiteral("No grouping")});
    m_collapseAll = new KitButton(QStringLiteral("Collapse all"));
    m_collapseAll->setObjectName(QStringLiteral("review-collapse-all"));
    m_collapseAll->setToolTip(QStringLiteral("Fold every group to its header"));
    m_expandAll = new KitButton(QStringLiteral("Expand all"));
    m_expandAll->setObjectName(QStringLiteral("review-expand-all"));
    m_expandAll->setToolTip(QStringLiteral("Open every group"));
    for (ComboBox* box : {m_view, m_reason, m_sort, m_grouped})
        box->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    fitSearchBox();
    m_search->installEventFilter(this);  // its font follows the interface scale
    tools->addWidget(m_view);
    tools->addWidget(m_reason);
    tools->addWidget(m_search);
    tools->addWidget(m_sort);
    tools->addWidget(m_grouped);
    tools->addWidget(m_collapseAll);
    tools->addWidget(m_expandAll);
    col->addWidget(toolRow);
}

// Builds the Select all box, the count and the bulk buttons. A button that depends on a link is
// created only if the link is set at construction, so m_bulkFix and m_bulkFolders can be null and
// refreshSelectionBar tests them before use.
void NeedsReviewTab::addSelectionBar(QVBoxLayout* col)
{
    m_selectionBar = new QWidget;
    auto* selectionRow = new QHBoxLayout(m_selectionBar);
    selectionRow->setContentsMargins(0, 0, 0, 0);
    m_selectAll = new QCheckBox(QStringLiteral("Select all"));
    m_selectAll->setObjectName(QStringLiteral("review-select-all"));
    m_selectAll->setToolTip(QStringLiteral("Select every item the filters show (Ctrl+A)"));
    // The third state shows that some, but not all, of the shown items are selected.
    // refreshSelectionBar sets it.
    m_selectAll->setTristate(true);
    // The box's own cycling is overridden by the state the selection gives it.
    connect(m_selectAll, &QCheckBox::clicked, this, &NeedsReviewTab::selectAll);
    selectionRow->addWidget(m_selectAll);
    m_bulkBar = new QWidget;
    auto* selection = new FlowLayout(m_bulkBar, 6);
    selection->setContentsMargins(0, 0, 0, 0);
    selectionRow->addWidget(m_bulkBar, 1);
    m_selectionLine = new QLabel;
    m_selectionLine->setObjectName(QStringLiteral("review-selection-line"));
    styleLabel(m_selectionLine, 10, TextTone::Secondary);
    // Position 1 puts the count between the Select all box and the bulk buttons, although the
    // buttons' container was added first.
    selectionRow->insertWidget(1, m_selectionLine);
    // Makes one bulk button and returns it so the caller can add a tip. The handlers passed in
    // call selectedItems() when clicked, so they act on the selection of that moment and not on
    // the one at construction.
    const auto bulk = [this, selection](const QString& text, const char* id, std::function<void()> run) {
        auto* b = new KitButton(text);
        b->setObjectName(QString::fromLatin1(id));
        connect(b, &QPushButton::clicked, this, std::move(run));
        selection->addWidget(b);
        return b;
    };
    if (m_links.sendToSortbay)
        bulk(QStringLiteral("Send to Sortbay"), "review-bulk-send", [this] { sendItemsToSortbay(selectedItems()); })
            ->setToolTip(QStringLiteral("Look these up and rebuild their names. This is where a file PEL never "
                                        "understood gets fixed. They leave this queue."));
    if (m_links.fixMatch.services.database) {
        m_bulkFix = bulk(QStringLiteral("Fix match…"), "review-bulk-fix", [this] { fixItems(selectedItems()); });
        m_bulkFix->setToolTip(kFixRunTip);
    }
    // The false here and for Ignore says the decision does not come from the side panel, so no
    // following item is opened afterwards.
    bulk(QStringLiteral("Looks right"), "review-bulk-right",
         [this] { decide(selectedItems(), DismissalOutcome::accepted, false); })
        ->setToolTip(
            QStringLiteral("These are right as they stand. They leave the queue and nothing about them changes."));
    bulk(QStringLiteral("Ignore"), "review-bulk-ignore",
         [this] { decide(selectedItems(), DismissalOutcome::ignored, false); })
        ->setToolTip(QStringLiteral(
            "Stop asking about these. They stay in your library unchanged; renaming one brings it back."));
    if (m_links.revealInFileManager) {
        // Passing true asks for a notice on success as well; the folder button on a row and the
        // one in the panel pass false and report only failures.
        m_bulkFolders = bulk(QStringLiteral("Open folder"), "review-bulk-folders",
                             [this] { QCoro::connect(openFoldersTask(selectedItems(), true), this, [] {}); });
        m_bulkFolders->setToolTip(QStringLiteral("Open the folders these files are in, one window per folder."));
    }
    bulk(QStringLiteral("Clear"), "review-bulk-clear", [this] { clearSelection(); });
    col->addWidget(m_selectionBar);
    m_showingLine = new QLabel;
    m_showingLine->setObjectName(QStringLiteral("review-showing-line"));
    m_showingLine->setWordWrap(true);
    styleLabel(m_showingLine, 10, TextTone::Muted);
    col->addWidget(m_showingLine);
}

// Builds the two pages of the stack. The empty page has to be added first, because refresh reaches
// it by index 0, while the list is reached by its pointer.
void NeedsReviewTab::addListPages(QVBoxLayout* col)
{
    m_pages = new QStackedWidget;
    auto* empty = new QWidget;
    auto* emptyCol = new QVBoxLayout(empty);
    emptyCol->addStretch(1);
    m_emptyTitle = new QLabel;
    m_emptyTitle->setObjectName(QStringLiteral("review-empty-title"));
    m_emptyTitle->setAlignment(Qt::AlignCenter);
    styleLabel(m_emptyTitle, 13, TextTone::Primary, QFont::DemiBold);
    m_emptyText = new QLabel;
    m_emptyText->setAlignment(Qt::AlignCenter);
    m_emptyText->setWordWrap(true);
    styleLabel(m_emptyText, 10, TextTone::Muted);
    m_showEverything = new KitButton(QStringLiteral("Show everything"));
    m_showEverything->setObjectName(QStringLiteral("review-show-everything"));
    connect(m_showEverything, &QPushButton::clicked, this, &NeedsReviewTab::showEverything);
    emptyCol->addWidget(m_emptyTitle);
    emptyCol->addWidget(m_emptyText);
    emptyCol->addWidget(m_showEverything, 0, Qt::AlignCenter);
    emptyCol->addStretch(2);
    m_list = new QListView;
    m_list->setObjectName(QStringLiteral("review-list"));
    m_model = new ReviewListModel(m_list);
    m_list->setModel(m_model);
    m_list->setItemDelegate(new ReviewRowDelegate(m_list));
    // The selection is a set of paths kept here, so it survives folding and filtering.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    // Mouse and tooltip events of an item view go to its viewport, not to the view itself, so the
    // filter has to sit there for eventFilter to see presses before the list does.
    m_list->viewport()->installEventFilter(this);
    // With uniform sizes Qt measures one row and applies its height to the rest; this list holds
    // both group headers and item rows.
    m_list->setUniformItemSizes(false);
    m_list->setMouseTracking(true);
    // Makes the view emit customContextMenuRequested, which showMenu handles. The point it passes
    // is in viewport coordinates.
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->setFrameShape(QFrame::NoFrame);
    m_pages->addWidget(empty);
    m_pages->addWidget(m_list);
    col->addWidget(m_pages, 1);
}

// Connects each control to the piece of m_settings or m_folds it governs. The handlers store the
// new value and then call refresh, which derives everything on screen from that state, so no
// handler updates the list directly.
void NeedsReviewTab::wireControls()
{
    connect(m_view, &QComboBox::currentIndexChanged, this, [this](int i) {
        m_settings.view = i == 1 ? ReviewView::tv : (i == 2 ? ReviewView::movies : ReviewView::all);
        refresh();
    });
    connect(m_reason, &QComboBox::currentIndexChanged, this, [this](int i) {
        // Index 0, or -1 for no choice, means no filter. Index 1 becomes position 0 of the display
        // order, index 2 position 1, and so on.
        m_settings.reasonFilter =
            i <= 0 ? std::nullopt : std::optional<ReviewReason>(reviewReasonDisplayOrder().value(i - 1));
        refresh();
    });
    connect(m_sort, &QComboBox::currentIndexChanged, this, [this](int i) {
        static const ReviewSort sorts[] = {ReviewSort::show, ReviewSort::name, ReviewSort::reason, ReviewSort::added};
        // The clamp keeps an index of -1, which a combo box reports when nothing is chosen, inside
        // the array: it falls back to sorting by show.
        m_settings.sort = sorts[std::clamp(i, 0, 3)];
        refresh();
    });
    connect(m_grouped, &QComboBox::currentIndexChanged, this, [this](int i) {
        m_settings.grouped = i == 0;
        refresh();
    });
    // The two fold sets have opposite meanings. Normally a group is folded unless its key is in
    // unfoldedGroups; during a search it is open unless its key is in foldedWhileSearching.
    // Collapsing everything therefore fills one set but empties the other, and Expand all does the
    // reverse.
    connect(m_collapseAll, &QPushButton::clicked, this, [this] {
        if (searching())
            m_folds.foldedWhileSearching = m_viewModel.foldableKeys;
        else
            m_folds.unfoldedGroups.clear();
        refresh();
    });
    connect(m_expandAll, &QPushButton::clicked, this, [this] {
        if (searching())
            m_folds.foldedWhileSearching.clear();
        else
            m_folds.unfoldedGroups = m_viewModel.foldableKeys;
        refresh();
    });
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_settings.searchText = text;
        // Folds made during a search end with it, so the next search starts with its groups open.
        // The everyday folds in unfoldedGroups are left alone.
        if (text.trimmed().isEmpty())
            m_folds.foldedWhileSearching.clear();
        refresh();
    });
    connect(m_list, &QWidget::customContextMenuRequested, this, &NeedsReviewTab::showMenu);
    // Escape works in two steps: the first press closes the open item, the next clears the
    // selection. The context limits it to when focus is somewhere inside this tab.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, [this] {
        if (m_openPath)
            closePanel();
        else
            clearSelection();
    });
    // On macOS Qt takes CTRL as the Command key and META as the Control key, so registering both
    // lets either one select all there.
    for (const QKeyCombination keys : {Qt::CTRL | Qt::Key_A, Qt::META | Qt::Key_A}) {
        auto* all = new QShortcut(QKeySequence(keys), this);
        all->setContext(Qt::WidgetWithChildrenShortcut);
        connect(all, &QShortcut::activated, this, &NeedsReviewTab::selectAll);
    }
}

// Running tasks hold their own shared copy of this flag, so it outlives the tab. A task that
// resumes after a co_await reads false and leaves without touching the destroyed members; any new
// co_await in this class needs the same check after it.
NeedsReviewTab::~NeedsReviewTab()
{
    *m_alive = false;
}

// Gives the paths in the order of the rows on screen, passing over group headers, which carry no
// item. Ranges and the choice of the next item depend on this order, whereas selectedItems goes by
// the view model's items.
QStringList NeedsReviewTab::shownPaths() const
{
    QStringList out;
    for (const ReviewListEntry& e : m_model->entries())
        if (e.item)
            out << e.item->path;
    return out;
}

// Returns only those selected items that pass the current filters. A path hidden by a filter stays
// in m_selection but is not acted on: with five selected and two of them shown, a bulk action gets
// two.
QList<ReviewItem> NeedsReviewTab::selectedItems() const
{
    QList<ReviewItem> out;
    for (const ReviewItem& item : m_viewModel.items)
        if (m_selection.contains(item.path))
            out << item;
    return out;
}

// Keeps the three users of the selection in step: the set here, the model's copy that draws the
// ticks and the bar with its count. Change the selection through this method, as writing
// m_selection alone would leave the other two behind.
void NeedsReviewTab::setSelection(QSet<QString> paths)
{
    m_selection = std::move(paths);
    m_model->setSelection(m_selection);
    refreshSelectionBar();
}

// Adds the rows from the anchor to the given one, in either direction, to what is already
// selected. With rows a to e, anchor d and target b, the indexes are 3 and 1, so b, c and d are
// added. If either end is not among the rows, only the target is added. The anchor stays put, so
// another Shift-click measures from the same place.
void NeedsReviewTab::addRange(const QString& to)
{
    const QStringList shown = shownPaths();
    const qsizetype from = m_anchor ? shown.indexOf(*m_anchor) : -1;
    const qsizetype at = shown.indexOf(to);
    QSet<QString> next = m_selection;
    if (from < 0 || at < 0)
        next.insert(to);
    else
        for (qsizetype i = std::min(from, at); i <= std::max(from, at); ++i)
            next.insert(shown[i]);
    setSelection(std::move(next));
}

// Applies the usual list rules to a press on a row's body: Shift extends from the anchor, Ctrl or
// Command toggles one row, and a plain click selects that row alone. Shift with no anchor yet
// falls through to the other two cases.
void NeedsReviewTab::clickRow(const QString& path, Qt::KeyboardModifiers modifiers, qint64 pressTime)
{
    if (m_search->hasFocus())
        m_list->setFocus();
    const bool shift = modifiers & Qt::ShiftModifier;
    const bool command = modifiers & (Qt::ControlModifier | Qt::MetaModifier);
    // Double clicks are worked out here from press times, as both presses of a pair arrive through
    // pressAt. Presses on the same row at 1000 and 1250 ms count as one, at 1000 and 1301 ms they
    // do not.
    const bool doubleClick =
        !shift && !command && m_lastClickPath == path && m_lastClickTime && pressTime - *m_lastClickTime <= 300;
    // A recognised double click clears the memory, so a quick third press counts as a first click
    // instead of completing another pair.
    m_lastClickPath = doubleClick ? std::nullopt : std::optional(path);
    m_lastClickTime = doubleClick ? std::nullopt : std::optional(pressTime);
    if (shift && m_anchor) {
        addRange(path);
        return;
    }
    m_anchor = path;
    if (command) {
        QSet<QString> next = m_selection;
        if (!next.remove(path))
            next.insert(path);
        setSelection(std::move(next));
        return;
    }
    setSelection({path});
    // While the panel is open a single click is enough to move it to the clicked row; when it is
    // closed, opening takes a double click.
    if (doubleClick || m_openPath)
        openItem(path);
}

// Toggles one item and makes it the anchor, as a Ctrl-click does, but leaves the double-click
// memory and the side panel alone. Shift extends from the anchor here too.
void NeedsReviewTab::toggleRowBox(const QString& path, bool shift)
{
    if (shift && m_anchor) {
        addRange(path);
        return;
    }
    m_anchor = path;
    QSet<QString> next = m_selection;
    if (!next.remove(path))
        next.insert(path);
    setSelection(std::move(next));
}

// Ticks or clears a whole group, including items not on screen because the group is folded. A
// partly selected group becomes fully selected first; only a fully selected one is cleared. An
// unknown key changes nothing.
void NeedsReviewTab::toggleGroupBox(const QString& key)
{
    for (const ReviewGroup& g : m_viewModel.groups) {
        if (g.key != key)
            continue;
        // The model answers from its own copy of the selection, which is current because
        // setSelection updates it together with m_selection.
        const bool all = m_model->groupCheck(g) == Qt::Checked;
        QSet<QString> next = m_selection;
        for (const ReviewItem& i : g.items)
            all ? void(next.remove(i.path)) : void(next.insert(i.path));
        setSelection(std::move(next));
        return;
    }
}

// Works as a toggle over the items the filters let through. With three of four selected it adds
// the fourth; pressed again it removes all four. Selected paths hidden by a filter are kept either
// way. The setSelection call at the end also corrects the tick that the click itself gave the box.
void NeedsReviewTab::selectAll()
{
    bool all = true;
    for (const ReviewItem& i : m_viewModel.items)
        all = all && m_selection.contains(i.path);
    QSet<QString> next = m_selection;
    for (const ReviewItem& i : m_viewModel.items)
        all ? void(next.remove(i.path)) : void(next.insert(i.path));
    setSelection(std::move(next));
}

void NeedsReviewTab::clearSelection()
{
    setSelection({});
}

// Finds what lies under the press and returns whether it was used, which the event filter passes
// on to stop the list's own handling. Presses below the last row return false.
bool NeedsReviewTab::pressAt(const QPoint& at, Qt::KeyboardModifiers modifiers, qint64 time)
{
    const QModelIndex index = m_list->indexAt(at);
    if (!index.isValid())
        return false;
    // Held by value, because toggleGroup below ends in a refresh that replaces the model's
    // entries.
    const ReviewListEntry e = m_model->entry(index.row());
    const ReviewRowGeometry g = ReviewRowGeometry::of(m_list->visualRect(index), e);
    // On a header the box selects the group's items, and a press anywhere else on the row folds or
    // unfolds it.
    if (e.group) {
        if (g.box.contains(at))
            toggleGroupBox(e.group->key);
        else
            toggleGroup(e.group->key);
        return true;
    }
    const QString path = e.item->path;
    // The buttons and the box are tested before the row body, so pressing one of them does not
    // also select the row through clickRow.
    if (g.openButton.contains(at)) {
        openItem(path);
    } else if (g.folderButton.contains(at)) {
        if (m_links.revealInFileManager)
            QCoro::connect(openFoldersTask({*e.item}, false), this, [] {});
    } else if (g.box.contains(at)) {
        toggleRowBox(path, modifiers & Qt::ShiftModifier);
    } else {
        clickRow(path, modifiers, time);
    }
    return true;
}

// The width is fixed, so it does not follow the font by itself and has to be worked out again
// after a font change. A hint 250 pixels wide gives 282, while one of 150 would give 182 and is
// raised to 220.
void NeedsReviewTab::fitSearchBox()
{
    // At least 220 wide, and wide enough that the hint is never cut.
    m_search->setFixedWidth(std::max(220, m_search->fontMetrics().horizontalAdvance(m_search->placeholderText()) + 32));
}

// Watches two objects: the search box, for changes to its font, and the list's viewport, for
// presses and tooltips. Returning true keeps the event from the view, so the selection and fold
// logic here is the only one that acts on a left press.
bool NeedsReviewTab::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_search) {
        // Polish covers the moment a style is first applied to the box, FontChange the later
        // changes. The event is still passed on so the box handles it as well.
        if (event->type() == QEvent::FontChange || event->type() == QEvent::Polish)
            fitSearchBox();
        return QWidget::eventFilter(watched, event);
    }
    if (watched != m_list->viewport())
        return QWidget::eventFilter(watched, event);
    const QEvent::Type type = event->type();
    // Qt delivers the second press of a quick pair as a double-click event and not as a press.
    // Both go the same way, so clickRow can time them and two fast clicks on a box or header count
    // as two.
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Other buttons go on to the view, which the right-click menu relies on.
        if (mouse->button() != Qt::LeftButton)
            return false;
        m_list->setFocus();
        return pressAt(mouse->position().toPoint(), mouse->modifiers(), qint64(mouse->timestamp()));
    }
    // The view did not see the left press if it was used, so it is not given the matching release
    // either.
    if (type == QEvent::MouseButtonRelease)
        return static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
    if (type == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = m_list->indexAt(help->pos());
        // Over empty space the event goes on to the view's own handling.
        if (!index.isValid())
            return false;
        const ReviewListEntry& e = m_model->entry(index.row());
        const ReviewRowGeometry g = ReviewRowGeometry::of(m_list->visualRect(index), e);
        QString tip;
        if (e.group) {
            const qsizetype n = e.group->items.size();
            tip = g.box.contains(help->pos())
                      ? (m_model->groupCheck(*e.group) == Qt::Checked
                             ? QStringLiteral("Unselect all %1").arg(n)
                             : QStringLiteral("Select all %1, folded or not").arg(n))
                      : (e.unfolded ? QStringLiteral("Fold this group") : QStringLiteral("Show what is in this group"));
        } else if (g.openButton.contains(help->pos())) {
            tip = QStringLiteral(
                "Open: the file, why it is here and what you can do with it. Double-clicking the "
                "row does the same.");
        } else if (g.folderButton.contains(help->pos())) {
            tip = QStringLiteral("Open the folder this is in");
        } else {
            tip = e.item->path;
        }
        QToolTip::showText(help->globalPos(), tip, m_list->viewport());
        return true;
    }
    return false;
}

// Brings the whole tab in line with the queue, the settings and the folds. The view model comes
// first because the counts, the rows, the empty page, the selection bar and the panel are all read
// from it. It can be called at any time, and calling it again with nothing changed gives the same
// screen.
void NeedsReviewTab::refresh()
{
    const QList<ReviewItem> all = m_links.queue ? m_links.queue->queue().items : QList<ReviewItem>();
    // isSharedWith only compares the lists' storage, so this is cheap even for a long queue. When
    // neither the list nor the settings changed, as after folding a group, the filtering and
    // sorting are skipped. Keeping a copy in m_viewModelItems holds that storage alive, so a new
    // list cannot appear at the same address and pass for the old one.
    if (!all.isSharedWith(m_viewModelItems) || m_viewModelSettings != m_settings) {
        m_viewModel = reviewViewModel(all, m_settings);
        m_viewModelItems = all;
        m_viewModelSettings = m_settings;
    }
    // Lasts until the end of the method, so rewriting the entries cannot lead back into refresh
    // through the box's own signal.
    const QSignalBlocker quiet(m_view);
    m_view->setItemText(0, QStringLiteral("Everything (%1)").arg(m_viewModel.countAll));
    m_view->setItemText(1, QStringLiteral("TV episodes (%1)").arg(m_viewModel.countTv));
    m_view->setItemText(2, QStringLiteral("Films (%1)").arg(m_viewModel.countMovies));
    m_model->setSelection(m_selection);
    m_model->setEntries(flattenReviewEntries(m_viewModel, m_settings.searchText, m_folds));
    // Counts as loading only while there is nothing to show. A reload over an existing list keeps
    // that list and its count in view.
    const bool loading = m_links.queue && m_links.queue->queue().loading && all.isEmpty();
    const qsizetype n = all.size();
    m_subline->setText(loading ? QStringLiteral("Reading your library…")
                       : n > 0
                           ? (n == 1 ? QStringLiteral("1 item to review") : QStringLiteral("%1 items to review").arg(n))
                           : QStringLiteral("Nothing waiting"));
    if (m_model->rowCount() > 0) {
        m_pages->setCurrentWidget(m_list);
    } else {
        m_pages->setCurrentIndex(0);
        // True when the queue has items but no row came out, so a filter is hiding them. This
        // picks the wording: an empty queue gets the explanation of what lands here, a hidden one
        // gets the filter message and the Show everything button. The view alone is worded apart
        // from search and reason, so "No films need review." appears only without those two.
        const bool filtered = !all.isEmpty();
        const bool narrowed = m_settings.reasonFilter || searching();
        m_emptyTitle->setText(loading     ? QStringLiteral("Reading your library…")
                              : !filtered ? QStringLiteral("Everything PEL added, it was sure about.")
                              : narrowed  ? QStringLiteral("Nothing here matches the search and filters.")
                              : m_settings.view == ReviewView::movies ? QStringLiteral("No films need review.")
                              : m_settings.view == ReviewView::tv     ? QStringLiteral("No TV episodes need review.")
                                                                      : QStringLiteral("Nothing needs review."));
        m_emptyText->setText(
            filtered || loading
                ? QString()
                : QStringLiteral("Nothing is waiting. Anything PEL cannot confidently identify lands here instead of "
                                 "joining your library quietly: an episode with no season or episode number, a show "
                                 "named after its folder because nothing in it said what it was, a show name taken "
                                 "from the folder rather than the file, or a show or film whose match needs a "
                                 "decision. What you mark as right or ignore does not come back unless the file is "
                                 "renamed."));
        m_showEverything->setVisible(filtered);
    }
    // Folding only matters for groups of two or more.
    const bool foldable = m_settings.grouped && !m_viewModel.foldableKeys.isEmpty();
    m_collapseAll->setVisible(foldable);
    m_expandAll->setVisible(foldable);
    if (foldable) {
        // Counted over the groups present now, since a fold set may still hold keys of groups that
        // are no longer in the list. With five groups and two open both buttons work; with none
        // open Collapse all is disabled, and with five open Expand all is.
        int unfolded = 0;
        for (const QString& key : m_viewModel.foldableKeys)
            if (searching() ? !m_folds.foldedWhileSearching.contains(key) : m_folds.unfoldedGroups.contains(key))
                ++unfolded;
        m_collapseAll->setEnabled(unfolded > 0);
        m_expandAll->setEnabled(unfolded < m_viewModel.foldableKeys.size());
    }
    m_showingLine->setText(
        (m_viewModel.items.size() == n ? QStringLiteral("Showing all %1").arg(n)
                                       : QStringLiteral("Showing %1 of %2").arg(m_viewModel.items.size()).arg(n)) +
        QStringLiteral("  ·  Click to select, Shift-click for a range, double-click to open, right-click for every "
                       "action"));
    refreshSelectionBar();
    // Last, because the open item may have left the view model rebuilt above, in which case the
    // panel has to hide.
    rebuildPanel();
}

// Also decides which of the two fold sets is in force. Spaces alone do not count as a search.
bool NeedsReviewTab::searching() const
{
    return !m_settings.searchText.trimmed().isEmpty();
}

// Updates everything that depends on what is selected. The number shown covers only selected items
// that pass the filters, matching what the bulk buttons will act on.
void NeedsReviewTab::refreshSelectionBar()
{
    const QList<ReviewItem> items = selectedItems();
    const auto shown = int(m_viewModel.items.size());
    const auto shownSelected = int(items.size());
    // Tests the unfiltered queue, so the bar stays when the filters hide everything and goes only
    // when nothing is waiting.
    m_selectionBar->setVisible(!m_viewModelItems.isEmpty());
    m_selectAll->setEnabled(shown > 0);
    m_selectAll->setCheckState(selectAllState(shown, shownSelected, shownSelected > 0));
    m_bulkBar->setVisible(!items.isEmpty());
    m_selectionLine->setVisible(!items.isEmpty());
    m_selectionLine->setText(QStringLiteral("%1 selected").arg(items.size()));
    if (m_bulkFix) {
        // fixTask calls this method after changing the flag, which is how the button turns off for
        // the length of a run and on again afterwards.
        m_bulkFix->setEnabled(!m_fixRunActive);
        m_bulkFix->setToolTip(m_fixRunActive ? QStringLiteral("A Fix match run is already going.") : kFixRunTip);
    }
    if (m_bulkFolders) {
        // A set, so files in the same folder count once: three files from two folders read "Open 2
        // folders".
        QSet<QString> folders;
        for (const ReviewItem& i : items)
            folders.insert(folderOf(i.path));
        m_bulkFolders->setText(folders.size() >= 2 ? QStringLiteral("Open %1 folders").arg(folders.size())
                                                   : QStringLiteral("Open folder"));
    }
}

// Makes the side panel match m_openPath, creating, replacing, keeping or hiding it as needed.
// Callers set m_openPath first and then call this. If a filter hides the open item the panel is
// hidden but m_openPath stays, so it comes back when the item is shown again.
void NeedsReviewTab::rebuildPanel()
{
    const ReviewItem* item = nullptr;
    if (m_openPath)
        for (const ReviewItem& i : m_viewModel.items)
            if (i.path == *m_openPath)
                item = &i;
    if (m_panel && (!item || m_panel->path() != item->path)) {
        // Deleted later and not at once, because the call may come from one of this panel's own
        // buttons, whose code is still running.
        m_panel->deleteLater();
        m_panel = nullptr;
    }
    if (!item) {
        m_panelFrame->hide();
        return;
    }
    // A panel already open for this path is kept, so a refresh for another reason does not replace
    // it under the user.
    if (m_panel)
        return;
    // The callbacks run later, when m_viewModel may have been rebuilt and the pointer above would
    // dangle, so they capture a copy. Callbacks whose link is not set are left empty.
    const ReviewItem shown = *item;
    MatchReviewPanel::Actions a;
    a.decide = [this, shown](DismissalOutcome o) { decide({shown}, o, true); };
    if (m_links.fixMatch.services.database)
        a.fix = [this, shown](bool wholeShow) { fixOne(shown, wholeShow); };
    if (m_links.sendToSortbay)
        a.sendToSortbay = [this, shown] { sendItemsToSortbay({shown}); };
    if (m_links.revealInFileManager)
        a.openFolder = [this, shown] { QCoro::connect(openFoldersTask({shown}, false), this, [] {}); };
    a.close = [this] { closePanel(); };
    // The queue cannot be null here: an item was found, and refresh fills the view model with
    // items only from a queue.
    m_panel = new MatchReviewPanel(shown, m_links.queue->queue(), a, m_panelFrame);
    m_panelHost->addWidget(m_panel);
    m_panelFrame->show();
}

// Opens the panel even if the item has no row at the moment; in that case there is just nothing to
// scroll to.
void NeedsReviewTab::openItem(const QString& path)
{
    m_openPath = path;
    if (const int r = m_model->rowOfPath(path); r >= 0)
        m_list->scrollTo(m_model->index(r));
    rebuildPanel();
}

void NeedsReviewTab::closePanel()
{
    m_openPath.reset();
    rebuildPanel();
}

// Flips the key in whichever fold set applies. Because the sets mean opposite things, adding a key
// opens the group in normal use but folds it during a search.
void NeedsReviewTab::toggleGroup(const QString& key)
{
    QSet<QString>& set = searching() ? m_folds.foldedWhileSearching : m_folds.unfoldedGroups;
    if (!set.remove(key))
        set.insert(key);
    refresh();
}

// Clears the view, reason and search filters, and leaves sorting and grouping as the user set
// them.
void NeedsReviewTab::showEverything()
{
    m_settings.view = ReviewView::all;
    m_settings.reasonFilter.reset();
    m_settings.searchText.clear();
    m_folds.foldedWhileSearching.clear();
    {
        // With the signals blocked the three changes lead to one refresh and not to three. It also
        // means the handlers do not run, which is why the settings and the search folds are reset
        // by hand above.
        const QSignalBlocker a(m_view), b(m_reason), c(m_search);
        m_view->setCurrentIndex(0);
        m_reason->setCurrentIndex(0);
        m_search->clear();
    }
    refresh();
}

// Builds the menu for the row at the given point; headers and empty space get none. Open and Copy
// path concern the clicked row, the other actions the whole selection.
void NeedsReviewTab::showMenu(const QPoint& at)
{
    const QModelIndex index = m_list->indexAt(at);
    if (!index.isValid() || !m_model->entry(index.row()).item)
        return;
    const ReviewItem clicked = *m_model->entry(index.row()).item;
    // Right-clicking outside the selection makes the clicked row the selection, so the menu acts
    // on what the user points at. Inside the selection it is left whole.
    if (!m_selection.contains(clicked.path)) {
        m_anchor = clicked.path;
        setSelection({clicked.path});
    }
    // Fixed when the menu opens and copied into the actions, so they apply to the items counted in
    // their captions even if the selection changes meanwhile.
    const QList<ReviewItem> items = selectedItems();
    QSet<QString> folders;
    for (const ReviewItem& i : items)
        folders.insert(folderOf(i.path));
    auto* menu = new QMenu(this);
    // popup returns at once, so the menu has to live on the heap and delete itself when closed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(QStringLiteral("Open"), this, [this, clicked] { openItem(clicked.path); });
    menu->addSeparator();
    if (m_links.sendToSortbay)
        menu->addAction(withCount(QStringLiteral("Send to Sortbay"), items.size()), this,
                        [this, items] { sendItemsToSortbay(items); });
    if (m_links.fixMatch.services.database)
        menu->addAction(withCount(QStringLiteral("Fix match…"), items.size()), this,
                        [this, items] { fixItems(items); });
    menu->addAction(withCount(QStringLiteral("Looks right"), items.size()), this,
                    [this, items] { decide(items, DismissalOutcome::accepted, false); });
    menu->addAction(withCount(QStringLiteral("Ignore"), items.size()), this,
                    [this, items] { decide(items, DismissalOutcome::ignored, false); });
    menu->addSeparator();
    if (m_links.revealInFileManager)
        menu->addAction(
            folders.size() >= 2 ? QStringLiteral("Open %1 folders").arg(folders.size()) : QStringLiteral("Open folder"),
            this, [this, items, n = folders.size()] { QCoro::connect(openFoldersTask(items, n >= 2), this, [] {}); });
    menu->addAction(QStringLiteral("Copy path"), this,
                    [this, clicked] { copyToClipboardWithNotice(this, clicked.path, QStringLiteral("full path")); });
    menu->popup(m_list->viewport()->mapToGlobal(at));
}

void NeedsReviewTab::decide(QList<ReviewItem> items, DismissalOutcome outcome, bool fromPanel)
{
    if (items.isEmpty() || !m_links.queue)
        return;
    std::optional<QString> next;
    // Worked out before the decision is recorded, while the item still has its row; afterwards its
    // place in the list could no longer be found. The panel passes exactly one item, so the first
    // is the one it shows.
    if (fromPanel)
        next = nextReviewItemAfter(shownPaths(), items.front().path);
    QCoro::connect(decideTask(std::move(items), outcome, next), this, [] {});
}

// Records the decision first and changes the selection and panel only once that succeeded, so a
// failure leaves the user where they were and able to try again.
QCoro::Task<> NeedsReviewTab::decideTask(QList<ReviewItem> items, DismissalOutcome outcome, std::optional<QString> next)
{
    // Copied into the task before the first co_await, because the member cannot be read once the
    // tab is gone.
    const std::shared_ptr<bool> alive = m_alive;
    const QStringList paths = pathsOf(items);
    const qsizetype n = paths.size();
    try {
        co_await m_links.queue->recordDecision(paths, outcome);
    } catch (const std::exception& e) {
        if (*alive)
            postAppNotice(this, QStringLiteral("Could not record that decision"),
                          QStringLiteral("Nothing about the files changed. Try again."), e);
        co_return;
    }
    if (!*alive)
        co_return;
    const bool one = n == 1;
    const QString title = outcome == DismissalOutcome::accepted
                              ? QStringLiteral("Marked %1 as right.").arg(countWithNoun(n, QStringLiteral("item")))
                              : QStringLiteral("Ignored %1.").arg(countWithNoun(n, QStringLiteral("item")));
    const QString text =
        outcome == DismissalOutcome::accepted
            ? (one ? QStringLiteral("It left the queue. Nothing about the file changed.")
                   : QStringLiteral("They left the queue. Nothing about the files changed."))
            : (one ? QStringLiteral("It left the queue and stays in your library as it is. Renaming it brings it back.")
                   : QStringLiteral("They left the queue and stay in your library as they are. Renaming one brings "
                                    "it back."));
    auto* undo = new KitButton(QStringLiteral("Undo"));
    undo->setObjectName(QStringLiteral("review-undo"));
    undo->setToolTip(one ? QStringLiteral("Put it back in the queue") : QStringLiteral("Put them back in the queue"));
    auto* bar = new NoticeBar(NoticeSeverity::Success, title, text, undo);
    bar->setObjectName(QStringLiteral("review-decision-notice"));
    // The notice can close and be deleted on its own, so the Undo handler checks that it still
    // exists before asking it to close. The paths are captured by value, so Undo covers exactly
    // this decision whatever is selected by then.
    QPointer<NoticeBar> barGuard(bar);
    connect(undo, &QPushButton::clicked, this, [this, barGuard, paths] {
        if (barGuard)
            emit barGuard->closeRequested();
        QCoro::connect(putBackTask(paths), this, [] {});
    });
    ScreenNotices(this).show(bar, kDecisionNoticeMs);
    // Only the decided items leave the selection: with a, b and c selected, deciding a and b
    // leaves c. If the panel moves on, the next item replaces the selection altogether and becomes
    // the anchor, so list and panel agree.
    QSet<QString> kept = m_selection;
    for (const QString& p : paths)
        kept.remove(p);
    if (next) {
        m_openPath = next;
        m_anchor = next;
        kept = {*next};
    } else if (m_openPath && paths.contains(*m_openPath)) {
        m_openPath.reset();
    }
    setSelection(std::move(kept));
    rebuildPanel();
}

// Undoes a decision in the queue alone. The selection and the open item are left as they are now,
// not returned to what they were before the decision.
QCoro::Task<> NeedsReviewTab::putBackTask(QStringList paths)
{
    const std::shared_ptr<bool> alive = m_alive;
    try {
        co_await m_links.queue->putBack(paths);
    } catch (const std::exception& e) {
        if (*alive)
            postAppNotice(
                this,
                paths.size() == 1 ? QStringLiteral("Could not put it back") : QStringLiteral("Could not put them back"),
                QStringLiteral("Try again."), e);
        co_return;
    }
    if (*alive)
        ScreenNotices(this).notice(
            NoticeSeverity::Info,
            QStringLiteral("Put %1 back in the queue.").arg(countWithNoun(paths.size(), QStringLiteral("item"))));
}

void NeedsReviewTab::sendItemsToSortbay(QList<ReviewItem> items)
{
    if (items.isEmpty() || !m_links.sendToSortbay)
        return;
    QCoro::connect(sendTask(std::move(items)), this, [] {});
}

// Hands the files over first and marks them accepted in this queue second. If the hand-over
// throws, the second step is not reached, so the items keep their place here.
QCoro::Task<> NeedsReviewTab::sendTask(QList<ReviewItem> items)
{
    const std::shared_ptr<bool> alive = m_alive;
    const QStringList paths = pathsOf(items);
    int taken = 0;
    QString why;
    try {
        taken = co_await m_links.sendToSortbay(paths);
        // Read at once: a later hand-over replaces what the queue remembers.
        if (*alive && m_links.sortbaySkips)
            why = describeSkippedPaths(m_links.sortbaySkips());
        // Checked again because m_links belongs to the tab, which may have been closed during the
        // hand-over.
        if (*alive)
            co_await m_links.queue->recordDecision(paths, DismissalOutcome::accepted);
    } catch (const std::exception& e) {
        if (*alive)
            postAppNotice(this,
                          QStringLiteral("Could not send %1 to the Sortbay")
                              .arg(countWithNoun(paths.size(), QStringLiteral("item"))),
                          QStringLiteral("Nothing was renamed. Try again."), e);
        co_return;
    }
    if (!*alive)
        co_return;
    QString text = QStringLiteral("They left this queue. The Sortbay looks them up and rebuilds their names.");
    // The hand-over returns how many files it took: five given and three taken means the notice
    // adds that two were not added, with the remembered reasons if there are some.
    const qsizetype skipped = paths.size() - taken;
    if (skipped > 0)
        text += QStringLiteral(" %1 not added: ").arg(skipped) +
                (why.isEmpty() ? QStringLiteral("they are already in its queue or could not be taken.") : why);
    ScreenNotices(this).notice(
        NoticeSeverity::Success,
        QStringLiteral("Sent %1 to the Sortbay.").arg(countWithNoun(paths.size(), QStringLiteral("item"))), text,
        kSentNoticeMs);
    QSet<QString> kept = m_selection;
    for (const QString& p : paths)
        kept.remove(p);
    setSelection(std::move(kept));
    if (m_openPath && paths.contains(*m_openPath))
        m_openPath.reset();
    rebuildPanel();
    // Comes last, so the notice, selection and panel are settled before control passes to the
    // other screen.
    if (m_links.openSortbay)
        m_links.openSortbay();
}

// Starts a run over several items, without a following item to open. A second run is refused while
// one is active, since both would share m_fixRunActive and its end would be signalled too early.
void NeedsReviewTab::fixItems(QList<ReviewItem> items)
{
    if (items.isEmpty() || m_fixRunActive || !m_links.queue)
        return;
    QCoro::connect(fixTask(fixEntriesFor(items), std::nullopt, false), this, [] {});
}

// Starts a run for the item in the panel and picks where the panel goes if its match changes. With
// wholeShow, every listed file under the same show label is skipped in that search, so after a fix
// to the show the panel does not land on another of its episodes.
void NeedsReviewTab::fixOne(const ReviewItem& item, bool wholeShow)
{
    if (m_fixRunActive || !m_links.queue)
        return;
    QSet<QString> skip;
    if (wholeShow)
        for (const ReviewItem& i : m_viewModel.items)
            if (i.section == ReviewSection::tv && i.label == item.label)
                skip.insert(i.path);
    const std::optional<QString> next = nextReviewItemAfter(shownPaths(), item.path, skip);
    QList<ReviewFixEntry> entries;
    // For one episode the entry is made here, naming the episode as the thing to match. The other
    // cases go through fixEntriesFor, which bulk runs use too.
    if (!wholeShow && item.section == ReviewSection::tv)
        entries << ReviewFixEntry{MatchIdKind::episode, item.fileName, {item}};
    else
        entries = fixEntriesFor({item});
    QCoro::connect(fixTask(entries, next, true), this, [] {});
}

namespace {

FixMatchSubject subjectOf(const FixMatchRequest& r)
{
    FixMatchSubject s;
    s.kind = r.kind;
    s.film = r.film;
    s.episode = r.episode;
    s.showName = r.showName;
    s.episodes = r.episodes;
    return s;
}

// The match fields of the file's own row as the database holds them now;
// none when it has no row.
QCoro::Task<std::optional<QString>> readMatchSignature(db::AppDatabase* database, ReviewItem item)
{
    // The section decides which table is asked. The item is taken by value because the task may
    // still be suspended after the caller's own copy has gone.
    if (item.section == ReviewSection::movies) {
        const std::optional<db::LibraryMovie> film = co_await database->movieByPath(item.path);
        if (!film)
            co_return std::nullopt;
        const QString signature = matchSignature(*film);
        co_return signature;
    }
    const std::optional<db::LibraryEpisode> episode = co_await database->episodeByPath(item.path);
    if (!episode)
        co_return std::nullopt;
    const QString signature = matchSignature(*episode);
    co_return signature;
}

}  // namespace

// Runs the Fix match dialogs over the entries and then updates the selection or the panel. Entries
// are first turned into requests, the run is marked active, the walk shows the dialogs, and what
// follows depends on fromPanel: the panel may move on, while a bulk run drops handled items from
// the selection.
QCoro::Task<> NeedsReviewTab::fixTask(QList<ReviewFixEntry> entries, std::optional<QString> next, bool fromPanel)
{
    const std::shared_ptr<bool> alive = m_alive;
    QList<FixMatchRequest> requests;
    QList<QStringList> pathsOfRequest;
    QStringList given;
    for (const ReviewFixEntry& e : std::as_const(entries)) {
        // Collected before the request is tried, so items whose entry yields no request still
        // count as given and are deselected at the end of a bulk run.
        given << pathsOf(e.items);
        const std::optional<FixMatchRequest> r = fixMatchRequestFor(e, m_links.queue->queue());
        if (!r)
            continue;
        // These two lists grow together, so an index from the walk refers to the same entry in
        // both. Adding to only one would deselect the wrong files.
        requests << *r;
        pathsOfRequest << pathsOf(e.items);
    }
    if (requests.isEmpty()) {
        ScreenNotices(this).notice(NoticeSeverity::Warning, QStringLiteral("This item is no longer in the library."),
                                   QStringLiteral("It was moved, renamed or removed since the list was built."));
        co_return;
    }
    // Set before the first co_await, so a second click cannot start another run while this one
    // waits.
    m_fixRunActive = true;
    refreshSelectionBar();
    // A fix from the panel moves it on only when the file's own match changed.
    db::AppDatabase* database = m_links.fixMatch.services.database;
    std::optional<ReviewItem> own;
    std::optional<QString> before;
    if (fromPanel && database && !entries.front().items.isEmpty()) {
        own = entries.front().items.front();
        // The state before the run, compared with the same reading afterwards. A file with no row
        // reads as none, so a row that appears or disappears also counts as a change.
        before = co_await readMatchSignature(database, *own);
        if (!*alive)
            co_return;
    }
    QList<FixMatchSubject> subjects;
    for (const FixMatchRequest& r : std::as_const(requests))
        subjects << subjectOf(r);
    QPointer<NeedsReviewTab> self(this);
    // Gives the walk an up-to-date version of subject i when it asks, since earlier dialogs in the
    // run may have changed the library. It returns none if the tab is gone or the request no
    // longer holds. It keeps its own copy of the requests and a guarded pointer, so it does not
    // rely on this task's locals.
    const std::function<std::optional<FixMatchSubject>(int)> refresh =
        [self, requests](int i) -> std::optional<FixMatchSubject> {
        if (!self || !self->m_links.queue)
            return std::nullopt;
        const ReviewQueueWatch& q = *self->m_links.queue;
        const std::optional<FixMatchRequest> r =
            refreshFixMatchRequest(requests[i], q.allEpisodes(), q.allFilms(), q.queue());
        if (!r)
            return std::nullopt;
        return subjectOf(*r);
    };
    FixMatchWalkResult walk;
    try {
        walk = co_await walkFixMatchSubjects(m_links.fixMatch, m_links.notices, this, subjects, refresh);
    } catch (const std::exception& e) {
        if (*alive) {
            // Released here as well as at the normal end; otherwise the Fix match button would
            // stay disabled after an error.
            m_fixRunActive = false;
            refreshSelectionBar();
            postAppNotice(this, QStringLiteral("Fix match stopped on an error"),
                          QStringLiteral("What it had already changed stays changed. Try again."), e);
        }
        co_return;
    }
    if (!*alive)
        co_return;
    bool moveOn = false;
    // Both conditions are needed: something was fixed, and this file's own match fields differ. A
    // fix that left this file's match as it was keeps the panel where it is.
    if (own && walk.fixed > 0) {
        const std::optional<QString> after = co_await readMatchSignature(database, *own);
        if (!*alive)
            co_return;
        moveOn = after != before;
    }
    m_fixRunActive = false;
    refreshSelectionBar();
    if (fromPanel) {
        if (moveOn) {
            // If there is no next item this empties m_openPath, and the rebuild below closes the
            // panel.
            m_openPath = next;
            QSet<QString> kept = m_selection;
            kept.remove(own->path);
            if (next) {
                kept = {*next};
                m_anchor = next;
            }
            setSelection(std::move(kept));
            rebuildPanel();
        }
        co_return;
    }
    // Of the items the run was given, only those skipped or not reached stay selected.
    QSet<QString> left;
    // The walk reports leftovers as indexes into the subjects, which line up with pathsOfRequest.
    // value() returns an empty list for an index out of range.
    for (const int i : std::as_const(walk.left))
        for (const QString& p : pathsOfRequest.value(i))
            left.insert(p);
    // Starts from the selection as it is now, so items picked during the run are kept. Given a, b
    // and c with c left over, a selection of a, b, c and x becomes c and x.
    QSet<QString> kept = m_selection;
    for (const QString& p : std::as_const(given))
        if (!left.contains(p))
            kept.remove(p);
    setSelection(std::move(kept));
}

// Opens each distinct folder once. report governs only the success notice; failures are told in
// either case.
QCoro::Task<> NeedsReviewTab::openFoldersTask(QList<ReviewItem> items, bool report)
{
    const std::shared_ptr<bool> alive = m_alive;
    QStringList firstPaths;
    QSet<QString> seen;
    // Keeps the first file of each folder, in the order given, because the reveal function takes a
    // file's path and not a folder's.
    for (const ReviewItem& i : std::as_const(items))
        if (!seen.contains(folderOf(i.path))) {
            seen.insert(folderOf(i.path));
            firstPaths << i.path;
        }
    // Each folder becomes a window, so more than five need a confirmation: five open at once, six
    // ask first.
    if (firstPaths.size() > 5) {
        ContentDialog* ask = new ContentDialog(QStringLiteral("Open %1 folders?").arg(firstPaths.size()), this);
        ask->setContentText(QStringLiteral("Each folder opens in its own window."));
        ask->setPrimaryButtonText(QStringLiteral("Open %1 folders").arg(firstPaths.size()));
        ask->setCloseButtonText(QStringLiteral("Cancel"));
        // The dialog is a child of this tab and may be destroyed with it while the answer is
        // awaited, so the pointer is checked before it is deleted.
        QPointer<ContentDialog> guard(ask);
        const ContentDialog::Result answer = co_await askAwaited(ask);
        if (guard)
            guard->deleteLater();
        if (!*alive || answer != ContentDialog::Result::Primary)
            co_return;
    }
    int opened = 0;
    // Copied into the task so the loop can go on without reading m_links, even if the tab is
    // closed between two folders. The tab is touched again only after the check that follows the
    // loop.
    const auto reveal = m_links.revealInFileManager;
    for (const QString& p : std::as_const(firstPaths)) {
        const bool ok = co_await reveal(p);
        if (ok)
            ++opened;
    }
    if (!*alive)
        co_return;
    const qsizetype k = firstPaths.size();
    // With four folders and three opened, one failed, so the title reads "Opened 3 of 4 folders."
    // and the text speaks of one. If none opened, the title says so in the singular or plural.
    const qsizetype failed = k - opened;
    if (failed > 0) {
        const QString title =
            opened > 0 ? QStringLiteral("Opened %1 of %2.").arg(opened).arg(countWithNoun(k, QStringLiteral("folder")))
            : k == 1   ? QStringLiteral("Could not open the folder.")
                       : QStringLiteral("Could not open the folders.");
        const QString text =
            failed == 1 ? QStringLiteral("One is not on disk any more, or its drive is not connected.")
                        : QStringLiteral("%1 are not on disk any more, or their drive is not connected.").arg(failed);
        ScreenNotices(this).notice(NoticeSeverity::Warning, title, text);
    } else if (report) {
        ScreenNotices(this).notice(NoticeSeverity::Success,
                                   QStringLiteral("Opened %1.").arg(countWithNoun(opened, QStringLiteral("folder"))));
    }
}

}  // namespace pel::views
