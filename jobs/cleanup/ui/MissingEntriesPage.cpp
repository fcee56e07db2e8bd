// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/cleanup/ui/MissingEntriesPage.h"

#include "core/json/Json.h"
#include "core/log/Log.h"
#include "core/types/PelError.h"
#include "core/ui/AwaitedDialog.h"
#include "core/ui/ContentDialog.h"
#include "core/ui/KitControls.h"
#include "core/ui/NoticeBar.h"
#include "core/ui/ProgressRing.h"
#include "core/ui/SettingsPieces.h"
#include "database/access/AppDatabase.h"
#include "library/storage/StorageHealth.h"
#include "security/audit/AuditLog.h"

#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeySequence>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QShortcut>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

namespace pel {

namespace {

constexpr int kRowHeight = 48;
constexpr int kButtonWidth = 76;

QRect removeRect(const QRect& row)
{
    return QRect(row.right() - kButtonWidth - 8, row.top() + 10, kButtonWidth, row.height() - 20);
}

// One painted row: kind, title, path on one line and a Remove button.
class MissingEntryRowDelegate : public QStyledItemDelegate {
public:
    MissingEntryRowDelegate(std::function<void(int row)> remove, std::function<bool()> busy, QObject* parent)
        : QStyledItemDelegate(parent), m_remove(std::move(remove)), m_busy(std::move(busy))
    {}

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {200, kRowHeight}; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        painter->save();
        const QPalette& pal = option.palette;
        const bool selected = option.state & QStyle::State_Selected;
        const QRect r = option.rect.adjusted(2, 2, -2, -2);
        QColor fill = selected ? pal.color(QPalette::Highlight) : pal.color(QPalette::Base);
        if (selected)
            fill.setAlpha(60);
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(pal.color(QPalette::Mid), 1));
        painter->setBrush(fill);
        painter->drawRoundedRect(r, 6, 6);
        const QRect button = removeRect(option.rect);
        const QRect text = r.adjusted(12, 4, -(kButtonWidth + 24), -4);
        const QString kind = index.data(Qt::UserRole + 1).toString();
        QFont small = option.font;
        small.setPointSizeF(small.pointSizeF() * 0.85);
        painter->setFont(small);
        painter->setPen(toneColor(TextTone::Muted));
        const QString badge = kind == QLatin1String("episode") ? QStringLiteral("Episode")
                              : kind == QLatin1String("movie") ? QStringLiteral("Film")
                                                               : QStringLiteral("Home media");
        const int badgeWidth = QFontMetrics(small).horizontalAdvance(QStringLiteral("Home media")) + 12;
        painter->drawText(QRect(text.left(), text.top(), badgeWidth, text.height()), Qt::AlignVCenter, badge);
        const QRect lines = text.adjusted(badgeWidth, 0, 0, 0);
        painter->setFont(option.font);
        painter->setPen(toneColor(TextTone::Primary));
        const QFontMetrics fm(option.font);
        painter->drawText(QRect(lines.left(), lines.top(), lines.width(), lines.height() / 2),
                          Qt::AlignLeft | Qt::AlignBottom,
                          fm.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, lines.width()));
        painter->setFont(small);
        painter->setPen(toneColor(TextTone::Muted));
        painter->drawText(
            QRect(lines.left(), lines.center().y() + 1, lines.width(), lines.height() / 2),
            Qt::AlignLeft | Qt::AlignTop,
            QFontMetrics(small).elidedText(index.data(Qt::UserRole).toString(), Qt::ElideMiddle, lines.width()));
        const bool enabled = !m_busy();
        painter->setPen(QPen(pal.color(enabled ? QPalette::Mid : QPalette::Midlight), 1));
        painter->setBrush(pal.color(QPalette::Button));
        painter->drawRoundedRect(button, 4, 4);
        painter->setFont(option.font);
        painter->setPen(enabled ? toneColor(TextTone::Primary) : toneColor(TextTone::Muted));
        painter->drawText(button, Qt::AlignCenter, QStringLiteral("Remove"));
        painter->restore();
    }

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

void MissingEntriesModel::setEntries(QList<MissingEntry> entries)
{
    beginResetModel();
    m_entries = std::move(entries);
    endResetModel();
}

int MissingEntriesModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant MissingEntriesModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    const MissingEntry& e = m_entries.at(index.row());
    switch (role) {
        case Qt::DisplayRole: return e.title;
        case Qt::ToolTipRole:
        case Qt::UserRole: return e.path;
        case Qt::UserRole + 1: return e.kind;
        default: return {};
    }
}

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

