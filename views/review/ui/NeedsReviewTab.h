// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The Needs review tab: the queue as a list with its view, reason, search and
// sort choices, row actions, and the detail panel of the open item.

#include "naming/sortbay/SortbayIntake.h"
#include "views/library/LibraryTexts.h"
#include "views/review/ReviewQueue.h"
#include "views/review/ui/FixMatchRuns.h"
#include "views/review/ui/MatchReviewPanel.h"
#include "views/review/ui/ReviewListView.h"

#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QListView;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace pel {
class ComboBox;
class KitButton;
class TextBox;
}  // namespace pel

namespace pel::views {

class ReviewQueueWatch;

struct NeedsReviewLinks {
    ReviewQueueWatch* queue = nullptr;
    FixMatchDialogLinks fixMatch;  // without a database no fix is offered
    FixMatchNoticeLinks notices;
    // Takes files into the Sortbay queue; answers how many it took. None: not offered.
    std::function<QCoro::Task<int>(QStringList paths)> sendToSortbay;
    // Why the last hand-over left files out; none: only their number is said.
    std::function<SortbayAddSkips()> sortbaySkips;
    std::function<void()> openSortbay;
    // Opens the folder holding the path; false when it could not.
    std::function<QCoro::Task<bool>(QString path)> revealInFileManager;
};

class NeedsReviewTab : public QWidget {
    Q_OBJECT
public:
    explicit NeedsReviewTab(NeedsReviewLinks links, QWidget* parent = nullptr);
    ~NeedsReviewTab() override;

    ReviewListModel* model() const { return m_model; }
    QListView* list() const { return m_list; }
    QCheckBox* selectAllBox() const { return m_selectAll; }
    TextBox* searchBox() const { return m_search; }
    ComboBox* viewChoice() const { return m_view; }
    MatchReviewPanel* panel() const { return m_panel; }
    QLabel* emptyText() const { return m_emptyTitle; }
    const ReviewViewModel& viewModel() const { return m_viewModel; }
    // The items the selection holds among those the view shows, in view order.
    QList<ReviewItem> selectedItems() const;

    void openItem(const QString& path);
    void closePanel();
    void toggleGroup(const QString& key);
    void decide(QList<ReviewItem> items, DismissalOutcome outcome, bool fromPanel);
    void sendItemsToSortbay(QList<ReviewItem> items);
    void fixItems(QList<ReviewItem> items);
    void fixOne(const ReviewItem& item, bool wholeShow);
    void showEverything();

    // The selection rules of the list, one entry point per gesture.
    QSet<QString> selection() const { return m_selection; }
    void clickRow(const QString& path, Qt::KeyboardModifiers modifiers, qint64 pressTime);
    void toggleRowBox(const QString& path, bool shift);
    void toggleGroupBox(const QString& key);
    void selectAll();
    void clearSelection();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setSelection(QSet<QString> paths);
    void addRange(const QString& to);
    bool pressAt(const QPoint& at, Qt::KeyboardModifiers modifiers, qint64 time);
    void addHeadingAndTools(QVBoxLayout* col);
    void addSelectionBar(QVBoxLayout* col);
    void addListPages(QVBoxLayout* col);
    void wireControls();
    void refresh();
    void refreshSelectionBar();
    void fitSearchBox();
    bool searching() const;
    void rebuildPanel();
    void showMenu(const QPoint& at);
    QStringList shownPaths() const;
    QCoro::Task<> decideTask(QList<ReviewItem> items, DismissalOutcome outcome, std::optional<QString> next);
    QCoro::Task<> sendTask(QList<ReviewItem> items);
    QCoro::Task<> putBackTask(QStringList paths);
    QCoro::Task<> fixTask(QList<ReviewFixEntry> entries, std::optional<QString> next, bool fromPanel);
    QCoro::Task<> openFoldersTask(QList<ReviewItem> items, bool report);

    NeedsReviewLinks m_links;
    ReviewViewSettings m_settings;
    ReviewFolds m_folds;
    ReviewViewModel m_viewModel;
    // What m_viewModel was built from: a fold or a queue echo with the same
    // items and settings reuses it.
    QList<ReviewItem> m_viewModelItems;
    std::optional<ReviewViewSettings> m_viewModelSettings;
    std::optional<QString> m_openPath;
    QSet<QString> m_selection;
    std::optional<QString> m_anchor;
    std::optional<QString> m_lastClickPath;
    std::optional<qint64> m_lastClickTime;
    bool m_fixRunActive = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

    ComboBox* m_view = nullptr;
    ComboBox* m_reason = nullptr;
    ComboBox* m_sort = nullptr;
    ComboBox* m_grouped = nullptr;
    KitButton* m_collapseAll = nullptr;
    KitButton* m_expandAll = nullptr;
    KitButton* m_bulkFix = nullptr;
    KitButton* m_bulkFolders = nullptr;
    QLabel* m_subline = nullptr;
    QLabel* m_showingLine = nullptr;
    TextBox* m_search = nullptr;
    QLabel* m_selectionLine = nullptr;
    QWidget* m_selectionBar = nullptr;
    QCheckBox* m_selectAll = nullptr;
    QWidget* m_bulkBar = nullptr;  // the count, the bulk actions and "Clear", while something is selected
    QStackedWidget* m_pages = nullptr;
    QLabel* m_emptyTitle = nullptr;
    QLabel* m_emptyText = nullptr;
    KitButton* m_showEverything = nullptr;
    QListView* m_list = nullptr;
    ReviewListModel* m_model = nullptr;
    QVBoxLayout* m_panelHost = nullptr;
    QWidget* m_panelFrame = nullptr;
    MatchReviewPanel* m_panel = nullptr;
};

}  // namespace pel::views
