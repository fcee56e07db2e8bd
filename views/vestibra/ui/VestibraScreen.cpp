// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/vestibra/ui/VestibraScreen.h"
#include "views/roots/ui/LibraryRootAdding.h"
#include "views/roots/ui/VestibraLook.h"

#include "core/log/Log.h"
#include "core/settings/VestibraSettings.h"
#include "core/state/ui/ProgressDialogRunner.h"
#include "core/settings/PreferencesAccess.h"
#include "core/text/TextSanitizer.h"
#include "core/ui/AppNotice.h"
#include "core/ui/AwaitedDialog.h"
#include "core/ui/CoachTipAnchor.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitIcons.h"
#include "core/ui/KitTheme.h"
#include "core/ui/NoticeBar.h"
#include "core/ui/ProgressRing.h"
#include "core/ui/SettingsPieces.h"
#include "core/ui/UiScaleScope.h"
#include "database/access/TableWatch.h"
#include "database/services/LibraryBackupService.h"
#include "jobs/ui/BackupButtons.h"
#include "jobs/upkeep/ScheduledBackups.h"
#include "library/probe/ScanExclusions.h"
#include "library/scan/ScanSupport.h"
#include "servers/health/ServerConnectionService.h"
#include "views/library/LibraryTexts.h"

#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace pel {

namespace {

// Runs the library settings page: root folders with their scan state, exclusions, media servers,
// subtitle choices and backups. The constructor places only a ring and starts the database
// watches; firstLoad waits for the exclusions, then a timer has buildNextPart make one part a
// turn: heading, top, root rows in slices, lower sections. A new list of roots makes all rows
// anew, while scan progress only updates existing rows through refreshRowStates. The actions on a
// root are coroutines that mark it in m_scanning, m_removing or m_kindChanging, wait for the
// controller and unmark it. They hold a QPointer, since the page may be destroyed during a wait.
const QString kRootsChanged = QStringLiteral("rootsChanged");
// What one turn of the event loop may spend making the page before it lets
// the window answer again; the rows a change of the list makes at once, and
// the most a later slice makes.
constexpr double kTurnBudgetMs = 4;
constexpr int kRowsAtOnce = 4;
constexpr int kMostRowsAtOnce = 64;
// Scan exclusions, media server, subtitles, backups.
constexpr int kLowerSections = 4;

}  // namespace

// --- backups ----------------------------------------------------------------

QString backupScheduleLabel(std::optional<int> hours)
{
    if (!hours)
        return QStringLiteral("Manual only");
    switch (*hours) {
        case 24: return QStringLiteral("Daily (24 hours)");
        case 48: return QStringLiteral("Every 2 days");
        case 168: return QStringLiteral("Weekly (7 days)");
        case 336: return QStringLiteral("Every 2 weeks");
        case 720: return QStringLiteral("Monthly (30 days)");
        // An interval outside the five named ones still gets a label: 72 gives "Every 72 hours".
        default: return QStringLiteral("Every %1 hours").arg(*hours);
    }
}

// Joins two settings into one value: the switch says whether there is a schedule, and the interval
// counts only while it is on. A stored interval below 1 is read as 168 hours, so a schedule
// switched on with 0 counts as weekly.
std::optional<int> readBackupSchedule(const PreferencesAccess& preferences)
{
    if (!VestibraSettings::backupScheduleEnabled.read(preferences))
        return std::nullopt;
    const qint64 hours = VestibraSettings::backupScheduleIntervalHours.read(preferences);
    return int(hours < 1 ? 168 : hours);
}

QCoro::Task<> saveBackupSchedule(PreferencesAccess& preferences, std::optional<int> hours)
{
    if (!hours) {
        // Only the switch is stored; the interval keeps its last value and is ignored by
        // readBackupSchedule while the switch is off.
        co_await VestibraSettings::backupScheduleEnabled.store(preferences, false);
        co_return;
    }
    const qint64 value = *hours;
    // The interval goes in before the switch, so that turning a schedule on, or failing between
    // the two steps, does not leave it enabled with the previous interval.
    co_await VestibraSettings::backupScheduleIntervalHours.store(preferences, value);
    co_await VestibraSettings::backupScheduleEnabled.store(preferences, true);
}

// --- page -------------------------------------------------------------------

VestibraScreen::VestibraScreen(VestibraScreenLinks links, VestibraScreenServices services, QWidget* parent)
    : QWidget(parent), m_links(std::move(links)), m_services(std::move(services)), m_backupGuard(m_links.backupGuard)
{
    setObjectName(QStringLiteral("vestibraScreen"));
    // With no guard handed in, the page makes its own, so the backup and export actions can use
    // m_backupGuard without a null test. Such a guard knows only of what this page starts.
    if (!m_backupGuard)
        m_backupGuard = std::make_shared<BackupActivityGuard>();
    auto* outer = new QVBoxLayout(this);
    // The heading is the first part the page makes on a turn of its own: the
    // turn that makes and shows the page then only places the ring, and the
    // program's first text (which loads the fonts) comes later.
    m_header = new QHBoxLayout;
    outer->addLayout(m_header);
    m_body = new QVBoxLayout;
    outer->addLayout(m_body, 1);
    m_loading = new ProgressRing(this);
    m_body->addWidget(m_loading, 1, Qt::AlignCenter);

    // Without a controller neither table is watched: roots and servers then come only through
    // direct calls of setRoots and setServers, and refreshRowStates works with an empty scan
    // state.
    if (m_links.controller) {
        m_watchedRoots = std::make_unique<db::WatchedRows<db::LibraryRoot>>(m_links.controller->database());
        connect(&m_watchedRoots->watch(), &db::TableWatch::loaded, this, [this] { setRoots(m_watchedRoots->rows()); });
        // Started after the connection is made, so the first loaded signal cannot be missed. A
        // list that comes before the page is built is only stored, as rebuildRoots returns early
        // until the row layout exists.
        m_watchedRoots->start();
        m_watchedServers = std::make_unique<db::WatchedRows<db::ServerConnectionRow>>(m_links.controller->database());
        connect(&m_watchedServers->watch(), &db::TableWatch::loaded, this,
                [this] { setServers(m_watchedServers->rows()); });
        m_watchedServers->start();
        const std::shared_ptr<ScanStateStore> state = m_links.controller->scanState();
        m_scanStateConnection = connect(state.get(), &ScanStateStore::changed, this, [this] { refreshRowStates(); });
    }
    firstLoad();
}

VestibraScreen::~VestibraScreen()
{
    // The connection is cut before the members are destroyed. QObject would drop it only in its
    // own destructor, and a change of the scan state in between would run refreshRowStates on
    // members that are already gone.
    disconnect(m_scanStateConnection);
}

void VestibraScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A widget gets a show event each time it is shown again; m_open makes the opening work happen
    // once for the life of the page.
    if (m_open)
        return;
    QPointer<VestibraScreen> self(this);
    BrowserPresence presence;
    // Both callbacks hold a QPointer instead of the bare page, so a call that comes after the
    // page's end answers false or does nothing.
    presence.stillShown = [self] { return self && self->isVisible(); };
    if (m_links.cleanupNotice) {
        presence.notice = [self, show = m_links.cleanupNotice](CleanupNoticeKind kind, int count) {
            if (self)
                show(self, kind, count);
        };
    }
    m_open = new LibraryBrowserOpen(m_services.openPasses, std::move(presence), this);
    // After the first frame, which the pending paint gives once the loop runs.
    QTimer::singleShot(0, m_open, [open = m_open] { open->onLibraryBrowserOpened(); });
}

FolderChooser VestibraScreen::chooser() const
{
    return m_links.chooseFolder ? m_links.chooseFolder : desktopFolderChooser();
}

QCoro::Task<bool> VestibraScreen::allowed(QString action, QString refusal, bool isDelete)
{
    if (!m_links.requirePinFor)
        co_return true;  // no lock set
    const bool ok = co_await m_links.requirePinFor(this, action, refusal, isDelete);
    co_return ok;
}

QCoro::Task<> VestibraScreen::firstLoad()
{
    QPointer<VestibraScreen> self(this);
    // The page's parts are made only after this wait, so the exclusions section finds m_exclusions
    // filled when its rows are first built.
    const QList<ScanExclusionEntry> exclusions = co_await ScanExclusions::load(m_services.preferences);
    if (!self)
        co_return;
    m_exclusions = sortScanExclusions(exclusions);
    // The parts start two turns on: the next turn paints the ring, so the
    // program's first page of this kind does not pay for its first widgets
    // of each kind in the turn that made and showed it.
    QTimer::singleShot(0, this, [this] { buildLater(); });
}

void VestibraScreen::load()
{
    // The first load: stored subtitle, backup and schedule values.
    const PreferencesAccess& prefs = m_services.preferences;
    QString folder = VestibraSettings::backupFolder.read(prefs);
    if (folder.trimmed().isEmpty()) {
        if (m_links.appDataFolder.isEmpty())
            logLine(QStringLiteral("[VestibraScreen]"), QStringLiteral("app support dir unavailable: no folder given"));
        else
            folder = m_links.appDataFolder + QStringLiteral("/backup");
    }
    m_subtitleLanguage = VestibraSettings::subtitleLanguage.read(prefs);
    m_targetServer = VestibraSettings::targetServer.read(prefs);
    m_frequency = readBackupSchedule(prefs);
    // The ring gives its place in m_body to the scroll area added below. It is hidden, not
    // deleted, and stays a child of the page.
    m_body->removeWidget(m_loading);
    m_loading->hide();
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_content = new QWidget(scroll);
    auto* column = new QVBoxLayout(m_content);
    column->addWidget(vestibraLabel(QStringLiteral("Library roots"), 18, TextTone::Primary, true));
    column->addWidget(
        vestibraLabel(QStringLiteral("Add folders containing your media. Files are auto-discovered on scan."), 13,
                      TextTone::Secondary));
    auto* controls = new QHBoxLayout;
    m_addFolder = new KitButton(QStringLiteral("Add folder"), KitButton::Kind::Accent, m_content);
    m_addFolder->setObjectName(QStringLiteral("addFolderButton"));
    m_addFolder->setIcon(kitIcon(QStringLiteral("folder"), Qt::white, 16));
    connect(m_addFolder, &QPushButton::clicked, this, [this] { addRootFromLibrarySettings(); });
    m_scanAll = new KitButton(QStringLiteral("Scan all"), KitButton::Kind::Standard, m_content);
    CoachTipAnchor::attach(m_scanAll, QStringLiteral("library.scan-shortcut"));
    m_scanAll->setObjectName(QStringLiteral("scanAllButton"));
    connect(m_scanAll, &QPushButton::clicked, this, [this] { scanAllRoots(m_roots); });
    m_count = vestibraLabel(QString(), 11, TextTone::Muted);
    m_count->setWordWrap(false);
    controls->addWidget(m_addFolder);
    controls->addWidget(m_scanAll);
    controls->addStretch(1);
    controls->addWidget(m_count);
    column->addLayout(controls);
    m_empty = new EmptyStateView(QStringLiteral("folder"), QStringLiteral("No folders added yet"),
                                 QStringLiteral("Click \"Add folder\" to start managing your media library."), nullptr,
                                 m_content);
    column->addWidget(m_empty);
    // A non-null m_rootList is the sign that the top is made: from here on buildNextPart no longer
    // calls load, and rebuildRoots and refreshRowStates no longer return early.
    m_rootList = new QVBoxLayout;
    column->addLayout(m_rootList);
    column->addWidget(new Divider(Qt::Horizontal, m_content));
    // The box fixes the place of the lower sections now, under the row layout. Slices of rows
    // added later therefore still land above the sections, in whatever order the turns come.
    m_lowerBox = new QWidget(m_content);
    m_lowerColumn = new QVBoxLayout(m_lowerBox);
    m_lowerColumn->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_lowerBox);
    column->addStretch(1);
    scroll->setWidget(m_content);
    m_body->addWidget(scroll, 1);
    // The rows and the sections under them follow on later turns, so the top
    // shows without waiting for them.
    rebuildRoots();
    buildLater();
}

void VestibraScreen::buildLater()
{
    // A timer rather than a posted call: the window's paint and input, and
    // timers already due, come before the next part.
    if (!m_buildTimer) {
        m_buildTimer = new QTimer(this);
        m_buildTimer->setSingleShot(true);
        m_buildTimer->setInterval(0);
        connect(m_buildTimer, &QTimer::timeout, this, [this] { buildNextPart(); });
    }
    // Several callers may ask within one turn, as load does directly after rebuildRoots. They
    // share one pending timeout, so still only one part is made on the next turn.
    if (!m_buildTimer->isActive())
        m_buildTimer->start();
}

void VestibraScreen::buildHeader()
{
    // buildNextPart tests this flag, so the heading is made once and the turns after it go on to
    // the other parts.
    m_headerMade = true;
    auto* back = new IconButton(QStringLiteral("chevron-down"), QStringLiteral("Back"), this);
    back->setObjectName(QStringLiteral("backButton"));
    back->setArrowType(Qt::LeftArrow);
    connect(back, &QToolButton::clicked, this, [this] {
        // The link is read when the button is clicked, not when it is made, so a link replaced
        // later takes effect and an empty one does nothing.
        if (m_links.onBack)
            m_links.onBack();
    });
    m_header->addWidget(back);
    m_header->addWidget(vestibraLabel(QStringLiteral("Vestibra settings"), 16, TextTone::Primary, true, this), 1);
    // A page already in its window shows them now, with their layout paid in
    // this turn; one not yet placed shows them with itself.
    if (isVisible()) {
        back->show();
        // Item 1 is the title, because the back button was added first as item 0. A widget put in
        // before the title would shift this index.
        m_header->itemAt(1)->widget()->show();
    }
}

