// SPDX-License-Identifier: GPL-3.0-or-later
// The Dashboard's page as it is laid out: the loading and error states, the
// header's commands, the page tabs and the cards of the chosen page.
#include "views/dashboard/ui/StatsDashboardView.h"
#include "views/dashboard/ui/StatsDashboardData.h"

#include "core/settings/VestibraSettings.h"
#include "views/dashboard/DashboardSettings.h"
#include "views/explorer/ui/FileTableDialog.h"

#include "core/log/Log.h"
#include "core/ui/AppNotice.h"
#include "core/ui/AwaitedDialog.h"
#include "core/ui/ContentDialog.h"
#include "core/ui/NoticeBar.h"
#include "core/ui/RevealInFileManager.h"
#include "jobs/scheduler/ScheduledJobsNotifier.h"
#include "library/storage/StorageHealth.h"
#include "naming/engine/ComplianceCache.h"
#include "core/ui/DesktopChooser.h"
#include "core/work/PoolRun.h"
#include "library/metadata/UnmappedSeries.h"
#include "views/dashboard/LibraryListExport.h"
#include "views/dashboard/ui/CustomCardViews.h"
#include "views/dashboard/ui/DashboardBlocks.h"
#include "views/dashboard/ui/DashboardEditorDialog.h"
#include "views/dashboard/ui/DashboardSections.h"
#include "views/dashboard/ui/InPlaceRefresh.h"
#include "views/explorer/ui/FileDrillControls.h"
#include "core/settings/PreferencesAccess.h"
#include "core/ui/FlowLayout.h"
#include "core/ui/KitControls.h"
#include "core/ui/KitIcons.h"
#include "core/ui/KitTheme.h"
#include "core/ui/ProgressRing.h"
#include "database/queries/NamingQueries.h"
#include "database/state/DatabaseProviders.h"
#include "views/dashboard/LibraryHistory.h"
#include "views/dashboard/FfprobeInstallStatus.h"
#include "views/dashboard/StatsSummary.h"
#include "views/dashboard/StatusTones.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QFormLayout>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QScrollBar>
#include <QThreadPool>
#include <QToolButton>
#include <QVBoxLayout>

namespace pel::dashboard {

namespace {

// Below this width the header's commands share one menu.
constexpr int kNarrowDashboardWidth = 640;

}  // namespace

void StatsDashboardView::fitHeaderCommands()
{
    if (!m_overflow)
        return;
    const bool narrow = width() < kNarrowDashboardWidth;
    for (const QPointer<QWidget>& w : m_headerCommands)
        if (w)
            w->setVisible(!narrow);
    m_overflow->setVisible(narrow);
}

void StatsDashboardView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitHeaderCommands();
}

void StatsDashboardView::setTimelineChoices(const TimelineChoices& choices)
{
    m_state.timeline = choices;
    rebuild();
}

void StatsDashboardView::selectPage(const QString& id)
{
    const bool other = id != m_activePageId;
    m_activePageId = id;
    if (m_links.preferences)
        DashboardSettings::activePageId.storeLater(*m_links.preferences, id);
    if (other && m_scroll)
        m_scroll->verticalScrollBar()->setValue(0);  // another page opens at its top
    rebuildAll();
}

QWidget* StatsDashboardView::buildSection(const QString& id, const DashboardFigures& f)
{
    if (id == QLatin1String("audio_issues")) {
        auto* none = new QWidget(m_sectionHost);
        none->setFixedSize(0, 0);
        return none;
    }
    if (id == QLatin1String("library_diff"))
        return m_links.makeLibraryChanges ? m_links.makeLibraryChanges(m_sectionHost) : nullptr;
    if (id == QLatin1String("library_explorer")) {
        if (!m_links.makeLibraryExplorer)
            return nullptr;
        // The explorer scrolls its own table; it gets a screen's height here.
        QWidget* explorer = m_links.makeLibraryExplorer(m_sectionHost);
        explorer->setMinimumHeight(520);
        return explorer;
    }
    if (id == QLatin1String("next_actions"))
        return nextStepsSection(*this, f);
    if (id == QLatin1String("library_health"))
        return issuesAndComplianceSection(*this, f);
    if (id == QLatin1String("compliance_detail"))
        return complianceDetailsSection(*this, f);
    if (id == QLatin1String("maintenance")) {
        QPointer<StatsDashboardView> self(this);
        jobs::BackgroundMaintenanceScheduler* scheduler = m_links.scheduler;
        return new MaintenanceCard(
            m_jobs, m_links.scheduler != nullptr,
            [self] {
                if (self)
                    self->selectVestibraTab(QStringLiteral("Maintenance"));
            },
            [scheduler](const QString& jobId) {
                if (scheduler)
                    scheduler->runJobNow(jobId);
            },
            m_state.maintenanceExpanded,
            [self](bool open) {
                if (self)
                    self->setMaintenanceExpanded(open);
            },
            m_sectionHost);
    }
    if (id == QLatin1String("library_stats"))
        return libraryStatsSection(*this, f);
    if (id == QLatin1String("media_quality"))
        return mediaQualitySection(*this, f);
    if (id == QLatin1String("library_growth"))
        return libraryGrowthSection(*this, m_data->snapshots, m_data->months, m_data->years);
    if (id == QLatin1String("content_timeline"))
        return contentTimelineSection(*this);
    if (id == QLatin1String("file_activity"))
        return fileActivitySection(*this, m_data->activity);
    if (id == QLatin1String("metadata_servers"))
        return metadataServersSection(*this, f);
    return nullptr;
}

