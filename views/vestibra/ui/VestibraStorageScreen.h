// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The frame of the Vestibra area: its title bar with the library commands,
// the empty-library and loading states, and the navigation pane of the
// library's pages in three sections, with their count badges.

#include "core/ui/DesktopChooser.h"
#include "core/ui/NoticeBar.h"
#include "library/vestibra/VtbController.h"
#include "views/library/LibraryTabActions.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QWidget>

#include <functional>
#include <utility>
#include <memory>
#include <optional>

class QHBoxLayout;
class QStackedLayout;
class QStackedWidget;
class QTimer;

namespace pel {

class KitButton;
class NavigationPane;
namespace views {
class LibraryFileFacts;
class MoviesTab;
class TvShowsTab;
}  // namespace views
namespace db {
template <class Rec>
class WatchedRows;
}

// "Your library is empty" with its "Add library root" action.
class EmptyLibraryState : public QWidget {
    Q_OBJECT
public:
    explicit EmptyLibraryState(std::function<void()> onAddRoot, QWidget* parent = nullptr);
    KitButton* addButton() const { return m_add; }

private:
    KitButton* m_add;
};

struct VestibraStorageLinks {
    VestibraStorageLinks(views::FilmActionSlots filmActions, views::ShowActionSlots showActions)
        : filmActions(std::move(filmActions)), showActions(std::move(showActions))
    {}

    VtbController* controller = nullptr;
    // Whether the first-run setup is finished; none while it is being read.
    std::function<std::optional<bool>()> onboardingCompleted;
    FolderChooser chooseFolder;  // none: the desktop's
    std::function<void()> onBack;
    std::function<void()> openLibraryRoots;  // pushes the library settings page
    // The title bar's "Run Smart Purge" and "Settings"; none: they do nothing.
    std::function<void(QWidget* screen)> runSmartPurge;
    std::function<void()> openSettings;
    // Whether a show's seasons start folded (the setting); none: they do.
    std::function<bool()> seasonsStartCollapsed;
    // What the library tabs share of their files (chosen names, flags,
    // duplicates, posters); none: each tab follows the database itself.
    std::shared_ptr<views::LibraryFileFacts> libraryFacts;
    // The Duplicates page and the Cleanup view; none: not in the navigation.
    std::function<QWidget*(QWidget* parent)> makeDuplicatesPage;
    // The Missing Episodes page; none: no entry.
    std::function<QWidget*(QWidget* parent)> makeMissingEpisodesPage;
    std::function<QWidget*(QWidget* parent)> makeCleanupPage;
    // The Home media page; none: not in the navigation.
    std::function<QWidget*(QWidget* parent)> makeHomeMediaPage;
    // The Dashboard, and the number of files whose integrity check failed
    // as it changes (a badge beside its entry); none: not in the navigation.
    std::function<QWidget*(QWidget* parent)> makeDashboardPage;
    std::function<void(QObject* context, std::function<void(int count)> onCount)> followIntegrityProblems;
    // The Needs review tab, and the queue's size as it changes (shown beside its entry).
    std::function<QWidget*(QWidget* parent)> makeNeedsReviewPage;
    std::function<void(QObject* context, std::function<void(int count)> onCount)> followNeedsReviewCount;
    // What the library tabs' actions run; an empty optional slot hides its control.
    views::FilmActionSlots filmActions;
    views::ShowActionSlots showActions;
    // The Organization page; none: not in the navigation.
    std::function<QWidget*(QWidget* parent)> makeOrganizationPage;
    // The Shrink & Convert page; none: not in the navigation.
    std::function<QWidget*(QWidget* parent)> makeShrinkConvertPage;
    // The Match Checker, and its number of open issues as it changes (a badge beside its entry);
    // none: not in the navigation.
    std::function<QWidget*(QWidget* parent)> makeMatchCheckerPage;
    std::function<void(QObject* context, std::function<void(int count)> onCount)> followMatchIssueCount;
    // The Playlists and Servers pages; none: not in the navigation.
    std::function<QWidget*(QWidget* parent)> makePlaylistsPage;
    std::function<QWidget*(QWidget* parent)> makeServersPage;
    // The Subtitle Manager; none: not in the navigation.
    std::function<QWidget*(QWidget* parent)> makeSubtitleManagerPage;
    // The Audio quality page and its number of flagged files (a badge); none: not in the navigation.
    std::function<QWidget*(QWidget* parent)> makeAudioQualityPage;
    std::function<void(QObject* context, std::function<void(int count)> onCount)> followAudioFlaggedCount;
    // The Maintenance page (the last entry) and the number of failed jobs as
    // it changes (a badge beside its entry); none: not in the navigation.
    std::function<QWidget*(QWidget* parent)> makeMaintenancePage;
    std::function<void(QObject* context, std::function<void(int count)> onCount)> followFailedJobs;
    // The work status indicator of the header; none: no indicator.
    std::function<QWidget*(QWidget* parent)> makeWorkStatusIndicator;
    // The bars under the title, top to bottom (each hides itself while it has
    // nothing to say); none: no bars.
    std::function<QList<QWidget*>(QWidget* parent)> makeBanners;
};

// A badge's count: "999+" above 999.
QString formatBadgeCount(qint64 count);

class VestibraStorageScreen : public QWidget {
    Q_OBJECT
public:
    enum class State { loading, setup, empty, full };
    // `makeSetupPage` makes the library setup shown while no root exists and
    // the first-run setup is not finished.
    using SetupPageMaker = std::function<QWidget*(QWidget* parent)>;
    VestibraStorageScreen(VestibraStorageLinks links, const SetupPageMaker& makeSetupPage, QWidget* parent = nullptr);
    ~VestibraStorageScreen() override;
    void setOnBack(std::function<void()> back) { m_links.onBack = std::move(back); }
    void setOpenLibraryRoots(std::function<void()> open) { m_links.openLibraryRoots = std::move(open); }

