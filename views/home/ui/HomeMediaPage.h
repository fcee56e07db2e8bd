// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The Home media page: the library's own photos, home videos, music and other
// files, one kind at a time, as a list or a gallery grouped by folder, album
// or date, with a details panel, the picture viewer, photo compare and the
// actions on picked files.

#include "database/schema/Records.h"
#include "views/home/HomeMediaModel.h"
#include "views/home/ui/HomeMediaThumbs.h"
#include "views/home/ui/PictureDialogs.h"
#include "views/home/HomeViewEnums.h"

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QListView>
#include <QPointer>
#include <QRegion>
#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QStackedWidget;
class QScrollArea;
class QTimer;
class QHBoxLayout;
class QVBoxLayout;
class QMenu;

namespace pel {
class ComboBox;
class KitButton;
class PhotoConvertJob;
class TextBox;
namespace db {
class AppDatabase;
template <class Rec>
class WatchedRows;
}  // namespace db
}  // namespace pel

namespace pel::views {
class PicturePreview;
}

namespace pel::home {

class HomeMediaViewSettings;
class HomeMediaPage;

struct HomeMediaLinks {
    db::AppDatabase* database = nullptr;
    HomeMediaViewSettings* settings = nullptr;  // the program's one; none: the page's own, kept nowhere
    HomeMediaThumbSources thumbs;
    PictureRenderService* renders = nullptr;
    PhotoConvertJob* photoConvert = nullptr;  // none: no Convert… action
    // Hands paths to the Sortbay queue; none: no Sortbay actions.
    std::function<QCoro::Task<>(QStringList paths)> sendToSortbay;
    // The remove-or-delete flow over Home media rows (the dialog, the PIN,
    // the work and its notice): true when something was attempted; none: not offered.
    std::function<QCoro::Task<bool>(QWidget* page, QList<qint64> ids, QString hint, QString name, QString noun)>
        removeOrDelete;
    // Puts rows back among TV shows and films and says how many; none: not offered.
    std::function<QCoro::Task<>(QWidget* page, QList<qint64> ids)> putBack;
    std::function<QCoro::Task<bool>(QString path)> reveal;  // none: the desktop file manager
    // The preview player over the page; none: "Preview" is not offered.
    std::function<void(QWidget* page, QString path, QString title)> preview;
    std::function<void()> openLibrarySettings;  // none: no button on the empty panel
    // The fix-match dialog in its home-video mode over these rows; none: not offered.
    std::function<void(QWidget* page, QList<db::LibraryMediaItem> rows)> fixAsShowOrMovie;
    // Moves rows into folders by a layout the user picks; none: no Organize… action.
    std::function<void(QWidget* page, QList<db::LibraryMediaItem> rows)> organise;
};

// One painted line of the list or the gallery.
struct HomeMediaLine {
    enum class Type { header, file, tiles };
    Type type = Type::file;
    int section = 0;
    int first = 0;  // file index in the section
    int count = 1;  // tiles in the line
};

// The flattened lines of the grouped files: headers, then each open group's
// files, one a line in the list and `columns` a line in the gallery.
QList<HomeMediaLine> homeMediaLines(const QList<HomeMediaSection>& sections, const QSet<QString>& folded, bool gallery,
                                    int columns);

class HomeMediaLinesModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    void setLines(QList<HomeMediaSection> sections, QSet<QString> folded, bool gallery, int columns, double lineHeight,
                  double tileHeight);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    const HomeMediaLine& line(int row) const { return m_lines[row]; }
    const QList<HomeMediaSection>& sections() const { return m_sections; }
    const QSet<QString>& folded() const { return m_folded; }
    bool gallery() const { return m_gallery; }
    int columns() const { return m_columns; }

private:
    QList<HomeMediaSection> m_sections;
    QSet<QString> m_folded;
    QList<HomeMediaLine> m_lines;
    bool m_gallery = false;
    int m_columns = 1;
    double m_lineHeight = 60;
    double m_tileHeight = 240;
};

// The list view and the gallery: one painted view over the lines.
class HomeMediaFileView : public QListView {
    Q_OBJECT
public:
    HomeMediaFileView(HomeMediaPage* page, bool gallery, QWidget* parent = nullptr);
    ~HomeMediaFileView() override;
    HomeMediaLinesModel* lines() const { return m_model; }
    bool isGallery() const { return m_gallery; }
    void setSections(const QList<HomeMediaSection>& sections, const QSet<QString>& folded);
    // Where a file is drawn, in viewport coordinates; null when it is not laid out.
    QRect fileRect(const QString& path) const;
    QRect pickRect(const QString& path) const;
    QRect moreRect(const QString& path) const;
    QRect headerRect(int section) const;
    int columnsFor(int width) const;
    const GalleryMetrics& metrics() const { return m_metrics; }
    void scrollToSection(int section, bool animated);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    friend class HomeMediaLineDelegate;
    struct Hit {
        enum class Part { none, header, headerMenu, file, pick, more } part = Part::none;
        int section = -1;
        const db::LibraryMediaItem* file = nullptr;
        QRect rect;
    };
    Hit hitAt(const QPoint& pos) const;
    QRect tileRectIn(const QRect& lineRect, const HomeMediaLine& line, int i) const;
    QRect pickRectInFile(const QRect& fileRect) const;
    QRect moreRectInRow(const QRect& rowRect) const;
    QRect headerMenuRect(const QRect& headerRect) const;
    void relayout();
    // Every file whose picture the viewport shows now, with the area it is painted in.
    void visitShown(const std::function<void(const db::LibraryMediaItem& file, const QRect& area)>& visit) const;
    void imageArrived(const QString& path);

