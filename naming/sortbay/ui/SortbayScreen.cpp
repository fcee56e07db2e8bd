// SPDX-License-Identifier: GPL-3.0-or-later
#include "naming/sortbay/ui/SortbayScreen.h"

#include "core/work/PoolRun.h"

#include "core/log/Log.h"
#include "core/log/LoggedTask.h"
#include "core/settings/PreferencesAccess.h"
#include "core/ui/AppNotice.h"
#include "core/ui/AwaitedDialog.h"
#include "core/ui/DesktopChooser.h"
#include "core/ui/FileDeletionConfirm.h"
#include "core/ui/KeyboardShortcutsDialog.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitIcons.h"
#include "core/ui/KitTheme.h"
#include "core/ui/ListFilterBar.h"
#include "core/ui/ProgressRing.h"
#include "core/ui/RevealInFileManager.h"
#include "core/ui/RowSelection.h"
#include "core/ui/SelectionCopyMenu.h"
#include "core/ui/SettingsPieces.h"
#include "core/ui/StatusPreviews.h"
#include "core/ui/UiScaleScope.h"
#include "library/vestibra/LibraryRootTexts.h"
#include "naming/sortbay/SortbayIntake.h"
#include "naming/engine/NamingSettings.h"
#include "naming/recipes/ui/CustomRenameDialog.h"
#include "core/ui/PageStack.h"
#include "naming/sortbay/QueueStatus.h"
#include "naming/sortbay/SortbayHub.h"
#include "naming/sortbay/SortbayQueue.h"
#include "naming/sortbay/SortbaySettings.h"
#include "naming/sortbay/run/RenameRun.h"
#include "naming/sortbay/ui/ItemInspector.h"
#include "naming/sortbay/ui/SortbayDialogs.h"
#include "naming/sortbay/ui/SortbayList.h"
#include "naming/sortbay/ui/SortbayScreenHeader.h"
#include "naming/sortbay/ui/SortbayToolbar.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace pel::sortbay {

namespace qs = queue_status;

namespace {

const QString kLog = QStringLiteral("SortbayScreen");

db::PathIntakeCounts noCounts()
{
    return {};
}

QString skippedSentence(const db::PathIntakeCounts& c)
{
    SortbayAddSkips s;
    s.alreadyQueued = c.alreadyQueued;
    s.notVideo = c.notVideo;
    s.protectedFolder = c.leftAlone;
    s.unreadable = c.unreadable;
    s.moved = c.moved;
    return describeSkippedPaths(s);
}

}  // namespace

SortbayScreenLinks sortbayScreenLinks(SortbayHub& hub)
{
    SortbayScreenLinks l;
    l.state = &hub.state();
    l.actions = &hub.actions();
    l.queue = hub.services().queue;
    l.run = hub.services().run;
    l.preferences = hub.services().preferences;
    l.kinds = hub.kinds();
    l.folderLayouts = [&hub] { return hub.folderLayouts(); };
    l.profiles = hub.profiles();
    if (db::AppDatabase* database = hub.services().database)
        l.quality.stored = [database](QString path) { return storedQualityForPath(*database, std::move(path)); };
    return l;
}

QCoro::Task<> dismissSortbayWelcome(PreferencesAccess* preferences)
{
    if (!preferences || SortbaySettings::welcomeDismissed.read(*preferences))
        co_return;
    co_await SortbaySettings::welcomeDismissed.store(*preferences, true);
}

// --- welcome card ---------------------------------------------------------------

SortbayWelcomeCard::SortbayWelcomeCard(std::function<void()> chooseFolder, std::function<void()> openPipelines,
                                       std::function<void()> skip, QWidget* parent)
    : QWidget(parent),
      m_onChoose(std::move(chooseFolder)),
      m_onPipelines(std::move(openPipelines)),
      m_onSkip(std::move(skip))
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_area = new QScrollArea;
    m_area->setWidgetResizable(true);
    m_area->setFrameShape(QFrame::NoFrame);
    outer->addWidget(m_area);
    m_inner = new QWidget;
    m_area->setWidget(m_inner);
    m_column = new QVBoxLayout(m_inner);
    m_column->setContentsMargins(24, 20, 24, 20);
}