    State state() const { return m_state; }
    void setRoots(QList<db::LibraryRoot> roots);  // tests; the screen follows the table itself
    QCoro::Task<> addRootFromStorageView();
    QWidget* libraryRootsButton() const { return m_rootsButton; }
    QWidget* smartPurgeButton() const { return m_smartPurgeButton; }
    QWidget* settingsButton() const { return m_settingsButton; }
    // The navigation between the library's pages.
    NavigationPane* navigation() const { return m_navigation; }
    // A page by its entry's key ("tv", "movies", "dashboard", …); a key
    // without a page shows TV Shows.
    void showSection(const QString& key);
    // The index of the entry chosen last in this run (Dashboard, 4, at
    // first); a screen opens on it when it is below 16.
    static int paneIndex();
    static void setPaneIndex(int index);
    // Switches to a page by its name ("TV Shows", "Organization", …); a page
    // this screen does not hold changes nothing.
    void showPage(const QString& name);
    views::MoviesTab* moviesTab() const { return m_moviesTab; }
    views::TvShowsTab* tvShowsTab() const { return m_tvTab; }

signals:
    void stateChanged();

private:
    enum class BadgeStyle { plain, reviewWarning, matchWarning, error };
    void rebuild();
    // Makes the page of the entry chosen when the full library first shows,
    // then shows it, each on a later turn.
    void openFirstPageLater();
    // The page of an entry's key, made when first asked for and not yet
    // shown; TV Shows for a key without a page.
    QWidget* sectionPage(const QString& key);
    // The pieces the screen is made of: the command bar over it, and the full
    // library with its navigation pane and the badges on its entries.
    QHBoxLayout* makeCommandBar();
    QWidget* makeFullLibrary();
    void addNavigationEntries();
    void followBadges();
    void applyBadge(const QString& key);

    VestibraStorageLinks m_links;
    ScreenNotices m_notices{this};
    std::unique_ptr<db::WatchedRows<db::LibraryRoot>> m_watchedRoots;
    std::optional<QList<db::LibraryRoot>> m_roots;
    State m_state = State::loading;
    QStackedLayout* m_stack = nullptr;
    QWidget* m_rootsButton = nullptr;
    QWidget* m_smartPurgeButton = nullptr;
    QWidget* m_settingsButton = nullptr;
    QHash<QString, std::pair<int, BadgeStyle>> m_badgeCounts;
    SetupPageMaker m_makeSetupPage;
    QWidget* m_loadingPage = nullptr;
    QWidget* m_setupPage = nullptr;
    QWidget* m_emptyPage = nullptr;
    QWidget* m_fullPage = nullptr;
    QTimer* m_opening = nullptr;
    enum class OpeningStep { afterPaint, make, show };
    OpeningStep m_openingStep = OpeningStep::afterPaint;
    NavigationPane* m_navigation = nullptr;
    QStackedWidget* m_sections = nullptr;
    views::MoviesTab* m_moviesTab = nullptr;
    views::TvShowsTab* m_tvTab = nullptr;
    QWidget* m_duplicatesPage = nullptr;
    QWidget* m_missingEpisodesPage = nullptr;
    QWidget* m_cleanupPage = nullptr;
    QWidget* m_needsReviewPage = nullptr;
    QWidget* m_homeMediaPage = nullptr;
    QWidget* m_dashboardPage = nullptr;
    QWidget* m_maintenancePage = nullptr;
    QWidget* m_organizationPage = nullptr;
    QWidget* m_shrinkConvertPage = nullptr;
    QWidget* m_matchCheckerPage = nullptr;
    QWidget* m_playlistsPage = nullptr;
    QWidget* m_serversPage = nullptr;
    QWidget* m_subtitleManagerPage = nullptr;
    QWidget* m_audioQualityPage = nullptr;
};

}  // namespace pel
