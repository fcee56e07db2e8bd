// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The "Audio quality" page: the files whose dialogue the measurement found
// buried or whose loudness swings, narrowed, searched and ordered, with
// ignoring, Speech Boost fixes (tuned for one file, or plain for many) and the
// library scan's controls.

#include "core/ui/NoticeBar.h"
#include "database/access/TableWatch.h"
#include "media/transcode/SpeechBoost.h"
#include "subtitles/balance/AudioBalanceReview.h"

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QSet>
#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>
#include <memory>

// Splits the page between a flat list model holding the row views, a delegate that paints a row's
// controls and finds clicks among them, and a widget that keeps the filter, sort order, search,
// selection and busy state. The model has only pointers to the sets of selected and busy paths and
// looks a path up when asked. A click leaves the delegate as a row number and an action, the same
// pair the page's runRowAction takes. Selection and busy marks are keyed by path, so they don't
// depend on where a row stands after filtering or sorting.
class QLabel;
class QListView;
class QProgressBar;
class QStackedLayout;

namespace pel {

class ComboBox;
class IconButton;
class KitButton;
class TextBox;

// Plain pointers and callbacks handed to the page by its creator. The struct frees none of the
// pointers, so their targets must outlive their use. Calling an empty std::function throws
// std::bad_function_call, so an optional callback has to be tested first.
struct AudioBalanceReviewLinks {
    db::AppDatabase* database = nullptr;
    AudioBalanceBatchController* batch = nullptr;
    TranscodeQueueService* queue = nullptr;
    // "Tune audio…": the tuning dialog for the file, then its fix.
    std::function<QCoro::Task<>(QWidget* page, SpeechBoostPageLinks links, QString path,
                                std::optional<AudioBalanceMeasurement> measurement)>
        tune;
    // Stored file names by path, where the library knows them (may be empty).
    std::function<QCoro::Task<QHash<QString, QString>>(QStringList paths)> fileNamesByPath;
};

enum class AudioBalanceRowAction { toggle, ignore, tune, fix, showAgain };

class AudioBalanceRowsModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    // A valid parent means a row is being asked for its children; a flat list must answer 0 there,
    // or views and proxies would treat it as a tree.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    QVariant data(const QModelIndex& index, int role) const override;
    void reset(QList<AudioBalanceRowView> rows, bool ignoredList);
    // Repaints after a change of the selection or the busy paths.
    void refreshMarks(const QSet<QString>* selection, const QSet<QString>* busy);
    const QList<AudioBalanceRowView>& rows() const { return m_rows; }
    bool ignoredList() const { return m_ignored; }
    // Before refreshMarks has supplied a set the pointer is null, and no path counts as selected;
    // busy() follows the same rule.
    bool selected(const QString& path) const { return m_selection && m_selection->contains(path); }
    bool busy(const QString& path) const { return m_busy && m_busy->contains(path); }

private:
    QList<AudioBalanceRowView> m_rows;
    bool m_ignored = false;
    // Borrowed, not copied: changes to the pointed-to set show up in selected() at once, but a
    // view still needs telling to repaint. The set must stay alive and in place while the model
    // can be asked about it.
    const QSet<QString>* m_selection = nullptr;
    const QSet<QString>* m_busy = nullptr;
};

// One row: check box, severity dot, name, summary, folder and the row's buttons, all painted.
class AudioBalanceRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    // The hint of the row button under the pointer.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
    // Where a row's controls sit, for painting and for clicks.
    struct Part {
        AudioBalanceRowAction action;
        QString text;
        QRect rect;
        QString hint;  // empty: none
    };
    // The hint of a row button.
    static QString hintOf(AudioBalanceRowAction action);
    // Static and fed by its arguments alone, so painting and hit testing can share one layout.
    // Both have to pass the same row rectangle, flags and font metrics, or a click would land
    // beside the button that was drawn.
    static QList<Part> parts(const QRect& rowRect, bool ignoredList, bool busy, const QFontMetrics& fm);