bool SortbayWelcomeCard::buildNextPart()
{
    switch (m_partsBuilt) {
        case 0: {
            m_column->addWidget(
                sortbayStyledText(QStringLiteral("Two ways to rename"), 16, TextTone::Primary, QFont::Bold));
            QLabel* lead = sortbayStyledText(
                QStringLiteral("Both end with files named the way your media server wants. They differ in who "
                               "decides the name."),
                10, TextTone::Secondary);
            lead->setWordWrap(true);
            m_column->addWidget(lead);
            m_tiles = new QHBoxLayout;
            m_tiles->setSpacing(16);
            m_column->addLayout(m_tiles);
            auto* smart = new ChoiceCard(
                {QStringLiteral("search"),
                 QStringLiteral("Smart renaming"),
                 QStringLiteral("PEL works out what each file is and names it for you."),
                 {QStringLiteral("Downloads and rips with messy names"),
                  QStringLiteral("You want TV and movie names that Plex, Jellyfin, Emby or Kodi match first time"),
                  QStringLiteral("You would rather review a proposed name than write a rule")},
                 {QStringLiteral("Looks each file up (TheTVDB) and fills in show, season, episode, year and title"),
                  QStringLiteral("Applies your naming scheme and capitalization from Settings → Naming"),
                  QStringLiteral("Flags anything it is unsure about for a quick review"),
                  QStringLiteral("Every rename lands in Track Record and can be undone")},
                 QStringLiteral("Choose a folder"),
                 QStringLiteral("or drag files and folders in")},
                {});
            m_tiles->addWidget(smart, 1);
            m_choose = smart->button();
            connect(m_choose, &QPushButton::clicked, this, m_onChoose);
            measureTile(smart);
            break;
        }
        case 1: {
            auto* steps = new ChoiceCard(
                {QStringLiteral("menu"),
                 QStringLiteral("Pipelines"),
                 QStringLiteral("You decide the steps; PEL runs them on every file."),
                 {QStringLiteral("Names that follow a rule of your own, or a find-and-replace pattern"),
                  QStringLiteral("The same batch of actions every time: rename, convert, move, tell the server"),
                  QStringLiteral("Files that arrive on their own — watch folders and schedules")},
                 {QStringLiteral("Rule-based and regex renames, with a live preview of the result"),
                  QStringLiteral("Steps for subtitles, transcode, move to library and server rescans"),
                  QStringLiteral("Run by hand, from a watch folder, or on a schedule"),
                  QStringLiteral("Templates you can export and share")},
                 QStringLiteral("Open Pipelines"),
                 QStringLiteral("start from a built-in template")},
                {});
            m_tiles->addWidget(steps, 1);
            m_pipelines = steps->button();
            connect(m_pipelines, &QPushButton::clicked, this, m_onPipelines);
            auto* footer = new QHBoxLayout;
            footer->addWidget(sortbayStyledText(
                QStringLiteral("Not sure? Start with smart renaming; a pipeline can always take over later."), 9.5,
                TextTone::Secondary));
            footer->addStretch(1);
            m_skip = new KitButton(QStringLiteral("Skip this page"));
            // Polished before it joins the shown window: its scale, applied on
            // joining, would otherwise be undone by the polish when it is shown.
            m_skip->ensurePolished();
            footer->addWidget(m_skip);
            m_column->addLayout(footer);
            m_column->addStretch(1);
            connect(m_skip, &QPushButton::clicked, this, m_onSkip);
            measureTile(steps);
            layOutHidden();
            break;
        }
        default: return false;
    }
    ++m_partsBuilt;
    return !isComplete();
}

void SortbayWelcomeCard::measureTile(QWidget* tile)
{
    // A wrapped label's sizes each lay its text out again, several times
    // over: worked out with the tile's part, they are kept for the showing.
    tile->ensurePolished();
    for (QLabel* label : tile->findChildren<QLabel*>()) {
        label->sizeHint();
        label->minimumSizeHint();
    }
}