DashboardPage StatsDashboardView::activePage() const
{
    for (const DashboardPage& p : m_pages)
        if (p.id == m_activePageId)
            return p;
    return m_pages.isEmpty() ? DashboardPage() : m_pages.first();
}

QWidget* StatsDashboardView::buildCard(const DashboardCard& c, const DashboardFigures& f,
                                       const std::optional<ComplianceReport>& report)
{
    QWidget* section = c.cardType == QLatin1String("sectionWidget") ? buildSection(c.sectionId().value_or(QString()), f)
                                                                    : buildCustomCard(c, f, report, *this);
    if (section && section->parentWidget() != m_column)
        section->setParent(m_column);
    return section;
}

namespace {

// Sections that follow their own data once made: a refresh leaves them be.
bool keepsItself(const DashboardCard& c)
{
    static const QStringList ids{QStringLiteral("library_diff"), QStringLiteral("library_explorer"),
                                 QStringLiteral("maintenance"), QStringLiteral("audio_issues")};
    return c.cardType == QLatin1String("sectionWidget") && ids.contains(c.sectionId().value_or(QString()));
}

void retire(QWidget* w)
{
    // Deleted later: the click that redraws may come from inside it.
    w->hide();
    w->deleteLater();
}

}  // namespace

bool StatsDashboardView::refreshShownPage()
{
    if (!m_loaded || m_data->error || !m_column || !m_cards)
        return false;
    const DashboardFigures f = DashboardFigures::from(m_data->summary.get(), m_data->snapshots);
    const DashboardPage active = activePage();
    const bool emptyNotice = f.totalFiles == 0;
    if (active != m_shownPage || m_pages != m_shownPages || emptyNotice != m_shownEmptyNotice ||
        active.cards.size() != m_sections.size())
        return false;
    const std::optional<ComplianceReport> report = complianceReport();
    m_sectionHost = m_column;
    m_refreshing = true;
    int at = m_firstCardAt;
    for (qsizetype i = 0; i < active.cards.size(); ++i) {
        QWidget* shown = m_sections[i];
        if (shown && keepsItself(active.cards[i])) {
            at = m_cards->indexOf(shown) + 1;
            continue;
        }
        // A section that keeps its widgets takes the figures without a fresh build.
        if (auto* live = dynamic_cast<LiveSection*>(shown); live && live->takeFigures(f)) {
            at = m_cards->indexOf(shown) + 1;
            continue;
        }
        const int placeholdersBefore = m_placeholdersGiven;
        QWidget* fresh = buildCard(active.cards[i], f, report);
        // A value it shows is not made yet: the shown section stands until it lands.
        if (shown && fresh && m_placeholdersGiven != placeholdersBefore) {
            delete fresh;
            at = m_cards->indexOf(shown) + 1;
            continue;
        }
        if (shown && fresh && refreshInPlace(*shown, *fresh)) {
            delete fresh;
            at = m_cards->indexOf(shown) + 1;
            continue;
        }
        // Its shape changed: the fresh section takes the shown one's place.
        if (fresh)
            replaceStandIns(*fresh);
        if (shown) {
            // The file-data panel outlives the section that showed it.
            if (m_fileDataPanel && shown->isAncestorOf(m_fileDataPanel)) {
                m_fileDataPanel->hide();
                m_fileDataPanel->setParent(this);
            }
            m_cards->removeWidget(shown);
            retire(shown);
        }
        if (fresh)
            m_cards->insertWidget(at++, fresh);
        m_sections[i] = fresh;
    }
    m_refreshing = false;
    m_sectionHost = nullptr;
    return true;
}

