// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/track_record/ui/TrackRecordScreen.h"

#include "core/log/Log.h"
#include "core/settings/PreferencesAccess.h"
#include "core/ui/AwaitedDialog.h"
#include "core/ui/CoachTipAnchor.h"
#include "core/ui/DesktopChooser.h"
#include "core/ui/KeyboardShortcutsDialog.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitIcons.h"
#include "core/ui/KitTheme.h"
#include "core/ui/NoticeBar.h"
#include "core/ui/RowSelection.h"
#include "core/ui/UiScaleScope.h"
#include "core/work/PoolRun.h"
#include "database/access/TableWatch.h"
#include "naming/track_record/TrackRecord.h"
#include "naming/track_record/TrackRecordSettings.h"
#include "views/track_record/ui/TrackRecordListView.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QMenu>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace pel::track_record_view {

namespace {

// Runs the rename history screen: it filters the store's entries, groups them into rows and
// carries out undo, removal, export and automatic clearing. A filter, sort or group change goes
// through rebuild, which makes the index, the shown entries and the rows in turn and hands them to
// showRebuilt for display. Shown entries and rows hold pointers into the entry list, so the screen
// keeps that list alive beside them. Selection changes skip the rebuild and refresh just the list
// and toolbar. The longer actions are coroutines that may outlive the screen, so they watch it
// through a QPointer.
const QString kLog = QStringLiteral("TrackRecordScreen");

KitButton* toolbarButton(const QString& text, const QString& icon, QWidget* parent)
{
    auto* button = new KitButton(text, KitButton::Kind::Standard, parent);
    if (!icon.isEmpty())
        button->setIcon(kitIcon(icon, parent->palette().color(QPalette::ButtonText), 16));
    return button;
}

// The order must match the list of labels in rowMenu, which passes a label's position to
// copyEntryField as the field.
enum CopyField { CopyOriginal, CopyNew, CopySource, CopyTarget, CopyDirectory };

}  // namespace

// The order matters: the header built in buildUi reads the filter, and the toolbar reads the
// selection, so both are set up first. The last step fills the list.
TrackRecordScreen::TrackRecordScreen(TrackRecordScreenLinks links, QWidget* parent)
    : QWidget(parent), m_links(std::move(links))
{
    // A selection passed in belongs to the caller and can be shared with it; otherwise the screen
    // makes and owns one. The rest of the class uses m_selection either way.
    if (m_links.selection) {
        m_selection = m_links.selection;
    } else {
        m_ownSelection = std::make_unique<TrackRecordSelection>();
        m_selection = m_ownSelection.get();
    }
    if (!m_links.initialSource.isEmpty())
        m_filter.source = m_links.initialSource;
    if (!m_links.initialChangeType.isEmpty())
        m_filter.changeType = m_links.initialChangeType;
    setFocusPolicy(Qt::StrongFocus);
    buildUi();
    // The rows stay the same when the selection changes, so repainting them and updating the
    // buttons is enough.
    connect(m_selection, &TrackRecordSelection::changed, this, [this] {
        m_model->refreshAll();
        refreshToolbar();
    });
    if (m_links.store)
        connect(m_links.store, &TrackRecord::entriesChanged, this, [this] { rebuildAfterStoreChange(); });
    rebuild();
}

TrackRecordScreen::~TrackRecordScreen()
{
    // The list is a child widget, destroyed after this body has run, so it can still be told to
    // stop its drag and scroll timer.
    if (m_list)
        m_list->endDrag();
}

