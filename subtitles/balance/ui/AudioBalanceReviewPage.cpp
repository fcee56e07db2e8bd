// SPDX-License-Identifier: GPL-3.0-or-later
#include "subtitles/balance/ui/AudioBalanceReviewPage.h"

#include "core/types/PelError.h"
#include "core/ui/AwaitedDialog.h"
#include "core/ui/ContentDialog.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitTheme.h"
#include "core/ui/SettingsPieces.h"
#include "core/ui/PaintedCheckBox.h"
#include "subtitles/alignment/ui/AlignmentTimelinePainter.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QAbstractItemView>
#include <QHelpEvent>
#include <QToolTip>

namespace pel {

namespace {

// Shows the flagged or ignored reports as a list with row buttons, and starts the work those
// buttons ask for. A table watch delivers reports, which become row views in m_listed, are
// narrowed and ordered into the model, and are painted by the delegate. Row buttons are no
// widgets, only rectangles that painting, hints and clicks compute alike. The page owns the
// selection and busy sets while the model holds pointers to them, so a change to either needs
// refreshMarks to be seen. Longer work runs in coroutines, which must check that the page still
// exists after each wait.
constexpr int kRowHeight = 58;
constexpr int kCheckSize = 16;

QColor paletteColor(const ColorF& c)
{
    return toQColor(c);
}

// Mild and any unknown key get the muted text colour. The amber is chosen by theme, as the palette
// is asked whether it is dark.
QColor severityColor(const QString& severity)
{
    const AppPalette& p = KitTheme::current().palette();
    if (severity == QStringLiteral("severe"))
        return paletteColor(p.errorForeground());
    if (severity == QStringLiteral("strong"))
        return alignmentAmber(p.isDark());
    return paletteColor(p.mutedTextColor());
}

}  // namespace

// Serves only the name and the path, for accessibility and generic item view features. The
// delegate paints from rows() directly, so a new visual detail needs no role here.
QVariant AudioBalanceRowsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return m_rows[index.row()].displayName;
    if (role == Qt::ToolTipRole)
        return m_rows[index.row()].row.audioPath;
    return {};
}

// The rows and the ignored flag change inside one reset, because the delegate picks the buttons by
// that flag. Set apart, a repaint in between could offer "Fix" on ignored rows.
void AudioBalanceRowsModel::reset(QList<AudioBalanceRowView> rows, bool ignoredList)
{
    beginResetModel();
    m_rows = std::move(rows);
    m_ignored = ignoredList;
    endResetModel();
}

// Keeps the pointers without copying the sets, so both must outlive their use by the model. The
// dataChanged over all rows is what makes the view repaint its marks; an empty list has no valid
// first index to report.
void AudioBalanceRowsModel::refreshMarks(const QSet<QString>* selection, const QSet<QString>* busy)
{
    m_selection = selection;
    m_busy = busy;
    if (!m_rows.isEmpty())
        emit dataChanged(index(0), index(int(m_rows.size()) - 1));
}

// The single source of row geometry for paint, helpEvent and editorEvent. All of them must pass
// the same rectangle, flags and font metrics, or clicks would land beside the drawn buttons. busy
// matters too, as "Queuing…" and "Fix" differ in width and shift the buttons to their left.
QList<AudioBalanceRowDelegate::Part> AudioBalanceRowDelegate::parts(const QRect& rowRect, bool ignoredList, bool busy,
                                                                    const QFontMetrics& fm)
{
    QList<Part> out;
    // The same inset as the card in paint; change both together.
    const QRect card = rowRect.adjusted(4, 3, -4, -3);
    out << Part{AudioBalanceRowAction::toggle,
                {},
                QRect(card.left() + 10, card.center().y() - kCheckSize / 2, kCheckSize, kCheckSize),
                {}};
    QList<std::pair<AudioBalanceRowAction, QString>> buttons;
    if (ignoredList)
        buttons << std::pair{AudioBalanceRowAction::showAgain, QStringLiteral("Show again")};
    else
        buttons << std::pair{AudioBalanceRowAction::ignore, QStringLiteral("Ignore")}
                << std::pair{AudioBalanceRowAction::tune, QStringLiteral("Tune audio…")}
                << std::pair{AudioBalanceRowAction::fix, busy ? QStringLiteral("Queuing…") : QStringLiteral("Fix")};
    int right = card.right() - 10;
    const int height = 26;
    // Laid out from the right edge, so the last entry ends up rightmost. With right at 780 and a
    // text width of 20, the button is 40 wide and starts at 740. The next one ends at 734, which
    // leaves a gap of 6.
    for (auto it = buttons.rbegin(); it != buttons.rend(); ++it) {
        const int width = fm.horizontalAdvance(it->second) + 20;
        out << Part{it->first, it->second, QRect(right - width, card.center().y() - height / 2, width, height),
                    hintOf(it->first)};
        right -= width + 6;
    }
    return out;
}

