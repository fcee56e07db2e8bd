// SPDX-License-Identifier: GPL-3.0-or-later
#include "subtitles/manager/ui/AudioSyncTab.h"

#include "core/ui/AwaitedDialog.h"
#include "core/ui/ContentDialog.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitIcons.h"
#include "core/ui/KitTheme.h"

#include <QCheckBox>
#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>

namespace pel {

namespace {

// The role answers with the entry's row number. The delegate doesn't use it; it reads the whole
// entry from the model through the index.
enum SyncRole { EntryRole = Qt::UserRole + 1 };

// These four helpers ask the current theme on each call instead of caching a colour, so a repaint
// after a theme change picks up the new shade without extra wiring.
QColor syncTabGreen()
{
    return KitTheme::current().isDark() ? QColor(134, 239, 172) : QColor(22, 101, 52);
}
QColor syncTabAmber()
{
    return KitTheme::current().isDark() ? QColor(253, 224, 71) : QColor(133, 77, 14);
}
QColor syncTabMuted()
{
    return toQColor(KitTheme::current().palette().mutedTextColor());
}
QColor syncTabPrimary()
{
    return toQColor(KitTheme::current().palette().primaryTextColor());
}

// Row cards start this far right of the list's edge, so they sit indented under their group
// header.
constexpr int kRowIndent = 28;
// The paint code starts the group label this far inside the header card, and the click handler
// uses the same width to find where the fold area ends. Change it in one place only, here, or the
// two drift apart.
constexpr int kChevronZone = 28;

// Shared by "Analyze all" and the single-row "Analyze", which both swap to this tip and go
// disabled while m_ready is false.
const QString kNotReadyTip = QStringLiteral("Install FFmpeg first (see the banner above) to analyze.");

}  // namespace

// An invalid index or a row past the end gives an empty QVariant. The display text is a plain
// name, the group's label or the row's title; everything else seen on screen is drawn by the
// delegate straight from the entry.
QVariant AudioSyncModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    const SyncListEntry& e = m_entries[index.row()];
    if (role == Qt::DisplayRole)
        return e.header ? e.group.label : e.row.title;
    if (role == EntryRole)
        return index.row();
    return {};
}

// The entries are moved in, but results, analysing and folded stay borrowed pointers into the
// tab's own members. They must outlive the model's use of them, and a change made to those members
// in place shows at the next paint without another reset.
void AudioSyncModel::reset(QList<SyncListEntry> entries, const SyncResults* results, const QSet<QString>* analysing,
                           const QSet<QString>* folded)
{
    // The swap happens between begin and end so that the view drops its old indexes first. This
    // also clears the list's current index, which is why the tab's rebuild remembers the selection
    // and puts it back.
    beginResetModel();
    m_entries = std::move(entries);
    m_results = results;
    m_analysing = analysing;
    m_folded = folded;
    endResetModel();
}

// A header holds two text lines and a row three. With a 16-pixel font that is 2 * 16 + 18 = 50 and
// 3 * 16 + 16 = 64. The third line is reserved even before a row has a result, so rows don't jump
// when one arrives.
QSize AudioSyncDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const AudioSyncModel*>(index.model());
    const int line = option.fontMetrics.height();
    // No width of its own: the list gives every row its viewport's width, less the vertical bar.
    if (model && index.row() < model->entries().size() && model->entries()[index.row()].header)
        return {0, line * 2 + 18};
    return {0, line * 3 + 16};
}

// Both the painter and the click handler call this, so the drawn button and its clickable area
// stay the same rectangle. For a 400 by 50 row at the origin, a label 80 wide and a font 16 high,
// the card spans x 2 to 397 and y 4 to 47; the button is 80 + 20 = 100 wide and 16 + 10 = 26 high,
// with its left at 397 - 8 - 100 = 289 and its top at 25 - 13 = 12.
QRect AudioSyncDelegate::groupApplyRect(const QRect& rowRect, const QFontMetrics& metrics, const QString& label)
{
    const QRect card = rowRect.adjusted(2, 4, -2, -2);
    const int width = metrics.horizontalAdvance(label) + 20;
    const int height = metrics.height() + 10;
    return {card.right() - 8 - width, card.center().y() - height / 2, width, height};
}