void StatsDashboardView::rebuildAll()
{
    m_column = nullptr;
    rebuild();
}

void StatsDashboardView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    const bool back = std::exchange(m_shownOnce, true);
    if (!back)
        return;
    // What changed while the view was left is drawn once, now.
    if (m_followUps) {
        if (std::exchange(m_redrawWhenShown, false))
            m_followUps |= RedrawFollowUp;
        m_followUpTimer.stop();
        runFollowUps();
    } else if (m_redrawWhenShown) {
        rebuild();
    }
}

void StatsDashboardView::rebuild()
{
    // What a waiting follow-up would draw is drawn now.
    m_followUps &= ~unsigned(RedrawFollowUp);
    if (redrawsWhenShown()) {
        m_redrawWhenShown = true;
        return;
    }
    m_redrawWhenShown = false;
    if (m_laterCard >= 0) {
        // The page still being made in turns is redrawn once it is whole.
        m_redrawWhenWhole = true;
        return;
    }
    drawPage();
    if (m_laterCard < 0)
        deriveAskedValues();
}

void StatsDashboardView::deriveAskedValues()
{
    // Values still standing for replaced rows are made again off this
    // thread; values first asked for are made at once, not after an interval.
    if (m_deriving == 0 && rowValuesUnmade())
        redrawWithRows();
    else if (m_deriving == 0 && rowValuesPending())
        followUp(RedrawFollowUp);
}

void StatsDashboardView::drawPage()
{
    if (refreshShownPage()) {
        emit rebuilt();
        return;
    }
    m_column = nullptr;
    m_cards = nullptr;
    m_sections.clear();
    m_laterCard = -1;
    m_redrawWhenWhole = false;
    const int scrolled = m_scroll ? m_scroll->verticalScrollBar()->value() : 0;
    m_scroll = nullptr;
    m_overflow = nullptr;
    m_headerCommands.clear();
    // The file-data panel keeps its counts and progress across rebuilds.
    if (m_fileDataPanel) {
        m_fileDataPanel->hide();
        m_fileDataPanel->setParent(this);
    }
    if (m_content) {
        m_root->removeWidget(m_content);
        // Deleted later because the click that rebuilt the view may come from
        // one of the old cards. Not reparented: under the application's style
        // sheet that repolishes the whole old tree, most of a rebuild's time.
        m_content->hide();
        m_content->setObjectName(QStringLiteral("stats-dashboard-retired"));
        m_content->deleteLater();
    }
    const AppPalette& pal = KitTheme::of(this);
    m_content = new QWidget(this);
    auto* col = new QVBoxLayout(m_content);
    col->setContentsMargins(24, 16, 24, 16);
    col->setSpacing(12);
    m_root->addWidget(m_content);

    if (!m_loaded) {
        addLoadingState(col, pal);
        emit rebuilt();
        return;
    }
    if (m_data->error) {
        addLoadError(col, pal);
        emit rebuilt();
        return;
    }

    const DashboardFigures f = DashboardFigures::from(m_data->summary.get(), m_data->snapshots);
    col->addLayout(makeHeaderCommands(pal));

    auto* scroll = new QScrollArea(m_content);
    m_scroll = scroll;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* column = new QWidget(scroll);
    shareMetricTileLooks(column, pal);
    auto* cards = new QVBoxLayout(column);
    cards->setContentsMargins(0, 0, 8, 0);
    cards->setSpacing(28);
    scroll->setWidget(column);
    col->addWidget(scroll, 1);

    if (m_pages.size() >= 2)
        addPageTabs(column, cards);
    if (f.totalFiles == 0)
        addEmptyLibraryNotice(column, cards, pal);
    addActivePageCards(column, cards, f, !std::exchange(m_drawnLoaded, true) && isVisible());
    cards->addStretch();
    m_shownPages = m_pages;
    m_shownEmptyNotice = f.totalFiles == 0;
    showWhenLaidOut(scrolled);
    emit rebuilt();
}

void StatsDashboardView::showWhenLaidOut(int scrolled)
{
    // The new column has no height until laid out: the scroll position is
    // restored once it has.
    QPointer<QScrollArea> scroll(m_scroll);
    const auto restoreScroll = [scroll, scrolled] {
        if (scroll && scrolled > 0)
            scroll->verticalScrollBar()->setValue(scrolled);
    };
    if (!isVisible()) {
        QMetaObject::invokeMethod(m_scroll, restoreScroll, Qt::QueuedConnection);
        return;
    }
    // A fresh page is laid out and first painted when shown, with the fonts
    // and glyphs it first uses: about as long as its build. It is shown two
    // turns of the event loop after the one that built it, so that neither
    // the build nor the redraw of the values counted from the rows, which
    // land just after a build, adds up with it in one turn.
    m_content->hide();
    QPointer<QWidget> page(m_content);
    const auto show = [this, page, restoreScroll] {
        if (!page || page != m_content)
            return;
        page->show();
        restoreScroll();
        // The cards left for later follow the shown ones, each batch laid
        // out in a turn of its own.
        if (m_laterCard >= 0)
            addLaterCardsSoon();
    };
    QMetaObject::invokeMethod(
        this, [this, show] { QMetaObject::invokeMethod(this, show, Qt::QueuedConnection); }, Qt::QueuedConnection);
}

