// SPDX-License-Identifier: GPL-3.0-or-later
#include "subtitles/manager/ui/ReviewQueueTab.h"

#include "core/settings/VestibraSettings.h"
#include "core/types/PelError.h"
#include "core/settings/PreferencesAccess.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitTheme.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace pel {

namespace {

// Shows the subtitles that wait for a decision and carries that decision out. A database watch
// delivers rows to setItems(), which filters and sorts them into the model; the delegate paints
// from the model, and selected() copies the current row out of it. The buttons hand that copy to
// approveItem(), rejectItem() or editItem(), which await a function from m_links and then post a
// notice. m_busy blocks a second action while an approval or rejection runs, and m_alive tells a
// resumed coroutine whether the tab still exists. The delegate's sizeHint() and paint() share one
// layout, so their numbers must change together.
QColor reviewMuted()
{
    return toQColor(KitTheme::current().palette().mutedTextColor());
}

QColor reviewPrimary()
{
    return toQColor(KitTheme::current().palette().primaryTextColor());
}

QFont reviewPreviewFont()
{
    QFont f(QStringLiteral("Consolas"));
    f.setStyleHint(QFont::Monospace);
    // QFontInfo describes the font Qt really found, not the one asked for. If the substitute for a
    // missing Consolas is proportional, the system's fixed font takes its place.
    if (!QFontInfo(f).fixedPitch())
        f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Set after the possible swap, so both fonts end up at 10 points.
    f.setPointSizeF(10);
    return f;
}

// Up to six lines of the preview, the last cut with an ellipsis when more follow.
QStringList reviewPreviewLines(const QString& preview, const QFontMetrics& fm, int width)
{
    QStringList lines = preview.split(u'\n');
    // Has to be worked out before the list is cut, since afterwards the size never exceeds six.
    const bool more = lines.size() > 6;
    lines = lines.mid(0, 6);
    for (QString& l : lines)
        l = fm.elidedText(l, Qt::ElideRight, width);
    // With nine lines, the sixth gets an ellipsis even if it fits the width by itself. Eliding
    // again after adding it keeps a line that was already full within the width.
    if (more && !lines.isEmpty())
        lines.last() = fm.elidedText(lines.last() + QStringLiteral("\u2026"), Qt::ElideRight, width);
    return lines;
}

}  // namespace

QString reviewItemInfoLine(const db::SubtitleReviewItem& item)
{
    // The stored word "unknown" stands for a language not fixed beforehand, so the card explains
    // it instead of showing it.
    const QString language =
        item.language == QStringLiteral("unknown") ? QStringLiteral("detected from the audio") : item.language;
    const QString kind = generatedSubtitlePath(item) ? QStringLiteral("Generated") : QStringLiteral("Downloaded");
    // The same time field serves generated and downloaded items; the kind worked out above labels
    // it. It is shown in local time, or as "?" when the item has none.
    const QString when = item.downloadedAt
                             ? item.downloadedAt->toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                             : QStringLiteral("?");
    return QStringLiteral("Language: ") + language + QStringLiteral("  |  Format: ") + item.format +
           QStringLiteral("  |  ") + kind + QStringLiteral(": ") + when;
}

std::optional<QString> reviewItemPreview(const QString& content)
{
    // A long text gets no preview at all, not a shortened one: 499 characters give the first 200,
    // 500 give none. An empty text still gives a preview, an empty one, for which the card
    // reserves one line.
    if (content.size() >= 500)
        return std::nullopt;
    return content.left(200);
}

ReviewDecisionNotice reviewDecisionNotice(const std::optional<SubtitleApprovalResult>& result)
{
    ReviewDecisionNotice n;
    // No result means there was nothing to approve under that id, which is told as information and
    // not as an error.
    if (!result) {
        n.severity = NoticeSeverity::Info;
        n.title = QStringLiteral("That subtitle is no longer in the review queue");
        return n;
    }
    // From here the severity stays at the struct's default, Success. If neither branch below
    // applies, the notice is this title without text.
    n.title = QStringLiteral("Subtitle kept: ") + QFileInfo(result->path).fileName();
    // Tested before the backup, so a result with both set reports the kept file.
    if (result->keptChangedFile) {
        n.text = QStringLiteral(
            "The file had been changed since it was generated, and nothing was changed in review, "
            "so it was kept as it is.");
    } else if (result->backupPath) {
        // Both messages in this branch need the backup's name, and they differ in whose changes
        // were replaced: those made to the file outside the review, or the generated text.
        const QString backup = u'"' + QFileInfo(*result->backupPath).fileName() + u'"';
        n.text = result->replacedChangedFile
                     ? QStringLiteral(
                           "The file had been changed since it was generated. The reviewed version "
                           "replaced it, and the changed version is kept as ") +
                           backup + QStringLiteral(". Undo in Track Record puts it back.")
                     : QStringLiteral("Your edits replaced the generated file. The version before them is kept as ") +
                           backup + QStringLiteral(", and Undo in Track Record puts it back.");
    }
    return n;
}

