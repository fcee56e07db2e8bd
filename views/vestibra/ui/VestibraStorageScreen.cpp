// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/vestibra/ui/VestibraStorageScreen.h"

#include "core/ui/KitControls.h"
#include "core/ui/KitIcons.h"
#include "core/ui/KitTheme.h"
#include "core/ui/NoticeBar.h"
#include "core/ui/ProgressRing.h"
#include "core/ui/SettingsPieces.h"
#include "database/access/TableWatch.h"
#include "library/vestibra/LibraryRootTexts.h"
#include "core/ui/NavigationPane.h"
#include "naming/organise/PageNames.h"
#include "views/library/ui/MoviesTab.h"
#include "views/library/ui/TvShowsTab.h"
#include "views/review/ui/NeedsReviewTab.h"
#include "views/vestibra/ui/VestibraScreen.h"

#include <QDialog>
#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace pel {

EmptyLibraryState::EmptyLibraryState(std::function<void()> onAddRoot, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("emptyLibraryState"));
    auto* column = new QVBoxLayout(this);
    auto* actions = new QWidget(this);
    auto* actionColumn = new QVBoxLayout(actions);
    actionColumn->setContentsMargins(0, 0, 0, 0);
    m_add = new KitButton(QStringLiteral("Add library root"), KitButton::Kind::Accent, actions);
    m_add->setIcon(kitIcon(QStringLiteral("add"), Qt::white, 14));
    connect(m_add, &QPushButton::clicked, this, [onAddRoot] {
        if (onAddRoot)
            onAddRoot();
    });
    actionColumn->addWidget(m_add, 0, Qt::AlignHCenter);
    auto* note = new QLabel(QStringLiteral("Your media servers, backup folder, and other settings are unchanged — "
                                           "they're ready to use as soon as you add a root."),
                            this);
    note->setWordWrap(true);
    note->setAlignment(Qt::AlignCenter);
    QFont f = note->font();
    f.setPointSizeF(11);
    note->setFont(f);
    QPalette p = note->palette();
    p.setColor(QPalette::WindowText, toQColor(KitTheme::current().palette().mutedTextColor()));
    note->setPalette(p);
    auto* view = new EmptyStateView(QStringLiteral("folder"), QStringLiteral("Your library is empty"),
                                    QStringLiteral("Vestibra tracks media inside folders you tell it about (library "
                                                   "roots). Add one to start."),
                                    actions, this);
    // A fixed width lets the wrapped texts take the height they need.
    auto* holder = new QWidget(this);
    holder->setFixedWidth(480);
    auto* held = new QVBoxLayout(holder);
    held->setContentsMargins(0, 0, 0, 0);
    held->addWidget(view);
    held->addSpacing(8);
    held->addWidget(note);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(holder);
    row->addStretch(1);
    column->addStretch(1);
    column->addLayout(row);
    column->addStretch(1);
}