// Headers and rows are drawn in two separate branches from the entry behind the index. Nothing is
// drawn for a foreign model, a row past the end, or a model that has not been given its results
// yet.
void AudioSyncDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const AudioSyncModel*>(index.model());
    if (!model || index.row() >= model->entries().size() || !model->results())
        return;
    const SyncListEntry& e = model->entries()[index.row()];
    const SyncResults& results = *model->results();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const bool selected = option.state & QStyle::State_Selected;
    const QFontMetrics fm = option.fontMetrics;
    const int line = fm.height();
    QFont bold = option.font;
    bold.setWeight(e.header ? QFont::Bold : QFont::DemiBold);
    if (e.header) {
        const QRect card = option.rect.adjusted(2, 4, -2, -2);
        if (selected) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(toQColor(KitTheme::current().palette().hoverFillColor()));
            painter->drawRoundedRect(card, 6, 6);
        }
        const bool folded = model->folded() && model->folded()->contains(e.group.key);
        painter->setPen(syncTabMuted());
        painter->drawText(QRect(card.left() + 6, card.top() + 4, kChevronZone - 6, line), Qt::AlignCenter,
                          folded ? QStringLiteral("▸") : QStringLiteral("▾"));
        painter->setFont(bold);
        painter->setPen(syncTabPrimary());
        const int x = card.left() + kChevronZone;
        painter->drawText(QRect(x, card.top() + 4, card.width() - kChevronZone - 8, line),
                          Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(bold).elidedText(e.group.label, Qt::ElideRight, card.width() - kChevronZone));
        painter->setFont(option.font);
        // An empty label means the group has no button, and the click handler tests the same
        // label, so no invisible button can be hit.
        const QString apply = syncGroupApplyLabel(results, e.group);
        // The summary may run to the card's right edge unless a button is drawn; then it stops 8
        // pixels before the button so the two don't overlap.
        int summaryRight = card.right() - 8;
        if (!apply.isEmpty()) {
            const QRect button = groupApplyRect(option.rect, fm, apply);
            summaryRight = button.left() - 8;
            const AppPalette& palette = KitTheme::current().palette();
            painter->setPen(QPen(toQColor(palette.borderColor()), 1));
            painter->setBrush(toQColor(palette.controlFillColor()));
            // The half-pixel inset puts the centre of the one-pixel border on the pixel grid,
            // which keeps it crisp under antialiasing.
            painter->drawRoundedRect(QRectF(button).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
            // The muted label matches the click handler, which ignores this button while a batch
            // runs.
            painter->setPen(model->batchRunning() ? syncTabMuted() : syncTabPrimary());
            painter->drawText(button, Qt::AlignCenter, apply);
        }
        painter->setPen(syncTabMuted());
        // In a very narrow list the button can reach left of the text start, so the width is held
        // at zero instead of going negative.
        painter->drawText(QRect(x, card.top() + 4 + line, std::max(0, summaryRight - x), line),
                          Qt::AlignLeft | Qt::AlignVCenter, syncGroupSummary(results, e.group));
        // The header branch leaves early and needs its own restore to match the save above;
        // without it the painter's state would leak into the next item.
        painter->restore();
        return;
    }
    const QRect card = option.rect.adjusted(kRowIndent, 2, -4, -2);
    QColor fill = toQColor(KitTheme::current().palette().cardBackgroundColor());
    if (selected)
        fill = toQColor(KitTheme::current().palette().hoverFillColor());
    painter->setPen(Qt::NoPen);
    painter->setBrush(fill);
    painter->drawRoundedRect(card, 6, 6);
    const QRect inner = card.adjusted(10, 5, -10, -5);
    const bool analysing = model->analysing() && model->analysing()->contains(e.row.key());
    // Room for the "Analyzing…" text is taken from the title's width before the title is elided,
    // so a long title is cut short rather than drawn under it. The width is zero for an idle row.
    const int stateWidth = analysing ? fm.horizontalAdvance(QStringLiteral("Analyzing…")) + 8 : 0;
    painter->setFont(bold);
    painter->setPen(syncTabPrimary());
    painter->drawText(QRect(inner.left(), inner.top(), inner.width() - stateWidth, line),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(bold).elidedText(e.row.title, Qt::ElideRight, inner.width() - stateWidth));
    if (analysing) {
        painter->setFont(option.font);
        painter->setPen(toQColor(KitTheme::current().palette().accentColor()));
        painter->drawText(QRect(inner.right() - stateWidth, inner.top(), stateWidth, line),
                          Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Analyzing…"));
    }
    QFont small = option.font;
    small.setPointSizeF(option.font.pointSizeF() * 0.9);
    painter->setFont(small);
    painter->setPen(syncTabMuted());
    // Eliding in the middle keeps both the start of the file name and its ending, where the
    // extension is, readable.
    painter->drawText(QRect(inner.left(), inner.top() + line, inner.width(), line), Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(small).elidedText(e.row.subtitleFileName, Qt::ElideMiddle, inner.width()));
    // A row without a result leaves its third line blank.
    const auto it = results.constFind(e.row.key());
    if (it != results.cend()) {
        const SyncResultLine r = syncResultLine(*it);
        // Muted is the fallback ink: tones other than amber and green keep it.
        QColor ink = syncTabMuted();
        if (r.tone == SyncResultLine::Tone::Amber)
            ink = syncTabAmber();
        else if (r.tone == SyncResultLine::Tone::Green)
            ink = syncTabGreen();
        painter->setFont(option.font);
        int x = inner.left();
        const QRect lineRect(x, inner.top() + 2 * line, inner.width(), line);
        // The dot is centred 4 pixels in with a radius of 3.5, so it covers x + 0.5 to x + 7.5;
        // moving the text by 14 leaves 6.5 pixels between them.
        if (r.mark) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(ink);
            painter->drawEllipse(QPointF(x + 4, lineRect.center().y() + 1), 3.5, 3.5);
            x += 14;
        }
        painter->setPen(ink);
        painter->drawText(QRect(x, lineRect.top(), inner.right() - x, line), Qt::AlignLeft | Qt::AlignVCenter,
                          fm.elidedText(r.text, Qt::ElideRight, inner.right() - x));
    }
    painter->restore();
}