QVariant ReviewQueueModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    // The delegate reads the rows directly and not through roles. This text is for what asks the
    // model itself, such as screen readers and the list's type-to-find.
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return m_rows[index.row()].videoFileName;
    return {};
}

void ReviewQueueModel::reset(QList<db::SubtitleReviewItem> rows)
{
    // A reset makes the view drop its current index, which is why setItems() remembers the chosen
    // item and restores it afterwards.
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

QSize ReviewQueueDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const ReviewQueueModel*>(index.model());
    int lines = 0;
    // With another kind of model the cast gives null and the card gets the height without a
    // preview, in line with paint(), which then draws nothing.
    if (model && index.row() < model->rows().size())
        if (const auto preview = reviewItemPreview(model->rows()[index.row()].subtitleContent))
            lines = int(std::min<qsizetype>(6, preview->split(u'\n').size()));
    // Counts unwrapped lines, at most six as in reviewPreviewLines(), plus 8 for the gap between
    // the info line and the preview.
    const int previewHeight = lines > 0 ? QFontMetrics(reviewPreviewFont()).height() * lines + 8 : 0;
    // The 22 covers the card's margins (2 × 3), its padding (2 × 6), the 2 between the text lines
    // and 2 spare. With 16-pixel text and six 15-pixel preview lines the height is 32 + 22 + 98 =
    // 152; inside margins and padding 134 remain, and paint() ends its last line at 42 + 90 = 132.
    // The width of 0 asks for nothing, as paint() uses the width it is given.
    return {0, option.fontMetrics.height() * 2 + 22 + previewHeight};
}

void ReviewQueueDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const ReviewQueueModel*>(index.model());
    if (!model || index.row() >= model->rows().size())
        return;
    const db::SubtitleReviewItem& item = model->rows()[index.row()];
    const AppPalette& palette = KitTheme::current().palette();
    // The painter is shared with the other rows, so the pen, brush, fonts and render hint set
    // below must be undone by the restore() at the end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect card = option.rect.adjusted(4, 3, -4, -3);
    const bool selected = option.state & QStyle::State_Selected;
    painter->setPen(selected ? QPen(toQColor(palette.accentColor()), 1.5) : QPen(toQColor(palette.borderColor()), 1));
    painter->setBrush(toQColor(selected ? palette.hoverFillColor() : palette.cardBackgroundColor()));
    // The half-pixel inset puts the centre of a one-pixel pen in the middle of a pixel, so the
    // straight edges stay sharp under antialiasing.
    painter->drawRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    const QRect inner = card.adjusted(12, 6, -12, -6);
    const int line = option.fontMetrics.height();
    QFont bold = option.font;
    bold.setWeight(QFont::DemiBold);
    painter->setFont(bold);
    painter->setPen(reviewPrimary());
    // Measured with the bold font it is drawn in, since the option's metrics would be too narrow
    // for it. Eliding the middle keeps the start of the name and its extension readable.
    painter->drawText(QRect(inner.left(), inner.top(), inner.width(), line), Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(bold).elidedText(item.videoFileName, Qt::ElideMiddle, inner.width()));
    painter->setFont(option.font);
    painter->setPen(reviewMuted());
    painter->drawText(QRect(inner.left(), inner.top() + line + 2, inner.width(), line),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      option.fontMetrics.elidedText(reviewItemInfoLine(item), Qt::ElideRight, inner.width()));
    if (const auto preview = reviewItemPreview(item.subtitleContent)) {
        const QFont mono = reviewPreviewFont();
        const QFontMetrics fm(mono);
        painter->setFont(mono);
        painter->setPen(reviewPrimary());
        // The info line ends at 2 × line + 2, so this leaves the 8-pixel gap that sizeHint() adds
        // for the preview.
        int y = inner.top() + 2 * line + 10;
        for (const QString& l : reviewPreviewLines(*preview, fm, inner.width())) {
            painter->drawText(QRect(inner.left(), y, inner.width(), fm.height()), Qt::AlignLeft | Qt::AlignVCenter, l);
            y += fm.height();
        }
    }
    painter->restore();
}