VestibraStorageScreen::VestibraStorageScreen(VestibraStorageLinks links, QWidget* parent)
    : QWidget(parent), m_links(std::move(links))
{
    setObjectName(QStringLiteral("vestibraStorageScreen"));
    auto* outer = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    auto* back = new IconButton(QStringLiteral("chevron-down"), QStringLiteral("Back"), this);
    back->setArrowType(Qt::LeftArrow);
    connect(back, &QToolButton::clicked, this, [this] {
        if (m_links.onBack)
            m_links.onBack();
    });
    bar->addWidget(back);
    auto* title = new QLabel(QStringLiteral("Vestibra Storage"), this);
    QFont f = title->font();
    f.setPointSizeF(14);
    f.setBold(true);
    title->setFont(f);
    bar->addWidget(title, 1);
    if (m_links.makeWorkStatusIndicator)
        bar->addWidget(m_links.makeWorkStatusIndicator(this));
    auto* roots = new IconButton(QStringLiteral("menu"),
                                 QStringLiteral("Library roots — add or remove the folders PEL scans"), this);
    roots->setObjectName(QStringLiteral("vtb-library-roots"));
    connect(roots, &QToolButton::clicked, this, [this] {
        if (m_links.openLibraryRoots)
            m_links.openLibraryRoots();
    });
    m_rootsButton = roots;
    bar->addWidget(roots);
    outer->addLayout(bar);
    if (m_links.makeBanners)
        for (QWidget* banner : m_links.makeBanners(this))
            outer->addWidget(banner);

    m_stack = new QStackedLayout;
    outer->addLayout(m_stack, 1);
    m_loadingPage = new QWidget(this);
    auto* loadingColumn = new QVBoxLayout(m_loadingPage);
    loadingColumn->addWidget(new ProgressRing(m_loadingPage), 0, Qt::AlignCenter);
    m_stack->addWidget(m_loadingPage);

    m_setupPage = m_links.makeSetupPage
                      ? m_links.makeSetupPage(this)
                      : new EmptyStateView(QStringLiteral("settings"), QStringLiteral("Set up Vestibra"),
                                           QStringLiteral("The Vestibra setup steps are not available yet. Add a "
                                                          "library root from the folder-list icon at the top right."),
                                           nullptr, this);
    m_stack->addWidget(m_setupPage);
    m_emptyPage = new EmptyLibraryState([this] { addRootFromStorageView(); }, this);
    m_stack->addWidget(m_emptyPage);

    // The full library: a navigation pane beside the storage page and the
    // library tabs, each tab made when it is first chosen.
    auto* library = new QWidget(this);
    auto* libraryRow = new QHBoxLayout(library);
    libraryRow->setContentsMargins(0, 0, 0, 0);
    m_navigation = new NavigationPane(library);
    m_navigation->setObjectName(QStringLiteral("vtb-navigation"));
    if (m_links.makeDashboardPage)
        m_navigation->addItem(QStringLiteral("dashboard"), QStringLiteral("Dashboard"), QStringLiteral("home"));
    m_navigation->addItem(QStringLiteral("storage"), QStringLiteral("Storage"), QStringLiteral("folder"));
    m_navigation->addItem(QStringLiteral("tv"), QStringLiteral("TV Shows"), QStringLiteral("home"));
    m_navigation->addItem(QStringLiteral("movies"), QStringLiteral("Movies"), QStringLiteral("folder"));
    if (m_links.makeHomeMediaPage)
        m_navigation->addItem(QStringLiteral("home_media"), QStringLiteral("Home media"), QStringLiteral("home"));
    if (m_links.makeNeedsReviewPage) {
        m_navigation->addItem(QStringLiteral("review"), QStringLiteral("Needs review"), QStringLiteral("search"));
        if (m_links.followNeedsReviewCount) {
            QWidget* entry = m_navigation->itemWidget(QStringLiteral("review"));
            auto* count = new QLabel(entry);
            count->setObjectName(QStringLiteral("vtb-needs-review-count"));
            count->setAttribute(Qt::WA_TransparentForMouseEvents);
            count->hide();
            (new QHBoxLayout(entry))->addWidget(count, 0, Qt::AlignRight | Qt::AlignVCenter);
            const auto tint = [count] {
                count->setStyleSheet(
                    QStringLiteral("color: %1;").arg(views::reviewReasonColor(KitTheme::current().isDark()).name()));
            };
            tint();
            connect(&KitTheme::current(), &KitTheme::changed, count, tint);
            m_links.followNeedsReviewCount(entry, [count](int n) {
                count->setText(QString::number(n));
                count->setVisible(n > 0);
            });
        }
    }
    if (m_links.makeMissingEpisodesPage)
        m_navigation->addItem(QStringLiteral("missing_episodes"), QStringLiteral("Missing Episodes"),
                              QStringLiteral("warning"));
    if (m_links.makeDuplicatesPage)
        m_navigation->addItem(QStringLiteral("duplicates"), QStringLiteral("Duplicates"), QStringLiteral("copy"));
    if (m_links.makeOrganizationPage)
        m_navigation->addItem(QStringLiteral("organization"), QStringLiteral("Organization"), QStringLiteral("folder"));
    if (m_links.makePlaylistsPage)
        m_navigation->addItem(QStringLiteral("playlists"), QStringLiteral("Playlists"), QStringLiteral("menu"));
    if (m_links.makeShrinkConvertPage)
        m_navigation->addItem(QStringLiteral("shrink_convert"), QStringLiteral("Shrink & Convert"),
                              QStringLiteral("copy"));
    if (m_links.makeServersPage)
        m_navigation->addItem(QStringLiteral("servers"), QStringLiteral("Servers"), QStringLiteral("refresh"));
    if (m_links.makeCleanupPage)
        m_navigation->addItem(QStringLiteral("cleanup"), QStringLiteral("Cleanup"), QStringLiteral("trash"));
    if (m_links.makeExplorerPage)
        m_navigation->addItem(QStringLiteral("explorer"), QStringLiteral("Explorer"), QStringLiteral("search"));
    if (m_links.makeMatchCheckerPage) {
        m_navigation->addItem(QStringLiteral("match_checker"), QStringLiteral("Match Checker"),
                              QStringLiteral("search"));
        if (m_links.followMatchIssueCount) {
            auto* entry = static_cast<QAbstractButton*>(m_navigation->itemWidget(QStringLiteral("match_checker")));
            m_links.followMatchIssueCount(entry, [entry](int count) {
                entry->setText(count > 0 ? QStringLiteral("Match Checker  %1").arg(count)
                                         : QStringLiteral("Match Checker"));
            });
        }
    }
    if (m_links.makeSubtitleManagerPage)
        m_navigation->addItem(QStringLiteral("subtitles"), QStringLiteral("Subtitles"), QStringLiteral("search"));
    if (m_links.makeAudioQualityPage) {
        m_navigation->addItem(QStringLiteral("audio_quality"), QStringLiteral("Audio quality"),
                              QStringLiteral("warning"));
        if (m_links.followAudioFlaggedCount) {
            auto* entry = static_cast<QAbstractButton*>(m_navigation->itemWidget(QStringLiteral("audio_quality")));
            m_links.followAudioFlaggedCount(entry, [entry](int count) {
                entry->setText(count > 0 ? QStringLiteral("Audio quality  %1").arg(count)
                                         : QStringLiteral("Audio quality"));
            });
        }
    }
    if (m_links.makeMaintenancePage) {
        m_navigation->addItem(QStringLiteral("maintenance"), QStringLiteral("Maintenance"), QStringLiteral("settings"));
        if (m_links.followFailedJobs) {
            auto* entry = static_cast<QAbstractButton*>(m_navigation->itemWidget(QStringLiteral("maintenance")));
            m_links.followFailedJobs(entry, [entry](int count) {
                entry->setText(count > 0 ? QStringLiteral("Maintenance  %1").arg(count)
                                         : QStringLiteral("Maintenance"));
            });
        }
    }
    m_navigation->addStretch();
    m_navigation->setFixedWidth(180);
    libraryRow->addWidget(m_navigation);
    m_sections = new QStackedWidget(library);
    libraryRow->addWidget(m_sections, 1);
    connect(m_navigation, &NavigationPane::currentChanged, this, [this](const QString& key) { showSection(key); });

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* full = new QWidget(scroll);
    auto* fullColumn = new QVBoxLayout(full);
    if (m_links.makeFileDataCard)
        fullColumn->addWidget(m_links.makeFileDataCard(full));
    auto* manage = new KitButton(QStringLiteral("Manage watchfolders"), KitButton::Kind::Standard, full);
    manage->setObjectName(QStringLiteral("manageWatchfoldersButton"));
    connect(manage, &QPushButton::clicked, this, [this] { openWatchfolders(); });
    fullColumn->addWidget(manage, 0, Qt::AlignLeft);
    fullColumn->addStretch(1);
    scroll->setWidget(full);
    m_storagePage = scroll;
    m_sections->addWidget(m_storagePage);
    m_navigation->setCurrentKey(QStringLiteral("storage"));
    m_fullPage = library;
    m_stack->addWidget(m_fullPage);

    if (m_links.controller) {
        m_watchedRoots = std::make_unique<db::WatchedRows<db::LibraryRoot>>(m_links.controller->database());
        connect(&m_watchedRoots->watch(), &db::TableWatch::loaded, this, [this] { setRoots(m_watchedRoots->rows()); });
        m_watchedRoots->start();
    }
    rebuild();
}