void VestibraScreen::buildNextPart()
{
    // One part a turn, the top first, then the rows: two parts in one turn
    // (and the paint they ask for) would hold the window twice as long.
    if (!m_headerMade) {
        buildHeader();
        buildLater();
        return;
    }
    if (!m_rootList) {
        // load asks for the next turn itself, so nothing more is scheduled here.
        load();
        return;
    }
    if (m_rowsBuilt < int(m_roots.size()))
        buildRootRows(m_rowsBuilt + m_rowsPerSlice);
    else if (m_lowerBuilt < kLowerSections)
        buildLowerSection();
    // Rows go before sections, and both counters are looked at again after each part. If the roots
    // change while the page is being made, m_rowsBuilt falls back to 0 and the rows take
    // precedence again. The chain of turns ends once both are complete; rebuildRoots starts it
    // again when needed.
    if (m_rowsBuilt < int(m_roots.size()) || m_lowerBuilt < kLowerSections)
        buildLater();
}

void VestibraScreen::buildLowerSection()
{
    // Each section in a box of its own: laying out wrapped texts is slow, and
    // a box keeps its sizes when a later section is added.
    auto* section = new QWidget(m_lowerBox);
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    // The counter moves on as the section is picked: 0 exclusions, 1 servers, 2 subtitles, 3
    // backups. A further section needs a case of its own and a higher kLowerSections, as that
    // number ends the building.
    switch (m_lowerBuilt++) {
        case 0:
            addExclusionsSection(section, column);
            rebuildExclusions();
            break;
        case 1:
            addServerSection(section, column);
            rebuildServers();
            break;
        case 2: addSubtitlesSection(section, column); break;
        default: addBackupsSection(section, column); break;
    }
    m_lowerColumn->addWidget(section);
    // Shown and laid out within this turn, so the cost of the section is paid here and does not
    // add to the turn that makes the next one.
    section->show();
    m_content->layout()->activate();
    if (m_lowerBuilt < kLowerSections)
        return;
    // Reached with the last section. The rows of the current list are complete by then, since
    // buildNextPart finishes them first. From now on rebuildRoots shows the first rows of a
    // changed list at once.
    m_loaded = true;
    emit loadedChanged();
}

void VestibraScreen::setRoots(QList<db::LibraryRoot> roots)
{
    m_roots = std::move(roots);
    rebuildRoots();
}

// Null for an unknown id, and also for a root whose slice has not been made yet.
QWidget* VestibraScreen::rootRow(qint64 rootId) const
{
    return m_rows.value(rootId);
}

void VestibraScreen::rebuildRoots()
{
    // Roots can arrive before load has made the page. They stay in m_roots, and load calls this
    // method at its end.
    if (!m_rootList)
        return;
    // Deleting the slices takes the rows with them as their children. The row lookup is cleared in
    // the same step, so nothing reaches a row that is waiting for its deletion.
    for (QWidget* slice : std::as_const(m_rowSlices))
        slice->deleteLater();
    m_rowSlices.clear();
    m_rows.clear();
    const int n = int(m_roots.size());
    m_empty->setVisible(n == 0);
    m_scanAll->setVisible(n > 0);
    m_count->setVisible(n > 0);
    // One root gives "1 folder managed", three give "3 folders managed".
    m_count->setText(QStringLiteral("%1 folder%2 managed").arg(n).arg(n == 1 ? "" : "s"));
    m_rowsBuilt = 0;
    // A change of a made page shows its first rows at once; while the page
    // is still being made, its rows are parts of their own turns.
    if (m_loaded || n == 0)
        buildRootRows(kRowsAtOnce);
    // The remaining rows follow on later turns: ten roots on a finished page give four rows now,
    // and the other six come in slices of m_rowsPerSlice.
    if (m_rowsBuilt < n)
        buildLater();
}

void VestibraScreen::buildRootRows(int upTo)
{
    // A long list is made a slice a turn, so the window keeps answering.
    const int n = int(m_roots.size());
    // The first row of this slice. Only rows from here on need their states set, and the count of
    // rows made since then gives the cost per row.
    const int from = m_rowsBuilt;
    if (m_rowsBuilt < n) {
        QElapsedTimer turn;
        turn.start();
        // A slice's rows sit in a box of their own, shown once: each row
        // shown by itself in a shown page would lay the whole page out again,
        // every row of the earlier slices with it.
        auto* slice = new QWidget(m_content);
        auto* rows = new QVBoxLayout(slice);
        rows->setContentsMargins(0, 0, 0, 0);
        // upTo is a position in the whole list, not a number of rows, and may lie past its end:
        // with ten roots and an upTo of 12 the loop stops at 10.
        while (m_rowsBuilt < n && m_rowsBuilt < upTo) {
            const db::LibraryRoot& root = m_roots.at(m_rowsBuilt++);
            QWidget* row = buildRootRow(root, slice);
            rows->addWidget(row);
            m_rows.insert(root.id, row);
        }
        m_rootList->addWidget(slice);
        m_rowSlices.append(slice);
        // Shown here, not on the next turn, so the slice pays for its layout.
        // A page not yet in its window shows its rows with itself: a row
        // shown before then is styled again when the page is placed, and
        // its status would lose its tone.
        if (isVisible())
            slice->show();
        // The rows of earlier slices already show their states.
        refreshRowStates(from);
        m_content->layout()->activate();
        // The next slice holds as many rows as this one's cost per row (made,
        // styled and placed) lets into a turn's budget.
        const double perRow = std::max(double(turn.nsecsElapsed()) / 1e6 / (m_rowsBuilt - from), 0.01);
        // Four rows that took 8 ms cost 2 ms each, so the next slice gets 4 / 2 = 2 rows. A row
        // dearer than 4 ms would give 0, which is raised to 1 so that building goes on; very cheap
        // rows, counted as at least 0.01 ms, would give 400 and are held to 64. upTo has to lie
        // above m_rowsBuilt on entry, or there are no rows to divide the time by.
        m_rowsPerSlice = std::clamp(int(kTurnBudgetMs / perRow), 1, kMostRowsAtOnce);
    } else {
        // Taken for an empty list, or when all rows are made already. No slice is added, but the
        // "Scan all" button is still brought up to date and the signal below still goes out.
        refreshRowStates(from);
    }
    // Emitted with the last slice of a list, not after each one, so a listener finds a row for
    // every root.
    if (m_rowsBuilt == n)
        emit rebuilt();
}