ReviewQueueTab::ReviewQueueTab(db::AppDatabase& database, ReviewQueueLinks links, QWidget* parent)
    : QWidget(parent), m_links(std::move(links)), m_notices(this, ScreenNotices::Host::Window)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 0);
    auto* holder = new QWidget(this);
    m_stack = new QStackedLayout(holder);
    // A view does not take ownership of its model or delegate, so each gets a parent that deletes
    // it.
    m_model = new ReviewQueueModel(this);
    m_list = new QListView(holder);
    m_list->setModel(m_model);
    m_list->setItemDelegate(new ReviewQueueDelegate(m_list));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setFrameShape(QFrame::NoFrame);
    m_stack->addWidget(m_list);
    m_empty = new QLabel(holder);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    m_empty->setText(
        QStringLiteral("<b>No subtitles pending review</b><br>Use \"Generate with AI\" to produce "
                       "subtitles for items in your library"));
    m_stack->addWidget(m_empty);
    column->addWidget(holder, 1);

    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    m_approve = new KitButton(QStringLiteral("Approve"), KitButton::Kind::Accent, this);
    // A single "&" would mark a keyboard shortcut; the doubled one shows as one "&".
    m_edit = new KitButton(QStringLiteral("View && align"), KitButton::Kind::Standard, this);
    m_edit->setToolTip(QStringLiteral("Open in the player to fix spelling + timing before approving"));
    m_reject = new KitButton(QStringLiteral("Reject"), KitButton::Kind::Standard, this);
    actions->addWidget(m_approve);
    actions->addWidget(m_edit);
    actions->addWidget(m_reject);
    column->addLayout(actions);
    connect(m_approve, &QPushButton::clicked, this, [this] {
        if (const auto item = selected())
            approveItem(*item);
    });
    connect(m_edit, &QPushButton::clicked, this, [this] {
        if (const auto item = selected())
            editItem(*item);
    });
    connect(m_reject, &QPushButton::clicked, this, [this] {
        if (const auto item = selected())
            rejectItem(*item);
    });
    // Has to come after setModel(), which gives the view a new selection model; a connection to
    // the earlier one would hear nothing.
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { updateActions(); });
    // A double click has no button whose disabled state could stop it, so the conditions are
    // tested here.
    connect(m_list, &QListView::doubleClicked, this, [this] {
        if (const auto item = selected(); item && m_links.openEditor && !m_busy)
            editItem(*item);
    });

    m_watch = std::make_unique<db::WatchedRows<db::SubtitleReviewItem>>(database);
    connect(&m_watch->watch(), &db::TableWatch::loaded, this, [this] { setItems(m_watch->rows()); });
    // Brings the stack, buttons and empty text into a defined state before any row is loaded. Its
    // signal of 0 reaches nobody, as the creator cannot have connected yet.
    setItems({});
    // setItems() has just set this to true; taking it back makes loaded() mean that real rows have
    // arrived.
    m_loaded = false;
    // The first load starts after whoever made this tab has connected to it:
    // a load that ends at once would otherwise report its count to nobody.
    QTimer::singleShot(0, this, [this] { m_watch->start(); });
}

// Coroutines that are still suspended hold their own copy of the pointer, see false on resuming
// and leave without touching the tab.
ReviewQueueTab::~ReviewQueueTab()
{
    *m_alive = false;
}

void ReviewQueueTab::setItems(QList<db::SubtitleReviewItem> rows)
{
    // Must be read before the model is reset, because the reset loses the current index.
    const std::optional<db::SubtitleReviewItem> was = selected();
    QList<db::SubtitleReviewItem> pending;
    for (db::SubtitleReviewItem& row : rows)
        if (row.status == QStringLiteral("Pending"))
            pending << std::move(row);
    std::sort(pending.begin(), pending.end(),
              [](const db::SubtitleReviewItem& a, const db::SubtitleReviewItem& b) { return a.id < b.id; });
    // Passes a copy, since the sorted list is still needed for the selection and the count.
    m_model->reset(pending);
    m_loaded = true;
    // Looks for the item by id because its row may have moved. With ids 3, 5 and 8 and 5 chosen, a
    // reload without 5 finds no match, and the step after this chooses 3.
    for (int i = 0; was && i < pending.size(); ++i)
        if (pending[i].id == was->id)
            m_list->setCurrentIndex(m_model->index(i));
    if (!m_list->currentIndex().isValid() && !pending.isEmpty())
        m_list->setCurrentIndex(m_model->index(0));
    m_stack->setCurrentWidget(pending.isEmpty() ? static_cast<QWidget*>(m_empty) : m_list);
    updateActions();
    // Sent last, so a listener that looks at the tab finds the list, selection and buttons already
    // up to date.
    emit pendingCountChanged(int(pending.size()));
}

