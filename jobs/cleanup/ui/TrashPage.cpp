// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/cleanup/ui/TrashPage.h"

#include "jobs/cleanup/ui/CleanupConfirm.h"
#include "jobs/cleanup/ui/CleanupPageParts.h"
#include "core/types/PelError.h"
#include "core/settings/PreferencesAccess.h"
#include "core/ui/AppNotice.h"
#include "core/ui/CardList.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitIcons.h"
#include "core/ui/KitTheme.h"
#include "core/ui/NoticeBar.h"
#include "core/work/PoolRun.h"
#include "core/ui/PaintedCheckBox.h"
#include "database/access/AppDatabase.h"
#include "jobs/cleanup/CleanupTexts.h"
#include "jobs/cleanup/TrashBatches.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHash>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QScrollBar>
#include <QPainter>
#include <QStackedLayout>
#include <QTextLayout>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>

namespace pel {

namespace {

QString plural(qint64 n, const QString& word)
{
    return QString::number(n) + u' ' + word + (n == 1 ? QString() : QStringLiteral("s"));
}

}  // namespace

TrashPage::TrashPage(TrashPageLinks links, QWidget* parent) : QWidget(parent), m_links(std::move(links))
{
    setObjectName(QStringLiteral("pelTrashPage"));
    setFocusPolicy(Qt::StrongFocus);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(8);

    auto* header = new QHBoxLayout;
    auto* headIcon = new QLabel(this);
    headIcon->setPixmap(kitIconPixmap(QStringLiteral("trash"), palette().color(QPalette::WindowText), 20));
    auto* title = cleanupLabel(QStringLiteral("Trash"), this, false, QFont::Bold);
    QFont tf = title->font();
    tf.setPointSizeF(tf.pointSizeF() * 1.3);
    title->setFont(tf);
    m_count = cleanupLabel(QString(), this, true);
    m_refresh = new KitButton(QStringLiteral("Refresh"), KitButton::Kind::Standard, this);
    m_refresh->setToolTip(QStringLiteral("Re-read the trash folders"));
    m_empty = new KitButton(QStringLiteral("Empty trash"), KitButton::Kind::Standard, this);
    m_empty->setToolTip(QStringLiteral("Permanently delete everything in the trash"));
    m_empty->setObjectName(QStringLiteral("trash-empty"));
    m_empty->setIcon(kitIcon(QStringLiteral("trash"), QColor("#D32F2F")));
    for (KitButton* b : {m_refresh, m_empty})
        b->setDesignFontSize(11);
    header->addWidget(headIcon);
    header->addWidget(title);
    header->addSpacing(8);
    header->addWidget(m_count, 1);
    header->addWidget(m_refresh);
    header->addWidget(m_empty);
    column->addLayout(header);

    m_retention = cleanupLabel(QString(), this, true);
    column->addWidget(m_retention);
    m_cards = new CardList(true, this);
    m_cards->selectAllBox()->setToolTip(QStringLiteral("Select every file in the trash (Ctrl+A)"));
    m_restoreSelected = new KitButton(QStringLiteral("Restore selected"), KitButton::Kind::Standard);
    m_deleteSelected = new KitButton(QStringLiteral("Delete selected for good"), KitButton::Kind::Standard);
    m_clearSelection = new KitButton(QStringLiteral("Clear"), KitButton::Kind::Standard);
    m_clearSelection->setToolTip(QStringLiteral("Clear the selection"));
    for (KitButton* b : {m_restoreSelected, m_deleteSelected, m_clearSelection})
        m_cards->addSelectAction(b);

    m_cards->setLoadingRing();

    auto* emptyState = new QWidget;
    emptyState->setObjectName(QStringLiteral("trash-empty-state"));
    auto* emptyColumn = new QVBoxLayout(emptyState);
    auto* emptyIcon = new QLabel(emptyState);
    emptyIcon->setPixmap(
        kitIconPixmap(QStringLiteral("trash"), palette().color(QPalette::PlaceholderText), 56, devicePixelRatioF()));
    emptyIcon->setAlignment(Qt::AlignCenter);
    auto* emptyHead = cleanupLabel(QStringLiteral("The trash is empty"), emptyState, false, QFont::Bold);
    emptyHead->setAlignment(Qt::AlignCenter);
    auto* emptyHint =
        cleanupLabel(QStringLiteral("Files deleted from a library folder will show up here until they are purged."),
                     emptyState, true);
    emptyHint->setAlignment(Qt::AlignCenter);
    emptyColumn->addStretch(1);
    emptyColumn->addWidget(emptyIcon);
    emptyColumn->addWidget(emptyHead);
    emptyColumn->addWidget(emptyHint);
    emptyColumn->addStretch(2);
    m_cards->setEmptyState(emptyState);
    m_cards->view()->setObjectName(QStringLiteral("trash-list"));
    column->addWidget(m_cards, 1);
    connect(m_cards->delegate(), &CardDelegate::hit, this,
            [this](int row, CardHit hit, Qt::KeyboardModifiers modifiers) {
                const TrashRowAction action = hit.kind == CardHit::Kind::check ? TrashRowAction::toggle
                                              : hit.kind == CardHit::Kind::row ? TrashRowAction::row
                                              : hit.button == kRestoreButton   ? TrashRowAction::restore
                                                                               : TrashRowAction::remove;
                runRowAction(row, action, modifiers);
            });

    connect(m_refresh, &QPushButton::clicked, this, [this] { reload(); });
    connect(m_empty, &QPushButton::clicked, this, [this] { emptyTrash(); });
    connect(m_cards->selectAllBox(), &QCheckBox::clicked, this, [this] {
        m_selection.setAll(m_order);
        rebuild(false);
    });
    connect(m_restoreSelected, &QPushButton::clicked, this, [this] { restoreSelected(); });
    connect(m_deleteSelected, &QPushButton::clicked, this, [this] { deleteSelected(); });
    connect(m_clearSelection, &QPushButton::clicked, this, [this] { selectAll(false); });
    rebuild();
    reload();
}

CardListModel* TrashPage::model() const
{
    return m_cards->model();
}

QListView* TrashPage::list() const
{
    return m_cards->view();
}

TrashPage::~TrashPage()
{
    *m_alive = false;
}

QString TrashPage::headerText() const
{
    if (m_loading)
        return {};
    if (m_entries.isEmpty())
        return QStringLiteral("Empty");
    qint64 total = 0;
    for (const TrashEntry& e : m_entries)
        total += e.size;
    return plural(m_entries.size(), QStringLiteral("file")) + QStringLiteral(" · ") + formatFileSize(total);
}

namespace trash_page_days {

// What the pool hands back: the entries and their rows.
struct Listed {
    QList<TrashEntry> entries;
    QList<CardRow> rows;
};

// "<N> day(s) left" or "purges today", from the local day of the deletion.
QString daysLeftFrom(const QDate& deleted, const QDate& today, qint64 retentionDays)
{
    // Counted in calendar days: whole hours cut short showed one day fewer in
    // the last hour of every day, and a clock change moved the count by one.
    const qint64 days = std::max<qint64>(0, today.daysTo(deleted.addDays(retentionDays)));
    return days == 0 ? QStringLiteral("purges today") : plural(days, QStringLiteral("day")) + QStringLiteral(" left");
}

// The row texts are worked out once per read, not on every paint, with one
// day for all of them; on the pool with the listing.
// The local day of a deletion time; UTC times take the local offset of their
// quarter hour, worked out once per quarter hour rather than per file.
QDate localDayOf(const QDateTime& when, QHash<qint64, int>& offsets)
{
    if (when.timeSpec() != Qt::UTC)
        return when.toLocalTime().date();
    const qint64 ms = when.toMSecsSinceEpoch();
    const qint64 quarter = ms / 900000;
    auto it = offsets.find(quarter);
    if (it == offsets.end())
        it = offsets.insert(quarter, QDateTime::fromMSecsSinceEpoch(quarter * 900000, Qt::LocalTime).offsetFromUtc());
    return QDateTime::fromMSecsSinceEpoch(ms + qint64(*it) * 1000, Qt::UTC).date();
}

// The texts of one day of deletions, which every file deleted that day shares.
struct DayTexts {
    QString deleted;   // "Deleted 2026-12-01 · "
    QString daysLeft;  // " · 29 days left"
};

QList<CardRow> rowsOf(const QList<TrashEntry>& entries, const QDate& today, qint64 retentionDays)
{
    QHash<qint64, int> offsets;
    QHash<qint64, DayTexts> days;
    const QString restoreHint = QStringLiteral("Put the file back where it was");
    const QString unknownHint = QStringLiteral("No record of where this came from");
    const QColor deleteColour("#D32F2F");
    const auto textsOf = [&](const QDate& day) -> const DayTexts& {
        auto it = days.find(day.toJulianDay());
        if (it == days.end()) {
            DayTexts texts;
            texts.deleted = QStringLiteral("Deleted %1-%2-%3 · ")
                                .arg(day.year())
                                .arg(day.month(), 2, 10, QLatin1Char('0'))
                                .arg(day.day(), 2, 10, QLatin1Char('0'));
            texts.daysLeft = QStringLiteral(" · ") + daysLeftFrom(day, today, retentionDays);
            it = days.insert(day.toJulianDay(), std::move(texts));
        }
        return *it;
    };
    QList<CardRow> shown;
    shown.reserve(entries.size());
    for (const TrashEntry& e : entries) {
        CardRow row;
        row.key = e.path;
        QString from;
        if (e.noteUnread) {
            // Said once its note is read, a moment later.
        } else if (e.originalPath) {
            const qsizetype slash = e.originalPath->lastIndexOf(u'/');
            from =
                QStringLiteral("From ") + (slash > 0 ? e.originalPath->left(slash) : QFileInfo(*e.originalPath).path());
        } else {
            from = QStringLiteral("Original location unknown");
        }
        const DayTexts& day = textsOf(localDayOf(e.deletedAt, offsets));
        QString detail = day.deleted + formatFileSize(e.size) + day.daysLeft;
        // Moved in one by one: a braced list would copy every line and button.
        row.lines.reserve(3);
        row.lines.emplaceBack(CardLine::of(e.name(), CardSpan::Look::title, 2));
        row.lines.emplaceBack(CardLine::of(std::move(from), CardSpan::Look::muted, 1, Qt::ElideMiddle));
        row.lines.emplaceBack(CardLine::of(std::move(detail), CardSpan::Look::muted));
        row.buttons.reserve(2);
        row.buttons.emplaceBack(CardButton{TrashPage::kRestoreButton,
                                           QStringLiteral("Restore"),
                                           {},
                                           std::nullopt,
                                           e.originalPath ? restoreHint : unknownHint,
                                           true});
        row.buttons.emplaceBack(CardButton{TrashPage::kDeleteButton, QStringLiteral("Delete"), QStringLiteral("trash"),
                                           deleteColour, QStringLiteral("Delete for good"), true});
        shown.emplaceBack(std::move(row));
    }
    return shown;
}

}  // namespace trash_page_days

QString TrashPage::daysLeftText(const TrashEntry& entry) const
{
    const QDateTime now = m_links.now ? m_links.now() : QDateTime::currentDateTime();
    return trash_page_days::daysLeftFrom(entry.deletedAt.toLocalTime().date(), now.toLocalTime().date(),
                                         m_retentionDays);
}

using trash_page_days::Listed;

QCoro::Task<> TrashPage::reload()
{
    const std::shared_ptr<bool> alive = m_alive;
    const int generation = ++m_generation;
    m_loading = true;
    rebuild(false);
    QStringList roots;
    qint64 retention = 30;
    QDate today;
    Listed listed;
    QString failure;
    try {
        const QList<db::LibraryRoot> libraryRoots = co_await m_links.database->allLibraryRoots();
        for (const db::LibraryRoot& r : libraryRoots)
            roots << r.path;
        retention = TrashService::retentionDays(*m_links.preferences);
        today = (m_links.now ? m_links.now() : QDateTime::currentDateTime()).toLocalTime().date();
        // The folders first, which is quick; the notes, one file each, after
        // the list is up. The row texts are made with the listing, on its
        // pool thread.
        auto rows = std::make_shared<QList<CardRow>>();
        const TrashService::EntriesAlongside making = [rows, today, retention](const QList<TrashEntry>& entries) {
            *rows = trash_page_days::rowsOf(entries, today, retention);
        };
        QList<TrashEntry> entries = co_await TrashService::listEntriesUnreadOnPool(roots, making);
        listed.entries = std::move(entries);
        listed.rows = std::move(*rows);
    } catch (const std::exception& error) {
        failure = errorText(error);
    }
    if (!*alive || generation != m_generation)
        co_return;
    if (!failure.isEmpty())
        setMessage(QStringLiteral("Could not read the trash: ") + failure, true);
    m_rootPaths = roots;
    m_retentionDays = retention;
    m_loading = false;
    showListed(std::move(listed));
    const bool unread =
        std::any_of(m_entries.cbegin(), m_entries.cend(), [](const TrashEntry& e) { return e.noteUnread; });
    if (!unread)
        co_return;
    m_readingNotes = true;
    auto notedRows = std::make_shared<QList<CardRow>>();
    const TrashService::EntriesAlongside noting = [notedRows, today, retention](const QList<TrashEntry>& entries) {
        *notedRows = trash_page_days::rowsOf(entries, today, retention);
    };
    QList<TrashEntry> noted = co_await TrashService::readNotesOnPool(m_entries, noting);
    if (!*alive || generation != m_generation)
        co_return;
    listed.entries = std::move(noted);
    listed.rows = std::move(*notedRows);
    m_readingNotes = false;
    const int scrolled = m_cards->view()->verticalScrollBar()->value();
    showListed(std::move(listed));
    m_cards->view()->verticalScrollBar()->setValue(scrolled);
}

void TrashPage::showListed(Listed listed)
{
    m_entries = std::move(listed.entries);
    m_order.clear();
    m_order.reserve(m_entries.size());
    for (const TrashEntry& e : m_entries)
        m_order << e.path;
    m_selection.retainOnly(QSet<QString>(m_order.begin(), m_order.end()));
    m_cards->model()->reset(std::move(listed.rows));
    rebuild(false);
}

void TrashPage::setMessage(const QString& text, bool error)
{
    m_message = text;
    m_messageIsError = error;
    rebuild(false);
}

void TrashPage::setSelected(const QString& path, bool selected)
{
    if (selected != m_selection.contains(path))
        m_selection.checkBox(m_order, path, false);
    rebuild(false);
}

void TrashPage::selectAll(bool all)
{
    m_selection.clear();
    if (all)
        m_selection.setAll(m_order);
    rebuild(false);
}

void TrashPage::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_A && (event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))) {
        m_selection.setAll(m_order);
        rebuild(false);
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        selectAll(false);
        return;
    }
    QWidget::keyPressEvent(event);
}