// Builds the title row, toolbar, header and list from top to bottom, then the shortcuts. Nothing
// is filled in here; the rebuild at the end of the constructor does that.
void TrackRecordScreen::buildUi()
{
    auto* root = new QVBoxLayout(this);
    const UiScale s = uiScaleOf(this);
    root->setContentsMargins(int(s.space(16)), int(s.space(12)), int(s.space(16)), 0);
    root->setSpacing(int(s.space(8)));

    // Title row.
    auto* titleRow = new QHBoxLayout;
    auto* back = new IconButton(QStringLiteral("chevron-left"), QStringLiteral("Back"), this);
    connect(back, &QToolButton::clicked, this, [this] {
        if (m_links.onBack)
            m_links.onBack();
    });
    auto* title = new QLabel(QStringLiteral("The Track Record"), this);
    QFont titleFont = title->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
    title->setFont(titleFont);
    auto* view = new ComboBox(this);
    for (const FilterChoice& choice : trackRecordViewChoices())
        view->addItem(choice.shown, choice.value);
    view->setToolTip(QStringLiteral("Which entries to show"));
    m_view = view;
    connect(m_view, &QComboBox::activated, this, [this](int i) {
        TrackRecordListFilter f = m_filter;
        f.view = m_view->itemData(i).toString();
        setFilter(f);
    });
    m_search = new TextBox(QStringLiteral("Search filenames or paths…"), this);
    m_search->setObjectName(QStringLiteral("track-record.search"));
    CoachTipAnchor::attach(m_search, QStringLiteral("track-record.search"));
    m_search->setMinimumWidth(int(s.dimension(180)));
    m_search->setMaximumWidth(int(s.dimension(360)));
    auto* searchIcon = m_search->addAction(kitIcon(QStringLiteral("search"), palette().color(QPalette::Text), 16),
                                           QLineEdit::TrailingPosition);
    auto* clearSearch = m_search->addAction(kitIcon(QStringLiteral("dismiss"), palette().color(QPalette::Text), 16),
                                            QLineEdit::TrailingPosition);
    clearSearch->setToolTip(QStringLiteral("Clear search"));
    clearSearch->setVisible(false);
    connect(clearSearch, &QAction::triggered, m_search, [this] {
        m_search->clear();  // the edit below empties the search text
    });
    // Clearing the box through its action also arrives here, so typing and clearing share one
    // path. Each change of the text sets the filter, which drops the selection and rebuilds the
    // list.
    connect(m_search, &QLineEdit::textChanged, this, [this, searchIcon, clearSearch](const QString& text) {
        searchIcon->setVisible(text.isEmpty());
        clearSearch->setVisible(!text.isEmpty());
        TrackRecordListFilter f = m_filter;
        f.query = text;
        setFilter(f);
    });
    titleRow->addWidget(back);
    titleRow->addWidget(title);
    titleRow->addSpacing(int(s.space(12)));
    titleRow->addWidget(m_view);
    titleRow->addStretch(1);
    titleRow->addWidget(m_search, 1);
    root->addLayout(titleRow);

    // Toolbar, scrolling sideways when the window is narrow, with the count at its right end.
    auto* toolbarLine = new QHBoxLayout;
    auto* scroller = new QScrollArea(this);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setWidgetResizable(true);
    scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* tools = new QWidget(scroller);
    auto* toolRow = new QHBoxLayout(tools);
    toolRow->setContentsMargins(0, 0, 0, 0);
    toolRow->setSpacing(int(s.space(6)));
    m_selectAll = toolbarButton(QStringLiteral("Select all"), {}, tools);
    m_clear = toolbarButton(QStringLiteral("Clear"), {}, tools);
    m_undo = toolbarButton(QStringLiteral("Undo"), QStringLiteral("refresh"), tools);
    m_undo->setObjectName(QStringLiteral("track-record.revert"));
    CoachTipAnchor::attach(m_undo, QStringLiteral("track-record.revert"));
    m_remove = toolbarButton(QStringLiteral("Remove"), QStringLiteral("trash"), tools);
    m_autoClear = toolbarButton(QStringLiteral("Auto-clear"), {}, tools);
    m_export = toolbarButton(QStringLiteral("Export"), {}, tools);
    m_keys = new IconButton(QStringLiteral("keyboard"), QStringLiteral("Keyboard shortcuts (?)"), tools);
    m_selectedCount = new QLabel(tools);
    for (QWidget* w : std::initializer_list<QWidget*>{m_selectAll, m_clear, m_undo, m_remove, m_autoClear, m_export,
                                                      m_keys, m_selectedCount})
        toolRow->addWidget(w);
    toolRow->addStretch(1);
    scroller->setWidget(tools);
    // The height includes the horizontal scroll bar, so the bar does not cover the buttons when it
    // appears.
    scroller->setFixedHeight(tools->sizeHint().height() + scroller->horizontalScrollBar()->sizeHint().height());
    m_showing = new QLabel(this);
    toolbarLine->addWidget(scroller, 1);
    toolbarLine->addWidget(m_showing);
    root->addLayout(toolbarLine);
    connect(m_selectAll, &QPushButton::clicked, this, &TrackRecordScreen::selectAllShown);
    connect(m_clear, &QPushButton::clicked, this, &TrackRecordScreen::clearSelection);
    connect(m_undo, &QPushButton::clicked, this, [this] { undoSelectedEntries(); });
    connect(m_remove, &QPushButton::clicked, this, [this] { removeSelectedEntries(); });
    connect(m_autoClear, &QPushButton::clicked, this, [this] { openAutoClear(); });
    connect(m_export, &QPushButton::clicked, this, [this] { exportShown(); });
    connect(m_keys, &QToolButton::clicked, this,
            [this] { showKeyboardShortcuts(this, QStringLiteral("Track Record")); });

    // Column header and list (or the empty-list message).
    m_header = new TrackRecordHeader(this, this);
    root->addWidget(m_header);
    auto* body = new QWidget(this);
    auto* stack = new QStackedLayout(body);
    m_model = new TrackRecordRowsModel(this, this);
    m_list = new TrackRecordListView(this, body);
    m_list->setModel(m_model);
    m_list->setItemDelegate(new TrackRecordDelegate(this, m_list));
    m_empty = new QLabel(body);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    m_empty->setMargin(int(s.space(24)));
    stack->addWidget(m_list);
    stack->addWidget(m_empty);
    root->addWidget(body, 1);
    // The viewport also changes width when the vertical scroll bar comes or goes, without the
    // screen itself being resized, so eventFilter watches it to keep the header's columns in line.
    m_list->viewport()->installEventFilter(this);

    // Keyboard shortcuts, while the screen (not its search box) has the focus.
    const auto shortcut = [this](const QKeySequence& keys, std::function<void()> run) {
        // The shortcuts work while the focus is on this screen or one of its children, so they do
        // not reach other parts of the window.
        auto* sc = new QShortcut(keys, this);
        sc->setContext(Qt::WidgetWithChildrenShortcut);
        connect(sc, &QShortcut::activated, this, std::move(run));
    };
    shortcut(QKeySequence::SelectAll, [this] { selectAllShown(); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Z), [this] { undoLastRename(); });
    shortcut(QKeySequence(Qt::Key_Escape), [this] { clearSelection(); });
    shortcut(QKeySequence(Qt::Key_Delete), [this] { removeSelectedEntries(); });
    shortcut(QKeySequence(Qt::Key_Question), [this] { showKeyboardShortcuts(this, QStringLiteral("Track Record")); });
}