// The widgets are built before any signal is connected or rebuild runs, because rebuild writes to
// the labels, buttons, list and stacks without checking for null. The order of the two pages
// matters too: rebuild picks the empty page by index 0 and the main page by index 1.
AudioSyncTab::AudioSyncTab(db::AppDatabase& database, AudioSyncLinks links, QWidget* parent)
    : QWidget(parent), m_links(std::move(links)), m_notices(this)
{
    m_stack = new QStackedLayout(this);
    addEmptyPage();
    auto* main = new QWidget(this);
    auto* column = new QVBoxLayout(main);
    column->setContentsMargins(0, 0, 0, 0);
    addToolbar(column, main);
    addFilterLine(column, main);
    addSyncList(column, main);
    addChosenRowActions(column, main);
    m_stack->addWidget(main);

    // The batch is optional. With one, its progress and results reach this tab through
    // mirrorBatch.
    if (m_links.batch) {
        connect(m_links.batch, &SubtitleSyncBatch::stateChanged, this, [this] { mirrorBatch(m_links.batch->state()); });
    }
    // Each table has its own watcher. When one reloads, its callback passes the fresh rows
    // together with the list already held for the other kind, so an episode reload doesn't lose
    // the movies.
    m_watchEpisodes = std::make_unique<db::WatchedRows<db::LibraryEpisode>>(database);
    m_watchMovies = std::make_unique<db::WatchedRows<db::LibraryMovie>>(database);
    connect(&m_watchEpisodes->watch(), &db::TableWatch::loaded, this,
            [this] { setLibrary(m_watchEpisodes->rows(), m_movies); });
    connect(&m_watchMovies->watch(), &db::TableWatch::loaded, this,
            [this] { setLibrary(m_episodes, m_watchMovies->rows()); });
    // After whoever made this tab has connected to its count.
    QTimer::singleShot(0, this, [this] {
        m_watchEpisodes->start();
        m_watchMovies->start();
    });
    // This first pass runs before the watchers start, so it shows the empty page and puts the
    // buttons in their initial state.
    rebuild();
}

// It must be the first page added to m_stack, since rebuild selects it by index 0 when the library
// has no items.
void AudioSyncTab::addEmptyPage()
{
    auto* empty = new QWidget(this);
    auto* emptyColumn = new QVBoxLayout(empty);
    emptyColumn->addStretch(1);
    auto* emptyTitle = new QLabel(QStringLiteral("No library items with subtitles found."), empty);
    emptyTitle->setAlignment(Qt::AlignCenter);
    QFont titleFont = emptyTitle->font();
    titleFont.setWeight(QFont::DemiBold);
    emptyTitle->setFont(titleFont);
    emptyColumn->addWidget(emptyTitle);
    auto* emptyText =
        new QLabel(QStringLiteral("Auto-fetch subtitles first, then return here to align timing."), empty);
    emptyText->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(emptyText);
    emptyColumn->addStretch(1);
    m_stack->addWidget(empty);
}

void AudioSyncTab::addToolbar(QVBoxLayout* column, QWidget* main)
{
    auto* toolbar = new QHBoxLayout;
    m_counts = new QLabel(main);
    // Rich text is needed because rebuild puts coloured dots in span tags into this label.
    m_counts->setTextFormat(Qt::RichText);
    toolbar->addWidget(m_counts, 1);
    auto* history = new KitButton(QStringLiteral("Open Track Record"), KitButton::Kind::Standard, main);
    history->setToolTip(
        QStringLiteral("See every subtitle offset you've applied — restore from .bak if a fix needs reverting."));
    connect(history, &QPushButton::clicked, this, [this] {
        if (m_links.openTrackRecord)
            m_links.openTrackRecord();
    });
    m_buttons.insert(QStringLiteral("Open Track Record"), history);
    // Without a handler for it the button is hidden rather than left to do nothing.
    history->setVisible(bool(m_links.openTrackRecord));
    toolbar->addWidget(history);
    m_analyzeAll = new KitButton(QStringLiteral("Analyze all"), KitButton::Kind::Standard, main);
    connect(m_analyzeAll, &QPushButton::clicked, this, [this] { analyzeAllSyncRows(); });
    toolbar->addWidget(m_analyzeAll);
    m_applyAll = new KitButton(QStringLiteral("Apply all fixes"), KitButton::Kind::Accent, main);
    // The whole m_items list is passed, not the visible part, so rows hidden by the filter or
    // inside a folded group are included. The task isn't kept: a QCoro task starts at once and
    // carries on after the handler returns.
    connect(m_applyAll, &QPushButton::clicked, this, [this] { applyAllSyncFixes(shiftHost(), m_items); });
    toolbar->addWidget(m_applyAll);
    column->addLayout(toolbar);
}

void AudioSyncTab::addFilterLine(QVBoxLayout* column, QWidget* main)
{
    auto* filterLine = new QHBoxLayout;
    m_filter = new TextBox(QStringLiteral("Filter by name or file"), main);
    m_filter->setFixedWidth(260);
    // The text is stored before the rebuild because rebuild and emptyText read m_filterText, not
    // the box.
    connect(m_filter, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_filterText = text;
        rebuild();
    });
    filterLine->addWidget(m_filter);
    m_showSettled = new QCheckBox(main);
    connect(m_showSettled, &QCheckBox::toggled, this, [this](bool on) {
        m_showSettledRows = on;
        rebuild();
    });
    filterLine->addWidget(m_showSettled);
    filterLine->addStretch(1);
    column->addLayout(filterLine);
}

