// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/cleanup/ui/MissingEntriesPage.h"

#include "core/json/Json.h"
#include "core/log/Log.h"
#include "core/theme/UiScale.h"
#include "core/types/PelError.h"
#include "core/ui/AwaitedDialog.h"
#include "core/ui/ContentDialog.h"
#include "core/ui/KitControls.h"
#include "core/ui/NoticeBar.h"
#include "core/ui/ProgressRing.h"
#include "core/ui/SettingsPieces.h"
#include "core/ui/UiScaleScope.h"
#include "database/access/AppDatabase.h"
#include "library/storage/StorageHealth.h"
#include "security/audit/AuditLog.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QItemSelectionModel>
#include <QKeySequence>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QShortcut>
#include <QStyleOptionButton>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace pel {

namespace {

// Lists library entries whose file is missing from disk and lets the user remove them one by one,
// by selection or all together. Rows are painted by a delegate rather than built from widgets, so
// the check box and the Remove button exist only as rectangles, which painting and mouse handling
// both work out from the same helpers. The list's selection is the one record of what is ticked.
// load() fills the model and redraw() derives the look of the page from the loading, busy and
// selection state. Long steps are coroutines that check whether the page still exists after they
// resume.
constexpr int kRowHeight = 48;
constexpr int kButtonWidth = 76;
constexpr int kCheckSize = 16;

// The button's place within the full row rectangle; painting, editorEvent() and the page's event
// filter must all pass that same rectangle. For a row 400 wide and 48 high at 0,0 it starts at x =
// 399 - 76 - 8 = 315 and y = 10, and is 28 high.
QRect removeRect(const QRect& row)
{
    return QRect(row.right() - kButtonWidth - 8, row.top() + 10, kButtonWidth, row.height() - 20);
}

// QRect::center() rounds down, which the + 1 makes up for: a row 48 high from y = 0 has its center
// at 23, so the box starts at 23 - 8 + 1 = 16 and leaves 16 pixels above and below.
QRect checkRect(const QRect& row)
{
    return QRect(row.left() + 14, row.center().y() - kCheckSize / 2 + 1, kCheckSize, kCheckSize);
}

QString kindBadge(OrganiseKind kind)
{
    switch (kind) {
        case OrganiseKind::episode: return QStringLiteral("Episode");
        case OrganiseKind::movie: return QStringLiteral("Film");
        case OrganiseKind::media: return QStringLiteral("Home media");
    }
    return {};
}

// One painted row: kind, title, path on one line and a Remove button.
class MissingEntryRowDelegate : public QStyledItemDelegate {
public:
    // The delegate knows nothing of the page: it reports the row to remove and asks for the busy
    // state each time it paints or gets a release.
    MissingEntryRowDelegate(std::function<void(int row)> remove, std::function<bool()> busy, QObject* parent)
        : QStyledItemDelegate(parent), m_remove(std::move(remove)), m_busy(std::move(busy))
    {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        // Never below the design height: the painted Remove button needs it.
        return {200, std::max(kRowHeight, int(uiScaleOf(option.widget).listExtent(kRowHeight)))};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        painter->save();
        const QPalette& pal = option.palette;
        const bool selected = option.state & QStyle::State_Selected;
        // The card is inset by 2 so that neighbouring rows show a gap; the button and check box
        // are still placed from the full row.
        const QRect r = option.rect.adjusted(2, 2, -2, -2);
        QColor fill = selected ? pal.color(QPalette::Highlight) : pal.color(QPalette::Base);
        // At alpha 60 of 255 the highlight only tints the card, so the normal text colours can
        // stay.
        if (selected)
            fill.setAlpha(60);
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(pal.color(QPalette::Mid), 1));
        painter->setBrush(fill);
        painter->drawRoundedRect(r, 6, 6);
        const QRect button = removeRect(option.rect);
        QStyleOptionButton box;
        box.rect = checkRect(option.rect);
        // The box shows the row's selection; there is no checked state apart from it.
        box.state = QStyle::State_Enabled | (selected ? QStyle::State_On : QStyle::State_Off);
        const QWidget* view = option.widget;
        QStyle* style = view ? view->style() : QApplication::style();
        style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, view);
        // Starts 12 + 16 + 12 = 40 pixels into the card, clear of the check box, and ends 76 + 24
        // = 100 before its right edge, clear of the button.
        const QRect text = r.adjusted(12 + kCheckSize + 12, 4, -(kButtonWidth + 24), -4);
        const QString badge = index.data(Qt::UserRole + 1).toString();
        // The window's scale, as the page's labels have it.
        const UiScale scale = uiScaleOf(option.widget);
        QFont font = option.font;
        font.setPointSizeF(scale.fontSize(10.5));
        QFont small = option.font;
        small.setPointSizeF(scale.fontSize(9));
        painter->setFont(small);
        painter->setPen(toneColor(TextTone::Muted));
        // Measured on the longest badge whatever this row's kind is, so the titles of all rows
        // start at the same x.
        const int badgeWidth = QFontMetrics(small).horizontalAdvance(QStringLiteral("Home media")) + 12;
        painter->drawText(QRect(text.left(), text.top(), badgeWidth, text.height()), Qt::AlignVCenter, badge);
        const QRect lines = text.adjusted(badgeWidth, 0, 0, 0);
        painter->setFont(font);
        painter->setPen(toneColor(TextTone::Primary));
        const QFontMetrics fm(font);
        // The title sits at the bottom of the upper half and the path at the top of the lower
        // half, so the two lines meet at the middle at any row height.
        painter->drawText(QRect(lines.left(), lines.top(), lines.width(), lines.height() / 2),
                          Qt::AlignLeft | Qt::AlignBottom,
                          fm.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, lines.width()));
        painter->setFont(small);
        painter->setPen(toneColor(TextTone::Muted));
        // A long path is cut in the middle, which keeps both its start and the file name readable.
        painter->drawText(
            QRect(lines.left(), lines.center().y() + 1, lines.width(), lines.height() / 2),
            Qt::AlignLeft | Qt::AlignTop,
            QFontMetrics(small).elidedText(index.data(Qt::UserRole).toString(), Qt::ElideMiddle, lines.width()));
        // Read at paint time, so a change of the busy state shows only once the viewport is
        // repainted; redraw() asks for that.
        const bool enabled = !m_busy();
        painter->setPen(QPen(pal.color(enabled ? QPalette::Mid : QPalette::Midlight), 1));
        painter->setBrush(pal.color(QPalette::Button));
        painter->drawRoundedRect(button, 4, 4);
        painter->setFont(font);
        painter->setPen(enabled ? toneColor(TextTone::Primary) : toneColor(TextTone::Muted));
        painter->drawText(button, Qt::AlignCenter, QStringLiteral("Remove"));
        painter->restore();
    }

    // Handles the release over the painted button. While a removal is running the click does
    // nothing, and any other event is left to the view.
    bool editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override
    {
        if (event->type() != QEvent::MouseButtonRelease)
            return false;
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (!removeRect(option.rect).contains(mouse->position().toPoint()) || m_busy())
            return false;
        m_remove(index.row());
        return true;
    }