// Returns a copy, so an action keeps its item even when a reload replaces the rows while it waits.
std::optional<db::SubtitleReviewItem> ReviewQueueTab::selected() const
{
    const QModelIndex current = m_list->currentIndex();
    if (!current.isValid() || current.row() >= m_model->rows().size())
        return std::nullopt;
    return m_model->rows()[current.row()];
}

void ReviewQueueTab::updateActions()
{
    const bool chosen = selected().has_value();
    m_approve->setEnabled(chosen && !m_busy && m_links.approve);
    m_reject->setEnabled(chosen && !m_busy && m_links.reject);
    // Set from the link alone at first; the last step of this method hides the button again for an
    // empty list, so the order matters.
    m_edit->setVisible(bool(m_links.openEditor));
    m_edit->setEnabled(chosen && !m_busy);
    const bool any = m_model->rowCount() > 0;
    m_approve->setVisible(any);
    m_reject->setVisible(any);
    if (!any)
        m_edit->setVisible(false);
}

QCoro::Task<> ReviewQueueTab::approveItem(db::SubtitleReviewItem item)
{
    if (!m_links.approve || m_busy)
        co_return;
    // Copied into the coroutine's frame before the first wait, because m_alive itself goes away
    // with the tab.
    const std::shared_ptr<bool> alive = m_alive;
    // Without preferences the approval is made for "plex".
    const QString server =
        m_links.preferences ? VestibraSettings::targetServer.read(*m_links.preferences) : QStringLiteral("plex");
    m_busy = true;
    updateActions();
    std::optional<SubtitleApprovalResult> result;
    std::optional<QString> failure;
    // If the function is a lambda coroutine, its captures live in the function object. This local
    // copy keeps them valid until it finishes, even if the tab and m_links are destroyed first.
    const auto approve = m_links.approve;
    try {
        result = co_await approve(item.id, server);
    } catch (const std::exception& e) {
        // Just recorded here, so success and failure both pass through the lines below that
        // release m_busy.
        failure = errorText(e);
    }
    // No member may be used between the wait and this test.
    if (!*alive)
        co_return;
    // The list is not touched here: an approved row leaves it when the watch next loads and
    // setItems() runs.
    m_busy = false;
    updateActions();
    if (failure) {
        m_notices.notice(NoticeSeverity::Error, QStringLiteral("Could not save the approved subtitle"),
                         QStringLiteral("Check the folder beside the video is still reachable and can be written to, "
                                        "then approve it again. If the file was already changed, Undo in Track "
                                        "Record puts back the version it had before.\n") +
                             *failure,
                         8000);
        co_return;
    }
    const ReviewDecisionNotice n = reviewDecisionNotice(result);
    m_notices.notice(n.severity, n.title, n.text);
}

QCoro::Task<> ReviewQueueTab::rejectItem(db::SubtitleReviewItem item)
{
    if (!m_links.reject || m_busy)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    m_busy = true;
    updateActions();
    SubtitleRejectionResult result;
    std::optional<QString> failure;
    // Kept alive locally for the same reason as in approveItem().
    const auto reject = m_links.reject;
    try {
        result = co_await reject(item.id);
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    if (!*alive)
        co_return;
    m_busy = false;
    updateActions();
    if (failure) {
        m_notices.notice(NoticeSeverity::Error, QStringLiteral("Could not move the generated subtitle to the trash"),
                         QStringLiteral("Nothing was changed and it is still in the review queue. Check the folder "
                                        "beside the video is reachable, then reject it again.\n") +
                             *failure,
                         8000);
        co_return;
    }
    // A rejection counts as a success even without a path; then there was no file to move, and the
    // text says so instead of naming one.
    m_notices.notice(NoticeSeverity::Success, QStringLiteral("Subtitle rejected"),
                     result.path ? u'"' + QFileInfo(*result.path).fileName() +
                                       QStringLiteral("\" went to the PEL trash. Undo it from Track Record to put it "
                                                      "back.")
                                 : QStringLiteral("There was no subtitle file beside the video to remove."));
}

QCoro::Task<> ReviewQueueTab::editItem(db::SubtitleReviewItem item)
{
    if (!m_links.openEditor || m_busy)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    const auto open = m_links.openEditor;
    const std::optional<bool> approved = co_await open(item);
    // Comparing the optional with true covers two cases at once: none (closed without saving) and
    // false (not approved) both end here without a notice.
    if (!*alive || approved != true)
        co_return;
    m_notices.notice(NoticeSeverity::Success, QStringLiteral("Subtitle approved"),
                     QStringLiteral("Your edits were saved to the subtitle beside the video. Whatever they replaced is "
                                    "kept as a backup, and Undo in Track Record puts it back."));
}

}  // namespace pel
