// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/cleanup/ui/TrashPage.h"

#include "core/types/PelError.h"
#include "core/types/PreferencesAccess.h"
#include "core/ui/AppNotice.h"
#include "core/ui/AwaitedDialog.h"
#include "core/ui/ContentDialog.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitIcons.h"
#include "core/ui/NoticeBar.h"
#include "core/ui/ProgressRing.h"
#include "core/work/PoolRun.h"
#include "database/access/AppDatabase.h"
#include "jobs/cleanup/CleanupTexts.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace pel {

namespace {

QString plural(qint64 n, const QString& word)
{
    return QString::number(n) + u' ' + word + (n == 1 ? QString() : QStringLiteral("s"));
}

QLabel* label(const QString& text, QWidget* parent, bool muted = false, bool bold = false)
{
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    if (muted)
        l->setForegroundRole(QPalette::PlaceholderText);
    if (bold) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    }
    return l;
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
    auto* title = label(QStringLiteral("Trash"), this, false, true);
    QFont tf = title->font();
    tf.setPointSizeF(tf.pointSizeF() * 1.3);
    title->setFont(tf);
    m_count = label(QString(), this, true);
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

    m_retention = label(QString(), this, true);
    column->addWidget(m_retention);
    m_noticeHost = new QWidget(this);
    auto* noticeLayout = new QVBoxLayout(m_noticeHost);
    noticeLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_noticeHost);

    m_selectBar = new QWidget(this);
    auto* bar = new QHBoxLayout(m_selectBar);
    bar->setContentsMargins(0, 0, 0, 0);
    m_selectAll = new QCheckBox(m_selectBar);
    m_selectAll->setToolTip(QStringLiteral("Select every file in the trash (Ctrl+A)"));
    m_selectAll->setTristate(true);
    m_selectedCount = label(QString(), m_selectBar, true);
    m_restoreSelected = new KitButton(QStringLiteral("Restore selected"), KitButton::Kind::Standard, m_selectBar);
    m_deleteSelected =
        new KitButton(QStringLiteral("Delete selected for good"), KitButton::Kind::Standard, m_selectBar);
    m_clearSelection = new KitButton(QStringLiteral("Clear"), KitButton::Kind::Standard, m_selectBar);
    m_clearSelection->setToolTip(QStringLiteral("Clear the selection"));
    for (KitButton* b : {m_restoreSelected, m_deleteSelected, m_clearSelection})
        b->setDesignFontSize(11);
    bar->addWidget(m_selectAll);
    bar->addWidget(m_selectedCount, 1);
    bar->addWidget(m_restoreSelected);
    bar->addWidget(m_deleteSelected);
    bar->addWidget(m_clearSelection);
    column->addWidget(m_selectBar);
    column->addWidget(new Divider(Qt::Horizontal, this));

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_body = new QWidget(scroll);
    m_bodyLayout = new QVBoxLayout(m_body);
    m_bodyLayout->setContentsMargins(0, 0, 0, 0);
    m_bodyLayout->setSpacing(6);
    scroll->setWidget(m_body);
    column->addWidget(scroll, 1);

    connect(m_refresh, &QPushButton::clicked, this, [this] { reload(); });
    connect(m_empty, &QPushButton::clicked, this, [this] { emptyTrash(); });
    connect(m_selectAll, &QCheckBox::clicked, this, [this] {
        int selected = 0;
        for (const TrashEntry& e : m_entries)
            selected += m_selection.contains(e.path) ? 1 : 0;
        selectAll(selected < m_entries.size());
    });
    connect(m_restoreSelected, &QPushButton::clicked, this, [this] { restoreSelected(); });
    connect(m_deleteSelected, &QPushButton::clicked, this, [this] { deleteSelected(); });
    connect(m_clearSelection, &QPushButton::clicked, this, [this] { selectAll(false); });
    rebuild();
    reload();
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

QString TrashPage::daysLeftText(const TrashEntry& entry) const
{
    const QDateTime now = m_links.now ? m_links.now() : QDateTime::currentDateTime();
    // Counted in calendar days: whole hours cut short showed one day fewer in
    // the last hour of every day, and a clock change moved the count by one.
    const QDate purge = entry.deletedAt.toLocalTime().date().addDays(m_retentionDays);
    const qint64 days = std::max<qint64>(0, now.toLocalTime().date().daysTo(purge));
    return days == 0 ? QStringLiteral("purges today") : plural(days, QStringLiteral("day")) + QStringLiteral(" left");
}