// Actions without a hint, such as the check box, give an empty string, which helpEvent skips.
QString AudioBalanceRowDelegate::hintOf(AudioBalanceRowAction action)
{
    switch (action) {
        case AudioBalanceRowAction::ignore: return QStringLiteral("Stop reporting this file");
        case AudioBalanceRowAction::tune:
            return QStringLiteral(
                "Hear this file, set how far dialogue comes up and how far the rest goes down, then "
                "queue that.");
        case AudioBalanceRowAction::fix:
            return QStringLiteral(
                "Queue a copy with dialogue lifted and the loudness evened out. The original is kept.");
        default: return {};
    }
}

bool AudioBalanceRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                        const QModelIndex& index)
{
    const auto* rows = qobject_cast<const AudioBalanceRowsModel*>(index.model());
    if (event && event->type() == QEvent::ToolTip && rows && index.row() < rows->rows().size()) {
        const bool busy = rows->busy(rows->rows()[index.row()].row.audioPath);
        for (const Part& p : parts(option.rect, rows->ignoredList(), busy, option.fontMetrics))
            if (!p.hint.isEmpty() && p.rect.contains(event->pos())) {
                QToolTip::showText(event->globalPos(), p.hint, view);
                return true;
            }
        // Over the rest of the row a hint left from a button is taken down. Returning true keeps
        // the base class from showing its own tooltip.
        QToolTip::hideText();
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

QSize AudioBalanceRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // Room for two text lines plus 24, but never below the usual height: a font 16 high gives 56
    // and so 58, one 20 high gives 64. The width of 0 leaves the row as wide as the view makes it.
    // The index is not used, which the list's uniform item sizes rely on.
    return {0, std::max(kRowHeight, option.fontMetrics.height() * 2 + 24)};
}

void AudioBalanceRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const
{
    const auto* model = qobject_cast<const AudioBalanceRowsModel*>(index.model());
    if (!model || index.row() >= model->rows().size())
        return;
    const AudioBalanceRowView& view = model->rows()[index.row()];
    const bool busy = model->busy(view.row.audioPath);
    const bool checked = model->selected(view.row.audioPath);
    const AppPalette& palette = KitTheme::current().palette();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect card = option.rect.adjusted(4, 3, -4, -3);
    painter->setPen(QPen(paletteColor(palette.borderColor()), 1));
    painter->setBrush(paletteColor(checked ? palette.subtleFillColor() : palette.cardBackgroundColor()));
    // The half-pixel inset puts the one-pixel border on whole pixels; with antialiasing it would
    // otherwise blur over two.
    painter->drawRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);

    const QList<Part> ps = parts(option.rect, model->ignoredList(), busy, option.fontMetrics);
    // Starts at the card's edge and shrinks to 12 left of the leftmost button, so the buttons have
    // to be gone through before any text is placed.
    int textRight = card.right() - 10;
    for (const Part& p : ps) {
        if (p.action == AudioBalanceRowAction::toggle) {
            paintRowCheckBox(painter, p.rect, checked, palette);
            continue;
        }
        textRight = std::min(textRight, p.rect.left() - 12);
        painter->setPen(QPen(paletteColor(palette.borderColor()), 1));
        painter->setBrush(paletteColor(palette.controlFillColor()));
        painter->drawRoundedRect(QRectF(p.rect).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
        // A busy file has all its buttons muted, not only the queuing one, since editorEvent
        // ignores each of them meanwhile.
        painter->setPen(paletteColor(busy ? palette.mutedTextColor() : palette.primaryTextColor()));
        painter->drawText(p.rect, Qt::AlignCenter, p.text);
    }

    // Columns run check box, dot, text. With the card at 4, the dot starts at 4 + 10 + 16 + 12 =
    // 42, is 8 wide, and the text starts at 58.
    const int dotX = card.left() + 10 + kCheckSize + 12;
    painter->setPen(Qt::NoPen);
    painter->setBrush(severityColor(view.row.severity));
    painter->drawEllipse(QPointF(dotX + 4, card.top() + 8 + option.fontMetrics.height() / 2.0), 4, 4);

    const int textLeft = dotX + 16;
    // On a very narrow row the buttons can reach past the text's start; the clamp keeps the width
    // from going negative.
    const int width = std::max(0, textRight - textLeft);
    QFont bold = option.font;
    bold.setBold(true);
    painter->setFont(bold);
    painter->setPen(paletteColor(palette.primaryTextColor()));
    // Bold text runs wider, so the name must be elided with the bold font's metrics or its end
    // would be cut off.
    const QFontMetrics boldMetrics(bold);
    const QRect nameRect(textLeft, card.top() + 8, width, boldMetrics.height());
    painter->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
                      boldMetrics.elidedText(view.displayName, Qt::ElideRight, width));
    painter->setFont(option.font);
    painter->setPen(paletteColor(palette.mutedTextColor()));
    QString second = view.summaryLine();
    if (!view.folderLabel.isEmpty())
        second += QStringLiteral("  in ") + view.folderLabel;
    const QRect lineRect(textLeft, nameRect.bottom() + 4, width, option.fontMetrics.height());
    painter->drawText(lineRect, Qt::AlignLeft | Qt::AlignVCenter,
                      option.fontMetrics.elidedText(second, Qt::ElideRight, width));
    painter->restore();
}