void StatsDashboardView::addLoadingState(QVBoxLayout* col, const AppPalette& pal)
{
    col->addWidget(
        dashboardText(QStringLiteral("Stats Dashboard"), toQColor(pal.primaryTextColor()), 18, QFont::Bold, m_content));
    col->addStretch();
    col->addWidget(new ProgressRing(m_content), 0, Qt::AlignCenter);
    col->addStretch();
}

void StatsDashboardView::addLoadError(QVBoxLayout* col, const AppPalette& pal)
{
    col->addWidget(
        dashboardText(QStringLiteral("Stats Dashboard"), toQColor(pal.primaryTextColor()), 18, QFont::Bold, m_content));
    col->addStretch();
    auto* icon = new QLabel(m_content);
    icon->setPixmap(
        kitIconPixmap(QStringLiteral("error"), toQColor(statusErrorColor(pal.brightness())), 40, devicePixelRatioF()));
    col->addWidget(icon, 0, Qt::AlignCenter);
    for (const QString& line :
         {QStringLiteral("Failed to load stats"), QStringLiteral("Select Retry to load them again.")}) {
        QLabel* l = dashboardText(line, toQColor(pal.secondaryTextColor()), 10, QFont::Normal, m_content);
        l->setAlignment(Qt::AlignCenter);
        col->addWidget(l);
    }
    auto* error = new CopyableErrorText(*m_data->error, 10, 4, m_content);
    error->setObjectName(QStringLiteral("dashboard-load-error"));
    col->addWidget(error, 0, Qt::AlignCenter);
    auto* retry = new KitButton(QStringLiteral("Retry"), KitButton::Kind::Accent, m_content);
    connect(retry, &QPushButton::clicked, this, [this] {
        // A damaged cache file must not answer the next load; removed off this thread, not awaited.
        if (!m_links.appDataFolder.isEmpty()) {
            const QString folder = m_links.appDataFolder;
            workPool()->start([folder] { db::StatsCacheService(folder).invalidate(); });
        }
        if (m_links.providers)
            m_links.providers->statsSummary().invalidate();
    });
    col->addWidget(retry, 0, Qt::AlignCenter);
    col->addStretch();
}

QHBoxLayout* StatsDashboardView::makeHeaderCommands(const AppPalette& pal)
{
    auto* header = new QHBoxLayout;
    header->addWidget(
        dashboardText(QStringLiteral("Dashboard"), toQColor(pal.primaryTextColor()), 18, QFont::Bold, m_content), 1);
    auto* customize = new KitButton(QStringLiteral("Customize"), KitButton::Kind::Standard, m_content);
    customize->setObjectName(QStringLiteral("dashboard-customize"));
    connect(customize, &QPushButton::clicked, this, [this] { this->customize(); });
    header->addWidget(customize);
    auto* lastBackup = new KitButton(QStringLiteral("View last backup"), KitButton::Kind::Standard, m_content);
    lastBackup->setObjectName(QStringLiteral("dashboard-last-backup"));
    connect(lastBackup, &QPushButton::clicked, this, [this] { viewLastBackup(); });
    auto* exportList = new KitButton(QStringLiteral("Export library"), KitButton::Kind::Standard, m_content);
    exportList->setObjectName(QStringLiteral("dashboard-export"));
    connect(exportList, &QPushButton::clicked, this, [this] { exportLibrary(); });
    header->addWidget(lastBackup);
    header->addWidget(exportList);
    // Narrow windows get the same commands from one menu.
    auto* overflow = new QToolButton(m_content);
    overflow->setObjectName(QStringLiteral("dashboard-overflow"));
    overflow->setText(QStringLiteral("…"));
    overflow->setToolTip(QStringLiteral("More"));
    overflow->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(overflow);
    menu->addAction(QStringLiteral("Customize"), this, [this] { this->customize(); });
    menu->addAction(QStringLiteral("View last backup"), this, [this] { viewLastBackup(); });
    menu->addAction(QStringLiteral("Export library"), this, [this] { exportLibrary(); });
    overflow->setMenu(menu);
    header->addWidget(overflow);
    m_headerCommands = {customize, lastBackup, exportList};
    m_overflow = overflow;
    fitHeaderCommands();
    return header;
}