void AudioSyncTab::addSyncList(QVBoxLayout* column, QWidget* main)
{
    m_model = new AudioSyncModel(this);
    m_list = new QListView(main);
    m_list->setObjectName(QStringLiteral("audio-sync-list"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(new AudioSyncDelegate(m_list));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // This has to follow setModel, which gives the view a new selection model; a connection made
    // earlier would listen to the wrong object.
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { updateActions(); });
    // Rows need no handling here, since selecting one already updates the action buttons. The
    // clicked signal carries no position, so the part of the header that was hit is worked out
    // from the cursor.
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (index.row() >= m_model->entries().size() || !m_model->entries()[index.row()].header)
            return;
        // The chevron and the label fold; the header's own button applies the
        // group's fixes; the rest of the header only selects.
        const QPoint at = m_list->viewport()->mapFromGlobal(QCursor::pos());
        const QRect rect = m_list->visualRect(index);
        const SyncCheckGroup& group = m_model->entries()[index.row()].group;
        const QString apply = syncGroupApplyLabel(m_results, group);
        if (!apply.isEmpty() && AudioSyncDelegate::groupApplyRect(rect, m_list->fontMetrics(), apply).contains(at)) {
            // A click on the button during a batch is swallowed: it neither applies nor folds. The
            // rows go to the flow by value, so a later rebuild that replaces the model's entries
            // can't pull them away.
            if (!batchRunning())
                applyAllSyncFixes(shiftHost(), group.rows);
            return;
        }
        // The label is painted bold, so it must be measured bold. The paint code starts it at
        // rect.left() + 2 + 28; for a label 120 wide in a row at x 0 it ends at 150, and labelEnd
        // is 28 + 120 + 8 = 156, a 6-pixel margin past the text.
        QFont bold = font();
        bold.setWeight(QFont::Bold);
        const int labelEnd = rect.left() + kChevronZone +
                             QFontMetrics(bold).horizontalAdvance(m_model->entries()[index.row()].group.label) + 8;
        if (at.x() <= labelEnd)
            toggleFold(m_model->entries()[index.row()].group.key);
    });
    // Index 0 is the list and index 1 the message shown in its place; rebuild depends on this
    // order.
    m_listStack = new QStackedLayout;
    m_listStack->addWidget(m_list);
    m_emptyList = new QLabel(main);
    m_emptyList->setAlignment(Qt::AlignCenter);
    m_emptyList->setWordWrap(true);
    m_listStack->addWidget(m_emptyList);
    column->addLayout(m_listStack, 1);
}

// The selected row's or group's actions.
void AudioSyncTab::addChosenRowActions(QVBoxLayout* column, QWidget* main)
{
    auto* actions = new QHBoxLayout;
    // Each name is both the caption and the key in m_buttons, so the text must match the lookups
    // here and in updateActions exactly. The "Analyze" caption changes while a row is being
    // analyzed, but its key doesn't.
    const QStringList names{QStringLiteral("Apply fix"), QStringLiteral("Manual"), QStringLiteral("Analyze"),
                            QStringLiteral("Debug report"), QStringLiteral("Shift all by…")};
    for (const QString& name : names) {
        auto* b = new KitButton(
            name, name == QStringLiteral("Analyze") ? KitButton::Kind::Accent : KitButton::Kind::Standard, main);
        m_buttons.insert(name, b);
        actions->addWidget(b);
    }
    actions->addStretch(1);
    column->addLayout(actions);
    m_buttons[QStringLiteral("Manual")]->setToolTip(QStringLiteral(
        "Adjust the timing of this subtitle by hand — opens the player with a fine-grained offset slider."));
    m_buttons[QStringLiteral("Debug report")]->setToolTip(
        QStringLiteral("Save a debug report of this analysis (onsets, cues, votes, thresholds)"));
    m_buttons[QStringLiteral("Shift all by…")]->setToolTip(QStringLiteral(
        "Write one offset to every subtitle in this group — for a whole season that drifts by the same amount."));
    // The handlers below look up the selection at the moment of the click. This one passes copies
    // of the row and of the result on show, so the flow works with what the user saw even if
    // m_results changes meanwhile.
    connect(m_buttons[QStringLiteral("Apply fix")], &QPushButton::clicked, this, [this] {
        const auto e = selectedEntry();
        if (e && !e->header && m_results.contains(e->row.key()))
            applySyncFix(shiftHost(), e->row, m_results.value(e->row.key()));
    });
    connect(m_buttons[QStringLiteral("Manual")], &QPushButton::clicked, this, [this] {
        if (const auto e = selectedEntry(); e && !e->header)
            openManualAlignForRow(e->row);
    });
    connect(m_buttons[QStringLiteral("Analyze")], &QPushButton::clicked, this, [this] {
        if (const auto e = selectedEntry(); e && !e->header)
            analyzeSyncRow(e->row);
    });
    connect(m_buttons[QStringLiteral("Debug report")], &QPushButton::clicked, this, [this] {
        if (const auto e = selectedEntry(); e && !e->header)
            saveDebugReport(e->row);
    });
    // This one needs a group header selected, the opposite of the four row actions above.
    connect(m_buttons[QStringLiteral("Shift all by…")], &QPushButton::clicked, this, [this] {
        if (const auto e = selectedEntry(); e && e->header)
            shiftSyncGroup(shiftHost(), e->group);
    });
}

// Suspended coroutines and shift hosts hold their own share of this flag, so they can still read
// it after the tab is gone and learn that they must not touch it.
AudioSyncTab::~AudioSyncTab()
{
    *m_alive = false;
}

// An unknown name gives null. "Analyze all" and "Apply all fixes" are not in the map.
QWidget* AudioSyncTab::actionButton(const QString& name) const
{
    return m_buttons.value(name);
}