// Acts on the release of the left button only. The parts are computed again from the current
// state, so a click is judged by what the row shows now.
bool AudioBalanceRowDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                          const QModelIndex& index)
{
    if (event->type() != QEvent::MouseButtonRelease)
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    const auto* rows = qobject_cast<const AudioBalanceRowsModel*>(model);
    if (!rows || index.row() >= rows->rows().size())
        return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    const bool busy = rows->busy(rows->rows()[index.row()].row.audioPath);
    for (const Part& p : parts(option.rect, rows->ignoredList(), busy, option.fontMetrics)) {
        if (!p.rect.contains(mouse->position().toPoint()))
            continue;
        // A click on a busy row's button is swallowed without an action, so the same file is not
        // queued twice. The check box still works, as selecting does not touch the file.
        if (p.action != AudioBalanceRowAction::toggle && busy)
            return true;
        emit actionRequested(index.row(), p.action);
        return true;
    }
    return false;
}

// Builds the widgets from top to bottom, and only then connects the batch and starts the watch.
// The closing update calls use nearly every member, so they must stay after the last widget is
// made.
AudioBalanceReviewPage::AudioBalanceReviewPage(AudioBalanceReviewLinks links, QWidget* parent)
    : QWidget(parent), m_links(std::move(links)), m_notices(this, ScreenNotices::Host::Screen)
{
    setObjectName(QStringLiteral("audio-balance-review"));
    NoticeOverlay::install(this);
    auto* column = new QVBoxLayout(this);
    column->addWidget(new KitLabel(QStringLiteral("Audio quality"), KitLabel::Role::Primary, 18, this));
    auto* intro = new QLabel(QStringLiteral("Files whose dialogue sits far below the rest of the mix, or whose "
                                            "loudness swings enough to have you reaching for the volume. Measured "
                                            "on this computer; nothing is uploaded."),
                             this);
    intro->setWordWrap(true);
    styleLabel(intro, 10, TextTone::Secondary);
    column->addWidget(intro);

    auto* controls = new QHBoxLayout;
    // Must follow the order of the enum, because updateHeader turns a button's position back into
    // its filter.
    for (AudioBalanceFilter f :
         {AudioBalanceFilter::strong, AudioBalanceFilter::mild, AudioBalanceFilter::all, AudioBalanceFilter::ignored}) {
        auto* b = new KitButton(audioBalanceFilterLabel(f), KitButton::Kind::Standard, this);
        b->setCheckable(true);
        connect(b, &QPushButton::clicked, this, [this, f] { setFilter(f); });
        m_filterButtons << b;
        controls->addWidget(b);
    }
    m_searchBox = new TextBox(QStringLiteral("Filter by name or folder"), this);
    m_clearSearch = new IconButton(QStringLiteral("dismiss"), QStringLiteral("Clear search"), this);
    m_clearSearch->setVisible(false);
    connect(m_searchBox, &QLineEdit::textChanged, this, [this](const QString& text) { setSearch(text); });
    // Clearing goes through the text box, whose textChanged then calls setSearch, so box and list
    // cannot disagree.
    connect(m_clearSearch, &QToolButton::clicked, this, [this] { m_searchBox->clear(); });
    controls->addStretch(1);
    auto* finding = new QHBoxLayout;
    finding->addWidget(m_searchBox, 1);
    finding->addWidget(m_clearSearch);
    m_sortBox = new ComboBox(this);
    for (AudioBalanceSort s :
         {AudioBalanceSort::worst, AudioBalanceSort::name, AudioBalanceSort::folder, AudioBalanceSort::newest})
        m_sortBox->addItem(audioBalanceSortLabel(s), int(s));
    // activated reports only the user's choices, so setSort can set the index itself without being
    // called again.
    connect(m_sortBox, &QComboBox::activated, this,
            [this](int i) { setSort(AudioBalanceSort(m_sortBox->itemData(i).toInt())); });
    finding->addWidget(m_sortBox);
    m_scan = new KitButton(QStringLiteral("Scan now"), KitButton::Kind::Accent, this);
    m_stop = new KitButton(QStringLiteral("Stop"), KitButton::Kind::Standard, this);
    // The task object is dropped at once. QCoro tasks start when called and run on without it,
    // here and in the other handlers that ignore their task.
    connect(m_scan, &QPushButton::clicked, this, [this] {
        if (m_links.batch) [[maybe_unused]]
            QCoro::Task<> run = m_links.batch->start();
    });
    connect(m_stop, &QPushButton::clicked, this, [this] {
        if (m_links.batch)
            m_links.batch->stop();
    });
    controls->addWidget(m_scan);
    controls->addWidget(m_stop);
    column->addLayout(controls);
    column->addLayout(finding);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("audioBalanceStatus"));
    styleLabel(m_status, 10, TextTone::Secondary);
    m_progress = new QProgressBar(this);
    m_progress->setTextVisible(false);
    m_progress->setMaximumHeight(6);
    m_current = new QLabel(this);
    // An explicit small minimum lets the layout squeeze the label, so a long file name cannot
    // widen the page.
    m_current->setMinimumWidth(1);
    column->addWidget(m_status);
    column->addWidget(m_progress);
    column->addWidget(m_current);

    m_selectionBar = new QWidget(this);
    auto* bar = new QHBoxLayout(m_selectionBar);
    bar->setContentsMargins(0, 0, 0, 0);
    m_selectedCount = new QLabel(m_selectionBar);
    m_selectAll = new KitButton(QString(), KitButton::Kind::Standard, m_selectionBar);
    m_clear = new KitButton(QStringLiteral("Clear"), KitButton::Kind::Standard, m_selectionBar);
    m_showAgain = new KitButton(QStringLiteral("Show these again"), KitButton::Kind::Standard, m_selectionBar);
    m_ignoreSelected = new KitButton(QStringLiteral("Ignore"), KitButton::Kind::Standard, m_selectionBar);
    m_fixSelected = new KitButton(QString(), KitButton::Kind::Accent, m_selectionBar);
    bar->addWidget(m_selectedCount);
    bar->addWidget(m_selectAll);
    bar->addWidget(m_clear);
    bar->addStretch(1);
    bar->addWidget(m_showAgain);
    bar->addWidget(m_ignoreSelected);
    bar->addWidget(m_fixSelected);
    connect(m_selectAll, &QPushButton::clicked, this, [this] { selectAllShown(); });
    connect(m_clear, &QPushButton::clicked, this, [this] { clearSelection(); });
    // The selection is copied into a list first, since the work may take paths out of m_selection
    // while it is still running.
    connect(m_showAgain, &QPushButton::clicked, this, [this] {
        [[maybe_unused]] QCoro::Task<> t = ignore(QStringList(m_selection.begin(), m_selection.end()), false);
    });
    connect(m_ignoreSelected, &QPushButton::clicked, this, [this] {
        [[maybe_unused]] QCoro::Task<> t = ignore(QStringList(m_selection.begin(), m_selection.end()), true);
    });
    connect(m_fixSelected, &QPushButton::clicked, this,
            [this] { [[maybe_unused]] QCoro::Task<> t = fix(QStringList(m_selection.begin(), m_selection.end())); });
    column->addWidget(m_selectionBar);

    m_model = new AudioBalanceRowsModel(this);
    // Hands over the sets before the view exists, so the first paint already finds them.
    m_model->refreshMarks(&m_selection, &m_busy);
    m_delegate = new AudioBalanceRowDelegate(this);
    m_list = new QListView(this);
    m_list->setModel(m_model);
    m_list->setItemDelegate(m_delegate);
    m_list->setUniformItemSizes(true);
    // The view's own selection is off; the check boxes and m_selection take its place.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->viewport()->setMouseTracking(true);
    connect(m_delegate, &AudioBalanceRowDelegate::actionRequested, this,
            [this](int row, AudioBalanceRowAction action) { runRowAction(row, action); });
    m_empty = new QLabel(this);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    auto* body = new QWidget(this);
    m_stack = new QStackedLayout(body);
    m_stack->addWidget(m_list);
    m_stack->addWidget(m_empty);
    column->addWidget(body, 1);

    if (m_links.batch)
        connect(m_links.batch, &AudioBalanceBatchController::stateChanged, this, [this] {
            updateStatus();
            // With nothing listed, the message depends on whether a batch runs, so it is renewed
            // on each state change. Passing false leaves the model alone, and a filled list is not
            // disturbed by progress.
            if (m_listed.isEmpty())
                rebuild(false);
        });
    watchList();
    updateHeader();
    updateStatus();
    updateSelectionBar();
    rebuild(true);
}