private:
    std::function<void(int)> m_remove;
    std::function<bool()> m_busy;
};

}  // namespace

// The reset makes the selection model drop its selection, so a caller that wants to keep it must
// note the keys first and select again afterwards, as load() does.
void MissingEntriesModel::setEntries(QList<MissingEntry> entries)
{
    beginResetModel();
    m_entries = std::move(entries);
    endResetModel();
}

// The list is flat: a valid parent is a row, and rows have no children.
int MissingEntriesModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

// The delegate reads the title from DisplayRole, the path from UserRole and the badge from
// UserRole + 1; these must stay in step with paint().
QVariant MissingEntriesModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    const MissingEntry& e = m_entries.at(index.row());
    switch (role) {
        case Qt::DisplayRole: return e.title;
        case Qt::ToolTipRole:
        case Qt::UserRole: return e.path;
        case Qt::UserRole + 1: return kindBadge(e.kind);
        default: return {};
    }
}

// One entry gives "1 library entry points at a file", three give "3 library entries point at a
// file". Skipped folders change the text only when nothing was found, since "every library item"
// would then claim too much.
QString missingEntriesHeadline(int count, bool someSkipped)
{
    if (count > 0)
        return QString::number(count) + QStringLiteral(" library ") +
               (count == 1 ? QStringLiteral("entry points") : QStringLiteral("entries point")) +
               QStringLiteral(" at a file that is missing from disk.");
    return someSkipped ? QStringLiteral("No missing entries in the folders that could be checked.")
                       : QStringLiteral("No missing entries — every library item points at a file on disk.");
}

