// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The Sortbay screen: the header with the Smart / Pipelines switch, search
// and filters; the welcome card, the pipelines view or the Smart view with
// the queue list, its toolbar and the inspector; dropped folders; and the
// actions behind its buttons, menu and shortcuts.

#include "core/types/AppEnums.h"
#include "naming/recipes/RecipeFacts.h"
#include "naming/sortbay/SortbayListActions.h"
#include "naming/sortbay/SortbayView.h"
#include "naming/sortbay/ui/FindEpisodeSection.h"
#include "naming/sortbay/ui/SortbayScreenServices.h"
#include "naming/sortbay/ui/VersionConflictCard.h"

#include <QCoro/QCoroTask>
#include <QMenu>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <tuple>

class QLabel;

class QHBoxLayout;
class QPushButton;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;
class QStackedWidget;

namespace pel {
class FileKindLookup;
class IconButton;
class KitButton;
class ListFilterBar;
class PreferencesAccess;
class RenameProfileRepository;
class RenameRunService;
class SortbayQueue;
struct FolderLayouts;
}  // namespace pel

namespace pel::sortbay {

class ItemInspector;
struct ItemInspectorLinks;
class SortbayHub;
class SortbayListHeader;
class SortbayListView;
class SortbayToolbar;
class SortbayWelcomeCard;

enum class SortbayScreenMode { smart = 0, pipelines = 1 };

struct SortbayScreenLinks {
    SortbayState* state = nullptr;
    SortbayListActions* actions = nullptr;
    SortbayQueue* queue = nullptr;
    RenameRunService* run = nullptr;
    PreferencesAccess* preferences = nullptr;  // none: the welcome card counts as dismissed
    const FileKindLookup* kinds = nullptr;
    std::function<FolderLayouts()> folderLayouts;
    // None: the desktop's file manager, untracked.
    std::function<QCoro::Task<bool>(QString path)> revealInFileManager;
    // None: the shortcuts list on the Sortbay's group.
    std::function<void(QWidget* context)> showShortcuts;
    // None: the page closes through the page stack.
    std::function<void()> leave;
    // None: the desktop's folder chooser.
    std::function<QCoro::Task<std::optional<QString>>(QWidget* context)> chooseFolder;
    FindEpisodeLinks findEpisode;  // the inspector's Find episode searches
    // The inspector's track list of a file (the player's); none: not read here.
    std::function<QWidget*(QString path)> trackList;
    // The rules offered by the Rename tab's rule settings; none: "Rules could not be loaded."
    RenameProfileRepository* profiles = nullptr;
    // The version comparison's probe and the library's stored facts.
    VersionConflictLinks quality;
    // None: the recipe builder's "Custom rename" dialog.
    std::function<QCoro::Task<std::optional<QHash<qint64, QString>>>(QWidget* context, QList<recipes::RecipeRow> rows)>
        customRenameDialog;
    // The shared strips of the frame; none shows nothing.
    std::function<QWidget*()> unreachableFoldersBanner;
    // Whether the chosen show and film names can be read now; none: not checked.
    std::function<QCoro::Task<bool>()> chosenNamesReadable;
    // Says when the metadata lookups are failing, so that names made from the
    // files alone are not taken for looked-up ones.
    std::function<QWidget*()> lookupStateBanner;
    std::function<QWidget*()> processingIndicator;
    std::function<QWidget*()> componentUpdateNotice;
    std::function<void(QWidget* context)> offerCoachTips;
};

// Where the screen leads out of itself: other screens, the episode picker and
// the Pipelines panel.
class SortbayScreenExits {
public:
    virtual ~SortbayScreenExits() = default;
    virtual void openTrackRecord() = 0;
    // None: the window opens on its first category.
    virtual void openSettings(std::optional<SettingsCategory> category) = 0;
    virtual QCoro::Task<std::optional<EpisodePick>> pickEpisode(QWidget* context, db::MediaItem item) = 0;
    // The Pipelines panel, given the way back to the Smart view.
    virtual QWidget* pipelinesView(std::function<void()> back) = 0;
};

class SortbayScreen : public QWidget {
    Q_OBJECT
public:
    // The player, the app lock and the exits are required: the screen has no
    // stand-in for any of them.
    SortbayScreen(SortbayScreenLinks links, SortbayPlayer& player, DeletionAuthorizer& authorizer,
                  SortbayScreenExits& exits, SortbayScreenMode mode = SortbayScreenMode::smart,
                  QWidget* parent = nullptr);
    ~SortbayScreen() override;