bool TrackRecordScreen::eventFilter(QObject* watched, QEvent* event)
{
    // Without shown entries the header spans its own width, so the viewport's width is not passed
    // on. The event still goes to the base class.
    if (watched == m_list->viewport() && event->type() == QEvent::Resize && !m_shown.isEmpty())
        m_header->setRowWidth(m_list->viewport()->width());
    return QWidget::eventFilter(watched, event);
}

void TrackRecordScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The layout may have changed while the screen was hidden, so the header's width is set again.
    m_header->setRowWidth(m_shown.isEmpty() ? 0 : m_list->viewport()->width());
    // On the first showing the screen takes the focus, so its shortcuts work at once, and offers
    // the tips. The zero timer waits until control is back in the event loop; by then the screen
    // may be hidden again, so visibility is checked once more.
    if (!m_tipsOffered) {
        m_tipsOffered = true;
        setFocus(Qt::OtherFocusReason);
        QTimer::singleShot(0, this, [this] {
            if (isVisible() && m_links.offerCoachTips)
                m_links.offerCoachTips(this);
        });
    }
}

const EntryIdSet& TrackRecordScreen::selection() const
{
    return m_selection->ids();
}

// Goes through the shared selection object, whose changed signal refreshes the list and toolbar.
void TrackRecordScreen::setSelection(EntryIdSet ids)
{
    m_selection->replace(std::move(ids));
}

void TrackRecordScreen::setFilter(TrackRecordListFilter filter)
{
    // An unchanged filter must not cost the user the selection, which the lines below drop.
    if (filter == m_filter)
        return;
    m_filter = std::move(filter);
    // The anchor and selection refer to what the old filter showed. Clearing both keeps entries
    // that the new filter hides from staying selected and being undone or removed unseen.
    m_anchor.reset();
    m_selection->clear();
    rebuild();
}

// A second click on the same column turns the order round. A new column starts ascending, except
// the date, which starts with the newest: "original" gives ascending, "original" again descending,
// then "date" descending. The filter is changed directly instead of through setFilter, so the
// selection survives sorting.
void TrackRecordScreen::sortBy(const QString& column)
{
    if (m_filter.sortColumn == column) {
        m_filter.ascending = !m_filter.ascending;
    } else {
        m_filter.sortColumn = column;
        m_filter.ascending = column != QLatin1String("date");
    }
    rebuild();
}

void TrackRecordScreen::toggleGroup(const QString& batchId)
{
    // remove() tells whether the group was open; if it was not, it is opened instead.
    if (!m_opened.remove(batchId))
        m_opened.insert(batchId);
    rebuild();
}

void TrackRecordScreen::rebuild()
{
    ++m_rebuildGeneration;  // a rebuild still running off the thread is overtaken
    const QList<TrackRecordEntry> all = m_links.store ? m_links.store->entries() : QList<TrackRecordEntry>();
    // The index is reused while it covers the present list, so a new filter, sort or opened group
    // needs no new one.
    if (!m_index || !m_index->covers(all))
        m_index.emplace(all);
    // The pointers in m_shown lead into the data of all. Both QList objects share that data, and
    // showRebuilt keeps it in m_listed, so the pointers stay good after this method returns.
    m_shown = filterTrackRecord(all, m_filter, &*m_index);
    m_rows = buildTrackRecordRows(m_shown, m_opened, &*m_index);
    showRebuilt(all);
}

// Below 2000 entries the rebuild runs at once; from 2000 on it runs in a pool. Until the pool is
// done the old rows stay on screen, still backed by the old list in m_listed.
void TrackRecordScreen::rebuildAfterStoreChange()
{
    // Below this many entries a rebuild takes well under a frame.
    constexpr qsizetype kOffThreadFrom = 2000;
    const QList<TrackRecordEntry> all = m_links.store ? m_links.store->entries() : QList<TrackRecordEntry>();
    if (all.size() < kOffThreadFrom) {
        m_index.reset();
        rebuild();
        return;
    }
    // Raising the generation here makes any rebuild already in the pool drop its result when it
    // returns.
    QCoro::connect(rebuildOffThread(all, ++m_rebuildGeneration), this, [] {});
}

// Does the work of rebuild on a pool thread and takes the result over on return, unless a newer
// rebuild has started or the screen is gone.
QCoro::Task<> TrackRecordScreen::rebuildOffThread(QList<TrackRecordEntry> all, int generation)
{
    QPointer<TrackRecordScreen> self(this);
    // The work gets its own copies of the list, filter and opened groups, since the screen may
    // change them meanwhile. It must not touch the screen.
    std::function<Rebuilt()> work = [listed = std::as_const(all), filter = m_filter, opened = m_opened] {
        Rebuilt b;
        b.listed = listed;  // shares the store's list: the pointers below lead into it
        b.index.emplace(b.listed);
        b.shown = filterTrackRecord(std::as_const(b.listed), filter, &*b.index);
        b.rows = buildTrackRecordRows(b.shown, opened, &*b.index);
        return b;
    };
    Rebuilt built = co_await runInPool(std::move(work));
    // A later change, filter or opened group has rebuilt or will rebuild.
    if (!self || generation != m_rebuildGeneration) {
        db::releaseOffInterfaceThread(std::move(built));
        co_return;
    }
    m_index = std::move(built.index);
    // The old shown entries and rows are exchanged before showRebuilt replaces the list they point
    // into, so the members never point into a list already let go.
    db::releaseOffInterfaceThread(std::exchange(m_shown, std::move(built.shown)));
    db::releaseOffInterfaceThread(std::exchange(m_rows, std::move(built.rows)));
    showRebuilt(std::move(built.listed));
}