QString removeMissingEntriesTitle(int count)
{
    return count == 1 ? QStringLiteral("Remove this entry?")
                      : QStringLiteral("Remove ") + QString::number(count) + QStringLiteral(" missing entries?");
}

// Builds every widget first and calls redraw() at the end, since redraw() touches nearly all of
// them. The ring must stay the first item of the column and the stretch the last, because redraw()
// finds both by position.
MissingEntriesPage::MissingEntriesPage(MissingEntriesLinks links, QWidget* parent)
    : QWidget(parent), m_links(std::move(links)), m_model(this)
{
    setObjectName(QStringLiteral("missingEntriesPage"));
    auto* column = new QVBoxLayout(this);
    m_column = column;
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(10);
    m_ring = new ProgressRing(this);
    column->addWidget(m_ring, 0, Qt::AlignCenter);
    auto* header = new QHBoxLayout;
    m_headline = new QLabel(this);
    m_headline->setWordWrap(true);
    styleLabel(m_headline, 12, TextTone::Primary, QFont::DemiBold);
    m_removeAll = new KitButton(QStringLiteral("Remove all"), KitButton::Kind::Standard, this);
    m_removeAll->setObjectName(QStringLiteral("missing-remove-all"));
    connect(m_removeAll, &QPushButton::clicked, this, [this] { removeEntries(entries()); });
    header->addWidget(m_headline, 1);
    // The button exists only when a service is wired.
    if (m_links.smartPurge.service) {
        m_smartPurge = new KitButton(QStringLiteral("Smart Purge"), KitButton::Kind::Standard, this);
        m_smartPurge->setObjectName(QStringLiteral("missing-smart-purge"));
        m_smartPurge->setToolTip(QStringLiteral("Find moved or renamed files and follow them"));
        connect(m_smartPurge, &QPushButton::clicked, this, [this] { runSmartPurge(); });
        header->addWidget(m_smartPurge);
    }
    header->addWidget(m_removeAll);
    column->addLayout(header);
    m_note = new QLabel(
        QStringLiteral("Removing an entry deletes the library record only — the file is already gone from disk."),
        this);
    m_note->setWordWrap(true);
    styleLabel(m_note, 10, TextTone::Muted);
    column->addWidget(m_note);
    m_warningText = new QLabel;
    m_warningText->setWordWrap(true);
    m_warning = new NoticeBar(NoticeSeverity::Warning, QStringLiteral("Some entries are not listed"), m_warningText,
                              nullptr, true, this);
    m_warning->setClosable(false);
    column->addWidget(m_warning);
    m_selectionBar = new QWidget(this);
    auto* bar = new QHBoxLayout(m_selectionBar);
    bar->setContentsMargins(0, 0, 0, 0);
    m_selectAll = new QCheckBox(m_selectionBar);
    m_selectAll->setObjectName(QStringLiteral("missing-select-all"));
    m_selectAll->setTristate(true);
    m_selectAll->setToolTip(QStringLiteral("Select every entry listed (Ctrl+A)"));
    // clicked is sent for the user's clicks and not for setCheckState(), so redraw() can set the
    // box without starting another toggle.
    connect(m_selectAll, &QCheckBox::clicked, this, [this] { toggleAll(); });
    bar->addWidget(m_selectAll);
    m_selectedCount = new QLabel(m_selectionBar);
    styleLabel(m_selectedCount, 10, TextTone::Secondary);
    m_removeSelected = new KitButton(QStringLiteral("Remove selected"), KitButton::Kind::Standard, m_selectionBar);
    m_removeSelected->setObjectName(QStringLiteral("missing-remove-selected"));
    connect(m_removeSelected, &QPushButton::clicked, this, [this] { removeEntries(selectedEntries()); });
    auto* clear = new KitButton(QStringLiteral("Clear"), KitButton::Kind::Standard, m_selectionBar);
    m_clearSelection = clear;
    bar->addWidget(m_selectedCount);
    bar->addWidget(m_removeSelected);
    bar->addWidget(clear);
    bar->addStretch(1);
    column->addWidget(m_selectionBar);
    // As tall with its buttons as without, so the list does not jump on a first tick.
    m_selectionBar->setMinimumHeight(m_removeSelected->sizeHint().height());
    m_list = new QListView(this);
    m_list->setObjectName(QStringLiteral("missingEntriesList"));
    m_list->setModel(&m_model);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The list may measure one row and use that height for all; this holds because sizeHint() does
    // not look at the index.
    m_list->setUniformItemSizes(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->viewport()->setBackgroundRole(QPalette::Window);
    // The row is checked against the current entries before use, and a copy of the entry is passed
    // on.
    m_list->setItemDelegate(new MissingEntryRowDelegate(
        [this](int row) {
            if (row < entries().size())
                removeEntries({entries().at(row)});
        },
        [this] { return m_busy; }, m_list));
    connect(clear, &QPushButton::clicked, this, [this] { clearSelection(); });
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { redraw(); });
    // A row's plain, Ctrl or Shift-less click is where the next Shift range starts.
    connect(m_list, &QAbstractItemView::pressed, this, [this](const QModelIndex& index) {
        if (!(QApplication::keyboardModifiers() & Qt::ShiftModifier) && index.row() < entries().size())
            m_anchor = entries().at(index.row()).key();
    });
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), m_list);
    connect(escape, &QShortcut::activated, this, [this] { clearSelection(); });
    // Rows are as tall as the window's scale makes them.
    watchUiScale(m_list, [list = m_list](const UiScale&) { list->doItemsLayout(); });
    // Two filters are needed: key presses arrive at the list itself, mouse events at its viewport.
    m_list->installEventFilter(this);
    m_list->viewport()->installEventFilter(this);
    column->addWidget(m_list, 1);
    // Holds the rows at the top while the list is hidden.
    column->addStretch(0);
    redraw();
    QPointer<MissingEntriesPage> self(this);
    // The first load waits for the event loop, so the code that creates the page can connect to
    // loaded() before it is sent.
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->load();
    });
}