    SortbayScreenMode mode() const { return m_mode; }
    bool welcomeShown() const { return m_welcome; }
    void setMode(SortbayScreenMode mode);
    void setWelcomeShown(bool shown);
    // The screen is made over event-loop turns: the frame and the inspector
    // at once, then the header, the queue's column, the search and filters,
    // and the Smart view shown whole in a turn of its own. Until their turn
    // the header's parts, the list, its header, the toolbar and the filter
    // bar are null.
    bool isBuilt() const { return m_partsBuilt == kParts; }

    // Parts, for tests and the render shots.
    SortbayListView* list() const { return m_list; }
    SortbayListHeader* listHeader() const { return m_header; }
    SortbayToolbar* toolbar() const { return m_toolbar; }
    ItemInspector* inspector() const { return m_inspector; }
    ListFilterBar* filterBar() const { return m_filterBar; }
    QWidget* body() const;
    QWidget* listBody() const;
    QLabel* titleLabel() const { return m_title; }
    QPushButton* modeSegment(SortbayScreenMode mode) const;
    IconButton* helpButton() const { return m_help; }
    QWidget* renamingPill() const { return m_renamingPill; }
    QLabel* addingPill() const { return m_addingPill; }
    QWidget* addingBar() const { return m_addingBar; }
    QMenu* lastRowMenu() const { return m_rowMenu; }

    // Actions; each stops quietly when the screen goes.
    QCoro::Task<> runSortbayRename(std::optional<QSet<qint64>> onlyIds);
    QCoro::Task<> approveAllWithNotice();
    QCoro::Task<> approveSelectionWithNotice();
    QCoro::Task<> approveAndRenameSelection();
    QCoro::Task<> confirmAndClearList();
    QCoro::Task<> confirmAndRemoveSelection();
    QCoro::Task<> addDroppedPaths(QStringList paths);
    QCoro::Task<> pickFolderForSortbay();
    QCoro::Task<> compareWithOtherFile(db::MediaItem item);
    QCoro::Task<> compareAndDelete(db::MediaItem a, db::MediaItem b);
    QCoro::Task<> showClashComparison(db::MediaItem item);
    QCoro::Task<> previewQueueItem(db::MediaItem item);
    QCoro::Task<bool> pickEpisodeForItem(db::MediaItem item);
    // Names the shown ticked items with a recipe, renames them, and gives
    // those left waiting their proposal back.
    QCoro::Task<> customRename();
    QCoro::Task<> revealQueueItemFolder(db::MediaItem item);
    // The inspector's "Open folder": where the file went when it is no longer where it was queued.
    QCoro::Task<> revealInspectedFile(db::MediaItem item);
    // The secondary click on a shown row.
    void openRowMenu(int row, QPoint globalPos);
    QMenu* buildRowMenu(const db::MediaItem& item);
    void leaveSortbayScreen();
    // Names the files of the last intake that were passed over because their
    // names are not valid UTF-8.
    void tellUndecodableNames();
    // A folder the user picked and the guard refused would otherwise leave the
    // queue unchanged with no word why.
    void tellRefusedPaths();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QWidget* buildHeader();
    QWidget* buildSmartView();
    QWidget* buildQueueColumn();
    void buildFilterBar();
    void buildNextPart();
    void linkInspector(ItemInspectorLinks& l);
    void linkInspectorToQueue(ItemInspectorLinks& l, SortbayQueue* queue);
    void connectToolbar();
    void connectListKeys();
    QWidget* buildPipelinesView();
    SortbayWelcomeCard* buildWelcomeCard();
    void buildWelcomeCardPart();
    void refreshBody();
    void refreshListBody();
    void refreshToolbar();
    void refreshFilters();
    void refreshPills();
    void refreshHeaderWidths();
    void refreshWidthRules();
    void styleModeSegments();
    void restyleModeSegments();
    void afterFirstFrame();
    void launch(QCoro::Task<> task);
    QCoro::Task<> revealPath(QString path);
    bool rowShortcutsAllowed() const;