// The common end of both rebuild paths. It expects m_index, m_shown and m_rows to be new already,
// and brings the model, header, view chooser, search box and toolbar in line with them.
void TrackRecordScreen::showRebuilt(QList<TrackRecordEntry> listed)
{
    db::releaseOffInterfaceThread(std::exchange(m_listed, std::move(listed)));
    const QList<TrackRecordEntry>& all = m_listed;
    m_model->resetRows();
    m_header->syncFromFilter();
    // A view that the chooser does not list leaves its present choice standing.
    const int viewAt = m_view->findData(m_filter.view);
    if (viewAt >= 0)
        m_view->setCurrentIndex(viewAt);
    // The text is set only when it differs, because setText moves the cursor and would disturb
    // someone typing. The blocker keeps textChanged from calling setFilter in the middle of this
    // update.
    if (m_search->text() != m_filter.query) {
        const QSignalBlocker block(m_search);
        m_search->setText(m_filter.query);
    }
    auto* stack = static_cast<QStackedLayout*>(m_list->parentWidget()->layout());
    m_empty->setText(m_shown.isEmpty() ? trackRecordEmptyMessage(m_filter, all) : QString());
    // The list and the message share one place in the layout, and this picks which of them shows.
    stack->setCurrentWidget(m_shown.isEmpty() ? static_cast<QWidget*>(m_empty) : m_list);
    // Without rows the header spans its own width.
    m_header->setRowWidth(m_shown.isEmpty() ? 0 : m_list->viewport()->width());
    refreshToolbar();
    emit rebuilt();
}

// Counts entries, not rows: a closed group of five files adds five to the first number. The second
// is the store's full count, before filtering.
QString TrackRecordScreen::showingText() const
{
    const qsizetype total = m_links.store ? m_links.store->entries().size() : 0;
    return QStringLiteral("Showing %1 of %2").arg(m_shown.size()).arg(total);
}

QString TrackRecordScreen::emptyText() const
{
    return m_empty->text();
}

// Select all and Export depend on what is shown; Clear, Undo and Remove depend on the selection.
// The undo button's label and tooltip are worked out from the selected entries among those shown.
void TrackRecordScreen::refreshToolbar()
{
    const bool any = !m_shown.isEmpty();
    const bool selected = !selection().isEmpty();
    m_selectAll->setEnabled(any);
    m_export->setEnabled(any);
    m_clear->setEnabled(selected);
    m_undo->setEnabled(selected);
    m_remove->setEnabled(selected);
    const UndoSelectionCounts counts = UndoSelectionCounts::of(m_shown, selection());
    m_undo->setText(undoActionLabel(counts));
    m_undo->setToolTip(undoActionTooltip(counts, selected));
    m_selectedCount->setText(selected ? QString::number(selection().size()) + QStringLiteral(" selected") : QString());
    m_selectedCount->setVisible(selected);
    m_showing->setText(showingText());
}

// The list view calls this on release with the row noted at the press. The rows may have been
// rebuilt in between, so the index is checked again.
void TrackRecordScreen::clickRow(qsizetype index, Qt::KeyboardModifiers modifiers)
{
    if (index < 0 || index >= m_rows.size())
        return;
    setFocus(Qt::MouseFocusReason);
    // Shift wins when Control is held too.
    const ClickModifier mod = modifiers.testFlag(Qt::ShiftModifier)     ? ClickModifier::Shift
                              : modifiers.testFlag(Qt::ControlModifier) ? ClickModifier::Control
                                                                        : ClickModifier::None;
    // Shift without an anchor falls through to Control when that is held too.
    const ClickModifier effective = mod == ClickModifier::Shift && !m_anchor && modifiers.testFlag(Qt::ControlModifier)
                                        ? ClickModifier::Control
                                        : mod;
    // A group row passes the ids of its entries, so one click covers the whole group even while it
    // is closed.
    ClickOutcome out = applyRowClick(m_rows, selection(), m_anchor, index, m_rows[index].ids(), effective);
    m_anchor = out.anchor;
    setSelection(std::move(out.selection));
}

// Changes only this row's ids and keeps the rest of the selection. The anchor for Shift clicks
// stays where it was.
void TrackRecordScreen::toggleRowCheck(qsizetype index)
{
    if (index < 0 || index >= m_rows.size())
        return;
    setFocus(Qt::MouseFocusReason);
    setSelection(toggleIds(selection(), m_rows[index].ids()));
}

// Takes the entries that pass the filter, including those inside closed groups, whose files have
// no rows of their own.
void TrackRecordScreen::selectAllShown()
{
    if (!m_shown.isEmpty())
        setSelection(allShownIds(m_shown));
}

void TrackRecordScreen::clearSelection()
{
    if (!selection().isEmpty())
        setSelection({});
}

// Searches the list from the start, so the cost grows with the history. The result points into the
// store's list and can go stale when the store changes, so callers copy the entry before they wait
// on anything.
const TrackRecordEntry* TrackRecordScreen::entryById(qint64 id) const
{
    if (!m_links.store)
        return nullptr;
    for (const TrackRecordEntry& e : m_links.store->entries())
        if (e.id == id)
            return &e;
    return nullptr;
}

void TrackRecordScreen::notify(const NoticeText& text)
{
    ScreenNotices(this).notice(text.level, text.title, text.body);
}