void SortbayWelcomeCard::layOutHidden()
{
    // Laid out hidden at the size it is shown at, so that each label's text is
    // laid out at its own width before the paint asks for it. Showing lays it
    // out again, at the sizes it finds then.
    QWidget* body = parentWidget();
    if (!body)
        return;
    ensurePolished();
    setGeometry(body->contentsRect());
    layout()->activate();
    // The scroll area sizes its content only once shown: its sum, done ahead.
    const QSize view = m_area->size();
    int width = view.width();
    int height = m_inner->heightForWidth(width);
    if (height > view.height()) {
        width -= m_area->verticalScrollBar()->sizeHint().width();
        height = m_inner->heightForWidth(width);
    }
    m_inner->setGeometry(0, 0, width, std::max(height, view.height()));
    m_inner->layout()->activate();
    // Outer widgets come before the ones inside them.
    for (QWidget* child : m_inner->findChildren<QWidget*>())
        if (QLayout* l = child->layout())
            l->activate();
    for (QLabel* label : m_inner->findChildren<QLabel*>())
        if (label->hasHeightForWidth())
            label->heightForWidth(label->width());
}

// --- the screen -----------------------------------------------------------------

SortbayScreen::SortbayScreen(SortbayScreenLinks links, SortbayPlayer& player, DeletionAuthorizer& authorizer,
                             SortbayScreenExits& exits, SortbayScreenMode mode, QWidget* parent)
    : QWidget(parent),
      m_links(std::move(links)),
      m_player(player),
      m_authorizer(authorizer),
      m_exits(exits),
      m_mode(mode)
{
    setAcceptDrops(true);
    setObjectName(QStringLiteral("SortbayScreen"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    // The welcome card and the Pipelines panel are built when first shown:
    // most openings show neither, and the panel alone reads every pipeline.
    // The parts of later turns are made apart and joined whole, as the screen
    // joins its window: their widgets take the window's scale when first
    // shown, after their polish, which would otherwise undo it.
    m_body = new QStackedWidget(this);
    // Shown until the Smart view is whole, so that no half-made view is seen.
    m_notYetBuilt = new QWidget(m_body);
    m_body->addWidget(m_notYetBuilt);
    m_smart = buildSmartView();
    col->addWidget(m_body, 1);
    NoticeOverlay::install(this);

    SortbayState* state = m_links.state;
    connect(state, &SortbayState::visibleChanged, this, [this] {
        refreshListBody();
        refreshToolbar();
    });
    connect(state, &SortbayState::rowsChanged, this, &SortbayScreen::refreshListBody);
    connect(state, &SortbayState::selectionChanged, this, [this] {
        refreshToolbar();
        if (m_pruneScheduled)
            return;
        m_pruneScheduled = true;
        QTimer::singleShot(0, this, [this] {
            m_pruneScheduled = false;
            if (isVisible())
                m_links.state->pruneHiddenTicks();
        });
    });
    connect(state, &SortbayState::filterChanged, this, &SortbayScreen::refreshFilters);
    connect(state, &SortbayState::itemsBeingAddedChanged, this, &SortbayScreen::refreshPills);
    if (m_links.queue)
        connect(m_links.queue, &SortbayQueue::stateChanged, this, [this] {
            refreshPills();
            refreshListBody();
        });
    if (m_links.run)
        connect(&m_links.run->state(), &RenameRunState::changed, this, [this] {
            refreshPills();
            refreshToolbar();
        });
    refreshPills();
    refreshBody();
    // On the process's first screen the first text measured, the first line
    // edit and the first list each cost a good part of a frame: a part per
    // turn keeps each turn short.
    QTimer::singleShot(0, this, &SortbayScreen::buildNextPart);
}

void SortbayScreen::buildNextPart()
{
    switch (m_partsBuilt) {
        case 0: {
            // The inspector, made with the frame, measured the process's
            // first text, which costs most of a frame alone: the header
            // comes a turn later.
            auto* col = static_cast<QVBoxLayout*>(layout());
            col->insertWidget(0, buildHeader());
            if (m_links.componentUpdateNotice)
                if (QWidget* w = m_links.componentUpdateNotice())
                    col->insertWidget(1, w);
            refreshPills();
            refreshWidthRules();
            // The mode switch is styled by its watcher when first shown.
            break;
        }
        case 1: {
            // Made apart and joined whole: its widgets then meet the window
            // when the view is first shown, after they are polished.
            auto* row = static_cast<QHBoxLayout*>(m_smart->layout());
            row->insertWidget(0, buildQueueColumn(), 3);
            connectToolbar();
            connectListKeys();
            break;
        }
        case 2: buildFilterBar(); break;
        case 3:
            refreshListBody();
            refreshToolbar();
            // With the welcome card asked for, the view joins the body when
            // first shown: in the body, showing the card would lay it out too.
            if (!m_welcome) {
                m_body->addWidget(m_smart);
                // Polished here so that showing it is only layout and paint.
                m_smart->ensurePolished();
            }
            break;
        default: return;
    }
    ++m_partsBuilt;
    if (!isBuilt())
        QTimer::singleShot(0, this, &SortbayScreen::buildNextPart);
    else if (m_welcomeCard && !m_welcomeCard->isComplete())
        // The card asked for meanwhile is made next, a part per turn, and
        // shown in place of the Smart view.
        QTimer::singleShot(0, this, &SortbayScreen::buildWelcomeCardPart);
    else
        // Shown whole in a turn of its own.
        QTimer::singleShot(0, this, &SortbayScreen::refreshBody);
}

SortbayScreen::~SortbayScreen()
{
    // Not yet in the body when the screen goes before it is whole.
    if (m_smart && !m_smart->parent())
        delete m_smart;
}

QWidget* SortbayScreen::buildPipelinesView()
{
    return m_exits.pipelinesView([this] { setMode(SortbayScreenMode::smart); });
}

SortbayWelcomeCard* SortbayScreen::buildWelcomeCard()
{
    return new SortbayWelcomeCard([this] { launch(pickFolderForSortbay()); },
                                  [this] {
                                      const auto go = [](QPointer<SortbayScreen> self) -> QCoro::Task<> {
                                          PreferencesAccess* prefs = self ? self->m_links.preferences : nullptr;
                                          co_await dismissSortbayWelcome(prefs);
                                          if (!self)
                                              co_return;
                                          self->m_welcome = false;
                                          self->setMode(SortbayScreenMode::pipelines);
                                      };
                                      launch(go(this));
                                  },
                                  [this] {
                                      const auto go = [](QPointer<SortbayScreen> self) -> QCoro::Task<> {
                                          PreferencesAccess* prefs = self ? self->m_links.preferences : nullptr;
                                          co_await dismissSortbayWelcome(prefs);
                                          if (self)
                                              self->setWelcomeShown(false);
                                      };
                                      launch(go(this));
                                  });
}

QWidget* SortbayScreen::body() const
{
    return m_body->currentWidget();
}

void SortbayScreen::setMode(SortbayScreenMode mode)
{
    m_mode = mode;
    refreshBody();
}

void SortbayScreen::setWelcomeShown(bool shown)
{
    m_welcome = shown;
    refreshBody();
}

void SortbayScreen::refreshBody()
{
    if (m_welcome) {
        if (!m_welcomeCard) {
            // Made hidden in the body, a part per turn, and shown in a turn of
            // its own once whole; until then the body shows what it showed.
            m_welcomeCard = buildWelcomeCard();
            m_body->addWidget(m_welcomeCard);
            // While the screen is still being made, its last part starts the card.
            if (isBuilt())
                QTimer::singleShot(0, this, &SortbayScreen::buildWelcomeCardPart);
        }
        if (m_welcomeCard->isComplete())
            m_body->setCurrentWidget(m_welcomeCard);
    } else if (m_mode == SortbayScreenMode::pipelines) {
        if (!m_pipelines) {
            m_pipelines = buildPipelinesView();
            m_body->addWidget(m_pipelines);
        }
        m_body->setCurrentWidget(m_pipelines);
    } else {
        if (isBuilt() && m_smart->parentWidget() != m_body)
            m_body->addWidget(m_smart);
        m_body->setCurrentWidget(isBuilt() ? m_smart : m_notYetBuilt);
    }
    styleModeSegments();
}

void SortbayScreen::buildWelcomeCardPart()
{
    if (m_welcomeCard->buildNextPart())
        QTimer::singleShot(0, this, &SortbayScreen::buildWelcomeCardPart);
    else
        QTimer::singleShot(0, this, &SortbayScreen::refreshBody);
}

void SortbayScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    refreshWidthRules();
    refreshHeaderWidths();
}

void SortbayScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A mode set while hidden.
    styleModeSegments();
    if (m_firstShown)
        return;
    m_firstShown = true;
    QTimer::singleShot(0, this, &SortbayScreen::afterFirstFrame);
}