// Makes the parts of one root's card, without its state: the status text, the ring and which
// buttons are shown or enabled are set by refreshRowStates. That method finds the parts by the
// object names given here and uses most of them without a null test, so a renamed or dropped part
// must be changed in both places.
QWidget* VestibraScreen::buildRootRow(const db::LibraryRoot& root, QWidget* parent)
{
    auto* card = new QFrame(parent);
    card->setObjectName(QStringLiteral("rootRow_%1").arg(root.id));
    card->setFrameShape(QFrame::StyledPanel);
    auto* row = new QHBoxLayout(card);
    auto* icon = new QLabel(card);
    const QString iconName = root.type == QLatin1String("Home") ? QStringLiteral("home") : QStringLiteral("folder");
    icon->setPixmap(kitIconPixmap(iconName, toQColor(KitTheme::current().kitAccent()), 20));
    row->addWidget(icon);
    auto* names = new QVBoxLayout;
    auto* name = vestibraLabel(rootBaseName(root.path), 13, TextTone::Primary, true, card);
    name->setWordWrap(false);
    auto* full = vestibraLabel(root.path, 11, TextTone::Muted, false, card);
    full->setWordWrap(false);
    full->setToolTip(root.path);
    names->addWidget(name);
    names->addWidget(full);
    row->addLayout(names, 1);

    QList<ChoiceItem> kinds;
    for (const LibraryRootKind& k : libraryRootKinds()) {
        // For a root stored as "All" the "Media" choice takes the value "All", so the chooser
        // finds the stored kind among its values and picking that choice again is no change.
        const bool mixedAsAll = k.code == QLatin1String("Media") && root.type == QLatin1String("All");
        kinds.append({mixedAsAll ? QStringLiteral("All") : k.code, k.label, {}, true});
    }
    // The handlers keep a copy of the root. m_roots is replaced whenever the table loads again, so
    // a reference into it could dangle while the card still exists.
    const db::LibraryRoot held = root;
    auto* kind = new ChoiceBox(
        kinds, root.type,
        [this, held](QVariant value) {
            const QString code = value.toString();
            // Choosing the kind the root already has starts nothing.
            if (code != held.type)
                changeLibraryRootKind(held, code);
        },
        PelComboWidth::standard, {}, card);
    kind->setObjectName(QStringLiteral("kindChooser"));
    kind->setToolTip(QStringLiteral("What this library root holds. PEL sorts every file in it by this."));
    row->addWidget(kind);

    auto* last = vestibraLabel(root.lastScan ? formatIsoDate(*root.lastScan) : QStringLiteral("Not scanned"), 10,
                               TextTone::Muted, false, card);
    last->setObjectName(QStringLiteral("lastScan"));
    last->setFixedWidth(80);
    last->setAlignment(Qt::AlignCenter);
    row->addWidget(last);
    auto* status = vestibraLabel(QString(), 10, TextTone::Secondary, true, card);
    status->setObjectName(QStringLiteral("scanStatus"));
    status->setWordWrap(false);
    status->setFixedWidth(220);
    status->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(status);
    auto* ring = new ProgressRing(18, 2.5, card);
    ring->setObjectName(QStringLiteral("scanRing"));
    row->addWidget(ring);
    auto* rescan = new IconButton(QStringLiteral("refresh"),
                                  QStringLiteral("Rescan this folder: adds new files and marks files that are gone as "
                                                 "missing"),
                                  card);
    rescan->setObjectName(QStringLiteral("rescanButton"));
    connect(rescan, &QToolButton::clicked, this, [this, held] { rescanRootFromPage(held); });
    row->addWidget(rescan);
    auto* removing = vestibraLabel(QStringLiteral("Removing…"), 11, TextTone::Secondary, false, card);
    removing->setObjectName(QStringLiteral("removingLabel"));
    removing->setToolTip(QStringLiteral("Removing this library root"));
    row->addWidget(removing);
    auto* remove = new IconButton(QStringLiteral("trash"), QStringLiteral("Remove folder"), card);
    remove->setObjectName(QStringLiteral("removeButton"));
    remove->setColorOverride(vestibraErrorColor());
    connect(remove, &QToolButton::clicked, this, [this, held] { confirmRemoveLibraryRoot(held.id, held.path); });
    row->addWidget(remove);
    return card;
}

// Empty for a row with nothing to report, and equally for a root that has no row yet.
QString VestibraScreen::rowStatusText(qint64 rootId) const
{
    QWidget* row = m_rows.value(rootId);
    auto* status = row ? row->findChild<QLabel*>(QStringLiteral("scanStatus")) : nullptr;
    return status ? status->text() : QString();
}

