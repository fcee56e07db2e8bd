// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/cleanup/ui/UnreadableFilesView.h"

#include "jobs/cleanup/ui/CleanupConfirm.h"
#include "library/scan/UndecodableNames.h"

#include "core/types/Enum.h"
#include "core/types/LibraryEnums.h"
#include "core/types/PelError.h"
#include "core/settings/PreferencesAccess.h"
#include "core/types/BackgroundJobEntry.h"
#include "core/ui/AppNotice.h"
#include "core/ui/CardList.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitIcons.h"
#include "core/ui/NoticeBar.h"
#include "core/ui/RevealInFileManager.h"
#include "core/ui/RowSelection.h"
#include "core/ui/SelectableRows.h"
#include "database/access/AppDatabase.h"
#include "database/queries/IntegrityReads.h"
#include "jobs/cleanup/CleanupTexts.h"
#include "jobs/cleanup/TrashService.h"
#include "jobs/cleanup/UnreadableRecheck.h"
#include "jobs/cleanup/ui/CleanupPageParts.h"
#include "library/storage/IntegrityService.h"

#include <QCheckBox>
#include <QFrame>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace pel {

namespace unreadable_view_detail {

// The backlog is counted up to this many files.
constexpr int kBacklogCap = 2000;

// The reasons without what comes before the first ": " (the file's name).
QString unreadableReasons(const QStringList& texts)
{
    // A text such as "a.mkv: open failed: timeout" becomes "open failed: timeout": only the first
    // ": " is a cut, and the + 2 steps over the colon and the blank. A text without ": " is kept
    // whole, so no reason is dropped from the summary. The bulk notices need this because file
    // names would make equal reasons look different.
    QList<std::optional<QString>> reasons;
    for (const QString& t : texts) {
        const qsizetype colon = t.indexOf(QStringLiteral(": "));
        reasons << (colon < 0 ? t : t.mid(colon + 2));
    }
    return summarizeFailureReasons(reasons);
}

// Picks the word only; the caller puts in the number. Just n == 1 takes the first form, so 0 reads
// as "0 files". Either form may be empty, as in plural(n, "", "s") for a bare ending.
QString plural(qsizetype n, const char* one, const char* many)
{
    return QString::fromUtf8(n == 1 ? one : many);
}

}  // namespace unreadable_view_detail

using unreadable_view_detail::kBacklogCap;
using unreadable_view_detail::plural;
using unreadable_view_detail::unreadableReasons;

// An episode and another library file can carry the same number, so the letter keeps them apart:
// id 12 gives "e12" or "m12". Selection, anchor and the busy sets all hold these keys rather than
// row numbers, which shift when an entry is removed.
QString UnreadableFile::key() const
{
    return (isEpisode ? QStringLiteral("e") : QStringLiteral("m")) + QString::number(id);
}

// Goes from the most exact text to the vaguest. A stored detail wins over the status, but one made
// of blanks counts as none. The status names are compared letter for letter, so they must stay in
// step with what enumKey() yields, which recheckOne() writes into the same field.
QString unreadableExplanation(const UnreadableFile& file)
{
    const QString detail = file.detail.value_or(QString()).trimmed();
    if (!detail.isEmpty())
        return detail;
    if (file.status == QLatin1String("StructuralError"))
        return QStringLiteral("The file could not be opened by the media probe.");
    if (file.status == QLatin1String("HashMismatch"))
        return QStringLiteral(
            "The file changed since it was last checked. That is expected if you re-encoded it, "
            "and a warning if you did not.");
    if (file.status == QLatin1String("FileNotFound"))
        return QStringLiteral("The file is no longer at this path.");
    return QStringLiteral("The last readability check did not pass.");
}