signals:
    // The row is a position in the model's current list, not a lasting identity; once the rows are
    // replaced the same number may mean another file.
    void actionRequested(int row, AudioBalanceRowAction action);
};

class AudioBalanceReviewPage : public QWidget {
    Q_OBJECT
public:
    explicit AudioBalanceReviewPage(AudioBalanceReviewLinks links, QWidget* parent = nullptr);
    ~AudioBalanceReviewPage() override;

    void setFilter(AudioBalanceFilter filter);
    void setSort(AudioBalanceSort sort);
    void setSearch(const QString& text);
    void toggleSelected(const QString& path);
    void selectAllShown();
    void clearSelection();
    // The list is taken by value because a coroutine keeps its own copy across suspensions; a
    // reference could dangle once the caller has moved on. The same holds for fix(), tune() and
    // askNames().
    QCoro::Task<> ignore(QStringList paths, bool ignored);
    QCoro::Task<> fix(QStringList paths);
    QCoro::Task<> tune(AudioBalanceRowView row);
    void runRowAction(int row, AudioBalanceRowAction action);

    AudioBalanceFilter filter() const { return m_filter; }
    const QSet<QString>& selection() const { return m_selection; }
    const QSet<QString>& busyPaths() const { return m_busy; }
    AudioBalanceRowsModel* model() const { return m_model; }
    QListView* list() const { return m_list; }
    QLabel* emptyText() const { return m_empty; }
    QLabel* statusText() const { return m_status; }
    QWidget* selectionBar() const { return m_selectionBar; }
    QList<KitButton*> filterButtons() const { return m_filterButtons; }
    KitButton* scanButton() const { return m_scan; }
    KitButton* stopButton() const { return m_stop; }
    KitButton* selectAllButton() const { return m_selectAll; }
    KitButton* fixSelectedButton() const { return m_fixSelected; }
    bool loaded() const { return m_loaded; }
    SpeechBoostPageLinks speechBoostLinks();

private:
    void watchList();
    void listLoaded();
    void rebuild(bool recompute);
    void updateHeader();
    void updateStatus();
    void updateSelectionBar();
    QCoro::Task<> askNames(QStringList paths);
    QCoro::Task<bool> confirmMany(int count);
    void showNotice(SpeechBoostNotice notice);

    AudioBalanceReviewLinks m_links;
    AudioBalanceFilter m_filter = AudioBalanceFilter::strong;
    AudioBalanceSort m_sort = AudioBalanceSort::worst;
    QString m_search;
    QSet<QString> m_selection;
    // Separate from the selection, so a path can be busy without being ticked, or ticked without
    // being busy.
    QSet<QString> m_busy;
    AudioBalanceRowViews m_views;
    QList<AudioBalanceRowView> m_listed;
    QHash<QString, QString> m_names;
    // Kept apart from m_names because a lookup may return no name for a path; m_names alone could
    // not tell that from a path not asked about yet.
    QSet<QString> m_askedNames;
    bool m_loaded = false;
    // Optional, so having no error stays distinct from an error whose message is empty.
    std::optional<QString> m_loadError;

    QList<KitButton*> m_filterButtons;
    TextBox* m_searchBox;
    IconButton* m_clearSearch;
    ComboBox* m_sortBox;
    KitButton* m_scan;
    KitButton* m_stop;
    QLabel* m_status;
    QProgressBar* m_progress;
    QLabel* m_current;
    QWidget* m_selectionBar;
    QLabel* m_selectedCount;
    KitButton* m_selectAll;
    KitButton* m_clear;
    KitButton* m_showAgain;
    KitButton* m_ignoreSelected;
    KitButton* m_fixSelected;
    AudioBalanceRowsModel* m_model;
    AudioBalanceRowDelegate* m_delegate;
    QListView* m_list;
    QLabel* m_empty;
    QStackedLayout* m_stack;
    ScreenNotices m_notices;
    std::unique_ptr<db::WatchedValue<QList<db::AudioBalanceReport>>> m_watch;
    // Shared ownership lets a copy held elsewhere keep the bool itself valid after the page is
    // destroyed.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace pel