// Suspended coroutines hold their own share of this flag, so they can still read it once the page
// is gone and return before touching a member.
AudioBalanceReviewPage::~AudioBalanceReviewPage()
{
    *m_alive = false;
}

// Begins a new watch for the flagged or the ignored list, depending on m_filter, and marks the
// page as loading until the first answer. Without a database no watch starts and the page stays at
// "Loading…".
void AudioBalanceReviewPage::watchList()
{
    m_loaded = false;
    m_loadError.reset();
    if (!m_links.database)
        return;
    m_watch =
        db::AudioBalanceReportStore(*m_links.database).watchFlaggedReports(m_filter == AudioBalanceFilter::ignored);
    // Both signals are connected before start, so even an answer that comes at once is not missed.
    connect(&m_watch->watch(), &db::TableWatch::loaded, this, [this] { listLoaded(); });
    connect(&m_watch->watch(), &db::TableWatch::loadFailed, this, [this](const QString& error) {
        // A failure also ends the loading state, otherwise rebuild would stop at "Loading…" and
        // never reach the error text.
        m_loaded = true;
        m_loadError = error;
        rebuild(false);
    });
    m_watch->start();
}

// Runs on every delivery of the watch, so also while a batch adds reports. The rows appear at once
// under the names known so far; missing stored names are asked for in the background and fill in
// later.
void AudioBalanceReviewPage::listLoaded()
{
    m_loaded = true;
    m_loadError.reset();
    m_listed = m_views.build(m_watch->value(), m_names);
    QStringList ask;
    for (const AudioBalanceRowView& r : std::as_const(m_listed))
        if (!m_askedNames.contains(r.row.audioPath))
            ask << r.row.audioPath;
    if (!ask.isEmpty()) [[maybe_unused]]
        QCoro::Task<> names = askNames(ask);
    updateHeader();
    updateStatus();
    rebuild(true);
}