// Both lists come by value, so a caller may pass m_episodes or m_movies themselves: the argument
// is a copy and moving it back is harmless. The count goes out after the rebuild, when the tab
// already shows the new items.
void AudioSyncTab::setLibrary(QList<db::LibraryEpisode> episodes, QList<db::LibraryMovie> movies)
{
    m_episodes = std::move(episodes);
    m_movies = std::move(movies);
    m_items = buildSyncCheckItems(m_episodes, m_movies);
    rebuild();
    emit itemCountChanged(int(m_items.size()));
    // Stored results are loaded once, for the first library that isn't empty. The flag is set
    // before the timer fires, so a second table load in between doesn't queue another run, and the
    // timer lets the list appear before the stored results are read.
    if (!m_items.isEmpty() && !m_storedLoaded) {
        m_storedLoaded = true;
        QTimer::singleShot(0, this, [this] { loadStoredSyncResults(); });
    }
}

// Readiness gates the analyze buttons alone; applying a fix that is already known stays possible
// without it.
void AudioSyncTab::setReady(bool ready)
{
    m_ready = ready;
    rebuild();
}

// The batch's state is copied into the tab on every change, and the closing notice is shown on the
// step from running to stopped.
void AudioSyncTab::mirrorBatch(const SubtitleSyncBatchState& state)
{
    // This is read before the counts are overwritten; afterwards the step from running to stopped
    // could no longer be recognised.
    const bool wasRunning = batchRunning();
    m_batchDone = state.running ? state.done : 0;
    m_batchTotal = state.running ? state.total : 0;
    m_model->setBatchRunning(batchRunning());
    m_list->viewport()->update();
    m_analysing = state.inProgress;
    // The batch's results are merged into the map: they replace the entry for the same key and
    // leave the other rows' results alone.
    for (auto it = state.results.cbegin(); it != state.results.cend(); ++it)
        m_results.insert(it.key(), it.value());
    rebuild();
    // A finished state that arrives again gives no second notice, and a run with no items gives
    // none. The tally covers this batch's results, not the whole map: with 40 items of which 3
    // need a shift it reads "Analyzed 40 items — 3 need sync adjustment" as a warning, and with
    // none it is a success.
    if (wasRunning && !state.running && state.total > 0) {
        int needing = 0;
        for (const AudioSyncResult& r : state.results)
            needing += r.needsShift() ? 1 : 0;
        m_notices.notice(needing == 0 ? NoticeSeverity::Success : NoticeSeverity::Warning, QString(),
                         QStringLiteral("Analyzed ") + QString::number(state.total) + QStringLiteral(" items — ") +
                             QString::number(needing) + QStringLiteral(" need sync adjustment"));
    }
}

// Rows that already have a result are left alone, so an analysis made in this session isn't
// overwritten by a stored one. The view is rebuilt once at the end, and not at all if nothing was
// found.
void AudioSyncTab::loadStoredSyncResults()
{
    if (!m_links.loadStored)
        return;
    bool changed = false;
    for (const SyncCheckItem& row : m_items) {
        if (m_results.contains(row.key()))
            continue;
        std::optional<AudioSyncResult> stored;
        try {
            stored = m_links.loadStored(row.subtitlePath, row.videoPath);
        } catch (const std::exception&) {
            continue;  // a failing row is skipped
        }
        if (stored) {
            m_results.insert(row.key(), *stored);
            changed = true;
        }
    }
    if (changed)
        rebuild();
}

// A filter of spaces counts as no filter, so the message then speaks of the library and not of the
// search.
QString AudioSyncTab::emptyText() const
{
    return m_filterText.trimmed().isEmpty()
               ? QStringLiteral("Every subtitle here is in sync. Nothing needs a decision.")
               : QStringLiteral("No subtitles match the filter.");
}

// The view is derived anew from the items, results, filter and fold state, so code that changes
// one of these calls this afterwards instead of patching widgets. The old selection must be read
// before the model is reset and restored after it.
void AudioSyncTab::rebuild()
{
    m_stack->setCurrentIndex(m_items.isEmpty() ? 0 : 1);
    int analysed = 0;
    int needing = 0;
    int settled = 0;
    QList<SyncCheckItem> visible;
    // The three totals count the whole library, while the visible list also obeys the filter and
    // the checkbox; typing a filter therefore doesn't change the numbers in the toolbar.
    for (const SyncCheckItem& row : m_items) {
        analysed += syncAnalysed(m_results, row) ? 1 : 0;
        needing += syncNeedsSync(m_results, row) ? 1 : 0;
        settled += syncSettled(m_results, row) ? 1 : 0;
        if (syncRowVisible(m_results, row, m_showSettledRows, m_filterText))
            visible << row;
    }
    QString counts = QString::number(m_items.size()) + QStringLiteral(" items with subtitles");
    const auto mark = [](const QColor& c) {
        return QStringLiteral("&nbsp;&nbsp;<span style=\"color:%1\">●</span> ").arg(c.name());
    };
    if (analysed > 0)
        counts += mark(syncTabGreen()) + QString::number(analysed) + QStringLiteral(" analyzed");
    if (needing > 0)
        counts += mark(syncTabAmber()) + QString::number(needing) + QStringLiteral(" need sync");
    if (batchRunning())
        counts += QStringLiteral("&nbsp;&nbsp;◌ ") + QString::number(m_batchDone) + QStringLiteral(" / ") +
                  QString::number(m_batchTotal);
    m_counts->setText(counts);
    m_analyzeAll->setEnabled(!batchRunning() && !m_items.isEmpty() && m_ready);
    m_analyzeAll->setToolTip(m_ready ? QStringLiteral("Analyze timing for every subtitle in the list.") : kNotReadyTip);
    m_applyAll->setEnabled(!batchRunning() && needing > 0);
    m_showSettled->setVisible(settled > 0);
    m_showSettled->setText(QStringLiteral("Show ") + QString::number(settled) + QStringLiteral(" already in sync"));

    // The selection is remembered by key because row numbers shift when rows appear, vanish or
    // fold. The "g:" prefix marks a group's key so that it isn't confused with a row's.
    const QString previous =
        selectedEntry()
            ? (selectedEntry()->header ? QStringLiteral("g:") + selectedEntry()->group.key : selectedEntry()->row.key())
            : QString();
    m_groups = groupSyncCheckItems(visible);
    QList<SyncListEntry> entries;
    for (const SyncCheckGroup& g : m_groups) {
        // The header is added even for a folded group, which keeps something to click to open it
        // again. Row entries carry their group as well.
        entries << SyncListEntry{true, g, {}};
        if (!m_folded.contains(g.key))
            for (const SyncCheckItem& row : g.rows)
                entries << SyncListEntry{false, g, row};
    }
    // The model receives a copy of the list, so the loop below can go on reading the local one.
    m_model->reset(entries, &m_results, &m_analysing, &m_folded);
    // If the remembered entry is now folded away or filtered out, nothing matches and the list is
    // left without a selection.
    for (int i = 0; i < entries.size() && !previous.isEmpty(); ++i) {
        const QString key = entries[i].header ? QStringLiteral("g:") + entries[i].group.key : entries[i].row.key();
        if (key == previous) {
            m_list->setCurrentIndex(m_model->index(i));
            break;
        }
    }
    m_emptyList->setText(emptyText());
    m_listStack->setCurrentIndex(entries.isEmpty() ? 1 : 0);
    // A model reset clears the selection without sending currentChanged, so the buttons would go
    // stale if they weren't refreshed here.
    updateActions();
}

