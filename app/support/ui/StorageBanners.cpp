// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/support/ui/StorageBanners.h"

#include "core/log/Log.h"
#include "core/types/PelError.h"
#include "core/ui/AppNotice.h"
#include "core/ui/AwaitedDialog.h"
#include "core/ui/ContentDialog.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitTheme.h"
#include "core/ui/NoticeBar.h"
#include "core/ui/ProgressRing.h"
#include "core/work/BackgroundJobGate.h"
#include "database/access/AppDatabase.h"
#include "database/queries/LibraryReads.h"
#include "database/access/TableWatch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace pel {

namespace {

// Builds three notice banners (media servers that can't be reached, library indexing, library
// entries whose files are missing) and the texts they show. Each banner gets its data through
// callbacks in a links struct, keeps the latest values in members, and turns them into one
// NoticeBar, hiding itself when there is nothing to report. A change normally drops the old bar
// and makes a new one; the indexing banner can also update its bar in place.
// MissingEntryCountsFeed reads two tables and signals when their combined counts change. The
// missing-entries banner also runs the removal flow: ask, schedule, then report the outcome.
void inkOnBar(QLabel* label, NoticeSeverity severity)
{
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, toQColor(NoticeBar::inkColor(severity)));
    label->setPalette(p);
}

// The label is made without a parent, so the caller must put it in a layout or hand it to a bar.
// Plain text matters because server names, folder names and error messages end up here: markup
// characters in them are shown as typed.
QLabel* barText(const QString& text, double points, NoticeSeverity severity)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont f = label->font();
    f.setPointSizeF(points);
    label->setFont(f);
    inkOnBar(label, severity);
    return label;
}

// A rebuilt bar replaces the old one later: it may hold the button whose click led here.
void dropBar(QVBoxLayout* layout, NoticeBar*& bar)
{
    // The bar is hidden and taken out of the layout at once because deleteLater() leaves it alive
    // until control returns to the event loop; otherwise old and new bar would show together for a
    // moment. The pointer comes in by reference and is nulled, so callers can test it to see
    // whether a bar exists.
    if (!bar)
        return;
    bar->hide();
    layout->removeWidget(bar);
    bar->deleteLater();
    bar = nullptr;
}

}  // namespace

// A count of 1 gives the singular wording without a number; 3 gives "Can't reach 3 media servers".
// Zero is not handled specially, and rebuild() returns before asking for a title when nothing is
// unreachable.
QString unreachableServersTitle(int count)
{
    return count == 1 ? QStringLiteral("Can't reach your media server")
                      : QStringLiteral("Can't reach ") + QString::number(count) + QStringLiteral(" media servers");
}

QString unreachableServersText(int count)
{
    return QStringLiteral("Matching, playback, and server sync stay unavailable until ") +
           (count == 1 ? QStringLiteral("it comes") : QStringLiteral("they come")) + QStringLiteral(" back online.");
}

QString unreachableServerLine(const QString& name, const std::optional<ServerFailureDiagnosis>& diagnosis)
{
    return name + QStringLiteral(" — ") + (diagnosis ? diagnosis->message : QStringLiteral("not responding."));
}