QCoro::Task<> AudioBalanceReviewPage::askNames(QStringList paths)
{
    // Marked before the first wait, so a list or status update arriving meanwhile does not ask
    // again. The marks stay after a failed lookup, so each path is asked for only once per page.
    for (const QString& p : std::as_const(paths))
        m_askedNames.insert(p);
    if (!m_links.fileNamesByPath)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    QHash<QString, QString> found;
    try {
        found = co_await m_links.fileNamesByPath(paths);
    } catch (const std::exception&) {
        // The base names stay; they are what the names refine.
        co_return;
    }
    // The page may have been destroyed during the wait. The local copy of the flag has to be
    // checked before any member is used.
    if (!*alive || found.isEmpty())
        co_return;
    m_names.insert(found);
    if (m_watch) {
        // Cheap to repeat: the views come from the cache, and only rows whose stored name changed
        // get a new display name.
        m_listed = m_views.build(m_watch->value(), m_names);
        rebuild(true);
    }
}

// Chooses between loading, error, empty message and list, in that order. With recompute false the
// model keeps its rows and only the message is renewed, which suits changes that cannot alter the
// rows.
void AudioBalanceReviewPage::rebuild(bool recompute)
{
    if (!m_loaded) {
        m_empty->setText(QStringLiteral("Loading…"));
        m_stack->setCurrentWidget(m_empty);
        return;
    }
    if (m_loadError) {
        m_empty->setText(QStringLiteral("Could not read the results: ") + *m_loadError);
        m_stack->setCurrentWidget(m_empty);
        return;
    }
    if (recompute)
        m_model->reset(shownAudioBalanceRows(m_listed, m_filter, m_search, m_sort),
                       m_filter == AudioBalanceFilter::ignored);
    if (m_model->rows().isEmpty()) {
        const bool running = m_links.batch && m_links.batch->state().status == AudioBalanceBatchStatus::running;
        // Gets the number of rows before filter and search, so the text can tell an empty library
        // from an empty grade.
        m_empty->setText(audioBalanceEmptyText(m_search, m_filter, int(m_listed.size()), running));
        m_stack->setCurrentWidget(m_empty);
    } else {
        m_stack->setCurrentWidget(m_list);
    }
    updateSelectionBar();
}