MissingEntriesPage::~MissingEntriesPage()
{
    // The list goes after this object's own members; it must not call back here.
    m_list->viewport()->removeEventFilter(this);
    m_list->removeEventFilter(this);
}

// Looks at keys and clicks before the list does. Returning true keeps an event from the list;
// everything not meant for a painted control goes on to it as usual.
bool MissingEntriesPage::eventFilter(QObject* watched, QEvent* event)
{
    // Taken from the list, whose own Ctrl+A could only select; here a second press clears the
    // selection again.
    if (watched == m_list && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::SelectAll)) {
        toggleAll();
        return true;
    }
    if (watched != m_list->viewport())
        return QWidget::eventFilter(watched, event);
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::MouseButtonDblClick)
        return QWidget::eventFilter(watched, event);
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint at = mouse->position().toPoint();
    const QModelIndex index = m_list->indexAt(at);
    if (!index.isValid())
        return QWidget::eventFilter(watched, event);
    // A press on Remove leaves the selection as it is; its release removes.
    if (removeRect(m_list->visualRect(index)).contains(at))
        return type != QEvent::MouseButtonRelease;
    // The Remove button has been dealt with by now, so what is left is the check box or the plain
    // area of the row, where the list's normal selection applies.
    if (!checkRect(m_list->visualRect(index)).contains(at))
        return QWidget::eventFilter(watched, event);
    // The check box toggles its row (Shift: adds the range from the anchor)
    // without the list's own click, which would select only this row.
    if (type == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton)
        checkBoxClicked(index.row(), mouse->modifiers().testFlag(Qt::ShiftModifier));
    // Release and double click are held back along with the press, so the list does not see part
    // of a click and change the selection itself.
    return true;
}

// A plain click toggles the row and makes it the anchor. A Shift click adds the range between the
// anchor and the row: with the anchor at row 2, clicking row 5 selects 2 to 5, and clicking row 1
// next adds 1 to 2, because the anchor does not move and nothing is deselected.
void MissingEntriesPage::checkBoxClicked(int row, bool shift)
{
    if (row < 0 || row >= entries().size())
        return;
    QItemSelectionModel* selection = m_list->selectionModel();
    const QString key = entries().at(row).key();
    // Stays -1 without Shift, without an anchor or when its entry is no longer listed; the click
    // then counts as a plain one.
    int from = -1;
    if (shift && m_anchor)
        for (int i = 0; i < entries().size(); ++i)
            if (entries().at(i).key() == *m_anchor)
                from = i;
    if (from >= 0) {
        selection->select(QItemSelection(m_model.index(std::min(from, row)), m_model.index(std::max(from, row))),
                          QItemSelectionModel::Select);
        return;
    }
    m_anchor = key;
    selection->select(m_model.index(row), QItemSelectionModel::Toggle);
}