void StatsDashboardView::addPageTabs(QWidget* column, QVBoxLayout* cards)
{
    auto* tabs = new QWidget(column);
    auto* row = new QHBoxLayout(tabs);
    row->setContentsMargins(0, 0, 0, 0);
    for (const DashboardPage& page : m_pages) {
        auto* tab =
            new KitButton(buttonText(page.name),
                          page.id == m_activePageId ? KitButton::Kind::Accent : KitButton::Kind::Standard, tabs);
        tab->setObjectName(QStringLiteral("dashboard-tab-") + page.id);
        const QString id = page.id;
        connect(tab, &QPushButton::clicked, this, [this, id] { selectPage(id); });
        row->addWidget(tab);
    }
    row->addStretch();
    cards->addWidget(tabs);
}

void StatsDashboardView::addEmptyLibraryNotice(QWidget* column, QVBoxLayout* cards, const AppPalette& pal)
{
    auto* notice = new QFrame(column);
    notice->setObjectName(QStringLiteral("dashboard-empty"));
    notice->setStyleSheet(QStringLiteral("QFrame#dashboard-empty { border: 1px solid %1; border-radius: 10px; }")
                              .arg(toQColor(pal.accentColor()).name()));
    auto* ncol = new QVBoxLayout(notice);
    ncol->addWidget(dashboardText(QStringLiteral("Your library is empty."), toQColor(pal.primaryTextColor()), 11,
                                  QFont::Bold, notice));
    ncol->addWidget(dashboardText(
        QStringLiteral("Add a library root in Settings → Library and scan it. Connecting a media server doesn't "
                       "fill this dashboard on its own — the graphs read from your local scan, not from the "
                       "server."),
        toQColor(pal.secondaryTextColor()), 10, QFont::Normal, notice));
    cards->addWidget(notice);
}

namespace {

// The cards of a page made in turns that come in the turn of its build: the
// first ones on screen. The rest follow one a turn.
constexpr qsizetype kCardsInBuildTurn = 2;

}  // namespace

void StatsDashboardView::addActivePageCards(QWidget* column, QVBoxLayout* cards, const DashboardFigures& f,
                                            bool inTurns)
{
    m_shownPage = activePage();
    const std::optional<ComplianceReport> report = complianceReport();
    m_column = column;
    m_cards = cards;
    m_firstCardAt = cards->count();
    m_sections.clear();
    m_sectionHost = column;
    for (qsizetype i = 0; i < m_shownPage.cards.size(); ++i) {
        if (inTurns && i == kCardsInBuildTurn) {
            m_laterCard = i;
            break;
        }
        QWidget* section = buildCard(m_shownPage.cards[i], f, report);
        m_sections << section;
        if (section)
            cards->addWidget(section);
    }
    m_sectionHost = nullptr;
}

void StatsDashboardView::addLaterCardsSoon()
{
    // Two turns on: the cards added last are shown and laid out in the turn
    // between, not in the one that makes the next.
    QPointer<QWidget> page(m_content);
    const auto add = [this, page] {
        // A page drawn afresh meanwhile was drawn whole.
        if (page && page == m_content)
            addLaterCards();
    };
    QMetaObject::invokeMethod(
        this, [this, add] { QMetaObject::invokeMethod(this, add, Qt::QueuedConnection); }, Qt::QueuedConnection);
}

void StatsDashboardView::addLaterCards()
{
    if (m_laterCard < 0)
        return;
    if (!m_cards || !m_column || !m_loaded || m_data->error) {
        laterCardsDone();
        return;
    }
    const DashboardFigures f = DashboardFigures::from(m_data->summary.get(), m_data->snapshots);
    m_sectionHost = m_column;
    QWidget* section = buildCard(m_shownPage.cards[m_laterCard], f, complianceReport());
    m_sectionHost = nullptr;
    m_sections << section;
    // Before the page's stretch, which stays last.
    if (section)
        m_cards->insertWidget(m_cards->count() - 1, section);
    if (++m_laterCard < m_shownPage.cards.size()) {
        addLaterCardsSoon();
        return;
    }
    laterCardsDone();
}

void StatsDashboardView::laterCardsDone()
{
    m_laterCard = -1;
    if (std::exchange(m_redrawWhenWhole, false))
        rebuild();
    else
        deriveAskedValues();
}

}  // namespace pel::dashboard