void SortbayScreen::afterFirstFrame()
{
    if (!isVisible())
        return;
    if (m_links.offerCoachTips)
        m_links.offerCoachTips(this);
    const bool dismissed = !m_links.preferences || SortbaySettings::welcomeDismissed.read(*m_links.preferences);
    if (!dismissed)
        setWelcomeShown(true);
}

void SortbayScreen::launch(QCoro::Task<> task)
{
    QCoro::connect(logFailureOf(std::move(task), kLog), this, [] {});
}

void SortbayScreen::leaveSortbayScreen()
{
    if (m_links.leave)
        m_links.leave();
    else
        PageStack::closePageOf(this);
}

void SortbayScreen::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void SortbayScreen::dropEvent(QDropEvent* event)
{
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    event->acceptProposedAction();
    launch(addDroppedPaths(paths));
}

// --- actions ----------------------------------------------------------------------

QCoro::Task<> SortbayScreen::addDroppedPaths(QStringList paths)
{
    if (paths.isEmpty() || !m_links.queue)
        co_return;
    QPointer<SortbayScreen> self(this);
    const int dropped = int(paths.size());
    const int added = co_await m_links.queue->processPaths(paths);
    if (!self || !isVisible())
        co_return;
    const std::optional<DropNotice> notice =
        dropNotice(added, dropped, skippedSentence(m_links.queue ? m_links.queue->lastIntakeCounts() : noCounts()));
    if (notice)
        postSortbayNotice(this, notice->success ? NoticeSeverity::Success : NoticeSeverity::Warning, notice->title,
                          notice->text);
    tellUndecodableNames();
    tellRefusedPaths();
}