// The entry is returned as a copy, so callers can keep it across a rebuild. No selection, or an
// index past the current entries, gives nullopt.
std::optional<SyncListEntry> AudioSyncTab::selectedEntry() const
{
    const QModelIndex index = m_list->currentIndex();
    if (!index.isValid() || index.row() >= m_model->entries().size())
        return std::nullopt;
    return m_model->entries()[index.row()];
}

// A row and a group are never selected together, so either the row actions or the group shift can
// show, and with no selection all five buttons are hidden. A row under analysis keeps its buttons
// in place but disabled.
void AudioSyncTab::updateActions()
{
    const std::optional<SyncListEntry> e = selectedEntry();
    const bool row = e && !e->header;
    const bool group = e && e->header;
    const bool analysing = row && m_analysing.contains(e->row.key());
    const bool needs = row && syncNeedsSync(m_results, e->row);
    m_buttons[QStringLiteral("Apply fix")]->setVisible(needs);
    m_buttons[QStringLiteral("Apply fix")]->setEnabled(!analysing);
    m_buttons[QStringLiteral("Manual")]->setVisible(row && m_links.openManualAlign);
    m_buttons[QStringLiteral("Manual")]->setEnabled(!analysing);
    KitButton* analyze = m_buttons[QStringLiteral("Analyze")];
    analyze->setVisible(row);
    analyze->setEnabled(row && !analysing && m_ready);
    analyze->setText(analysing ? QStringLiteral("Analyzing…") : QStringLiteral("Analyze"));
    analyze->setToolTip(m_ready ? QStringLiteral("Analyze this subtitle's timing against the audio.") : kNotReadyTip);
    // With no row selected this is the end iterator, which the test below treats just like a row
    // that has no result.
    const auto result = row ? m_results.constFind(e->row.key()) : m_results.cend();
    m_buttons[QStringLiteral("Debug report")]->setVisible(row && result != m_results.cend() &&
                                                          syncResultLine(*result).debugReport);
    m_buttons[QStringLiteral("Shift all by…")]->setVisible(group);
    m_buttons[QStringLiteral("Shift all by…")]->setEnabled(!batchRunning());
}

// remove returns false when the key wasn't in the set, and then it is inserted, which makes this a
// toggle. The key can refer into the model's entries, which rebuild replaces, so it must not be
// read after that call.
void AudioSyncTab::toggleFold(const QString& groupKey)
{
    if (!m_folded.remove(groupKey))
        m_folded.insert(groupKey);
    rebuild();
}

// The row is taken by value because the coroutine outlives the click that started it. Its key
// stays in m_analysing while the analysis runs, which marks the row on screen and turns away a
// second request for it.
QCoro::Task<> AudioSyncTab::analyzeSyncRow(SyncCheckItem row)
{
    if (m_analysing.contains(row.key()) || !m_links.analyze)
        co_return;
    const QString key = row.key();
    m_analysing.insert(key);
    rebuild();
    // The share is taken before the first suspension. After each co_await the tab may be gone, and
    // this local copy is then the one thing left to ask before using a member.
    const std::shared_ptr<bool> alive = m_alive;
    std::exception_ptr failure;
    std::optional<AudioSyncResult> result;
    try {
        result = co_await m_links.analyze(row.kind, row.id);
    } catch (...) {
        // The error is held back so that the row can first leave m_analysing; thrown at once, it
        // would leave the row marked as "Analyzing…". It is rethrown at the end for whoever awaits
        // the task.
        failure = std::current_exception();
    }
    if (*alive && result) {
        // This note means there is nothing to show a result for, so the stored link is cleared and
        // the row's old result dropped instead of a new one being saved.
        if (result->note == syncnotes::noSubtitle) {
            if (m_links.clearSubtitleLink) {
                const QString video = result->videoPath;
                co_await m_links.clearSubtitleLink(video);
            }
            // Clearing the link suspends again, so the earlier check no longer holds and the flag
            // is asked once more.
            if (*alive)
                m_results.remove(key);
        } else {
            m_results.insert(key, *result);
        }
    }
    if (*alive) {
        m_analysing.remove(key);
        rebuild();
    }
    if (failure)
        std::rethrow_exception(failure);
}