    HomeMediaPage* m_page;
    bool m_gallery;
    HomeMediaLinesModel* m_model;
    GalleryMetrics m_metrics;
    QPoint m_hover{-1, -1};
    int m_lastColumns = 0;
    // What the paint under way covers; tiles outside it are not painted.
    QRegion m_painting;
    // A video tile under the pointer shows its stills in turn.
    QTimer* m_flipTimer = nullptr;
    int m_flipTick = 0;
};

// The gallery's jump rail: an entry per group start, spread to fit its height.
class HomeMediaJumpRail : public QWidget {
    Q_OBJECT
public:
    explicit HomeMediaJumpRail(QWidget* parent = nullptr);
    void setEntries(QList<HomeMediaJumpEntry> entries);
    QList<int> shownPositions() const { return jumpRailPositions(int(m_entries.size()), height()); }

signals:
    void jumpTo(int section);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent*) override;

private:
    QList<HomeMediaJumpEntry> m_entries;
    int m_hover = -1;
};

// Everything the library knows of one file, beside the list.
class HomeMediaDetailsPanel : public QWidget {
    Q_OBJECT
public:
    HomeMediaDetailsPanel(HomeMediaPage* page, QWidget* parent = nullptr);
    void show(const db::LibraryMediaItem& file);
    std::optional<qint64> fileId() const { return m_file ? std::optional<qint64>(m_file->id) : std::nullopt; }
    // The labels in order, with their values, for tests.
    QList<std::pair<QString, QString>> fields() const { return m_fieldValues; }
    views::PicturePreview* preview() const { return m_preview; }
    void openViewer();

private:
    HomeMediaPage* m_page;
    std::optional<db::LibraryMediaItem> m_file;
    QScrollArea* m_scroll;
    views::PicturePreview* m_preview = nullptr;
    QList<std::pair<QString, QString>> m_fieldValues;
};

// The fields of the details panel, in order; absent values are left out.
QList<std::pair<QString, QString>> homeMediaDetailFields(const db::LibraryMediaItem& file);

class HomeMediaPage : public QWidget {
    Q_OBJECT
public:
    explicit HomeMediaPage(HomeMediaLinks links, QWidget* parent = nullptr);
    ~HomeMediaPage() override;

    // The state, for the views and tests.
    const QString& kind() const { return m_kind; }
    const QString& search() const { return m_search; }
    HomeMediaSort sort() const { return m_sort; }
    bool missingOnly() const { return m_missingOnly; }
    std::optional<qint64> openedId() const { return m_opened; }
    HomeMediaSelection& selection() { return *m_selection; }
    HomeMediaThumbs& thumbs() { return *m_thumbs; }
    HomeMediaViewSettings& settings() { return *m_settings; }
    PictureSources pictureSources() const { return {m_links.renders}; }
    HomeMediaGroup grouping() const;
    bool gallery() const;
    QSet<QString> folded() const;
    const HomeMediaFilterResult& filtered() const { return *m_filter; }
    const QList<HomeMediaSection>& sections() const { return m_sections; }
    const QList<HomeMediaJumpEntry>& jumpEntries() const { return m_jumps; }
    const HomeMediaCounts& counts() const { return m_counts; }
    bool isLoaded() const { return m_loaded; }

    // Rows from outside (tests; the page follows the table itself).
    void setRows(QList<db::LibraryMediaItem> rows);
    void showLoadFailure(const QString& error);

    // The toolbar's reports.
    void chooseKind(const QString& kind);
    void setSearch(const QString& text);
    void chooseSort(HomeMediaSort sort);
    void setMissingOnly(bool on);
    void toggleView();
    void chooseGrouping(HomeMediaGroup grouping);
    void collapseAll();
    void expandAll();
    void toggleFold(const QString& key);
    void openDetails(const db::LibraryMediaItem& file);
    void closeDetails();

    // The actions of files and folders.
    void openItem(const db::LibraryMediaItem& file);
    void showFileMenu(const db::LibraryMediaItem& file, const QPoint& globalPos);
    void showFolderMenu(const HomeMediaSection& section, const QPoint& globalPos);
    QMenu* fileMenu(const db::LibraryMediaItem& file);
    QMenu* folderMenu(const HomeMediaSection& section);
    QCoro::Task<> openFolderOf(QString path);
    void copyPath(const db::LibraryMediaItem& file);
    void sendToSortbay(QStringList paths);
    QCoro::Task<> removeOrDeleteFile(db::LibraryMediaItem file);
    QCoro::Task<> removeOrDeleteSelected();
    QCoro::Task<> compareSelected();
    void convertSelected();
    QList<db::LibraryMediaItem> pickedInView() const;