// The layout has to exist before the callbacks are registered: followConnections may deliver rows
// straight away, which runs setConnections() and rebuild(). The last rebuild() sets the first
// state even when no callback has fired yet.
MediaServerReachabilityBanner::MediaServerReachabilityBanner(ReachabilityBannerLinks links, QWidget* parent)
    : QWidget(parent), m_links(std::move(links))
{
    setObjectName(QStringLiteral("mediaServerReachabilityBanner"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(8, 6, 8, 0);
    if (m_links.followHealth)
        m_links.followHealth(this, [this] { rebuild(); });
    if (m_links.followConnections)
        m_links.followConnections(this, [this](QList<db::ServerConnectionRow> rows) { setConnections(rows); });
    connect(&KitTheme::current(), &KitTheme::changed, this, &MediaServerReachabilityBanner::rebuild);
    rebuild();
}

// The rows are kept, not just used once, because a health or theme change also rebuilds the bar
// and has to match servers to saved connections again.
void MediaServerReachabilityBanner::setConnections(QList<db::ServerConnectionRow> rows)
{
    m_connections = std::move(rows);
    rebuild();
}

void MediaServerReachabilityBanner::rebuild()
{
    // Without a healthState callback a default state is used, which lists no servers, so the
    // banner stays hidden.
    const servers::MediaServerHealthState state =
        m_links.healthState ? m_links.healthState() : servers::MediaServerHealthState();
    QStringList unreachable;
    // Only servers recorded with the value false are listed. One that has no entry in the map yet
    // does not count as unreachable.
    for (auto it = state.reachable.cbegin(); it != state.reachable.cend(); ++it)
        if (!it.value())
            unreachable.append(it.key());
    dropBar(m_layout, m_bar);
    // These buttons belong to the bar that was just dropped. Clearing the pointers here, before
    // the early return, keeps recheckButton() and setupLinks() from handing out widgets that are
    // about to be deleted.
    m_recheck = nullptr;
    m_setupLinks.clear();
    setVisible(!unreachable.isEmpty());
    if (unreachable.isEmpty())
        return;

    const NoticeSeverity severity = NoticeSeverity::Warning;
    const int count = int(unreachable.size());
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(barText(unreachableServersText(count), 12, severity));
    column->addSpacing(4);
    for (const QString& name : std::as_const(unreachable)) {
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("unreachableServerRow"));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(0);
        // A server can be marked unreachable without a recorded failure. The diagnosis is then
        // empty, the row falls back to its general wording, and checkSetup receives no diagnosis.
        const auto failure = state.failures.constFind(name);
        const std::optional<ServerFailureDiagnosis> diagnosis =
            failure == state.failures.cend() ? std::nullopt : std::optional<ServerFailureDiagnosis>(*failure);
        QLabel* text = barText(unreachableServerLine(name, diagnosis), 12, severity);
        line->addWidget(text, 1);
        line->addSpacing(8);
        auto* setup = new KitButton(QStringLiteral("Check setup"));
        setup->setObjectName(QStringLiteral("checkServerSetup"));
        setup->setFlat(true);
        QFont small = setup->font();
        small.setPointSizeF(12);
        setup->setFont(small);
        // Health results and saved connections are joined by server name. If no saved row has that
        // name, for example because the connections have not arrived yet, the button is shown
        // disabled and gets no click handler.
        const auto saved = std::find_if(m_connections.cbegin(), m_connections.cend(),
                                        [&](const db::ServerConnectionRow& r) { return r.name == name; });
        setup->setEnabled(saved != m_connections.cend() && bool(m_links.checkSetup));
        if (saved != m_connections.cend()) {
            // The click comes later, when the iterator into m_connections may no longer be valid,
            // so the handler captures its own copy of the row together with the diagnosis.
            const db::ServerConnectionRow connection = *saved;
            connect(setup, &QPushButton::clicked, this, [this, connection, diagnosis] {
                if (m_links.checkSetup)
                    m_links.checkSetup(this, connection, diagnosis);
            });
        }
        line->addWidget(setup, 0, Qt::AlignTop);
        m_setupLinks.append(setup);
        column->addWidget(row);
    }
    // The label and enabled state are fixed when the bar is built. The button becomes usable again
    // through the next rebuild(), once a health change reports that refreshing has ended.
    m_recheck = new KitButton(state.refreshing ? QStringLiteral("Checking…") : QStringLiteral("Recheck"));
    m_recheck->setObjectName(QStringLiteral("recheckServers"));
    m_recheck->setEnabled(!state.refreshing);
    connect(m_recheck, &QPushButton::clicked, this, [this] {
        if (m_links.recheck)
            m_links.recheck();
    });
    m_bar = new NoticeBar(severity, unreachableServersTitle(count), content, m_recheck, true, this);
    m_bar->setClosable(false);
    m_layout->addWidget(m_bar);
}

// For "D:\Media\Films\" the pieces are "D:", "Media" and "Films", so the result is "Films". A path
// made of separators alone, such as "/", leaves no pieces and comes back unchanged.
QString lastPathPiece(const QString& path)
{
    QString slashed = path;
    slashed.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QStringList pieces = slashed.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return pieces.isEmpty() ? path : pieces.last();
}

// Whether the banner shows depends on scanningRoots, while names, counts and the last path come
// from progress. For example, roots 3 and 7 with 40 and 2 processed items, both known, give
// "Scanning 2 folders · 42 items found so far", followed by the last piece of root 7's current
// path if it has one.
IndexingBannerTexts indexingBannerTexts(const ScanState& scan, const QList<db::LibraryRoot>& roots, int playbackHolds)
{
    IndexingBannerTexts out;
    if (scan.scanningRoots.isEmpty())
        return out;
    out.shown = true;
    // The progress is kept by root id; read in id order so the names and the
    // last path do not change with the hash's layout.
    QList<qint64> ids = scan.progress.keys();
    std::sort(ids.begin(), ids.end());
    QStringList names;
    qint64 found = 0;
    QString lastPath;
    for (qint64 id : std::as_const(ids)) {
        const RootScanProgress& p = scan.progress[id];
        // A root that is not in the list, as before the roots have loaded, adds no name, but its
        // items are still counted below.
        const auto root =
            std::find_if(roots.cbegin(), roots.cend(), [id](const db::LibraryRoot& r) { return r.id == id; });
        if (root != roots.cend())
            names.append(lastPathPiece(root->path));
        found += p.processed;
        // Later ids overwrite earlier ones, so the path shown comes from the highest root id that
        // has one, not from the file touched most recently.
        if (!p.currentPath.isEmpty())
            lastPath = p.currentPath;
    }
    // One playback hold is enough to turn the banner into its paused form, which returns below
    // without folder names or a path.
    out.waiting = playbackHolds > 0;
    out.title =
        out.waiting ? QStringLiteral("Indexing paused while a video is playing") : QStringLiteral("Indexing library…");
    const QString items = QString::number(found) + (found == 1 ? QStringLiteral(" item") : QStringLiteral(" items"));
    if (out.waiting) {
        out.text = found == 0 ? QStringLiteral("Indexing carries on from where it stopped when you stop the video.")
                              : items + QStringLiteral(
                                            " found so far. Indexing carries on from here when you stop "
                                            "the video.");
        return out;
    }
    // With no known folder names the prefix stays empty and the text starts directly with the
    // count or the reading message.
    QString prefix;
    if (names.size() == 1)
        prefix = QStringLiteral("Scanning ") + names.first() + QStringLiteral(" · ");
    else if (names.size() > 1)
        prefix = QStringLiteral("Scanning ") + QString::number(names.size()) + QStringLiteral(" folders · ");
    if (found == 0) {
        out.text = prefix + QStringLiteral("Reading your folders — this can take a moment on large libraries.");
    } else {
        out.text = prefix + items + QStringLiteral(" found so far");
        if (!lastPath.isEmpty())
            out.text += QStringLiteral(" · ") + lastPathPiece(lastPath);
    }
    return out;
}

// The links parameter has already been moved from when m_gate is set, so the gate is read from
// m_links, which is declared before m_gate and therefore initialised first.
IndexingProgressBanner::IndexingProgressBanner(IndexingBannerLinks links, QWidget* parent)
    : QWidget(parent), m_links(std::move(links)), m_gate(m_links.gate)
{
    setObjectName(QStringLiteral("indexingProgressBanner"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(8, 6 + m_links.topSpacing, 8, 0);
    if (m_links.scanState)
        connect(m_links.scanState.get(), &ScanStateStore::changed, this, &IndexingProgressBanner::refresh);
    if (m_gate)
        connect(m_gate, &BackgroundJobGate::changes, this, &IndexingProgressBanner::refresh);
    if (m_links.followRoots)
        m_links.followRoots(this, [this](QList<db::LibraryRoot> roots) { setRoots(roots); });
    // A theme change goes to rebuild() and not to refresh(): the text colour is set when a label
    // is made, so updating the bar in place would keep the old colour.
    connect(&KitTheme::current(), &KitTheme::changed, this, [this] { rebuild(currentTexts()); });
    rebuild(currentTexts());
}

void IndexingProgressBanner::setRoots(QList<db::LibraryRoot> roots)
{
    m_roots = std::move(roots);
    refresh();
}

// m_gate is a QPointer, so a gate that has been destroyed reads as null and counts as no playback
// holds, just like a banner made without a gate.
IndexingBannerTexts IndexingProgressBanner::currentTexts() const
{
    const ScanState scan = m_links.scanState ? m_links.scanState->value() : ScanState();
    return indexingBannerTexts(scan, m_roots, m_gate ? m_gate->playbackHolds() : 0);
}

void IndexingProgressBanner::refresh()
{
    const IndexingBannerTexts texts = currentTexts();
    // In-place updates need a bar of the same form, because the indexing form has a progress ring
    // and the paused one has none. Any other case, including a bar that must appear or disappear,
    // goes through rebuild().
    if (texts.shown && m_bar && m_text && m_barWaiting == texts.waiting) {
        m_bar->setTitle(texts.title);
        m_text->setText(texts.text);
        return;
    }
    rebuild(texts);
}

void IndexingProgressBanner::rebuild(const IndexingBannerTexts& texts)
{
    dropBar(m_layout, m_bar);
    setVisible(texts.shown);
    if (!texts.shown)
        return;
    const NoticeSeverity severity = NoticeSeverity::Info;
    QWidget* ring = nullptr;
    if (!texts.waiting)
        ring = new ProgressRing(18, 2.0);
    m_text = barText(texts.text, 10, severity);
    // Remembers which form this bar has, so that refresh() can tell when the waiting state has
    // flipped.
    m_barWaiting = texts.waiting;
    m_bar = new NoticeBar(severity, texts.title, m_text, ring, true, this);
    m_bar->setClosable(false);
    m_layout->addWidget(m_bar);
}

// A missing entry without a date counts as unscheduled, one with a date as scheduled. Episode dues
// {none, day 9} and movie dues {day 4} give 1 unscheduled, 2 scheduled and day 4 as the earliest
// removal.
MissingEntryCounts missingEntryCounts(const QList<std::optional<QDateTime>>& episodeDues,
                                      const QList<std::optional<QDateTime>>& movieDues)
{
    MissingEntryCounts out;
    for (const QList<std::optional<QDateTime>>* list : {&episodeDues, &movieDues})
        for (const std::optional<QDateTime>& due : *list) {
            if (!due) {
                ++out.unscheduledCount;
                continue;
            }
            ++out.scheduledCount;
            if (!out.earliestRemovalDueAt || *due < *out.earliestRemovalDueAt)
                out.earliestRemovalDueAt = due;
        }
    return out;
}

QString missingEntriesTitle(int unscheduled)
{
    return unscheduled == 1 ? QStringLiteral("1 library item points at a missing file")
                            : QString::number(unscheduled) + QStringLiteral(" library items point at missing files");
}

// Singular or plural follows the unscheduled count alone; scheduled entries appear just in the
// closing parenthesis. With 1 and 4 the text speaks of "the file" and ends with "(4 more already
// scheduled for removal.)".
QString missingEntriesText(int unscheduled, int scheduled)
{
    const bool one = unscheduled == 1;
    const auto pick = [one](const char* single, const char* several) {
        return QString::fromUtf8(one ? single : several);
    };
    QString text = QStringLiteral("The ") + pick("file", "files") +
                   QStringLiteral(" can't be found on disk. If you moved ") + pick("it", "them") +
                   QStringLiteral(
                       " or a drive is disconnected, investigate first — Smart Purge repoints moved files, "
                       "and reconnected drives recover on their own. If ") +
                   pick("it's", "they're") + QStringLiteral(" gone for good you can remove the ") +
                   pick("entry", "entries") + QStringLiteral(": ") + pick("it's", "they're") +
                   QStringLiteral(" kept for ") + QString::number(missingRemovalGraceDays) +
                   QStringLiteral(" days first and restored automatically if the ") + pick("file", "files") +
                   QStringLiteral(" come back.");
    if (scheduled >= 1)
        text +=
            QStringLiteral(" (") + QString::number(scheduled) + QStringLiteral(" more already scheduled for removal.)");
    return text;
}

QString missingRemovalQuestionTitle(int count)
{
    return count == 1
               ? QStringLiteral("Remove 1 missing library entry?")
               : QStringLiteral("Remove ") + QString::number(count) + QStringLiteral(" missing library entries?");
}

QString missingRemovalQuestionText(int count, int graceDays)
{
    const bool one = count == 1;
    return QStringLiteral("The ") + (one ? QStringLiteral("entry stays") : QStringLiteral("entries stay")) +
           QStringLiteral(" in the library for ") + QString::number(graceDays) + QStringLiteral(" more days and ") +
           (one ? QStringLiteral("is") : QStringLiteral("are")) + QStringLiteral(" deleted only if the ") +
           (one ? QStringLiteral("file still hasn't") : QStringLiteral("files still haven't")) +
           QStringLiteral(
               " returned by then. If a file comes back sooner, its entry is restored automatically — "
               "nothing is lost.");
}

QString missingRemovalButtonText(int count, int graceDays)
{
    return (count == 1 ? QStringLiteral("Remove in ") : QStringLiteral("Remove all in ")) + QString::number(graceDays) +
           QStringLiteral(" days");
}

QString missingRemovalNoticeTitle(int changed, int graceDays)
{
    return QString::number(changed) + QLatin1Char(' ') +
           (changed == 1 ? QStringLiteral("entry") : QStringLiteral("entries")) +
           QStringLiteral(" scheduled for removal in ") + QString::number(graceDays) + QStringLiteral(" days");
}

// Static, with what it needs passed as arguments, so the coroutine keeps its own copies and does
// not rely on the feed while the read is running. The member pointer selects which of the two
// lists receives the result.
QCoro::Task<> MissingEntryCountsFeed::loadInto(std::shared_ptr<bool> alive, db::AppDatabase* database, db::Table table,
                                               MissingEntryCountsFeed* feed,
                                               QList<std::optional<QDateTime>> MissingEntryCountsFeed::*into)
{
    QList<std::optional<QDateTime>> dues;
    try {
        dues = co_await db::missingRemovalDues(*database, table);
    } catch (...) {
        // A failed read hides the banner rather than show a wrong count.
        logLine(QStringLiteral("MissingEntriesBanner"),
                table.name() + QStringLiteral(" not read: ") + errorText(std::current_exception()));
    }
    // The destructor clears this flag. It has to be tested before feed is used, because feed is a
    // plain pointer that may be dangling after the wait. A failed read also gets this far, with
    // dues still empty.
    if (!*alive)
        co_return;
    feed->*into = std::move(dues);
    feed->publish();
}

MissingEntryCountsFeed::MissingEntryCountsFeed(db::AppDatabase& database, QObject* parent)
    : QObject(parent), m_database(database)
{
    // Makes the load callback for one table. Both watches share the m_alive flag, so destroying
    // the feed stops the results of either from being stored.
    const auto loaderFor = [this](db::Table table, QList<std::optional<QDateTime>> MissingEntryCountsFeed::*into) {
        std::shared_ptr<bool> alive = m_alive;
        db::AppDatabase* database = &m_database;
        // The read itself takes copies: the watch may go while it runs.
        return [this, alive, database, table, into]() { return loadInto(alive, database, table, this, into); };
    };
    m_episodes = std::make_unique<db::TableWatch>(
        database, db::tables::libraryEpisodes,
        loaderFor(db::tables::libraryEpisodes, &MissingEntryCountsFeed::m_episodeDues));
    m_movies =
        std::make_unique<db::TableWatch>(database, db::tables::libraryMovies,
                                         loaderFor(db::tables::libraryMovies, &MissingEntryCountsFeed::m_movieDues));
}

// Clears the shared flag that reads still in flight hold a copy of, so that they end without
// touching this object.
MissingEntryCountsFeed::~MissingEntryCountsFeed()
{
    *m_alive = false;
}

// Connect to changed() before calling this. While nothing is missing the first reads match the
// default counts and no signal comes, so a listener should also read counts() for the starting
// value.
void MissingEntryCountsFeed::start()
{
    m_episodes->start();
    m_movies->start();
}

// Runs after each table's read, so until both have finished once the counts cover one table alone.
// Equal counts are swallowed, which spares listeners a rebuild when a table changes without
// affecting missing entries.
void MissingEntryCountsFeed::publish()
{
    const MissingEntryCounts next = missingEntryCounts(m_episodeDues, m_movieDues);
    if (next == m_counts)
        return;
    m_counts = next;
    emit changed();
}

MissingEntriesBanner::MissingEntriesBanner(MissingEntriesBannerLinks links, QWidget* parent)
    : QWidget(parent), m_links(std::move(links))
{
    setObjectName(QStringLiteral("missingEntriesBanner"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(8, 6, 8, 0);
    if (m_links.followCounts)
        m_links.followCounts(this, [this](MissingEntryCounts counts) { setCounts(counts); });
    connect(&KitTheme::current(), &KitTheme::changed, this, &MissingEntriesBanner::rebuild);
    rebuild();
}

void MissingEntriesBanner::setCounts(MissingEntryCounts counts)
{
    m_counts = counts;
    rebuild();
}

void MissingEntriesBanner::rebuild()
{
    dropBar(m_layout, m_bar);
    m_investigate = nullptr;
    m_remove = nullptr;
    // The unscheduled count alone decides whether the bar shows. Once all missing entries have a
    // removal date the banner disappears, even though scheduledCount is above zero.
    const int n = m_counts.unscheduledCount;
    setVisible(n > 0);
    if (n <= 0)
        return;
    const NoticeSeverity severity = NoticeSeverity::Warning;
    auto* actions = new QWidget;
    auto* row = new QHBoxLayout(actions);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_investigate = new KitButton(QStringLiteral("Investigate"), KitButton::Kind::Standard, actions);
    connect(m_investigate, &QPushButton::clicked, this, [this] {
        if (m_links.investigate)
            m_links.investigate(this);
    });
    m_remove = new KitButton(n == 1 ? QStringLiteral("Remove entry…") : QStringLiteral("Remove entries…"),
                             KitButton::Kind::Standard, actions);
    connect(m_remove, &QPushButton::clicked, this,
            [this] { QCoro::connect(confirmRemoveMissingEntries(), this, [] {}); });
    row->addWidget(m_investigate);
    row->addWidget(m_remove);
    m_bar = new NoticeBar(severity, missingEntriesTitle(n),
                          barText(missingEntriesText(n, m_counts.scheduledCount), 10, severity), actions, true, this);
    m_bar->setClosable(false);
    m_layout->addWidget(m_bar);
}

// The count is taken once, at the start, so the question keeps its number even if new counts
// arrive while it is open. The bar is not changed here; it follows when followCounts delivers new
// counts.
QCoro::Task<> MissingEntriesBanner::confirmRemoveMissingEntries()
{
    const int count = m_counts.unscheduledCount;
    if (count <= 0 || !m_links.scheduleRemoval)
        co_return;
    // The banner can be destroyed while the dialog or the scheduling is awaited, so self is
    // checked after each wait before any member is used.
    QPointer<MissingEntriesBanner> self(this);
    const int days = missingRemovalGraceDays;
    bool yes = false;
    if (m_links.confirm) {
        yes = co_await m_links.confirm(this, count, days);
    } else {
        ScopedDialog<ContentDialog> dialog(new ContentDialog(missingRemovalQuestionTitle(count), this));
        dialog->setMaximumWidth(368);
        dialog->setContentText(missingRemovalQuestionText(count, days));
        dialog->setPrimaryButtonText(missingRemovalButtonText(count, days));
        dialog->setCloseButtonText(QStringLiteral("Cancel"));
        const ContentDialog::Result answer = co_await askAwaited(dialog.get());
        // Only the primary button counts as a yes; any other result leaves the entries as they
        // are.
        yes = answer == ContentDialog::Result::Primary;
    }
    if (!self || !yes)
        co_return;
    // The callback is copied into the coroutine so that it stays alive during the wait even if the
    // banner, and m_links with it, goes away.
    const auto schedule = self->m_links.scheduleRemoval;
    int changed = 0;
    try {
        changed = co_await schedule(days);
    } catch (...) {
        // The failure is logged even when the banner is gone; the on-screen notice needs a living
        // banner.
        logLine(QStringLiteral("MissingEntriesBanner"),
                QStringLiteral("scheduling removal failed: ") + errorText(std::current_exception()));
        if (self)
            ScreenNotices(self).notice(NoticeSeverity::Error, QStringLiteral("Could not schedule the removal"),
                                       errorText(std::current_exception()));
        co_return;
    }
    if (!self)
        co_return;
    // Its one action is the standard "Dismiss" button, which closes it at once.
    auto target = std::make_shared<QPointer<NoticeBar>>();
    // The action must exist before the bar, since the bar takes it in its constructor. The shared
    // pointer is therefore created empty and filled in once the bar is made; being a QPointer, it
    // reads as null after the bar is deleted.
    IconButton* dismiss = dismissAction([target] {
        if (*target)
            emit(*target)->closeRequested();
    });
    auto* bar =
        new NoticeBar(NoticeSeverity::Success, missingRemovalNoticeTitle(changed, days),
                      QStringLiteral("Entries restore automatically if their files come back before then."), dismiss);
    *target = bar;
    bar->setClosable(false);
    ScreenNotices(self).show(bar, 5000);
}

}  // namespace pel