    SortbayScreenLinks m_links;
    SortbayPlayer& m_player;
    DeletionAuthorizer& m_authorizer;
    SortbayScreenExits& m_exits;
    SortbayScreenMode m_mode;
    bool m_welcome = false;
    bool m_firstShown = false;
    bool m_pruneScheduled = false;
    static constexpr int kParts = 4;
    int m_partsBuilt = 0;
    // What the mode switch was last styled for: mode, font and icon size.
    std::optional<std::tuple<int, double, int>> m_segmentsStyledFor;

    QLabel* m_title = nullptr;
    QPushButton* m_segments[2] = {nullptr, nullptr};
    IconButton* m_help = nullptr;
    ListFilterBar* m_filterBar = nullptr;
    QHBoxLayout* m_filterRow = nullptr;
    QWidget* m_renamingPill = nullptr;
    QLabel* m_addingPill = nullptr;
    QWidget* m_addingBar = nullptr;
    QStackedWidget* m_body = nullptr;
    SortbayWelcomeCard* m_welcomeCard = nullptr;
    QWidget* m_pipelines = nullptr;
    QWidget* m_smart = nullptr;
    QWidget* m_notYetBuilt = nullptr;
    SortbayListHeader* m_header = nullptr;
    QStackedWidget* m_listBody = nullptr;
    SortbayListView* m_list = nullptr;
    QWidget* m_nothingMatches = nullptr;
    QWidget* m_dropHint = nullptr;
    QWidget* m_addingPanel = nullptr;
    SortbayToolbar* m_toolbar = nullptr;
    ItemInspector* m_inspector = nullptr;
    QPointer<QMenu> m_rowMenu;
};

// The card "Two ways to rename" with its three actions. It is made in parts,
// one per event-loop turn, so that no turn holds the interface for the whole
// card: the constructor makes the frame, `buildNextPart` the heading with the
// first tile, then the second tile with the footer. Each part measures its
// tile, and the last lays the card out hidden, so that showing it is mostly
// paint.
class SortbayWelcomeCard : public QWidget {
    Q_OBJECT
public:
    SortbayWelcomeCard(std::function<void()> chooseFolder, std::function<void()> openPipelines,
                       std::function<void()> skip, QWidget* parent = nullptr);
    // Makes the next part; false once the card is whole.
    bool buildNextPart();
    int partsBuilt() const { return m_partsBuilt; }
    bool isComplete() const { return m_partsBuilt == kParts; }
    // None until their part is made.
    KitButton* chooseFolderButton() const { return m_choose; }
    KitButton* openPipelinesButton() const { return m_pipelines; }
    KitButton* skipButton() const { return m_skip; }

private:
    void measureTile(QWidget* tile);
    void layOutHidden();
    static constexpr int kParts = 2;
    std::function<void()> m_onChoose;
    std::function<void()> m_onPipelines;
    std::function<void()> m_onSkip;
    int m_partsBuilt = 0;
    QScrollArea* m_area = nullptr;
    QWidget* m_inner = nullptr;
    QVBoxLayout* m_column = nullptr;
    QHBoxLayout* m_tiles = nullptr;
    KitButton* m_choose = nullptr;
    KitButton* m_pipelines = nullptr;
    KitButton* m_skip = nullptr;
};

// The links of a screen over the program's shared Sortbay pieces; the caller
// adds the player, the lock check and the page moves.
SortbayScreenLinks sortbayScreenLinks(SortbayHub& hub);

// Stores `sortbay_welcome_dismissed` unless it is already set.
QCoro::Task<> dismissSortbayWelcome(PreferencesAccess* preferences);

}  // namespace pel::sortbay