MissingEntriesPage::MissingEntriesPage(MissingEntriesLinks links, QWidget* parent)
    : QWidget(parent), m_links(std::move(links)), m_model(this)
{
    setObjectName(QStringLiteral("missingEntriesPage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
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
    m_selectedCount = new QLabel(m_selectionBar);
    styleLabel(m_selectedCount, 10, TextTone::Secondary);
    m_removeSelected = new KitButton(QStringLiteral("Remove selected"), KitButton::Kind::Standard, m_selectionBar);
    m_removeSelected->setObjectName(QStringLiteral("missing-remove-selected"));
    connect(m_removeSelected, &QPushButton::clicked, this, [this] { removeEntries(selectedEntries()); });
    auto* clear = new KitButton(QStringLiteral("Clear"), KitButton::Kind::Standard, m_selectionBar);
    bar->addWidget(m_selectedCount);
    bar->addWidget(m_removeSelected);
    bar->addWidget(clear);
    bar->addStretch(1);
    column->addWidget(m_selectionBar);
    m_list = new QListView(this);
    m_list->setObjectName(QStringLiteral("missingEntriesList"));
    m_list->setModel(&m_model);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setUniformItemSizes(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setToolTip(QStringLiteral("Select every entry listed (Ctrl+A)"));
    m_list->setItemDelegate(new MissingEntryRowDelegate(
        [this](int row) {
            if (row < entries().size())
                removeEntries({entries().at(row)});
        },
        [this] { return m_busy; }, m_list));
    connect(clear, &QPushButton::clicked, m_list, &QListView::clearSelection);
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { redraw(); });
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), m_list);
    connect(escape, &QShortcut::activated, m_list, &QListView::clearSelection);
    column->addWidget(m_list, 1);
    redraw();
    QPointer<MissingEntriesPage> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->load();
    });
}

QString MissingEntriesPage::headline() const
{
    return m_headline->text();
}

QList<MissingEntry> MissingEntriesPage::selectedEntries() const
{
    QList<MissingEntry> out;
    for (int row = 0; row < m_model.rowCount(); ++row)
        if (m_list->selectionModel()->isRowSelected(row, {}))
            out << entries().at(row);
    return out;
}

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
    m_selectionBar->setVisible(!m_loading && selected > 0);
    m_selectedCount->setText(QString::number(selected) + QStringLiteral(" selected"));
    m_removeSelected->setEnabled(!m_busy);
    m_list->setVisible(!m_loading && count > 0);
    m_list->viewport()->update();
}

QCoro::Task<> MissingEntriesPage::load()
{
    QPointer<MissingEntriesPage> self(this);
    QStringList selectedKeys;
    for (const MissingEntry& e : selectedEntries())
        selectedKeys << e.key();
    m_loading = true;
    redraw();
    SkippedRootsTally tally;
    QList<MissingEntry> found;
    std::shared_ptr<db::AppDatabase> database = m_links.database;
    try {
        found = co_await collectMissingEntries(*database, m_links.health, m_links.sources, tally);
    } catch (const std::exception& e) {
        logLine(QStringLiteral("MissingEntriesView"), QStringLiteral("scan failed: ") + errorText(e));
    }
    if (!self)
        co_return;
    m_model.setEntries(found);
    for (int row = 0; row < found.size(); ++row)
        if (selectedKeys.contains(found.at(row).key()))
            m_list->selectionModel()->select(m_model.index(row), QItemSelectionModel::Select);
    m_skipped = tally.summary(QStringLiteral("listed"), QStringLiteral("entry"));
    m_loading = false;
    redraw();
    emit loaded();
}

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
    if (removed) {
        Json details = Json::object();
        details["removed"] = *removed;
        const std::optional<QString> noTarget;
        const std::optional<Json> held(details);
        co_await security::recordAuditGuarded(database, QStringLiteral("cleanup_missing_entries"), noTarget, held);
    }
    if (!self)
        co_return;
    m_busy = false;
    redraw();
    if (failure) {
        ScreenNotices(this).notice(NoticeSeverity::Error, QStringLiteral("Could not remove the entries"), *failure);
        co_return;
    }
    co_await load();
    if (!self)
        co_return;
    ScreenNotices(this).notice(NoticeSeverity::Success,
                               QStringLiteral("Removed ") + QString::number(*removed) + QStringLiteral(" missing ") +
                                   (*removed == 1 ? QStringLiteral("entry") : QStringLiteral("entries")));
}

}  // namespace pel
