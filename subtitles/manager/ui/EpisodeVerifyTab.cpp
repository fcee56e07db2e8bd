// SPDX-License-Identifier: GPL-3.0-or-later
#include "subtitles/manager/ui/EpisodeVerifyTab.h"

#include "core/log/Log.h"
#include "core/types/PelError.h"
#include "core/ui/AppNotice.h"
#include "core/ui/AwaitedDialog.h"
#include "core/ui/ContentDialog.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitTheme.h"
#include "core/work/PoolRun.h"
#include "subtitles/manager/EpisodeVerifyList.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace pel {

namespace {

// Meaningful colours (light / dark).
QColor verifyGreen()
{
    // The theme is asked at each call and nothing is cached, so a card painted after a theme
    // switch takes its colours from the new theme.
    return KitTheme::current().isDark() ? QColor(134, 239, 172) : QColor(22, 101, 52);
}
QColor verifyRed()
{
    return KitTheme::current().isDark() ? QColor(252, 165, 165) : QColor(153, 27, 27);
}
QColor verifyAmber()
{
    return KitTheme::current().isDark() ? QColor(253, 224, 71) : QColor(133, 77, 14);
}
QColor mutedColor()
{
    return toQColor(KitTheme::current().palette().mutedTextColor());
}
QColor primaryColor()
{
    return toQColor(KitTheme::current().palette().primaryTextColor());
}

// Pads both numbers to at least two digits without cutting longer ones: season 1, episode 5 gives
// S01E05, and episode 123 gives S01E123.
QString label(qint64 season, qint64 episode)
{
    return QStringLiteral("S%1E%2").arg(season, 2, 10, QLatin1Char('0')).arg(episode, 2, 10, QLatin1Char('0'));
}

// The library row's own numbers win. Those stored in the result stand in only where the row has
// none.
QString claimedLabel(const db::LibraryEpisode& row, const VerifyResult& r)
{
    return label(row.season.value_or(r.claimedSeason), row.episode.value_or(r.claimedEpisode));
}

// A result that names an episode but no season is read as lying in the claimed season. With no
// detected episode the label ends in E00.
QString detectedLabel(const db::LibraryEpisode& row, const VerifyResult& r)
{
    return label(r.detectedSeason.value_or(int(row.season.value_or(r.claimedSeason))), r.detectedEpisode.value_or(0));
}

}  // namespace

QVariant EpisodeVerifyModel::data(const QModelIndex& index, int role) const
{
    // Also turns away indexes past the end, such as one kept from before a reset that shortened
    // the list.
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const db::LibraryEpisode& row = m_rows[index.row()];
    switch (role) {
        case Qt::DisplayRole: return row.fileName;
        case RowRole: return QVariant::fromValue(row.id);
        // Hands out the address of the entry in the tab's result hash, not a copy. It holds only
        // until that hash next changes, so a reader must use it at once and not store it. A row
        // without a result gives an empty variant, which reads back as a null pointer.
        case ResultRole:
            if (m_results && m_results->contains(row.id))
                return QVariant::fromValue(static_cast<const void*>(&*m_results->constFind(row.id)));
            return {};
        case DecisionRole: return m_decisions ? m_decisions->value(row.id) : QString();
        default: return {};
    }
}

// The rows are taken over, but the two hashes are only pointed at: they belong to the caller and
// must outlive their use here. Later changes to them show up without another reset once the view
// repaints. A reset drops the view's current index, so a caller that wants to keep the selection
// has to restore it.
void EpisodeVerifyModel::reset(QList<db::LibraryEpisode> rows, const QHash<qint64, VerifyResult>* results,
                               const QHash<qint64, QString>* decisions)
{
    beginResetModel();
    m_rows = std::move(rows);
    m_results = results;
    m_decisions = decisions;
    endResetModel();
}

// Repaints every card without a reset, so the order and the selection stay. It is enough when only
// a decision changed. The empty list is skipped because it has no first or last index to name.
void EpisodeVerifyModel::refreshAll()
{
    if (!m_rows.isEmpty())
        emit dataChanged(index(0), index(int(m_rows.size()) - 1));
}