// A link given by the owner answers in place of the real dialog; both ways return the button that
// was chosen.
QCoro::Task<ContentDialog::Result> TrackRecordScreen::ask(ContentDialog* dialog)
{
    ContentDialog::Result result = ContentDialog::Result::None;
    if (m_links.ask)
        result = co_await m_links.ask(dialog);
    else
        result = co_await askAwaited(dialog);
    co_return result;
}

// True only for the main button; Cancel and closing the dialog both count as no. The strings are
// taken by value because a coroutine keeps its parameters across the wait, while a reference could
// outlive what it refers to.
QCoro::Task<bool> TrackRecordScreen::confirm(QString title, QString body, QString button, bool destructive)
{
    ScopedDialog<ContentDialog> dialog(new ContentDialog(title, window()));
    dialog->setContentText(body);
    dialog->setPrimaryButtonText(button);
    dialog->setCloseButtonText(QStringLiteral("Cancel"));
    if (destructive)
        dialog->primaryButton()->setStyleSheet(
            QStringLiteral("QPushButton { background: #dc2626; color: white; border-radius: 6px; padding: 0 14px; }"));
    const ContentDialog::Result result = co_await ask(dialog.get());
    co_return result == ContentDialog::Result::Primary;
}

// Without a link that asks for a PIN there is nothing to ask, and the answer is yes.
QCoro::Task<bool> TrackRecordScreen::pinAllows(QString action, QString refusal)
{
    if (!m_links.requirePinFor)
        co_return true;
    const bool allowed = co_await m_links.requirePinFor(this, std::move(action), std::move(refusal));
    co_return allowed;
}

// Prefers the undo link and falls back to the store. With neither, the outcome comes back as it
// was created. renamesOnly is passed through unchanged; undoLastRename is the caller that sets it.
QCoro::Task<UndoOutcome> TrackRecordScreen::runUndo(QSet<qint64> ids, bool renamesOnly)
{
    UndoOutcome outcome;
    if (m_links.undo) {
        outcome = co_await m_links.undo(std::move(ids), renamesOnly);
        co_return outcome;
    }
    if (!m_links.store)
        co_return outcome;
    const TrackRecordUndoResult result = co_await m_links.store->undo(std::move(ids), renamesOnly);
    outcome.failures = result.failures;
    outcome.undone = result.undone;
    co_return outcome;
}

QCoro::Task<> TrackRecordScreen::undoOneEntry(qint64 id)
{
    QPointer<TrackRecordScreen> self(this);
    const TrackRecordEntry* found = entryById(id);
    if (!found || !m_links.store)
        co_return;
    // A copy, because the pointer leads into the store's list, which can change while the question
    // is open. The undo kind is also worked out now, so the question and the closing notice speak
    // of the same thing.
    const TrackRecordEntry entry = *found;
    const UndoKind kind = undoKindOf(entry, m_links.store->entries());
    const UndoDialogText text = undoDialogText(entry, kind);
    const bool yes = co_await confirm(text.title, text.body, text.button);
    // The screen may have been closed during the wait, so self is tested before a member is used.
    // The same test follows the undo.
    if (!self || !yes)
        co_return;
    const QSet<qint64> one{id};
    const UndoOutcome outcome = co_await runUndo(one, false);
    if (!self)
        co_return;
    notify(oneEntryUndoNotice(entry, kind, outcome));
}

// Undoes the selection without asking first. The ids are copied at the start, so later selection
// changes do not affect this run. The selection is cleared afterwards even if some entries failed;
// the notice is built from the outcome.
QCoro::Task<> TrackRecordScreen::undoSelectedEntries()
{
    QPointer<TrackRecordScreen> self(this);
    const EntryIdSet ids = selection();
    if (ids.isEmpty())
        co_return;
    const UndoOutcome outcome = co_await runUndo(ids, false);
    if (!self)
        co_return;
    clearSelection();
    notify(batchUndoNotice(outcome));
}

// Replaces the selection with the group's entries and then takes the same path as the toolbar
// button, so entries selected elsewhere are not undone with it.
QCoro::Task<> TrackRecordScreen::undoGroup(qsizetype rowIndex)
{
    if (rowIndex < 0 || rowIndex >= m_rows.size() || !m_rows[rowIndex].isGroup)
        co_return;
    setSelection(m_rows[rowIndex].ids());
    co_await undoSelectedEntries();
}

// Looks for the newest rename among the shown entries, so the filter decides which one is offered.
// The entry is copied before the question for the same reason as in undoOneEntry.
QCoro::Task<> TrackRecordScreen::undoLastRename()
{
    QPointer<TrackRecordScreen> self(this);
    const TrackRecordEntry* newest = newestShownRename(m_shown);
    if (!newest) {
        notify({NoticeSeverity::Info, QStringLiteral("Nothing to undo"), {}});
        co_return;
    }
    const TrackRecordEntry entry = *newest;
    const QString body = QStringLiteral("Put \"") + entry.newFileName + QStringLiteral("\" back to \"") +
                         entry.originalFileName + QStringLiteral("\"?");
    const bool yes = co_await confirm(QStringLiteral("Undo last rename?"), body, QStringLiteral("Undo"));
    if (!self || !yes)
        co_return;
    const QSet<qint64> one{entry.id};
    const UndoOutcome outcome = co_await runUndo(one, true);
    if (!self)
        co_return;
    notify(undoLastRenameNotice(entry, outcome));
}