// Builds the widgets once and then only changes their texts and states. The job is taken from the
// links and may be null, in which case the re-check of a selection stays disabled.
UnreadableFilesView::UnreadableFilesView(UnreadableFilesLinks links, QWidget* parent)
    : QWidget(parent), m_links(std::move(links)), m_job(m_links.recheckJob)
{
    setObjectName(QStringLiteral("pelUnreadableFilesView"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* inner = new QWidget;
    // Both shortcuts go through the same methods as the select bar, so pressing select-all a
    // second time clears the selection, just as the box does.
    outer->addWidget(new SelectAllShortcuts([this] { selectAll(); }, [this] { clearSelection(); }, inner, this));
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(8);
    m_title = cleanupLabel(QString(), inner);
    QFont tf = m_title->font();
    tf.setWeight(QFont::DemiBold);
    m_title->setFont(tf);
    auto* header = new QHBoxLayout;
    m_headIcon = new QLabel(inner);
    m_headIcon->setObjectName(QStringLiteral("unreadable-head-icon"));
    header->addWidget(m_headIcon);
    header->addWidget(m_title, 1);
    m_checkNow = new KitButton(QStringLiteral("Check now"), KitButton::Kind::Standard, inner);
    m_checkNow->setObjectName(QStringLiteral("unreadable-check-now"));
    m_checkNow->setDesignFontSize(11);
    connect(m_checkNow, &QPushButton::clicked, this, [this] { checkNow(); });
    header->addWidget(m_checkNow);
    column->addLayout(header);
    m_backlogLine = cleanupLabel(QString(), inner, true);
    column->addWidget(m_backlogLine);
    m_cards = new CardList(true, inner);
    m_cards->selectAllBox()->setObjectName(QStringLiteral("unreadable-select-all"));
    m_cards->selectAllBox()->setToolTip(QStringLiteral("Select every file listed here (Ctrl+A)"));
    m_recheckSelected = new KitButton(QStringLiteral("Re-check selected"), KitButton::Kind::Standard);
    m_recheckSelected->setObjectName(QStringLiteral("unreadable-recheck-selected"));
    m_recheckSelected->setToolTip(
        QStringLiteral("Try opening each selected file again. A file that reads now leaves this list. Keeps running "
                       "if you leave the page."));
    m_deleteSelected = new KitButton(QStringLiteral("Delete selected"), KitButton::Kind::Accent);
    m_deleteSelected->setObjectName(QStringLiteral("unreadable-delete-selected"));
    m_deleteSelected->setToolTip(
        QStringLiteral("Delete every selected file. They go to the trash when it is on, and Track Record can put "
                       "them back."));
    auto* clear = new KitButton(QStringLiteral("Clear"), KitButton::Kind::Standard);
    m_clearSelection = clear;
    for (KitButton* b : {m_recheckSelected, m_deleteSelected, clear})
        m_cards->addSelectAction(b);
    // Uses clicked, which a user's click sends and setChecked() does not. Updating the box from
    // code therefore can't run selectAll() again.
    connect(m_cards->selectAllBox(), &QCheckBox::clicked, this, [this] { selectAll(); });
    connect(m_recheckSelected, &QPushButton::clicked, this, [this] { recheckSelected(); });
    connect(m_deleteSelected, &QPushButton::clicked, this, [this] { deleteSelected(); });
    connect(clear, &QPushButton::clicked, this, [this] { clearSelection(); });
    m_cards->setLoadingRing();
    m_cards->view()->setObjectName(QStringLiteral("unreadable-list"));
    column->addWidget(m_cards, 1);
    connect(m_cards->delegate(), &CardDelegate::hit, this,
            [this](int row, CardHit hit, Qt::KeyboardModifiers modifiers) { runRowHit(row, hit, modifiers); });
    if (m_job) {
        // Starts from the job's present state. With false here, the end of a pass that was already
        // running would not look like a change from running to stopped, and the list would keep
        // its old rows.
        m_wasRunning = m_job->state().running();
        // A pass that ends, also one started before this page opened, refreshes the list.
        connect(m_job, &UnreadableRecheckJob::stateChanged, this, [this] {
            // The signal comes many times during a pass, so the list is read again only on the
            // step from running to stopped. The old value has to be compared before it is
            // overwritten below.
            const bool running = recheckRunning();
            if (m_wasRunning && !running)
                load(true);
            m_wasRunning = running;
            refreshStates();
        });
    }
    rebuild();
    setFocusPolicy(Qt::StrongFocus);
    setFocus();
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without
    // being awaited. That is why load() has to cope with the view being destroyed in the meantime.
    load();
}

QWidget* UnreadableFilesView::noticeHost() const
{
    return m_cards->noticeHost();
}

// The coroutines below hold their own shared pointer to this flag, so it outlives the view. Each
// of them reads it after a wait and leaves the members alone once it is false.
UnreadableFilesView::~UnreadableFilesView()
{
    *m_alive = false;
}

// Counts library rows and left-out names together: 3 entries and 1 name give "4 files". Only when
// both lists are empty does it say that nothing was found.
QString UnreadableFilesView::titleText() const
{
    if (m_entries.isEmpty() && m_names.isEmpty())
        return QStringLiteral("No unreadable files found.");
    const qsizetype n = m_entries.size() + m_names.size();
    return QStringLiteral("%1 file%2 in your library will not open.").arg(n).arg(n == 1 ? "" : "s");
}

// The number stops growing at kBacklogCap, the limit load() passes to the query, so a very large
// backlog is shown as that limit. Zero means nothing is waiting.
QString UnreadableFilesView::backlogText() const
{
    if (m_backlog < 1)
        return QStringLiteral(
            "Every file in your library has been checked. Files are re-checked automatically "
            "when they change on disk.");
    return QStringLiteral(
               "Files are checked in the background, a batch at a time. %1 %2 not been looked at yet, so "
               "this list may grow.")
        .arg(m_backlog)
        .arg(m_backlog == 1 ? QStringLiteral("file has") : QStringLiteral("files have"));
}

// Reads the entries and the backlog into locals and puts them in the members only when both reads
// have worked. A quiet load leaves the present list on screen until the new one is there;
// otherwise the loading state shows first.
QCoro::Task<> UnreadableFilesView::load(bool quiet)
{
    const std::shared_ptr<bool> alive = m_alive;
    if (!quiet) {
        m_loading = true;
        rebuild();
    }
    QList<UnreadableFile> entries;
    int backlog = 0;
    std::optional<QString> failure;
    // Held here: the view may be gone when the first read answers.
    const auto database = m_links.database;
    try {
        const QList<db::UnreadableRow> rows = co_await db::unreadableLibraryFiles(*database);
        for (const db::UnreadableRow& r : rows)
            entries << UnreadableFile{r.id, r.isEpisode, r.fileName, r.filePath, r.status, r.detail};
        // Spares the second query when nobody is left to show it to. The check after the try block
        // is still needed, since the view can also go during that second read.
        if (!*alive)
            co_return;
        backlog = co_await db::integrityBacklog(*database, kBacklogCap);
    } catch (const std::exception& error) {
        failure = errorText(error);
    }
    if (!*alive)
        co_return;
    // Cleared on failure too, or the page would stay in its loading state. The members keep their
    // former values then, so the rebuild below brings the earlier list back next to the notice.
    m_loading = false;
    if (failure) {
        postAppNotice(this, QStringLiteral("Could not list the unreadable files"), std::nullopt, *failure);
    } else {
        m_entries = entries;
        m_backlog = backlog;
        // Without preferences there is nowhere to read the left-out names from, and the page shows
        // library rows only.
        m_names = m_links.preferences ? storedUndecodableNames(*m_links.preferences) : QStringList();
    }
    // Must come after the entries are replaced and before the rows are drawn, so that no key of a
    // vanished file stays selected.
    pruneSelection();
    rebuild();
}

// The keys in display order, which Shift ranges depend on. Names the scan left out are missing
// here by design, so neither select-all nor a range can take them in.
QStringList UnreadableFilesView::keys() const
{
    QStringList out;
    out.reserve(m_entries.size());
    for (const UnreadableFile& f : m_entries)
        out << f.key();
    return out;
}

// True for any pass of the shared job, whichever page started it, and false when there is no job.
bool UnreadableFilesView::recheckRunning() const
{
    return m_job && m_job->state().running();
}

// Matches by path, because the job knows its files by path and not by key. A row shows as being
// checked only until its path leaves the pending set, so rows free up one by one during a pass.
bool UnreadableFilesView::pendingInPass(const UnreadableFile& file) const
{
    return m_job && m_job->state().running() && m_job->state().pendingPaths.contains(file.filePath);
}

// Keeps the selection a subset of the listed entries: with m1 and m2 selected and only m2 and m3
// still listed, m2 remains. An anchor that is gone is dropped as well, and the next Shift click
// then acts like a click without Shift.
void UnreadableFilesView::pruneSelection()
{
    const QStringList listed = keys();
    const QSet<QString> present(listed.cbegin(), listed.cend());
    m_selected.intersect(present);
    if (m_anchor && !present.contains(*m_anchor))
        m_anchor.reset();
}

// A Shift click adds the range to what is selected and leaves the anchor where it is, so further
// Shift clicks measure from the same row. Other clicks move the anchor; with Ctrl or Meta they
// flip this one row, without they make it the whole selection.
void UnreadableFilesView::clickRow(const QString& key, bool shift, bool controlOrMeta)
{
    setFocus();
    if (shift && m_anchor) {
        for (const QString& k : RowSelection::rangeBetween(keys(), m_anchor, key))
            m_selected.insert(k);
    } else {
        m_anchor = key;
        if (controlOrMeta) {
            // remove() returns false when the key was not in the set, so one call both tests and
            // takes out, and the insert runs only for a row that was not selected.
            if (!m_selected.remove(key))
                m_selected.insert(key);
        } else {
            m_selected = {key};
        }
    }
    refreshStates();
}

// Differs from clickRow() in the case without Shift: a tick box flips its own row and leaves the
// other selected rows alone, with no modifier needed.
void UnreadableFilesView::clickCheckBox(const QString& key, bool shift)
{
    setFocus();
    if (shift && m_anchor) {
        for (const QString& k : RowSelection::rangeBetween(keys(), m_anchor, key))
            m_selected.insert(k);
    } else {
        m_anchor = key;
        if (!m_selected.remove(key))
            m_selected.insert(key);
    }
    refreshStates();
}

// Works as a switch. With 2 of 3 entries selected it selects all 3, and the next call clears them.
// The anchor is not touched.
void UnreadableFilesView::selectAll()
{
    const QStringList listed = keys();
    // The test for an empty list is needed because all_of is true for an empty range.
    const bool all = !listed.isEmpty() && std::all_of(listed.cbegin(), listed.cend(),
                                                      [this](const QString& k) { return m_selected.contains(k); });
    if (all)
        m_selected.clear();
    else
        m_selected = QSet<QString>(listed.cbegin(), listed.cend());
    refreshStates();
}

// The anchor stays, so a Shift click after clearing still reaches from the row clicked last.
void UnreadableFilesView::clearSelection()
{
    m_selected.clear();
    refreshStates();
}

// Walks the entries rather than the set, because a QSet has no order; the confirm text and the
// batches then follow the list. The result holds copies, which stay valid when m_entries is
// replaced during a wait.
QList<UnreadableFile> UnreadableFilesView::selectedEntries() const
{
    QList<UnreadableFile> out;
    for (const UnreadableFile& f : m_entries)
        if (m_selected.contains(f.key()))
            out << f;
    return out;
}

// Builds the whole row from the present state, so calling it again is how a row's labels and
// buttons are brought up to date. It changes nothing itself.
CardRow UnreadableFilesView::cardRow(const UnreadableFile& file) const
{
    const QString key = file.key();
    const bool deleting = m_deletingKeys.contains(key);
    // A deletion puts its key into m_busyKeys too, so this is also true while a file is being
    // deleted. The label of the re-check button therefore tests for a deletion separately.
    const bool checking = m_busyKeys.contains(key) || pendingInPass(file);
    // One condition holds back both actions on the file: its own check or deletion, a pass that
    // still has to reach it, or a batch of the whole page. Opening the folder changes nothing and
    // stays enabled.
    const bool free = !checking && !deleting && !m_busy;
    CardRow row;
    row.key = key;
    row.leadingIcon = file.isEpisode ? QStringLiteral("menu") : QStringLiteral("eye");
    row.lines = {CardLine::of(file.fileName), CardLine::of(file.filePath, CardSpan::Look::muted, 1, Qt::ElideMiddle),
                 CardLine::of(unreadableExplanation(file))};
    row.lines[2].spans[0].color = QColor(0xD3, 0x2F, 0x2F);
    row.buttons = {CardButton{kOpenFolderButton,
                              QStringLiteral("Open folder"),
                              {},
                              std::nullopt,
                              QStringLiteral("Open the folder this file is in, with the file selected where the system "
                                             "allows it."),
                              true},
                   CardButton{kRecheckButton,
                              checking && !deleting ? QStringLiteral("Checking...") : QStringLiteral("Re-check"),
                              {},
                              std::nullopt,
                              {},
                              free && m_links.integrity},
                   CardButton{kDeleteButton,
                              deleting ? QStringLiteral("Deleting...") : QStringLiteral("Delete file"),
                              {},
                              std::nullopt,
                              {},
                              free && bool(m_links.deleteFiles)}};
    return row;
}

// A file the scan left out: it has no library row to re-check or delete, only its folder to open.
CardRow UnreadableFilesView::nameRow(const QString& path) const
{
    CardRow row;
    // The prefix keeps this key apart from the "e" and "m" keys of library files, so a mark meant
    // for an entry can't land on this row.
    row.key = QStringLiteral("name:") + path;
    row.checkable = false;
    // The texts line up with those of the rows above, which begin after a check box and an icon.
    row.checkSpace = true;
    row.iconSpace = true;
    row.lines = {CardLine::of(QFileInfo(path).fileName()),
                 CardLine::of(path, CardSpan::Look::muted, 1, Qt::ElideMiddle),
                 // The reason says what to do about it, so it wraps rather than loses its end.
                 CardLine::of(undecodableNameReason(), CardSpan::Look::body, 3)};
    row.lines[2].spans[0].color = QColor(0xD3, 0x2F, 0x2F);
    row.buttons = {CardButton{kOpenFolderButton,
                              QStringLiteral("Open folder"),
                              {},
                              std::nullopt,
                              QStringLiteral("Open the folder this file is in."),
                              true}};
    return row;
}

// Rows come in the order rebuild() adds them: first the entries, then the left-out names. With 3
// entries and 2 names, row 4 is name 1. A change to the order there has to be made here too.
void UnreadableFilesView::runRowHit(int row, CardHit hit, Qt::KeyboardModifiers modifiers)
{
    const bool shift = modifiers & Qt::ShiftModifier;
    if (row >= m_entries.size()) {
        const qsizetype name = row - m_entries.size();
        // Name rows have no tick box and take no part in the selection, so a click on the row
        // itself does nothing.
        if (name < 0 || name >= m_names.size() || hit.kind != CardHit::Kind::button)
            return;
        UnreadableFile folder;
        // Hands over the parent folder in place of the file, so what gets opened is the folder's
        // own path. The key fields stay unset because openFolder() reads only the path.
        folder.filePath = QFileInfo(m_names[name]).path();
        folder.fileName = QFileInfo(folder.filePath).fileName();
        openFolder(folder);
        return;
    }
    if (row < 0)
        return;
    // A copy, because the actions started below run on after this call returns, and the list may
    // be changed by then.
    const UnreadableFile file = m_entries[row];
    if (hit.kind == CardHit::Kind::check)
        clickCheckBox(file.key(), shift);
    else if (hit.kind == CardHit::Kind::row)
        clickRow(file.key(), shift, modifiers & (Qt::ControlModifier | Qt::MetaModifier));
    else if (hit.button == kOpenFolderButton)
        openFolder(file);
    else if (hit.button == kRecheckButton)
        recheckOne(file);
    else if (hit.button == kDeleteButton)
        deleteOne(file);
}

const QList<CardRow>& UnreadableFilesView::rows() const
{
    return m_cards->model()->rows();
}

// Throws all rows away and builds them again, which is right when entries come or go. For a mere
// change of state refreshStates() is enough. While loading, the model is left empty.
void UnreadableFilesView::rebuild()
{
    QList<CardRow> rows;
    if (!m_loading) {
        rows.reserve(m_entries.size() + m_names.size());
        for (const UnreadableFile& f : m_entries)
            rows << cardRow(f);
        for (const QString& path : m_names)
            rows << nameRow(path);
    }
    m_cards->model()->reset(std::move(rows));
    m_cards->showState(m_loading ? CardList::Shown::loading : CardList::Shown::list);
    // Has to come after the reset: it replaces rows by index and sets the marks, and both need the
    // new rows in the model.
    refreshStates();
}

// Labels and enabled states only: a pass publishes after every file, and the
// rows stay as they are.
void UnreadableFilesView::refreshStates()
{
    m_title->setVisible(!m_loading);
    m_backlogLine->setVisible(!m_loading);
    m_title->setText(titleText());
    m_backlogLine->setText(backlogText());
    // Red while files will not open, the accent colour otherwise.
    const bool dark = palette().color(QPalette::Window).lightness() < 128;
    // The window colour's lightness runs from 0 to 255, so below 128 counts as a dark theme and
    // gets the pale red, while a light theme gets the deep one. Each stands out against its
    // background.
    const QColor headColor = m_entries.isEmpty() && m_names.isEmpty() ? palette().color(QPalette::Highlight)
                             : dark                                   ? QColor(0xFC, 0xA5, 0xA5)
                                                                      : QColor(0x99, 0x1B, 0x1B);
    m_headIcon->setPixmap(kitIconPixmap(QStringLiteral("eye"), headColor, 20));
    m_headIcon->setVisible(!m_loading);
    m_checkNow->setText(m_busy ? QStringLiteral("Checking…") : QStringLiteral("Check now"));
    m_checkNow->setEnabled(!m_busy && bool(m_links.checkNow));
    const QList<UnreadableFile> selected = selectedEntries();
    // Looks at the entries alone: with nothing but left-out names listed there is nothing to
    // select, so the bar stays hidden.
    m_cards->selectBar()->setVisible(!m_loading && !m_entries.isEmpty());
    m_cards->selectAllBox()->setEnabled(!m_entries.isEmpty());
    m_cards->setSelectionCount(int(selected.size()), int(m_entries.size()));
    const bool some = !selected.isEmpty();
    if (!some)
        m_cards->selectedCount()->clear();
    const bool running = recheckRunning();
    // Sets what both buttons share. The two setEnabled() calls further down then narrow it by what
    // each one needs: a job to re-check with, or a way to delete files.
    for (KitButton* b : {m_recheckSelected, m_deleteSelected}) {
        b->setVisible(some);
        b->setEnabled(!m_busy && !running);
    }
    m_clearSelection->setVisible(some);
    m_recheckSelected->setText(running ? QStringLiteral("Re-checking…") : QStringLiteral("Re-check selected"));
    m_recheckSelected->setEnabled(!m_busy && !running && m_job);
    m_deleteSelected->setEnabled(!m_busy && !running && bool(m_links.deleteFiles));
    // The rows' buttons follow the passes and deletions in place.
    if (!m_loading)
        for (int i = 0; i < m_entries.size() && i < m_cards->model()->rows().size(); ++i)
            m_cards->model()->replaceRow(i, cardRow(m_entries[i]));
    // Comes after the rows have been replaced, so the marks are applied to the rows now in the
    // model. The set is passed by address and must stay a member.
    m_cards->model()->setMarks(&m_selected, false);
    emit changed();
}

// Decides the wording of the questions and results only; deleteFiles is not told the answer.
// Without preferences the trash counts as on.
bool UnreadableFilesView::trashOn() const
{
    return !m_links.preferences || TrashService::isEnabled(*m_links.preferences);
}

// Not a coroutine itself: it hands the strings over and returns the task of confirmCleanup(). The
// caller has to check that the view still exists once the answer is in.
QCoro::Task<bool> UnreadableFilesView::confirm(QString title, QString text, QString button)
{
    return confirmCleanup(this, m_links.confirm, std::move(title), std::move(text), std::move(button));
}

// Keys are unique in the list, so the search ends at the first match. The loop has to stop there
// anyway, since the removal shifts the later indexes. An unknown key just causes a redraw.
void UnreadableFilesView::removeEntry(const QString& key)
{
    for (qsizetype i = 0; i < m_entries.size(); ++i)
        if (m_entries.at(i).key() == key) {
            m_entries.removeAt(i);
            break;
        }
    pruneSelection();
    rebuild();
}

void UnreadableFilesView::showBar(bool success, const QString& title, const QString& text)
{
    showCleanupBar(*m_cards, QStringLiteral("unreadable-notice"), success, title, text);
}

// Checks a single file outside the shared job and stores the result before the row changes. An
// exception from the check or from storing is a failure to check; a file that still won't open
// comes back as an ordinary result.
QCoro::Task<> UnreadableFilesView::recheckOne(UnreadableFile file)
{
    const QString key = file.key();
    // The set holds keys being checked and keys being deleted, so a second click, or a click
    // during a deletion, ends here.
    if (m_busyKeys.contains(key) || !m_links.integrity)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    m_busyKeys.insert(key);
    refreshStates();
    std::optional<QString> failure;
    IntegrityCheckResult result;
    const std::shared_ptr<db::AppDatabase> database = m_links.database;
    try {
        const std::optional<QString> noFingerprint;
        result = co_await m_links.integrity->hashFile(file.filePath, noFingerprint);
        // A failed fingerprint never replaces the good one stored.
        co_await storeIntegrityResult(*database, file.filePath, file.isEpisode, result);
    } catch (const std::exception& error) {
        failure = errorText(error);
    }
    if (!*alive)
        co_return;
    // Has to happen before the rows are drawn again, or this one would go on saying "Checking..."
    // with its buttons disabled.
    m_busyKeys.remove(key);
    if (failure) {
        refreshStates();
        postAppNotice(this, QStringLiteral("Could not re-check this file"),
                      QStringLiteral("Check the drive it lives on is connected, then try again."), *failure);
        co_return;
    }
    // In place, so the rest of the list and its scroll position stay.
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        // Searched for by key, because a reload may have moved or removed the entry during the
        // wait. If it is gone, no entry is changed and only the bar reports the result.
        if (m_entries.at(i).key() != key)
            continue;
        if (result.status == IntegrityStatus::ok) {
            m_entries.removeAt(i);
        } else {
            // Written in the same spelling the stored rows use, so unreadableExplanation() finds
            // its text when the check gave no detail.
            m_entries[i].status = enumKey(result.status);
            m_entries[i].detail = result.detail;
        }
        break;
    }
    pruneSelection();
    rebuild();
    if (result.status == IntegrityStatus::ok)
        showBar(true, QStringLiteral("Reads fine now"),
                QStringLiteral("%1 opened this time and has been cleared.").arg(file.fileName));
    else
        showBar(false, QStringLiteral("Still unreadable"),
                result.detail.value_or(QStringLiteral("The media probe still could not open it.")));
}

// A reveal function from the links takes the place of the built-in one. The task may outlast the
// view, so a failed attempt is reported only while the view is still there.
QCoro::Task<> UnreadableFilesView::openFolder(UnreadableFile file)
{
    const std::shared_ptr<bool> alive = m_alive;
    bool opened = false;
    if (m_links.reveal) {
        opened = co_await m_links.reveal(file.filePath);
    } else {
        const QString path = file.filePath;
        const RevealOptions options;
        opened = co_await revealInFileManager(path, options);
    }
    if (*alive && !opened)
        postAppNotice(this, QStringLiteral("Could not open the folder for this file"),
                      QStringLiteral("Open it yourself from the path shown on the row."));
}

// Names at most five files so the dialog stays short: for 7 files it lists five and then "and 2
// more". The empty line sets the names apart from what will happen to them.
QString UnreadableFilesView::bulkDeleteText(const QList<UnreadableFile>& files, bool trashOn)
{
    QStringList lines;
    for (qsizetype i = 0; i < files.size() && i < 5; ++i)
        lines << files.at(i).fileName;
    if (files.size() > 5)
        lines << QStringLiteral("and %1 more").arg(files.size() - 5);
    lines << QString();
    const QString tail =
        trashOn ? QStringLiteral(
                      "The files move to the trash folder beside your library, and each removal appears in "
                      "Track Record, so you can put them back. A file that cannot be moved there is left "
                      "where it is.")
                : QStringLiteral(
                      "The trash is turned off in Settings → Storage & Backups, so the files are deleted "
                      "for good and cannot be put back.");
    lines << tail + QStringLiteral(" Nothing else is deleted.");
    return lines.join(u'\n');
}

QCoro::Task<> UnreadableFilesView::recheckSelected()
{
    const QList<UnreadableFile> chosen = selectedEntries();
    if (chosen.isEmpty() || !m_job || m_busy || recheckRunning())
        co_return;
    // The list lives in the coroutine's frame, so it is still there after the wait, and its size
    // gives the total for the messages even if the selection has changed by then.
    QList<RecheckItem> items;
    for (const UnreadableFile& f : chosen)
        items << RecheckItem{f.filePath, f.isEpisode, f.fileName};
    const std::shared_ptr<bool> alive = m_alive;
    const QPointer<UnreadableRecheckJob> job = m_job;
    // An empty outcome ends this quietly, with no bar or notice. When a pass does end, the handler
    // set up in the constructor reloads the list.
    const std::optional<RecheckOutcome> outcome = co_await job->run(items);
    if (!*alive || !outcome)
        co_return;
    const qsizetype n = items.size();
    // Failures here are files that could not be checked at all, and they take precedence: the
    // notice then replaces the bar with the counts.
    if (!outcome->failures.isEmpty()) {
        postAppNotice(this, QStringLiteral("Could not re-check %1 of %2 files").arg(outcome->failures.size()).arg(n),
                      QStringLiteral("Check the drive they live on is connected, then try again."),
                      unreadableReasons(outcome->failures));
    } else {
        // Each half is left out when its count is zero. With 3 cleared and 2 still failing, the
        // bar reads "3 opened this time and have been cleared. 2 still will not open." and is not
        // shown as a success.
        QStringList body;
        if (outcome->cleared > 0)
            body << QStringLiteral("%1 opened this time and %2 been cleared.")
                        .arg(outcome->cleared)
                        .arg(plural(outcome->cleared, "has", "have"));
        if (outcome->stillUnreadable > 0)
            body << QStringLiteral("%1 still will not open.").arg(outcome->stillUnreadable);
        showBar(outcome->stillUnreadable == 0, QStringLiteral("Re-checked %1 file%2").arg(n).arg(plural(n, "", "s")),
                body.join(u' '));
    }
    co_await load(true);
}

QCoro::Task<> UnreadableFilesView::deleteSelected()
{
    // Taken before the dialogs open, so the files named in the question are the ones deleted,
    // whatever is selected by the time the answer comes.
    const QList<UnreadableFile> chosen = selectedEntries();
    if (chosen.isEmpty() || m_busy || !m_links.deleteFiles)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    const qsizetype n = chosen.size();
    // Read once, so the question and the closing message speak of the same kind of deletion even
    // if the setting is changed in between.
    const bool trash = trashOn();
    // Locals: a conditional temporary passed to an awaited call is destroyed twice.
    const QString title = trash ? QStringLiteral("Move %1 files to the trash?").arg(n)
                                : QStringLiteral("Delete %1 files permanently?").arg(n);
    const QString button =
        trash ? QStringLiteral("Move %1 files to trash").arg(n) : QStringLiteral("Delete %1 files permanently").arg(n);
    const QString text = bulkDeleteText(chosen, trash);
    const bool yes = co_await confirm(title, text, button);
    if (!*alive || !yes)
        co_return;
    QString credential;
    if (m_links.promptPinIfLocked) {
        // No answer means the prompt was cancelled, and nothing has been touched yet. Without a
        // prompt function this step is skipped.
        const std::optional<QString> answer =
            co_await m_links.promptPinIfLocked(this, QStringLiteral("Deleting %1 files that will not open").arg(n));
        if (!*alive || !answer)
            co_return;
        credential = *answer;
    }
    // Set only after the questions, so the early returns above have nothing to undo. From here on
    // checkNow() and the other batch actions turn back at once.
    m_busy = true;
    refreshStates();
    QPointer<ProcessingCenter> center(m_links.processing);
    const QString taskId =
        QStringLiteral("delete-files-") + QString::number(QDateTime::currentDateTimeUtc().toMSecsSinceEpoch());
    BackgroundJobEntry task;
    task.id = taskId;
    task.title = QStringLiteral("Deleting %1 unreadable files").arg(n);
    task.state = ProcessingState::running;
    task.startedAt = QDateTime::currentDateTime();
    task.total = n;
    if (center)
        center->upsert(task);
    // Three endings are told apart: an exception fills `failure`, a refused PIN or password leaves
    // both empty, and otherwise `result` holds the count and the errors. The handling waits until
    // after the catch block because co_await is not allowed inside one.
    std::optional<UnreadableDeletion> result;
    std::optional<QString> failure;
    try {
        result = co_await m_links.deleteFiles(chosen, credential);
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    // Done before the check for the view, since the task is shown elsewhere and would otherwise
    // stay "running" when the page is closed during the deletion.
    if (center) {
        const int deleted = result ? result->deleted : 0;
        // Builds on the entry as it stands now, and on the one created above if it is no longer
        // listed.
        BackgroundJobEntry finished = center->findById(taskId).value_or(task);
        finished = finished.withStep(QStringLiteral("%1 of %2 deleted").arg(deleted).arg(n))
                       .withDone(deleted)
                       .withFinishedAt(QDateTime::currentDateTime());
        // With 3 of 5 files deleted the step says "3 of 5 deleted", the error "2 of 5 files could
        // not be deleted", and the task ends as failed. Only a full count ends it as done.
        finished =
            deleted < n
                ? finished.withError(QStringLiteral("%1 of %2 files could not be deleted").arg(n - deleted).arg(n))
                      .withState(ProcessingState::failed)
                : finished.withState(ProcessingState::done);
        center->upsert(finished);
    }
    if (!*alive)
        co_return;
    m_busy = false;
    refreshStates();
    if (failure) {
        postAppNotice(this, QStringLiteral("The files could not all be deleted"),
                      QStringLiteral("What was deleted is in Track Record. The rest are still listed here."), *failure);
        co_await load(true);
        co_return;
    }
    // The list is not read again, as nothing has changed, and the selection stays so the user can
    // try once more.
    if (!result) {
        postAppNotice(this, QStringLiteral("Nothing was deleted"),
                      QStringLiteral("That PIN or password is not right."));
        co_return;
    }
    const int d = result->deleted;
    if (result->errors.isEmpty()) {
        if (trash)
            showBar(true, QStringLiteral("Moved %1 %2 to the trash").arg(d).arg(plural(d, "file", "files")),
                    QStringLiteral("They are in the trash folder beside your library, and in Track Record if you want "
                                   "them back."));
        else
            showBar(true, QStringLiteral("Deleted %1 %2 for good").arg(d).arg(plural(d, "file", "files")), QString());
    } else {
        postAppNotice(this, QStringLiteral("Deleted %1 of %2 files").arg(d).arg(n),
                      QStringLiteral("The rest are still listed here."), unreadableReasons(result->errors));
    }
    co_await load(true);
}

QCoro::Task<> UnreadableFilesView::deleteOne(UnreadableFile file)
{
    const QString key = file.key();
    if (m_busyKeys.contains(key) || !m_links.deleteFiles)
        co_return;
    // This and the trash setting are fetched before the first wait. Afterwards the members may be
    // gone, while the locals live on in the coroutine.
    const std::shared_ptr<bool> alive = m_alive;
    const bool trash = trashOn();
    const QString tail =
        trash ? QStringLiteral(
                    "The file moves to the trash folder beside your library, and the removal appears in "
                    "Track Record, so you can put it back. If it cannot be moved there, it is left where it "
                    "is.")
              : QStringLiteral(
                    "The trash is turned off in Settings → Storage & Backups, so the file is deleted for "
                    "good and cannot be put back.");
    const QString body = file.fileName + QStringLiteral("\n\n") + unreadableExplanation(file) + QStringLiteral("\n\n") +
                         tail + QStringLiteral(" Nothing else is deleted.");
    const bool yes = co_await confirm(removeOneTitle(trash), body, removeOneButton(trash));
    if (!*alive || !yes)
        co_return;
    QString credential;
    if (m_links.promptPinIfLocked) {
        const std::optional<QString> answer =
            co_await m_links.promptPinIfLocked(this, QStringLiteral("Deleting a file that will not open"));
        if (!*alive || !answer)
            co_return;
        credential = *answer;
    }
    // Asked a second time because the dialogs let other events through: the same file may have
    // gained a check or deletion while they were open.
    if (m_busyKeys.contains(key))
        co_return;
    // The first set locks the row's actions and the second only chooses the label "Deleting...".
    // Both have to be cleared together below.
    m_busyKeys.insert(key);
    m_deletingKeys.insert(key);
    refreshStates();
    // Stays empty when the file was deleted and otherwise holds the reason. A result with no
    // deletion and no errors is taken to mean that the item was already gone.
    std::optional<QString> outcome;
    try {
        const QList<UnreadableFile> one{file};
        const std::optional<UnreadableDeletion> result = co_await m_links.deleteFiles(one, credential);
        if (!result)
            outcome = QStringLiteral("Incorrect PIN or password");
        else if (result->deleted < 1)
            outcome = result->errors.isEmpty() ? QStringLiteral("Item no longer exists") : result->errors.join(u' ');
    } catch (const std::exception& e) {
        outcome = errorText(e);
    }
    if (!*alive)
        co_return;
    m_busyKeys.remove(key);
    m_deletingKeys.remove(key);
    // This compares the very text set above, so the two strings must be changed together;
    // otherwise a wrong PIN would be reported as an ordinary failure.
    if (outcome == QStringLiteral("Incorrect PIN or password")) {
        refreshStates();
        postAppNotice(this, QStringLiteral("Nothing was deleted"),
                      QStringLiteral("That PIN or password is not right."));
        co_return;
    }
    if (outcome) {
        refreshStates();
        postAppNotice(this, QStringLiteral("Could not delete the file"), std::nullopt, *outcome);
        co_return;
    }
    // In place, so the rest of the list and its scroll position stay.
    removeEntry(key);
    if (trash)
        showBar(true, QStringLiteral("Moved to the trash"),
                QStringLiteral("It is in the trash folder beside your library, and in Track Record if you want it "
                               "back."));
    else
        showBar(true, QStringLiteral("Deleted for good"), file.fileName);
}

// Runs one batch of checks through the links. It shares m_busy with deleteSelected(), so neither
// can start while the other is at work.
QCoro::Task<> UnreadableFilesView::checkNow()
{
    if (m_busy || !m_links.checkNow)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    m_busy = true;
    refreshStates();
    UnreadableCheckCounts counts;
    std::exception_ptr failure;
    try {
        counts = co_await m_links.checkNow();
    } catch (...) {
        // Kept rather than handled here, so the busy state can be cleared first. Rethrown at once,
        // it would leave the page's buttons disabled.
        failure = std::current_exception();
    }
    if (!*alive) {
        // The view is gone, so no member may be used, but the failure is still passed on instead
        // of being lost.
        if (failure)
            std::rethrow_exception(failure);
        co_return;
    }
    m_busy = false;
    refreshStates();
    if (failure) {
        // The page shows nothing; the failure goes on to the program's handler.
        load(true);
        std::rethrow_exception(failure);
    }
    QString body = counts.unreadable > 0 ? QStringLiteral("%1 could not be opened.").arg(counts.unreadable)
                                         : QStringLiteral("Everything checked in this batch opened fine.");
    if (counts.skippedSummary)
        body += u' ' + *counts.skippedSummary;
    // Shown as a success only if each checked file opened and none was skipped. With 20 checked
    // and 1 unreadable the title is "Checked 20 files" and the text "1 could not be opened."
    showBar(counts.unreadable == 0 && !counts.skippedSummary,
            QStringLiteral("Checked %1 file%2").arg(counts.checked).arg(plural(counts.checked, "", "s")), body);
    // Files found unreadable in this batch join the list, and the backlog count is read afresh.
    co_await load(true);
}

}  // namespace pel