QSize EpisodeVerifyDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // The height depends on the font alone, never on the row, which the list's uniform item sizes
    // rely on. With a 16 pixel line a row is 104 pixels high, and paint() ends its confidence bar
    // 87 pixels down, so a change to the spacing there has to be checked against this sum.
    const int line = option.fontMetrics.height();
    // No width of its own: the list gives every row its viewport's width, less the vertical bar.
    return {0, line * 5 + 24};
}

void EpisodeVerifyDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The view must sit directly on an EpisodeVerifyModel. With a proxy model in between the cast
    // gives null and no card is painted.
    const auto* model = qobject_cast<const EpisodeVerifyModel*>(index.model());
    if (!model || index.row() >= model->rows().size())
        return;
    const db::LibraryEpisode& row = model->rows()[index.row()];
    // Null means the row has not been verified: the card then shows its name, show and decision,
    // with no method chip, verdict or confidence.
    const auto* result =
        static_cast<const VerifyResult*>(index.data(EpisodeVerifyModel::ResultRole).value<const void*>());
    const QString decision = index.data(EpisodeVerifyModel::DecisionRole).toString();
    // The view uses one painter for many rows, so pen, brush, font and render hint are put back at
    // the end. No return may be added between here and the restore.
    painter->save();
    const QRect card = option.rect.adjusted(4, 3, -4, -3);
    const bool selected = option.state & QStyle::State_Selected;
    QColor fill = toQColor(KitTheme::current().palette().cardBackgroundColor());
    if (selected)
        fill = toQColor(KitTheme::current().palette().hoverFillColor());
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(fill);
    painter->drawRoundedRect(card, 6, 6);

    const QFontMetrics fm = option.fontMetrics;
    const int line = fm.height();
    const QRect inner = card.adjusted(10, 6, -10, -6);
    QFont bold = option.font;
    bold.setWeight(QFont::DemiBold);
    painter->setFont(bold);
    painter->setPen(primaryColor());
    // Width kept free at the right of the first two lines for the method chip and the decision.
    // The file name is shortened in its middle to fit beside them, which keeps both its start and
    // its extension readable.
    const int right = 200;
    painter->drawText(QRect(inner.left(), inner.top(), inner.width() - right, line), Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(bold).elidedText(row.fileName, Qt::ElideMiddle, inner.width() - right));
    painter->setFont(option.font);
    if (row.showName && !row.showName->isEmpty()) {
        painter->setPen(mutedColor());
        painter->drawText(QRect(inner.left(), inner.top() + line, inner.width() - right, line),
                          Qt::AlignLeft | Qt::AlignVCenter, *row.showName);
    }
    // The method chip, top right.
    if (result) {
        // Only the keyword method gets the accent chip; a result from any other method is labelled
        // as having no data.
        const bool keywords = result->method == QStringLiteral("phase1_keywords");
        painter->setPen(keywords ? toQColor(KitTheme::current().palette().accentColor()) : mutedColor());
        painter->drawText(QRect(inner.right() - right, inner.top(), right, line), Qt::AlignRight | Qt::AlignVCenter,
                          keywords ? QStringLiteral("Keywords") : QStringLiteral("No data"));
    }
    // An ignored row shows no decision text, just like one that was never decided. Of the rest,
    // whatever is not a confirmation is shown as an accepted fix.
    if (!decision.isEmpty() && decision != QStringLiteral("ignored")) {
        const bool confirmed = decision == QStringLiteral("confirmed");
        painter->setPen(confirmed ? verifyGreen() : verifyAmber());
        painter->drawText(QRect(inner.right() - right, inner.top() + line, right, line),
                          Qt::AlignRight | Qt::AlignVCenter,
                          confirmed ? QStringLiteral("✓ Confirmed correct") : QStringLiteral("Fix accepted"));
    }
    // The lower half starts below the name and show lines. The show line keeps its space even when
    // the row has no show name, so verdicts line up from card to card.
    const int y = inner.top() + 2 * line + 4;
    // With nothing to compare, the reason takes the place of both the verdict and the confidence
    // bar, wrapped over two lines.
    if (result && result->method == QStringLiteral("no_data")) {
        painter->setPen(mutedColor());
        painter->drawText(QRect(inner.left(), y, inner.width(), 2 * line), Qt::AlignLeft | Qt::TextWordWrap,
                          result->reason.value_or(QStringLiteral("No subtitle data available")));
    } else if (result) {
        // Two equal columns with a 12 pixel gap: an inner width of 400 gives 194 each, the second
        // starting at 206 and ending at the right edge.
        const int half = inner.width() / 2 - 6;
        painter->setPen(result->mismatch ? verifyRed() : verifyGreen());
        QString claimed = (result->mismatch ? QStringLiteral("⚠ Claimed ") : QStringLiteral("✓ Claimed ")) +
                          claimedLabel(row, *result);
        if (row.episodeTitle && !row.episodeTitle->isEmpty())
            claimed += QStringLiteral("  ") + *row.episodeTitle;
        painter->drawText(QRect(inner.left(), y, half, line), Qt::AlignLeft | Qt::AlignVCenter,
                          fm.elidedText(claimed, Qt::ElideRight, half));
        QString detected;
        if (result->mismatch) {
            painter->setPen(verifyAmber());
            detected = QStringLiteral("⚠ Detected ") + detectedLabel(row, *result);
            if (result->episodeTitle && !result->episodeTitle->isEmpty())
                detected += QStringLiteral("  ") + *result->episodeTitle;
        } else {
            painter->setPen(verifyGreen());
            detected = QStringLiteral("✓ Identity confirmed");
        }
        painter->drawText(QRect(inner.left() + half + 12, y, half, line), Qt::AlignLeft | Qt::AlignVCenter,
                          fm.elidedText(detected, Qt::ElideRight, half));
        // Confidence line and bar.
        const int cy = y + line + 4;
        painter->setPen(mutedColor());
        painter->drawText(QRect(inner.left(), cy, inner.width(), line), Qt::AlignLeft | Qt::AlignVCenter,
                          QStringLiteral("Confidence"));
        painter->setPen(result->mismatch ? verifyRed() : verifyGreen());
        // Rounded to a whole percent, so 0.876 reads 88%. The label shares its line with the word
        // on the left, each aligned to its own side.
        painter->drawText(QRect(inner.left(), cy, inner.width(), line), Qt::AlignRight | Qt::AlignVCenter,
                          QString::number(std::lround(result->confidence * 100)) + QLatin1Char('%'));
        const QRect bar(inner.left(), cy + line + 2, inner.width(), 4);
        painter->setPen(Qt::NoPen);
        // A factor below 100 makes lighter() darken the colour. The track therefore fades towards
        // the background in both themes: darker on dark, paler on light.
        painter->setBrush(mutedColor().lighter(KitTheme::current().isDark() ? 60 : 160));
        painter->drawRoundedRect(bar, 2, 2);
        painter->setBrush(result->mismatch ? verifyRed() : verifyGreen());
        // The clamp keeps the filled part inside the track even for a confidence outside 0 to 1.
        // At 0.5 a 300 pixel track is filled for 150.
        painter->drawRoundedRect(
            QRect(bar.left(), bar.top(), int(bar.width() * std::clamp(result->confidence, 0.0, 1.0)), bar.height()), 2,
            2);
    }
    painter->restore();
}