void AudioBalanceReviewPage::updateHeader()
{
    const AudioBalanceCounts counts = audioBalanceCounts(m_listed);
    // Holds one count for each of the first three filters, in enum order. Ignored comes fourth and
    // must not index it, which the check in the loop ensures.
    const int shownCounts[] = {counts.worth, counts.milder, counts.all};
    for (int i = 0; i < m_filterButtons.size(); ++i) {
        const auto f = AudioBalanceFilter(i);
        QString text = audioBalanceFilterLabel(f);
        if (f != AudioBalanceFilter::ignored)
            text += QStringLiteral(" (%1)").arg(shownCounts[i]);
        m_filterButtons[i]->setText(text);
        // Needed even when the filter stays the same: clicking the active button unchecks it, and
        // this checks it again.
        m_filterButtons[i]->setChecked(f == m_filter);
        const KitButton::Kind kind = f == m_filter ? KitButton::Kind::Accent : KitButton::Kind::Standard;
        // The kind is set only when it changes, which spares the other buttons a repolish and a
        // new font size.
        if (m_filterButtons[i]->kind() != kind) {
            m_filterButtons[i]->setKind(kind);
            // A repolish puts the style's font back; the scaled size goes on top again.
            m_filterButtons[i]->setDesignFontSize(KitButton::kDesignFontSize);
        }
    }
}

// Works from a copy of the batch state, or from an idle default when there is no batch, so the
// rest needs no null checks. "Scan now" is off while running and without a batch.
void AudioBalanceReviewPage::updateStatus()
{
    const AudioBalanceBatchState state = m_links.batch ? m_links.batch->state() : AudioBalanceBatchState{};
    const bool running = state.status == AudioBalanceBatchStatus::running;
    m_scan->setText(running ? QStringLiteral("Scanning…") : QStringLiteral("Scan now"));
    m_scan->setEnabled(!running && m_links.batch);
    m_stop->setVisible(running);
    m_status->setText(audioBalanceStatusText(state, int(m_listed.size())));
    m_progress->setVisible(running);
    if (running) {
        // A range of 0 to 0 makes QProgressBar show a moving busy bar, which suits the time before
        // the total is known.
        m_progress->setRange(0, state.total == 0 ? 0 : state.total);
        if (state.total > 0)
            m_progress->setValue(state.done);
    }
    const bool current = running && state.currentPath.has_value();
    m_current->setVisible(current);
    if (current) {
        const QString& path = *state.currentPath;
        // The file being measured may not be in the list, so its stored name is asked for here.
        // askNames marks the path at once, so later updates for the same file do not ask again.
        if (!m_askedNames.contains(path)) [[maybe_unused]]
            QCoro::Task<> names = askNames(QStringList(path));
        const QString name = audioBalanceDisplayName(path, m_names.value(path));
        // Elided in the middle, which keeps the extension readable. A page 600 wide gives the name
        // 560, and a very narrow one still gives it 80.
        m_current->setText(m_current->fontMetrics().elidedText(name, Qt::ElideMiddle, std::max(80, width() - 40)));
    }
}