VestibraStorageScreen::~VestibraStorageScreen() = default;

void VestibraStorageScreen::setRoots(QList<db::LibraryRoot> roots)
{
    m_roots = std::move(roots);
    rebuild();
}

void VestibraStorageScreen::rebuild()
{
    State next = State::loading;
    const std::optional<bool> onboarded =
        m_links.onboardingCompleted ? m_links.onboardingCompleted() : std::optional<bool>(true);
    if (m_roots && !m_roots->isEmpty())
        next = State::full;
    else if (onboarded)
        next = *onboarded ? State::empty : State::setup;
    m_state = next;
    switch (next) {
        case State::loading: m_stack->setCurrentWidget(m_loadingPage); break;
        case State::setup: m_stack->setCurrentWidget(m_setupPage); break;
        case State::empty: m_stack->setCurrentWidget(m_emptyPage); break;
        case State::full: m_stack->setCurrentWidget(m_fullPage); break;
    }
    emit stateChanged();
}

QCoro::Task<> VestibraStorageScreen::addRootFromStorageView()
{
    QPointer<VestibraStorageScreen> self(this);
    QStringList managed;
    for (const db::LibraryRoot& r : m_roots.value_or(QList<db::LibraryRoot>()))
        managed << r.path;
    const FolderChooser choose = m_links.chooseFolder ? m_links.chooseFolder : desktopFolderChooser();
    const std::optional<AddedLibraryRoot> added = co_await addChosenLibraryRoot(
        this, choose, QString::fromLatin1("Select media folder"), m_links.controller, managed);
    if (!self || !added)
        co_return;
    m_notices.notice(NoticeSeverity::Info,
                     QStringLiteral("Added ") + rootBaseName(added->path) + QStringLiteral(" as ") + added->kind);
}