EpisodeVerifyTab::EpisodeVerifyTab(db::AppDatabase& database, EpisodeVerifyLinks links, QWidget* parent)
    : QWidget(parent), m_links(std::move(links)), m_notices(this)
{
    auto* column = new QVBoxLayout(this);
    column->addWidget(new KitLabel(
        QStringLiteral("Checks that each file really is the episode its name claims: the subtitle dialogue is compared "
                       "against episode synopses from your connected media server, and mismatches sort to the top."),
        KitLabel::Role::Muted, 10, this));
    auto* bar = new QHBoxLayout;
    m_filter = new TextBox(QStringLiteral("Filter by show or filename…"), this);
    // rebuild() uses the chips, model, list and buttons created further down, so the filter text
    // must not be changed before the constructor has finished.
    connect(m_filter, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_filterText = text;
        rebuild();
    });
    bar->addWidget(m_filter, 1);
    m_verifiedChip = new QLabel(this);
    m_mismatchChip = new QLabel(this);
    bar->addWidget(m_verifiedChip);
    bar->addWidget(m_mismatchChip);
    m_verifyAll = new KitButton(QStringLiteral("Verify all"), KitButton::Kind::Accent, this);
    m_deepAll = new KitButton(QStringLiteral("Deep check all"), KitButton::Kind::Standard, this);
    for (KitButton* b : {m_verifyAll, m_deepAll}) {
        bar->addWidget(b);
        // Takes the rows as the list shows them at the moment of the click, so a filter narrows
        // the run to what is visible.
        connect(b, &QPushButton::clicked, this, [this] { verifyEpisodes(m_model->rows()); });
    }
    column->addLayout(bar);

    m_stack = new QStackedLayout;
    m_model = new EpisodeVerifyModel(this);
    m_list = new QListView(this);
    m_list->setObjectName(QStringLiteral("episode-verify-list"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(new EpisodeVerifyDelegate(m_list));
    m_list->setUniformItemSizes(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    // This has to come after setModel(), which gives the view a new selection model; a connection
    // made earlier would be left on the old one.
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { updateActions(); });
    // The order of adding matters: rebuild() picks page 0 for the list and page 1 for the empty
    // text.
    m_stack->addWidget(m_list);
    auto* empty = new QLabel(QStringLiteral("No TV episodes found."), this);
    empty->setAlignment(Qt::AlignCenter);
    m_stack->addWidget(empty);
    column->addLayout(m_stack, 1);

    // The selected card's actions.
    m_actions = new QWidget(this);
    auto* row = new QHBoxLayout(m_actions);
    row->setContentsMargins(0, 0, 0, 0);
    // Each text is both the button's caption and its key in m_buttons. The connections below and
    // updateActions() look buttons up by the same words, so a caption changed here alone would
    // make those lookups yield a null button.
    const QStringList names{
        QStringLiteral("Verify"),         QStringLiteral("Accept fix"), QStringLiteral("Confirmed correct"),
        QStringLiteral("Run deep check"), QStringLiteral("Ignore"),     QStringLiteral("Undo")};
    for (const QString& name : names) {
        auto* b = new KitButton(name, KitButton::Kind::Standard, m_actions);
        m_buttons.insert(name, b);
        row->addWidget(b);
    }
    row->addStretch(1);
    auto* details = new KitButton(QStringLiteral("Details"), KitButton::Kind::Standard, m_actions);
    m_buttons.insert(QStringLiteral("Details"), details);
    row->addWidget(details);
    column->addWidget(m_actions);
    connect(m_buttons[QStringLiteral("Verify")], &QPushButton::clicked, this, [this] {
        if (const auto r = selectedRow())
            verifySingleEpisode(*r);
    });
    connect(m_buttons[QStringLiteral("Run deep check")], &QPushButton::clicked, this, [this] {
        if (const auto r = selectedRow())
            verifySingleEpisode(*r);
    });
    connect(m_buttons[QStringLiteral("Confirmed correct")], &QPushButton::clicked, this, [this] {
        if (const auto r = selectedRow())
            setDecision(r->id, verifydecision::confirmed);
    });
    connect(m_buttons[QStringLiteral("Ignore")], &QPushButton::clicked, this, [this] {
        if (const auto r = selectedRow())
            setDecision(r->id, verifydecision::ignored);
    });
    // No value means the stored decision is removed, which brings the row back to undecided.
    connect(m_buttons[QStringLiteral("Undo")], &QPushButton::clicked, this, [this] {
        if (const auto r = selectedRow())
            setDecision(r->id, std::nullopt);
    });
    // Needs a stored result as well as a selected row. Both are passed as copies, because the
    // rename waits several times and the list or the results may change meanwhile.
    connect(m_buttons[QStringLiteral("Accept fix")], &QPushButton::clicked, this, [this] {
        if (const auto r = selectedRow(); r && m_results.contains(r->id))
            renameToDetectedEpisode(*r, m_results.value(r->id));
    });
    connect(details, &QPushButton::clicked, this, [this] {
        if (const auto r = selectedRow())
            showDetails(*r);
    });

    m_watch = std::make_unique<db::WatchedRows<db::LibraryEpisode>>(database);
    // Connected before start() so that the first load cannot be missed. Each load replaces the
    // whole source list, while results and decisions stay, being keyed by row id.
    connect(&m_watch->watch(), &db::TableWatch::loaded, this, [this] { setEpisodes(m_watch->rows()); });
    m_watch->start();
    // Sets the chips, the buttons and the empty page even if no rows have arrived yet.
    rebuild();
}

// Running coroutines hold their own share of this flag, so it outlives the tab. When they resume
// and read false they must not touch any member.
EpisodeVerifyTab::~EpisodeVerifyTab()
{
    *m_alive = false;
}

// value() gives null for an unknown name, where the index operator would add an empty entry.
QWidget* EpisodeVerifyTab::actionButton(const QString& name) const
{
    return m_buttons.value(name);
}

void EpisodeVerifyTab::setEpisodes(QList<db::LibraryEpisode> rows)
{
    m_source = std::move(rows);
    rebuild();
}

// Returns a copy, so the caller can keep the row while the model is rebuilt underneath.
std::optional<db::LibraryEpisode> EpisodeVerifyTab::selectedRow() const
{
    const QModelIndex current = m_list->currentIndex();
    if (!current.isValid() || current.row() >= m_model->rows().size())
        return std::nullopt;
    return m_model->rows()[current.row()];
}

void EpisodeVerifyTab::rebuild()
{
    // The selection is remembered by id, since the reset drops the current index and new results
    // can move the row to another place.
    const std::optional<qint64> selected = selectedRow() ? std::optional<qint64>(selectedRow()->id) : std::nullopt;
    m_model->reset(deriveEpisodeVerifyList(m_source, m_filterText, m_results), &m_results, &m_decisions);
    // If the filter has hidden the row, nothing is found and the list is left without a selection.
    if (selected)
        for (int i = 0; i < m_model->rows().size(); ++i)
            if (m_model->rows()[i].id == *selected)
                m_list->setCurrentIndex(m_model->index(i));
    // Counted over all stored results, so the chips do not change with the filter text.
    const EpisodeVerifyCounts counts = countEpisodeVerifyResults(m_results);
    m_verifiedChip->setText(QStringLiteral("✓ ") + verifiedChipText(counts.verified));
    m_mismatchChip->setText(QStringLiteral("⚠ ") + mismatchChipText(counts.mismatches));
    const auto tint = [](QLabel* chip, const QColor& c) {
        QPalette p = chip->palette();
        p.setColor(QPalette::WindowText, c);
        chip->setPalette(p);
    };
    tint(m_verifiedChip, counts.verified > 0 ? verifyGreen() : mutedColor());
    tint(m_mismatchChip, counts.mismatches > 0 ? verifyRed() : mutedColor());
    // Judged after filtering: a filter that matches nothing also shows the empty page and disables
    // both run buttons.
    const bool any = !m_model->rows().isEmpty();
    m_verifyAll->setEnabled(!m_verifying && any);
    m_deepAll->setEnabled(!m_verifying && any);
    m_stack->setCurrentIndex(any ? 0 : 1);
    // Called here directly because a model reset clears the current row without a currentChanged
    // signal, so the actions could otherwise stay on show for a row that is gone.
    updateActions();
}

void EpisodeVerifyTab::updateActions()
{
    const std::optional<db::LibraryEpisode> row = selectedRow();
    const bool hasResult = row && m_results.contains(row->id);
    const VerifyResult result = hasResult ? m_results.value(row->id) : VerifyResult{};
    // Only a result that really compared something opens the decision buttons. A row that is
    // unverified or has no data is left with Verify alone.
    const bool compared = hasResult && result.method != QStringLiteral("no_data");
    const QString decision = row ? m_decisions.value(row->id) : QString();
    // Ignored still counts as open, so such a row can yet be accepted or confirmed. Undo is
    // offered only once a confirmed or accepted decision stands.
    const bool open = decision.isEmpty() || decision == verifydecision::ignored;
    m_actions->setVisible(row.has_value());
    m_buttons[QStringLiteral("Verify")]->setVisible(true);
    m_buttons[QStringLiteral("Verify")]->setEnabled(!m_verifying);
    m_buttons[QStringLiteral("Accept fix")]->setVisible(compared && open && result.mismatch);
    m_buttons[QStringLiteral("Confirmed correct")]->setVisible(compared && open);
    m_buttons[QStringLiteral("Run deep check")]->setVisible(compared && open);
    m_buttons[QStringLiteral("Run deep check")]->setEnabled(!m_verifying);
    m_buttons[QStringLiteral("Ignore")]->setVisible(compared && open);
    m_buttons[QStringLiteral("Undo")]->setVisible(compared && !open);
    m_buttons[QStringLiteral("Details")]->setVisible(compared);
}

// Decisions play no part in filtering or sorting, so a repaint and fresh buttons are enough and
// the list need not be rebuilt.
void EpisodeVerifyTab::setDecision(qint64 id, std::optional<QString> decision)
{
    if (decision)
        m_decisions.insert(id, *decision);
    else
        m_decisions.remove(id);
    m_model->refreshAll();
    updateActions();
}

QCoro::Task<> EpisodeVerifyTab::verifyEpisodes(QList<db::LibraryEpisode> rows)
{
    // The flag is shared with verifySingleEpisode(), so only one run of either kind is active at a
    // time. The test and the set have no wait between them, so two clicks cannot both pass.
    if (m_verifying || !m_links.verifyEpisode)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    m_verifying = true;
    // Rebuilding right after setting the flag is what disables the verify buttons for the length
    // of the run.
    rebuild();
    // Counts results since the last rebuild. At 2 ms per file the list refreshes every 25 results;
    // at 300 ms per file the elapsed time triggers it after each one.
    int sinceRefresh = 0;
    QElapsedTimer lastRefresh;
    lastRefresh.start();
    // The exception is kept and thrown again at the end, so that the flag and buttons are restored
    // first. Left to escape from the loop, it would leave the tab locked as if still verifying.
    std::exception_ptr failure;
    for (const db::LibraryEpisode& row : rows) {
        std::optional<VerifyResult> result;
        try {
            result = co_await m_links.verifyEpisode(row.id);
        } catch (...) {
            failure = std::current_exception();
        }
        // Checked before any member is touched, as the tab may have been destroyed during the
        // wait. Results gathered before a failure are kept.
        if (failure || !*alive)
            break;
        if (!result)
            continue;
        m_results.insert(row.id, *result);
        // Re-sorting the whole list for every result would stall long runs.
        if (++sinceRefresh >= 25 || lastRefresh.elapsed() >= 250) {
            sinceRefresh = 0;
            lastRefresh.restart();
            rebuild();
        }
    }
    if (*alive) {
        // Cleared before rebuild(), which reads it to decide whether the buttons are enabled
        // again.
        m_verifying = false;
        rebuild();
        const int mismatches = countEpisodeVerifyResults(m_results).mismatches;
        m_notices.notice(mismatches == 0 ? NoticeSeverity::Success : NoticeSeverity::Warning,
                         verifyRunSummary(int(rows.size()), mismatches));
    }
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> EpisodeVerifyTab::verifySingleEpisode(db::LibraryEpisode row)
{
    if (m_verifying || !m_links.verifyEpisode)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    m_verifying = true;
    rebuild();
    std::exception_ptr failure;
    try {
        // An empty answer leaves an earlier result of this row in place. As in the full run, the
        // flag is tested after the wait and before the hash is written.
        const std::optional<VerifyResult> result = co_await m_links.verifyEpisode(row.id);
        if (result && *alive)
            m_results.insert(row.id, *result);
    } catch (...) {
        failure = std::current_exception();
    }
    if (*alive) {
        m_verifying = false;
        rebuild();
    }
    if (failure)
        std::rethrow_exception(failure);
}

void EpisodeVerifyTab::showDetails(const db::LibraryEpisode& row)
{
    const VerifyResult r = m_results.value(row.id);
    auto* dialog = new ContentDialog(QStringLiteral("Episode verification details"), this);
    // open() returns at once, so the dialog frees itself on closing, and the body and labels go
    // with it as its children.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* body = new QWidget(dialog);
    auto* grid = new QGridLayout(body);
    int line = 0;
    // Adds one name and value pair and moves on to the next grid row, so optional entries can be
    // left out without leaving gaps.
    const auto add = [&](const QString& name, const QString& value) {
        auto* key = new QLabel(name + QLatin1Char(':'), body);
        key->setFixedWidth(100);
        grid->addWidget(key, line, 0, Qt::AlignTop);
        auto* text = new QLabel(value, body);
        text->setWordWrap(true);
        grid->addWidget(text, line++, 1);
    };
    QString claimed = label(row.season.value_or(0), row.episode.value_or(0));
    if (row.episodeTitle && !row.episodeTitle->isEmpty())
        claimed += QStringLiteral(" — ") + *row.episodeTitle;
    add(QStringLiteral("Claimed"), claimed);
    if (r.mismatch) {
        QString detected = label(r.detectedSeason.value_or(int(row.season.value_or(1))), r.detectedEpisode.value_or(0));
        if (r.episodeTitle && !r.episodeTitle->isEmpty())
            detected += QStringLiteral(" — ") + *r.episodeTitle;
        add(QStringLiteral("Detected"), detected);
    }
    // One decimal more than the card shows: 0.876 reads 87.6% here and 88% there.
    add(QStringLiteral("Confidence"), QString::number(r.confidence * 100, 'f', 1) + QLatin1Char('%'));
    // Works on a copy because replace() changes the string in place; phase1_keywords is shown as
    // "phase1 keywords".
    add(QStringLiteral("Method"), QString(r.method).replace(QLatin1Char('_'), QLatin1Char(' ')));
    if (r.reason)
        add(QStringLiteral("Reason"), *r.reason);
    grid->addWidget(new QLabel(QStringLiteral("Debug log"), body), line++, 0, 1, 2);
    auto* log = new QPlainTextEdit(r.log, body);
    log->setReadOnly(true);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(10);
    log->setFont(mono);
    grid->addWidget(log, line++, 0, 1, 2);
    dialog->setContent(body);
    dialog->setCloseButtonText(QStringLiteral("Close"));
    dialog->setMaximumWidth(600);
    dialog->open();
}

QCoro::Task<> EpisodeVerifyTab::renameToDetectedEpisode(db::LibraryEpisode row, VerifyResult result)
{
    const std::shared_ptr<bool> alive = m_alive;
    const QPointer<EpisodeVerifyTab> self(this);
    const CorrectedRenamePlan plan = planCorrectedRename(row, result, m_links.rename.buildName);
    // Without a new name there is no file to rename, so accepting only records the decision and no
    // dialog appears.
    if (!plan.newName) {
        setDecision(row.id, verifydecision::accepted);
        co_return;
    }
    const QString newName = *plan.newName;
    const QString source = row.filePath;
    // Runs on a pool thread, so it captures copies of the two strings and nothing of the tab.
    std::function<std::optional<QString>()> clashCheck = [source, newName] { return findNameClash(source, newName); };
    const std::optional<QString> clash = co_await runInPool(std::move(clashCheck));
    if (!*alive)
        co_return;
    const QString nextStep = QStringLiteral("Rename or move that file first, then try again.");
    // A name already taken ends the matter before the user is asked to confirm anything.
    if (clash) {
        postAppNotice(this, *clash, nextStep);
        co_return;
    }
    ScopedDialog<ContentDialog> confirm(new ContentDialog(QStringLiteral("Rename to correct episode"), this));
    auto* body = new QWidget(confirm.get());
    auto* lines = new QVBoxLayout(body);
    lines->addWidget(new QLabel(QStringLiteral("Current: ") + row.fileName, body));
    // The name is escaped because the label is rich text: a file name containing & or < would
    // otherwise be read as markup.
    auto* corrected =
        new QLabel(QStringLiteral("Corrected: <b>") + newName.toHtmlEscaped() + QStringLiteral("</b>"), body);
    corrected->setTextFormat(Qt::RichText);
    lines->addWidget(corrected);
    lines->addWidget(new KitLabel(seasonEpisodeLabel(row.season, row.episode) + QStringLiteral(" → ") +
                                      seasonEpisodeLabel(plan.season, plan.episode),
                                  KitLabel::Role::Secondary, 10, body));
    confirm->setContent(body);
    confirm->setMaximumWidth(368);
    confirm->setPrimaryButtonText(QStringLiteral("Rename"));
    confirm->setCloseButtonText(QStringLiteral("Cancel"));
    // Only the Rename button goes ahead; any other way out of the dialog leaves the file and the
    // decision as they were.
    const ContentDialog::Result answer = co_await askAwaited(confirm.get());
    if (!*alive || answer != ContentDialog::Result::Primary)
        co_return;
    // Once the rename has begun it runs to its end, shown or not.
    auto trackRecordSaved = std::make_shared<bool>(true);
    // Captures the shared flag and not the tab, so it can still be called after the tab has been
    // closed.
    const std::function<void()> unsaved = [trackRecordSaved] { *trackRecordSaved = false; };
    // Copied because m_links goes away with the tab, while the rename may still be running.
    const CorrectedRenameLinks renameLinks = m_links.rename;
    std::optional<QString> message;
    try {
        // There are three outcomes: an exception is logged and reported as a failure, a returned
        // message is shown to the user as the reason, and no message means the file was renamed.
        message = co_await renameEpisodeFile(renameLinks, row.id, plan.season, plan.episode, newName, source,
                                             result.episodeTitle, unsaved);
    } catch (const std::exception& error) {
        logLine(QStringLiteral("Episode verify rename failed"), errorText(error));
        if (*alive)
            postAppNotice(this, QStringLiteral("Could not rename this file"),
                          QStringLiteral("Check the file is not open in another program, then try again."),
                          errorText(error));
        co_return;
    }
    if (message) {
        if (*alive)
            postAppNotice(this, *message, nextStep);
        co_return;
    }
    // Logged before the check on the tab, so a rename that ends after the tab was closed still
    // leaves its line.
    logLine(QStringLiteral("Episode verify fix"),
            QStringLiteral("renamed ") + QFileInfo(source).fileName() + QStringLiteral(" → ") + newName);
    if (!*alive)
        co_return;
    // Set only now, so a cancelled or failed rename leaves the row open for another try.
    setDecision(row.id, verifydecision::accepted);
    // A missing Track Record entry lowers the notice to a warning but does not take the rename
    // back.
    m_notices.notice(*trackRecordSaved ? NoticeSeverity::Success : NoticeSeverity::Warning,
                     QStringLiteral("Renamed to ") + newName,
                     *trackRecordSaved ? QString()
                                       : QStringLiteral("The change could not be saved to Track Record, so it cannot "
                                                        "be undone from inside the app."));
}

}  // namespace pel