// To be called after each change to the selection, since it also has the rows repaint their check
// marks. A search does not shrink the selection: with three files selected and one row left by the
// search, the bar says "3 selected", "Fix 3" and "Select all 1 shown".
void AudioBalanceReviewPage::updateSelectionBar()
{
    const bool ignored = m_filter == AudioBalanceFilter::ignored;
    m_selectionBar->setVisible(!m_selection.isEmpty());
    m_selectedCount->setText(QStringLiteral("%1 selected").arg(m_selection.size()));
    m_selectAll->setText(QStringLiteral("Select all %1 shown").arg(m_model->rows().size()));
    m_showAgain->setVisible(ignored);
    m_ignoreSelected->setVisible(!ignored);
    m_fixSelected->setVisible(!ignored);
    m_fixSelected->setText(QStringLiteral("Fix %1").arg(m_selection.size()));
    m_model->refreshMarks(&m_selection, &m_busy);
}

void AudioBalanceReviewPage::setFilter(AudioBalanceFilter filter)
{
    // The three grades share one watched list and only filter it differently. A new watch is
    // needed just when moving into or out of ignored.
    const bool relist = (filter == AudioBalanceFilter::ignored) != (m_filter == AudioBalanceFilter::ignored);
    m_filter = filter;
    // Flagged and ignored rows offer different bulk actions, so a selection does not carry over to
    // another filter.
    m_selection.clear();
    updateHeader();
    if (relist) {
        // The old rows belong to the other list and must not be shown or counted under the new
        // filter while it loads.
        m_listed.clear();
        watchList();
    }
    rebuild(true);
}

void AudioBalanceReviewPage::setSort(AudioBalanceSort sort)
{
    m_sort = sort;
    // Looks the entry up by its stored value, so calls from code move the box too and its order
    // need not match the enum.
    m_sortBox->setCurrentIndex(m_sortBox->findData(int(sort)));
    rebuild(true);
}

// Serves both typing and calls from code. When the box differs, setText fires textChanged and runs
// this method again, which does the work. The outer call then finds m_search equal and returns, so
// the list is rebuilt once.
void AudioBalanceReviewPage::setSearch(const QString& text)
{
    if (m_searchBox->text() != text)
        m_searchBox->setText(text);
    m_clearSearch->setVisible(!text.isEmpty());
    if (m_search == text)
        return;
    m_search = text;
    rebuild(true);
}

void AudioBalanceReviewPage::toggleSelected(const QString& path)
{
    // remove tells whether the path was there, so one call both unselects it and decides if it has
    // to be added.
    if (!m_selection.remove(path))
        m_selection.insert(path);
    updateSelectionBar();
}

void AudioBalanceReviewPage::selectAllShown()
{
    // Replaces the selection instead of adding to it, so files hidden by the filter or search are
    // not acted on unseen.
    m_selection.clear();
    for (const AudioBalanceRowView& r : m_model->rows())
        m_selection.insert(r.row.audioPath);
    updateSelectionBar();
}

void AudioBalanceReviewPage::clearSelection()
{
    m_selection.clear();
    updateSelectionBar();
}

void AudioBalanceReviewPage::runRowAction(int row, AudioBalanceRowAction action)
{
    if (row < 0 || row >= m_model->rows().size())
        return;
    // A copy, because an action can lead to a model reset, which would leave a reference into the
    // old rows dangling.
    const AudioBalanceRowView view = m_model->rows()[row];
    const QString path = view.row.audioPath;
    // The same rule as in the delegate, repeated here for calls that do not come from a click.
    if (action != AudioBalanceRowAction::toggle && m_busy.contains(path))
        return;
    switch (action) {
        case AudioBalanceRowAction::toggle: toggleSelected(path); break;
        case AudioBalanceRowAction::ignore: {
            [[maybe_unused]] QCoro::Task<> run = ignore(QStringList(path), true);
            break;
        }
        case AudioBalanceRowAction::showAgain: {
            [[maybe_unused]] QCoro::Task<> run = ignore(QStringList(path), false);
            break;
        }
        case AudioBalanceRowAction::tune: {
            [[maybe_unused]] QCoro::Task<> run = tune(view);
            break;
        }
        case AudioBalanceRowAction::fix: {
            [[maybe_unused]] QCoro::Task<> run = fix(QStringList(path));
            break;
        }
    }
}