// Clears only when everything is selected; with none or some it selects all. With 3 of 5 ticked
// the first call gives 5 and the next 0.
void MissingEntriesPage::toggleAll()
{
    if (entries().isEmpty())
        return;
    if (selectedEntries().size() == entries().size())
        clearSelection();
    else
        m_list->selectAll();
    // A click has already moved the check box to its own next state, so it is set again from the
    // real selection even if that did not change.
    redraw();
}

// The anchor goes too, so the next Shift click on a check box starts afresh instead of reaching
// back to a row chosen earlier.
void MissingEntriesPage::clearSelection()
{
    m_list->clearSelection();
    m_anchor.reset();
    redraw();
}

QString MissingEntriesPage::headline() const
{
    return m_headline->text();
}

// Walks the rows from the top, so the result is in list order whatever order the rows were ticked
// in.
QList<MissingEntry> MissingEntriesPage::selectedEntries() const
{
    QList<MissingEntry> out;
    for (int row = 0; row < m_model.rowCount(); ++row)
        if (m_list->selectionModel()->isRowSelected(row, {}))
            out << entries().at(row);
    return out;
}

// Sets everything visible from m_loading, m_busy, m_skipped, the entries and the selection. It
// changes none of these, so it can be called at any time and must be called after each change to
// them.
void MissingEntriesPage::redraw()
{
    const int count = int(entries().size());
    const int selected = int(selectedEntries().size());
    m_ring->setVisible(m_loading);
    m_headline->setVisible(!m_loading);
    m_headline->setText(missingEntriesHeadline(count, m_skipped.has_value()));
    m_removeAll->setVisible(!m_loading && count > 0);
    m_removeAll->setEnabled(!m_busy);
    m_note->setVisible(!m_loading);
    m_warning->setVisible(!m_loading && m_skipped.has_value());
    if (m_skipped)
        m_warningText->setText(*m_skipped +
                               QStringLiteral(" PEL can't tell whether they are really gone until their folder is "
                                              "back, so they stay off this list until then."));
    m_selectionBar->setVisible(!m_loading && count > 0);
    // Testing for 0 first matters for an empty list, where selected and count are both 0 and the
    // box would otherwise be ticked.
    m_selectAll->setCheckState(selected == 0 ? Qt::Unchecked : selected == count ? Qt::Checked : Qt::PartiallyChecked);
    m_selectedCount->setText(QString::number(selected) + QStringLiteral(" selected"));
    for (QWidget* w : {static_cast<QWidget*>(m_selectedCount), static_cast<QWidget*>(m_removeSelected),
                       static_cast<QWidget*>(m_clearSelection)})
        w->setVisible(selected > 0);
    m_removeSelected->setEnabled(!m_busy);
    const bool listed = !m_loading && count > 0;
    m_list->setVisible(listed);
    // The ring fills the page while loading; otherwise an empty list leaves
    // the rows at the top rather than spread over the height.
    m_column->setStretch(0, m_loading ? 1 : 0);
    // The last item is the stretch added at the end of the constructor; it takes the spare height
    // only when neither the list nor the ring does.
    m_column->setStretch(m_column->count() - 1, listed || m_loading ? 0 : 1);
    // The painted Remove buttons depend on m_busy, which the model does not report, so the rows
    // are repainted here.
    m_list->viewport()->update();
}