// Asks for the PIN first, then for confirmation, and deletes only after both. The ids and their
// count are taken before the first wait, so the number in the question and the entries deleted
// belong together.
QCoro::Task<> TrackRecordScreen::removeSelectedEntries()
{
    QPointer<TrackRecordScreen> self(this);
    const EntryIdSet ids = selection();
    if (ids.isEmpty() || !m_links.store)
        co_return;
    const int n = int(ids.size());
    if (!co_await pinAllows(QStringLiteral("remove entries from Track Record"), QStringLiteral("Nothing was removed")))
        co_return;
    if (!self)
        co_return;
    const bool yes = co_await confirm(QStringLiteral("Remove from history?"), removeFromHistoryBody(n),
                                      QStringLiteral("Remove"), true);
    if (!self || !yes)
        co_return;
    TrackRecord* store = m_links.store;
    co_await store->deleteEntries(ids);
    if (m_links.auditClear)
        co_await m_links.auditClear(QStringLiteral("selection"), n);
    if (!self)
        co_return;
    clearSelection();
    notify({NoticeSeverity::Success, QStringLiteral("Removed from history"),
            entriesCountText(n) + QStringLiteral(" removed from the track record.")});
}

QCoro::Task<> TrackRecordScreen::exportShown()
{
    QPointer<TrackRecordScreen> self(this);
    if (m_shown.isEmpty())
        co_return;
    // Copies the entries out, in the order shown, because a rebuild while the dialogs are open
    // would replace the pointers in m_shown. The file thus holds what was listed when Export was
    // pressed.
    QList<TrackRecordEntry> entries;
    entries.reserve(m_shown.size());
    for (const TrackRecordEntry* e : m_shown)
        entries.append(*e);
    const int n = int(entries.size());

    ScopedDialog<ContentDialog> dialog(new ContentDialog(QStringLiteral("Export Track Record"), window()));
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    auto* count = new QLabel(exportDialogText(n), content);
    count->setWordWrap(true);
    column->addWidget(count);
    auto* formatRow = new QHBoxLayout;
    formatRow->addWidget(new QLabel(QStringLiteral("Format: "), content));
    auto* csv = new QRadioButton(QStringLiteral("CSV"), content);
    auto* json = new QRadioButton(QStringLiteral("JSON"), content);
    csv->setChecked(true);
    formatRow->addWidget(csv);
    formatRow->addWidget(json);
    formatRow->addStretch(1);
    column->addLayout(formatRow);
    column->addWidget(new QLabel(QStringLiteral("You choose where to save it next."), content));
    dialog->setContent(content);
    dialog->setPrimaryButtonText(QStringLiteral("Export"));
    dialog->setCloseButtonText(QStringLiteral("Cancel"));
    // The button belongs to the dialog's content, so it is watched in case it is gone after the
    // wait. In that case the format falls back to CSV.
    QPointer<QRadioButton> jsonChoice(json);
    const ContentDialog::Result result = co_await ask(dialog.get());
    if (!self || result != ContentDialog::Result::Primary)
        co_return;
    const QString format = jsonChoice && jsonChoice->isChecked() ? QStringLiteral("json") : QStringLiteral("csv");
    const QString suggested = exportFileName(QDate::currentDate(), format);
    std::optional<QString> path;
    if (m_links.chooseSaveFile)
        path = co_await m_links.chooseSaveFile(this, QStringLiteral("Save the Track Record"), suggested);
    else
        path = co_await chooseFileToSave(this, QStringLiteral("Save the Track Record"), suggested);
    // No path, or a blank one, means the file chooser was cancelled, so it ends without a notice.
    if (!self || !path || path->trimmed().isEmpty())
        co_return;
    // A failed write arrives as an exception. It is turned into a notice here, so it does not
    // leave the coroutine.
    try {
        writeTrackRecordExport(entries, *path, format);
    } catch (const std::exception& error) {
        notify({NoticeSeverity::Error, QStringLiteral("Could not export the Track Record"),
                QString::fromUtf8(error.what()) + QStringLiteral("\nPick a folder you can write to, then try again.")});
        co_return;
    }
    notify({NoticeSeverity::Success, QStringLiteral("Exported ") + entriesCountText(n), *path});
}