// Bundles what the fixing, ignoring and tuning code needs from the page. The callbacks may be
// called after the page is gone, so they hold a guarded pointer and then do nothing, or answer
// false.
SpeechBoostPageLinks AudioBalanceReviewPage::speechBoostLinks()
{
    SpeechBoostPageLinks l;
    l.database = m_links.database;
    l.queue = m_links.queue;
    QPointer<AudioBalanceReviewPage> self(this);
    l.confirmMany = [self](int count) -> QCoro::Task<bool> {
        if (!self)
            co_return false;
        const bool go = co_await self->confirmMany(count);
        co_return go;
    };
    l.markBusy = [self](QStringList paths, bool busy) {
        if (!self)
            return;
        // The casts to void are needed because insert and remove return different types, which the
        // conditional operator could not join.
        for (const QString& p : std::as_const(paths))
            busy ? void(self->m_busy.insert(p)) : void(self->m_busy.remove(p));
        self->m_model->refreshMarks(&self->m_selection, &self->m_busy);
    };
    l.clearSelection = [self](QStringList paths) {
        if (!self)
            return;
        // Takes out only the given paths, so files selected in the meantime stay selected.
        for (const QString& p : std::as_const(paths))
            self->m_selection.remove(p);
        self->updateSelectionBar();
    };
    // True as long as the page object exists, whether or not it is visible at the moment.
    l.shown = [self] { return !self.isNull(); };
    l.notice = [self](SpeechBoostNotice notice) {
        if (self)
            self->showNotice(std::move(notice));
    };
    return l;
}

QCoro::Task<bool> AudioBalanceReviewPage::confirmMany(int count)
{
    ScopedDialog<ContentDialog> dialog(new ContentDialog(QStringLiteral("Fix %1 files?").arg(count), this));
    dialog->setContentText(
        QStringLiteral("Each one is queued in Shrink & Convert, where a copy is made with the "
                       "dialogue lifted and the loudness evened out. Your original files are "
                       "kept.\n\nOnly the sound is re-encoded. The picture and subtitles are "
                       "copied as they are, so each file takes a few minutes."));
    dialog->setPrimaryButtonText(QStringLiteral("Queue them"));
    dialog->setCloseButtonText(QStringLiteral("Cancel"));
    const std::shared_ptr<bool> alive = m_alive;
    const ContentDialog::Result answer = co_await askAwaited(dialog.get());
    // Anything but the primary button counts as no, and so does a page destroyed while the
    // question was open.
    co_return *alive&& answer == ContentDialog::Result::Primary;
}

// A notice without an action needs only its texts. One with an action gets its own bar, whose
// button asks the bar to close and then runs the action.
void AudioBalanceReviewPage::showNotice(SpeechBoostNotice notice)
{
    const int duration = notice.durationMs.value_or(NoticeOverlay::kDefaultDurationMs);
    if (!notice.action) {
        m_notices.notice(notice.severity, notice.title, notice.text, duration);
        return;
    }
    auto* action = new KitButton(notice.actionText, KitButton::Kind::Standard);
    auto* bar = new NoticeBar(notice.severity, notice.title, notice.text, action);
    QPointer<NoticeBar> held(bar);
    // Captures a copy of the action, as the notice itself ends with this function, long before the
    // button may be clicked.
    connect(action, &QPushButton::clicked, bar, [held, run = notice.action] {
        if (held)
            emit held->closeRequested();
        run();
    });
    m_notices.show(bar, duration);
}

// The paths are taken by value and so live in the coroutine for the whole wait; a reference to the
// caller's temporary list would dangle after the first suspension.
QCoro::Task<> AudioBalanceReviewPage::ignore(QStringList paths, bool ignored)
{
    co_await setAudioBalanceIgnored(speechBoostLinks(), paths, ignored);
}

QCoro::Task<> AudioBalanceReviewPage::fix(QStringList paths)
{
    // Left empty to say that no hand-set levels come with this request.
    const std::optional<AudioTuneSettings> plain;
    co_await runSpeechBoost(speechBoostLinks(), paths, plain);
}

// Takes the row by value for the same reason as the path lists. Without a tune link the action
// does nothing. The measurement is passed on as it is and may be empty.
QCoro::Task<> AudioBalanceReviewPage::tune(AudioBalanceRowView row)
{
    if (!m_links.tune)
        co_return;
    co_await m_links.tune(this, speechBoostLinks(), row.row.audioPath, row.measurement);
}

}  // namespace pel