// The whole library is sent, whatever the filter hides. Nothing is marked here; progress comes
// back through the batch's signal and mirrorBatch.
void AudioSyncTab::analyzeAllSyncRows()
{
    if (batchRunning() || !m_links.startBatch)
        return;
    QList<SyncBatchItem> items;
    for (const SyncCheckItem& row : m_items)
        items << SyncBatchItem{row.kind, row.id, row.title};
    m_links.startBatch(items);
}

QCoro::Task<> AudioSyncTab::openManualAlignForRow(SyncCheckItem row)
{
    if (!m_links.openManualAlign)
        co_return;
    // The result is read before the suspension, because the iterator may not survive a change to
    // the map. A row without a result passes nullopt, and manualAlignStart picks the starting
    // offset for that case.
    const auto it = m_results.constFind(row.key());
    const double offset = manualAlignStart(it == m_results.cend() ? std::nullopt : std::optional(*it));
    const std::shared_ptr<bool> alive = m_alive;
    const int changed = co_await m_links.openManualAlign(row.kind, row.id, offset);
    // A positive count means something was changed, so the old result no longer describes the
    // subtitle. It is dropped and the row goes back to not analyzed.
    if (changed > 0 && *alive) {
        m_results.remove(row.key());
        rebuild();
    }
}

QCoro::Task<> AudioSyncTab::saveDebugReport(SyncCheckItem row)
{
    const auto it = m_results.constFind(row.key());
    if (it == m_results.cend() || !m_links.writeDebugReport)
        co_return;
    // The result is copied out of the map here, since the map may change while the report is being
    // written.
    const AudioSyncResult result = *it;
    const std::shared_ptr<bool> alive = m_alive;
    const QString video = row.videoPath;
    const std::optional<QString> path = co_await m_links.writeDebugReport(result, video);
    if (!*alive)
        co_return;
    // A missing path is still reported as a success, with text saying that the report reached the
    // clipboard but not a file.
    m_notices.notice(NoticeSeverity::Success, QStringLiteral("Debug report saved and copied"),
                     path.value_or(QStringLiteral("The report is on your clipboard; saving the file failed.")));
}

// A button is added when the notice asks for an action and the tab has the matching link;
// otherwise the plain notice is shown, so the message itself is not lost.
void AudioSyncTab::showShiftNotice(const SyncShiftNotice& notice, std::optional<SyncCheckItem> row)
{
    const bool offered = (notice.action == SyncShiftNotice::Action::OpenTrackRecord && m_links.openTrackRecord) ||
                         (notice.action == SyncShiftNotice::Action::AdjustManually && m_links.openManualAlign);
    if (!offered) {
        m_notices.notice(notice.severity, notice.title, notice.text);
        return;
    }
    const bool history = notice.action == SyncShiftNotice::Action::OpenTrackRecord;
    auto* action = new KitButton(history ? QStringLiteral("Open Track Record") : QStringLiteral("Adjust manually…"));
    auto* bar = new NoticeBar(notice.severity, notice.title, notice.text, action);
    // The bar may be gone by the time the lambda runs; the QPointer then reads as null and the
    // removal is skipped.
    QPointer<NoticeBar> held(bar);
    connect(action, &QPushButton::clicked, this, [this, held, history, row] {
        if (held && m_notices.overlay())
            m_notices.overlay()->removeBar(held);
        if (history && m_links.openTrackRecord)
            m_links.openTrackRecord();
        else if (!history && row)
            openManualAlignForRow(*row);
    });
    m_notices.show(bar);
}