void VestibraStorageScreen::showSection(const QString& key)
{
    m_navigation->setCurrentKey(key);
    views::LibraryTabLinks links;
    if (VtbController* controller = m_links.controller) {
        links.database = &controller->database();
        // The lists are read again at most every 4 s while a scan runs.
        links.isBusy = [controller] { return controller->scans().busy() || controller->scans().hasBackgroundWork(); };
    }
    links.seasonsStartCollapsed = m_links.seasonsStartCollapsed;
    links.facts = m_links.libraryFacts;
    links.showPage = [this](const QString& page) { showPage(page); };
    links.films = m_links.filmActions;
    links.shows = m_links.showActions;
    if (key == QLatin1String("tv")) {
        if (!m_tvTab) {
            m_tvTab = new views::TvShowsTab(links, m_sections);
            m_sections->addWidget(m_tvTab);
        }
        m_sections->setCurrentWidget(m_tvTab);
    } else if (key == QLatin1String("movies")) {
        if (!m_moviesTab) {
            m_moviesTab = new views::MoviesTab(links, m_sections);
            m_sections->addWidget(m_moviesTab);
        }
        m_sections->setCurrentWidget(m_moviesTab);
    } else if (key == QLatin1String("duplicates") && m_links.makeDuplicatesPage) {
        if (!m_duplicatesPage) {
            m_duplicatesPage = m_links.makeDuplicatesPage(m_sections);
            m_sections->addWidget(m_duplicatesPage);
        }
        m_sections->setCurrentWidget(m_duplicatesPage);
    } else if (key == QLatin1String("missing_episodes") && m_links.makeMissingEpisodesPage) {
        if (!m_missingEpisodesPage) {
            m_missingEpisodesPage = m_links.makeMissingEpisodesPage(m_sections);
            m_sections->addWidget(m_missingEpisodesPage);
        }
        m_sections->setCurrentWidget(m_missingEpisodesPage);
    } else if (key == QLatin1String("review") && m_links.makeNeedsReviewPage) {
        if (!m_needsReviewPage) {
            m_needsReviewPage = m_links.makeNeedsReviewPage(m_sections);
            m_sections->addWidget(m_needsReviewPage);
        }
        m_sections->setCurrentWidget(m_needsReviewPage);
    } else if (key == QLatin1String("dashboard") && m_links.makeDashboardPage) {
        if (!m_dashboardPage) {
            m_dashboardPage = m_links.makeDashboardPage(m_sections);
            m_sections->addWidget(m_dashboardPage);
        }
        m_sections->setCurrentWidget(m_dashboardPage);
    } else if (key == QLatin1String("home_media") && m_links.makeHomeMediaPage) {
        if (!m_homeMediaPage) {
            m_homeMediaPage = m_links.makeHomeMediaPage(m_sections);
            m_sections->addWidget(m_homeMediaPage);
        }
        m_sections->setCurrentWidget(m_homeMediaPage);
    } else if (key == QLatin1String("explorer") && m_links.makeExplorerPage) {
        if (!m_explorerPage) {
            m_explorerPage = m_links.makeExplorerPage(m_sections);
            m_sections->addWidget(m_explorerPage);
        }
        m_sections->setCurrentWidget(m_explorerPage);
    } else if (key == QLatin1String("maintenance") && m_links.makeMaintenancePage) {
        if (!m_maintenancePage) {
            m_maintenancePage = m_links.makeMaintenancePage(m_sections);
            m_sections->addWidget(m_maintenancePage);
        }
        m_sections->setCurrentWidget(m_maintenancePage);
    } else if (key == QLatin1String("cleanup") && m_links.makeCleanupPage) {
        if (!m_cleanupPage) {
            m_cleanupPage = m_links.makeCleanupPage(m_sections);
            m_sections->addWidget(m_cleanupPage);
        }
        m_sections->setCurrentWidget(m_cleanupPage);
    } else if (key == QLatin1String("organization") && m_links.makeOrganizationPage) {
        if (!m_organizationPage) {
            m_organizationPage = m_links.makeOrganizationPage(m_sections);
            m_sections->addWidget(m_organizationPage);
        }
        m_sections->setCurrentWidget(m_organizationPage);
    } else if (key == QLatin1String("shrink_convert") && m_links.makeShrinkConvertPage) {
        if (!m_shrinkConvertPage) {
            m_shrinkConvertPage = m_links.makeShrinkConvertPage(m_sections);
            m_sections->addWidget(m_shrinkConvertPage);
        }
        m_sections->setCurrentWidget(m_shrinkConvertPage);
    } else if (key == QLatin1String("match_checker") && m_links.makeMatchCheckerPage) {
        if (!m_matchCheckerPage) {
            m_matchCheckerPage = m_links.makeMatchCheckerPage(m_sections);
            m_sections->addWidget(m_matchCheckerPage);
        }
        m_sections->setCurrentWidget(m_matchCheckerPage);
    } else if (key == QLatin1String("playlists") && m_links.makePlaylistsPage) {
        if (!m_playlistsPage) {
            m_playlistsPage = m_links.makePlaylistsPage(m_sections);
            m_sections->addWidget(m_playlistsPage);
        }
        m_sections->setCurrentWidget(m_playlistsPage);
    } else if (key == QLatin1String("servers") && m_links.makeServersPage) {
        if (!m_serversPage) {
            m_serversPage = m_links.makeServersPage(m_sections);
            m_sections->addWidget(m_serversPage);
        }
        m_sections->setCurrentWidget(m_serversPage);
    } else if (key == QLatin1String("subtitles") && m_links.makeSubtitleManagerPage) {
        if (!m_subtitleManagerPage) {
            m_subtitleManagerPage = m_links.makeSubtitleManagerPage(m_sections);
            m_sections->addWidget(m_subtitleManagerPage);
        }
        m_sections->setCurrentWidget(m_subtitleManagerPage);
    } else if (key == QLatin1String("audio_quality") && m_links.makeAudioQualityPage) {
        if (!m_audioQualityPage) {
            m_audioQualityPage = m_links.makeAudioQualityPage(m_sections);
            m_sections->addWidget(m_audioQualityPage);
        }
        m_sections->setCurrentWidget(m_audioQualityPage);
    } else {
        m_sections->setCurrentWidget(m_storagePage);
    }
}