QCoro::Task<> TrashPage::reload()
{
    const std::shared_ptr<bool> alive = m_alive;
    m_loading = true;
    rebuild();
    QStringList roots;
    qint64 retention = 30;
    QList<TrashEntry> entries;
    QString failure;
    try {
        const QList<db::LibraryRoot> rows = co_await m_links.database->allLibraryRoots();
        for (const db::LibraryRoot& r : rows)
            roots << r.path;
        retention = TrashService::retentionDays(*m_links.preferences);
        std::function<QList<TrashEntry>()> listing = [roots] { return TrashService::listEntries(roots); };
        entries = co_await runInPool(std::move(listing));
    } catch (const std::exception& error) {
        failure = errorText(error);
    }
    if (!*alive)
        co_return;
    if (!failure.isEmpty())
        setMessage(QStringLiteral("Could not read the trash: ") + failure, true);
    m_entries = entries;
    m_rootPaths = roots;
    m_retentionDays = retention;
    QSet<QString> listed;
    for (const TrashEntry& e : m_entries)
        listed.insert(e.path);
    m_selection.intersect(listed);
    m_loading = false;
    rebuild();
}

void TrashPage::setMessage(const QString& text, bool error)
{
    m_message = text;
    m_messageIsError = error;
    rebuild();
}

void TrashPage::setSelected(const QString& path, bool selected)
{
    if (selected)
        m_selection.insert(path);
    else
        m_selection.remove(path);
    rebuild();
}

void TrashPage::selectAll(bool all)
{
    m_selection.clear();
    if (all)
        for (const TrashEntry& e : m_entries)
            m_selection.insert(e.path);
    rebuild();
}