void SortbayScreen::tellRefusedPaths()
{
    const QStringList reasons = m_links.queue ? m_links.queue->lastRefusalReasons() : QStringList();
    if (reasons.isEmpty())
        return;
    const QString title =
        reasons.size() == 1 ? QStringLiteral("Not added") : QStringLiteral("%1 items not added").arg(reasons.size());
    postSortbayNotice(this, NoticeSeverity::Warning, title, reasons.constFirst());
}

void SortbayScreen::tellUndecodableNames()
{
    const QStringList paths = m_links.queue ? m_links.queue->lastUndecodablePaths() : QStringList();
    if (!paths.isEmpty())
        postSortbayNotice(this, NoticeSeverity::Warning, undecodableNamesTitle(int(paths.size())),
                          undecodableNamesText(paths, QStringLiteral("add them again")));
}

QCoro::Task<> SortbayScreen::pickFolderForSortbay()
{
    QPointer<SortbayScreen> self(this);
    std::optional<QString> folder;
    if (m_links.chooseFolder)
        folder = co_await m_links.chooseFolder(this);
    else
        folder = co_await chooseFolder(this, QStringLiteral("Choose a folder to rename"), QString());
    if (!self || !folder)
        co_return;
    co_await dismissSortbayWelcome(m_links.preferences);
    if (!self)
        co_return;
    setWelcomeShown(false);
    // A picked folder reports itself in the adding panel; the drop's notices
    // belong to drops.
    QStringList paths;
    paths.append(*folder);
    if (!m_links.queue)
        co_return;
    co_await m_links.queue->processPaths(std::move(paths));
    if (self) {
        tellUndecodableNames();
        tellRefusedPaths();
    }
}

