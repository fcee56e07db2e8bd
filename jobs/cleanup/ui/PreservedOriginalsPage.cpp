// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/cleanup/ui/PreservedOriginalsPage.h"

#include "jobs/cleanup/ui/CleanupConfirm.h"
#include "jobs/cleanup/ui/CleanupPageParts.h"
#include "core/types/PelError.h"
#include "core/settings/PreferencesAccess.h"
#include "core/ui/AppNotice.h"
#include "core/ui/CardList.h"
#include "core/ui/AwaitedDialog.h"
#include "core/ui/ContentDialog.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitIcons.h"
#include "core/ui/NoticeBar.h"
#include "core/ui/SelectableRows.h"
#include "core/ui/SettingsPieces.h"
#include "database/access/AppDatabase.h"
#include "database/access/TableWatch.h"
#include "database/queries/StorageReads.h"
#include "jobs/cleanup/CleanupTexts.h"
#include "jobs/cleanup/TrashService.h"
#include "media/transcode/PreservedOriginals.h"
#include "media/transcode/TranscodeQueueService.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace pel {

namespace preserved_page_detail {

// These ids go into the CardButton entries built by cardRow() and come back as hit.button in the
// delegate's hit handler, so they must stay distinct. An id the handler does not know falls
// through its chain and does nothing.
constexpr int kKeepButton = 1;
constexpr int kRestoreButton = 2;
constexpr int kDeleteButton = 3;

// One spelling of the id serves both as the key in m_selection and as CardRow::key, so id 42 is
// "42" in both places. Selection marks would miss their cards if the two were built differently.
QString rowKeyOf(qint64 id)
{
    return QString::number(id);
}

}  // namespace preserved_page_detail

using preserved_page_detail::kDeleteButton;
using preserved_page_detail::kKeepButton;
using preserved_page_detail::kRestoreButton;
using preserved_page_detail::rowKeyOf;