// Sets the state of the rows from index `from` up to m_rowsBuilt, and of the "Scan all" button on
// each call. It merges two sources: the page's own marks for actions started here, and the
// controller's ScanState, through which scans started elsewhere show up too. It makes no rows, so
// it can run on every progress report.
void VestibraScreen::refreshRowStates(int from)
{
    if (!m_rootList)
        return;
    // A named object, so that the reference below has something to refer to for the whole method
    // when there is no controller.
    const ScanState empty;
    const ScanState& state = m_links.controller ? m_links.controller->scanState()->value() : empty;
    const QDateTime now = QDateTime::currentDateTime();
    // A status label's colours by its tone, taken from one label made for
    // each tone rather than one for every row.
    QHash<int, QPalette> palettes;
    const auto tonePalette = [&palettes](TextTone tone) {
        auto it = palettes.constFind(int(tone));
        if (it == palettes.cend()) {
            std::unique_ptr<QLabel> fresh(vestibraLabel(QString(), 10, tone, true));
            it = palettes.insert(int(tone), fresh->palette());
        }
        return *it;
    };
    for (int i = from; i < m_rowsBuilt; ++i) {
        const qint64 id = m_roots.at(i).id;
        QWidget* row = m_rows.value(id);
        if (!row)
            continue;
        // Either source is enough to count as scanning. A removal or a change of kind is kept
        // apart as busy: it disables the controls but shows no ring.
        const bool scanning = m_scanning.contains(id) || state.scanningRoots.contains(id);
        const bool busy = m_removing.contains(id) || m_kindChanging.contains(id);
        auto* status = row->findChild<QLabel*>(QStringLiteral("scanStatus"));
        QString text;
        QString tip;
        TextTone tone = TextTone::Secondary;
        const auto progress = state.progress.constFind(id);
        const bool hasProgress = progress != state.progress.cend();
        if (scanning && (m_live.contains(id) || hasProgress)) {
            // The store's progress comes first; the page's own count, such as "12 found", is used
            // when the store has none. A scan known from neither leaves the text empty, and only
            // the ring tells of it.
            text =
                hasProgress ? scanProgressText(*progress, now) : QStringLiteral("%1 found").arg(m_live.value(id).first);
            tone = TextTone::Accent;
        } else if (!scanning && state.lastOutcome.contains(id)) {
            // The last outcome shows only while the root is not being scanned. A message is shown
            // in the error tone and hides the count; otherwise 3 new files give "3 new" and 0
            // gives "nothing new".
            const RootScanOutcome& last = state.lastOutcome[id];
            if (last.message) {
                text = *last.message;
                tip = *last.message;
                tone = TextTone::Error;
            } else if (last.newFiles > 0) {
                text = QStringLiteral("%1 new").arg(last.newFiles);
                tip = QStringLiteral("%1 new item(s) indexed by the last scan").arg(last.newFiles);
            } else {
                text = QStringLiteral("nothing new");
                tip = QStringLiteral("Last scan found nothing new");
            }
        }
        // Set on each pass, even when empty, so that the text, tip and tone of an earlier state do
        // not stay behind.
        status->setText(text);
        status->setToolTip(tip);
        status->setPalette(tonePalette(tone));
        auto* ring = row->findChild<ProgressRing*>(QStringLiteral("scanRing"));
        auto* rescan = row->findChild<IconButton*>(QStringLiteral("rescanButton"));
        ring->setVisible(scanning);
        if (scanning) {
            // Unlike the status text, the tip prefers the page's own record over the store's.
            // Right after a start that record has no path yet, and the tip reads "Scanning: ...".
            QString file =
                m_live.contains(id) ? m_live.value(id).second : (hasProgress ? progress->currentPath : QString());
            ring->setToolTip(QStringLiteral("Scanning: ") + (file.isEmpty() ? QStringLiteral("...") : file));
        }
        // The rescan button and the ring take turns. While busy, the button, the kind chooser and
        // the bin are disabled; a removal also replaces the bin with the "Removing…" label.
        rescan->setVisible(!scanning);
        rescan->setEnabled(!busy);
        row->findChild<ChoiceBox*>(QStringLiteral("kindChooser"))->setEnabled(!busy);
        row->findChild<QLabel*>(QStringLiteral("removingLabel"))->setVisible(m_removing.contains(id));
        auto* remove = row->findChild<IconButton*>(QStringLiteral("removeButton"));
        remove->setVisible(!m_removing.contains(id));
        remove->setEnabled(!busy);
    }
    // m_scanAllRunning stays true between two roots, when the store may list no scan for a moment,
    // so the button does not become usable halfway through a run.
    const bool anyRunning = m_scanAllRunning || !state.scanningRoots.isEmpty();
    m_scanAll->setEnabled(!anyRunning);
    m_scanAll->setText(anyRunning ? QStringLiteral("Scanning...") : QStringLiteral("Scan all"));
}

// --- actions: roots ---------------------------------------------------------

QCoro::Task<> VestibraScreen::addRootFromLibrarySettings()
{
    QPointer<VestibraScreen> self(this);
    QPointer<VtbController> roots(m_links.controller);
    // The paths are taken before the chooser opens; m_roots can be replaced by a table load while
    // it is up.
    QStringList managed;
    for (const db::LibraryRoot& r : std::as_const(m_roots))
        managed << r.path;
    const std::optional<AddedLibraryRoot> added = co_await addChosenLibraryRoot(
        this, chooser(), QString::fromLatin1("Select media folder"), m_links.controller, managed);
    // Ends when the page is gone, when no root was added, and when the controller no longer exists
    // or was never given.
    if (!self || !added || !roots)
        co_return;
    const QString path = added->path;
    const QString name = rootBaseName(path);
    m_notices.notice(NoticeSeverity::Info, QStringLiteral("Added ") + name + QStringLiteral(" as ") +
                                               libraryRootKindLabel(added->kind) +
                                               QStringLiteral(". Scanning it now."));
    if (isNetworkPath(path))
        noteNetworkShareRoot(m_notices);
    VtbController* const scanning = roots.data();
    co_await tellAddedRootScan(m_notices, scanning, path);
}