QCoro::Task<> SortbayScreen::runSortbayRename(std::optional<QSet<qint64>> onlyIds)
{
    QPointer<SortbayScreen> self(this);
    SortbayState* state = m_links.state;
    QList<MediaItem> plan;
    if (onlyIds)
        plan = co_await m_links.actions->readyItemsAmong(*onlyIds);
    else
        plan = readyToRenameItems(state->visibleItems());
    if (!self)
        co_return;
    if (plan.isEmpty()) {
        if (onlyIds)
            postSortbayNotice(this, NoticeSeverity::Warning, QStringLiteral("Nothing to rename"),
                              QStringLiteral("The selected items don't have a confirmed match yet."));
        co_return;
    }
    // Only the shown "No Action" rows are offered for removal, and only those go.
    QList<qint64> alreadyNamed;
    if (!onlyIds)
        for (const MediaItem& item : state->visibleItems())
            if (item.status == qs::noAction)
                alreadyNamed.append(item.id);
    ScopedDialog<ContentDialog> dialog(renameConfirmDialog(window(), plan, int(alreadyNamed.size())));
    const ContentDialog::Result answer = co_await askAwaited(dialog.get());
    if (!self || answer != ContentDialog::Result::Primary)
        co_return;
    QCheckBox* box = dialog.get() ? alsoRemoveBox(dialog.get()) : nullptr;
    if (!alreadyNamed.isEmpty() && box && box->isChecked()) {
        const QSet<qint64> ids(alreadyNamed.begin(), alreadyNamed.end());
        co_await m_links.actions->removeIds(ids);
        if (!self)
            co_return;
    }
    // Renaming without them would use the service's names instead of the user's.
    if (m_links.chosenNamesReadable) {
        const std::function<QCoro::Task<bool>()> readable = m_links.chosenNamesReadable;
        const bool ok = co_await readable();
        if (!self)
            co_return;
        if (!ok) {
            postAppNotice(this, QStringLiteral("Nothing was renamed"),
                          QStringLiteral("PEL could not read the names you chose for shows and films, and renaming "
                                         "now would use the service's names instead. Try again; if it keeps "
                                         "happening, restart PEL."));
            co_return;
        }
    }
    postSortbayNotice(this, NoticeSeverity::Info, renameStartedTitle(int(plan.size())),
                      QStringLiteral("It runs in the background — watch it in Processing, top right."));
    QList<qint64> ids;
    for (const MediaItem& item : plan)
        ids.append(item.id);
    co_await m_links.run->renameReady(ids);
    if (!self)
        co_return;
    const RenameRunState& run = m_links.run->state();
    if (run.renameRunMessage()) {
        postAppNotice(this, QStringLiteral("Nothing was renamed"), *run.renameRunMessage());
        co_return;
    }
    if (run.renameStoppedMessage())
        postSortbayNotice(this, NoticeSeverity::Warning, QStringLiteral("Renaming stopped"),
                          *run.renameStoppedMessage());
    if (!run.subtitleRenameFailures().isEmpty()) {
        QList<SubtitleLeftover> leftovers;
        for (const SidecarRenameOutcome& o : run.subtitleRenameFailures())
            leftovers.append({o.source, o.reason.value_or(QString())});
        postSortbayNotice(this, NoticeSeverity::Info, subtitlesLeftTitle(int(leftovers.size())),
                          subtitlesLeftText(leftovers));
    }
    if (!run.trackRecordWriteFailures().isEmpty())
        postSortbayNotice(this, NoticeSeverity::Warning,
                          renamesNotRecordedTitle(int(run.trackRecordWriteFailures().size())),
                          renamesNotRecordedText(run.trackRecordWriteFailures()));
    // The list is read again so the issues are those the run left.
    const QList<MediaItem> rows = co_await readQueueRows(*m_links.actions->services().database);
    if (!self)
        co_return;
    state->setQueueRows(rows);
    // Only this run's rows: errors and conflicts of earlier runs stay in the
    // queue and are not this run's issues.
    const QList<MediaItem> issues = renameRunIssues(rows, ids);
    if (issues.isEmpty())
        co_return;
    ScopedDialog<ContentDialog> report(renameIssuesDialog(window(), issues, int(plan.size())));
    co_await askAwaited(report.get());
}