// Shows the automatic clearing settings. Save stores them and, if clearing is on, runs it at once;
// the button inside the dialog clears straight away and closes the dialog itself. Without
// preferences the dialog starts switched off at 90 days, and Save stores nothing.
QCoro::Task<> TrackRecordScreen::openAutoClear()
{
    QPointer<TrackRecordScreen> self(this);
    PreferencesAccess* prefs = m_links.preferences;
    const bool enabled = prefs ? TrackRecordSettings::autoClearEnabled.read(*prefs) : false;
    const qint64 days = prefs ? TrackRecordSettings::autoClearDays.read(*prefs) : 90;

    ScopedDialog<ContentDialog> dialog(new ContentDialog(QStringLiteral("Auto-clear track record"), window()));
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    auto* about = new QLabel(QStringLiteral("Automatically remove rename history entries older than a set number of "
                                            "days (e.g. to keep the list manageable)."),
                             content);
    about->setWordWrap(true);
    column->addWidget(about);
    auto* check = new QCheckBox(QStringLiteral("Clear entries older than N days"), content);
    check->setChecked(enabled);
    column->addWidget(check);
    auto* daysRow = new QHBoxLayout;
    auto* daysBox = new TextBox(QStringLiteral("90"), content);
    daysBox->setObjectName(QStringLiteral("autoClearDays"));
    // The validator limits typing to whole numbers from 0 to 36500, but the box can still be
    // empty, and autoClearDaysFrom then receives the empty text.
    daysBox->setValidator(new QIntValidator(0, 36500, daysBox));
    daysBox->setText(QString::number(days));
    daysBox->setMaximumWidth(int(uiScaleOf(this).dimension(100)));
    daysRow->addWidget(daysBox);
    daysRow->addWidget(new QLabel(QStringLiteral("days"), content));
    daysRow->addStretch(1);
    column->addLayout(daysRow);
    auto* clearNowButton =
        new KitButton(QStringLiteral("Clear now with current settings"), KitButton::Kind::Standard, content);
    clearNowButton->setObjectName(QStringLiteral("clearNow"));
    column->addWidget(clearNowButton, 0, Qt::AlignLeft);
    dialog->setContent(content);
    dialog->setPrimaryButtonText(QStringLiteral("Save"));
    dialog->setCloseButtonText(QStringLiteral("Cancel"));
    // Shared between the button's coroutine and this one, so the flag lives as long as either
    // needs it.
    auto cleared = std::make_shared<bool>(false);
    QPointer<ContentDialog> shown(dialog.get());
    QPointer<TextBox> box(daysBox);
    QPointer<QCheckBox> ticked(check);
    connect(clearNowButton, &QPushButton::clicked, dialog.get(), [this, self, shown, box, cleared] {
        if (!self || !shown)
            return;
        // The inner lambda captures nothing and takes its values as parameters. A coroutine copies
        // its parameters into its own frame, while captures would live in the lambda object, which
        // is gone after this statement.
        [](QPointer<TrackRecordScreen> screen, QPointer<ContentDialog> d, QString text,
           std::shared_ptr<bool> done) -> QCoro::Task<> {
            if (!screen)
                co_return;
            const bool clearedNow = co_await screen->clearNow(d, text);
            // The flag is set before reject(), because closing the dialog lets the waiting
            // coroutine go on, and it reads the flag.
            if (clearedNow && d) {
                *done = true;
                d->reject();
            }
        }(self, shown, box ? box->text() : QString(), cleared);
    });
    const ContentDialog::Result result = co_await ask(dialog.get());
    if (!self)
        co_return;
    // Clearing from inside the dialog has already stored the settings, so they are not saved a
    // second time.
    if (result == ContentDialog::Result::Primary && !*cleared) {
        // The box and tick are read before the next wait, through pointers that turn null if the
        // dialog has destroyed them.
        const int chosen = autoClearDaysFrom(box ? box->text() : QString());
        const bool on = ticked && ticked->isChecked();
        if (prefs) {
            co_await TrackRecordSettings::autoClearEnabled.store(*prefs, on);
            const qint64 chosenDays = chosen;
            co_await TrackRecordSettings::autoClearDays.store(*prefs, chosenDays);
        }
        // Runs after both settings are stored, so the clearing can go by the new values.
        if (on && self && m_links.store)
            co_await m_links.store->autoClearOld();
        co_return;
    }
    if (*cleared && self)
        notify({NoticeSeverity::Success, QStringLiteral("Auto-clear run"),
                QStringLiteral("Old entries cleared. History refreshed.")});
}

// Asks for the PIN, stores the settings, clears and reports the number removed. Returns false if
// the PIN was refused or the screen closed on the way, and true otherwise, even when no entry was
// old enough.
QCoro::Task<bool> TrackRecordScreen::clearNow(QPointer<ContentDialog> dialog, QString daysText)
{
    QPointer<TrackRecordScreen> self(this);
    bool allowed = true;
    // The PIN prompt belongs over the open dialog; the screen is its parent only when the dialog
    // is gone.
    QWidget* const pinParent = dialog ? static_cast<QWidget*>(dialog.data()) : this;
    if (m_links.requirePinFor)
        allowed = co_await m_links.requirePinFor(pinParent, QStringLiteral("clear Track Record entries"),
                                                 QStringLiteral("Nothing was cleared"));
    if (!allowed || !self)
        co_return false;
    const int days = autoClearDaysFrom(daysText);
    TrackRecord* store = m_links.store;
    const qsizetype before = store ? store->entries().size() : 0;
    if (PreferencesAccess* prefs = m_links.preferences) {
        // Clearing now also switches automatic clearing on and stores the number of days, whatever
        // the dialog's tick box says.
        co_await TrackRecordSettings::autoClearEnabled.store(*prefs, true);
        const qint64 stored = days;
        co_await TrackRecordSettings::autoClearDays.store(*prefs, stored);
    }
    if (!self)
        co_return false;
    if (store)
        co_await store->autoClearOld();
    if (!self)
        co_return false;
    // The number removed is the difference in the store's size: 340 entries before and 300 after
    // report 40.
    const qsizetype after = store ? store->entries().size() : 0;
    if (m_links.auditClear)
        co_await m_links.auditClear(QStringLiteral("auto"), int(before - after));
    co_return true;
}

// Looks the entry up again by id when the item is chosen, so an entry removed while the menu was
// open copies nothing. The source directory is the default case.
void TrackRecordScreen::copyEntryField(qint64 id, int field)
{
    const TrackRecordEntry* e = entryById(id);
    if (!e)
        return;
    switch (field) {
        case CopyOriginal:
            copyToClipboardWithNotice(this, e->originalFileName, QStringLiteral("original filename"));
            break;
        case CopyNew: copyToClipboardWithNotice(this, e->newFileName, QStringLiteral("new filename")); break;
        case CopySource: copyToClipboardWithNotice(this, e->sourcePath, QStringLiteral("source path")); break;
        case CopyTarget: copyToClipboardWithNotice(this, e->targetPath, QStringLiteral("target path")); break;
        default: copyToClipboardWithNotice(this, e->sourceDirectory, QStringLiteral("source directory")); break;
    }
}