void VestibraStorageScreen::showPage(const QString& name)
{
    const std::optional<int> index = pageIndexByName(name);
    if (!index)
        return;
    // By position in the tab-name list; a tab this build has no page for changes nothing.
    static const QStringList keys{QStringLiteral("tv"),
                                  QStringLiteral("movies"),
                                  QStringLiteral("home_media"),
                                  QStringLiteral("review"),
                                  QStringLiteral("dashboard"),
                                  QStringLiteral("missing_episodes"),
                                  QStringLiteral("match_checker"),
                                  QStringLiteral("duplicates"),
                                  QStringLiteral("organization"),
                                  QStringLiteral("subtitles"),
                                  QStringLiteral("playlists"),
                                  QStringLiteral("shrink_convert"),
                                  QStringLiteral("cleanup"),
                                  QStringLiteral("audio_quality"),
                                  QStringLiteral("servers"),
                                  QStringLiteral("maintenance")};
    if (*index < 0 || *index >= keys.size())
        return;
    const QString& key = keys[*index];
    if (m_navigation->itemWidget(key))
        showSection(key);
}

QDialog* VestibraStorageScreen::openWatchfolders()
{
    if (!m_links.makeWatchfoldersDialog)
        return nullptr;
    QDialog* dialog = m_links.makeWatchfoldersDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

}  // namespace pel