QCoro::Task<> SortbayScreen::customRename()
{
    QPointer<SortbayScreen> self(this);
    // Both outlive the screen, so what a rename left waiting is put back even when the screen went.
    SortbayState* state = m_links.state;
    SortbayListActions* actions = m_links.actions;
    const IdSet selection = state->selection();
    QList<recipes::RecipeRow> rows;
    for (const MediaItem& item : state->visibleItems())
        if (selection->contains(item.id))
            rows.append({item.id, item.originalPath});
    if (rows.isEmpty())
        co_return;
    std::optional<QHash<qint64, QString>> names;
    if (m_links.customRenameDialog) {
        names = co_await m_links.customRenameDialog(this, rows);
    } else {
        recipes::CustomRenameLinks links;
        links.preferences = m_links.preferences;
        names = co_await recipes::showCustomRenameDialog(this, std::move(links), rows);
    }
    if (!self || !names || names->isEmpty() || !m_list || !m_list->isVisible())
        co_return;
    const QList<SortbayListActions::LaidName> laid = co_await actions->layCustomNames(*names);
    if (laid.isEmpty())
        co_return;
    QList<MediaItem> current = co_await readQueueRows(*actions->services().database);
    state->setQueueRows(std::move(current));
    if (self) {
        QSet<qint64> ids;
        for (const SortbayListActions::LaidName& l : laid)
            ids.insert(l.id);
        co_await runSortbayRename(ids);
    }
    if (co_await actions->restoreEarlierNames(laid) > 0) {
        current = co_await readQueueRows(*actions->services().database);
        state->setQueueRows(std::move(current));
    }
}

QCoro::Task<> SortbayScreen::approveAllWithNotice()
{
    const int count = countApprovable(m_links.state->visibleItems());
    if (count == 0)
        co_return;
    QCoro::connect(logFailureOf([](SortbayListActions* actions) -> QCoro::Task<> { co_await actions->approveAll(); }(
                                                                    m_links.actions),
                                kLog),
                   this, [] {});
    postSortbayNotice(this, NoticeSeverity::Success, QStringLiteral("Approved"), approvedAllText(count));
}

QCoro::Task<> SortbayScreen::approveSelectionWithNotice()
{
    QPointer<SortbayScreen> self(this);
    const int count = co_await m_links.actions->approveSelection();
    if (self && count > 0)
        postSortbayNotice(this, NoticeSeverity::Success, QStringLiteral("Approved"), approvedSelectionText(count));
}

QCoro::Task<> SortbayScreen::approveAndRenameSelection()
{
    QPointer<SortbayScreen> self(this);
    const QSet<qint64> selection = *m_links.state->selection();
    if (selection.isEmpty())
        co_return;
    co_await m_links.actions->approveSelection();
    if (!self)
        co_return;
    const std::optional<QSet<qint64>> only(selection);
    co_await runSortbayRename(only);
}

QCoro::Task<> SortbayScreen::confirmAndClearList()
{
    QPointer<SortbayScreen> self(this);
    ScopedDialog<ContentDialog> dialog(clearListDialog(window()));
    const ContentDialog::Result answer = co_await askAwaited(dialog.get());
    if (!self || answer != ContentDialog::Result::Primary)
        co_return;
    co_await m_links.actions->clearList();
}

QCoro::Task<> SortbayScreen::confirmAndRemoveSelection()
{
    QPointer<SortbayScreen> self(this);
    const int count = int(m_links.state->selection()->size());
    if (count == 0)
        co_return;
    ScopedDialog<ContentDialog> dialog(removeFromSortbayDialog(window(), count));
    const ContentDialog::Result answer = co_await askAwaited(dialog.get());
    if (!self || answer != ContentDialog::Result::Primary)
        co_return;
    co_await m_links.actions->removeSelection();
}

}  // namespace pel::sortbay