// Builds the widgets, connects them, draws once and only then starts the table watch. The watch
// drives load(), load() fills m_rows, and rebuild() turns the page's state into widgets. The
// buttons start coroutines that change the registry through m_links.service and then ask the watch
// for a new load instead of editing m_rows themselves. The database link is dereferenced here, so
// it must be set.
PreservedOriginalsPage::PreservedOriginalsPage(PreservedOriginalsPageLinks links, QWidget* parent)
    : QWidget(parent), m_links(std::move(links))
{
    setObjectName(QStringLiteral("pelPreservedOriginalsPage"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* inner = new QWidget;
    // The shortcut widget is given the whole content widget, and it is what goes into the outer
    // layout. Its two callbacks are the same methods that the select-all box and the Clear button
    // use, so keyboard and mouse lead to the same selection state.
    auto* shortcuts = new SelectAllShortcuts([this] { selectAll(); }, [this] { clearSelection(); }, inner, this);
    outer->addWidget(shortcuts);
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(8);

    auto* header = new QHBoxLayout;
    auto* headIcon = new QLabel(inner);
    headIcon->setPixmap(kitIconPixmap(QStringLiteral("folder"), palette().color(QPalette::Highlight), 20));
    m_count = cleanupLabel(QString(), inner, false, QFont::DemiBold);
    m_size = cleanupLabel(QString(), inner, false, QFont::DemiBold);
    m_size->setWordWrap(false);
    m_scan = new KitButton(QStringLiteral("Scan now"), KitButton::Kind::Standard, inner);
    m_scan->setObjectName(QStringLiteral("preserved-scan-now"));
    m_scan->setIcon(kitIcon(QStringLiteral("search"), palette().color(QPalette::ButtonText), 14));
    m_scan->setToolTip(QStringLiteral("Scan _originals/ folders for files that pre-date the registry"));
    m_scan->setDesignFontSize(11);
    header->addWidget(headIcon);
    header->addWidget(m_count, 1);
    header->addWidget(m_size);
    header->addWidget(m_scan);
    column->addLayout(header);

    auto* explanation = cleanupLabel(
        QStringLiteral("Cleanup reclaims disk space from leftovers PEL created — the backup copies of your original "
                       "files kept when transcoding or renaming, listed below. They're safe to delete once you're "
                       "happy with the results. Library entries that point at missing files aren't shown here."),
        inner, true);
    QFont small = explanation->font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    explanation->setFont(small);
    column->addWidget(explanation);

    m_cards = new CardList(true, inner);
    m_cards->selectAllBox()->setObjectName(QStringLiteral("preserved-select-all"));
    m_cards->selectAllBox()->setToolTip(QStringLiteral("Select every preserved original (Ctrl+A)"));
    m_keepSelected = new KitButton(QStringLiteral("Keep forever"), KitButton::Kind::Standard);
    m_keepSelected->setObjectName(QStringLiteral("preserved-keep-selected"));
    m_restoreSelected = new KitButton(QStringLiteral("Restore selected"), KitButton::Kind::Standard);
    m_restoreSelected->setObjectName(QStringLiteral("preserved-restore-selected"));
    m_deleteSelected = new KitButton(QStringLiteral("Delete selected"), KitButton::Kind::Accent);
    m_deleteSelected->setObjectName(QStringLiteral("preserved-delete-selected"));
    m_clearSelection = new KitButton(QStringLiteral("Clear"), KitButton::Kind::Standard);
    for (KitButton* b : {m_keepSelected, m_restoreSelected, m_deleteSelected, m_clearSelection})
        m_cards->addSelectAction(b);

    m_cards->setLoadingRing();
    m_errorState = new QWidget;
    auto* errorColumn = new QVBoxLayout(m_errorState);
    errorColumn->setContentsMargins(0, 0, 0, 0);
    m_errorText = cleanupLabel(QString(), m_errorState);
    m_errorText->setObjectName(QStringLiteral("preserved-load-error"));
    m_errorText->setStyleSheet(QStringLiteral("color: #D32F2F;"));
    errorColumn->addWidget(m_errorText);
    errorColumn->addStretch(1);
    // The error text is a state of its own in the card list, next to loading, empty and list.
    // rebuild() switches to it by passing this pointer to showState(), after filling in
    // m_errorText.
    m_cards->addState(m_errorState);
    auto* emptyState = new QWidget;
    auto* emptyColumn = new QVBoxLayout(emptyState);
    auto* empty = new EmptyStateView(
        QStringLiteral("folder"), QString(),
        QStringLiteral("No preserved originals tracked yet. Run a transcode that archives the source file, or "
                       "run the retroactive scan to pick up files in existing _originals/ folders."),
        nullptr, emptyState);
    empty->setObjectName(QStringLiteral("preserved-empty-state"));
    emptyColumn->addStretch(1);
    emptyColumn->addWidget(empty);
    emptyColumn->addStretch(2);
    m_cards->setEmptyState(emptyState);
    m_cards->view()->setObjectName(QStringLiteral("preserved-list"));
    column->addWidget(m_cards, 1);
    connect(m_cards->delegate(), &CardDelegate::hit, this,
            [this](int row, CardHit hit, Qt::KeyboardModifiers modifiers) {
                // rebuild() leaves the card model as it was while the page is loading, failed or
                // empty, so the model can hold more rows than m_rows. The check keeps a row number
                // from such a model out of the lookup below.
                if (row < 0 || row >= m_rows.size())
                    return;
                // Taken as a copy, since the single-row coroutines wait for dialogs and a reload
                // can replace m_rows in the meantime. They take the row by value for the same
                // reason.
                const db::PreservedOriginal chosen = m_rows[row];
                const QString key = rowKeyOf(chosen.id);
                const bool shift = modifiers & Qt::ShiftModifier;
                if (hit.kind == CardHit::Kind::check) {
                    m_selection.checkBox(rowKeys(), key, shift);
                    rebuild();
                } else if (hit.kind == CardHit::Kind::row) {
                    // Meta counts as Control here, so either key makes the click a toggling one in
                    // RowSelection.
                    clickRow(key, shift, modifiers & (Qt::ControlModifier | Qt::MetaModifier));
                } else if (hit.button == kKeepButton) {
                    toggleKeepForever(chosen);
                } else if (hit.button == kRestoreButton) {
                    restoreOne(chosen);
                } else if (hit.button == kDeleteButton) {
                    deleteOne(chosen);
                }
            });

    connect(m_scan, &QPushButton::clicked, this, [this] { scanNow(); });
    // The checked state sent with the signal is not used. The selection is changed through
    // selectAll(), and rebuild() then hands the selected and total counts back to the card list.
    connect(m_cards->selectAllBox(), &QCheckBox::clicked, this, [this] { selectAll(); });
    connect(m_keepSelected, &QPushButton::clicked, this, [this] {
        // A mixed selection is marked as a whole: with one kept and one unkept row anyNotKept is
        // true and both get the flag. The flag is dropped only when each selected row already has
        // it. rebuild() uses the same test for the button's text, and the two must agree or the
        // button would do the opposite of what it says.
        bool anyNotKept = false;
        for (const db::PreservedOriginal& r : selectedRows())
            anyNotKept = anyNotKept || !r.userMarkedKeep;
        setKeepForeverSelected(anyNotKept);
    });
    connect(m_restoreSelected, &QPushButton::clicked, this, [this] { restoreSelected(); });
    connect(m_deleteSelected, &QPushButton::clicked, this, [this] { deleteSelected(); });
    connect(m_clearSelection, &QPushButton::clicked, this, [this] { clearSelection(); });

    // Puts texts, buttons and the shown state in line with the members before the first result
    // arrives.
    rebuild();
    m_watch =
        std::make_unique<db::TableWatch>(*m_links.database, db::tables::preservedOriginals, [this] { return load(); });
    // A failed load keeps the old m_rows and records the error, which countLine(), totalSizeLine()
    // and rebuild() check before they look at the rows. m_loading has to be cleared too, because
    // loading is tested before the error and would hide it. The next successful load() resets
    // m_error.
    connect(m_watch.get(), &db::TableWatch::loadFailed, this, [this](const QString& error) {
        m_error = error;
        m_loading = false;
        rebuild();
    });
    // Started last, so that the failure handler is connected and the widgets used by rebuild()
    // exist when the first load reports back.
    m_watch->start();
}

QWidget* PreservedOriginalsPage::noticeHost() const
{
    return m_cards->noticeHost();
}

CardListModel* PreservedOriginalsPage::model() const
{
    return m_cards->model();
}

// The flag is shared with the running coroutines, each of which holds its own copy of the pointer.
// It therefore outlives the page, and a coroutine that resumes later reads false and leaves the
// page's members alone.
PreservedOriginalsPage::~PreservedOriginalsPage()
{
    *m_alive = false;
}

// Counts the rows for each sourceFeature and appends the counts to the total. Rows from A, B and A
// give "3 preserved original(s) — A: 2 • B: 1"; an empty list gives only the total, without the
// dash.
QString PreservedOriginalsPage::countLineText(const QList<db::PreservedOriginal>& rows)
{
    QString text = QStringLiteral("%1 preserved original(s)").arg(rows.size());
    if (rows.isEmpty())
        return text;
    // QHash has no dependable order, so the list remembers the order in which the sources first
    // appear. Without it the parts of the line could change places between runs.
    QStringList order;
    QHash<QString, int> counts;
    for (const db::PreservedOriginal& r : rows) {
        if (!counts.contains(r.sourceFeature))
            order << r.sourceFeature;
        ++counts[r.sourceFeature];
    }
    QStringList parts;
    for (const QString& source : order)
        parts << source + QStringLiteral(": ") + QString::number(counts.value(source));
    return text + QStringLiteral(" — ") + parts.join(QStringLiteral(" • "));
}

// Rounds down to one unit, and days start only at two: 47 hours gives "47h ago" and 48 hours gives
// "2d ago". Below one hour it is minutes, so 59 seconds reads "0m ago".
QString PreservedOriginalsPage::ageText(const QDateTime& createdAt, const QDateTime& now)
{
    // A creation time ahead of the clock would give a negative age; it is raised to zero and shown
    // as "0m ago".
    const qint64 secs = std::max<qint64>(0, createdAt.secsTo(now));
    const qint64 d = secs / 86400;
    const qint64 h = secs / 3600;
    if (d >= 2)
        return QStringLiteral("%1d ago").arg(d);
    if (h >= 1)
        return QStringLiteral("%1h ago").arg(h);
    return QStringLiteral("%1m ago").arg(secs / 60);
}

// False when both paths name the same place, since there is then nothing to put back. Relative
// paths are made absolute before the comparison, but symbolic links are not resolved, so this
// compares path text and not file identity.
bool PreservedOriginalsPage::canRestore(const db::PreservedOriginal& row)
{
    return QFileInfo(row.originalPath).absoluteFilePath() != QFileInfo(row.preservedPath).absoluteFilePath();
}

// Loading wins over an error, and an error wins over the rows. rebuild() picks the visible state
// in the same order, which keeps the header and the list from telling different things.
QString PreservedOriginalsPage::countLine() const
{
    if (m_loading)
        return QStringLiteral("Loading…");
    if (m_error)
        return QStringLiteral("Could not count the preserved originals: ") + *m_error;
    return countLineText(m_rows);
}

QString PreservedOriginalsPage::totalSizeLine() const
{
    // While loading or after an error, m_rows may be empty or left from an earlier load, so no
    // size is given instead of a misleading one.
    if (m_loading || m_error)
        return {};
    qint64 total = 0;
    for (const db::PreservedOriginal& r : m_rows)
        total += r.sizeBytes;
    return formatBytes(total);
}

// Asks the watch for a load instead of calling load() directly, so that a failure arrives through
// loadFailed and is shown in the page. The watch is created at the end of the constructor; a call
// before that does nothing.
void PreservedOriginalsPage::reloadNow()
{
    if (m_watch)
        m_watch->requestLoad();
}

// Reads the rows, replaces m_rows, drops vanished rows from the selection and redraws. Nothing is
// caught here: an exception leaves m_rows, m_error and the selection as they were, and the watch's
// loadFailed signal takes over.
QCoro::Task<> PreservedOriginalsPage::load()
{
    // Copied before the first wait, because m_alive itself is a member and cannot be read once the
    // page is gone. After each wait the local copy is tested before a member is touched.
    const std::shared_ptr<bool> alive = m_alive;
    // Failures reach the watch, which shows them in place.
    QList<db::PreservedOriginal> rows = co_await db::preservedOriginalsNewestFirst(*m_links.database);
    if (!*alive)
        co_return;
    m_rows = std::move(rows);
    m_error.reset();
    m_loading = false;
    // Rows that left the registry leave the selection with it.
    const QStringList keys = rowKeys();
    // Must come after m_rows is replaced, as rowKeys() reads it. A smaller number of visible keys
    // than selected keys means that a selected row has gone. If the numbers match, the selection
    // object is left untouched, anchor included.
    const QStringList kept = m_selection.visibleSelected(keys);
    if (kept.size() != m_selection.keys().size()) {
        // The selection is built anew by Control clicks on the surviving keys, which moves the
        // anchor to the last one clicked. With 1, 2 and 3 selected, the anchor on 1 and row 3
        // gone, the loop selects 1 and 2 and ends with the anchor on 2. The two extra clicks on 1
        // bring the anchor back and leave 1 selected.
        const std::optional<QString> anchor = m_selection.anchor();
        RowSelection pruned;
        for (const QString& k : kept)
            pruned.click(keys, k, false, true);
        // Toggling twice leaves the anchor's own state and keeps it the anchor.
        if (anchor && keys.contains(*anchor)) {
            pruned.click(keys, *anchor, false, true);
            pruned.click(keys, *anchor, false, true);
        }
        m_selection = pruned;
    }
    rebuild();
}

QStringList PreservedOriginalsPage::rowKeys() const
{
    QStringList keys;
    keys.reserve(m_rows.size());
    for (const db::PreservedOriginal& r : m_rows)
        keys << rowKeyOf(r.id);
    return keys;
}

void PreservedOriginalsPage::clickRow(const QString& key, bool shift, bool control)
{
    m_selection.click(rowKeys(), key, shift, control);
    rebuild();
}

void PreservedOriginalsPage::selectAll()
{
    m_selection.setAll(rowKeys());
    rebuild();
}

void PreservedOriginalsPage::clearSelection()
{
    m_selection.clear();
    rebuild();
}

// Walks m_rows and not the selection keys, so the result is in list order and a key without a row
// adds nothing.
QList<db::PreservedOriginal> PreservedOriginalsPage::selectedRows() const
{
    QList<db::PreservedOriginal> out;
    for (const db::PreservedOriginal& r : m_rows)
        if (m_selection.contains(rowKeyOf(r.id)))
            out << r;
    return out;
}

// Without preferences the trash counts as on. The dialog texts and the in-the-way sentence for a
// restore follow this answer.
bool PreservedOriginalsPage::trashOn() const
{
    return !m_links.preferences || TrashService::isEnabled(*m_links.preferences);
}

// Turns one registry row into a card: the path, a line of facts and three buttons. It reads only
// the row, the given time, the palette and m_busyIds, and it leaves the selection out, which
// rebuild() applies separately through setMarks().
CardRow PreservedOriginalsPage::cardRow(const db::PreservedOriginal& row, const QDateTime& now) const
{
    // Only actOnRow() fills m_busyIds, so this covers single-row deletes and restores. A batch
    // shows itself through m_batchBusy on the selection buttons instead.
    const bool busy = m_busyIds.contains(row.id);
    // Lightness runs from 0 to 255, so a window colour below the middle is treated as a dark theme
    // and gets the paler red for the delete icon.
    const bool dark = palette().color(QPalette::Window).lightness() < 128;
    CardRow card;
    card.key = rowKeyOf(row.id);
    card.lines << CardLine::of(row.preservedPath, CardSpan::Look::mono, 1, Qt::ElideMiddle);
    CardLine facts;
    facts.spans << CardSpan{row.sourceFeature, CardSpan::Look::accent, std::nullopt, true}
                << CardSpan{formatBytes(row.sizeBytes), CardSpan::Look::muted, std::nullopt, false}
                << CardSpan{ageText(row.createdAt, now), CardSpan::Look::muted, std::nullopt, false};
    if (row.userMarkedKeep)
        facts.spans << CardSpan{QStringLiteral("keep forever"), CardSpan::Look::body, QColor("#C77700"), true};
    card.lines << facts;
    if (busy)
        card.busyText = QStringLiteral("Working…");
    card.buttons << CardButton{kKeepButton,
                               {},
                               QStringLiteral("shield"),
                               row.userMarkedKeep ? std::optional<QColor>(palette().color(QPalette::Highlight))
                                                  : std::optional<QColor>(palette().color(QPalette::PlaceholderText)),
                               row.userMarkedKeep ? QStringLiteral("Drop the keep-forever flag")
                                                  : QStringLiteral("Keep this file forever (skip auto-purge)"),
                               !busy}
                 << CardButton{kRestoreButton,
                               {},
                               QStringLiteral("refresh"),
                               std::nullopt,
                               canRestore(row)
                                   ? QStringLiteral("Restore: replace %1 with this copy").arg(row.originalPath)
                                   : QStringLiteral("This copy is already at its original place"),
                               !busy && canRestore(row)}
                 << CardButton{kDeleteButton,
                               {},
                               QStringLiteral("trash"),
                               dark ? QColor("#EF9A9A") : QColor("#D32F2F"),
                               QStringLiteral("Delete this preserved original now"),
                               !busy};
    return card;
}

// Redraws the whole page from the members and emits changed() at the end. Code that alters m_rows,
// m_selection, m_error, m_loading, m_busyIds or m_batchBusy has to call it afterwards, since
// nothing else carries those changes to the widgets.
void PreservedOriginalsPage::rebuild()
{
    m_count->setText(countLine());
    m_count->setForegroundRole(m_error ? QPalette::BrightText : QPalette::WindowText);
    if (m_error)
        m_count->setStyleSheet(QStringLiteral("color: #D32F2F;"));
    else
        m_count->setStyleSheet(QString());
    m_size->setText(totalSizeLine());

    const QStringList keys = rowKeys();
    const QList<db::PreservedOriginal> chosen = selectedRows();
    m_cards->selectBar()->setVisible(!m_loading && !m_error && !m_rows.isEmpty());
    m_cards->setSelectionCount(int(chosen.size()), int(keys.size()));
    // Same rule as in the button's click handler: one unkept row is enough for the button to offer
    // keeping. With nothing selected the text becomes "Drop keep forever", but the button is
    // hidden then.
    bool anyNotKept = false;
    for (const db::PreservedOriginal& r : chosen)
        anyNotKept = anyNotKept || !r.userMarkedKeep;
    m_keepSelected->setText(anyNotKept ? QStringLiteral("Keep forever") : QStringLiteral("Drop keep forever"));
    m_keepSelected->setToolTip(anyNotKept ? QStringLiteral("Keep the selected files forever (skip auto-purge)")
                                          : QStringLiteral("Drop the keep-forever flag from the selected files"));
    // A running batch disables the three buttons that would start another one. Clear stays usable,
    // because the batch works on its own list of ids and does not read the selection again.
    for (KitButton* b : {m_keepSelected, m_restoreSelected, m_deleteSelected, m_clearSelection}) {
        b->setVisible(!chosen.isEmpty());
        b->setEnabled(!m_batchBusy || b == m_clearSelection);
    }

    if (m_loading) {
        m_cards->showState(CardList::Shown::loading);
    } else if (m_error) {
        m_errorText->setText(QStringLiteral("Could not load the preserved originals: ") + *m_error);
        m_cards->showState(m_errorState);
    } else if (m_rows.isEmpty()) {
        m_cards->showState(CardList::Shown::empty);
    } else {
        // The time is read once, so the ages in one redraw are all measured from the same moment.
        // m_links.now can supply the clock; without it the system time is used.
        const QDateTime now = m_links.now ? m_links.now() : QDateTime::currentDateTime();
        QList<CardRow> cards;
        cards.reserve(m_rows.size());
        for (const db::PreservedOriginal& r : m_rows)
            cards << cardRow(r, now);
        // A repaint keeps the place in the list; a new list of rows is laid out again.
        if (cards.size() == m_cards->model()->rows().size())
            for (int i = 0; i < cards.size(); ++i)
                m_cards->model()->replaceRow(i, std::move(cards[i]));
        else
            m_cards->model()->reset(std::move(cards));
        // Applied after the rows are in place and on each redraw of the list, because the cards
        // themselves carry no selection state.
        m_cards->model()->setMarks(&m_selection.keys(), false);
        m_cards->showState(CardList::Shown::list);
    }
    emit changed();
}

void PreservedOriginalsPage::showBar(bool success, const QString& title, const QString& text)
{
    showCleanupBar(*m_cards, QStringLiteral("preserved-notice"), success, title, text);
}

// Tells the outcome of a batch. Without failures the page's own bar says, for example, "Deleted 1
// file". With 3 done and 2 failed an app notice says "2 of 5 files could not be deleted" and
// "Deleted 3. The rest were left where they are."; with none done the second sentence becomes
// "They were left where they are."
void PreservedOriginalsPage::reportPartialFailure(const CleanupBatchResult& result, const QString& verb,
                                                  const QString& doneLabel)
{
    const int d = result.done;
    if (result.failures.isEmpty()) {
        showBar(true, QStringLiteral("%1 %2 file%3").arg(doneLabel).arg(d).arg(d == 1 ? "" : "s"), QString());
        return;
    }
    const int f = int(result.failures.size());
    const QString title = QStringLiteral("%1 of %2 files could not be %3").arg(f).arg(d + f).arg(verb);
    const QString next = d > 0 ? QStringLiteral("%1 %2. The rest were left where they are.").arg(doneLabel).arg(d)
                               : QStringLiteral("They were left where they are.");
    QList<std::optional<QString>> reasons;
    for (const QString& r : result.failures)
        reasons << r;
    postAppNotice(this, title, next, summarizeFailureReasons(reasons), 8000);
}

QCoro::Task<bool> PreservedOriginalsPage::confirm(QString title, QString text, QString button)
{
    return confirmCleanup(this, m_links.confirm, std::move(title), std::move(text), std::move(button));
}

// Without an authorizeDeletion link there is nothing to ask and the action goes ahead. Otherwise
// the answer is passed on as it is, and the callers stop on false before they touch a file.
QCoro::Task<bool> PreservedOriginalsPage::pinAllows(QString message, QString refusalTitle)
{
    if (!m_links.authorizeDeletion)
        co_return true;
    const bool allowed = co_await m_links.authorizeDeletion(this, message, refusalTitle);
    co_return allowed;
}

// Shared frame for the three selection actions: it sets the busy flag, runs the item once per id
// through runCleanupBatch() and clears the flag again. The item returns a reason when a row was
// not handled, or nullopt. An exception from the batch reaches the caller after the flag is
// cleared.
QCoro::Task<CleanupBatchResult> PreservedOriginalsPage::runBatch(
    QList<db::PreservedOriginal> rows, std::function<QCoro::Task<std::optional<QString>>(qint64 id)> item,
    QString title, QString verb)
{
    // Set before the redraw and before the first wait, so that the batch buttons are disabled by
    // the time the user can click again.
    m_batchBusy = true;
    rebuild();
    const std::shared_ptr<bool> alive = m_alive;
    // Only the ids are carried on, so the batch does not depend on m_rows, which a reload may
    // replace while it runs.
    QList<qint64> ids;
    for (const db::PreservedOriginal& r : rows)
        ids << r.id;
    std::function<QCoro::Task<std::optional<QString>>(int)> action = [ids, item](int index) {
        return item(ids.at(index));
    };
    CleanupBatchResult result;
    // The exception is held so that success and failure pass through the same reset below.
    // Rethrowing at once would leave m_batchBusy set and the batch buttons disabled for good.
    std::exception_ptr failure;
    try {
        result = co_await runCleanupBatch(m_links.processing, int(ids.size()), std::move(action), title, verb);
    } catch (...) {
        failure = std::current_exception();
    }
    if (*alive) {
        m_batchBusy = false;
        rebuild();
    }
    if (failure)
        std::rethrow_exception(failure);
    co_return result;
}

namespace preserved_page {

QString preservedCountText(int n)
{
    return QStringLiteral("%1 preserved original%2").arg(n).arg(n == 1 ? "" : "s");
}

// What happens to a file at the original place, by the trash setting.
QString inTheWaySentence(bool trash)
{
    return trash ? QStringLiteral("A file already there moves to the PEL trash, and Undo in Track Record puts it back.")
                 : QStringLiteral("A file already there is deleted for good, because the trash is turned off.");
}

}  // namespace preserved_page

// Snapshot of the selection, question, PIN, batch, report, reload, in that order. Each wait can
// outlast the page, so the alive flag is tested after each one, before the answer is used.
QCoro::Task<> PreservedOriginalsPage::deleteSelected()
{
    // Fixed before the dialogs open. The count in the question and the files acted on stay the
    // same even if the selection changes while the user decides.
    const QList<db::PreservedOriginal> chosen = selectedRows();
    if (chosen.isEmpty() || m_batchBusy)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    const int n = int(chosen.size());
    const QString label = preserved_page::preservedCountText(n);
    // Read once, so that the title, the body and the button text all describe the same outcome.
    const bool trash = trashOn();
    const QString title = trash ? QStringLiteral("Move %1 to the trash?").arg(label)
                                : QStringLiteral("Delete %1 permanently?").arg(label);
    const QString body =
        trash ? QStringLiteral(
                    "The selected files move to the PEL trash, and Undo in Track Record puts them back. They leave "
                    "this list. The current files they were kept for are not affected.")
              : QStringLiteral(
                    "The trash is turned off, so the selected files are deleted for good. This cannot be undone. "
                    "The current files they were kept for are not affected.");
    const QString button = trash ? QStringLiteral("Move to the trash") : QStringLiteral("Delete permanently");
    const bool yes = co_await confirm(title, body, button);
    if (!*alive || !yes)
        co_return;
    const bool allowed = co_await pinAllows(QStringLiteral("Enter your PIN or password to delete %1.").arg(label));
    if (!*alive || !allowed)
        co_return;
    PreservedOriginals* service = m_links.service;
    // Captures the service and not the page, so the items can go on without reading a member of a
    // page that was closed during the batch.
    std::function<QCoro::Task<std::optional<QString>>(qint64)> item =
        [service](qint64 id) -> QCoro::Task<std::optional<QString>> {
        co_await service->remove(id);
        co_return std::nullopt;
    };
    try {
        const CleanupBatchResult result = co_await runBatch(
            chosen, std::move(item),
            QStringLiteral("Deleting ") + fileCountText(n) + QStringLiteral(" from preserved originals"),
            QStringLiteral("deleted"));
        if (!*alive)
            co_return;
        reportPartialFailure(result, QStringLiteral("deleted"), QStringLiteral("Deleted"));
    } catch (const std::exception& error) {
        if (*alive)
            postAppNotice(this, QStringLiteral("The batch stopped part of the way"), std::nullopt, errorText(error));
    }
    // Reached after a stopped batch as well, because some of the files may already have been
    // removed and must leave the list.
    if (*alive)
        reloadNow();
}

// Follows the order of deleteSelected(), but warns about files that stand at the original places.
// It also has two outcomes of its own: copies that are already in place, and restores that could
// not be written to Track Record.
QCoro::Task<> PreservedOriginalsPage::restoreSelected()
{
    const QList<db::PreservedOriginal> chosen = selectedRows();
    if (chosen.isEmpty() || m_batchBusy)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    const int n = int(chosen.size());
    const QString label = fileCountText(n);
    const bool trash = trashOn();
    const bool yes = co_await confirm(QStringLiteral("Restore %1?").arg(label),
                                      QStringLiteral("Each selected preserved copy goes back to where its original "
                                                     "was. ") +
                                          preserved_page::inTheWaySentence(trash) +
                                          QStringLiteral(" The preserved copies leave this list."),
                                      QStringLiteral("Restore ") + label);
    if (!*alive || !yes)
        co_return;
    const bool allowed = co_await pinAllows(
        QStringLiteral("Restoring replaces the files at their original places. Enter your PIN or password to go "
                       "ahead."),
        QStringLiteral("Nothing was restored"));
    if (!*alive || !allowed)
        co_return;
    PreservedOriginals* service = m_links.service;
    // The item is copied and moved on its way into the batch, so a plain captured int would be
    // counted up in a copy. The shared counter can still be read here when the batch is done.
    auto unrecorded = std::make_shared<int>(0);
    // Worked out from the snapshot beforehand, so the item needs neither the page nor the rows. An
    // id that is not in the hash reads as false and would be refused, not restored.
    QHash<qint64, bool> restorable;
    for (const db::PreservedOriginal& r : chosen)
        restorable.insert(r.id, canRestore(r));
    std::function<QCoro::Task<std::optional<QString>>(qint64)> item =
        [service, unrecorded, restorable](qint64 id) -> QCoro::Task<std::optional<QString>> {
        if (!restorable.value(id))
            co_return QStringLiteral("the copy is already at its original place");
        // False means the file was restored but the change was not recorded. The row therefore
        // still counts as handled, and only the counter for the warning below goes up.
        const bool recorded = co_await service->restore(id);
        if (!recorded)
            ++*unrecorded;
        co_return std::nullopt;
    };
    try {
        const CleanupBatchResult result = co_await runBatch(
            chosen, std::move(item), QStringLiteral("Restoring ") + label + QStringLiteral(" from preserved originals"),
            QStringLiteral("restored"));
        if (!*alive)
            co_return;
        reportPartialFailure(result, QStringLiteral("restored"), QStringLiteral("Restored"));
        // Shown apart from the batch result, since these files did go back to their places and
        // only the way to undo it is lacking.
        if (*unrecorded > 0)
            showBar(false,
                    QStringLiteral("%1 restore%2 not saved to Track Record")
                        .arg(*unrecorded)
                        .arg(*unrecorded == 1 ? "" : "s"),
                    QStringLiteral("Those cannot be undone from inside the app."));
    } catch (const std::exception& error) {
        if (*alive)
            postAppNotice(this, QStringLiteral("The batch stopped part of the way"), std::nullopt, errorText(error));
    }
    if (*alive)
        reloadNow();
}

// Runs without a question or a PIN, as the flag can be set back by the same button. The single
// value given by the caller goes to each selected row, whatever flag the row had before.
QCoro::Task<> PreservedOriginalsPage::setKeepForeverSelected(bool keep)
{
    const QList<db::PreservedOriginal> chosen = selectedRows();
    if (chosen.isEmpty() || m_batchBusy)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    const int n = int(chosen.size());
    PreservedOriginals* service = m_links.service;
    std::function<QCoro::Task<std::optional<QString>>(qint64)> item =
        [service, keep](qint64 id) -> QCoro::Task<std::optional<QString>> {
        co_await service->markKeep(id, keep);
        co_return std::nullopt;
    };
    const QString title = keep ? QStringLiteral("Keeping ") + fileCountText(n) + QStringLiteral(" forever")
                               : QStringLiteral("Dropping keep-forever on ") + fileCountText(n);
    try {
        const CleanupBatchResult result = co_await runBatch(chosen, std::move(item), title, QStringLiteral("changed"));
        if (!*alive)
            co_return;
        reportPartialFailure(result, QStringLiteral("changed"), QStringLiteral("Changed"));
    } catch (const std::exception& error) {
        if (*alive)
            postAppNotice(this, QStringLiteral("The keep-forever flags could not be changed"), std::nullopt,
                          errorText(error));
    }
    if (*alive)
        reloadNow();
}

// Asks, checks the PIN and leaves the removal to actOnRow(). The row comes by value because a
// reference could be dangling after the first wait.
QCoro::Task<> PreservedOriginalsPage::deleteOne(db::PreservedOriginal row)
{
    if (m_busyIds.contains(row.id))
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    const bool trash = trashOn();
    // The number of days appears only in the question. Without preferences it says 30, to go with
    // trashOn(), which then answers yes.
    const qint64 days = m_links.preferences ? TrashService::retentionDays(*m_links.preferences) : 30;
    const QString name = QFileInfo(row.preservedPath).fileName();
    const QString sentence =
        QStringLiteral("It leaves this list. The current file at %1 is not affected.").arg(row.originalPath);
    const QString body =
        trash ? QStringLiteral(
                    "\"%1\" moves to the PEL trash in its library folder and stays there for %2 days. Undo "
                    "in Track Record puts it back before then. %3")
                    .arg(name)
                    .arg(days)
                    .arg(sentence)
              : QStringLiteral(
                    "\"%1\" will be deleted for good, because the trash is turned off in Settings → "
                    "Storage & Backups. %2")
                    .arg(name, sentence);
    const bool yes = co_await confirm(removeOneTitle(trash), body, removeOneButton(trash));
    if (!*alive || !yes)
        co_return;
    const bool allowed = co_await pinAllows(QStringLiteral("Enter your PIN or password to delete %1.").arg(name));
    // Tested again because the same row can be started a second time while the dialogs are open.
    // Without this, two actions could run on one file.
    if (!*alive || !allowed || m_busyIds.contains(row.id))
        co_return;
    PreservedOriginals* service = m_links.service;
    const qint64 id = row.id;
    const std::function<QCoro::Task<>()> removing = [service, id]() -> QCoro::Task<> { co_await service->remove(id); };
    co_await actOnRow(id, removing, QStringLiteral("Could not delete ") + name,
                      QStringLiteral("It was left where it is. Check that no other program has it open, then try "
                                     "again."));
}

// Runs one action with its row marked busy, which disables the card's buttons and shows
// "Working…". A failure is posted as a notice and does not reach the caller. In both cases the row
// is freed and the list is loaded again.
QCoro::Task<> PreservedOriginalsPage::actOnRow(qint64 id, std::function<QCoro::Task<>()> action, QString failedTitle,
                                               QString failedText)
{
    const std::shared_ptr<bool> alive = m_alive;
    m_busyIds.insert(id);
    rebuild();
    try {
        // A coroutine lambda keeps its captures in the function object and not in its own frame.
        // The action is a by-value parameter, so the object lives until this wait is over.
        co_await action();
    } catch (const std::exception& error) {
        if (*alive)
            postAppNotice(this, failedTitle, failedText, errorText(error));
    }
    if (!*alive)
        co_return;
    // Freed before the redraw, so the buttons work again at once and do not depend on the reload
    // succeeding.
    m_busyIds.remove(id);
    rebuild();
    reloadNow();
}

// Refuses a busy row and a copy that is already in place before it asks anything. The card
// disables the button in both cases, but the check here also holds for a click on a card drawn
// earlier.
QCoro::Task<> PreservedOriginalsPage::restoreOne(db::PreservedOriginal row)
{
    if (m_busyIds.contains(row.id) || !canRestore(row))
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    const bool trash = trashOn();
    const bool yes = co_await confirm(
        QStringLiteral("Restore preserved original?"),
        QStringLiteral("This puts the preserved copy:\n\n") + row.preservedPath + QStringLiteral("\n\nback at:\n\n") +
            row.originalPath + QStringLiteral("\n\n") + preserved_page::inTheWaySentence(trash) +
            QStringLiteral(" The preserved copy leaves this list. A converted copy with a different name is not "
                           "touched."),
        QStringLiteral("Restore"));
    if (!*alive || !yes)
        co_return;
    const bool allowed =
        co_await pinAllows(QStringLiteral("Restoring replaces the file at %1. Enter your PIN or password to go ahead.")
                               .arg(row.originalPath),
                           QStringLiteral("Nothing was restored"));
    if (!*alive || !allowed || m_busyIds.contains(row.id))
        co_return;
    const QString name = QFileInfo(row.originalPath).fileName();
    PreservedOriginals* service = m_links.service;
    const qint64 id = row.id;
    // Unlike the delete action this one needs the page, for the bar, so it captures the alive flag
    // along with it and tests the flag after the restore. An unrecorded restore is a success with
    // a warning, and it does not go the way of an exception.
    const std::function<QCoro::Task<>()> restoring = [this, alive, service, id, name]() -> QCoro::Task<> {
        const bool recorded = co_await service->restore(id);
        if (*alive && !recorded)
            showBar(false, QStringLiteral("Restored ") + name,
                    QStringLiteral("The change could not be saved to Track Record, so it cannot be undone from inside "
                                   "the app."));
    };
    co_await actOnRow(id, restoring, QStringLiteral("Could not restore ") + name,
                      QStringLiteral("Both files were left where they are. Check that no other program has them "
                                     "open, then try again."));
}

// Writes the opposite of the flag in the row as it was when clicked. The row is not marked busy,
// so the card stays as it is until the reload brings the stored value; the reload follows a
// failure too.
QCoro::Task<> PreservedOriginalsPage::toggleKeepForever(db::PreservedOriginal row)
{
    if (m_busyIds.contains(row.id))
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    try {
        co_await m_links.service->markKeep(row.id, !row.userMarkedKeep);
    } catch (const std::exception& error) {
        if (*alive)
            postAppNotice(this, QStringLiteral("Could not change the keep-forever flag"), std::nullopt,
                          errorText(error));
    }
    if (*alive)
        reloadNow();
}

// Looks for files the registry does not know yet, reloads the list and reports the number. A
// failed scan ends in a notice, without a reload or a result dialog.
QCoro::Task<> PreservedOriginalsPage::scanNow()
{
    const std::shared_ptr<bool> alive = m_alive;
    QString message;
    try {
        const int n = co_await m_links.service->scanOriginalsFolders();
        message = n > 0 ? QStringLiteral(
                              "Registered %1 file(s) found in _originals/ folders. They will appear in "
                              "the list above.")
                              .arg(n)
                        : QStringLiteral("No new preserved originals found. The list is up to date.");
    } catch (const std::exception& error) {
        if (*alive)
            postAppNotice(this, QStringLiteral("The scan could not complete"),
                          QStringLiteral("Try again. If it keeps failing, check that the library folder is "
                                         "reachable."),
                          errorText(error));
        co_return;
    }
    if (!*alive)
        co_return;
    // Requested before the result is shown, because the message sends the user to the list and the
    // wait for the dialog may be long.
    reloadNow();
    // A linked handler takes the place of the built-in dialog. Nothing on the page is used after
    // either wait, so no further alive check follows.
    if (m_links.showScanResult) {
        co_await m_links.showScanResult(this, message);
        co_return;
    }
    auto* dialog = new ContentDialog(QStringLiteral("Scan complete"), window());
    ScopedDialog<ContentDialog> held(dialog);
    dialog->setContentText(message);
    dialog->setCloseButtonText(QStringLiteral("Close"));
    co_await askAwaited(dialog);
}

}  // namespace pel