QList<TrashEntry> TrashPage::selectedEntries() const
{
    QList<TrashEntry> out;
    for (const TrashEntry& e : m_entries)
        if (m_selection.contains(e.path))
            out << e;
    return out;
}

void TrashPage::runRowAction(int row, TrashRowAction action, Qt::KeyboardModifiers modifiers)
{
    if (row < 0 || row >= m_entries.size() || row >= m_cards->model()->rows().size())
        return;
    const TrashEntry entry = m_entries[row];
    const bool shift = modifiers & Qt::ShiftModifier;
    switch (action) {
        case TrashRowAction::toggle:
            m_selection.checkBox(m_order, entry.path, shift);
            rebuild(false);
            break;
        case TrashRowAction::row:
            m_selection.click(m_order, entry.path, shift, modifiers & (Qt::ControlModifier | Qt::MetaModifier));
            rebuild(false);
            break;
        case TrashRowAction::restore:
            if (!m_busy)
                restoreOne(entry);
            break;
        case TrashRowAction::remove:
            if (!m_busy)
                deleteOne(entry);
            break;
    }
}

void TrashPage::rebuild(bool rows)
{
    m_count->setText(headerText());
    m_refresh->setEnabled(!m_busy);
    m_empty->setEnabled(!m_busy && !m_entries.isEmpty());
    m_retention->setText(QStringLiteral("Files you delete from a library folder land here and are removed for good "
                                        "after %1. Change that in Settings → Storage & Backups.")
                             .arg(plural(m_retentionDays, QStringLiteral("day"))));

    // The notice.
    QWidget* noticeHost = m_cards->noticeHost();
    for (QWidget* old : noticeHost->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        old->deleteLater();
    if (m_message) {
        auto* bar = new NoticeBar(m_messageIsError ? NoticeSeverity::Error : NoticeSeverity::Success, *m_message,
                                  QString(), nullptr, noticeHost);
        bar->setObjectName(QStringLiteral("trash-notice"));
        bar->setClosable(true);
        connect(bar, &NoticeBar::closeRequested, this, [this] {
            m_message.reset();
            rebuild(false);
        });
        m_cards->noticeLayout()->addWidget(bar);
    }

    int selected = 0;
    for (const TrashEntry& e : m_entries)
        selected += m_selection.contains(e.path) ? 1 : 0;
    m_cards->selectBar()->setVisible(!m_loading && !m_entries.isEmpty());
    m_cards->setSelectionCount(selected, int(m_entries.size()));
    for (KitButton* b : {m_restoreSelected, m_deleteSelected, m_clearSelection}) {
        b->setVisible(selected > 0);
        b->setEnabled(!m_busy || b == m_clearSelection);
    }

    if (rows) {
        const QDateTime now = m_links.now ? m_links.now() : QDateTime::currentDateTime();
        m_cards->model()->reset(trash_page_days::rowsOf(m_entries, now.toLocalTime().date(), m_retentionDays));
    }
    m_cards->model()->setMarks(&m_selection.keys(), m_busy);
    m_cards->showState(m_loading             ? CardList::Shown::loading
                       : m_entries.isEmpty() ? CardList::Shown::empty
                                             : CardList::Shown::list);
    emit changed();
}

QCoro::Task<bool> TrashPage::confirm(QString title, QString text, QString button)
{
    return confirmCleanup(this, m_links.confirm, std::move(title), std::move(text), std::move(button));
}

QCoro::Task<bool> TrashPage::pinAllows(QString action)
{
    if (!m_links.confirmWithPin)
        co_return true;
    const std::shared_ptr<bool> alive = m_alive;
    const DeleteAuthResult answer = co_await m_links.confirmWithPin(this, action);
    if (!*alive)
        co_return false;
    if (answer == DeleteAuthResult::wrongCredential)
        setMessage(QStringLiteral("That PIN or password is not right, so nothing was deleted."), true);
    co_return answer == DeleteAuthResult::allowed;
}

QCoro::Task<> TrashPage::restoreOne(TrashEntry entry)
{
    const std::shared_ptr<bool> alive = m_alive;
    if (entry.noteUnread) {
        std::function<TrashEntry()> reading = [path = entry.path] { return TrashService::readEntry(path); };
        entry = co_await runInPool(std::move(reading));
        if (!*alive)
            co_return;
    }
    if (!entry.originalPath) {
        setMessage(QStringLiteral("No record of where %1 came from — move it back by hand from %2.")
                       .arg(entry.name(), QFileInfo(entry.path).path()),
                   true);
        co_return;
    }
    m_busy = true;
    rebuild(false);
    std::optional<QString> back;
    std::optional<QString> failure;
    try {
        back = co_await TrashService::restore(entry, m_links.database.get());
    } catch (const std::exception& error) {
        failure = describeCleanupFailure(error);
    }
    if (!*alive)
        co_return;
    m_busy = false;
    if (failure)
        setMessage(QStringLiteral("%1: %2").arg(entry.name(), *failure), true);
    else if (back)
        setMessage(QStringLiteral("Restored %1 to %2.").arg(entry.name(), QFileInfo(*back).path()), false);
    else
        setMessage(QStringLiteral("%1 could not be restored.").arg(entry.name()), true);
    co_await reload();
}

QCoro::Task<> TrashPage::deleteOne(TrashEntry entry)
{
    const std::shared_ptr<bool> alive = m_alive;
    const bool yes =
        co_await confirm(QStringLiteral("Delete for good?"),
                         QStringLiteral("This permanently deletes %1 (%2). It cannot be restored afterwards.")
                             .arg(entry.name(), formatFileSize(entry.size)),
                         QStringLiteral("Delete"));
    if (!*alive || !yes)
        co_return;
    const bool allowed = co_await pinAllows(QStringLiteral("Delete a file from the trash"));
    if (!*alive || !allowed)
        co_return;
    m_busy = true;
    rebuild(false);
    std::function<bool()> deleting = [entry] { return TrashService::deleteForGood(entry); };
    const bool done = co_await runInPool(std::move(deleting));
    if (!*alive)
        co_return;
    m_busy = false;
    if (done)
        setMessage(QStringLiteral("Deleted %1.").arg(entry.name()), false);
    else
        setMessage(QStringLiteral("%1 could not be deleted.").arg(entry.name()), true);
    co_await reload();
}

// Named, not anonymous: coroutine frames hold these.
namespace trash_page_detail {

struct BatchOutcome {
    int done = 0;
    QList<std::optional<QString>> failures;
};

BatchOutcome outcomeOf(const CleanupBatchResult& result)
{
    BatchOutcome outcome;
    outcome.done = result.done;
    for (const QString& reason : result.failures)
        outcome.failures << reason;
    return outcome;
}

void reportBatch(TrashPage* page, const BatchOutcome& outcome, const QString& verb, const QString& Verb,
                 const std::function<void(const QString&)>& success)
{
    const int failed = int(outcome.failures.size());
    if (failed == 0) {
        success(QStringLiteral("%1 %2.").arg(Verb, plural(outcome.done, QStringLiteral("file"))));
        return;
    }
    const QString title =
        QStringLiteral("%1 of %2 files could not be %3").arg(failed).arg(outcome.done + failed).arg(verb);
    const std::optional<QString> next =
        outcome.done > 0
            ? std::optional<QString>(QStringLiteral("%1 %2. The rest are still here.").arg(Verb).arg(outcome.done))
            : std::nullopt;
    showAppNotice(page, title, next, summarizeFailureReasons(outcome.failures));
}

}  // namespace trash_page_detail

using trash_page_detail::BatchOutcome;
using trash_page_detail::outcomeOf;
using trash_page_detail::reportBatch;

QCoro::Task<> TrashPage::restoreSelected()
{
    QList<TrashEntry> chosen = selectedEntries();
    if (chosen.isEmpty() || m_busy)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    m_busy = true;
    rebuild(false);
    if (std::any_of(chosen.cbegin(), chosen.cend(), [](const TrashEntry& e) { return e.noteUnread; })) {
        std::function<QList<TrashEntry>()> reading = [chosen] {
            QList<TrashEntry> out;
            for (const TrashEntry& e : chosen)
                out << (e.noteUnread ? TrashService::readEntry(e.path) : e);
            return out;
        };
        chosen = co_await runInPool(std::move(reading));
        if (!*alive)
            co_return;
    }
    // Held here: the batch finishes even when the page closes meanwhile.
    const std::shared_ptr<db::AppDatabase> database = m_links.database;
    ProcessingCenter* processing = m_links.processing;
    const CleanupBatchResult result = co_await restoreTrashEntries(processing, database.get(), chosen);
    if (!*alive)
        co_return;
    co_await finishBatch(result, QStringLiteral("restored"), QStringLiteral("Restored"));
}

QCoro::Task<> TrashPage::deleteSelected()
{
    const QList<TrashEntry> chosen = selectedEntries();
    if (chosen.isEmpty() || m_busy)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    qint64 total = 0;
    for (const TrashEntry& e : chosen)
        total += e.size;
    const int n = int(chosen.size());
    const bool yes = co_await confirm(
        QStringLiteral("Delete %1 for good?").arg(plural(n, QStringLiteral("file"))),
        QStringLiteral("This permanently deletes the %1 selected file%2 (%3). This cannot be undone: nothing can be "
                       "restored afterwards.")
            .arg(n)
            .arg(n == 1 ? "" : "s")
            .arg(formatFileSize(total)),
        QStringLiteral("Delete for good"));
    if (!*alive || !yes)
        co_return;
    const bool allowed =
        co_await pinAllows(QStringLiteral("Delete %1 from the trash").arg(plural(n, QStringLiteral("file"))));
    if (!*alive || !allowed)
        co_return;
    m_busy = true;
    rebuild(false);
    ProcessingCenter* processing = m_links.processing;
    const CleanupBatchResult result = co_await deleteTrashEntries(processing, chosen);
    if (!*alive)
        co_return;
    co_await finishBatch(result, QStringLiteral("deleted"), QStringLiteral("Deleted"));
}

QCoro::Task<> TrashPage::finishBatch(CleanupBatchResult result, QString verb, QString doneLabel)
{
    const std::shared_ptr<bool> alive = m_alive;
    const BatchOutcome outcome = outcomeOf(result);
    m_busy = false;
    co_await reload();
    if (!*alive)
        co_return;
    reportBatch(this, outcome, verb, doneLabel, [this](const QString& text) { setMessage(text, false); });
}

QCoro::Task<> TrashPage::emptyTrash()
{
    if (m_busy || m_entries.isEmpty())
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    const qint64 n = m_entries.size();
    const qint64 m = m_rootPaths.size();
    const bool yes =
        co_await confirm(QStringLiteral("Empty the trash?"),
                         QStringLiteral("This permanently deletes all %1 in the trash across %2. Nothing "
                                        "can be restored afterwards.")
                             .arg(plural(n, QStringLiteral("file")), plural(m, QStringLiteral("library folder"))),
                         QStringLiteral("Empty trash"));
    if (!*alive || !yes)
        co_return;
    const bool allowed = co_await pinAllows(QStringLiteral("Empty the trash"));
    if (!*alive || !allowed)
        co_return;
    m_busy = true;
    rebuild(false);
    const QStringList roots = m_rootPaths;
    std::function<int()> emptying = [roots] { return TrashService::emptyAll(roots); };
    const int removed = co_await runInPool(std::move(emptying));
    if (!*alive)
        co_return;
    m_busy = false;
    setMessage(QStringLiteral("Emptied the trash — %1 removed.").arg(plural(removed, QStringLiteral("file"))), false);
    co_await reload();
}

}  // namespace pel