// This bundles what the shift flows need from the tab. They can run on after it closes, so the
// callbacks guard themselves with the shared flag or with a QPointer that turns null.
SyncShiftHost AudioSyncTab::shiftHost()
{
    SyncShiftHost h;
    const std::shared_ptr<bool> alive = m_alive;
    QPointer<AudioSyncTab> self(this);
    h.alive = [alive] { return *alive; };
    // There is no check in this one because it has to return a reference, so a flow must ask
    // alive() first, again after each suspension.
    h.results = [this]() -> SyncResults& { return m_results; };
    h.rebuild = [this, alive] {
        if (*alive)
            rebuild();
    };
    // A lambda's captures live in the std::function and not in the coroutine's frame. The flows
    // take the host by value, which keeps them valid during the wait, and self is read here before
    // the first co_await.
    h.confirm = [self](QString title, QString text, QString confirm) -> QCoro::Task<bool> {
        if (!self)
            co_return false;
        ScopedDialog<ContentDialog> dialog(new ContentDialog(title, self));
        dialog->setContentText(text);
        dialog->setPrimaryButtonText(confirm);
        dialog->setCloseButtonText(QStringLiteral("Cancel"));
        const ContentDialog::Result answer = co_await askAwaited(dialog.get());
        // Anything but the primary button, such as Cancel, counts as a refusal.
        co_return answer == ContentDialog::Result::Primary;
    };
    h.askOffset = [self](QString title, QString text) -> QCoro::Task<std::optional<QString>> {
        if (!self)
            co_return std::nullopt;
        ScopedDialog<ContentDialog> dialog(new ContentDialog(title, self));
        auto* body = new QWidget(dialog.get());
        auto* lines = new QVBoxLayout(body);
        lines->setContentsMargins(0, 0, 0, 0);
        auto* intro = new QLabel(text, body);
        intro->setWordWrap(true);
        lines->addWidget(intro);
        lines->addWidget(new QLabel(QStringLiteral("Offset in seconds (at least 0.5 either way)"), body));
        auto* box = new TextBox(QStringLiteral("e.g. 1.5 or -0.8"), body);
        box->setObjectName(QStringLiteral("group-shift-offset"));
        lines->addWidget(box);
        lines->addWidget(new KitLabel(QStringLiteral("Original files are kept as .bak beside each subtitle, and every "
                                                     "write is in the Track Record so any one can be reverted."),
                                      KitLabel::Role::Muted, 9, body));
        dialog->setContent(body);
        dialog->setPrimaryButtonText(QStringLiteral("Shift all"));
        dialog->setCloseButtonText(QStringLiteral("Cancel"));
        // If the tab is destroyed while the dialog is open, the box goes with it; this pointer
        // then turns null and the answer is treated as cancelled.
        QPointer<TextBox> typed(box);
        const ContentDialog::Result answer = co_await askAwaited(dialog.get());
        if (answer != ContentDialog::Result::Primary || !typed)
            co_return std::nullopt;
        // The text is handed back as typed, with no parsing or range check here.
        co_return typed->text();
    };
    h.apply = m_links.apply;
    h.notify = [self](SyncShiftNotice n) {
        if (self)
            self->showShiftNotice(n, n.row);
    };
    h.newBatchId = m_links.newBatchId;
    // Calling an empty std::function throws, so missing processing hooks are replaced by ones that
    // do nothing and the flow can call them without testing. With no hook, processingRunning
    // answers false.
    h.processingStart = m_links.processingStart ? m_links.processingStart : [](QString, QString) {};
    h.processingRunning = m_links.processingRunning ? m_links.processingRunning : [](QString) { return false; };
    h.processingProgress = m_links.processingProgress ? m_links.processingProgress : [](QString, int, int, QString) {};
    h.processingFinish = m_links.processingFinish ? m_links.processingFinish : [](QString, std::optional<QString>) {};
    return h;
}

// Without a run function the panel still appears, but its button is disabled. The stretches around
// the card keep it centred, and its width stops growing at 520 pixels.
BatchSyncCheckPanel::BatchSyncCheckPanel(Run run, QWidget* parent)
    : QWidget(parent), m_run(std::move(run)), m_notices(this)
{
    auto* outer = new QVBoxLayout(this);
    outer->addStretch(1);
    auto* card = new QWidget(this);
    card->setMaximumWidth(520);
    auto* column = new QVBoxLayout(card);
    auto* icon = new QLabel(card);
    icon->setAlignment(Qt::AlignCenter);
    // The device pixel ratio is passed so that the icon is rendered sharp on scaled screens.
    icon->setPixmap(kitIconPixmap(QStringLiteral("refresh"), toQColor(KitTheme::current().palette().accentColor()), 40,
                                  devicePixelRatioF()));
    column->addWidget(icon);
    auto* title = new QLabel(QStringLiteral("Batch subtitle sync check"), card);
    QFont bold = title->font();
    bold.setWeight(QFont::DemiBold);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    title->setFont(bold);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    auto* text = new QLabel(QStringLiteral("Automatically check all subtitles in your library for timing issues. "
                                           "Items with detected misalignment will be flagged for review or "
                                           "auto-corrected."),
                            card);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    column->addWidget(text);
    auto* button = new KitButton(QStringLiteral("Run batch sync check"), KitButton::Kind::Accent, card);
    button->setEnabled(bool(m_run));
    connect(button, &QPushButton::clicked, this, [this] { runBatchSyncEstimate(); });
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch(1);
    buttonRow->addWidget(button);
    buttonRow->addStretch(1);
    column->addLayout(buttonRow);
    auto* note = new QLabel(QStringLiteral("Requires FFprobe for video duration detection. For speech-level alignment "
                                           "use the \"Audio sync\" tab."),
                            card);
    note->setWordWrap(true);
    note->setAlignment(Qt::AlignCenter);
    column->addWidget(note);
    auto* centre = new QHBoxLayout;
    centre->addStretch(1);
    centre->addWidget(card, 4);
    centre->addStretch(1);
    outer->addLayout(centre);
    outer->addStretch(1);
}

// As in the tab, this tells a run that is still waiting that the panel can no longer be used.
BatchSyncCheckPanel::~BatchSyncCheckPanel()
{
    *m_alive = false;
}

QCoro::Task<> BatchSyncCheckPanel::runBatchSyncEstimate()
{
    if (!m_run)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    m_notices.notice(NoticeSeverity::Info, QStringLiteral("Running batch sync check..."));
    // The function is copied into the coroutine's frame so that it stays valid if the panel, and
    // m_run with it, is destroyed during the wait.
    const Run run = m_run;
    const SyncEstimateCounts counts = co_await run();
    // The notices belong to the panel, so a result that arrives after it has closed is dropped.
    if (!*alive)
        co_return;
    m_notices.notice(counts.mayNeedAdjustment == 0 ? NoticeSeverity::Success : NoticeSeverity::Warning,
                     counts.summary());
}

}  // namespace pel