// Scans again and swaps in the result, keeping the selection and the anchor for entries that are
// still listed.
QCoro::Task<> MissingEntriesPage::load()
{
    QPointer<MissingEntriesPage> self(this);
    // Noted by key before the wait and the model reset, since row numbers mean nothing in the new
    // list.
    QStringList selectedKeys;
    for (const MissingEntry& e : selectedEntries())
        selectedKeys << e.key();
    m_loading = true;
    redraw();
    SkippedRootsTally tally;
    QList<MissingEntry> found;
    // This copy holds the database for the length of the scan even if the page is deleted
    // meanwhile.
    std::shared_ptr<db::AppDatabase> database = m_links.database;
    try {
        found = co_await collectMissingEntries(*database, m_links.health, m_links.sources, tally);
    } catch (const std::exception& e) {
        logLine(QStringLiteral("MissingEntriesView"), QStringLiteral("scan failed: ") + errorText(e));
    }
    // After the wait the page may be gone, and no member may be touched then.
    if (!self)
        co_return;
    m_model.setEntries(found);
    for (int row = 0; row < found.size(); ++row)
        if (selectedKeys.contains(found.at(row).key()))
            m_list->selectionModel()->select(m_model.index(row), QItemSelectionModel::Select);
    // An anchor whose entry has left the list could no longer start a range.
    if (m_anchor &&
        std::none_of(found.cbegin(), found.cend(), [this](const MissingEntry& e) { return e.key() == *m_anchor; }))
        m_anchor.reset();
    m_skipped = tally.summary(QStringLiteral("listed"), QStringLiteral("entry"));
    // Cleared before redraw(), which would otherwise keep the list hidden behind the ring.
    m_loading = false;
    redraw();
    emit loaded();
}

// The list is loaded again whatever the purge reports, as its rows may now point at files that
// were found.
QCoro::Task<> MissingEntriesPage::runSmartPurge()
{
    QPointer<MissingEntriesPage> self(this);
    QWidget* view = this;
    co_await runSmartPurgeInteractive(view, m_links.smartPurge);
    if (self)
        co_await self->load();
}

// Asks, removes the records, writes an audit entry, reloads and then reports. The list is taken by
// value because the selection and the model can change while the question is open.
QCoro::Task<> MissingEntriesPage::removeEntries(QList<MissingEntry> list)
{
    QPointer<MissingEntriesPage> self(this);
    if (list.isEmpty() || m_busy)
        co_return;
    const QString title = removeMissingEntriesTitle(int(list.size()));
    const QString text = QStringLiteral(
        "This removes the library entry only — the file is already gone from disk, so nothing else is deleted. If "
        "the drive comes back, re-scan your library to re-add it.");
    bool yes = false;
    if (m_links.confirm) {
        // A wired answer replaces the dialog, with the same title, text and button.
        yes = co_await m_links.confirm(this, title, text, QStringLiteral("Remove"));
    } else {
        ScopedDialog<ContentDialog> dialog(new ContentDialog(title, this));
        dialog->setContentText(text);
        dialog->setPrimaryButtonText(QStringLiteral("Remove"));
        dialog->setCloseButtonText(QStringLiteral("Cancel"));
        const ContentDialog::Result answer = co_await askAwaited(dialog.get());
        yes = answer == ContentDialog::Result::Primary;
    }
    if (!self || !yes)
        co_return;
    // Set only after the user agreed; from here the Remove buttons are disabled and further calls
    // return at the top until it is cleared.
    m_busy = true;
    redraw();
    std::shared_ptr<db::AppDatabase> database = m_links.database;
    std::optional<qint64> removed;
    std::optional<QString> failure;
    try {
        removed = co_await removeMissingEntries(*database, list);
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    // Comes before the check on the page, so a removal that was made is recorded even if the page
    // has closed; only local values are used here.
    if (removed) {
        Json details = Json::object();
        details["removed"] = *removed;
        const std::optional<QString> noTarget;
        const std::optional<Json> held(details);
        co_await security::recordAuditGuarded(database, QStringLiteral("cleanup_missing_entries"), noTarget, held);
    }
    if (!self)
        co_return;
    // Cleared before the failure is looked at, so the buttons work again either way.
    m_busy = false;
    redraw();
    // After a failure the list stays as it was, with its selection, so the user can try again.
    if (failure) {
        ScreenNotices(this).notice(NoticeSeverity::Error, QStringLiteral("Could not remove the entries"), *failure);
        co_return;
    }
    co_await load();
    if (!self)
        co_return;
    // The number is what the removal returned, not how many were asked for; it is set here because
    // a failure has already returned above.
    ScreenNotices(this).notice(NoticeSeverity::Success,
                               QStringLiteral("Removed ") + QString::number(*removed) + QStringLiteral(" missing ") +
                                   (*removed == 1 ? QStringLiteral("entry") : QStringLiteral("entries")));
}

}  // namespace pel