namespace {

// Builds a row's menu; `run` (when given) is connected to each item.
QMenu* rowMenu(TrackRecordScreen* screen, qsizetype index, bool connectActions)
{
    const TrackRecordRow& row = screen->rows().at(index);
    // The caller must dispose of the menu: rowMenuTexts holds it in a unique_ptr, and showRowMenu
    // has it deleted on closing.
    auto* menu = new QMenu(screen);
    const QColor ink = screen->palette().color(QPalette::Text);
    if (row.isGroup) {
        const QString batch = row.batchId;
        QAction* toggle = menu->addAction(
            kitIcon(row.expanded ? QStringLiteral("chevron-down") : QStringLiteral("chevron-right"), ink, 16),
            row.expanded ? QStringLiteral("Hide the files")
                         : QStringLiteral("Show the %1 files").arg(row.entries.size()));
        // Undo is offered for a group as long as at least one of its entries has not been undone.
        const bool anyActive = std::any_of(row.entries.begin(), row.entries.end(),
                                           [](const TrackRecordEntry* e) { return !e->revertedAt; });
        QAction* undo = nullptr;
        if (anyActive)
            undo =
                menu->addAction(kitIcon(QStringLiteral("refresh"), ink, 16), undoActionLabel(row.entries, row.ids()));
        if (connectActions) {
            QPointer<TrackRecordScreen> self(screen);
            QObject::connect(toggle, &QAction::triggered, screen, [self, batch] {
                if (self)
                    self->toggleGroup(batch);
            });
            if (undo)
                QObject::connect(undo, &QAction::triggered, screen, [self, index] {
                    if (self)
                        self->undoGroup(index);
                });
        }
        return menu;
    }
    const TrackRecordEntry& e = *row.entry;
    const qint64 id = e.id;
    QPointer<TrackRecordScreen> self(screen);
    if (canUndoFromMenu(e)) {
        // The label follows the entry's undo kind, which the screen fills in from the whole list.
        QAction* undo = menu->addAction(QString());
        // The id marks this as the undo item. Both callers find it by its valid data and fill in
        // the text, so no other item in this menu may carry data.
        undo->setData(id);
        if (connectActions)
            QObject::connect(undo, &QAction::triggered, screen, [self, id] {
                if (self)
                    self->undoOneEntry(id);
            });
        menu->addSeparator();
    }
    QMenu* copy = menu->addMenu(kitIcon(QStringLiteral("copy"), ink, 16), QStringLiteral("Copy"));
    const QStringList fields{QStringLiteral("Original filename"), QStringLiteral("New filename"),
                             QStringLiteral("Source path"), QStringLiteral("Target path"),
                             QStringLiteral("Source directory")};
    // The position f doubles as the CopyField value, so labels and enum must stay in the same
    // order.
    for (int f = 0; f < fields.size(); ++f) {
        QAction* item = copy->addAction(fields[f]);
        if (connectActions)
            QObject::connect(item, &QAction::triggered, screen, [self, id, f] {
                if (self)
                    self->copyEntryField(id, f);
            });
    }
    return menu;
}

}  // namespace

// Lists the menu's texts without showing it, from a menu whose items are not connected. A
// separator becomes an empty string, and items of the submenu follow it with its name in front, as
// in "Copy/Original filename".
QStringList TrackRecordScreen::rowMenuTexts(qsizetype index) const
{
    QStringList out;
    if (index < 0 || index >= m_rows.size())
        return out;
    std::unique_ptr<QMenu> menu(rowMenu(const_cast<TrackRecordScreen*>(this), index, false));
    const QList<TrackRecordEntry>& all = m_links.store ? m_links.store->entries() : QList<TrackRecordEntry>();
    for (QAction* a : menu->actions()) {
        if (a->isSeparator()) {
            out << QString();
        } else if (a->data().isValid()) {
            const TrackRecordEntry* e = entryById(a->data().toLongLong());
            out << (e ? undoDialogText(*e, undoKindOf(*e, all)).menuItem : a->text());
        } else if (a->menu()) {
            out << a->text();
            for (QAction* sub : a->menu()->actions())
                out << a->text() + QStringLiteral("/") + sub->text();
        } else {
            out << a->text();
        }
    }
    return out;
}

// Fills in the undo label and icon before the menu opens. popup() returns at once, so the menu
// must outlive this call and deletes itself when closed.
void TrackRecordScreen::showRowMenu(qsizetype index, const QPoint& globalPos)
{
    if (index < 0 || index >= m_rows.size())
        return;
    QMenu* menu = rowMenu(this, index, true);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QList<TrackRecordEntry>& all = m_links.store ? m_links.store->entries() : QList<TrackRecordEntry>();
    const QColor ink = palette().color(QPalette::Text);
    for (QAction* a : menu->actions())
        if (!a->isSeparator() && a->data().isValid())
            if (const TrackRecordEntry* e = entryById(a->data().toLongLong())) {
                const UndoDialogText text = undoDialogText(*e, undoKindOf(*e, all));
                a->setText(text.menuItem);
                a->setIcon(kitIcon(QStringLiteral("refresh"), ink, 16));
            }
    menu->popup(globalPos);
}

}  // namespace pel::track_record_view