    // Parts, for tests and renders.
    QWidget* toolbar() const { return m_toolbar; }
    KitButton* kindTab(const QString& kind) const { return m_kindTabs.value(kind); }
    KitButton* missingToggle() const { return m_missing; }
    KitButton* viewButton() const { return m_viewButton; }
    KitButton* collapseButton() const { return m_collapse; }
    KitButton* expandButton() const { return m_expand; }
    KitButton* compareButton() const { return m_compare; }
    KitButton* organiseButton() const { return m_organise; }
    QLabel* compareHint() const { return m_compareHint; }
    QLabel* shownLine() const { return m_shownLine; }
    QLabel* emptyText() const { return m_emptyText; }
    QWidget* homeVideosEmpty() const { return m_homeVideosEmpty; }
    QWidget* selectionRow() const { return m_selectionRow; }
    HomeMediaFileView* listView() const { return m_list; }
    HomeMediaFileView* galleryView() const { return m_gallery; }
    HomeMediaJumpRail* jumpRail() const { return m_rail; }
    HomeMediaDetailsPanel* detailsPanel() const { return m_details; }
    QWidget* body() const;
    int redraws() const { return m_redraws; }

signals:
    void redrawn();

private:
    void buildToolbar();
    void buildSelectionRow();
    void refresh();
    void refreshSelectionRow();
    void recompute();
    const db::LibraryMediaItem* openedRow() const;

    HomeMediaLinks m_links;
    std::unique_ptr<HomeMediaViewSettings> m_ownSettings;
    HomeMediaViewSettings* m_settings;
    HomeMediaThumbs* m_thumbs;
    HomeMediaSelection* m_selection;
    std::unique_ptr<db::WatchedRows<db::LibraryMediaItem>> m_watch;

    QString m_kind = QStringLiteral("HomeVideo");
    QString m_search;
    HomeMediaSort m_sort = HomeMediaSort::date;
    bool m_missingOnly = false;
    std::optional<qint64> m_opened;
    bool m_loaded = false;

    // Cached steps, each recomputed only when its inputs change.
    QList<db::LibraryMediaItem> m_rows;
    HomeMediaCounts m_counts;
    std::shared_ptr<const HomeMediaFilterResult> m_filter;
    struct FilterInputs {
        quint64 rowsVersion = 0;
        QString kind;
        QString search;
        HomeMediaSort sort = HomeMediaSort::date;
        bool missingOnly = false;
        friend bool operator==(const FilterInputs&, const FilterInputs&) = default;
    };
    std::optional<FilterInputs> m_filterInputs;
    quint64 m_rowsVersion = 0;
    const HomeMediaFilterResult* m_sectionsFor = nullptr;
    std::optional<HomeMediaGroup> m_sectionsGrouping;
    QList<HomeMediaSection> m_sections;
    QList<HomeMediaJumpEntry> m_jumps;
    quint64 m_sectionsVersion = 0;
    struct ShownLines {
        quint64 sections = 0;
        QSet<QString> folded;
        bool gallery = false;
        friend bool operator==(const ShownLines&, const ShownLines&) = default;
    };
    std::optional<ShownLines> m_shownLines;
    int m_redraws = 0;

    QStackedWidget* m_stack;
    QWidget* m_loading;
    QLabel* m_failure;
    QWidget* m_column;
    QWidget* m_toolbar = nullptr;
    QHash<QString, KitButton*> m_kindTabs;
    KitButton* m_missing = nullptr;
    TextBox* m_searchBox = nullptr;
    KitButton* m_viewButton = nullptr;
    ComboBox* m_groupBox = nullptr;
    KitButton* m_collapse = nullptr;
    KitButton* m_expand = nullptr;
    ComboBox* m_sortBox = nullptr;
    QWidget* m_selectionRow = nullptr;
    class QCheckBox* m_selectAll = nullptr;
    QLabel* m_pickedCount = nullptr;
    QWidget* m_pickActions = nullptr;
    KitButton* m_compare = nullptr;
    QLabel* m_compareHint = nullptr;
    KitButton* m_convert = nullptr;
    KitButton* m_organise = nullptr;
    QLabel* m_shownLine = nullptr;
    QStackedWidget* m_bodyStack = nullptr;
    QWidget* m_content = nullptr;
    QStackedWidget* m_views = nullptr;
    HomeMediaFileView* m_list = nullptr;
    HomeMediaFileView* m_gallery = nullptr;
    QWidget* m_galleryBox = nullptr;
    HomeMediaJumpRail* m_rail = nullptr;
    QWidget* m_detailsBox = nullptr;
    HomeMediaDetailsPanel* m_details = nullptr;
    QLabel* m_emptyText = nullptr;
    QWidget* m_homeVideosEmpty = nullptr;
};

}  // namespace pel::home