void TrashPage::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_A && (event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))) {
        int selected = 0;
        for (const TrashEntry& e : m_entries)
            selected += m_selection.contains(e.path) ? 1 : 0;
        selectAll(selected < m_entries.size());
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

QWidget* TrashPage::makeRow(const TrashEntry& entry)
{
    auto* row = new QFrame(m_body);
    row->setObjectName(QStringLiteral("trash-row"));
    row->setFrameShape(QFrame::StyledPanel);
    if (m_selection.contains(entry.path)) {
        row->setAutoFillBackground(true);
        row->setBackgroundRole(QPalette::AlternateBase);
    }
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(10, 8, 10, 8);
    auto* check = new QCheckBox(row);
    check->setObjectName(QStringLiteral("trash-check-") + entry.path);
    check->setChecked(m_selection.contains(entry.path));
    const QString path = entry.path;
    connect(check, &QCheckBox::toggled, this, [this, path](bool on) { setSelected(path, on); });
    h->addWidget(check, 0, Qt::AlignTop);
    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    text->addWidget(label(entry.name(), row, false, true));
    if (entry.originalPath)
        text->addWidget(label(QStringLiteral("From ") + QFileInfo(*entry.originalPath).path(), row, true));
    else
        text->addWidget(label(QStringLiteral("Original location unknown"), row, true));
    const QDate day = entry.deletedAt.toLocalTime().date();
    text->addWidget(label(QStringLiteral("Deleted %1-%2-%3 · %4 · %5")
                              .arg(day.year())
                              .arg(day.month(), 2, 10, QLatin1Char('0'))
                              .arg(day.day(), 2, 10, QLatin1Char('0'))
                              .arg(formatFileSize(entry.size))
                              .arg(daysLeftText(entry)),
                          row, true));
    h->addLayout(text, 1);
    auto* restore = new KitButton(QStringLiteral("Restore"), KitButton::Kind::Standard, row);
    restore->setObjectName(QStringLiteral("trash-restore-") + entry.path);
    restore->setToolTip(entry.originalPath ? QStringLiteral("Put the file back where it was")
                                           : QStringLiteral("No record of where this came from"));
    restore->setEnabled(!m_busy);
    auto* del = new KitButton(QStringLiteral("Delete"), KitButton::Kind::Standard, row);
    del->setObjectName(QStringLiteral("trash-delete-") + entry.path);
    del->setToolTip(QStringLiteral("Delete for good"));
    del->setEnabled(!m_busy);
    connect(restore, &QPushButton::clicked, this, [this, entry] { restoreOne(entry); });
    connect(del, &QPushButton::clicked, this, [this, entry] { deleteOne(entry); });
    h->addWidget(restore, 0, Qt::AlignVCenter);
    h->addWidget(del, 0, Qt::AlignVCenter);
    return row;
}

void TrashPage::rebuild()
{
    m_count->setText(headerText());
    m_refresh->setEnabled(!m_busy);
    m_empty->setEnabled(!m_busy && !m_entries.isEmpty());
    m_retention->setText(QStringLiteral("Files you delete from a library folder land here and are removed for good "
                                        "after %1. Change that in Settings → Storage & Backups.")
                             .arg(plural(m_retentionDays, QStringLiteral("day"))));

    // The notice.
    for (QWidget* old : m_noticeHost->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        old->deleteLater();
    if (m_message) {
        auto* bar = new NoticeBar(m_messageIsError ? NoticeSeverity::Error : NoticeSeverity::Success, *m_message,
                                  QString(), nullptr, m_noticeHost);
        bar->setObjectName(QStringLiteral("trash-notice"));
        bar->setClosable(true);
        connect(bar, &NoticeBar::closeRequested, this, [this] {
            m_message.reset();
            rebuild();
        });
        m_noticeHost->layout()->addWidget(bar);
    }

    int selected = 0;
    for (const TrashEntry& e : m_entries)
        selected += m_selection.contains(e.path) ? 1 : 0;
    m_selectBar->setVisible(!m_loading && !m_entries.isEmpty());
    m_selectAll->setCheckState(selected == 0                  ? Qt::Unchecked
                               : selected == m_entries.size() ? Qt::Checked
                                                              : Qt::PartiallyChecked);
    m_selectedCount->setText(QStringLiteral("%1 selected").arg(selected));
    for (KitButton* b : {m_restoreSelected, m_deleteSelected, m_clearSelection}) {
        b->setVisible(selected > 0);
        b->setEnabled(!m_busy || b == m_clearSelection);
    }

    while (QLayoutItem* item = m_bodyLayout->takeAt(0)) {
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    if (m_loading) {
        auto* ring = new ProgressRing(m_body);
        m_bodyLayout->addStretch(1);
        m_bodyLayout->addWidget(ring, 0, Qt::AlignHCenter);
        m_bodyLayout->addStretch(1);
    } else if (m_entries.isEmpty()) {
        auto* empty = new QWidget(m_body);
        empty->setObjectName(QStringLiteral("trash-empty-state"));
        auto* v = new QVBoxLayout(empty);
        auto* icon = new QLabel(empty);
        icon->setPixmap(kitIconPixmap(QStringLiteral("trash"), palette().color(QPalette::PlaceholderText), 56,
                                      devicePixelRatioF()));
        icon->setAlignment(Qt::AlignCenter);
        auto* head = label(QStringLiteral("The trash is empty"), empty, false, true);
        head->setAlignment(Qt::AlignCenter);
        auto* hint =
            label(QStringLiteral("Files deleted from a library folder will show up here until they are purged."), empty,
                  true);
        hint->setAlignment(Qt::AlignCenter);
        v->addWidget(icon);
        v->addWidget(head);
        v->addWidget(hint);
        m_bodyLayout->addStretch(1);
        m_bodyLayout->addWidget(empty);
        m_bodyLayout->addStretch(2);
    } else {
        for (const TrashEntry& e : m_entries)
            m_bodyLayout->addWidget(makeRow(e));
        m_bodyLayout->addStretch(1);
    }
    emit changed();
}

QCoro::Task<bool> TrashPage::confirm(QString title, QString text, QString button)
{
    if (m_links.confirm) {
        const bool yes = co_await m_links.confirm(this, title, text, button);
        co_return yes;
    }
    auto* dialog = new ContentDialog(title, window());
    ScopedDialog<ContentDialog> held(dialog);
    dialog->setContentText(text);
    dialog->setPrimaryButtonText(button);
    dialog->setCloseButtonText(QStringLiteral("Cancel"));
    const ContentDialog::Result answer = co_await askAwaited(dialog);
    co_return answer == ContentDialog::Result::Primary;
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
    if (!entry.originalPath) {
        setMessage(QStringLiteral("No record of where %1 came from — move it back by hand from %2.")
                       .arg(entry.name(), QFileInfo(entry.path).path()),
                   true);
        co_return;
    }
    m_busy = true;
    rebuild();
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
    rebuild();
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
using trash_page_detail::reportBatch;

QCoro::Task<> TrashPage::restoreSelected()
{
    const QList<TrashEntry> chosen = selectedEntries();
    if (chosen.isEmpty() || m_busy)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    m_busy = true;
    rebuild();
    BatchOutcome outcome;
    for (const TrashEntry& e : chosen) {
        if (!e.originalPath) {
            outcome.failures << QStringLiteral("no record of where it came from");
            continue;
        }
        try {
            const std::optional<QString> back = co_await TrashService::restore(e, m_links.database.get());
            if (back)
                ++outcome.done;
            else
                outcome.failures << QStringLiteral("it could not be put back");
        } catch (const std::exception& error) {
            outcome.failures << describeCleanupFailure(error);
        }
    }
    if (!*alive)
        co_return;
    m_busy = false;
    co_await reload();
    if (!*alive)
        co_return;
    reportBatch(this, outcome, QStringLiteral("restored"), QStringLiteral("Restored"),
                [this](const QString& text) { setMessage(text, false); });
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
    rebuild();
    std::function<BatchOutcome()> deleting = [chosen] {
        BatchOutcome outcome;
        for (const TrashEntry& e : chosen) {
            if (TrashService::deleteForGood(e))
                ++outcome.done;
            else
                outcome.failures << QStringLiteral("it could not be deleted");
        }
        return outcome;
    };
    const BatchOutcome outcome = co_await runInPool(std::move(deleting));
    if (!*alive)
        co_return;
    m_busy = false;
    co_await reload();
    if (!*alive)
        co_return;
    reportBatch(this, outcome, QStringLiteral("deleted"), QStringLiteral("Deleted"),
                [this](const QString& text) { setMessage(text, false); });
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
    rebuild();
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