QCoro::Task<> VestibraScreen::rescanRootFromPage(db::LibraryRoot root)
{
    // A root that this page is scanning already, by itself or as part of scanAllRoots, is left to
    // that scan.
    if (m_scanning.contains(root.id))
        co_return;
    QPointer<VestibraScreen> self(this);
    const qint64 id = root.id;
    m_scanning.insert(id);
    // A first record of zero files lets the row say "0 found" before the first progress report,
    // unless the store already has progress for it.
    m_live.insert(id, {0, QString()});
    refreshRowStates();
    // Captures the QPointer and the id instead of the page, because reports can still come after
    // the page was destroyed.
    const LibraryScanController::ProgressCallback progress = [self, id](int count, const QString& path) {
        if (!self)
            return;
        self->m_live.insert(id, {count, rootBaseName(path)});
        self->refreshRowStates();
    };
    // The failure is kept until the row's marks are cleared and is thrown again at the end. Thrown
    // straight on, it would leave the root in m_scanning, and later rescans would return at the
    // first test. If the page is gone, the failure is dropped with it.
    std::exception_ptr failure;
    RootScanResult result;
    try {
        result = co_await m_links.controller->scanLibraryRoot(root, true, progress);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (!failure) {
        // A result with skipped paths is given a display time three times as long as one without.
        m_notices.notice(rootScanResultSeverity(result), rootScanResultText(result, rootBaseName(root.path)), {},
                         result.skippedPaths.isEmpty() ? 5000 : 15000);
    }
    m_scanning.remove(id);
    m_live.remove(id);
    refreshRowStates();
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> VestibraScreen::scanAllRoots(QList<db::LibraryRoot> roots)
{
    // The flag is set before the first wait, so a second start during a run ends here.
    if (m_scanAllRunning)
        co_return;
    QPointer<VestibraScreen> self(this);
    m_scanAllRunning = true;
    refreshRowStates();
    ScanRunSummary summary;
    bool complete = true;
    // The roots are scanned one after another from the method's own copy of the list. m_roots may
    // be replaced during any of the waits, which would invalidate a loop running over it.
    for (const db::LibraryRoot& root : roots) {
        const qint64 id = root.id;
        m_scanning.insert(id);
        m_live.insert(id, {0, QString()});
        refreshRowStates();
        const LibraryScanController::ProgressCallback progress = [self, id](int count, const QString& path) {
            if (!self)
                return;
            self->m_live.insert(id, {count, rootBaseName(path)});
            self->refreshRowStates();
        };
        RootScanResult result;
        try {
            result = co_await m_links.controller->scanLibraryRoot(root, true, progress);
        } catch (const std::exception& e) {
            logLine(QStringLiteral("VestibraScreen"),
                    QStringLiteral("scan of %1 failed — %2").arg(root.path, QString::fromUtf8(e.what())));
            // Carried past the unmarking below, so the failed root loses its ring before the loop
            // is left. The roots after it are not scanned, and no summary is shown.
            complete = false;
        }
        // A page destroyed during a scan ends the run here, and the roots still to come are not
        // scanned.
        if (!self)
            co_return;
        m_scanning.remove(id);
        m_live.remove(id);
        if (!complete)
            break;
        summary.record(rootBaseName(root.path), result);
    }
    if (complete) {
        m_notices.notice(summary.severity(), summary.title(), summary.details().value_or(QString()),
                         int(summary.shownFor().count()));
    }
    // Reached after a full run and after a failed one, so the "Scan all" button becomes usable
    // again in both cases.
    m_scanAllRunning = false;
    refreshRowStates();
}

QCoro::Task<> VestibraScreen::confirmRemoveLibraryRoot(qint64 rootId, QString rootPath)
{
    QPointer<VestibraScreen> self(this);
    // The lock is asked before the dialog opens, so a refusal ends the action before any choice is
    // offered.
    const bool ok = co_await allowed(QString::fromLatin1("remove a library folder"),
                                     QString::fromLatin1("Nothing was removed"), true);
    if (!self || !ok)
        co_return;
    ScopedDialog<ContentDialog> dialog(new ContentDialog(QStringLiteral("Remove library folder?"), this));
    dialog->setObjectName(QStringLiteral("removeRootDialog"));
    dialog->setContentText(QStringLiteral("Remove \"") + rootPath +
                           QStringLiteral("\" from managed folders?\n\nFiles on disk are never touched. Choose what to "
                                          "do with the episodes, movies, and media already imported from this "
                                          "folder."));
    dialog->setCloseButtonText(QStringLiteral("Cancel"));
    dialog->setSecondaryButtonText(QStringLiteral("Keep items"));
    dialog->setPrimaryButtonText(QStringLiteral("Remove items"));
    const ContentDialog::Result answer = co_await askAwaited(dialog.get());
    if (!self || answer == ContentDialog::Result::None)
        co_return;
    // The primary button removes the imported items along with the folder, the secondary one keeps
    // them. The root itself goes in both cases.
    const bool clean = answer == ContentDialog::Result::Primary;
    // Marked only after the answer, so that cancelling the dialog leaves the row as it was.
    m_removing.insert(rootId);
    refreshRowStates();
    int removed = 0;
    std::optional<QString> failure;
    try {
        removed = co_await m_links.controller->removeLibraryRoot(rootId, clean);
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;
    // Unmarked on failure too: the root is then still in the list, and its controls must work
    // again.
    m_removing.remove(rootId);
    refreshRowStates();
    if (failure) {
        postAppNotice(this, QStringLiteral("Could not remove \"") + rootBaseName(rootPath) + QLatin1Char('"'),
                      QStringLiteral("It is still in the list. Try again; if it keeps failing, copy the details into a "
                                     "support message."),
                      *failure);
        co_return;
    }
    // Only after a successful removal; a failed one has returned above, with nothing for the other
    // views to take up.
    if (m_links.refreshLibraryViews)
        m_links.refreshLibraryViews();
    m_notices.notice(
        NoticeSeverity::Success,
        clean
            ? QStringLiteral("Folder removed — %1 imported item%2 cleaned up").arg(removed).arg(removed == 1 ? "" : "s")
            : QStringLiteral("Folder removed — imported items kept"));
}

QCoro::Task<> VestibraScreen::changeLibraryRootKind(db::LibraryRoot root, QString kind)
{
    QPointer<VestibraScreen> self(this);
    const QString name = rootBaseName(root.path);
    // Only a change to "Home" asks first, and only if it would move something: counts of 0 and 0
    // go straight on without a dialog. Changes between other kinds, or away from "Home", are made
    // at once.
    if (kind == QLatin1String("Home") && root.type != QLatin1String("Home")) {
        const std::pair<int, int> counts = co_await m_links.controller->countMovableRowsUnderRoot(root.path);
        if (!self)
            co_return;
        if (counts.first + counts.second > 0) {
            ScopedDialog<ContentDialog> dialog(new ContentDialog(
                QStringLiteral("Make \"") + name + QStringLiteral("\" a Home media library root?"), this));
            dialog->setObjectName(QStringLiteral("moveToHomeDialog"));
            dialog->setContentText(describeMovedCounts(counts.first, counts.second) +
                                   QStringLiteral(" in this library root will move out of Movies and TV Shows into "
                                                  "Home media, and nothing in it will be looked up again.\n\nTheir "
                                                  "matches and file details are kept. Change the library root back to "
                                                  "TV shows, Movies or Mixed and they return as they were. Anything "
                                                  "you matched yourself stays where it is. Files on disk are not "
                                                  "touched."));
            dialog->setCloseButtonText(QStringLiteral("Cancel"));
            dialog->setPrimaryButtonText(QStringLiteral("Move to Home media"));
            const ContentDialog::Result answer = co_await askAwaited(dialog.get());
            if (!self || answer != ContentDialog::Result::Primary) {
                // Declining changes nothing in the table, so no load would come to make the rows
                // again; without this call the chooser would go on showing the kind that was
                // declined.
                if (self)
                    rebuildRoots();  // the chooser shows the stored kind again
                co_return;
            }
        }
    }
    // Disables the row's chooser and buttons until the controller has answered, so no second
    // change or removal of this root starts from its row.
    m_kindChanging.insert(root.id);
    refreshRowStates();
    RootKindChangeResult result;
    std::optional<QString> failure;
    try {
        result = co_await m_links.controller->updateLibraryRootType(root.id, kind);
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;
    m_kindChanging.remove(root.id);
    refreshRowStates();
    if (failure) {
        postAppNotice(this, QStringLiteral("Could not change what \"") + name + QStringLiteral("\" holds"),
                      QStringLiteral("Nothing was moved and its kind is unchanged. Try again; if it keeps failing, "
                                     "copy the details into a support message."),
                      *failure);
        co_return;
    }
    // Without an actual change there is nothing to report and no reason to refresh the other
    // views.
    if (!result.changed)
        co_return;
    if (m_links.refreshLibraryViews)
        m_links.refreshLibraryViews();
    // Each sentence is added only when it applies, so the notice may consist of its title alone.
    QStringList text;
    const QString moved = describeMovedCounts(result.movedToHome.first, result.movedToHome.second);
    if (!moved.isEmpty())
        text << QStringLiteral("Moved to Home media, with their matches kept: ") + moved + QLatin1Char('.');
    const QString back = describeMovedCounts(result.putBack.first, result.putBack.second);
    if (!back.isEmpty())
        text << QStringLiteral("Back in TV Shows and Movies as they were: ") + back + QLatin1Char('.');
    if (result.rescanned)
        text << QStringLiteral("The library root is being scanned again with its new kind.");
    m_notices.notice(NoticeSeverity::Success, name + QStringLiteral(" is now ") + libraryRootKindLabel(kind),
                     text.join(QLatin1Char(' ')));
}

// --- lower sections ---------------------------------------------------------

void VestibraScreen::addSubtitlesSection(QWidget* box, QVBoxLayout* column)
{
    column->addWidget(vestibraLabel(QStringLiteral("Subtitles"), 18, TextTone::Primary, true));
    QList<ChoiceItem> languages;
    const char* const codes[][2] = {{"en", "English"},    {"es", "Spanish"}, {"fr", "French"},   {"de", "German"},
                                    {"pt", "Portuguese"}, {"it", "Italian"}, {"ja", "Japanese"}, {"ko", "Korean"},
                                    {"zh", "Chinese"},    {"ar", "Arabic"},  {"nl", "Dutch"},    {"sv", "Swedish"}};
    for (const auto& c : codes)
        languages.append({QString::fromLatin1(c[0]), QString::fromLatin1(c[1]), {}, true});
    auto* subtitleLine = new QHBoxLayout;
    subtitleLine->addWidget(vestibraLabel(QStringLiteral("Language: "), 11, TextTone::Secondary));
    // The choosers write only to m_subtitleLanguage and m_targetServer, which load filled from the
    // settings earlier. Nothing is stored until the save button is clicked.
    subtitleLine->addWidget(new ChoiceBox(
        languages, m_subtitleLanguage, [this](QVariant v) { m_subtitleLanguage = v.toString(); },
        PelComboWidth::standard, {}, box));
    subtitleLine->addWidget(vestibraLabel(QStringLiteral("Target server: "), 11, TextTone::Secondary));
    subtitleLine->addWidget(new ChoiceBox(
        {{QStringLiteral("plex"), QStringLiteral("Plex"), {}, true},
         {QStringLiteral("jellyfin"), QStringLiteral("Jellyfin"), {}, true},
         {QStringLiteral("generic"), QStringLiteral("Generic"), {}, true}},
        m_targetServer, [this](QVariant v) { m_targetServer = v.toString(); }, PelComboWidth::compact, {}, box));
    subtitleLine->addStretch(1);
    column->addLayout(subtitleLine);
    auto* saveSubtitles = new KitButton(QStringLiteral("Save subtitles"), KitButton::Kind::Standard, box);
    connect(saveSubtitles, &QPushButton::clicked, this, [this] { saveSubtitleSettings(); });
    column->addWidget(saveSubtitles, 0, Qt::AlignLeft);
    column->addWidget(plexSubtitlesHelpCard(box));
    column->addWidget(new Divider(Qt::Horizontal, box));
}

void VestibraScreen::addBackupsSection(QWidget* box, QVBoxLayout* column)
{
    column->addWidget(vestibraLabel(QStringLiteral("Backups"), 18, TextTone::Primary, true));
    auto* folderLine = new QHBoxLayout;
    m_backupFolder = new TextBox(QString(), box);
    // A blank setting offers a "backup" folder under the application's data folder. It is only
    // text in the box here; saveBackupSettings stores it.
    QString folder = VestibraSettings::backupFolder.read(m_services.preferences);
    if (folder.trimmed().isEmpty() && !m_links.appDataFolder.isEmpty())
        folder = m_links.appDataFolder + QStringLiteral("/backup");
    m_backupFolder->setText(folder);
    auto* browse = new KitButton(QStringLiteral("Browse"), KitButton::Kind::Standard, box);
    connect(browse, &QPushButton::clicked, this, [this] {
        // The page pointer is passed as a parameter, not captured: parameters are copied into the
        // coroutine's frame, while the captures of this temporary lambda would be gone after its
        // first suspension.
        [](QPointer<VestibraScreen> self) -> QCoro::Task<> {
            const FolderChooser choose = self->chooser();
            const std::optional<QString> chosen = co_await choose(self.data(), QString::fromLatin1("Select folder"));
            if (self && chosen)
                self->m_backupFolder->setText(*chosen);
        }(QPointer<VestibraScreen>(this));
    });
    folderLine->addWidget(m_backupFolder, 1);
    folderLine->addWidget(browse);
    column->addLayout(folderLine);
    QList<ChoiceItem> frequencies;
    // The item value 0 means no schedule, and the handler below turns it back into an empty
    // optional; 24 stays 24.
    for (const std::optional<int> h : {std::optional<int>(), std::optional<int>(24), std::optional<int>(48),
                                       std::optional<int>(168), std::optional<int>(336), std::optional<int>(720)})
        frequencies.append({QVariant(h.value_or(0)), backupScheduleLabel(h), {}, true});
    // A stored interval that is not on offer, such as 72, gets an item of its own. The chooser can
    // then show it, and saving the page unchanged keeps it.
    if (m_frequency && !QList<int>{24, 48, 168, 336, 720}.contains(*m_frequency))
        frequencies.append({QVariant(*m_frequency), backupScheduleLabel(m_frequency), {}, true});
    auto* frequencyLine = new QHBoxLayout;
    frequencyLine->addWidget(vestibraLabel(QStringLiteral("Frequency: "), 11, TextTone::Secondary));
    frequencyLine->addWidget(new ChoiceBox(
        frequencies, QVariant(m_frequency.value_or(0)),
        [this](QVariant v) {
            const int hours = v.toInt();
            m_frequency = hours > 0 ? std::optional<int>(hours) : std::nullopt;
        },
        PelComboWidth::standard, {}, box));
    frequencyLine->addStretch(1);
    column->addLayout(frequencyLine);
    auto* buttons = new QHBoxLayout;
    auto* saveBackup = new KitButton(QStringLiteral("Save backup settings"), KitButton::Kind::Standard, box);
    connect(saveBackup, &QPushButton::clicked, this, [this] { saveBackupSettings(); });
    auto* exportNow = new KitButton(QStringLiteral("Export database now"), KitButton::Kind::Standard, box);
    exportNow->setObjectName(QStringLiteral("exportNowButton"));
    connect(exportNow, &QPushButton::clicked, this, [this] { exportDatabaseNow(); });
    buttons->addWidget(saveBackup);
    buttons->addWidget(exportNow);
    const BackupButtonPair backups = addBackupButtons(
        *buttons, box, this, [this] { backUpLibraryNow(); }, m_links.restoreFromBackup);
    backups.backUp->setObjectName(QStringLiteral("backUpNowButton"));
    backups.restore->setObjectName(QStringLiteral("restoreButton"));
    buttons->addStretch(1);
    column->addLayout(buttons);
}

QCoro::Task<> VestibraScreen::backUpLibraryNow()
{
    QPointer<VestibraScreen> self(this);
    // The text in the box counts whether or not it was saved. An empty box leads to the folder
    // chooser, and that choice serves this one backup without being put into the box.
    QString folder = m_backupFolder->text().trimmed();
    if (folder.isEmpty()) {
        const FolderChooser choose = chooser();
        const std::optional<QString> chosen =
            co_await choose(this, QString::fromLatin1("Choose where to save the backup"));
        if (!self || !chosen || chosen->isEmpty())
            co_return;
        folder = *chosen;
    }
    // The coroutine holds the guard itself, so finish can be called on it even when the page was
    // destroyed during the backup.
    const std::shared_ptr<BackupActivityGuard> guard = m_backupGuard;
    // When the guard refuses, its running activity is named in the notice, and finish must not be
    // called, as this call started nothing.
    if (!guard->tryStart(BackupActivity::backup)) {
        m_notices.notice(NoticeSeverity::Warning, QStringLiteral("Wait a moment"),
                         BackupActivityGuard::busySentence(*guard->running()));
        co_return;
    }
    std::optional<QString> failure;
    QString made;
    try {
        std::function<QCoro::Task<QString>()> backUp = [backups = &m_services.backups, audit = m_links.auditBackup,
                                                        folder]() -> QCoro::Task<QString> {
            const QString backup = co_await backups->backUp(folder);
            // The backup stands whether or not its audit entry is written.
            if (audit) {
                try {
                    co_await audit(backup, folder);
                } catch (const std::exception& e) {
                    logLine(QStringLiteral("VtbController"),
                            QStringLiteral("audit of the backup failed: ") + errorText(e));
                }
            }
            co_return backup;
        };
        made = co_await runWithProgressDialog(std::move(backUp), QStringLiteral("Backing up the library…"), this);
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    // Called before the page is tested: returning first would leave the guard taken, and whoever
    // shares it could not start a backup or export again.
    guard->finish();
    if (!self)
        co_return;
    if (failure) {
        postAppNotice(this, QStringLiteral("Could not back up the library"),
                      QStringLiteral("Check that the backup folder exists and can be written to, then try again."),
                      *failure);
        co_return;
    }
    QString message = made;
    // An encrypted export file found inside the finished backup is the sign that it was encrypted,
    // and only then is the recovery key mentioned.
    if (QFileInfo::exists(QDir(made).filePath(QStringLiteral("library_export.pel.enc"))))
        message += QStringLiteral("\nEncrypted with your backup recovery key.");
    m_notices.notice(NoticeSeverity::Success, QStringLiteral("Backup saved"), message);
}

QCoro::Task<> VestibraScreen::exportDatabaseNow()
{
    QPointer<VestibraScreen> self(this);
    // The wait stands on the left of the ||, so the page is tested after it. In the other order
    // the test would run before the wait and miss a page closed while the lock was asking.
    if (!co_await allowed(QStringLiteral("export the library unencrypted"), QStringLiteral("Nothing was exported"),
                          false) ||
        !self)
        co_return;
    // The year comes first, so exports kept in one folder sort by day. A second export on the same
    // day is offered the same name.
    const QString suggested = QStringLiteral("pel-library-") +
                              QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".json.gz");
    std::optional<QString> path;
    if (m_links.chooseSaveFile)
        path = co_await m_links.chooseSaveFile(this, QStringLiteral("Save the library export"), suggested);
    else
        path = co_await chooseFileToSave(this, QStringLiteral("Save the library export"), suggested);
    if (!self || !path || path->trimmed().isEmpty())
        co_return;
    // The guard that backups use as well. It is taken only after a file was chosen, so an open
    // chooser holds nothing up.
    const std::shared_ptr<BackupActivityGuard> guard = m_backupGuard;
    if (!guard->tryStart(BackupActivity::export_)) {
        m_notices.notice(NoticeSeverity::Warning, QStringLiteral("Wait a moment"),
                         BackupActivityGuard::busySentence(*guard->running()));
        co_return;
    }
    std::optional<QString> failure;
    try {
        std::function<QCoro::Task<>()> write = [exporter = m_services.exportLibrary, target = *path] {
            return exporter(target);
        };
        co_await runWithProgressDialog(std::move(write), QStringLiteral("Exporting the library…"), this);
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    // As with a backup, the guard is given back before the page is tested.
    guard->finish();
    if (!self)
        co_return;
    if (failure) {
        postAppNotice(this, QStringLiteral("Could not export the library"),
                      QStringLiteral("Check that the folder exists and can be written to, then try again."), *failure);
        co_return;
    }
    m_notices.notice(NoticeSeverity::Success, QStringLiteral("Library exported"),
                     *path + QStringLiteral("\nRestore from a backup can open this file. It is not encrypted."));
}

QCoro::Task<> VestibraScreen::saveBackupSettings()
{
    QPointer<VestibraScreen> self(this);
    const QString folder = m_backupFolder->text().trimmed();
    // Copied before the waits, since the chooser can change m_frequency meanwhile; the notice then
    // names the schedule that was stored.
    const std::optional<int> frequency = m_frequency;
    // A schedule needs a folder to save to, while "Manual only" may be saved with the box empty.
    if (frequency && folder.isEmpty()) {
        m_notices.notice(NoticeSeverity::Warning, QStringLiteral("Choose a backup folder first"),
                         QStringLiteral("Automatic backups are saved there."));
        co_return;
    }
    // The offered folder does not exist until the user keeps it.
    if (const std::optional<QString> failure = makeDefaultBackupFolder(folder, m_links.appDataFolder)) {
        // Returns before anything is stored, so the earlier folder and schedule stay in force.
        m_notices.notice(NoticeSeverity::Warning, QStringLiteral("Could not create the backup folder"),
                         folder + QStringLiteral(": ") + *failure);
        co_return;
    }
    // The folder is stored before the schedule, so a schedule that is switched on finds its folder
    // already in the settings.
    co_await VestibraSettings::backupFolder.store(m_services.preferences, folder);
    co_await saveBackupSchedule(m_services.preferences, frequency);
    if (!self)
        co_return;
    // The label is put in lower case to fit the sentence: 168 hours gives "Automatic backups:
    // weekly (7 days)."
    m_notices.notice(
        NoticeSeverity::Success, QStringLiteral("Backup settings saved"),
        frequency ? QStringLiteral("Automatic backups: ") + backupScheduleLabel(frequency).toLower() + QLatin1Char('.')
                  : QStringLiteral("Automatic backups are off."));
}

QCoro::Task<> VestibraScreen::saveSubtitleSettings()
{
    QPointer<VestibraScreen> self(this);
    // Stores what the two choosers last wrote to the members. Saving without touching them stores
    // the values read by load again.
    co_await VestibraSettings::subtitleLanguage.store(m_services.preferences, m_subtitleLanguage);
    co_await VestibraSettings::targetServer.store(m_services.preferences, m_targetServer);
    if (self)
        m_notices.notice(NoticeSeverity::Success, QStringLiteral("Subtitle settings saved"));
}

}  // namespace pel
